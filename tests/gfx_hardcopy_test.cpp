// The hard copy of a drawing: one small drawing (windows, axes with labels, a curve, titles, a
// filled box, a pie chart) made through the library on the screen and the hard copy at once.
// Its EPS (upright and turned) and plotter HP-GL streams must equal the golden files in
// tests/gfx_golden byte for byte; Ghostscript must render the EPS without error, its bbox device
// finding the ink inside the declared BoundingBox; hp2xx must accept the HP-GL. The files stay in
// the test's working folder (build/tests) beside the screen snapshot, to be opened.
// ZOBE_UPDATE_GOLDEN=1 rewrites the golden files from this run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "graphics/axes.h"
#include "graphics/charts.h"
#include "graphics/curves.h"
#include "graphics/draw_state.h"
#include "graphics/hardcopy.h"
#include "graphics/labels.h"
#include "graphics/plotter.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/screen_text.h"
#include "graphics/windows.h"
#include "kit_fixture.h"

namespace {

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
// saved beside it as name.png.
void draw_page(const Page &page)
{
    setenv("GRX20DRV", "memory gw 640 gh 480", 1);
    Reset_Kit();
    drawing_state = Drawing_State();
    plot_device = Plot_Device();
    ASSERT_EQ(Open_Hardcopy_File(page.name, PLOTTER_FILE), 1);
    Open_Hardcopy(0, page.type, page.fx1, page.fy1, page.fx2, page.fy2, page.rotate);
    Open_Graphics(18, "*.fon", 2);
    GrClearScreen(0);
    draw_scene();
    Eject_Hardcopy_Page();
    End_Hardcopy();
    ASSERT_EQ(Close_Hardcopy_File(), 1);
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

TEST(Hardcopy, PlotterHpglIsTheGoldenStreamAndHp2xxReadsIt)
{
    const Page page = {"gfx_hardcopy_plotter.plt", HARDCOPY_HPGL, 0, 0, 1, 1, 0};
    draw_page(page);
    expect_golden(page);
    if (!on_path("hp2xx"))
        GTEST_SKIP() << "hp2xx (Debian hp2xx) is not installed";
    std::string output;
    const std::string name = page.name;
    EXPECT_EQ(
        run("hp2xx -q -m png -f " + name + ".hp2xx.png " + name, name + ".hp2xx.log", &output), 0)
        << output;
    std::ifstream png(std::string(page.name) + ".hp2xx.png", std::ios::binary);
    EXPECT_TRUE(png.good()) << output;
}

}  // namespace
