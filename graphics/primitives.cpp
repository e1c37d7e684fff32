// Drawing primitives of the drawing layer: colours, styles, moves and lines, polylines,
// rectangles, polygons, pie slices, clearing, adapter utilities.
//
// Keeps the layer's part of each operation (the current point in viewport pixels, the style
// fields) and hands the drawing to the devices that are on (Run_On_Devices); the kit is asked
// directly only about the adapter. Owns only the dash table. Table indices are checked (a
// negative line style counts as solid); coordinate sums saturate.
#include "graphics/primitives.h"

#include <cstdio>
#include <new>
#include <vector>

#include "core/exits.h"
#include "graphics/device.h"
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

int R(float v)
{
    return Round_To_Int(v);
}

// A step from the current point to the viewport pixel (x_px, y_px); x_plot, y_plot as the
// plotter takes them.
Device_Step step_to(int x_px, int y_px, float x_plot, float y_plot, int relative)
{
    const Drawing_State &s = drawing_state;
    return Device_Step{s.cur_x, s.cur_y, x_px, y_px, x_plot, y_plot, relative, 0};
}

// A line between viewport pixels, drawn from its start on every device; its plot end is the
// same pixel, y turned up.
Device_Step pixel_step(int x0_px, int y0_px, int x1_px, int y1_px)
{
    const float y_plot = (float)((long long)drawing_state.viewport_height - y1_px);
    return Device_Step{x0_px, y0_px, x1_px, y1_px, (float)x1_px, y_plot, 0, 1};
}

void move_devices(const Device_Step &step)
{
    Run_On_Devices([&](const Draw_Device &d) {
        if (d.move)
            d.move(&step);
    });
}

void line_devices(const Device_Step &step)
{
    Run_On_Devices([&](const Draw_Device &d) {
        if (d.line)
            d.line(&step);
    });
}

// The current point moves whatever the switches.
void move_current_point(const Device_Step &step)
{
    drawing_state.cur_x = step.x1_px;
    drawing_state.cur_y = step.y1_px;
}

// The device whose getters answer for the layer: the first one on. The screen has none, so
// while it is on the layer's own fields answer.
const Draw_Device *answering_device()
{
    const Draw_Device *list[DEVICE_SLOTS];
    return Get_Active_Devices(list) > 0 ? list[0] : nullptr;
}

}  // namespace

// ---- colours and styles --------------------------------------------------------------------

