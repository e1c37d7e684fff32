// Curves, bars and markers, the cursor band, hit testing and click regions, on the kit's memory
// framebuffer; and a snapshot of a complete test screen.
//
// The test window: outer (20, 20) ... (620, 420), margins 0.1, plot area 80 ... 560 across and
// 60 ... 380 down; on the world 0 ... 100 a unit is 4.8 pixels across and 3.2 down.
#include "child_process.h"
#include "graphics/axes.h"
#include "graphics/cursor.h"
#include "graphics/curves.h"
#include "graphics/draw_state.h"
#include "graphics/kit/kit.h"
#include "graphics/labels.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/windows.h"
#include "kit_fixture.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using zobe_test::column_hits;
using zobe_test::open_memory_screen;
using zobe_test::row_hits;

enum { TEST_WINDOW = 11, PLOT_LEFT = 80, PLOT_RIGHT = 560, PLOT_TOP = 60, PLOT_BOTTOM = 380 };

void define_test_window(int window)
{
    Define_Window(20, 20, 620, 420, window);
    Set_Margins(window, 0.1f, 0.1f, 0.1f, 0.1f);
    Set_Window_World(0, 0, 100, 100);
}

std::vector<int> screen_pixels()
{
    std::vector<int> pixels;
    for (int y = 0; y < GrScreenY(); ++y)
        for (int x = 0; x < GrScreenX(); ++x)
            pixels.push_back(GrPixel(x, y));
    return pixels;
}

// Pixels (x, y) where two screens differ.
std::set<std::pair<int, int>> changed_pixels(const std::vector<int> &a, const std::vector<int> &b)
{
    std::set<std::pair<int, int>> changed;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            changed.insert({static_cast<int>(i) % GrScreenX(), static_cast<int>(i) / GrScreenX()});
    return changed;
}

class GfxWinPlot : public ::testing::Test {
protected:
    void SetUp() override
    {
        open_memory_screen();
        define_test_window(TEST_WINDOW);
    }
    void TearDown() override { Close_Graphics(); }
};

TEST_F(GfxWinPlot, CurvesAreClippedAtThePlotArea)
{
    const float x[] = {-50, 150}, y[] = {50, 50};
    Set_Colour(7);
    Plot_Curve(x, y, 2, 12, 0);
    std::vector<int> want;
    for (int px = PLOT_LEFT; px <= PLOT_RIGHT; ++px)
        want.push_back(px);
    EXPECT_EQ(want, row_hits(220, 12));
    EXPECT_EQ(-50.0f, x[0]);     // the caller's data stay as they were
    EXPECT_EQ(7, Get_Colour());  // colour restored

    const float up_x[] = {50, 50}, up_y[] = {50, 400};
    Plot_Curve(up_x, up_y, 2, 13, 0);
    const std::vector<int> column = column_hits(320, 13);
    ASSERT_FALSE(column.empty());
    EXPECT_EQ(PLOT_TOP, column.front());
    int viewport[4];
    Get_Viewport(viewport);
    EXPECT_EQ(20, viewport[0]);  // outer viewport selected again
}

TEST_F(GfxWinPlot, NullXPlotsAgainstTheIndex)
{
    Set_Window_World(0, 0, 2, 10);
    const float y[] = {5, 7, 6};
    Plot_Curve(nullptr, y, 3, 14, 0);
    EXPECT_EQ(14, GrPixel(PLOT_LEFT, PLOT_BOTTOM - 5 * 32));
    EXPECT_EQ(14, GrPixel(320, PLOT_BOTTOM - 7 * 32));
    EXPECT_EQ(14, GrPixel(PLOT_RIGHT, PLOT_BOTTOM - 6 * 32));
    GrClearScreen(0);
    Plot_Curve_Index(y, 3, 14, 0);
    EXPECT_EQ(14, GrPixel(320, PLOT_BOTTOM - 7 * 32));
}

// Fault guarded: counts below 1 read the first element of each copy and asked for empty
// allocations, which could pass for out of memory.
TEST_F(GfxWinPlot, EmptyDataDrawNothing)
{
    const std::vector<int> before = screen_pixels();
    Plot_Curve(nullptr, nullptr, 0, 12, 0);
    Plot_Curve_Index(nullptr, -1, 12, 0);
    Plot_Bars(nullptr, nullptr, 0, 1, 12, 1, 0, 1);
    Plot_Range_Marks(nullptr, nullptr, nullptr, 0, 1, 12, 0);
    Plot_Markers(nullptr, nullptr, -5, 12, 0);
    Draw_Vertical_Bars(nullptr, nullptr, 0, 1, 12, 1, 0);
    EXPECT_TRUE(changed_pixels(before, screen_pixels()).empty());
}

