// Drawing primitives of the drawing layer (screen halves): colours, styles, moves and lines,
// polylines, rectangles, polygons, pie slices, clearing, adapter utilities.
//
// Uses drawing_state; owns only the dash table. Table indices are checked (a negative line
// style counts as solid, a fill pattern outside 0 ... 11 leaves the fill bitmap without
// rows, so pattern fills draw nothing until the next valid one); coordinate sums saturate.
#include "graphics/primitives.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/exits.h"
#include "graphics/draw_state.h"

namespace {

const char *const NO_ADAPTER_MESSAGE = "CANNOT DETECT GRAPHICS ADAPTER\n";

struct Dash_Style {
    int count;
    unsigned char runs[4];
};
const Dash_Style dash_styles[LINE_STYLE_COUNT] = {
    {0, {0, 0, 0, 0}},
    {2, {1, 1, 0, 0}},
    {4, {3, 2, 1, 2}},
    {2, {3, 3, 0, 0}},
};

const long long PIXEL_LIMIT = 1LL << 30;

int add_sat(long long a, long long b)
{
    long long v = a + b;
    return (int)(v > PIXEL_LIMIT ? PIXEL_LIMIT : v < -PIXEL_LIMIT ? -PIXEL_LIMIT : v);
}

int R(float v)
{
    return Round_To_Int(v);
}
// viewport pixel row of a plot y
int row_of(float y)
{
    return add_sat(drawing_state.viewport_height, -(long long)R(y));
}
int dev_x(int x)
{
    return add_sat(x, drawing_state.viewport_origin_x);
}
int dev_y(int y)
{
    return add_sat(y, drawing_state.viewport_origin_y);
}

// One screen line in viewport pixels with the line option in the drawing colour.
void screen_line(int x0, int y0, int x1, int y1)
{
    if (!drawing_state.screen_on)
        return;
    drawing_state.line_option.colour = drawing_state.colour;
    GrCustomLine(dev_x(x0), dev_y(y0), dev_x(x1), dev_y(y1), &drawing_state.line_option);
}

void line_to(int x, int y)
{
    screen_line(drawing_state.cur_x, drawing_state.cur_y, x, y);
    drawing_state.cur_x = x;
    drawing_state.cur_y = y;
}

// A float truncated toward zero into the pixel range.
int truncate_sat(double v)
{
    if (std::isnan(v))
        return 0;
    if (v > (double)PIXEL_LIMIT)
        return (int)PIXEL_LIMIT;
    if (v < -(double)PIXEL_LIMIT)
        return -(int)PIXEL_LIMIT;
    return (int)v;
}

}  // namespace

// ---- colours and styles --------------------------------------------------------------------

void Set_Colour(int colour)
{
    drawing_state.colour = colour;
}
int Get_Colour()
{
    return drawing_state.colour;
}
void Set_Background(int colour)
{
    drawing_state.background = colour;
}

int Clip_Colour(int colour)
{
    if (!drawing_state.screen_on)
        return 0;
    unsigned top = (unsigned)(GrNumColors() - 1);
    return (int)((unsigned)colour < top ? (unsigned)colour : top);
}

void Set_Line_Style(int style, int)
{
    if (style > LINE_STYLE_COUNT - 1)
        style = LINE_STYLE_COUNT - 1;
    if (style < 0)
        style = 0;
    GrLineOption &o = drawing_state.line_option;
    o.width = 1;
    o.dash_count = dash_styles[style].count;
    for (int i = 0; i < GR_MAX_DASHES; ++i)
        o.dashes[i] = i < 4 ? dash_styles[style].runs[i] : 0;
}

void Set_Fill_Style(int pattern, int colour)
{
    Drawing_State &s = drawing_state;
    s.fill_pattern = pattern;
    s.fill_colour = colour;
    if (!s.screen_on)
        return;
    GrPattern &p = s.fill_bitmap;
    p.fg = colour;
    p.bg = s.background;
    if (pattern < 0 || pattern >= FILL_PATTERN_COUNT) {
        p.height = 0;
        return;
    }
    p.height = 8;
    for (int r = 0; r < 8; ++r)
        p.rows[r] = fill_patterns[pattern][r];
}

void Get_Fill_Style(int *pattern, int *colour)
{
    *pattern = drawing_state.fill_pattern;
    *colour = drawing_state.fill_colour;
}

void Set_Pie_Pattern_Fill(int on)
{
    drawing_state.pie_pattern_fill = on ? 1 : 0;
}

// ---- moves and lines -------------------------------------------------------------------------

void Move_To_Pixel(int x, int y)
{
    drawing_state.cur_x = x;
    drawing_state.cur_y = y;
}

void Move_Rel_Pixel(int dx, int dy)
{
    drawing_state.cur_x = add_sat(drawing_state.cur_x, dx);
    drawing_state.cur_y = add_sat(drawing_state.cur_y, dy);
}

void Draw_Line_To_Pixel(int x, int y)
{
    line_to(x, y);
}

void Move_To_Plot(float x, float y)
{
    Move_To_Pixel(R(x), row_of(y));
}

void Move_Rel_Plot(float dx, float dy)
{
    Move_Rel_Pixel(R(dx), -R(dy));
}

void Draw_Line_To_Plot(float x, float y)
{
    line_to(R(x), row_of(y));
}

void Draw_Line_To_Plot_Int(int x, int y)
{
    screen_line(drawing_state.cur_x, drawing_state.cur_y, x,
                add_sat(drawing_state.viewport_height, -(long long)y));
}

void Draw_Line_Rel_Plot(float dx, float dy)
{
    line_to(add_sat(drawing_state.cur_x, R(dx)), add_sat(drawing_state.cur_y, -(long long)R(dy)));
}

