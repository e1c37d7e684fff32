// Tests of ZOBE_M's progress screen in the kit's memory driver: the palette, the layout of the
// map grid, what each drawing leaves on the screen, the redraw after switching the display
// back on, and a whole run of the program with the display on.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/console.h"
#include "core/montage.h"
#include "graphics/kit/kit.h"
#include "graphics/screen.h"
#include "graphics/topomap.h"
#include "graphics/windows.h"
#include "map_ramp.h"
#include "programs/common/model_palette.h"
#include "programs/common/modelmap_file.h"
#include "programs/common/parallel.h"
#include "programs/model/model_driver.h"
#include "programs/model/progress.h"
#include "shared_data.h"
#include "test_files.h"

namespace {

const std::string DATA = std::string(ZOBE_SHARED_DATA) + "/eeglab30";

class ModelProgress : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("GRX20DRV", "memory gw 640 gh 480", 1);
        Reset_Kit();
        model_state = Model_State();
    }
    void TearDown() override { GrSetMode(GR_default_text); }
};

// model_state with TM maps on the real montage: solution k holds smooth maps that differ per
// map, and made-up curves.
void set_model(int total_maps)
{
    Model_State &m = model_state;
    ASSERT_EQ(Read_Montage((DATA + "/eeglab30.loc").c_str(), &m.montage), 0);
    m.montage.colour_end = PALETTE_COLOURS;
    m.montage.colour_base = MAP_COLOUR_BASE;
    m.list_name = "run.lst";
    m.total_maps = total_maps;
    const int ch = m.montage.channels;
    m.store.assign((size_t)total_maps * (total_maps + 1) / 2 * ch, 0.0f);
    for (int k = 2; k <= total_maps; ++k)
        for (int d = 0; d < k; ++d)
            for (int c = 0; c < ch; ++c)
                m.store[(size_t)(Solution_Offset(k) + d) * ch + c] =
                    1.5f * std::sin(0.3f * c * (d + 1) + k);
    for (int i = 0; i < total_maps; ++i)
        m.map_counts[i] = (float)(i + 2);
    for (int k = 2; k <= total_maps; ++k) {
        m.best_ev[k - 2] = 60.0f + 5 * (k - 2);
        m.cv_index[k - 2] = 80.0f - 10 * (k - 2);
    }
}

// Counts of palette index `colour` in a window's rectangle.
int count_colour(int window, int colour)
{
    int rect[4];  // left, bottom, right, top
    Get_Window_Rect(window, rect);
    int n = 0;
    for (int y = rect[3]; y <= rect[1]; ++y)
        for (int x = rect[0]; x <= rect[2]; ++x)
            n += GrPixel(x, y) == colour;
    return n;
}

// The palette index at the centre of map cell (column d, row r) of window 1.
int cell_centre(int d, int r, int total_maps)
{
    int rect[4];
    Get_Window_Rect(1, rect);
    float j = 0.9f / total_maps;
    float fx = d * j + 0.06f + (j - 0.02f) / 2, fy = r * j + 0.06f + (j - 0.02f) / 2;
    int x = rect[0] + (int)std::lround(fx * (rect[2] - rect[0]));
    int y = rect[3] + (int)std::lround(fy * (rect[1] - rect[3]));
    return GrPixel(x, y);
}

bool is_map_colour(int index)
{
    return index > MAP_COLOUR_BASE && index < PALETTE_COLOURS;
}

TEST_F(ModelProgress, PaletteIsTheScreenPaletteWithTheMapRamp)
{
    REQUIRE_SHARED_DATA();
    zobe_test::expect_palette_holds_the_ramp(Model_Palette);
    set_model(3);
    Init_Model_Screen(3, PALETTE_COLOURS);
    int r, g, b;
    GrQueryColor(13, &r, &g, &b);
    EXPECT_EQ(r * 65536 + g * 256 + b, 255 * 65536 + 255 * 256);
    zobe_test::expect_screen_shows_the_ramp();
    Close_Graphics();
}

TEST_F(ModelProgress, MapCellsAreJMinusTwoHundredthsWide)
{
    REQUIRE_SHARED_DATA();
    for (int tm : {2, 20}) {
        set_model(tm);
        Init_Model_Screen(tm, PALETTE_COLOURS);
        Draw_Solution_Row(2);
        const Window_Record &w = window_table[1];
        float width =
            (float)(w.inner_rect[2] - w.inner_rect[0]) / (w.outer_rect[2] - w.outer_rect[0]);
        float height =
            (float)(w.inner_rect[1] - w.inner_rect[3]) / (w.outer_rect[1] - w.outer_rect[3]);
        EXPECT_NEAR(width, 0.9f / tm - 0.02f, 0.01f) << tm;
        EXPECT_NEAR(height, 0.9f / tm - 0.02f, 0.01f) << tm;
        Close_Graphics();
    }
}

