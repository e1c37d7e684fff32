// The device seam: a recording plotter registered beside the screen gets the drawing layer's
// operations while the hard copy is on (unrounded plot coordinates, styles with their width,
// fills the screen would skip), answers the style getters and the device size while the screen
// is off, and gets nothing while the hard copy is off.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/device.h"
#include "graphics/draw_state.h"
#include "graphics/primitives.h"
#include "graphics/screen_text.h"
#include "kit_fixture.h"

namespace {

std::vector<std::string> calls;

void record(const char *format, double a = 0, double b = 0, double c = 0, double d = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    calls.push_back(text);
}

void get_size(int *width, int *height)
{
    *width = 1000;
    *height = 700;
}
void set_viewport(int x0, int y0, int x1, int y1)
{
    record("viewport %g %g %g %g", x0, y0, x1, y1);
}
void set_colour(int colour)
{
    record("colour %g", colour);
}
int get_colour()
{
    return 42;
}
void set_line_style(int style, int width)
{
    record("line style %g %g", style, width);
}
void set_fill_style(int pattern, int colour)
{
    record("fill %g %g", pattern, colour);
}
void get_fill_style(int *pattern, int *colour)
{
    *pattern = 7;
    *colour = 8;
}
void move(const Device_Step *s)
{
    record(s->relative ? "move by %g %g" : "move to %g %g", s->x_plot, s->y_plot);
}
void line(const Device_Step *s)
{
    record(s->relative ? "line by %g %g" : "line to %g %g", s->x_plot, s->y_plot);
}
void fill_rect(float x0, float y0, float x1, float y1)
{
    record("fill rect %g %g %g %g", x0, y0, x1, y1);
}
void text(const char *t)
{
    calls.push_back(std::string("text ") + t);
}

Draw_Device make_recorder()
{
    Draw_Device d{};
    d.name = "recorder";
    d.get_size = get_size;
    d.set_viewport = set_viewport;
    d.set_colour = set_colour;
    d.get_colour = get_colour;
    d.set_line_style = set_line_style;
    d.set_fill_style = set_fill_style;
    d.get_fill_style = get_fill_style;
    d.move = move;
    d.line = line;
    d.fill_rect = fill_rect;
    d.text = text;
    return d;
}
const Draw_Device recorder = make_recorder();

class Device : public ::testing::Test {
protected:
    void SetUp() override
    {
        zobe_test::start_memory_drawing();
        Set_Viewport(0, 0, 639, 479);
        Set_World(0, 0, 639, 479);
        GrClearScreen(0);
        Register_Plot_Device(&recorder);
        calls.clear();
    }
    void TearDown() override
    {
        Disable_Hardcopy();
        Enable_Screen();
        Register_Plot_Device(nullptr);
    }
};

TEST_F(Device, NothingReachesThePlotterWhileTheHardCopyIsOff)
{
    Set_Colour(3);
    Move_To_Plot(1, 1);
    Draw_Line_To_Plot(5, 5);
    Fill_Rect(0, 0, 10, 10);
    EXPECT_TRUE(calls.empty());
    EXPECT_GT(zobe_test::count_colour(3), 0);  // the screen drew
    EXPECT_EQ(Get_Colour(), 3);
}

TEST_F(Device, PlotterGetsUnroundedPlotCoordinatesBesideTheScreen)
{
    Enable_Hardcopy();
    Set_Colour(5);
    Set_Line_Style(7, 2);
    Move_To_Plot(10.4f, 20.6f);
    Draw_Line_To_Plot(30.25f, 20.6f);
    Move_Rel_Plot(3.4f, 2.6f);
    Draw_Line_Rel_Plot(-1.5f, 0.5f);
    const std::vector<std::string> expected = {
        "colour 5",           "line style 3 2",  "move to 10.4 20.6",
        "line to 30.25 20.6", "move by 3.4 2.6", "line by -1.5 0.5",
    };
    EXPECT_EQ(calls, expected);
    // The screen still gets its rounded pixels: row 479 - 21 from x 10 to 30.
    EXPECT_EQ(GrPixel(10, 458), 5);
    EXPECT_EQ(GrPixel(30, 458), 5);
    EXPECT_EQ(drawing_state.cur_x, 31);  // 30 + 3, then - 2 (-1.5 rounds down)
    EXPECT_EQ(Get_Colour(), 5);          // the screen's value wins while it is on
}

TEST_F(Device, WithTheScreenOffThePlotterAloneDrawsAndAnswers)
{
    Disable_Screen();
    Enable_Hardcopy();
    Set_Viewport(100, 50, 300, 250);
    EXPECT_EQ(drawing_state.hardcopy_dx, 100);
    EXPECT_EQ(drawing_state.hardcopy_dy, 450);  // the device is 700 high: 700 - 250
    Set_Fill_Style(3, 4);
    Fill_Rect(-5.0f, 1.0f, -2.4f, 3.0f);  // nothing on a screen: x1 rounds below 0
    Draw_Text("label");
    const std::vector<std::string> expected = {
        "viewport 100 50 300 250",
        "fill 3 4",
        "fill rect -5 1 -2.4 3",
        "text label",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(zobe_test::count_colour(0), GrScreenX() * GrScreenY());

    EXPECT_EQ(Get_Colour(), 42);
    int pattern = 0, colour = 0, width = 0, height = 0;
    Get_Fill_Style(&pattern, &colour);
    EXPECT_EQ(pattern, 7);
    EXPECT_EQ(colour, 8);
    Get_Device_Size(&width, &height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 700);
}

}  // namespace
