// KELD: the block search, the map layout on the screen, the drawing in the memory driver, and
// the built program end to end (parameters, failures, the log lines of ZOBE_V.LOG).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"
#include "core/montage.h"
#include "core/system.h"
#include "core/textfile.h"
#include "fault_injection.h"
#include "graphics/kit/kit.h"
#include "map_ramp.h"
#include "programs/tools/keld.h"
#include "shared_data.h"

namespace {

using zobe_test::Child_Result;
using zobe_test::Temp_Dir;

const char MONTAGE_2X2[] = "//LAYOUT\r\nCHANNELS 4\r\nFORMAT 2 x 2\r\nASSIGN #0 #1 #2 #3\r\n";

// Blocks for 2, 3 and 4 maps of 4 channels; map k of block n holds n.k in every channel.
std::string model_map_file(const std::string &extra_before = "")
{
    std::string s =
        "//GENERAL\r\n  TOTAL_MAPS  : 4\r\n\r\n//FILES\r\n  a.eeg\r\n\r\n//MAPS" + extra_before;
    for (int n = 2; n <= 4; n++) {
        s += "\r\n  PROTOTYPES: " + std::to_string(n) + "\r\n  ";
        for (int k = 0; k < n; k++) {
            for (int c = 0; c < 4; c++)
                s += std::to_string(n) + "." + std::to_string(k) + (c % 2 ? "00 " : "01 ");
            s += "\r\n  ";
        }
    }
    return s;
}

FILE *open_string(Temp_Dir &dir, const std::string &bytes)
{
    std::string path = dir / "maps.mmp";
    zobe_test::write_whole_file(path, bytes);
    return Open_Text_File(path.c_str(), "r");
}

TEST(KeldSearch, TakesTheFirstBlockWithTheWantedCount)
{
    Temp_Dir dir;
    FILE *f = open_string(dir, model_map_file());
    ASSERT_TRUE(f);
    ASSERT_EQ(Find_Solution_Block(f, 3), RESULT_OK);
    std::vector<float> maps(12);
    ASSERT_EQ(Read_Solution_Maps(f, maps.data(), 12), RESULT_OK);
    EXPECT_FLOAT_EQ(maps[0], 3.001f);
    EXPECT_FLOAT_EQ(maps[11], 3.200f);
    fclose(f);

    f = open_string(dir, model_map_file());
    EXPECT_EQ(Find_Solution_Block(f, 5), PROTOTYPE_NOT_FOUND);
    fclose(f);
}

TEST(KeldSearch, HeaderNeedsTheWholeTokenAndABlank)
{
    Temp_Dir dir;
    FILE *f = open_string(dir, "//MAPS\r\n  PROTOTYPES:3\r\n 1 2 3\r\n");
    EXPECT_EQ(Find_Solution_Block(f, 3), PROTOTYPE_NOT_FOUND);
    fclose(f);
    f = open_string(dir, "//MAPS\r\n  prototypes: 3\r\n 1 2 3\r\n");
    EXPECT_EQ(Find_Solution_Block(f, 3), RESULT_OK);
    fclose(f);
    f = open_string(dir, "//MAPS\r\n  PROTOTYPES: x\r\n  PROTOTYPES: 3\r\n");
    EXPECT_EQ(Find_Solution_Block(f, 3), PROTOTYPE_BAD_NUMBER);
    fclose(f);
}

// Fault: an over-long token was read into a fixed buffer; its tail must not count as a token.
// Fault: a token was read whole, so a 300 MB one ended in std::bad_alloc; a word over the cap
// now ends the search.
TEST(KeldSearch, LongTokensNeverMatchByTheirTail)
{
    Temp_Dir dir;
    std::string tail_match = " " + std::string(200, 'y') + "PROTOTYPES: 3 9 9 9 9 ";
    FILE *f = open_string(dir, model_map_file(tail_match));
    ASSERT_EQ(Find_Solution_Block(f, 3), RESULT_OK);
    std::vector<float> maps(12);
    ASSERT_EQ(Read_Solution_Maps(f, maps.data(), 12), RESULT_OK);
    EXPECT_FLOAT_EQ(maps[0], 3.001f);
    fclose(f);

    f = open_string(dir, model_map_file(" " + std::string(100000, 'x') + tail_match));
    EXPECT_EQ(Find_Solution_Block(f, 3), PROTOTYPE_LONG_WORD);
    fclose(f);
}

TEST(KeldLayout, FourMapsOnA640PixelScreen)
{
    for (int s = 0; s < 4; s++) {
        int x0, y0, cell;
        ASSERT_EQ(Place_Viewer_Map(640, 4, 9, s, &x0, &y0, &cell), RESULT_OK);
        EXPECT_EQ(x0, 20 + 160 * s);
        EXPECT_EQ(y0, 50);
        EXPECT_EQ(cell, 15);  // (640 / 4 - 40) / 8
    }
}

// Fault: a one-column grid divided by zero; a cell below one pixel was drawn anyway.
TEST(KeldLayout, GridsAndSharesWithoutACellAreNotDrawn)
{
    int x0, y0, cell;
    const int SMALL = VIEWER_MAP_TOO_SMALL;
    EXPECT_EQ(Place_Viewer_Map(640, 4, 1, 0, &x0, &y0, &cell), SMALL);
    EXPECT_EQ(Place_Viewer_Map(640, 4, 0, 0, &x0, &y0, &cell), SMALL);
    EXPECT_EQ(Place_Viewer_Map(640, 16, 9, 0, &x0, &y0, &cell), SMALL);  // share 40: cell 0
    EXPECT_EQ(Place_Viewer_Map(640, 20, 9, 0, &x0, &y0, &cell), SMALL);  // share 32: negative
    EXPECT_EQ(Place_Viewer_Map(640, 15, 2, 14, &x0, &y0, &cell), RESULT_OK);
    EXPECT_EQ(cell, 2);
    EXPECT_EQ(x0, 640 * 14 / 15 + 20);
}

// Fault: a map of GFP 0 divided by zero for its colour scale.
TEST(KeldLayout, ScaleIsThreeOverGfpAndZeroForAFlatMap)
{
    const float map[] = {3, -3, 3, -3};
    EXPECT_FLOAT_EQ(Compute_Viewer_Scale(map, 4), 1.0f);
    const float flat[] = {0, 0, 0, 0};
    EXPECT_EQ(Compute_Viewer_Scale(flat, 4), 0.0f);
}

// The viewer's palette on the screen: its interface colours (14 magenta) and the ramp.
TEST(KeldPalette, ScreenShowsTheViewerPalette)
{
    zobe_test::expect_palette_holds_the_ramp(Viewer_Palette);
    setenv("GRX20DRV", "memory", 1);
    Reset_Kit();
    Montage m;
    Show_Solution_Maps(nullptr, 0, &m);
    EXPECT_EQ(m.colour_end, 34);
    EXPECT_EQ(m.colour_base, 16);
    int r, g, b;
    GrQueryColor(14, &r, &g, &b);
    EXPECT_EQ(r * 65536 + g * 256 + b, 255 * 65536 + 255);
    GrQueryColor(3, &r, &g, &b);
    EXPECT_EQ(r * 65536 + g * 256 + b, 125 * 65536 + 125 * 256 + 125);
    zobe_test::expect_screen_shows_the_ramp();
    GrSetMode(GR_default_text);
}

TEST(KeldDraw, FourMapsOfTheSampleMontageSideBySide)
{
    REQUIRE_SHARED_DATA();
    setenv("GRX20DRV", "memory gw 640 gh 480", 1);
    Reset_Kit();
    Montage m;
    std::string loc = std::string(ZOBE_SHARED_DATA) + "/eeglab30/eeglab30.loc";
    ASSERT_EQ(Read_Montage(loc.c_str(), &m), 0);
    std::vector<float> maps(4 * m.channels);
    for (int s = 0; s < 4; s++)
        for (int c = 0; c < m.channels; c++)
            maps[s * m.channels + c] = s == 3 ? 0.0f : (float)((c % 7) - 3) * (s + 1);
    Show_Solution_Maps(maps.data(), 4, &m);
    EXPECT_EQ(m.colour_end, 34);
    EXPECT_EQ(m.colour_base, 16);
    int r, g, b;
    GrQueryColor(33, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 12);
    // Map s fills at most the 120 x 120 pixels from (20 + 160 s, 50); nothing else is drawn.
    for (int s = 0; s < 4; s++) {
        int inside = 0, middle = 0;
        for (int y = 50; y < 170; y++)
            for (int x = 20 + 160 * s; x < 140 + 160 * s; x++) {
                int p = GrPixel(x, y);
                inside += p != 0;
                middle += p == 25;
                if (p != 0) {
                    EXPECT_TRUE(p >= 17 && p <= 33) << x << "," << y;
                }
            }
        EXPECT_GT(inside, 120 * 120 / 3) << "map " << s;
        if (s == 3) {
            EXPECT_EQ(middle, inside);  // GFP 0: all in the middle colour
        } else {
            EXPECT_LT(middle, inside / 2);
        }
    }
    int total = 0, in_boxes = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            if (!GrPixel(x, y))
                continue;
            total++;
            bool in_box = y >= 50 && y < 170 && (x - 20) % 160 < 120 && x >= 20;
            in_boxes += in_box;
        }
    EXPECT_EQ(total, in_boxes);
    GrSetMode(GR_default_text);
}

