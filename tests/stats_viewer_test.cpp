// ZOBE_S's segmentation viewer in the memory driver: the display classes, the keys and clicks
// of an event script (cursor and file index after each script), a few pixels of a snapshot,
// files without frames or peaks, and the fatal ends inside the viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/console.h"
#include "core/montage.h"
#include "graphics/kit/kit.h"
#include "graphics/windows.h"
#include "kit_fixture.h"
#include "programs/stats/modelmaps.h"
#include "programs/stats/stats_state.h"
#include "programs/stats/viewer.h"

namespace {

using zobe_test::read_png;
using zobe_test::Temp_Dir;
using zobe_test::write_whole_file;

// Three channels on a 2 x 2 grid; both model directions have mean 0, so the average reference
// keeps them.
const char MONTAGE[] = "//LAYOUT\nCHANNELS 3\nFORMAT 2 x 2\nASSIGN #0 #1 #2\n";
const float DIRECTION[2][3] = {{1, -1, 0}, {1, 1, -2}};

struct Frame {
    float amplitude;
    int direction;
};

// n frames of amplitude 1 along direction 0 (a flat GFP), with the given frames changed.
std::vector<Frame> frames(int n, const std::vector<std::pair<int, Frame>> &changes = {})
{
    std::vector<Frame> f(static_cast<size_t>(n), Frame{1, 0});
    for (const auto &c : changes)
        f[c.first] = c.second;
    return f;
}

std::string eeg_text(const std::vector<Frame> &frames)
{
    std::string s = "Ch1 Ch2 Ch3\n";  // a line of channel names is skipped
    for (const Frame &f : frames) {
        for (int c = 0; c < 3; c++)
            s += std::to_string(f.amplitude * DIRECTION[f.direction][c]) + " ";
        s += "\n";
    }
    return s;
}

// GFP peaks at frames 4 (map 0) and 9 (map 1) of 12 frames.
const std::vector<Frame> TWO_PEAKS = frames(12, {{4, {5, 0}}, {9, {5, 1}}});

struct SegmentationViewer : testing::Test {
    Temp_Dir dir;

    // Program state for the two model maps and the files (texts), as the driver leaves it.
    void set_up(const std::vector<std::string> &texts)
    {
        unsetenv("HALT");
        stats_state = Stats_State();
        write_whole_file(dir / "montage.loc", MONTAGE);
        ASSERT_EQ(Read_Montage((dir / "montage.loc").c_str(), &stats_state.montage), 0);
        stats_state.montage.colour_end = PALETTE_COLOURS;
        stats_state.montage.colour_base = MAP_COLOUR_BASE;
        stats_state.channels = 3;
        stats_state.n_models = 2;
        stats_state.total_maps = 2;
        stats_state.model_maps[0] = {1, -1, 0, 1, 1, -2};
        Scale_Model_Maps();
        for (size_t i = 0; i < texts.size(); i++) {
            std::string name = dir / ("f" + std::to_string(i) + ".eeg");
            write_whole_file(name, texts[i]);
            stats_state.file_names.push_back(name);
        }
        stats_state.total_files = static_cast<int>(texts.size());
        stats_state.residual.assign(3, 0.0f);
    }