TEST_F(ModelProgress, DrawingsShowMapRowsCurvesAndBars)
{
    REQUIRE_SHARED_DATA();
    const int tm = 4;
    set_model(tm);
    Init_Model_Screen(tm, PALETTE_COLOURS);
    EXPECT_EQ(count_colour(2, 14), 0);
    EXPECT_GT(count_colour(2, 8), 0);  // the first grid

    Draw_Runs_Bar(5);  // a quarter of the runs done
    int done = count_colour(5, 3), todo = count_colour(5, 10);
    EXPECT_NEAR((double)done / (done + todo), 0.25, 0.05);

    Draw_Iteration_Marks(4, 55.0f, 100, 1000);
    EXPECT_GT(count_colour(2, 13), 0);  // the iteration's marker
    EXPECT_GT(count_colour(2, 14), 0);  // the best one
    done = count_colour(4, 3);
    todo = count_colour(4, 10);
    EXPECT_NEAR((double)done / (done + todo), 0.9, 0.05);

    Clear_Ev_Plot();
    EXPECT_EQ(count_colour(2, 13), 0);
    Draw_Best_Ev_Curve(4);
    EXPECT_GT(count_colour(2, 14), 20);  // markers and line of three solutions
    EXPECT_GT(count_colour(2, 12), 0);
    Draw_Cv_Curve(4);
    EXPECT_GT(count_colour(3, 14), 20);

    for (int k = 2; k <= tm; ++k)
        Draw_Solution_Row(k);
    for (int k = 2; k <= tm; ++k)
        for (int d = 0; d < tm; ++d)
            EXPECT_EQ(is_map_colour(cell_centre(d, k - 2, tm)), d < k) << k << " " << d;

    Draw_Runs_Bar_Full();
    EXPECT_EQ(count_colour(5, 10), 0);
    // For a person to look at, in the build folder; each run writes its own and puts it there.
    const std::string path = zobe_test::temp_path("model_progress_snapshot.png");
    EXPECT_EQ(Write_Screen_Png(path.c_str()), KIT_OK);
    EXPECT_TRUE(zobe_test::publish_copy(path, std::string(ZOBE_BIN_DIR) +
                                                  "/../model_progress_snapshot.png"));
    Close_Graphics();
}

// The mean palette index of the map colours inside map cell (column d, row r) of window 1.
double cell_mean_colour(int d, int r, int total_maps)
{
    int rect[4];
    Get_Window_Rect(1, rect);
    const float j = 0.9f / total_maps;
    const int w = rect[2] - rect[0], h = rect[1] - rect[3];
    const int x0 = rect[0] + (int)std::lround((d * j + 0.06f) * w) + 2;
    const int x1 = rect[0] + (int)std::lround((d * j + 0.04f + j) * w) - 2;
    const int y0 = rect[3] + (int)std::lround((r * j + 0.06f) * h) + 2;
    const int y1 = rect[3] + (int)std::lround((r * j + 0.04f + j) * h) - 2;
    double sum = 0;
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (is_map_colour(GrPixel(x, y))) {
                sum += GrPixel(x, y);
                ++n;
            }
    return n > 0 ? sum / n : 0;
}

