// The drawing state: rounding, world/plot/viewport conversions as a table, viewport and world
// set-up, graphics mode start, and the mended faults (NaN and huge values saturate, zero spans
// and empty viewports never divide by zero).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "graphics/device.h"
#include "graphics/draw_state.h"
#include "graphics/screen_text.h"
#include "kit_fixture.h"

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

class DrawState : public ::testing::Test {
protected:
    void SetUp() override { zobe_test::start_memory_drawing(); }
};

TEST(DrawStateRounding, RoundToIntTable)
{
    struct {
        float in;
        int out;
    } cases[] = {
        // floor(x + 0.49999): an exact half rounds down
        {0.0f, 0}, {0.4f, 0},      {0.5f, 0},   {0.50002f, 1}, {1.49999f, 1}, {2.5f, 2},
        {2.6f, 3}, {-0.49998f, 0}, {-0.5f, -1}, {-1.2f, -1},   {-1.7f, -2},   {4999.6f, 5000},
    };
    for (auto &c : cases)
        EXPECT_EQ(Round_To_Int(c.in), c.out) << c.in;
}

// Fault: not-a-number or huge values used to become undefined integers.
TEST(DrawStateRounding, RoundToIntSaturatesNanAndHugeValues)
{
    EXPECT_EQ(Round_To_Int(NaN), 0);
    EXPECT_EQ(Round_To_Int(Inf), 1 << 30);
    EXPECT_EQ(Round_To_Int(-Inf), -(1 << 30));
    EXPECT_EQ(Round_To_Int(3e20f), 1 << 30);
    EXPECT_EQ(Round_To_Int(-3e20f), -(1 << 30));
}

// Window and cursor arithmetic truncates: towards zero, NaN 0, saturated at the int range
// (a float-to-int conversion out of range is undefined).
TEST(DrawStateRounding, TruncateToIntTowardsZeroAndSaturates)
{
    EXPECT_EQ(Truncate_To_Int(2.9f), 2);
    EXPECT_EQ(Truncate_To_Int(-2.9f), -2);
    EXPECT_EQ(Truncate_To_Int(NaN), 0);
    EXPECT_EQ(Truncate_To_Int(Inf), 2147483647);
    EXPECT_EQ(Truncate_To_Int(-Inf), -2147483647 - 1);
    EXPECT_EQ(Truncate_To_Int(3e20f), 2147483647);
}

// Fault: a NaN passed through the clamp unlimited.
TEST(DrawStateRounding, ClampFloatLimitsNan)
{
    EXPECT_EQ(Clamp_Float(NaN, -5, 5), -5);
    EXPECT_EQ(Clamp_Float(7, -5, 5), 5);
    EXPECT_EQ(Clamp_Float(-7, -5, 5), -5);
    EXPECT_EQ(Clamp_Float(2.5f, -5, 5), 2.5f);
    EXPECT_EQ(Convert_Int_To_Float(-3), -3.0f);
}

