// Window layout arithmetic: fractions to pixels, margins, plot areas and world ranges, the
// presets of Open_Graphics, the pair sort and the minimum/maximum, on the kit's memory screen.
#include "graphics/draw_state.h"
#include "graphics/kit/kit.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/windows.h"
#include "kit_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum { LEFT = 0, BOTTOM = 1, RIGHT = 2, TOP = 3 };

class GfxWinLayout : public ::testing::Test {
protected:
    void SetUp() override { zobe_test::open_memory_screen(); }
    void TearDown() override { Close_Graphics(); }
};

void expect_rect(const int32_t *got, int l, int b, int r, int t, const char *what)
{
    EXPECT_EQ(l, got[LEFT]) << what;
    EXPECT_EQ(b, got[BOTTOM]) << what;
    EXPECT_EQ(r, got[RIGHT]) << what;
    EXPECT_EQ(t, got[TOP]) << what;
}

TEST_F(GfxWinLayout, OpenGraphicsLaysOutTheElevenPresets)
{
    struct Preset_Case {
        int window;
        int outer[4], inner[4];  // left, bottom, right, top
    };
    // Fractions of 640 x 480 rounded, then the margins of each preset in single precision.
    const Preset_Case cases[] = {
        {0, {64, 432, 576, 48}, {151, 386, 550, 94}},
        {2, {6, 475, 634, 5}, {113, 419, 603, 61}},
        {3, {6, 235, 634, 5}, {113, 196, 603, 37}},
        {4, {6, 475, 634, 240}, {113, 435, 603, 273}},
        {5, {6, 475, 314, 5}, {71, 409, 296, 71}},
        {6, {321, 475, 634, 5}, {387, 409, 615, 71}},
        {7, {1, 235, 314, 5}, {67, 194, 295, 46}},
        {9, {6, 475, 314, 240}, {71, 433, 296, 282}},
        {10, {321, 475, 634, 240}, {387, 433, 615, 282}},
    };
    for (const Preset_Case &c : cases) {
        const Window_Record &w = window_table[c.window];
        const std::string what = "window " + std::to_string(c.window);
        expect_rect(w.outer_rect, c.outer[0], c.outer[1], c.outer[2], c.outer[3], what.c_str());
        expect_rect(w.inner_rect, c.inner[0], c.inner[1], c.inner[2], c.inner[3], what.c_str());
        EXPECT_EQ(0, w.clickable);
        EXPECT_EQ(-1, w.region_id[0]);
        EXPECT_EQ(-1, w.region_id[MAX_CLICK_REGIONS - 1]);
    }
    EXPECT_EQ(10, current_window);
    EXPECT_FLOAT_EQ(1.125f, pie_aspect);
    EXPECT_EQ(0, Get_Output_Mode());

    // Window 3's outer world still comes from the margins 0.166 it was defined with; window 10's
    // from the range 0 ... 100 with its own margins.
    EXPECT_NEAR(-0.166f * 1000 / 0.668f, window_table[3].outer_world[0], 0.01f);
    const Window_Record &w10 = window_table[10];
    EXPECT_FLOAT_EQ(100.0f, w10.inner_world[2]);
    EXPECT_NEAR(-100 * 0.21f / (1 - 0.21f - 0.06f), w10.outer_world[0], 1e-3f);
    EXPECT_NEAR(100 + 100 * 0.18f / (1 - 0.36f), w10.outer_world[3], 1e-3f);
    int viewport[4];
    Get_Viewport(viewport);  // x0, y1, x1, y0
    EXPECT_EQ(321, viewport[0]);
    EXPECT_EQ(475, viewport[1]);
    EXPECT_EQ(240, viewport[3]);
}