// Fault guarded: a solution's row was drawn right to left (the cells' left and right margins
// swapped within the row), which keeps every cell of the row filled. Map d of each solution is
// flat at a value that rises with d, so the cells' colours must rise from left to right. On the
// real montage and on the demo's small sample montage.
TEST_F(ModelProgress, SolutionRowsRunLeftToRight)
{
    zobe_test::Temp_Dir sample;
    ASSERT_EQ(zobe_test::run_program("make_sample", {sample.path}, sample.path).status, 0);
    std::vector<std::string> montages = {sample / "sample.loc"};
    if (zobe_test::shared_data_present())
        montages.push_back(DATA + "/eeglab30.loc");
    const int tm = 5;
    for (const std::string &path : montages) {
        SCOPED_TRACE(path);
        model_state = Model_State();
        Model_State &m = model_state;
        ASSERT_EQ(Read_Montage(path.c_str(), &m.montage), 0);
        m.montage.colour_end = PALETTE_COLOURS;
        m.montage.colour_base = MAP_COLOUR_BASE;
        m.list_name = "run.lst";
        m.total_maps = tm;
        const int ch = m.montage.channels;
        m.store.assign((size_t)Store_Map_Count(tm) * ch, 0.0f);
        for (int k = 2; k <= tm; ++k)
            for (int d = 0; d < k; ++d)
                for (int c = 0; c < ch; ++c)
                    m.store[(size_t)(Solution_Offset(k) + d) * ch + c] =
                        -1.6f + 3.2f * (d + 0.5f) / tm;
        Init_Model_Screen(tm, PALETTE_COLOURS);
        for (int k = 2; k <= tm; ++k) {
            Draw_Solution_Row(k);
            for (int d = 1; d < k; ++d)
                EXPECT_LT(cell_mean_colour(d - 1, k - 2, tm), cell_mean_colour(d, k - 2, tm))
                    << "solution " << k << ", maps " << d - 1 << " and " << d;
        }
        Close_Graphics();
    }
}

// Switching the display back on redraws the rows of the solutions stored so far, and only
// those (a solution without stored maps is not drawn from stale memory).
TEST_F(ModelProgress, DisplayBackOnRedrawsStoredRowsOnly)
{
    REQUIRE_SHARED_DATA();
    const int tm = 4;
    set_model(tm);
    model_state.stored[0] = model_state.stored[1] = 1;  // solutions 2 and 3
    Switch_Display_On(4);
    for (int d = 0; d < 2; ++d)
        EXPECT_TRUE(is_map_colour(cell_centre(d, 0, tm)));
    for (int d = 0; d < 3; ++d)
        EXPECT_TRUE(is_map_colour(cell_centre(d, 1, tm)));
    for (int d = 0; d < 4; ++d)
        EXPECT_FALSE(is_map_colour(cell_centre(d, 2, tm)));
    EXPECT_EQ(count_colour(2, 14), 0);  // the curves wait for the next run
    Close_Graphics();
}

