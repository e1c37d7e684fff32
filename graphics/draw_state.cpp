// The drawing layer's state and coordinate conversions, viewport and world window, output
// switches.
//
// Owns drawing_state and the fill pattern table. Conversions never fail: not-a-number gives
// 0, pixel values saturate at +-2^30 (so sums of two stay in range) and a zero viewport or
// world span gives a scale or quotient of 0 instead of a division by zero.
#include "graphics/draw_state.h"

#include <cmath>

Drawing_State drawing_state;

const unsigned char fill_patterns[FILL_PATTERN_COUNT][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF},
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},
    {0x0F, 0x1E, 0x3C, 0x78, 0xF0, 0xE1, 0xC3, 0x87},
    {0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E, 0x0F},
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0xC3, 0x66, 0x3C, 0x18, 0x3C, 0x66, 0xC3, 0x81},
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88},
    {0xB1, 0x00, 0xB1, 0x00, 0xB1, 0x00, 0xB1, 0x00},
    {0x00, 0xB1, 0x00, 0xB1, 0x00, 0xB1, 0x00, 0xB1},
};

namespace {

const double PIXEL_LIMIT = 1073741824.0;  // 2^30

float limit_plot(float v)
{
    return Clamp_Float(v, -MAX_PLOT_COORD, MAX_PLOT_COORD);
}

}  // namespace

int Round_To_Int(float x)
{
    double v = std::floor((double)x + 0.49999);
    if (std::isnan(v))
        return 0;
    if (v > PIXEL_LIMIT)
        return (int)PIXEL_LIMIT;
    if (v < -PIXEL_LIMIT)
        return -(int)PIXEL_LIMIT;
    return (int)v;
}

int Truncate_To_Int(float x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0f)
        return 2147483647;
    if (x <= -2147483648.0f)
        return -2147483647 - 1;
    return (int)x;
}

float Convert_Int_To_Float(int i)
{
    return (float)i;
}

int Add_Pixels(long long a, long long b)
{
    const long long limit = (long long)PIXEL_LIMIT, v = a + b;
    return (int)(v > limit ? limit : v < -limit ? -limit : v);
}

int Convert_Plot_To_Row(float y)
{
    return Add_Pixels(drawing_state.viewport_height, -(long long)Round_To_Int(y));
}

float Clamp_Float(float x, float lo, float hi)
{
    if (std::isnan(x))
        return lo;  // no order: the low end stands in
    if (x < lo)
        return lo;
    if (x > hi)
        return hi;
    return x;
}

float Convert_World_To_Plot_X(float x)
{
    return limit_plot((x - drawing_state.world_x0) * drawing_state.world_scale_x);
}

float Convert_World_To_Plot_Y(float y)
{
    return limit_plot((y - drawing_state.world_y0) * drawing_state.world_scale_y);
}

float Convert_World_Dist_X(float dx)
{
    return limit_plot(dx * drawing_state.world_scale_x);
}

float Convert_World_Dist_Y(float dy)
{
    return limit_plot(dy * drawing_state.world_scale_y);
}

void Convert_World_To_Plot(float x, float y, int *px, int *py)
{
    // the plot values are limited to +-5000, so floor fits an int
    *px = (int)std::floor(Convert_World_To_Plot_X(x));
    *py = (int)std::floor(Convert_World_To_Plot_Y(y));
}

void Convert_Pixel_To_World(int x, int y, float *wx, float *wy)
{
    const Drawing_State &s = drawing_state;
    // an empty viewport has no inside: every pixel maps to the world origin
    float fx = s.viewport_width != 0 ? (float)x / (float)s.viewport_width : 0.0f;
    float fy = s.viewport_height != 0
                   ? (float)(s.viewport_height - (double)y) / (float)s.viewport_height
                   : 0.0f;
    *wx = fx * s.world_dx + s.world_x0;
    *wy = fy * s.world_dy + s.world_y0;
}

void Convert_Device_To_World(int x, int y, float *wx, float *wy)
{
    Convert_Pixel_To_World((int)((double)x - drawing_state.viewport_origin_x),
                           (int)((double)y - drawing_state.viewport_origin_y), wx, wy);
}

void Get_Position_World(float *wx, float *wy)
{
    const Drawing_State &s = drawing_state;
    Convert_Device_To_World(s.cur_x + s.viewport_origin_x, s.cur_y + s.viewport_origin_y, wx, wy);
}

void Get_Viewport(int rect[4])
{
    for (int i = 0; i < 4; ++i)
        rect[i] = drawing_state.viewport[i];
}

void Get_Viewport_Origin(int *x0, int *y0)
{
    *x0 = drawing_state.viewport[0];
    *y0 = drawing_state.viewport[3];
}

void Set_World(float x0, float y0, float x1, float y1)
{
    Drawing_State &s = drawing_state;
    s.world_x0 = x0;
    s.world_y0 = y0;
    s.world_dx = x1 - x0;
    s.world_dy = y1 - y0;
    // a world of no width or height has no scale: everything lands on its origin
    s.world_scale_x = s.world_dx != 0 ? (float)s.viewport_width / s.world_dx : 0.0f;
    s.world_scale_y = s.world_dy != 0 ? (float)s.viewport_height / s.world_dy : 0.0f;
}

void Set_Rect(int rect[4], int a, int b, int c, int d)
{
    rect[0] = a;
    rect[1] = b;
    rect[2] = c;
    rect[3] = d;
}

int Is_Screen_On()
{
    return drawing_state.screen_on;
}
int Is_Hardcopy_On()
{
    return drawing_state.hardcopy_on;
}
void Enable_Screen()
{
    drawing_state.screen_on = 1;
}
void Disable_Screen()
{
    drawing_state.screen_on = 0;
}
void Enable_Hardcopy()
{
    drawing_state.hardcopy_on = 1;
}
void Enable_Hardcopy_Clip()
{
    drawing_state.hardcopy_clip = 1;
}
void Disable_Hardcopy_Clip()
{
    drawing_state.hardcopy_clip = 0;
}