TEST_F(GfxWinLayout, DefineWindowAndMarginsGiveThePlotArea)
{
    // Margins 0.166 on every side (as Open_Graphics leaves undefined windows).
    Define_Window(0, 0, 640, 480, 11);
    expect_rect(window_table[11].outer_rect, 0, 480, 640, 0, "outer");
    expect_rect(window_table[11].inner_rect, 106, 400, 534, 80, "inner");
    EXPECT_EQ(11, current_window);
    int viewport[4];
    Get_Viewport(viewport);
    EXPECT_EQ(0, viewport[0]);
    EXPECT_EQ(480, viewport[1]);
    EXPECT_EQ(640, viewport[2]);
    EXPECT_EQ(0, viewport[3]);

    const float outer_before = window_table[11].outer_world[0];
    Set_Margins(11, 0.1f, 0.2f, 0.3f, 0.4f);  // left, top, right, bottom
    const Window_Record &w = window_table[11];
    EXPECT_FLOAT_EQ(0.1f, w.margin[LEFT]);
    EXPECT_FLOAT_EQ(0.4f, w.margin[BOTTOM]);
    EXPECT_FLOAT_EQ(0.3f, w.margin[RIGHT]);
    EXPECT_FLOAT_EQ(0.2f, w.margin[TOP]);
    expect_rect(w.inner_rect, 64, 288, 448, 96, "inner after Set_Margins");
    EXPECT_EQ(outer_before, w.outer_world[0]);  // until the next range setting

    Define_Window_Frac(0.1f, 0.1f, 0.9f, 0.9f, 12);
    expect_rect(window_table[12].outer_rect, 64, 432, 576, 48, "fractions");
}

TEST_F(GfxWinLayout, RangeSettersDeriveTheOuterWorld)
{
    Define_Window(0, 0, 640, 480, 11);
    Set_Axis_Range(0, 0, 100, 100);
    const Window_Record &w = window_table[11];
    const float extra = 100 * 0.166f / (1 - 2 * 0.166f);
    EXPECT_NEAR(-extra, w.outer_world[0], 1e-3f);
    EXPECT_NEAR(-extra, w.outer_world[1], 1e-3f);
    EXPECT_NEAR(100 + extra, w.outer_world[2], 1e-3f);
    EXPECT_NEAR(100 + extra, w.outer_world[3], 1e-3f);

    // Both worlds put a world point on the same pixel: world 0 at the inner left edge.
    Select_Window(11);
    Apply_Window_World();
    EXPECT_EQ(w.inner_rect[LEFT], Round_To_Int(Convert_World_To_Plot_X(0)));

    Set_Log_Scales(2, 1);  // only the value 1 counts
    EXPECT_EQ(0, w.x_log);
    EXPECT_EQ(1, w.y_log);
    Set_Log_Scales(1, 0);
    Set_Window_World(1, 0, 1000, 10);
    EXPECT_FLOAT_EQ(1.0f, w.inner_world[0]);
    EXPECT_FLOAT_EQ(1000.0f, w.inner_world[2]);
    EXPECT_FLOAT_EQ(0.0f, w.inner_world[1]);
    EXPECT_FLOAT_EQ(10.0f, w.inner_world[3]);

    struct Log_Case {
        float lo, hi, want_lo, want_hi;
    };
    const Log_Case cases[] = {
        {2, 500, 1, 1000},     {0.1f, 100, 0.1f, 100}, {1, 100.005f, 1, 100},
        {1, 100.02f, 1, 1000}, {0, 10, 1e-16f, 10},
    };
    for (const Log_Case &c : cases) {
        Set_Log_X_Range(c.lo, c.hi);
        EXPECT_FLOAT_EQ(c.want_lo, w.inner_world[0]) << c.lo << " .. " << c.hi;
        EXPECT_FLOAT_EQ(c.want_hi, w.inner_world[2]) << c.lo << " .. " << c.hi;
        EXPECT_EQ(1, w.x_log);
    }
}

// Fault guarded: a flat data set (zero span) reached Set_World and the pixel conversions as a
// division by zero; the range setters now keep the axis's previous range.
TEST_F(GfxWinLayout, RangeSettersIgnoreAZeroSpan)
{
    Define_Window(0, 0, 640, 480, 11);
    Set_Window_World(0, -2, 50, 2);
    Set_Window_World(0, 0, 50, 0);  // y flat: y keeps -2 ... 2, x is set
    const Window_Record &w = window_table[11];
    EXPECT_FLOAT_EQ(-2.0f, w.inner_world[1]);
    EXPECT_FLOAT_EQ(2.0f, w.inner_world[3]);
    Set_Window_World(7, 7, 7, 7);
    EXPECT_FLOAT_EQ(0.0f, w.inner_world[0]);
    EXPECT_FLOAT_EQ(50.0f, w.inner_world[2]);
    Set_Axis_Range(3, 3, 3, 3);
    EXPECT_FLOAT_EQ(50.0f, w.inner_world[2]);
    EXPECT_LT(w.outer_world[0], w.outer_world[2]);
    EXPECT_LT(w.outer_world[1], w.outer_world[3]);
    Set_Log_Y_Range(10, 10);  // widens to 10 ... 10: ignored, the flag stays
    EXPECT_EQ(0, w.y_log);
}