// ---- the built program -------------------------------------------------------------------

struct Keld_Run {
    Temp_Dir dir;
    std::string montage_path;

    Keld_Run(const std::string &montage = MONTAGE_2X2, const std::string &maps = model_map_file())
    {
        montage_path = dir / "grid.loc";
        zobe_test::write_whole_file(montage_path, montage);
        zobe_test::write_whole_file(dir / "maps.mmp", maps);
    }
    Child_Result run(const std::vector<std::string> &args, const std::string &keys,
                     bool with_locfile = true)
    {
        return zobe_test::run_program("keld", args, dir.path, keys,
                                      {{"GRX20DRV", "memory"},
                                       {"LOCFILE", with_locfile ? montage_path : ""},
                                       {"HALT", ""},
                                       {"DISPLAY", ""},
                                       {"WAYLAND_DISPLAY", ""}});
    }
    std::string log() { return zobe_test::read_whole_file(dir / "ZOBE_V.LOG"); }
};

TEST(KeldProgram, ShowsTheSolutionAndAppendsTheComment)
{
    Keld_Run k;
    // Without a window there is nothing to look at: no key wait before the comment.
    Child_Result r = k.run({"maps.mmp", "3"}, "fine maps\r");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Ostrevan\n");
    EXPECT_NE(r.err.find("KELD --- Show the N first spacial prinical components"),
              std::string::npos);
    EXPECT_NE(r.err.find("\tEnter input file: maps.mmp\n\tEnter n         : 3\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("\tLocfile in use : " + k.montage_path + "\n"), std::string::npos);
    EXPECT_NE(r.err.find("\tcomment: "), std::string::npos);
    EXPECT_EQ(k.log(), "maps.mmp: fine maps\r\n");

    // Escape at the comment writes "ok"; the log grows by one line per viewing.
    r = k.run({"maps.mmp", "2"}, "\x1b");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(k.log(), "maps.mmp: fine maps\r\nmaps.mmp: ok\r\n");
}

// Fault: the scan code of an extended key at the key wait landed in the comment (F1 as ';').
TEST(KeldProgram, ExtendedKeyAtTheWaitIsReadWhole)
{
    Keld_Run k;
    Child_Result r = k.run({"maps.mmp", "4"}, "\x1bOP"
                                              "seen\r");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(k.log(), "maps.mmp: seen\r\n");
}

// Every end with status 1 writes no log line. Faults guarded: n of 0 or below was taken as a
// number of maps, and then ended with a message of its own instead of "Cannot read file" as
// for any n without a block; closed input blocked the key wait (now the wait returns and the
// comment prompt ends the program).
TEST(KeldProgram, FailuresEndWithStatusOneAndNoLogLine)
{
    const std::string cannot_read = "\a\n\tERROR: Cannot read file maps.mmp.\n";
    struct Case {
        const char *what;
        std::string maps;
        std::vector<std::string> args;
        bool with_locfile;
        std::string message;
    } cases[] = {
        {"no block of 5 maps", model_map_file(), {"maps.mmp", "5"}, true, cannot_read},
        {"header without a blank",
         "//MAPS\r\n  PROTOTYPES:2\r\n  1 2 3 4\r\n  4 3 2 1\r\n",
         {"maps.mmp", "2"},
         true,
         cannot_read},
        {"too few values",
         "//MAPS\r\n  PROTOTYPES: 2\r\n  1 2 3 4\r\n  4 3 2\r\n",
         {"maps.mmp", "2"},
         true,
         cannot_read},
        {"no such file",
         model_map_file(),
         {"nothing.mmp", "2"},
         true,
         "\a\n\tERROR: Cannot open file nothing.mmp.\n"},
        {"n of 0", model_map_file(), {"maps.mmp", "0"}, true, cannot_read},
        {"n below 0", model_map_file(), {"maps.mmp", "-2"}, true, cannot_read},
        {"n of 0 and a block of 0 maps",
         "//MAPS\r\n  PROTOTYPES: 0\r\n",
         {"maps.mmp", "0"},
         true,
         cannot_read},
        {"input closed at the comment",
         model_map_file(),
         {"maps.mmp", "2"},
         true,
         "Input ended while a key was expected"},
        {"LOCFILE unset",
         model_map_file(),
         {"maps.mmp", "2"},
         false,
         "\a\n\tERROR: LOCFILE not defined.\n"},
    };
    for (const Case &c : cases) {
        Keld_Run k(MONTAGE_2X2, c.maps);
        Child_Result r = k.run(c.args, "", c.with_locfile);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(k.log(), "") << c.what;
        EXPECT_FALSE(File_Exists((k.dir / "ZOBE_V.LOG").c_str()))  // opened after the comment only
            << c.what;
    }
}

// Fault guarded: "Cannot read file" hid its cause; the line before it names what is missing or
// wrong in the block, and the message keeps its text.
TEST(KeldProgram, CannotReadFileSaysWhy)
{
    const struct {
        std::string maps;
        const char *n;
        std::string cause;
    } cases[] = {
        {model_map_file(), "5", "\tNo block of 5 maps (a line \"PROTOTYPES: 5\") in maps.mmp\n"},
        {model_map_file(), "0", "\tThe number of maps n must be 1 or more\n"},
        {"//MAPS\r\n  PROTOTYPES: 2\r\n  1 2 3 4\r\n  4 3 2\r\n", "2",
         "\tThe solution of 2 maps in maps.mmp holds 7 values, not 2 maps of 4, the channels of "
         "the montage in LOCFILE (@)\n"},
        {"//MAPS\r\n  PROTOTYPES: 2\r\n  1 2 3 4\r\n  4 3 x 1\r\n", "2",
         "\tValue 7 of the block of 2 maps in maps.mmp is no number: \"x\"\n"},
        // Fault guarded: a 300 MB word was read whole (std::bad_alloc, status 134, a raw
        // terminal); a word over 255 characters ends the search at once.
        {"//MAPS\r\n" + std::string(300, 'w') + "\r\n  PROTOTYPES: 2\r\n  1 2 3 4\r\n", "2",
         "\tA word of more than 255 characters in maps.mmp before the block of 2 maps: no "
         "model-map file holds one\n"},
    };
    for (const auto &c : cases) {
        Keld_Run k(MONTAGE_2X2, c.maps);
        Child_Result r = k.run({"maps.mmp", c.n}, "");
        EXPECT_EQ(r.status, 1);
        const std::string tail = zobe_test::with_name(c.cause, k.montage_path) +
                                 "\a\n\tERROR: Cannot read file maps.mmp.\n";
        ASSERT_GE(r.err.size(), tail.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
    }
}

// Faults guarded: maps of another montage were drawn as wrong part-maps, with at most a
// warning about the first map's line (which a block of the right count but of another layout
// set off too). The block must hold n maps of the montage's channels in any layout, else KELD
// ends before it shows anything, the cause naming the file, the solution, both counts and
// LOCFILE.
TEST(KeldProgram, MapsThatDoNotFitTheMontageEndTheRun)
{
    const std::string nine =
        "//LAYOUT CHANNELS 9 FORMAT 3 x 3 ASSIGN #0 #1 #2 #3 #4 #5 #6 #7 #8\r\n";
    const std::string seven_a_line = "//MAPS\r\n  PROTOTYPES: 2\r\n1  2  3  4  5  6  7\r\n8  "
                                     "9\r\n9  8  7  6  5  4  3\r\n2  1\r\n";
    const std::string map_a_line =
        "//MAPS\r\n  PROTOTYPES: 2\r\n  1 2 3 4 5 6 7 8 9\r\n  9 8 7 6 5 4 3 2 1\r\n";
    const std::string eight_a_line =
        "//MAPS\r\n  PROTOTYPES: 2\r\n  1 2 3 4 5 6 7 8\r\n  8 7 6 5 4 3 2 1\r\n";
    const std::string other_layout =
        "//MAPS\r\n  PROTOTYPES: 2\r\n1 2 3 4 5 6 7\r\n8\r\n1 2 3 4 5 6 7\r\n8 9 1\r\n";
    const struct {
        std::string montage, maps, cause;
    } cases[] = {
        {nine, seven_a_line, ""},
        {nine, map_a_line, ""},
        {nine, other_layout, ""},
        // Fault guarded: a note after the last block ended the run ("Cannot read file").
        {nine, map_a_line + "\r\n  note: run of 2024-01-02\r\n", ""},
        {MONTAGE_2X2, eight_a_line,
         "The solution of 2 maps in maps.mmp holds 2 maps of 8 values, but the montage in "
         "LOCFILE (@) has 4 channels"},
        {nine, model_map_file(),
         "The solution of 2 maps in maps.mmp holds 2 maps of 4 values, but the montage in "
         "LOCFILE (@) has 9 channels"},
        {nine, eight_a_line.substr(0, eight_a_line.size() - 4),
         "The solution of 2 maps in maps.mmp holds 15 values, not 2 maps of 9, the channels of "
         "the montage in LOCFILE (@)"},
    };
    for (const auto &c : cases) {
        Keld_Run k(c.montage, c.maps);
        Child_Result r = k.run({"maps.mmp", "2"}, "seen\r");
        EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
        if (c.cause.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(k.log(), "maps.mmp: seen\r\n");
            continue;
        }
        EXPECT_EQ(r.status, 1);
        const std::string tail = "\t" + zobe_test::with_name(c.cause, k.montage_path) +
                                 "\n\a\n\tERROR: Cannot read file maps.mmp.\n";
        ASSERT_GE(r.err.size(), tail.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
        EXPECT_EQ(k.log(), "");
    }
}

// One rule for paths in every program: a name of 80 characters or more was refused at the
// prompt (ZOBE_M takes such paths); KELD takes it too, and logs it whole.
TEST(KeldProgram, LongPathIsTaken)
{
    Keld_Run k;
    const std::string name = std::string(100, 'm') + ".mmp";
    zobe_test::write_whole_file(k.dir / name, model_map_file());
    Child_Result r = k.run({name, "2"}, "long\r");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(k.log(), name + ": long\r\n");
}

// Fault guarded: on a full disk the log was left empty with status 0. The write and the close
// are checked: status 1 with the message, on /dev/full and under a file-size limit at every
// byte of the line, and the log stays as it was.
TEST(KeldProgram, LogOnAFullDiskEndsWithStatusOne)
{
    Keld_Run k;
    ASSERT_EQ(symlink("/dev/full", (k.dir / "ZOBE_V.LOG").c_str()), 0);
    Child_Result r = k.run({"maps.mmp", "2"}, "fine\r");
    EXPECT_EQ(r.status, 1);
    const std::string tail = "\a\n\tERROR: Cannot write file ZOBE_V.LOG.\n";
    ASSERT_GE(r.err.size(), tail.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);

    Keld_Run swept;
    const std::string old = "old.mmp: seen\r\n", grown = old + "maps.mmp: fine\r\n";
    zobe_test::write_whole_file(swept.dir / "ZOBE_V.LOG", old);
    const long size = zobe_test::sweep_file_limit(
        "keld", zobe_test::built_program("keld", {"maps.mmp", "2"}), swept.dir.path, "fine\r",
        {{"GRX20DRV", "memory"},
         {"LOCFILE", swept.montage_path},
         {"HALT", ""},
         {"DISPLAY", ""},
         {"WAYLAND_DISPLAY", ""}},
        "ERROR: Cannot write file ZOBE_V.LOG.", (long)grown.size());
    EXPECT_EQ(size, (long)grown.size());
    EXPECT_EQ(swept.log(), grown);
}

// Fault guarded: a log that could not be opened ended with "Cannot open file" alone, where the
// other programs say why. Nothing is made, and the log's place stays what it was.
TEST(KeldProgram, LogThatCannotBeOpenedSaysWhy)
{
    const struct {
        const char *what;
        const char *cause;
    } cases[] = {
        {"a pipe", "Invalid argument"},
        {"a folder", "Is a directory"},
        {"a link into a missing folder", "No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Keld_Run k;
        const std::string log = k.dir / "ZOBE_V.LOG";
        const std::string what = c.what;
        if (what == "a pipe")
            ASSERT_EQ(mkfifo(log.c_str(), 0644), 0);
        else if (what == "a folder")
            ASSERT_EQ(mkdir(log.c_str(), 0755), 0);
        else
            ASSERT_EQ(symlink("gone/ZOBE_V.LOG", log.c_str()), 0);
        struct stat before, after;
        ASSERT_EQ(lstat(log.c_str(), &before), 0);
        Child_Result r = k.run({"maps.mmp", "2"}, "fine\r");
        EXPECT_EQ(r.status, 1);
        ASSERT_EQ(lstat(log.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        const std::string tail = std::string("\tZOBE_V.LOG may not be written (") + c.cause +
                                 ")\n\a\n\tERROR: Cannot open file ZOBE_V.LOG.\n";
        ASSERT_GE(r.err.size(), tail.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
        EXPECT_FALSE(File_Exists((k.dir / "gone").c_str()));
    }
}

// The log takes its line as the result table takes its row. Fault guarded: a line went after a
// final Ctrl-Z (DOS tools leave one), where readers of the log never see it; it goes in the
// Ctrl-Z's place now, and a log that goes on after a Ctrl-Z ends the run, the log as it was.
TEST(KeldProgram, LogLineGoesBeforeAFinalCtrlZ)
{
    Keld_Run k;
    zobe_test::write_whole_file(k.dir / "ZOBE_V.LOG", "old.mmp: seen\r\n\x1a");
    Child_Result r = k.run({"maps.mmp", "2"}, "fine\r");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(k.log(), "old.mmp: seen\r\nmaps.mmp: fine\r\n");

    const std::string joined = "old.mmp: seen\r\n\x1a"
                               "other.mmp: seen\r\n";
    zobe_test::write_whole_file(k.dir / "ZOBE_V.LOG", joined);
    r = k.run({"maps.mmp", "2"}, "fine\r");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\tZOBE_V.LOG goes on after a Ctrl-Z, which ends the data of a text "
                         "file: a line added at its end would not be read\n\a\n\tERROR: Cannot "
                         "open file ZOBE_V.LOG.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(k.log(), joined);
}

TEST(KeldProgram, EscapeAtAPromptEndsWithStatusZero)
{
    Keld_Run k;
    Child_Result r = k.run({}, "\x1b");
    EXPECT_EQ(r.status, 0);
    r = k.run({"maps.mmp"}, "\x1b");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(k.log(), "");
}

TEST(KeldProgram, OneColumnGridAndFlatMapsStillLogTheComment)
{
    Keld_Run k("//LAYOUT CHANNELS 4 FORMAT 1 x 4 ASSIGN #0 #1 #2 #3\r\n",
               "//MAPS\r\n  PROTOTYPES: 2\r\n  0 0 0 0\r\n  1 2 3 4\r\n");
    Child_Result r = k.run({"maps.mmp", "2"}, "narrow\r");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(k.log(), "maps.mmp: narrow\r\n");
}

}  // namespace