    // Runs the viewer on the memory driver with the event script; snapshots go to dir/snap.
    // capture: the banner on the standard streams is checked (not in a death test).
    void run(const std::string &script, int file_index = 0, int cursor_index = 0,
             bool capture = true)
    {
        std::string events = dir / "events.txt";
        write_whole_file(events, script + "key q\n");
        std::string snaps = dir / "snap";
        std::system(("rm -rf '" + snaps + "' && mkdir -p '" + snaps + "'").c_str());
        setenv("GRX20DRV", ("memory gw 640 gh 480 snap " + snaps + " events " + events).c_str(), 1);
        Reset_Kit();
        stats_state.viewer.file_index = file_index;
        stats_state.viewer.cursor_index = cursor_index;
        if (!capture) {
            Run_Segmentation_Viewer();
            return;
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Run_Segmentation_Viewer();
        testing::internal::GetCapturedStdout();
        // The memory driver shows no window: said once, with where the snapshots go.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "\tNo window: the graphics screen is not shown; it is saved in " + snaps +
                      ".\nZOBE_S --- Do the microstate statistics ---\n");
    }
};

// The curve column's pixel x of frame f of n, and the top and bottom pixel rows of row r,
// from window 1 as the viewer laid it out.
struct Layout {
    int left, right;
    float n;
    int x_of(float frame) const { return left + static_cast<int>((right - left) * frame / n); }
};

Layout column_layout()
{
    const Window_Record &w = window_table[1];
    return {w.inner_rect[0], w.inner_rect[2], w.inner_world[2] - w.inner_world[0]};
}

// Top and bottom pixel of the curve area of row r (of rows rows) in window 1.
void row_span(int r, int rows, int *top, int *bottom)
{
    const Window_Record &w = window_table[1];
    const float height = static_cast<float>(w.outer_rect[1] - w.outer_rect[3]);
    const float h = 1.0f / rows;
    *top = w.outer_rect[3] + static_cast<int>(height * (r * h + 0.01f) + 0.5f);
    *bottom = w.outer_rect[1] - static_cast<int>(height * ((rows - 1 - r) * h + 0.01f) + 0.5f);
}

TEST(ViewerClasses, TwelveFramesSplitAtTheMiddleBetweenPeaks)
{
    // Peaks 4 and 9: frames 0 ... 5 take peak 4's class, 6 ... 11 peak 9's, since
    // (4 + 9) / 2 = 6; the frames around have the other direction, so they change class.
    const float maps[6] = {1, 0, 0, 0, 1, 0};
    std::vector<float> data(12 * 3, 0.0f);
    for (int t = 0; t < 12; t++)
        data[t * 3 + (t < 6 ? 1 : 0)] = 1;  // every frame fits the other map on its own
    data[4 * 3 + 0] = 5;
    data[4 * 3 + 1] = 0;
    data[9 * 3 + 1] = 5;
    data[9 * 3 + 0] = 0;
    std::vector<int> classes(12);
    std::vector<float> gfp(12), fit(12);
    Classify_Display_Frames(data.data(), 12, 3, maps, 2, classes.data(), gfp.data(), fit.data());
    EXPECT_EQ(classes, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));

    // Without a peak every frame keeps its own best map; a frame of GFP 0 takes map 0.
    std::vector<float> rising = {0, 0, 0, 0, 2, 0, 3, 0, 0};
    Classify_Display_Frames(rising.data(), 3, 3, maps, 2, classes.data(), gfp.data(), fit.data());
    EXPECT_EQ(std::vector<int>(classes.begin(), classes.begin() + 3), (std::vector<int>{0, 1, 0}));
}

TEST(ViewerPalette, InterfaceColoursAndTheSharedRamp)
{
    EXPECT_EQ(Stats_Palette[3].red, 60);     // peak lines and bands
    EXPECT_EQ(Stats_Palette[11].blue, 128);  // the fit curve
    for (int i = 0; i < MAP_RAMP_COLOURS; i++) {
        EXPECT_EQ(Stats_Palette[16 + i].red, MAP_RAMP[i].red) << i;
        EXPECT_EQ(Stats_Palette[16 + i].green, MAP_RAMP[i].green) << i;
        EXPECT_EQ(Stats_Palette[16 + i].blue, MAP_RAMP[i].blue) << i;
    }
}