void Move_To_World(float x, float y)
{
    Move_To_Plot(Convert_World_To_Plot_X(x), Convert_World_To_Plot_Y(y));
}

void Move_Rel_World(float dx, float dy)
{
    Move_Rel_Plot(Convert_World_Dist_X(dx), Convert_World_Dist_Y(dy));
}

void Draw_Line_To_World(float x, float y)
{
    Draw_Line_To_Plot(Convert_World_To_Plot_X(x), Convert_World_To_Plot_Y(y));
}

void Draw_Line_Rel_World(float dx, float dy)
{
    Draw_Line_Rel_Plot(Convert_World_Dist_X(dx), Convert_World_Dist_Y(dy));
}

// ---- polylines ---------------------------------------------------------------------------

void Draw_Polyline_World(const float *x, const float *y, int n)
{
    if (n < 1 || !x || !y)
        return;
    Move_To_World(x[0], y[0]);
    for (int i = 1; i < n; ++i)
        Draw_Line_To_World(x[i], y[i]);
}

void Draw_Polyline_Rel_World(const float *dx, const float *dy, int n)
{
    if (n < 1 || !dx || !dy)
        return;
    Move_Rel_World(dx[0], dy[0]);
    for (int i = 1; i < n; ++i)
        Draw_Line_Rel_World(dx[i], dy[i]);
}

void Draw_Polyline_Rel_Pixel(const float *dx, const float *dy, int n)
{
    if (n < 1 || !dx || !dy)
        return;
    const Drawing_State &s = drawing_state;
    int px = add_sat(s.cur_x, R(dx[0])), py = add_sat(s.cur_y, -(long long)R(dy[0]));
    for (int i = 1; i < n; ++i) {
        int qx = add_sat(s.cur_x, R(dx[i])), qy = add_sat(s.cur_y, -(long long)R(dy[i]));
        screen_line(px, py, qx, qy);
        px = qx;
        py = qy;
    }
}

// ---- areas -------------------------------------------------------------------------------

void Fill_Rect(float x0, float y0, float x1, float y1)
{
    const Drawing_State &s = drawing_state;
    if (!s.screen_on)
        return;
    int a = R(x0), b = row_of(y0), c = R(x1), d = row_of(y1);
    if (c < 0)
        return;
    if (d != b)
        GrPatternFilledBox(dev_x(a), dev_y(b), dev_x(c), dev_y(d), &s.fill_bitmap);
    GrBox(dev_x(a), dev_y(b), dev_x(c), dev_y(d), s.colour);
}

void Draw_Rect(float x0, float y0, float x1, float y1)
{
    const Drawing_State &s = drawing_state;
    if (!s.screen_on)
        return;
    GrBox(dev_x(R(x0)), dev_y(row_of(y0)), dev_x(R(x1)), dev_y(row_of(y1)), s.colour);
}

void Fill_Box_World(float x, float y, float height, float width, int colour, int pattern)
{
    Set_Fill_Style(pattern, colour);
    Set_Colour(colour);
    Fill_Rect(Convert_World_To_Plot_X(x), Convert_World_To_Plot_Y(y),
              Convert_World_To_Plot_X(x + width), Convert_World_To_Plot_Y(y + height));
}

void Fill_Polygon_World(const float *x, const float *y, int, int, int n)
{
    Move_To_World(0, 0);
    if (!drawing_state.screen_on || n < 1 || !x || !y)
        return;
    std::vector<int> pts;
    try {
        pts.resize((size_t)n * 2);
    } catch (const std::bad_alloc &) {
        return;  // no room for the points: nothing is drawn
    }
    // points 0 ... n-2, and point 0 again in the place of point n-1
    for (int i = 0; i < n; ++i) {
        int k = i == n - 1 ? 0 : i;
        pts[2 * i] = dev_x(R(Convert_World_To_Plot_X(x[k])));
        pts[2 * i + 1] = dev_y(row_of(Convert_World_To_Plot_Y(y[k])));
    }
    GrPatternFilledPolygon(n, reinterpret_cast<const int(*)[2]>(pts.data()),
                           &drawing_state.fill_bitmap);
}

void Draw_Pie(float x, float y, float start, float end, float radius, float aspect)
{
    const Drawing_State &s = drawing_state;
    if (!s.screen_on)
        return;
    if (s.hardcopy_on)
        aspect = 1;
    int r = R(radius);
    int ry = truncate_sat((double)r * aspect);
    int xc = dev_x(R(x)), yc = dev_y(row_of(y));
    int a0 = R(10 * start), a1 = R(10 * end);
    if (s.pie_pattern_fill)
        GrPatternFilledEllipseArc(xc, yc, r, ry, a0, a1, GR_ARC_STYLE_CLOSE_CENTER, &s.fill_bitmap);
    else
        GrFilledEllipseArc(xc, yc, r, ry, a0, a1, GR_ARC_STYLE_CLOSE_CENTER, s.colour);
}

void Clear_Viewport()
{
    if (drawing_state.screen_on)
        GrClearContext(GrBlack());
}

// ---- adapter utilities -------------------------------------------------------------------

int Is_Monochrome()
{
    return !drawing_state.screen_on || GrNumColors() <= 2 ? 1 : 0;
}

int Is_Adapter_Known()
{
    int mode = GrCurrentMode();
    return mode >= 0 && mode <= 3 ? 1 : 0;
}

void Exit_No_Adapter()
{
    std::fputs(NO_ADAPTER_MESSAGE, stdout);
    std::fflush(stdout);
    // the job was not done: status 1; not a fatal error, so no HALT wait
    Exit_Without_Wait(1);
}