TEST_F(GfxWinPlot, MarkersAreEvenSizedOutlines)
{
    float xs[MARKER_POINTS], ys[MARKER_POINTS];
    int points = 0;
    for (int type : {5, 9, -1}) {
        Get_Marker_Shape(xs, ys, type, &points);
        EXPECT_EQ(11, points);
        EXPECT_FLOAT_EQ(0.7f, xs[10]);
        EXPECT_FLOAT_EQ(-0.7f, ys[10]);
    }
    Get_Marker_Shape(xs, ys, 1, &points);
    EXPECT_EQ(4, points);
    EXPECT_EQ(0.0f, xs[4]);

    // Plot area 480 x 320: 7.2 rounded down to 7, made even: a 16-pixel square.
    const float x[] = {50}, y[] = {50};
    Plot_Markers(x, y, 1, 10, 0);
    EXPECT_EQ((std::vector<int>{312, 328}), row_hits(220, 10));
    EXPECT_EQ((std::vector<int>{212, 228}), column_hits(320, 10));
    GrClearScreen(0);
    Set_Marker_Aspect(2.0f);  // 14.4 rounded down, already even
    Plot_Markers(x, y, 1, 10, 0);
    Set_Marker_Aspect(1.0f);
    EXPECT_EQ((std::vector<int>{306, 334}), row_hits(220, 10));
}

TEST_F(GfxWinPlot, BarsGrowFromZeroWithinTheRange)
{
    Set_Window_World(0, -5, 10, 5);  // base 0, row 220
    const float x[] = {2, 6}, y[] = {3, -3};
    Plot_Bars(x, y, 2, 1, 4, 1, 7, 1);  // align 7 counts as 0: bars start at x
    // Bar 1 from x 2 to 3 (pixels 176 ... 224), from 0 up to 3 (rows 220 ... 124).
    EXPECT_EQ(4, GrPixel(200, 150));
    EXPECT_EQ(0, GrPixel(200, 250));
    EXPECT_EQ(0, GrPixel(170, 150));
    // Bar 2 from 0 down to -3.
    EXPECT_EQ(4, GrPixel(390, 250));
    EXPECT_EQ(0, GrPixel(390, 150));
}

TEST_F(GfxWinPlot, EllipseCentredOnTheWorldPoint)
{
    Fill_Ellipse_World(0, 0, 5, 9);  // radii 24 and 16 pixels
    EXPECT_EQ(9, GrPixel(PLOT_LEFT, PLOT_BOTTOM));
    EXPECT_EQ(9, GrPixel(PLOT_LEFT + 23, PLOT_BOTTOM));
    EXPECT_EQ(0, GrPixel(PLOT_LEFT + 26, PLOT_BOTTOM));
    EXPECT_EQ(9, GrPixel(PLOT_LEFT, PLOT_BOTTOM - 15));
    EXPECT_EQ(0, GrPixel(PLOT_LEFT, PLOT_BOTTOM - 18));
}

TEST_F(GfxWinPlot, HitTestingAtTheExactEdges)
{
    define_test_window(1);
    Set_Window_World(0, 0, 480, 320);
    Enable_Click(1);
    Hit_Result hit = {-1, -1, -1, -1, -1, -1};
    EXPECT_EQ(0, Find_Hit_Window(20, 200, &hit));  // on the outer edge
    EXPECT_EQ(0, Find_Hit_Window(300, 420, &hit));
    EXPECT_EQ(-1, hit.window);  // unchanged
    ASSERT_EQ(1, Find_Hit_Window(21, 200, &hit));
    EXPECT_EQ(1, hit.window);
    EXPECT_EQ(0, hit.inside);
    ASSERT_EQ(1, Find_Hit_Window(PLOT_LEFT, 200, &hit));  // on the plot-area edge
    EXPECT_EQ(0, hit.inside);
    ASSERT_EQ(1, Find_Hit_Window(PLOT_LEFT + 1, PLOT_BOTTOM - 1, &hit));
    EXPECT_EQ(1, hit.inside);
    EXPECT_FLOAT_EQ(1.0f, hit.world_x);
    EXPECT_FLOAT_EQ(1.0f, hit.world_y);
    ASSERT_EQ(1, Find_Hit_Window(320, 220, &hit));  // centre of the window
    EXPECT_FLOAT_EQ(500.0f, hit.x_rel);
    EXPECT_FLOAT_EQ(500.0f, hit.y_rel);
    EXPECT_FLOAT_EQ(240.0f, hit.world_x);
    EXPECT_FLOAT_EQ(160.0f, hit.world_y);
}