TEST_F(DrawState, InitGraphicsTakesTheScreen)
{
    EXPECT_EQ(GrCurrentMode(), 4);
    EXPECT_EQ(drawing_state.viewport_width, 639);
    EXPECT_EQ(drawing_state.viewport_height, 479);
    EXPECT_EQ(drawing_state.fill_bitmap.height, 0);
    EXPECT_EQ(drawing_state.text_halign, 0);
    EXPECT_EQ(drawing_state.text_valign, 1);
    EXPECT_EQ(drawing_state.text_scale, 1);
    EXPECT_EQ(drawing_state.font_header.width, 8);
    int w, h;
    Get_Device_Size(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    Close_Graphics_Device();
    EXPECT_EQ(GrCurrentMode(), 3);
}

TEST_F(DrawState, ViewportSetsClipOriginAndSize)
{
    int rect[4];
    Set_Rect(rect, 1, 2, 3, 4);
    EXPECT_EQ(rect[0], 1);
    EXPECT_EQ(rect[1], 2);
    EXPECT_EQ(rect[2], 3);
    EXPECT_EQ(rect[3], 4);
    Set_Viewport(100, 50, 300, 250);  // stored as x0, y1, x1, y0
    Get_Viewport(rect);
    EXPECT_EQ(rect[0], 100);
    EXPECT_EQ(rect[1], 250);
    EXPECT_EQ(rect[2], 300);
    EXPECT_EQ(rect[3], 50);
    int x0, y0, x1, y1;
    GrGetClipBox(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 100);
    EXPECT_EQ(y0, 50);
    EXPECT_EQ(x1, 300);
    EXPECT_EQ(y1, 250);
    Get_Viewport_Origin(&x0, &y0);
    EXPECT_EQ(x0, 100);
    EXPECT_EQ(y0, 50);
    EXPECT_EQ(drawing_state.viewport_width, 200);
    EXPECT_EQ(drawing_state.viewport_height, 200);
    // with the screen off the clip box and drawing origin stay
    Disable_Screen();
    Set_Viewport(0, 0, 10, 10);
    EXPECT_EQ(drawing_state.viewport_origin_x, 100);
    GrGetClipBox(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x1, 300);
    EXPECT_EQ(drawing_state.viewport_width, 10);
    // the size is the hard-copy page's; without a hard copy opened it is the page of a plotter
    // at its reset values (an opened page's size is the hard copy's own tests'). Fault guarded:
    // it was 0 x 0, so windows laid out with the screen off had no size and the hard-copy
    // offsets went negative.
    int w = -1, h = -1;
    Get_Device_Size(&w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 386);
    EXPECT_EQ(drawing_state.hardcopy_dy, 376);  // 386 - 10
}

TEST_F(DrawState, WorldConversionsTable)
{
    Set_Viewport(100, 50, 300, 250);  // 200 x 200 pixels
    Set_World(-10, 0, 10, 100);       // 10 pixels a unit in x, 2 in y
    EXPECT_FLOAT_EQ(drawing_state.world_scale_x, 10);
    EXPECT_FLOAT_EQ(drawing_state.world_scale_y, 2);
    struct {
        float wx, wy;
        float px, py;
        int fx, fy;
    } cases[] = {
        {-10, 0, 0, 0, 0, 0},
        {10, 100, 200, 200, 200, 200},
        {0, 50, 100, 100, 100, 100},
        {0.05f, 0.3f, 100.5f, 0.6f, 100, 0},
        {-10.07f, -0.3f, -0.7f, -0.6f, -1, -1},
        {1000, -5000, 5000, -5000, 5000, -5000},  // limited to +-5000
    };
    for (auto &c : cases) {
        EXPECT_NEAR(Convert_World_To_Plot_X(c.wx), c.px, 1e-3) << c.wx;
        EXPECT_NEAR(Convert_World_To_Plot_Y(c.wy), c.py, 1e-3) << c.wy;
        int fx, fy;
        Convert_World_To_Plot(c.wx, c.wy, &fx, &fy);
        EXPECT_EQ(fx, c.fx) << c.wx;
        EXPECT_EQ(fy, c.fy) << c.wy;
    }
    EXPECT_FLOAT_EQ(Convert_World_Dist_X(1.5f), 15);
    EXPECT_FLOAT_EQ(Convert_World_Dist_Y(-3), -6);
    EXPECT_FLOAT_EQ(Convert_World_Dist_X(1e6f), 5000);

    struct {
        int x, y;
        float wx, wy;
    } pixels[] = {
        {0, 200, -10, 0},
        {200, 0, 10, 100},
        {100, 100, 0, 50},
        {50, 150, -5, 25},
    };
    for (auto &p : pixels) {
        float wx, wy;
        Convert_Pixel_To_World(p.x, p.y, &wx, &wy);
        EXPECT_NEAR(wx, p.wx, 1e-4) << p.x;
        EXPECT_NEAR(wy, p.wy, 1e-4) << p.y;
        Convert_Device_To_World(p.x + 100, p.y + 50, &wx, &wy);
        EXPECT_NEAR(wx, p.wx, 1e-4) << p.x;
        EXPECT_NEAR(wy, p.wy, 1e-4) << p.y;
    }
    drawing_state.cur_x = 150;
    drawing_state.cur_y = 50;
    float wx, wy;
    Get_Position_World(&wx, &wy);
    EXPECT_NEAR(wx, 5, 1e-4);
    EXPECT_NEAR(wy, 75, 1e-4);
}

TEST_F(DrawState, WorldScalesComeFromTheViewportInForce)
{
    Set_Viewport(0, 0, 100, 100);
    Set_World(0, 0, 10, 10);
    Set_Viewport(0, 0, 400, 400);
    EXPECT_FLOAT_EQ(Convert_World_To_Plot_X(1), 10);
}

// Fault: a world of zero width or an empty viewport divided by zero.
TEST_F(DrawState, ZeroSpansAndEmptyViewportsDoNotDivide)
{
    Set_Viewport(10, 10, 110, 110);
    Set_World(5, 5, 5, 5);
    EXPECT_EQ(drawing_state.world_scale_x, 0);
    EXPECT_EQ(drawing_state.world_scale_y, 0);
    EXPECT_EQ(Convert_World_To_Plot_X(123), 0);
    EXPECT_EQ(Convert_World_To_Plot_Y(NaN), -5000);
    Set_Viewport(10, 10, 10, 10);
    Set_World(0, 0, 1, 1);
    float wx, wy;
    Convert_Pixel_To_World(7, 7, &wx, &wy);
    EXPECT_EQ(wx, 0);
    EXPECT_EQ(wy, 0);
    EXPECT_EQ(Get_Text_Width_World("abc"), 0);
}

}  // namespace
