// The hard-copy device and its two back ends: the output channel (file, serial line, echo,
// Ctrl-Z), command numbers, page sizes, and the exact PostScript lines and HP-GL commands of the
// device's operations; with the faults guarded: no "nan" or unbounded number in a command,
// labels that cannot break the page, ETX inside an HP-GL label, fill types beyond the table, the
// file sent to while none is open, written after close or opened twice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/hardcopy/eps_output.h"
#include "graphics/hardcopy/hpgl_output.h"
#include "graphics/hardcopy/plotter.h"
#include "graphics/hardcopy/plotter_ops.h"
#include "test_files.h"

namespace {

// Non-finite inputs for the guards: Format_Command_Number prints NaN as 0 and infinity as 1000000,
// and a coordinate built from either makes the drawing call send nothing.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// Reads the whole file in binary mode, so CR LF pairs and the closing Ctrl-Z arrive byte for byte;
// a file that cannot be opened gives an empty string.
std::string read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file of the running test (the tests of this file run side by side), removed when the run
// ends.
std::string temp_path(const std::string &name)
{
    // Within one test, name tells its files apart, as "first" and "second" do in
    // FileMisuseIsHandled.
    return zobe_test::temp_path(std::string("plot_output_") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                "_" + name);
}

// What the drawing sends to a file from a fresh device of the back end: the raw bytes.
std::string raw_output(int postscript, const std::function<void()> &draw)
{
    // One path per test, so each call in a test rewrites the same file and only this drawing's
    // bytes are read back.
    const std::string path = temp_path("out");
    // A fresh device drops any pen, fill, file or mode a previous call left, so the output depends
    // on draw alone.
    plot_device = Plot_Device();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can return only from a void
    // function and this one returns the bytes.
    EXPECT_EQ(Open_Plotter_File(path.c_str(), PLOTTER_FILE), RESULT_OK);
    // 1 selects EPS lines, 0 HP-GL commands.
    Set_Plotter_Postscript(postscript);
    draw();
    // The close appends the Ctrl-Z (0x1a) that ends every file, as
    // FileEndsWithCtrlZAndPostscriptLinesWithCrLf shows.
    EXPECT_EQ(Close_Plotter_File(), RESULT_OK);
    return read_bytes(path);
}

// The same without the closing Ctrl-Z; PostScript lines as a list (their CR LF checked).
std::string hpgl_of(const std::function<void()> &draw)
{
    // Even an empty drawing leaves the Ctrl-Z, so an empty result means the file was not written.
    std::string bytes = raw_output(0, draw);
    EXPECT_FALSE(bytes.empty());
    // The guard keeps pop_back off an empty string, which the standard library leaves undefined.
    if (!bytes.empty())
        bytes.pop_back();
    return bytes;
}

std::vector<std::string> ps_lines_of(const std::function<void()> &draw)
{
    std::string bytes = raw_output(1, draw);
    EXPECT_FALSE(bytes.empty());
    if (!bytes.empty())
        bytes.pop_back();
    std::vector<std::string> lines;
    size_t start = 0, end;
    // Splits at each LF. For "newpath\r\n" the LF is at 8, so the line kept is the 7 characters
    // before the CR.
    while ((end = bytes.find('\n', start)) != std::string::npos) {
        // Every line must end with CR LF. A bare LF, or an LF at the very start, fails here.
        EXPECT_TRUE(end > start && bytes[end - 1] == '\r') << "line " << lines.size();
        lines.push_back(bytes.substr(start, end - start - 1));
        start = end + 1;
    }
    // After the Ctrl-Z is removed, any byte past the last LF would be an unterminated line.
    EXPECT_EQ(start, bytes.size()) << "text after the last line end";
    return lines;
}

// The pause hook replaces the real wait. It counts the calls and keeps the last wait in
// milliseconds, so tests neither sleep nor miss a wait the code asked for.
int pauses = 0, paused_ms = 0;
void count_pause(int ms)
{
    ++pauses;
    paused_ms = ms;
}

class PlotOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counters are reset before the hook is installed, so a test sees only its own pauses.
        pauses = paused_ms = 0;
        Set_Plotter_Pause(count_pause);
    }
    void TearDown() override
    {
        // TearDown closes any file a failed test left open, removes the hook and resets the
        // device, so the next test starts from the defaults. The close's result is ignored, since
        // with no file it reports RESULT_CANNOT_WRITE.
        Close_Plotter_File();
        Set_Plotter_Pause(nullptr);
        plot_device = Plot_Device();
    }
};