TEST(GfxWinHitTest, FirstClickableWindowWinsAndOnlyZeroToNine)
{
    open_memory_screen();
    Hit_Result hit = {0, 0, 0, 0, 0, -1};
    Enable_Click(10);
    EXPECT_EQ(0, Find_Hit_Window(400, 300, &hit));  // window 10 is never tested
    Enable_Click(5);
    Enable_Click(2);
    ASSERT_EQ(1, Find_Hit_Window(100, 100, &hit));  // in windows 2 and 5
    EXPECT_EQ(2, hit.window);
    Open_Graphics(18, "*.fon", 0);  // clears the click flags
    EXPECT_EQ(0, Find_Hit_Window(100, 100, &hit));
    Close_Graphics();
}

TEST_F(GfxWinPlot, CursorMovesRestoreThePixelsUnderTheBand)
{
    Define_Window(0, 0, 500, 400, TEST_WINDOW);  // plot area 400 pixels: 50 ... 450
    Set_Window_World(0, 0, 1000, 100);
    Fill_Plot_Area(3);
    GrPlot(250, 100, 20);  // a map colour under the band's path
    const std::vector<int> before = screen_pixels();

    Cursor_Record cursor;
    Init_Cursor(&cursor, 0, 1);
    EXPECT_EQ(1, cursor.width);
    EXPECT_EQ(320, cursor.height);
    EXPECT_EQ(0, cursor.visible);
    EXPECT_FLOAT_EQ(999.0f, Move_Cursor(&cursor, 999));
    EXPECT_EQ(449, cursor.x);
    EXPECT_EQ(12, GrPixel(449, 200));  // 15 - 3
    EXPECT_FLOAT_EQ(999.0f, Move_Cursor(&cursor, 1000));
    EXPECT_EQ(449, cursor.x);
    EXPECT_EQ(12, GrPixel(449, 200));  // shown once

    EXPECT_FLOAT_EQ(500.0f, Move_Cursor(&cursor, 500));
    std::set<std::pair<int, int>> want;
    for (int y = 40; y < 360; ++y)
        want.insert({250, y});
    want.erase({250, 100});  // the map colour is left alone
    const std::vector<int> shown = screen_pixels();
    EXPECT_EQ(want, changed_pixels(before, shown));
    EXPECT_EQ(20, GrPixel(250, 100));

    Move_Cursor(&cursor, -100);  // left of the plot area
    Move_Cursor(&cursor, 500);
    Move_Cursor(&cursor, 500);
    EXPECT_TRUE(changed_pixels(shown, screen_pixels()).empty());
}

// Fault guarded: the band wrote 15 - c over pixels above colour 15, a negative colour.
TEST_F(GfxWinPlot, CursorBandLeavesMapColoursAlone)
{
    Fill_Plot_Area(25);
    Cursor_Record cursor;
    Init_Cursor(&cursor, 0, 1);
    Move_Cursor(&cursor, 50);
    EXPECT_EQ(25, GrPixel(cursor.x, 200));
}