// Fault guarded: window numbers outside the table were used unchecked as indices.
TEST_F(GfxWinLayout, WindowNumbersOutsideTheTableAreIgnored)
{
    Select_Window(3);
    Define_Window(0, 0, 10, 10, MAX_WINDOWS);
    Define_Window(0, 0, 10, 10, -1);
    Define_Window_Frac(0, 0, 1, 1, 1000);
    Select_Window(-5);
    Set_Margins(MAX_WINDOWS, 0.1f, 0.1f, 0.1f, 0.1f);
    Enable_Click(MAX_WINDOWS);
    Select_Outer_Window(-1);
    Select_Inner_Window(MAX_WINDOWS);
    EXPECT_EQ(3, current_window);
    int rect[4] = {9, 9, 9, 9};
    Get_Window_Rect(MAX_WINDOWS, rect);
    for (int v : rect)
        EXPECT_EQ(0, v);
    Get_Window_Rect(3, rect);
    EXPECT_EQ(634, rect[RIGHT]);
}

TEST_F(GfxWinLayout, FillPlotAreaSparesTheLeftColumnAndBottomRow)
{
    Define_Window(100, 50, 300, 250, 11);
    Set_Margins(11, 0.1f, 0.1f, 0.1f, 0.1f);  // plot area 120 ... 280, 70 ... 230
    Fill_Plot_Area(5);
    EXPECT_EQ(0, GrPixel(120, 150));  // left column
    EXPECT_EQ(0, GrPixel(200, 230));  // bottom row
    EXPECT_EQ(5, GrPixel(121, 229));
    EXPECT_EQ(5, GrPixel(280, 70));  // top row and right column
    EXPECT_EQ(0, GrPixel(281, 150));
    EXPECT_EQ(0, GrPixel(200, 69));
    Frame_Plot_Area(9);
    EXPECT_EQ(9, GrPixel(120, 150));
    EXPECT_EQ(9, GrPixel(200, 230));
    int viewport[4];
    Get_Viewport(viewport);
    EXPECT_EQ(100, viewport[0]);  // left at the outer rectangle
}

TEST(GfxWinSortPairs, StableInBothDirections)
{
    float a[] = {3, 1, 2}, b[] = {30, 10, 20};
    Sort_Pairs(a, b, 3, 1);
    EXPECT_EQ((std::vector<float>{1, 2, 3}), std::vector<float>(a, a + 3));
    EXPECT_EQ((std::vector<float>{10, 20, 30}), std::vector<float>(b, b + 3));
    float c[] = {3, 1, 2}, d[] = {30, 10, 20};
    Sort_Pairs(c, d, 3, 0);
    EXPECT_EQ((std::vector<float>{3, 2, 1}), std::vector<float>(c, c + 3));
    EXPECT_EQ((std::vector<float>{30, 20, 10}), std::vector<float>(d, d + 3));
    float e[] = {1, 1}, f[] = {5, 6};
    Sort_Pairs(e, f, 2, 0);
    EXPECT_EQ((std::vector<float>{6, 5}), std::vector<float>(f, f + 2));
    float g[] = {2, 1}, h[] = {7, 8};
    Sort_By_Y(h, g, 2, 1);  // sorted by the second array
    EXPECT_EQ((std::vector<float>{1, 2}), std::vector<float>(g, g + 2));
    EXPECT_EQ((std::vector<float>{8, 7}), std::vector<float>(h, h + 2));
}

// Fault guarded: n <= 0 read v[0] (Find_Min_Max) or asked for an empty scratch array
// (Sort_Pairs) that could pass for out of memory.
TEST(GfxWinSortPairs, EmptyInputReadsAndAllocatesNothing)
{
    Sort_Pairs(nullptr, nullptr, 0, 0);
    Sort_Pairs(nullptr, nullptr, -3, 1);
    float lo = 9, hi = 9;
    Find_Min_Max(nullptr, 0, &lo, &hi);
    EXPECT_EQ(0.0f, lo);
    EXPECT_EQ(0.0f, hi);
    const float v[] = {2, -1, 5};
    Find_Min_Max(v, 3, &lo, &hi);
    EXPECT_EQ(-1.0f, lo);
    EXPECT_EQ(5.0f, hi);
    Find_Min_Max(v, 1, &lo, &hi);
    EXPECT_EQ(2.0f, lo);
    EXPECT_EQ(2.0f, hi);
}

}  // namespace