// ---- channel ---------------------------------------------------------------------------------

TEST_F(PlotOutput, ResetKeepsDestinationAndPrinterMode)
{
    plot_device.destination = PLOTTER_FILE;
    plot_device.current_pen = 3;
    // Reset_Plotter clears the pen but keeps the destination. It sets the plot window from the
    // mode: 10365 wide for the plotter.
    Reset_Plotter();
    EXPECT_EQ(plot_device.destination, PLOTTER_FILE);
    EXPECT_EQ(plot_device.current_pen, PLOTTER_NO_PEN);
    EXPECT_EQ(plot_device.plot_window[1], 10365);
    plot_device.hpgl2_printer = 1;
    // The printer mode survives the reset and selects the wider 11176 window and a hard limit of
    // 8636.
    Reset_Plotter();
    EXPECT_EQ(plot_device.hpgl2_printer, 1);
    EXPECT_EQ(plot_device.plot_window[1], 11176);
    EXPECT_EQ(plot_device.hard_limits[3], 8636);
}

TEST_F(PlotOutput, BothDestinationsAndEcho)
{
    testing::internal::CaptureStdout();
    const std::string file = hpgl_of([] {
        Set_Plotter_Destination(PLOTTER_BOTH);
        // Echo copies each command to standard output followed by a newline, until it is disabled.
        // The file gets every command in both states.
        Enable_Plotter_Echo();
        Send_Plotter_Command("PA 1,2;");
        Send_Plotter_Command("PU;");
        Disable_Plotter_Echo();
        Send_Plotter_Command("SP 1;");
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PA 1,2;\nPU;\n");
    EXPECT_EQ(file, "PA 1,2;PU;SP 1;");
    // Closing the file moves the destination back to the serial line.
    EXPECT_EQ(Get_Plotter_Destination(), PLOTTER_SERIAL);  // after the close
}

TEST_F(PlotOutput, FileEndsWithCtrlZAndPostscriptLinesWithCrLf)
{
    const std::string bytes = raw_output(1, [] { Ps_Newpath(); });
    // One PostScript line, its CR LF, then the Ctrl-Z.
    EXPECT_EQ(bytes, std::string("newpath\r\n\x1a"));
}

// The faults guarded: a send without a file, a write after the close and a second open without a
// close must neither crash nor leak nor lose the first file's end.
TEST_F(PlotOutput, FileMisuseIsHandled)
{
    plot_device = Plot_Device();
    plot_device.destination = PLOTTER_FILE;
    // With no file open, the command is dropped. The close then reports RESULT_CANNOT_WRITE, since
    // nothing was open.
    Send_Plotter_Command("IN;");  // no file: dropped
    EXPECT_EQ(Close_Plotter_File(), RESULT_CANNOT_WRITE);

    const std::string first = temp_path("first"), second = temp_path("second");
    ASSERT_EQ(Open_Plotter_File(first.c_str(), PLOTTER_FILE), RESULT_OK);
    Send_Plotter_Command("A;");
    // Opening a second file first ends the open one with its Ctrl-Z, so "A;" stays whole in the
    // first file.
    ASSERT_EQ(Open_Plotter_File(second.c_str(), PLOTTER_FILE), RESULT_OK);  // the first is finished
    Send_Plotter_Command("B;");
    EXPECT_EQ(Close_Plotter_File(), RESULT_OK);
    // The close switched the destination to serial, so the file destination is chosen again, with
    // no file open, to check that "C;" reaches neither file.
    Set_Plotter_Destination(PLOTTER_FILE);
    Send_Plotter_Command("C;");  // after the close: nowhere
    EXPECT_EQ(read_bytes(first), "A;\x1a");
    EXPECT_EQ(read_bytes(second), "B;\x1a");

    // A missing folder fails the open and leaves no file open, so "D;" is dropped.
    EXPECT_EQ(Open_Plotter_File("/nonexistent-folder/x.plt", PLOTTER_FILE), RESULT_CANNOT_OPEN);
    EXPECT_EQ(Is_Plotter_File_Open(), 0);
    Send_Plotter_Command("D;");
    // /dev/full accepts the open, but each write fails with no space left. The failure appears
    // only as the close's RESULT_CANNOT_WRITE.
    ASSERT_EQ(Open_Plotter_File("/dev/full", PLOTTER_FILE), RESULT_OK);
    Send_Plotter_Command("E;");
    EXPECT_EQ(Close_Plotter_File(), RESULT_CANNOT_WRITE);  // the write failed
}

TEST_F(PlotOutput, CommandNumbers)
{
    // Whole values print with no decimals, and others with two. A value a hair above an integer
    // prints as that integer (3.000001 gives 3), while 2.999999 keeps two decimals and rounds to
    // 3.00. NaN gives 0, and anything beyond ±1000000, infinity included, is bounded to it.
    const struct {
        float value;
        const char *text;
    } cases[] = {
        {45, "45"},
        {-90, "-90"},
        {0.25f, "0.25"},
        {0.2f, "0.20"},
        {2.999999f, "3.00"},
        {3.000001f, "3"},
        {NaN, "0"},
        {INF, "1000000"},
        {-1e30f, "-1000000"},
        {-0.5f, "-0.50"},
        {1e6f + 0.5f, "1000000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Format_Command_Number(c.value), c.text) << c.value;
}

TEST_F(PlotOutput, PageSizes)
{
    const struct {
        int postscript, rotate, width, height;
    } cases[] = {{1, 0, 612, 792}, {0, 0, 640, 483}, {1, 1, 792, 612}, {0, 1, 483, 640}};
    for (const auto &c : cases) {
        plot_device = Plot_Device();
        Begin_Plotter(0, c.postscript, 0, 0, 1, 1, c.rotate);
        int w = 0, h = 0;
        Get_Plotter_Page_Size(&w, &h);
        EXPECT_EQ(w, c.width) << c.postscript << c.rotate;
        EXPECT_EQ(h, c.height) << c.postscript << c.rotate;
    }
}

// ---- EPS -------------------------------------------------------------------------------------

TEST_F(PlotOutput, EpsHeaderAndPageSetUp)
{
    // The box is the page size plus 1 (613, 793), and the title is the file's path.
    const std::vector<std::string> header = {
        "%!PS-Adobe-2.0 EPSF-2.0", "%%BoundingBox: 0 0   613  793", "%%Title: " + temp_path("out"),
        "%%Creator: Ilmar-Varen",  "%%CreationDate: Today",
    };
    std::vector<std::string> upright = header;
    // The page set-up: gsave, a translate to the part's corner, a scale by its fractions, a solid
    // dash, the 0.20 line width, then a second gsave.
    for (const char *l :
         {"gsave", "0 0 translate", "1 1 scale", "[] 0 setdash", "0.20 setlinewidth", "gsave"})
        upright.push_back(l);
    EXPECT_EQ(ps_lines_of([] { Begin_Plotter(0, 1, 0, 0, 1, 1, 0); }), upright);

    std::vector<std::string> turned = header;
    // A turned page first moves the origin to the top (0 792) and rotates by -90, before the same
    // set-up.
    for (const char *l : {"gsave", "0 792 translate", "-90 rotate", "0 0 translate", "1 1 scale",
                          "[] 0 setdash", "0.20 setlinewidth", "gsave"})
        turned.push_back(l);
    EXPECT_EQ(ps_lines_of([] { Begin_Plotter(0, 1, 0, 0, 1, 1, 1); }), turned);

    const std::vector<std::string> part =
        ps_lines_of([] { Begin_Plotter(0, 1, 0.1f, 0.1f, 0.9f, 0.9f, 0); });
    // The part from 0.1 to 0.9: the box edge 552 is 0.9 of 612 (550.8) rounded to 551, plus 1. The
    // translate is 0.1 of each page side (61.20, 79.20), and the scale is 0.9 - 0.1 = 0.80.
    ASSERT_EQ(part.size(), 11u);
    EXPECT_EQ(part[1], "%%BoundingBox: 0 0   552  714");
    EXPECT_EQ(part[6], "61.20 79.20 translate");
    EXPECT_EQ(part[7], "0.80 0.80 scale");

    // The serial line alone gets no header.
    const std::vector<std::string> serial = ps_lines_of([] {
        Set_Plotter_Destination(PLOTTER_SERIAL);
        Begin_Plotter(0, 1, 0, 0, 1, 1, 0);
    });
    // An empty list means the file received nothing but its Ctrl-Z.
    EXPECT_TRUE(serial.empty());
}

TEST_F(PlotOutput, EpsLabels)
{
    auto label = [](int h, int v, int direction) {
        return ps_lines_of([=] {
            // With scale_x 1 and the style set below, the font is scaled to 18.
            plot_device.scale_x = 1;
            Set_Plotter_Char_Style(1, direction, 1);
            Set_Plotter_Label_Align(h, v);
            Move_Plotter_Pen(100, 200);
            Draw_Plotter_Label("AB");
        });
    };
    const std::vector<std::string> centred = {
        "gsave",           "/Helvetica findfont",     "18 scalefont", "setfont",  "100 200 moveto",
        "(AB)stringwidth", "pop 2 div neg 0 rmoveto", "(AB) show",    "grestore",
    };
    // Centring moves back half the string's width measured by stringwidth; left alignment (0)
    // writes no rmoveto at all.
    EXPECT_EQ(label(1, 0, 0), centred);
    const std::vector<std::string> left = {
        "gsave",          "/Helvetica findfont", "18 scalefont", "setfont",
        "100 200 moveto", "(AB) show",           "grestore",
    };
    EXPECT_EQ(label(0, 0, 0), left);
    // Vertical align 1 moves down 0.4 of the 18 size (7.20), and align 2 moves down the full 18.
    EXPECT_EQ(label(0, 1, 0)[5], "0 -7.20 rmoveto");
    EXPECT_EQ(label(0, 2, 0)[5], "0 -18 rmoveto");
    const std::vector<std::string> turned = label(2, 0, 1);
    // A turned label translates to its point and rotates 90 there. Right alignment (2) then moves
    // back the whole width.
    EXPECT_EQ(turned[5], "100 200 translate");
    EXPECT_EQ(turned[6], "90 rotate");
    EXPECT_EQ(turned[8], "pop neg 0 rmoveto");
}

// The fault guarded: a label's parentheses or backslash ended the string or began an escape;
// control characters in the file name broke the title comment.
TEST_F(PlotOutput, EpsTextCannotBreakThePage)
{
    const std::vector<std::string> lines = ps_lines_of([] {
        Set_Plotter_Label_Align(1, 0);
        Draw_Plotter_Label("a) show (b\\");
    });
    // Each parenthesis and backslash of the text is escaped, so the label stays one PostScript
    // string in both the stringwidth and the show line.
    EXPECT_EQ(lines[5], "(a\\) show \\(b\\\\)stringwidth");
    EXPECT_EQ(lines[7], "(a\\) show \\(b\\\\) show");

    const std::string odd = temp_path("ti\x01tle\ttab.eps");
    plot_device = Plot_Device();
    ASSERT_EQ(Open_Plotter_File(odd.c_str(), PLOTTER_FILE), RESULT_OK);
    Set_Plotter_Postscript(1);
    Write_Ps_Header();
    Close_Plotter_File();
    // Control characters (here 0x01 and a tab) are dropped from the title line, not replaced.
    EXPECT_NE(read_bytes(odd).find("%%Title: " + temp_path("titletab.eps") + "\r\n"),
              std::string::npos);
    std::remove(odd.c_str());
}

TEST_F(PlotOutput, EpsPensStylesAndFills)
{
    const std::vector<std::string> lines = ps_lines_of([] {
        // Pen 5 gives 0.67 gray, and pen 20 gives 0 gray.
        Set_Plotter_Pen(5);
        Set_Plotter_Pen(20);
        Set_Plotter_Pen(-1);
        // Style 2 writes its dash array and a line width of 1. Style 9 falls back to the solid
        // dash and the 0.20 width.
        Set_Plotter_Line_Style(2, 5);
        Set_Plotter_Line_Style(9, 1);
        Set_Plotter_Fill(3, 7);
        // The filled rectangle is drawn inside its own gsave/grestore, in the fill pen's gray, and
        // then the gray of the current pen is set again.
        Fill_Plotter_Rect(0, 0, 10, 10);
        Set_Plotter_Fill(-1, 3);
    });
    const std::vector<std::string> expected = {
        "0.67 setgray",   "0 setgray",    "1.07 setgray",      "[1 2 4 2] 0 setdash",
        "1 setlinewidth", "[] 0 setdash", "0.20 setlinewidth", "gsave",
        "newpath",        "0 0 moveto",   "0 10 lineto",       "10 10 lineto",
        "10 0 lineto",    "closepath",    "0.53 setgray",      "1.07 setgray",
        "grestore",
    };
    EXPECT_EQ(lines, expected);
    int type = 0, pen = 0;
    Get_Plotter_Fill(&type, &pen);  // the -1 changed nothing
    EXPECT_EQ(type, 3);
    EXPECT_EQ(pen, 7);
    // A fresh device has fill type 0, and the rectangle writes nothing.
    EXPECT_TRUE(ps_lines_of([] { Fill_Plotter_Rect(0, 0, 10, 10); }).empty());  // fill type 0
}

TEST_F(PlotOutput, EpsSavesAreAllClosed)
{
    const std::vector<std::string> lines = ps_lines_of([] {
        Begin_Plotter(0, 1, 0, 0, 1, 1, 0);
        Set_Plotter_Scale(0, 0, 612, 792);
        Restore_Plotter_State();
        Restore_Plotter_State();
    });
    ASSERT_GE(lines.size(), 3u);
    // Three gsaves are opened (two by the page set-up, one after the scale), and by the close each
    // has its grestore, though Restore_Plotter_State is called twice.
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    const std::vector<std::string> expected = {"1 1 scale", "gsave", "grestore", "grestore",
                                               "grestore"};
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(plot_device.gsave_depth, 0);
}

// The fault guarded: one "nan nan lineto" makes Ghostscript stop and the page is lost.
TEST_F(PlotOutput, CoordinatesThatAreNotFiniteSendNothing)
{
    for (int postscript = 0; postscript <= 1; ++postscript) {
        const std::string bytes = raw_output(postscript, [] {
            // The fill setting alone is sent: HP-GL writes "FT 1,4,0;", and EPS writes nothing for
            // it. Every later call has a non-finite coordinate or, for the scale, a zero-width
            // range, and sends nothing.
            Set_Plotter_Fill(1, 2);
            Move_Plotter_Pen(NaN, 1);
            Draw_Plotter_Line(1, INF);
            Move_Plotter_Pen_Rel(NaN, 0);
            Draw_Plotter_Line_Rel(0, -INF);
            Draw_Plotter_Rect(0, 0, NaN, 1);
            Fill_Plotter_Rect(0, 0, 1, INF);
            Fill_Plotter_Wedge(NaN, 0, 5, 0, 90);
            Set_Plotter_Clip(0, 0, INF, 1);
            Set_Plotter_Scale(0, 0, 0, 100);
        });
        EXPECT_EQ(bytes, postscript ? std::string("\x1a") : std::string("FT 1,4,0;\x1a"))
            << postscript;
    }
    // A move that is not finite leaves the PostScript point where it was, and a label there
    // is written; a huge coordinate is bounded.
    const std::vector<std::string> lines = ps_lines_of([] {
        Move_Plotter_Pen(1e30f, 2);
        Draw_Plotter_Line(3, 4);
    });
    // 1e30 is bounded to 1000000 in the moveto. The line after newpath shows it.
    EXPECT_EQ(lines[1], "1000000 2 moveto");
}

TEST_F(PlotOutput, EpsLinesAndWedges)
{
    const std::vector<std::string> lines = ps_lines_of([] {
        // Each absolute line is its own stroked path from the pen's point. The relative line
        // starts at 10 20, where the previous line ended.
        Move_Plotter_Pen(100, 2.5f);
        Draw_Plotter_Line(10, 20);
        Draw_Plotter_Line_Rel(5, -5);
        Set_Plotter_Fill(1, 3);
        Set_Plotter_Pen(15);
        // The arc runs from the start angle 30 to the start plus the sweep, 30 + 90 = 120.
        Fill_Plotter_Wedge(50, 60, 10, 30, 90);
    });
    const std::vector<std::string> expected = {
        "newpath",
        "100 2.50 moveto",
        "10 20 lineto",
        "stroke",
        "newpath",
        "10 20 moveto",
        "5 -5 rlineto",
        "stroke",
        "0 setgray",
        // outline in the current pen, then the fill in the fill pen
        "gsave",
        "newpath",
        "50 60 moveto",
        "50 60 10 30 120 arc",
        "closepath",
        "stroke",
        "grestore",
        "0.80 setgray",
        "gsave",
        "newpath",
        "50 60 moveto",
        "50 60 10 30 120 arc",
        "closepath",
        "fill",
        "grestore",
        "0 setgray",
    };
    EXPECT_EQ(lines, expected);
}

// ---- HP-GL -----------------------------------------------------------------------------------

TEST_F(PlotOutput, HpglInitialisationAndPageWindow)
{
    // The IP corners are the full window, 10365 x 7962. A turned page adds RO 90 and swaps them.
    EXPECT_EQ(hpgl_of([] { Begin_Plotter(0, 0, 0, 0, 1, 1, 0); }), "IN;OH;IP 0,0,10365,7962;");
    EXPECT_EQ(hpgl_of([] { Begin_Plotter(0, 0, 0, 0, 1, 1, 1); }),
              "IN;RO 90;OH;IP 0,0,7962,10365;");
    EXPECT_EQ(hpgl_of([] { Begin_Plotter(0, 0, 0.1f, 0.1f, 0.9f, 0.9f, 0); }),
              "IN;OH;IP 1036,796,9328,7165;");
    EXPECT_EQ(pauses, 0);  // the file alone: no reply to wait for
    // The serial line waits for the limits; the printer does not.
    plot_device = Plot_Device();
    // A fresh device not writing to a file pauses once, for HPGL_QUERY_WAIT_MS, while the limits
    // are queried.
    Begin_Plotter(0, 0, 0, 0, 1, 1, 0);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(paused_ms, HPGL_QUERY_WAIT_MS);
    plot_device.hpgl2_printer = 1;
    // In printer mode the reset takes the printer's hard limit of 11176, and Begin_Plotter pauses
    // no more.
    Reset_Plotter();
    Begin_Plotter(0, 0, 0, 0, 1, 1, 0);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(plot_device.hard_limits[1], 11176);
}

TEST_F(PlotOutput, HpglCharactersAndLabels)
{
    EXPECT_EQ(hpgl_of([] {
                  Begin_Plotter(0, 0, 0, 0, 1, 1, 0);
                  Set_Plotter_Char_Style(0, 0, 1);
              }),
              "IN;OH;IP 0,0,10365,7962;DI 1,0;SI 0.15,0.20;CS 0;");
    EXPECT_EQ(hpgl_of([] {
                  Set_Plotter_Label_Align(1, 1);
                  // Each label is sent as LB text ending in ETX, preceded by a CP move set by the
                  // alignment and by label_vertical.
                  Draw_Plotter_Label("AB");
                  plot_device.label_vertical = 1;
                  Set_Plotter_Label_Align(0, 0);
                  Draw_Plotter_Label("AB");
              }),
              "CP -1.50,-0.25;LB AB\x03;CP 0,-1;LB AB\x03;");
    // The fault guarded: an ETX inside the text ended the label early.
    EXPECT_EQ(hpgl_of([] {
                  // An ETX inside the text is dropped, so only the closing ETX ends the label.
                  Draw_Plotter_Label("A\x03"
                                     "B");
              }),
              "CP 0,0;LB AB\x03;");
}

TEST_F(PlotOutput, HpglPenMovesAndStyles)
{
    EXPECT_EQ(hpgl_of([] {
                  Set_Plotter_Pen(0);  // after a reset: always sent
                  Set_Plotter_Pen(9);  // above max_pen: 6
                  Set_Plotter_Pen(6);  // unchanged: nothing
                  Draw_Plotter_Line(10, 20);
                  Move_Plotter_Pen(30, 40);
                  Draw_Plotter_Line_Rel(1, 2);
                  // Style 0 sends a bare "LT;", the solid line; style 3 sends "LT 3,2;".
                  Set_Plotter_Line_Style(0, 1);
                  Set_Plotter_Line_Style(3, 1);
              }),
              "SP 0;SP 6;PD;PA 10,20;PU;PA 30,40;PD;PR 1,2;PU;LT;LT 3,2;");
}

TEST_F(PlotOutput, HpglFillsSwitchToTheFillPen)
{
    EXPECT_EQ(hpgl_of([] {
                  Set_Plotter_Pen(1);
                  Set_Plotter_Fill(3, 2);
                  // A filled rectangle moves to its corner with the drawing pen, switches to the
                  // fill pen for RA, and then returns to the drawing pen.
                  Fill_Plotter_Rect(0, 0, 5, 5);
                  Set_Plotter_Fill(7, 1);
                  // The wedge's fill pen equals the current pen, so no SP is sent. The edge (EW)
                  // is drawn before the fill (WG), each from the centre.
                  Fill_Plotter_Wedge(10, 10, 4, 0, 90);
                  Set_Plotter_Fill(11, 1);
                  // Fill type 11 still maps to FT 0,4,0, and the outline is drawn with EA.
                  Draw_Plotter_Rect(1, 2, 3, 4);
              }),
              "SP 1;FT 3,4,45;PA 0,0;SP 2;RA 5,5;SP 1;FT 4,4,45;PA 10,10;EW 4,0,90,5;PA 10,10;"
              "WG 4,0,90,5;FT 0,4,0;PA 1,2;EA 3,4;");
    // The fault guarded: a fill type beyond the table was read past its end. It fills nothing.
    EXPECT_EQ(hpgl_of([] {
                  Set_Plotter_Fill(12, 2);
                  Fill_Plotter_Rect(0, 0, 5, 5);
              }),
              "");
    // A type past the table is not kept: fill_type is 0 again, so nothing is filled.
    EXPECT_EQ(plot_device.fill_type, 0);
}

TEST_F(PlotOutput, HpglHandshakeAndPrinterStreams)
{
    EXPECT_EQ(hpgl_of([] { Handshake_Plotter(1); }), "\x1b.I100;;17:\x1b.N;19:");
    testing::internal::CaptureStdout();
    EXPECT_EQ(hpgl_of([] {
                  Enable_Plotter_Echo();
                  Handshake_Plotter(0);
              }),
              "\x1b.@:\x1b.H:\x1b.I:\x1b.M:\x1b.N:");
    // The echo writes the handshake strings in three groups, each ending in a newline, while the
    // file gets them unbroken.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\x1b.@:\x1b.H:\n\x1b.I:\x1b.M:\n\x1b.N:\n");
    const std::string printer = hpgl_of([] {
        Begin_Hpgl2_Printer(3);
        Eject_Hpgl2_Page();
        End_Hpgl2_Printer();
    });
    EXPECT_EQ(printer, "\x1b"
                       "E\x1b&l2A\x1b&l1O\x1b*c7560x5760Y\x1b*p0x0Y\x1b*c0T\x1b%1B"
                       "\x1b%0A\x1b&l0H\x1b%0B\x1b%0A\x1b"
                       "E");
    // Begin_Hpgl2_Printer keeps the port it is given. End_Hpgl2_Printer leaves printer mode, so
    // Is_Hpgl2_Printer reads 0.
    EXPECT_EQ(plot_device.port, 3);
    EXPECT_EQ(Is_Hpgl2_Printer(), 0);
}

TEST_F(PlotOutput, RepliesAndQueriesWithoutADevice)
{
    float v[5] = {0, 0, 0, 0, 0};
    // The parser counts the numbers read up to the first empty field or the limit: a CR LF after
    // the last number is accepted, "1,,3" stops after 1, a leading comma gives 0, and seven values
    // stop at 5.
    EXPECT_EQ(Parse_Reply_Numbers("10,20,30,40\r\n", ',', v, 5), 4);
    EXPECT_EQ(v[3], 40);
    EXPECT_EQ(Parse_Reply_Numbers("1,,3", ',', v, 5), 1);
    EXPECT_EQ(Parse_Reply_Numbers(",5", ',', v, 5), 0);
    EXPECT_EQ(Parse_Reply_Numbers("1,2,3,4,5,6,7", ',', v, 5), 5);
    // Without a device attached, the error query answers 0 and the printer query leaves the reply
    // string as it was.
    EXPECT_EQ(Query_Hpgl_Error(), 0);
    std::string reply = "kept";
    Query_Ps_Printer(&reply);
    EXPECT_EQ(reply, "kept");
    plot_device.postscript = 0;
    // The velocity command must only return, with no device and no file.
    Set_Hpgl_Velocity(12);
}

}  // namespace