// The driver's one display seam. The text display draws nothing: it prints the working line
// and each run's line, and every other step is a hook that does nothing. The graphic display
// draws every step, and without a window (the memory driver) prints the run's line as well.
TEST_F(ModelProgress, DisplaySeamTextPrintsGraphicDraws)
{
    model_state.list_name = "run.lst";
    model_state.total_maps = 3;
    model_state.montage.channels = 4;
    model_state.store.assign(6 * 4, 0.0f);
    for (int i = 0; i < 3; ++i)
        model_state.map_counts[i] = (float)(i + 2);
    const Progress_Display &text = Get_Progress_Display(0);
    testing::internal::CaptureStderr();
    text.start(3);
    text.runs_bar(5);
    text.iteration_marks(2, 70.0f, 10, 100);
    text.clear_ev_plot();
    text.best_ev_curve(2);
    text.run_drawn();
    text.cv_curve(2);
    text.run_progress(2, 5);
    text.runs_bar_full();
    text.close();
    text.finish();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\tWorking on run.lst\n\n\r 2:  5/20  ");
    EXPECT_EQ(GrCurrentMode(), 3) << "the text display opened no screen";

    const Progress_Display &graphic = Get_Progress_Display(1);
    EXPECT_NE(&graphic, &text);
    testing::internal::CaptureStderr();
    graphic.start(3);
    EXPECT_EQ(GrCurrentMode(), 4);
    graphic.runs_bar(5);
    EXPECT_GT(count_colour(5, 3), 0);
    graphic.run_progress(2, 5);
    graphic.close();
    EXPECT_EQ(GrCurrentMode(), 3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\tWorking on run.lst\n\n"), std::string::npos) << err;
    EXPECT_NE(err.find("\r 2:  5/20  "), std::string::npos) << err;
}

// Runs for the display test: the first run of every k improves, the others do not.
void first_run_best(int k, int run, int, Run_Outcome *out)
{
    out->done = 1;
    out->fit = run == 0 ? 1.0f : 0.5f;
    out->ev = 50.0f;
    out->marks = {{40.0f, 10}, {50.0f, 0}};
    out->maps.assign((size_t)k * model_state.montage.channels, 0.0f);
    for (size_t i = 0; i < out->maps.size(); ++i)
        out->maps[i] = std::sin(0.3f * (float)i);
}

// Enter between runs hands the screen to the other display through the seam: from the text
// display, the first Enter opens the screen, whose later steps draw the solution and the bars;
// a second Enter goes back to text with the banner. The runs' lines go on all along (the
// memory driver has no window).
TEST_F(ModelProgress, EnterHandsTheRunsToTheOtherDisplay)
{
    REQUIRE_SHARED_DATA();
    const struct {
        const char *keys;
        int mode;  // GrCurrentMode at the end: 4 graphics, 3 text
        bool banner;
    } cases[] = {{"\r", 4, false}, {"\r\r", 3, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        model_state = Model_State();
        set_model(3);
        model_state.mean_gfp = 10;
        model_state.workers.resize(1);
        Set_Worker_Count(1);
        Set_Key_Script(c.keys);
        testing::internal::CaptureStdout();  // the banner's second line
        testing::internal::CaptureStderr();
        EXPECT_EQ(Optimise_Solution(3, first_run_best), RERUN_LIMIT + 1);
        const std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        Clear_Key_Script();
        Set_Worker_Count(0);
        EXPECT_EQ(GrCurrentMode(), c.mode);
        EXPECT_EQ(err.find("Hit <ENTER> to return to graphics") != std::string::npos, c.banner);
        EXPECT_NE(err.find("\r 3: 20/20  "), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\r'), RERUN_LIMIT + 1);
        if (c.mode == 4) {
            for (int d = 0; d < 3; ++d)
                EXPECT_TRUE(is_map_colour(cell_centre(d, 1, 3))) << d;
            EXPECT_EQ(count_colour(5, 10), 0) << "the runs bar is full";
            EXPECT_GT(count_colour(3, 14), 0) << "the cross-validation curve";
            Close_Graphics();
        }
    }
}

// A whole run with GRAPHICS=ON in the memory driver: the screen is left with the model maps,
// the curves and the bars, and the list is written. Enters in piped input are not a user at
// the keyboard: a batch run never toggles the display.
// Fault guarded: without a window the text progress stopped and the run ended on a bell and a
// silent key wait, with one snapshot at the end. Now the user is told once that the screen is
// not shown, the text progress goes on, nothing waits, and every run leaves its snapshot.
TEST_F(ModelProgress, WholeRunWithTheDisplayOn)
{
    REQUIRE_SHARED_DATA();
    zobe_test::Temp_Dir dir, snaps;
    zobe_test::write_whole_file(dir / "seg01.eeg",
                                zobe_test::read_whole_file(DATA + "/small/seg01.eeg"));
    zobe_test::write_whole_file(dir / "run.lst",
                                "//GENERAL\n  TOTAL_FILES : 1\n  TOTAL_MAPS  : 4\n\n//FILES\n"
                                "  seg01.eeg\n");
    zobe_test::Environment env = {{"LOCFILE", DATA + "/eeglab30.loc"},
                                  {"GRAPHICS", "on"},
                                  {"GRX20DRV", "memory snap " + snaps.path},
                                  {"HALT", ""}};
    zobe_test::Child_Result r =
        zobe_test::run_program("zobe_m", {"run.lst"}, dir.path, "\r\r", env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Hit <ENTER> to return to graphics"), std::string::npos);
    EXPECT_NE(zobe_test::read_whole_file(dir / "run.lst").find("PROTOTYPES: 4"), std::string::npos);
    const std::string told =
        "\tNo window: the graphics screen is not shown; it is saved in " + snaps.path + ".\n";
    ASSERT_NE(r.err.find(told), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(told), r.err.rfind(told));
    EXPECT_NE(r.err.find(told + "\tWorking on run.lst\n\n"), std::string::npos);
    EXPECT_NE(r.err.find("\r 4: 20/20  \n"), std::string::npos);  // the last run, line ended
    EXPECT_EQ(r.err.find('\a'), std::string::npos);
    const long runs = std::count(r.err.begin(), r.err.end(), '\r');
    int pngs = 0;
    for (auto &e : std::filesystem::directory_iterator(snaps.path))
        pngs += e.path().extension() == ".png";
    EXPECT_GE(runs, 3 * 20);
    EXPECT_GE(pngs, runs);
    // The snapshots for a person to look at, in the build folder, each put there whole (runs
    // side by side write the same names).
    const std::string shown = std::string(ZOBE_BIN_DIR) + "/../model_run_snapshots";
    std::filesystem::create_directories(shown);
    for (auto &e : std::filesystem::directory_iterator(snaps.path))
        EXPECT_TRUE(
            zobe_test::publish_copy(e.path().string(), shown + "/" + e.path().filename().string()));
}

}  // namespace