void Set_Colour(int colour)
{
    drawing_state.colour = colour;
    Run_On_Devices([&](const Draw_Device &d) {
        if (d.set_colour)
            d.set_colour(colour);
    });
}
int Get_Colour()
{
    const Draw_Device *d = answering_device();
    return d && d->get_colour ? d->get_colour() : drawing_state.colour;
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

void Set_Line_Style(int style, int width)
{
    if (style > LINE_STYLE_COUNT - 1)
        style = LINE_STYLE_COUNT - 1;
    if (style < 0)
        style = 0;
    // The line option is the layer's, kept whatever the switches; screen lines stay one pixel
    // wide, the width is for a plotter.
    GrLineOption &o = drawing_state.line_option;
    o.width = 1;
    o.dash_count = dash_styles[style].count;
    for (int i = 0; i < GR_MAX_DASHES; ++i)
        o.dashes[i] = i < 4 ? dash_styles[style].runs[i] : 0;
    Run_On_Devices([&](const Draw_Device &d) {
        if (d.set_line_style)
            d.set_line_style(style, width);
    });
}

void Set_Fill_Style(int pattern, int colour)
{
    drawing_state.fill_pattern = pattern;
    drawing_state.fill_colour = colour;
    Run_On_Devices([&](const Draw_Device &d) {
        if (d.set_fill_style)
            d.set_fill_style(pattern, colour);
    });
}

void Get_Fill_Style(int *pattern, int *colour)
{
    const Draw_Device *d = answering_device();
    if (d && d->get_fill_style) {
        d->get_fill_style(pattern, colour);
        return;
    }
    *pattern = drawing_state.fill_pattern;
    *colour = drawing_state.fill_colour;
}

// ---- moves and lines -------------------------------------------------------------------------

void Move_To_Pixel(int x, int y)
{
    drawing_state.cur_x = x;
    drawing_state.cur_y = y;
}

void Move_Rel_Pixel(int dx, int dy)
{
    drawing_state.cur_x = Add_Pixels(drawing_state.cur_x, dx);
    drawing_state.cur_y = Add_Pixels(drawing_state.cur_y, dy);
}

void Draw_Line_To_Pixel(int x, int y)
{
    const Device_Step step = pixel_step(drawing_state.cur_x, drawing_state.cur_y, x, y);
    line_devices(step);
    move_current_point(step);
}

void Move_To_Plot(float x, float y)
{
    const Device_Step step = step_to(R(x), Convert_Plot_To_Row(y), x, y, 0);
    move_devices(step);
    move_current_point(step);
}

void Move_Rel_Plot(float dx, float dy)
{
    const Drawing_State &s = drawing_state;
    const Device_Step step =
        step_to(Add_Pixels(s.cur_x, R(dx)), Add_Pixels(s.cur_y, -(long long)R(dy)), dx, dy, 1);
    move_devices(step);
    move_current_point(step);
}

void Draw_Line_To_Plot(float x, float y)
{
    const Device_Step step = step_to(R(x), Convert_Plot_To_Row(y), x, y, 0);
    line_devices(step);
    move_current_point(step);
}

void Draw_Line_To_Plot_Int(int x, int y)
{
    // The current point stays where it was, so the next such line starts there again.
    Device_Step step =
        step_to(x, Add_Pixels(drawing_state.viewport_height, -(long long)y), (float)x, (float)y, 0);
    step.from_current = 1;
    line_devices(step);
}

void Draw_Line_Rel_Plot(float dx, float dy)
{
    const Drawing_State &s = drawing_state;
    const Device_Step step =
        step_to(Add_Pixels(s.cur_x, R(dx)), Add_Pixels(s.cur_y, -(long long)R(dy)), dx, dy, 1);
    line_devices(step);
    move_current_point(step);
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
    // Marker outlines in screen pixels: only the screen draws them.
    if (n < 1 || !dx || !dy || !drawing_state.screen_on)
        return;
    const Drawing_State &s = drawing_state;
    const Draw_Device *screen = Get_Screen_Device();
    int px = Add_Pixels(s.cur_x, R(dx[0])), py = Add_Pixels(s.cur_y, -(long long)R(dy[0]));
    for (int i = 1; i < n; ++i) {
        int qx = Add_Pixels(s.cur_x, R(dx[i])), qy = Add_Pixels(s.cur_y, -(long long)R(dy[i]));
        const Device_Step step = pixel_step(px, py, qx, qy);
        screen->line(&step);
        px = qx;
        py = qy;
    }
}

// ---- areas -------------------------------------------------------------------------------

void Fill_Rect(float x0, float y0, float x1, float y1)
{
    Run_On_Devices([&](const Draw_Device &d) {
        if (d.fill_rect)
            d.fill_rect(x0, y0, x1, y1);
    });
}

void Draw_Rect(float x0, float y0, float x1, float y1)
{
    Run_On_Devices([&](const Draw_Device &d) {
        if (d.draw_rect)
            d.draw_rect(x0, y0, x1, y1);
    });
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
    const Draw_Device *list[DEVICE_SLOTS];
    const int devices = Get_Active_Devices(list);
    if (devices == 0 || n < 1 || !x || !y)
        return;
    std::vector<float> x_plot, y_plot;
    try {
        x_plot.resize((size_t)n);
        y_plot.resize((size_t)n);
    } catch (const std::bad_alloc &) {
        return;  // no room for the points: nothing is drawn
    }
    // points 0 ... n-2, and point 0 again in the place of point n-1
    for (int i = 0; i < n; ++i) {
        int k = i == n - 1 ? 0 : i;
        x_plot[i] = Convert_World_To_Plot_X(x[k]);
        y_plot[i] = Convert_World_To_Plot_Y(y[k]);
    }
    for (int i = 0; i < devices; ++i)
        if (list[i]->fill_polygon)
            list[i]->fill_polygon(x_plot.data(), y_plot.data(), n);
}

void Draw_Pie(float x, float y, float start, float end, float radius, float aspect)
{
    Run_On_Devices([&](const Draw_Device &d) {
        if (d.pie)
            d.pie(x, y, start, end, radius, aspect);
    });
}

void Clear_Viewport()
{
    Run_On_Devices([&](const Draw_Device &d) {
        if (d.clear)
            d.clear();
    });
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
