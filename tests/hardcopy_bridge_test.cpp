// The hard-copy bridge: what the drawing layer's operations send to the hard copy (PostScript
// lines and HP-GL commands), where a viewport lands on the page, the opening, fitting and ending
// of hard copies, and the plotter's answers while the screen is off. The faults guarded: a
// viewport off the top of the screen printed off the page; the printer after a PostScript hard
// copy kept writing PostScript line ends; Open_Graphics' layout reached the file; a failed or
// unfinished hard copy left a partial file where the old one was; a page area of no size was
// reported as success.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/exits.h"

#include "graphics/draw_state.h"
#include "graphics/hardcopy/hardcopy.h"
#include "graphics/hardcopy/hpgl_output.h"
#include "graphics/hardcopy/plotter.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/screen_text.h"
#include "kit_fixture.h"
#include "test_files.h"

namespace {

std::string read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file's text without CR and the closing Ctrl-Z.
std::string text_of(const std::string &path)
{
    std::string out;
    for (char c : read_bytes(path))
        if (c != '\r' && c != '\x1a')
            out += c;
    return out;
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

class Bridge : public ::testing::Test {
protected:
    // The process's own (runs side by side share the temporary folder).
    std::string path =
        zobe_test::temp_path(std::string("plot_bridge_") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());

    // A 640 x 480 memory screen with a hard copy of the type on the whole page, opened as the
    // first one of a run and switched on by Open_Graphics beside the screen.
    void open(int type, int rotate = 0)
    {
        setenv("GRX20DRV", "memory gw 640 gh 480", 1);
        Reset_Kit();
        drawing_state = Drawing_State();
        plot_device = Plot_Device();
        ASSERT_EQ(Open_Hardcopy_File(path.c_str(), PLOTTER_FILE), RESULT_OK);
        Open_Hardcopy(0, type, 0, 0, 1, 1, rotate);
        Open_Graphics(18, "*.fon", 2);
        GrClearScreen(0);
    }
    // Everything written so far: the file is closed (and the hard copy ended).
    std::string finish()
    {
        End_Hardcopy();
        Close_Hardcopy_File();
        return text_of(path);
    }
    void TearDown() override
    {
        Disable_Hardcopy();
        Enable_Screen();
        Close_Plotter_File();
        std::remove(path.c_str());
    }
};

// The fault guarded: the offset was -y0, so the lower half of the screen printed at y = -240.
TEST_F(Bridge, AViewportPrintsWhereItLiesOnTheScreen)
{
    open(HARDCOPY_POSTSCRIPT);
    Set_Viewport(100, 240, 300, 479);  // the lower half's part: page rows 1 ... 240
    EXPECT_EQ(drawing_state.hardcopy_dx, 100);
    EXPECT_EQ(drawing_state.hardcopy_dy, 1);
    Set_Colour(15);
    Move_To_Plot(10.25f, 0);
    Draw_Line_To_Plot(20, 239);
    const std::string eps = finish();
    EXPECT_TRUE(contains(eps, "newpath\n100 1 moveto\n100 240 lineto\n300 240 lineto\n"
                              "300 1 lineto\nclosepath\nclip\n"));
    EXPECT_TRUE(contains(eps, "newpath\n110.25 1 moveto\n120 240 lineto\nstroke\n"));
}

// The clip switch decides whether a new viewport clips the page; it starts on.
TEST_F(Bridge, TheClipSwitchDecidesWhetherAViewportClipsThePage)
{
    open(HARDCOPY_POSTSCRIPT);
    Disable_Hardcopy_Clip();
    Set_Viewport(100, 240, 300, 479);
    Enable_Hardcopy_Clip();
    Set_Viewport(0, 0, 200, 100);  // page rows 380 ... 480
    const std::string eps = finish();
    EXPECT_TRUE(contains(eps, "newpath\n0 380 moveto\n0 480 lineto\n200 480 lineto\n"
                              "200 380 lineto\nclosepath\nclip\n"))
        << eps;
    EXPECT_EQ(eps.find("clip\n"), eps.rfind("clip\n"));  // the first viewport clipped nothing
}

TEST_F(Bridge, PlotterClipIsInPlotterUnits)
{
    open(HARDCOPY_HPGL);
    Set_Viewport(0, 240, 320, 480);
    const std::string plt = finish();
    // P1/P2 span 0 ... 10365 by 0 ... 7962 for the 640 x 480 device
    EXPECT_TRUE(contains(plt, "IW 0,0,5182,3981;")) << plt;
}

TEST_F(Bridge, EveryOperationReachesTheHardCopyInItsOwnForm)
{
    open(HARDCOPY_POSTSCRIPT);
    Set_Viewport(0, 0, 639, 479);
    Set_Line_Style(7, 2);           // style 3, width 2
    Set_Fill_Style(1, 3);           // solid in pen 3
    Fill_Rect(-5, 1, -2.4f, 3.0f);  // nothing on the screen, still on paper
    Set_Text_Style(0, 0, 0, 33);    // hard-copy size 33 / 11 + 1
    EXPECT_FLOAT_EQ(plot_device.char_size, 4.0f);
    Set_Text_Style(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(plot_device.char_size, 1.0f);
    Set_Fill_Style(2, 4);
    Draw_Pie(100, 100, 0.4f, 90.6f, 50, 1.5f);
    Disable_Screen();
    EXPECT_EQ(Get_Colour(), Get_Plotter_Pen());
    int pattern = 0, colour = 0;
    Get_Fill_Style(&pattern, &colour);
    EXPECT_EQ(pattern, 2);
    EXPECT_EQ(colour, 4);
    int w = 0, h = 0;
    Get_Device_Size(&w, &h);
    EXPECT_EQ(w, 612);
    EXPECT_EQ(h, 792);
    Enable_Screen();
    const std::string eps = finish();
    EXPECT_TRUE(contains(eps, "[6 2] 0 setdash\n0.40 setlinewidth\n"));
    EXPECT_TRUE(contains(eps, "gsave\nnewpath\n-5 2 moveto\n-5 4 lineto\n-2.40 4 lineto\n"
                              "-2.40 2 lineto\nclosepath\n0.80 setgray\nfill\n"))
        << eps;
    EXPECT_TRUE(contains(eps, "100 101 50 0 90 arc"));  // start 0, sweep 90
    EXPECT_EQ(zobe_test::count_colour(0), 640 * 480 - zobe_test::count_colour(4));
    // the end: pen 0, then every save closed
    EXPECT_TRUE(contains(eps, "1 setgray\ngrestore\ngrestore\ngrestore\n"));
}

TEST_F(Bridge, PixelLinesStartAtTheCurrentPoint)
{
    open(HARDCOPY_HPGL);
    Set_Viewport(0, 0, 640, 480);
    Move_To_Plot(1, 1);
    Move_To_Pixel(10, 470);  // the pen stays at (1, 1)
    Draw_Line_To_Pixel(30, 470);
    Draw_Line_To_Plot_Int(50, 50);
    Draw_Line_To_Plot_Int(60, 50);  // from the same current point again
    const std::string plt = finish();
    EXPECT_TRUE(contains(plt, "PA 10,10;PD;PA 30,10;PU;PA 30,10;PD;PA 50,50;PU;PA 30,10;PD;"
                              "PA 60,50;PU;"))
        << plt;
}

TEST_F(Bridge, OpenGraphicsLayoutStaysOffThePage)
{
    open(HARDCOPY_POSTSCRIPT);
    EXPECT_EQ(Get_Plotter_Destination(), PLOTTER_FILE);
    const std::string eps = finish();
    // header and set-up, the page fit; no clip window of the layout
    EXPECT_TRUE(contains(eps, "0.20 setlinewidth\ngsave\n0.96 1.65 scale\ngsave\n1 setgray\n"));
    EXPECT_FALSE(contains(eps, "clip"));
}

TEST_F(Bridge, EndingLeavesTheFileOpenAndASecondHardCopyStartsItself)
{
    open(HARDCOPY_POSTSCRIPT);
    End_Hardcopy();
    EXPECT_EQ(Is_Hardcopy_On(), 0);
    EXPECT_EQ(Is_Plotter_File_Open(), 1);
    EXPECT_EQ(drawing_state.hardcopy_open, 1);
    Open_Hardcopy(0, HARDCOPY_POSTSCRIPT, 0, 0, 1, 1, 0);
    EXPECT_EQ(Is_Hardcopy_On(), 1);  // from the second one on, on at once
    Set_Text_Align(1, 2);
    Open_Hardcopy(0, HARDCOPY_POSTSCRIPT, 0, 0, 1, 1, 0);  // ends the one open first
    EXPECT_EQ(plot_device.h_align, 0);                     // the text style starts again
    EXPECT_EQ(plot_device.v_align, 1);
    const std::string eps = finish();
    size_t headers = 0;
    for (size_t at = eps.find("%!PS"); at != std::string::npos; at = eps.find("%!PS", at + 1))
        ++headers;
    EXPECT_EQ(headers, 3u);
    EXPECT_TRUE(contains(eps, "grestore\n%!PS-Adobe-2.0 EPSF-2.0\n"));
}

// The fault guarded: after a PostScript hard copy the printer's PCL came with line ends.
TEST_F(Bridge, PrinterAfterAPostscriptHardCopyWritesPcl)
{
    open(HARDCOPY_POSTSCRIPT);
    Open_Hardcopy(0, HARDCOPY_HPGL2_PRINTER, 0, 0, 1, 1, 0);
    EXPECT_EQ(Is_Plotter_Postscript(), 0);
    EXPECT_EQ(Is_Hpgl2_Printer(), 1);
    EXPECT_EQ(plot_device.plot_window[1], 11176);
    Eject_Hardcopy_Page();
    End_Hardcopy();
    EXPECT_EQ(Is_Hpgl2_Printer(), 0);
    Close_Hardcopy_File();
    const std::string bytes = read_bytes(path);
    const size_t pcl = bytes.find("\x1b"
                                  "E\x1b&l2A");
    ASSERT_NE(pcl, std::string::npos);
    EXPECT_EQ(bytes.find('\n', pcl), std::string::npos);  // no line end after it
    EXPECT_NE(bytes.find("IN;OH;IP 0,0,11176,8636;", pcl), std::string::npos);
    EXPECT_NE(bytes.find("\x1b%0A\x1b&l0H\x1b%0B", pcl), std::string::npos);
}

TEST_F(Bridge, DisablingPutsThePenAwayAndNothingMoreIsSent)
{
    open(HARDCOPY_HPGL);
    Set_Colour(3);
    Disable_Hardcopy();
    EXPECT_EQ(Get_Plotter_Pen(), 0);
    Set_Colour(4);
    Move_To_Plot(5, 5);
    const std::string plt = finish();
    EXPECT_TRUE(contains(plt, "SP 3;SP 0;"));
    EXPECT_FALSE(contains(plt, "SP 4;"));
    EXPECT_FALSE(contains(plt, "PA 5"));
}

// Some drawing on the hard copy: a window's worth of lines, a filled box and a label.
void draw_a_little()
{
    Set_Viewport(0, 0, 640, 480);
    for (int i = 0; i < 40; ++i) {
        Move_To_Plot((float)i, 10);
        Draw_Line_To_Plot((float)(600 - i), 400);
    }
    Set_Fill_Style(1, 4);
    Fill_Rect(10, 10, 100, 100);
    Draw_Text("label");
}

// The writers replace their file: the old one stays until the close puts the complete new one
// in its place. A write that fails (a file-size limit) makes the close fail with the old file
// as it was; a program that ends before the close leaves the old file and no temporary.
TEST_F(Bridge, AFailedOrUnfinishedHardCopyLeavesTheOldFile)
{
    for (int type : {HARDCOPY_POSTSCRIPT, HARDCOPY_HPGL}) {
        zobe_test::Temp_Dir d;
        path = d / "page.plt";
        for (bool write_fails : {true, false}) {
            zobe_test::write_whole_file(path, "old");
            const auto r = zobe_test::run_in_child(
                [&] {
                    if (write_fails) {
                        signal(SIGXFSZ, SIG_IGN);
                        struct rlimit limit = {300, 300};
                        setrlimit(RLIMIT_FSIZE, &limit);
                    }
                    open(type);
                    draw_a_little();
                    if (!write_fails)
                        Exit_With_Error("stop");  // before the hard copy is closed
                    End_Hardcopy();
                    std::exit(Close_Hardcopy_File() == RESULT_CANNOT_WRITE ? 0 : 2);
                },
                "", zobe_test::NO_HALT);
            EXPECT_EQ(r.status, write_fails ? 0 : 1) << type << " " << r.err;
            EXPECT_EQ(read_bytes(path), "old") << type << " " << write_fails;
            EXPECT_EQ(zobe_test::count_entries(d.path), 1) << type << " " << write_fails;
        }
        // Complete, it takes the old file's place.
        open(type);
        draw_a_little();
        EXPECT_NE(finish().find("label"), std::string::npos) << type;
        EXPECT_EQ(zobe_test::count_entries(d.path), 1) << type;
    }
}

// A page area of no size takes no page fit, so nothing drawn would land on the page. It is
// refused when the hard copy opens: nothing is sent or switched, and the close of its file
// fails with the old file kept (before: an empty page, reported as success at the close).
TEST_F(Bridge, APageAreaOfNoSizeIsRefusedWhenTheHardCopyOpens)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float fx1, fy1, fx2, fy2;
    } areas[] = {{0.5f, 0, 0.5f, 1},    {0, 0.3f, 1, 0.3f}, {0, 0, 0, 0},
                 {0.2f, 0, 0.2001f, 1}, {0, 0, nan, 1},     {0, 0, 1, inf}};
    setenv("GRX20DRV", "memory gw 640 gh 480", 1);
    for (int type : {HARDCOPY_POSTSCRIPT, HARDCOPY_HPGL, HARDCOPY_HPGL2_PRINTER}) {
        for (const auto &a : areas) {
            const std::string what = std::to_string(type) + ": " + std::to_string(a.fx1) + " " +
                                     std::to_string(a.fy1) + " " + std::to_string(a.fx2) + " " +
                                     std::to_string(a.fy2);
            Reset_Kit();
            drawing_state = Drawing_State();
            plot_device = Plot_Device();
            std::ofstream(path, std::ios::binary) << "old";
            ASSERT_EQ(Open_Hardcopy_File(path.c_str(), PLOTTER_FILE), RESULT_OK);
            EXPECT_EQ(Open_Hardcopy(0, type, a.fx1, a.fy1, a.fx2, a.fy2, 0), HARDCOPY_NO_PAGE_AREA)
                << what;
            EXPECT_EQ(drawing_state.hardcopy_open, 0) << what;
            EXPECT_EQ(Is_Hpgl2_Printer(), 0) << what;
            EXPECT_EQ(Close_Hardcopy_File(), RESULT_CANNOT_WRITE) << what;
            EXPECT_EQ(read_bytes(path), "old") << what;
        }
    }
    // A thin area that still holds a unit each way is taken.
    std::ofstream(path, std::ios::binary) << "old";
    ASSERT_EQ(Open_Hardcopy_File(path.c_str(), PLOTTER_FILE), RESULT_OK);
    EXPECT_EQ(Open_Hardcopy(0, HARDCOPY_POSTSCRIPT, 0.5f, 0, 0.502f, 1, 0), RESULT_OK);
    // Fault guarded: a refused page after a good one in the same file threw the good one away.
    EXPECT_EQ(Open_Hardcopy(0, HARDCOPY_POSTSCRIPT, 0.5f, 0, 0.5f, 1, 0), HARDCOPY_NO_PAGE_AREA);
    EXPECT_EQ(drawing_state.hardcopy_open, 1);
    EXPECT_EQ(Close_Hardcopy_File(), RESULT_OK);
    EXPECT_EQ(read_bytes(path).rfind("%!PS-Adobe-2.0 EPSF-2.0", 0), 0u);
}

// The drawing layer knows no hard copy until one is opened: its plotter slot stays empty (and
// draws nothing) through a refused Open_Hardcopy, and holds the bridge from the first that
// starts. The fault guarded: the device table wired the hard copy in from the start, so every
// program linked it.
TEST_F(Bridge, OpeningAHardCopyConnectsItToTheDrawingLayer)
{
    setenv("GRX20DRV", "memory gw 640 gh 480", 1);
    Reset_Kit();
    drawing_state = Drawing_State();
    plot_device = Plot_Device();
    Register_Plot_Device(nullptr);
    ASSERT_EQ(Open_Hardcopy_File(path.c_str(), PLOTTER_FILE), RESULT_OK);
    EXPECT_EQ(Open_Hardcopy(0, HARDCOPY_POSTSCRIPT, 0.5f, 0, 0.5f, 1, 0), HARDCOPY_NO_PAGE_AREA);
    EXPECT_EQ(Get_Plot_Device(), nullptr);
    Enable_Hardcopy();
    Set_Colour(3);
    const Draw_Device *list[DEVICE_SLOTS];
    EXPECT_EQ(Get_Active_Devices(list), 1);  // the screen alone
    Disable_Hardcopy();

    ASSERT_EQ(Open_Hardcopy_File(path.c_str(), PLOTTER_FILE), RESULT_OK);
    EXPECT_EQ(Open_Hardcopy(0, HARDCOPY_POSTSCRIPT, 0, 0, 1, 1, 0), RESULT_OK);
    EXPECT_EQ(Get_Plot_Device(), &hardcopy_device);
    Open_Graphics(18, "*.fon", 2);
    Set_Colour(3);
    EXPECT_EQ(Get_Plotter_Pen(), 3);
    EXPECT_TRUE(contains(finish(), "0.80 setgray\n"));
}

}  // namespace
