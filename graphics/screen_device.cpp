// The screen device: the drawing layer's operations drawn on the graphics kit.
//
// Owns no state: it draws with the layer's colour, line option and fill bitmap, and keeps the
// two screen fields of `drawing_state` (viewport origin, fill bitmap) up to date. Plot
// coordinates are rounded with Round_To_Int and reach the kit as device pixels, viewport pixels
// plus the origin, sums held within +-2^30. Nothing fails; a polygon whose point buffer cannot
// be had is not drawn.
#include "graphics/screen_device.h"

#include <cmath>
#include <new>
#include <vector>

#include "graphics/draw_state.h"
#include "graphics/kit/kit.h"
#include "graphics/screen_font.h"

namespace {

int R(float v)
{
    return Round_To_Int(v);
}
int dev_x(int x)
{
    return Add_Pixels(x, drawing_state.viewport_origin_x);
}
int dev_y(int y)
{
    return Add_Pixels(y, drawing_state.viewport_origin_y);
}

// A float truncated toward zero into the pixel range.
int truncate_sat(double v)
{
    const double limit = 1073741824.0;  // 2^30
    if (std::isnan(v))
        return 0;
    if (v > limit)
        return (int)limit;
    if (v < -limit)
        return -(int)limit;
    return (int)v;
}

void begin(int mode)
{
    if (mode != -1)
        GrSetMode(GR_default_graphics);
}

void end()
{
    GrSetMode(GR_default_text);
}

void get_size(int *width, int *height)
{
    *width = GrScreenX();
    *height = GrScreenY();
}

void set_viewport(int x0, int y0, int x1, int y1)
{
    GrSetClipBox(x0, y0, x1, y1);
    drawing_state.viewport_origin_x = x0;
    drawing_state.viewport_origin_y = y0;
}

// A pattern outside the table leaves the bitmap without rows: pattern fills draw nothing.
void set_fill_style(int pattern, int colour)
{
    GrPattern &p = drawing_state.fill_bitmap;
    p.fg = colour;
    p.bg = drawing_state.background;
    if (pattern < 0 || pattern >= FILL_PATTERN_COUNT) {
        p.height = 0;
        return;
    }
    p.height = 8;
    for (int r = 0; r < 8; ++r)
        p.rows[r] = fill_patterns[pattern][r];
}

void line(const Device_Step *step)
{
    drawing_state.line_option.colour = drawing_state.colour;
    GrCustomLine(dev_x(step->x0_px), dev_y(step->y0_px), dev_x(step->x1_px), dev_y(step->y1_px),
                 &drawing_state.line_option);
}

void fill_rect(float x0, float y0, float x1, float y1)
{
    const Drawing_State &s = drawing_state;
    int a = R(x0), b = Convert_Plot_To_Row(y0), c = R(x1), d = Convert_Plot_To_Row(y1);
    if (c < 0)
        return;
    if (d != b)
        GrPatternFilledBox(dev_x(a), dev_y(b), dev_x(c), dev_y(d), &s.fill_bitmap);
    GrBox(dev_x(a), dev_y(b), dev_x(c), dev_y(d), s.colour);
}

void draw_rect(float x0, float y0, float x1, float y1)
{
    GrBox(dev_x(R(x0)), dev_y(Convert_Plot_To_Row(y0)), dev_x(R(x1)),
          dev_y(Convert_Plot_To_Row(y1)), drawing_state.colour);
}

void fill_polygon(const float *x, const float *y, int n)
{
    std::vector<int> pts;
    try {
        pts.resize((size_t)n * 2);
    } catch (const std::bad_alloc &) {
        return;  // no room for the points: nothing is drawn
    }
    for (int i = 0; i < n; ++i) {
        pts[2 * i] = dev_x(R(x[i]));
        pts[2 * i + 1] = dev_y(Convert_Plot_To_Row(y[i]));
    }
    GrPatternFilledPolygon(n, reinterpret_cast<const int(*)[2]>(pts.data()),
                           &drawing_state.fill_bitmap);
}

void pie(float x, float y, float start, float end, float radius, float aspect)
{
    const Drawing_State &s = drawing_state;
    // Beside a hard copy the screen shows the slice round, as the page does.
    if (s.hardcopy_on)
        aspect = 1;
    int r = R(radius);
    int ry = truncate_sat((double)r * aspect);
    int xc = dev_x(R(x)), yc = dev_y(Convert_Plot_To_Row(y));
    int a0 = R(10 * start), a1 = R(10 * end);
    // Filled like boxes, with the fill bitmap: a chart's slices show the patterns of its legend.
    GrPatternFilledEllipseArc(xc, yc, r, ry, a0, a1, GR_ARC_STYLE_CLOSE_CENTER, &s.fill_bitmap);
}

void clear()
{
    GrClearContext(GrBlack());
}

}  // namespace

// Styles other than the fill bitmap are the layer's fields, read at each drawing, and pen moves
// only move the layer's current point: those operations have nothing to do here.
const Draw_Device screen_device = {
    "screen",          // name
    begin,             // begin
    end,               // end
    get_size,          // get_size
    set_viewport,      // set_viewport
    nullptr,           // set_colour
    nullptr,           // get_colour
    nullptr,           // set_line_style
    set_fill_style,    // set_fill_style
    nullptr,           // get_fill_style
    nullptr,           // set_text_align
    nullptr,           // set_text_style
    nullptr,           // move
    line,              // line
    fill_rect,         // fill_rect
    draw_rect,         // draw_rect
    fill_polygon,      // fill_polygon
    pie,               // pie
    Draw_Text_Screen,  // text
    clear,             // clear
    nullptr,           // hold
};
