// The hard copy of a drawing: one small drawing (windows, axes with labels, a curve, titles, a
// filled box, a pie chart) made through the library on the screen and the hard copy at once.
// Its EPS (upright and turned) and plotter HP-GL streams must equal the golden files in
// tests/gfx_golden byte for byte; Ghostscript must render the EPS without error, its bbox device
// finding the ink inside the declared BoundingBox, also for the second file of a run; hp2xx must
// draw the HP-GL where the screen has the drawing. Each run works in a folder of its own (runs
// side by side in one build folder wrote the same names); at its end the pages and pictures are
// put in the test's working folder (build/tests), each whole, to be opened.
// ZOBE_UPDATE_GOLDEN=1 rewrites the golden files from this run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/axes.h"
#include "graphics/charts.h"
#include "graphics/curves.h"
#include "graphics/draw_state.h"
#include "graphics/hardcopy/hardcopy.h"
#include "graphics/hardcopy/plotter.h"
#include "graphics/labels.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/screen_text.h"
#include "graphics/windows.h"
#include "kit_fixture.h"
#include "test_files.h"

namespace {

// The run's own folder, made its working folder while the tests run; at the end every file in
// it is put in the working folder the run started in, and the folder is removed.
struct Run_Folder : testing::Environment {
    std::string home, own;
    void SetUp() override
    {
        home = std::filesystem::current_path().string();
        std::string t = (std::filesystem::temp_directory_path() / "zobe-pages-XXXXXX").string();
        if (!mkdtemp(t.data()))
            FAIL() << "no folder of its own for the run in " << t;
        own = t;
        std::filesystem::current_path(own);
    }
    void TearDown() override
    {
        if (own.empty())
            return;
        std::filesystem::current_path(home);
        for (const auto &e : std::filesystem::directory_iterator(own))
            EXPECT_TRUE(zobe_test::publish_copy(e.path().string(),
                                                home + "/" + e.path().filename().string()))
                << e.path();
        std::error_code ignored;
        std::filesystem::remove_all(own, ignored);
    }
};
testing::Environment *const run_folder = testing::AddGlobalTestEnvironment(new Run_Folder);

std::string golden_dir()
{
    const std::string source = __FILE__;
    return source.substr(0, source.find_last_of('/')) + "/gfx_golden/";
}

std::string read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool on_path(const char *program)
{
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Runs a shell command with standard input closed; its standard output and error into *output
// through the file log (one per test: the tests run side by side).
int run(const std::string &command, const std::string &log, std::string *output)
{
    const int status = std::system((command + " < /dev/null > " + log + " 2>&1").c_str());
    *output = read_bytes(log);
    std::remove(log.c_str());
    return status;
}

void draw_scene()
{
    // A window with a border, axes, number labels, titles and a curve.
    Define_Window_Frac(0.03f, 0.03f, 0.97f, 0.55f, 11);
    Set_Margins(11, 0.1f, 0.14f, 0.04f, 0.18f);
    Set_Window_World(0, -1, 10, 1);
    Draw_Window_Border(15);
    Set_Colour(15);
    Set_Axes_Cross(0, -1);
    Draw_X_Ticks(1, 0);
    Draw_X_Number_Labels(2, 0);
    Draw_Y_Ticks(0.5f, 0);
    Draw_Y_Number_Labels(2, 0);
    Draw_Window_Title("Hard copy (test)");
    Draw_X_Title("time", 0);
    float x[21], y[21];
    for (int i = 0; i < 21; ++i) {
        x[i] = 0.5f * (float)i;
        y[i] = (float)((i % 4) - 1.5) * 0.5f;
    }
    Plot_Curve(x, y, 21, 12, 0);
    Plot_Curve(x, y, 6, 14, 3);

    // A filled box with its outline in the lower left window.
    Select_Window(9);
    Draw_Window_Border(15);
    Set_Window_World(0, 0, 100, 100);
    Apply_Window_World();
    Set_Background(0);
    Fill_Box_World(10, 10, 50, 60, 11, 1);
    Fill_Box_World(30, 40, 40, 50, 13, 3);
    Set_Colour(15);
    Draw_Text_At_Window(500, 900, "boxes", 1, 1);

    // A pie chart with its labels in the lower right window.
    Select_Window(10);
    Draw_Window_Border(15);
    const float values[4] = {4, 3, 2, 1};
    const int colours[4] = {9, 10, 12, 14};
    const int patterns[4] = {1, 1, 3, 1};
    const char names[4][CHART_LABEL_SIZE] = {"alpha", "beta", "gamma", "delta"};
    const int explode[4] = {0, 1, 0, 0};
    const float explode_by[4] = {0, 0.2f, 0, 0};
    Plot_Pie_Chart(values, 4, colours, patterns, names, 0, 1, 1, explode, explode_by);
}

struct Page {
    const char *name;  // file name in the working folder, and of the golden file
    int type;          // HARDCOPY_*
    float fx1, fy1, fx2, fy2;
    int rotate;
};

// The drawing on the screen and on a hard copy of the page, ended and closed; the screen is
// saved beside it as name.png. The first hard copy of a run opens the graphics too (fresh
// states); a later one is switched on by Open_Hardcopy itself.
void draw_page(const Page &page, bool first_of_run = true)
{
    if (first_of_run) {
        setenv("GRX20DRV", "memory gw 640 gh 480", 1);
        Reset_Kit();
        drawing_state = Drawing_State();
        plot_device = Plot_Device();
    }
    ASSERT_EQ(Open_Hardcopy_File(page.name, PLOTTER_FILE), RESULT_OK);
    ASSERT_EQ(Open_Hardcopy(0, page.type, page.fx1, page.fy1, page.fx2, page.fy2, page.rotate),
              RESULT_OK);
    if (first_of_run)
        Open_Graphics(18, "*.fon", 2);
    GrClearScreen(0);
    draw_scene();
    Eject_Hardcopy_Page();
    End_Hardcopy();
    ASSERT_EQ(Close_Hardcopy_File(), RESULT_OK);
    Write_Screen_Png((std::string(page.name) + ".png").c_str());
}

void expect_golden(const Page &page)
{
    const std::string got = read_bytes(page.name);
    const std::string golden = golden_dir() + page.name;
    if (std::getenv("ZOBE_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << got;
        return;
    }
    const std::string want = read_bytes(golden);
    ASSERT_FALSE(want.empty()) << "no golden file " << golden;
    EXPECT_TRUE(got == want) << page.name << " differs from " << golden
                             << " (ZOBE_UPDATE_GOLDEN=1 rewrites it after a wanted change)";
}

// The numbers of the first "%%BoundingBox:" line in text.
bool bounding_box(const std::string &text, int box[4])
{
    const size_t at = text.find("%%BoundingBox:");
    return at != std::string::npos && std::sscanf(text.c_str() + at, "%%%%BoundingBox: %d %d %d %d",
                                                  &box[0], &box[1], &box[2], &box[3]) == 4;
}

// Ghostscript renders the page to name.png without an error, and the ink it finds lies within
// the declared box.
void check_with_ghostscript(const Page &page)
{
    if (!on_path("gs"))
        GTEST_SKIP() << "Ghostscript (Debian ghostscript) is not installed";
    std::string output;
    const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE ";
    EXPECT_EQ(run(gs + "-sDEVICE=png16m -sPAPERSIZE=letter -r72 -sOutputFile=" + page.name +
                      ".gs.png " + page.name,
                  page.name + std::string(".gs.log"), &output),
              0)
        << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    ASSERT_EQ(run(gs + "-sDEVICE=bbox " + page.name, page.name + std::string(".gs.log"), &output),
              0)
        << output;
    int ink[4], declared[4];
    ASSERT_TRUE(bounding_box(output, ink)) << output;
    ASSERT_TRUE(bounding_box(read_bytes(page.name), declared));
    EXPECT_LT(ink[0], ink[2]);  // something was drawn
    EXPECT_GE(ink[0], declared[0]);
    EXPECT_GE(ink[1], declared[1]);
    EXPECT_LE(ink[2], declared[2]) << page.name;
    EXPECT_LE(ink[3], declared[3]) << page.name;
}

TEST(Hardcopy, UprightEpsIsTheGoldenPageAndGhostscriptDrawsItInItsBox)
{
    const Page page = {"gfx_hardcopy_upright.eps", HARDCOPY_POSTSCRIPT, 0, 0, 1, 1, 0};
    draw_page(page);
    expect_golden(page);
    check_with_ghostscript(page);
}

TEST(Hardcopy, TurnedEpsIsTheGoldenPageAndGhostscriptDrawsItInItsBox)
{
    const Page page = {"gfx_hardcopy_turned.eps", HARDCOPY_POSTSCRIPT, 0, 0, 1, 1, 1};
    draw_page(page);
    expect_golden(page);
    check_with_ghostscript(page);
}

// The fault guarded: a turned page declared its box from the upright formula (0 0 307 714 here)
// while the drawing lies at 61 395 549 713.
TEST(Hardcopy, TurnedPartOfAPageDeclaresABoxAroundItsDrawing)
{
    const Page page = {
        "gfx_hardcopy_turned_part.eps", HARDCOPY_POSTSCRIPT, 0.1f, 0.1f, 0.5f, 0.9f, 1};
    draw_page(page);
    int declared[4];
    ASSERT_TRUE(bounding_box(read_bytes(page.name), declared));
    EXPECT_EQ(declared[2], 552);  // 0.9 of 612, + 1
    EXPECT_EQ(declared[3], 714);  // 792 less 0.1 of it, + 1
    // The turned page set-up: the part's corner along the turned axes, then its width (0.4)
    // and height (0.8) fractions, in this order; exchanged, the drawing moves and is squeezed
    // yet stays inside the declared box.
    const std::string eps = read_bytes(page.name);
    EXPECT_NE(eps.find("-90 rotate\r\n79.20 61.20 translate\r\n0.40 0.80 scale\r\n"),
              std::string::npos)
        << eps.substr(0, 400);
    check_with_ghostscript(page);
}

// The fault guarded: the second hard copy of a run began with the first one's pen reset
// ("1 setgray") before its header, so it was no EPS file. Two files written one after the other
// in one run: each begins with the header, and Ghostscript draws each inside its box.
TEST(Hardcopy, TwoEpsFilesOfOneRunEachBeginWithTheHeaderAndGhostscriptDrawsBoth)
{
    const Page first = {"gfx_hardcopy_first.eps", HARDCOPY_POSTSCRIPT, 0, 0, 1, 1, 0};
    const Page second = {"gfx_hardcopy_second.eps", HARDCOPY_POSTSCRIPT, 0.1f, 0.1f, 0.9f, 0.9f, 0};
    draw_page(first);
    draw_page(second, false);
    for (const Page &page : {first, second}) {
        const std::string bytes = read_bytes(page.name);
        EXPECT_EQ(bytes.rfind("%!PS-Adobe-2.0 EPSF-2.0\r\n%%BoundingBox:", 0), 0u)
            << page.name << " begins " << bytes.substr(0, 40);
        EXPECT_EQ(bytes.find("%!PS", 1), std::string::npos) << page.name;  // one page
        check_with_ghostscript(page);
    }
}

// hp2xx reads an IW window as HP-GL/2 does, in user units once SC is in force; the pen plotter
// this stream is written for reads plotter units (its clip windows are mapped into P1/P2). The
// stream goes to hp2xx with each IW's corners turned into user units through the SC and IP
// commands before it, so hp2xx clips where the plotter does.
std::string hpgl_for_hp2xx(const std::string &stream)
{
    float p1x = 0, p1y = 0, p2x = 1, p2y = 1, ux0 = 0, ux1 = 1, uy0 = 0, uy1 = 1;
    std::string out;
    size_t at = 0;
    while (at < stream.size()) {
        const size_t end = stream.find(';', at);
        const std::string command =
            stream.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        at = end == std::string::npos ? stream.size() : end + 1;
        // The mnemonic: the first capital (a device-control string may run on into it).
        const size_t m = command.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        const char *mnemonic = command.c_str() + (m == std::string::npos ? 0 : m);
        float a, b, c, d;
        if (std::sscanf(mnemonic, "IP %f,%f,%f,%f;", &a, &b, &c, &d) == 4) {
            p1x = a, p1y = b, p2x = c, p2y = d;
        } else if (std::sscanf(mnemonic, "SC %f,%f,%f,%f;", &a, &b, &c, &d) == 4) {
            ux0 = a, ux1 = b, uy0 = c, uy1 = d;
        } else if (std::sscanf(mnemonic, "IW %f,%f,%f,%f;", &a, &b, &c, &d) == 4) {
            auto user_x = [&](float x) { return ux0 + (x - p1x) * (ux1 - ux0) / (p2x - p1x); };
            auto user_y = [&](float y) { return uy0 + (y - p1y) * (uy1 - uy0) / (p2y - p1y); };
            char text[128];
            std::snprintf(text, sizeof text, "IW %.2f,%.2f,%.2f,%.2f;", user_x(a), user_y(b),
                          user_x(c), user_y(d));
            out += command.substr(0, m) + text;
            continue;
        }
        out += command;
    }
    return out;
}

// The fault guarded: the test passed when hp2xx ran, whatever it drew (with the clip windows
// read in user units it drew the window borders only). The picture of the whole plotter window
// (P1/P2 onto the PNG) is compared with the screen in cells of 20 x 20 screen pixels: hp2xx
// inks no cell far from the screen's drawing, and inks next to nearly every cell the screen
// draws in.
TEST(Hardcopy, PlotterHpglIsTheGoldenStreamAndHp2xxDrawsItWhereTheScreenHasIt)
{
    const Page page = {"gfx_hardcopy_plotter.plt", HARDCOPY_HPGL, 0, 0, 1, 1, 0};
    draw_page(page);
    expect_golden(page);
    if (!on_path("hp2xx"))
        GTEST_SKIP() << "hp2xx (Debian hp2xx) is not installed";
    const std::string name = page.name;
    const std::string for_hp2xx = name + ".hp2xx.plt", picture = name + ".hp2xx.png";
    std::ofstream(for_hp2xx, std::ios::binary) << hpgl_for_hp2xx(read_bytes(name));
    std::string output;
    EXPECT_EQ(run("hp2xx -q -m png -x 0 -X 10365 -y 0 -Y 7962 -f " + picture + " " + for_hp2xx,
                  name + ".hp2xx.log", &output),
              0)
        << output;
    std::remove(for_hp2xx.c_str());
    std::vector<unsigned char> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(zobe_test::read_png(picture, &rgb, &w, &h)) << output;

    enum { CELL = 20, COLS = 640 / CELL, ROWS = 480 / CELL };
    bool screen[ROWS][COLS] = {}, paper[ROWS][COLS] = {};
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            screen[y / CELL][x / CELL] |= GrPixel(x, y) != 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char *p = &rgb[((size_t)y * w + x) * 3];
            const int sx = std::min(639, x * 640 / w), sy = std::min(479, y * 480 / h);
            paper[sy / CELL][sx / CELL] |= p[0] + p[1] + p[2] < 3 * 128;
        }
    }
    auto near = [](const bool(*cells)[COLS], int r, int c) {
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc)
                if (r + dr >= 0 && r + dr < ROWS && c + dc >= 0 && c + dc < COLS &&
                    cells[r + dr][c + dc])
                    return true;
        return false;
    };
    int drawn = 0, reached = 0, stray = 0;
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < COLS; ++c) {
            drawn += screen[r][c];
            reached += screen[r][c] && near(paper, r, c);
            stray += paper[r][c] && !near(screen, r, c);
        }
    }
    EXPECT_GT(drawn, ROWS * COLS / 4);
    EXPECT_EQ(stray, 0) << "cells inked by hp2xx far from the drawing";
    EXPECT_GE(reached, drawn * 95 / 100) << reached << " of " << drawn << " drawn cells reached";
}

}  // namespace