// The band stops at the plot area's edges: at the right (bottom) edge one band inside, the
// value less the band's size in pixels; left of the plot area just outside it, at the top edge
// on it, the value the world's bound. Values around every edge: a band that still fits keeps
// its value. Vertical: plot area 50 ... 450 for the world 0 ... 1000, 0.4 pixels a unit;
// horizontal: 60 ... 380 down for 100 ... 0, 3.2 pixels a unit; one-pixel bands.
TEST_F(GfxWinPlot, CursorStopsAtThePlotAreaEdges)
{
    struct Case {
        int orientation;
        float value;
        float result;
        int at;  // x of a vertical band, y of a horizontal one
    } cases[] = {
        {1, 500, 500, 250},  {1, 998, 998, 449}, {1, 999, 999, 449},      {1, 1000, 999, 449},
        {1, 1100, 999, 449}, {1, 0, 0, 50},      {1, -1, -1, 49},         {1, -3, 0, 49},
        {1, -100, 0, 49},    {0, 50, 50, 220},   {0, 0.2f, 0.2f, 379},    {0, 0, -1, 379},
        {0, -5, -1, 379},    {0, 100, 100, 60},  {0, 100.2f, 100.2f, 59}, {0, 101, 100, 60},
        {0, 200, 100, 60},
    };
    for (const Case &c : cases) {
        if (c.orientation == 1) {
            Define_Window(0, 0, 500, 400, TEST_WINDOW);
            Set_Window_World(0, 0, 1000, 100);
        } else {
            define_test_window(TEST_WINDOW);
        }
        Cursor_Record cursor;
        Init_Cursor(&cursor, 0, c.orientation);
        EXPECT_EQ(1, c.orientation ? cursor.width : cursor.height);
        EXPECT_EQ(c.orientation ? 320 : 480, c.orientation ? cursor.height : cursor.width);
        EXPECT_FLOAT_EQ(c.result, Move_Cursor(&cursor, c.value)) << c.value;
        EXPECT_EQ(c.at, c.orientation ? cursor.x : cursor.y) << c.value;
    }
}

// Fault guarded: a window with no world span gave no usable pixels per unit (a division by zero).
TEST(GfxWinCursorFlat, EmptyWorldGivesAFixedBand)
{
    open_memory_screen();
    Select_Window(50);  // never defined: all-zero world
    Cursor_Record cursor;
    Init_Cursor(&cursor, 1, 1);
    EXPECT_EQ(0.0f, cursor.pixels_per_unit);
    EXPECT_EQ(1, cursor.width);
    EXPECT_TRUE(std::isfinite(Move_Cursor(&cursor, 5)));
    Close_Graphics();
}

// Fault guarded: a region given with its corners swapped was stored unswapped and so could
// never be hit.
TEST_F(GfxWinPlot, ClickRegionsAreNormalisedBeforeTheyAreStored)
{
    define_test_window(1);
    Define_Click_Button(1, 0, 800, 100, 200, 900, 42, "OK");
    const int32_t *r = window_table[1].region_rect[0];
    EXPECT_EQ(140, r[0]);
    EXPECT_EQ(380, r[1]);
    EXPECT_EQ(500, r[2]);
    EXPECT_EQ(60, r[3]);
    EXPECT_EQ(42, Find_Click_Region(1, 300, 200));
    EXPECT_EQ(-1, Find_Click_Region(1, 140, 200));  // edges do not count
    const int style[3] = {7, 15, 8};
    Define_Click_Button_3d(1, 1, 0, 950, 100, 910, 7, "", style);  // y swapped
    EXPECT_EQ(7, Find_Click_Region(1, 50, 48));
    Define_Click_Button(1, 20, 0, 0, 1000, 1000, 9, "X");  // slot 20: nothing
    Define_Click_Button(MAX_WINDOWS, 0, 0, 0, 1000, 1000, 9, "X");
    EXPECT_EQ(-1, Find_Click_Region(3, 300, 200));  // a window without regions
    EXPECT_EQ(-1, Find_Click_Region(-1, 300, 200));
}