TEST_F(SegmentationViewer, KeysAndClicksMoveTheCursorAndChangeFiles)
{
    set_up({eeg_text(TWO_PEAKS), eeg_text(frames(5)), eeg_text(frames(30))});
    run("");
    const Layout layout = column_layout();  // of the 12-frame file
    ASSERT_EQ(layout.n, 12.0f);
    const int middle_y = (window_table[1].inner_rect[1] + window_table[1].inner_rect[3]) / 2;
    const std::string click_7 =
        "click " + std::to_string(layout.x_of(7.5f)) + " " + std::to_string(middle_y) + "\n";

    const struct {
        const char *what;
        std::string script;
        int file_index, cursor_index;  // after the script
        int start_cursor;
    } cases[] = {
        {"Right, Left", "key Right\nkey Right\nkey Left\n", 0, 1, 0},
        {"Left at frame 0", "key Left\n", 0, 0, 0},
        {"Right at the last frame", "key Right\n", 0, 11, 11},
        {"End: ten frames on", "key End\n", 0, 10, 0},
        {"End within the last ten frames", "key End\n", 0, 3, 3},
        {"Home at frame 7 does nothing", "key Home\n", 0, 7, 7},
        {"Home from 11", "key Home\n", 0, 1, 11},
        {"full stop and comma", "key .\nkey >\nkey ,\n", 0, 1, 0},
        {"comma at frame 0", "key ,\n", 0, 0, 0},
        {"PgUp to a shorter file: its last frame", "key PgUp\n", 1, 4, 9},
        {"PgUp twice, then on the last file", "key PgUp\nkey PgUp\nkey PgUp\n", 2, 4, 8},
        {"PgDn on the first file", "key PgDn\n", 0, 8, 8},
        {"PgUp, PgDn", "key PgUp\nkey PgDn\n", 0, 4, 9},
        {"a click in the curve column", click_7, 0, 7, 2},
        {"a click in a map panel", "click 40 " + std::to_string(middle_y) + "\n", 0, 2, 2},
        {"a click in the title strip", "click 300 3\n", 0, 2, 2},
        {"a button release", "release " + click_7.substr(6), 0, 2, 2},
        {"other keys", "key x\nkey Up\nkey F1\n", 0, 2, 2},
    };
    for (const auto &c : cases) {
        run(c.script, 0, c.start_cursor);
        EXPECT_EQ(stats_state.viewer.file_index, c.file_index) << c.what;
        EXPECT_EQ(stats_state.viewer.cursor_index, c.cursor_index) << c.what;
    }
    // The display classes of the 12-frame file.
    run("");
    EXPECT_EQ(stats_state.viewer.classes, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(stats_state.viewer.n_frames, 12);
}

// The snapshot of the screen as the user sees it: the bands of each map row where its map is
// the active microstate (frames 0 and 11 have none), the title, the cursor maps after comma.
TEST_F(SegmentationViewer, SnapshotShowsBandsTitleAndCursorMaps)
{
    set_up({eeg_text(TWO_PEAKS)});
    run("key Right\nkey Right\nkey Right\nkey ,\n");  // cursor 2, cursor maps drawn
    ASSERT_EQ(stats_state.viewer.cursor_index, 2);
    std::vector<unsigned char> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(read_png(dir / "snap/snap-0005.png", &rgb, &w, &h));  // the wait that got q
    ASSERT_EQ(w, 640);
    auto pixel = [&](int x, int y) {
        const unsigned char *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> band = {60, 60, 60}, black = {0, 0, 0};
    const Layout layout = column_layout();
    const int rows = 4;
    int top = 0, bottom = 0;
    row_span(2, rows, &top, &bottom);  // map 0: frames 1 ... 5
    const int y2 = top + (bottom - top) / 4;
    row_span(3, rows, &top, &bottom);  // map 1: frames 6 ... 10
    const int y3 = top + (bottom - top) / 4;
    for (float frame : {1.0f, 4.0f, 5.0f}) {
        EXPECT_EQ(pixel(layout.x_of(frame), y2), band) << frame;
        EXPECT_EQ(pixel(layout.x_of(frame), y3), black) << frame;
    }
    for (float frame : {6.0f, 8.0f, 10.0f}) {
        EXPECT_EQ(pixel(layout.x_of(frame), y2), black) << frame;
        EXPECT_EQ(pixel(layout.x_of(frame), y3), band) << frame;
    }
    EXPECT_EQ(pixel(layout.x_of(11.5f), y3), black) << "the last frame has no band";
    EXPECT_EQ(pixel(layout.x_of(0.2f), y2), black) << "the first frame has no band";
    // The title: white text in the strip along the top.
    int title_white = 0;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < w; x++)
            title_white += pixel(x, y) == std::vector<int>{255, 255, 255};
    EXPECT_GT(title_white, 50);
    // The cursor maps beside rows 0 and 1: map colours (the ramp, blue or red tints).
    for (int row : {0, 1}) {
        row_span(row, rows, &top, &bottom);
        int tinted = 0;
        for (int y = top; y < bottom; y++)
            for (int x = 2; x < layout.left - 10; x++) {
                std::vector<int> p = pixel(x, y);
                tinted += p != black && (p[0] != p[1] || p[1] != p[2]);
            }
        EXPECT_GT(tinted, 100) << "row " << row;
    }
}

// Enter draws the residual of the frame under the cursor after its model map: a frame that is
// its model map times c leaves nothing, whichever its polarity (frame / GFP minus the map when
// they point alike, plus the map when they are opposed).
// Fault guarded: the map added to a frame of its own polarity, which shows twice the map.
TEST_F(SegmentationViewer, ResidualOfAFrameAlongItsModelMapIsZero)
{
    // Frame 4: 5 times direction 0; frame 2: -2 times it (both peaks of class 0).
    set_up({eeg_text(frames(12, {{2, {-2, 0}}, {4, {5, 0}}, {9, {5, 1}}}))});
    for (int cursor : {4, 2}) {
        stats_state.residual.assign(3, 9.0f);
        run("key Enter\n", 0, cursor);
        ASSERT_EQ(stats_state.viewer.cursor_index, cursor);
        ASSERT_EQ(stats_state.viewer.classes[cursor], 0);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(stats_state.residual[c], 0.0f, 1e-5f) << "frame " << cursor << ", " << c;
    }
}

// Fault: files without a GFP peak, without frames or of one or two frames made the viewer read
// outside its arrays. Every key and a click on each of them must end in a valid place.
TEST_F(SegmentationViewer, FilesWithoutPeaksOrFramesAreShownLikeAnyOther)
{
    const std::string flat = "3 3 3\n3 3 3\n3 3 3\n3 3 3\n";  // average reference: all 0
    set_up({"", eeg_text(frames(1)), eeg_text(frames(2)), flat,
            eeg_text({{1, 0}, {2, 1}, {3, 0}, {4, 1}})});
    const std::string keys = "key Enter\nkey Right\nkey End\nkey .\nkey ,\nkey Home\nkey Left\n"
                             "click 300 200\nkey Enter\n";
    std::string script;
    for (int f = 0; f < 5; f++)
        script += keys + "key PgUp\n";
    run(script + "key PgDn\n" + keys, 0, 5);
    EXPECT_EQ(stats_state.viewer.file_index, 3);
    EXPECT_GE(stats_state.viewer.cursor_index, 0);
    EXPECT_LT(stats_state.viewer.cursor_index, 4);
    for (int f = 0; f < 5; f++) {
        run("key Enter\nkey .\nclick 300 200\n", f, 0);
        const Viewer_State &v = stats_state.viewer;
        EXPECT_GE(v.cursor_index, 0) << f;
        EXPECT_LT(v.cursor_index, std::max(v.n_frames, 1)) << f;
        for (int c : v.classes)
            EXPECT_TRUE(c == 0 || c == 1) << f;
    }
}

// A file that cannot be read, or holds a value that is no number, ends the program at once.
TEST_F(SegmentationViewer, BadFilesEndTheProgram)
{
    set_up({eeg_text(TWO_PEAKS), "1 2 3\n4 nan 6\n"});
    stats_state.file_names.push_back(dir / "absent.eeg");
    stats_state.total_files = 3;
    EXPECT_EXIT(run("key PgUp\n", 0, 0, false), testing::ExitedWithCode(1),
                "ERROR: Not a number in EEG file .*f1.eeg \\(line 2, frame 1, value 1\\): \"nan\"");
    EXPECT_EXIT(run("", 2, 0, false), testing::ExitedWithCode(1),
                "ERROR: Cannot open file .*absent.eeg\\.");
}

}  // namespace
