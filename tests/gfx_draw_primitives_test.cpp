// Drawing primitives on the memory screen: dash styles, moves, rectangles and their edge
// cases, fill bitmaps, polygons, pie slices, colour limits, and the mended faults (line
// styles and fill patterns outside their tables are never read out of bounds).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "graphics/device.h"
#include "graphics/draw_state.h"
#include "graphics/primitives.h"
#include "kit_fixture.h"

namespace {

using zobe_test::count_colour;

std::string row(int x0, int x1, int y)
{
    std::string s;
    for (int x = x0; x <= x1; ++x)
        s += GrPixel(x, y) ? 'X' : '.';
    return s;
}

class Primitives : public ::testing::Test {
protected:
    void SetUp() override
    {
        zobe_test::start_memory_drawing();
        Set_Viewport(0, 0, 639, 479);
        Set_World(0, 0, 639, 479);
    }
};

TEST_F(Primitives, EachDashStyleOnTheScreen)
{
    struct {
        int style;
        const char *runs;
    } cases[] = {
        {0, "XXXXXXXXXXXXXXXXXXXX"}, {1, "X.X.X.X.X.X.X.X.X.X."}, {2, "XXX..X..XXX..X..XXX."},
        {3, "XXX...XXX...XXX...XX"}, {7, "XXX...XXX...XXX...XX"},  // above 3 counts as 3
    };
    for (auto &c : cases) {
        GrClearScreen(0);
        Set_Line_Style(c.style, 2);
        Move_To_Pixel(0, 5);
        Draw_Line_To_Pixel(19, 5);
        EXPECT_EQ(row(0, 19, 5), c.runs) << c.style;
        EXPECT_EQ(drawing_state.line_option.width, 1);
    }
}

// Fault: a negative line style indexed before the dash table.
TEST_F(Primitives, NegativeLineStyleIsSolid)
{
    Set_Line_Style(-4, 1);
    Move_To_Pixel(0, 0);
    Draw_Line_To_Pixel(9, 0);
    EXPECT_EQ(row(0, 9, 0), "XXXXXXXXXX");
}

TEST_F(Primitives, LinesUseTheViewportOriginAndCurrentPoint)
{
    Set_Viewport(100, 100, 300, 300);  // H = 200
    Set_Colour(6);
    Move_To_Plot(10, 10);
    EXPECT_EQ(drawing_state.cur_x, 10);
    EXPECT_EQ(drawing_state.cur_y, 190);
    Draw_Line_To_Plot_Int(20, 10);
    EXPECT_EQ(drawing_state.cur_x, 10);  // stays
    EXPECT_EQ(GrPixel(120, 290), 6);
    EXPECT_EQ(GrPixel(110, 290), 6);
    Draw_Line_To_Plot(10, 20);
    EXPECT_EQ(drawing_state.cur_y, 180);
    EXPECT_EQ(GrPixel(110, 280), 6);
    Draw_Line_Rel_Plot(5, 0);
    EXPECT_EQ(drawing_state.cur_x, 15);
    Move_Rel_Plot(3.4f, 2.6f);
    EXPECT_EQ(drawing_state.cur_x, 18);
    EXPECT_EQ(drawing_state.cur_y, 177);
    // the clip box is the viewport
    Move_To_Pixel(-50, 0);
    Draw_Line_To_Pixel(-1, 0);
    EXPECT_EQ(GrPixel(99, 100), 0);
}

TEST_F(Primitives, PolylineRelPixelIsOpenAndKeepsThePoint)
{
    Set_Colour(3);
    Move_To_Pixel(50, 50);
    float dx[] = {0, 4, 4, 0}, dy[] = {0, 0, -4, -4};
    Draw_Polyline_Rel_Pixel(dx, dy, 4);
    EXPECT_EQ(drawing_state.cur_x, 50);
    EXPECT_EQ(row(48, 56, 50), "..XXXXX..");
    EXPECT_EQ(row(48, 56, 54), "..XXXXX..");
    EXPECT_EQ(GrPixel(50, 52), 0);  // not closed
    EXPECT_EQ(GrPixel(54, 52), 3);
}

TEST_F(Primitives, FillRectEdgeCases)
{
    Set_Viewport(100, 100, 300, 300);
    Set_Background(3);
    Set_Fill_Style(1, 4);
    Set_Background(7);  // the bitmap keeps the background of its Set_Fill_Style
    Set_Colour(2);
    Fill_Rect(10, 10, 20, 20);
    EXPECT_EQ(GrPixel(110, 290), 2);
    EXPECT_EQ(GrPixel(120, 280), 2);
    EXPECT_EQ(GrPixel(115, 285), 4);
    EXPECT_EQ(count_colour(4), 9 * 9);

    GrClearScreen(0);
    Fill_Rect(10, 10, -0.6f, 20);  // rounded x1 negative: nothing
    EXPECT_EQ(count_colour(0), 640 * 480);

    Fill_Rect(10, 10.2f, 20, 9.8f);  // one row: the outline only
    EXPECT_EQ(count_colour(2), 11);
    EXPECT_EQ(count_colour(4), 0);

    GrClearScreen(0);
    Set_Fill_Style(0, 4);  // empty: clear bits in the background 7
    Fill_Rect(10, 10, 20, 20);
    EXPECT_EQ(GrPixel(115, 285), 7);
}

// Fault: a fill pattern outside 0 ... 11 was read past the table.
TEST_F(Primitives, BadFillPatternDrawsOnlyTheOutline)
{
    for (int bad : {-1, 12, 1000}) {
        GrClearScreen(0);
        Set_Fill_Style(bad, 4);
        int p, c;
        Get_Fill_Style(&p, &c);
        EXPECT_EQ(p, bad);
        EXPECT_EQ(c, 4);
        Set_Colour(2);
        Fill_Rect(10, 10, 20, 20);
        EXPECT_EQ(count_colour(4), 0) << bad;
        EXPECT_EQ(count_colour(2), 40) << bad;
    }
}

TEST_F(Primitives, FillBoxWorldTakesHeightBeforeWidth)
{
    Set_World(0, 0, 639, 479);
    Set_Background(0);
    Fill_Box_World(10, 10, 5, 20, 4, 1);  // height 5, width 20
    EXPECT_EQ(Get_Colour(), 4);
    EXPECT_EQ(count_colour(4), 21 * 6);
    EXPECT_EQ(GrPixel(30, 479 - 15), 4);
}

TEST_F(Primitives, FillPolygonWorldClosesWithTheFirstPoint)
{
    Set_Background(0);
    Set_Fill_Style(1, 5);
    // plot y up: device rows are 479 - y; the fourth point is replaced by the first
    float x[] = {2, 8, 2, 300}, y[] = {478, 478, 472, 5};
    Fill_Polygon_World(x, y, 0, 0, 4);
    EXPECT_EQ(drawing_state.cur_x, 0);
    EXPECT_EQ(drawing_state.cur_y, 479);
    EXPECT_EQ(count_colour(5), 7 + 6 + 5 + 4 + 3 + 2 + 1);
    EXPECT_EQ(row(0, 9, 1), "..XXXXXXX.");
}

TEST_F(Primitives, PieSliceFilledWithTheFillBitmap)
{
    Set_Viewport(0, 0, 200, 200);
    Set_Colour(9);
    Set_Fill_Style(1, 9);
    Draw_Pie(50, 50, 0, 90, 10, 1);  // centre at device (50, 150)
    int inside = 0, outside = 0;
    for (int y = 135; y <= 165; ++y)
        for (int x = 35; x <= 65; ++x) {
            if (GrPixel(x, y) != 9)
                continue;
            if (x >= 50 && y <= 150)
                ++inside;
            else
                ++outside;
        }
    EXPECT_GT(inside, 70);
    EXPECT_EQ(outside, 0);
    // aspect 0.5: ry = 5
    GrClearScreen(0);
    Draw_Pie(50, 50, 0, 360, 10, 0.5f);
    EXPECT_EQ(GrPixel(50, 144), 0);
    EXPECT_EQ(GrPixel(50, 145), 9);
    // a pattern shows in the slice, not the drawing colour
    GrClearScreen(0);
    Set_Background(0);
    Set_Fill_Style(2, 12);
    Draw_Pie(50, 50, 0, 360, 10, 1);
    EXPECT_EQ(GrPixel(50, 150), 0);   // row 150: 150 % 8 = 6, pattern row 0x00
    EXPECT_EQ(GrPixel(50, 151), 12);  // pattern row 0xFF
}

TEST_F(Primitives, ColourLimitsAndAdapter)
{
    struct {
        int in, out;
    } cases[] = {{0, 0}, {5, 5}, {255, 255}, {300, 255}, {-1, 255}};
    for (auto &c : cases)
        EXPECT_EQ(Clip_Colour(c.in), c.out) << c.in;
    EXPECT_EQ(Is_Monochrome(), 0);
    EXPECT_EQ(Is_Adapter_Known(), 0);
    Disable_Screen();
    EXPECT_EQ(Clip_Colour(5), 0);
    EXPECT_EQ(Is_Monochrome(), 1);
    Enable_Screen();
    Close_Graphics_Device();
    EXPECT_EQ(Is_Adapter_Known(), 1);
}

TEST_F(Primitives, ClearViewportFillsTheClipBoxBlack)
{
    GrClearScreen(3);
    Set_Viewport(10, 10, 19, 19);
    Clear_Viewport();
    EXPECT_EQ(count_colour(0), 100);
}

TEST_F(Primitives, ScreenOffDrawsNothingButMoves)
{
    Disable_Screen();
    Move_To_Pixel(0, 0);
    Draw_Line_To_Pixel(30, 0);
    Fill_Rect(0, 0, 50, 50);
    Draw_Pie(50, 50, 0, 360, 10, 1);
    EXPECT_EQ(drawing_state.cur_x, 30);
    EXPECT_EQ(count_colour(0), 640 * 480);
}

}  // namespace