// A whole test screen, written as a PNG and read back; a copy is left for a person to look at
// (gfx_win_snapshot.png in the build folder, put there whole by each run). Each
// drawing lands in its window, the band where its value puts it, and the PNG holds the screen
// pixel for pixel. On 640 x 480 the preset windows 3 and 4 have the plot areas 113 ... 603
// across, 37 ... 196 and 273 ... 435 down; on the world 0 ... 100 a unit is 4.9 pixels across.
TEST(GfxWinSnapshot, TwoWindowsWithAxesCurveMarkersAndCursor)
{
    open_memory_screen();
    const int panels[2] = {3, 4};
    for (int panel = 0; panel < 2; ++panel) {
        const int window = panels[panel];
        Select_Window(window);
        Fill_Viewport(1);
        Set_Background(1);
        Draw_Window_Border(7);
        Set_Window_World(0, panel == 0 ? -1.2f : 0, 100, panel == 0 ? 1.2f : 100);
        Set_Axes_Cross(0, panel == 0 ? -1.2f : 0);
        Set_Colour(15);
        Draw_Window_Title(panel == 0 ? "Damped oscillation" : "Explained Variance");
        Draw_X_Title("Time (frames)", 0);
        Draw_Y_Title(panel == 0 ? "Amplitude" : "Percent", 0);
        Draw_X_Ticks(5, 0);
        Draw_X_Number_Labels(4, 0);
        Draw_Y_Ticks(panel == 0 ? 0.2f : 10, 0);
        Draw_Y_Number_Labels(panel == 0 ? 2 : 2, 0);
        Set_Colour(8);
        Draw_Grid(panel == 0 ? 4 : 2);
        Frame_Plot_Area(7);
    }
    Select_Window(3);
    std::vector<float> x, y;
    for (int i = 0; i <= 200; ++i) {
        x.push_back(i * 0.5f);
        y.push_back(std::exp(-i * 0.01f) * std::sin(i * 0.15f));
    }
    Plot_Curve(x.data(), y.data(), static_cast<int>(x.size()), 14, 0);
    Cursor_Record cursor;
    Init_Cursor(&cursor, 0, 1);
    Move_Cursor(&cursor, 37);

    Select_Window(4);
    const float mx[] = {10, 25, 40, 55, 70, 85}, my[] = {42, 61, 72, 79, 83, 85};
    Plot_Curve(mx, my, 6, 14, 0);
    Plot_Markers(mx, my, 6, 12, 2);
    const float lo[] = {38, 57, 69, 76, 81, 83}, hi[] = {46, 65, 75, 82, 85, 87};
    Plot_Range_Marks(mx, lo, hi, 6, 3, 10, 0);

    // Markers and range marks only in the plot area of window 4.
    for (int colour : {12, 10}) {
        int inside = 0, outside = 0;
        for (int y = 0; y < GrScreenY(); ++y)
            for (int x = 0; x < GrScreenX(); ++x)
                if (GrPixel(x, y) == colour)
                    ++(x >= 113 && x <= 603 && y >= 273 && y <= 435 ? inside : outside);
        EXPECT_GT(inside, 30) << colour;
        EXPECT_EQ(0, outside) << colour;
    }
    // The band: column 113 + trunc(37 x 4.9) = 294 over the plot area of window 3, every
    // interface colour c under it shown as 15 - c: the background 1 as 14 wherever both
    // neighbours show the background.
    EXPECT_EQ(294, cursor.x);
    int background_rows = 0;
    for (int y = 37; y < 196; ++y) {
        if (GrPixel(293, y) != 1 || GrPixel(295, y) != 1)
            continue;
        ++background_rows;
        EXPECT_EQ(14, GrPixel(294, y)) << y;
    }
    EXPECT_GT(background_rows, 100);
    EXPECT_NE(14, GrPixel(294, 36));  // not above the plot area
    EXPECT_NE(14, GrPixel(294, 196));

    const std::string path = zobe_test::temp_path("gfx_win_snapshot.png");
    ASSERT_EQ(KIT_OK, Write_Screen_Png(path.c_str()));
    EXPECT_TRUE(
        zobe_test::publish_copy(path, std::string(ZOBE_BIN_DIR) + "/../gfx_win_snapshot.png"));
    std::vector<unsigned char> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(zobe_test::read_png(path, &rgb, &w, &h));
    ASSERT_EQ(w, GrScreenX());
    ASSERT_EQ(h, GrScreenY());
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int r, g, b;
            GrQueryColor(GrPixel(x, y), &r, &g, &b);
            const unsigned char *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            differ += p[0] != r || p[1] != g || p[2] != b;
        }
    EXPECT_EQ(0, differ);
    Close_Graphics();
}

// The plot routines' buffers end the program as the zero-filled blocks did when none can be had.
TEST(GfxWinPlotMemory, RefusedBufferEndsWithTheOutOfMemoryNotice)
{
    const zobe_test::Child_Result r =
        zobe_test::run_in_child([] { Alloc_Float_Vector(-1); }, "", zobe_test::NO_HALT);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "OUT OF MEMORY\n");
    EXPECT_EQ(Alloc_Float_Vector(3), std::vector<float>(3, 0.0f));
}

}  // namespace
