// Axes of the current window: axis lines, linear and logarithmic ticks and grids, and the plot
// transform of data copies onto logarithmic axes.
//
// Owns LOG_TICK_TABLE and the one pair of saved world ranges of Begin/End_Plot_Transform.
// Draws only through the drawing layer. Never fails: rows of marks come from List_Axis_Marks,
// which ends on a step that is not positive or too fine, so flat ranges cannot hang a loop.
#include "graphics/axes.h"

#include "graphics/draw_state.h"
#include "graphics/primitives.h"
#include "graphics/safe_math.h"
#include "graphics/windows.h"

#include <cmath>

const float LOG_TICK_TABLE[10] = {0.0f,    0.3010f, 0.4771f, 0.6021f, 0.6990f,
                                  0.7782f, 0.8451f, 0.9031f, 0.9542f, 1.0f};
float saved_outer_world[4] = {0, 0, 0, 0};
float saved_inner_world[4] = {0, 0, 0, 0};

namespace {

enum { X0 = 0, Y0 = 1, X1 = 2, Y1 = 3 };

// Further than this many steps from the anchor a float position can no longer be placed.
constexpr double UNREACHABLE_STEPS = 1e15;

// Tick count of a linear axis: span / step rounded; 0 when the step gives no ticks.
int linear_tick_count(float span, float step)
{
    if (!(step > 0.0f) || !std::isfinite(step))
        return 0;
    return Round_To_Int(span / step);
}

// Decade count of a logarithmic axis and the world width of one decade cell.
void log_decades(float lo, float hi, int32_t *ticks, float *step)
{
    *ticks = Get_Decade(hi) - Get_Decade(lo);
    // No decade between the bounds: no cells (and no division by zero).
    *step = (*ticks != 0) ? (hi - lo) / static_cast<float>(*ticks) : 0.0f;
}

void draw_world_line(float x0, float y0, float x1, float y1)
{
    Move_To_World(x0, y0);
    Draw_Line_To_World(x1, y1);
}

}  // namespace

std::vector<float> List_Axis_Marks(float anchor, float step, int k_first, int direction, float lo,
                                   float hi, int skip_outside)
{
    std::vector<float> marks;
    if (!(step > 0.0f) || !std::isfinite(step) || !std::isfinite(anchor) || !std::isfinite(lo) ||
        !std::isfinite(hi) || k_first < 0)
        return marks;
    const double s = step, a = anchor;
    const int dir = (direction < 0) ? -1 : 1;

    double k = k_first;
    if (skip_outside) {
        // Steps until the row enters lo ... hi; begin one short of it to be safe from rounding.
        const double outside = (dir > 0) ? (lo - a) / s : (a - hi) / s;
        if (outside > UNREACHABLE_STEPS)
            return marks;
        if (outside - 1.0 > k)
            k = std::floor(outside - 1.0);
    }
    const double first = a + dir * k * s;
    const double remaining = (dir > 0) ? (hi - first) / s : (first - lo) / s;
    if (remaining > MAX_AXIS_MARKS)
        return marks;

    bool have_previous = false;
    float previous = 0.0f;
    for (int count = 0; count < MAX_AXIS_MARKS + 3; ++count, k += 1.0) {
        const float p = static_cast<float>(a + dir * k * s);
        if ((dir > 0) ? !(p <= hi) : !(p >= lo))
            break;
        if (have_previous && p == previous)
            break;
        have_previous = true;
        previous = p;
        if (skip_outside && ((dir > 0) ? p < lo : p > hi))
            continue;
        marks.push_back(p);
    }
    return marks;
}

void Set_Axes_Cross(float x_of_y_axis, float y_of_x_axis)
{
    Window_Record &w = Get_Current_Window();
    w.y_axis_x = x_of_y_axis;
    w.x_axis_y = y_of_x_axis;
}

void Draw_X_Ticks(float step, int inward)
{
    Apply_Window_World();
    if (Get_Current_Window().x_log)
        Draw_Log_X_Ticks(inward);
    else
        Draw_Lin_X_Ticks(step, inward);
}

void Draw_Y_Ticks(float step, int inward)
{
    Apply_Window_World();
    if (Get_Current_Window().y_log)
        Draw_Log_Y_Ticks(inward);
    else
        Draw_Lin_Y_Ticks(step, inward);
}

void Draw_Lin_X_Ticks(float step, int inward)
{
    Apply_Window_World();
    Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    draw_world_line(r[X0], w.x_axis_y, r[X1], w.x_axis_y);
    w.x_ticks = linear_tick_count(r[X1] - r[X0], step);
    w.x_step = step;
    float length = 0.015f * (r[Y1] - r[Y0]);
    if (inward != 0)
        length = -length;
    // Anchored at the crossing: one mark there and one every step on both sides.
    for (float p : List_Axis_Marks(w.y_axis_x, step, 0, 1, r[X0], r[X1], 1))
        Draw_X_Tick_Mark(p, w.x_axis_y, length);
    for (float p : List_Axis_Marks(w.y_axis_x, step, 1, -1, r[X0], r[X1], 1))
        Draw_X_Tick_Mark(p, w.x_axis_y, length);
}

void Draw_Lin_Y_Ticks(float step, int inward)
{
    Apply_Window_World();
    Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    draw_world_line(w.y_axis_x, r[Y0], w.y_axis_x, r[Y1]);
    w.y_ticks = linear_tick_count(r[Y1] - r[Y0], step);
    w.y_step = step;
    float length = 0.01f * (r[X1] - r[X0]);
    if (inward != 0)
        length = -length;
    for (float p : List_Axis_Marks(w.x_axis_y, step, 0, 1, r[Y0], r[Y1], 1))
        Draw_Y_Tick_Mark(w.y_axis_x, p, length);
    for (float p : List_Axis_Marks(w.x_axis_y, step, 1, -1, r[Y0], r[Y1], 1))
        Draw_Y_Tick_Mark(w.y_axis_x, p, length);
}

void Draw_Log_X_Ticks(int inward)
{
    Apply_Window_World();
    Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    draw_world_line(r[X0], w.x_axis_y, r[X1], w.x_axis_y);
    log_decades(r[X0], r[X1], &w.x_ticks, &w.x_step);
    const float short_tick = 0.015f * (r[Y1] - r[Y0]);
    const float long_tick = 2.0f * short_tick;
    // Ten marks per decade cell, long at both of its ends.
    for (int i = 0; i < w.x_ticks; ++i) {
        for (int j = 1; j <= 10; ++j) {
            const float p = static_cast<float>(
                r[X0] + (i + static_cast<double>(LOG_TICK_TABLE[j - 1])) * w.x_step);
            float length = (j == 1 || j == 10) ? long_tick : short_tick;
            if (inward == 1)
                length = -length;
            Draw_X_Tick_Mark(p, w.x_axis_y, length);
        }
    }
}

void Draw_Log_Y_Ticks(int inward)
{
    Apply_Window_World();
    Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    draw_world_line(w.y_axis_x, r[Y0], w.y_axis_x, r[Y1]);
    log_decades(r[Y0], r[Y1], &w.y_ticks, &w.y_step);
    const float short_tick = 0.01f * (r[X1] - r[X0]);
    const float long_tick = 2.0f * short_tick;
    for (int i = 0; i < w.y_ticks; ++i) {
        for (int j = 1; j <= 10; ++j) {
            const float p = static_cast<float>(
                r[Y0] + (i + static_cast<double>(LOG_TICK_TABLE[j - 1])) * w.y_step);
            float length = (j == 1 || j == 10) ? long_tick : short_tick;
            if (inward == 1)
                length = -length;
            Draw_Y_Tick_Mark(w.y_axis_x, p, length);
        }
    }
}

void Draw_X_Tick_Mark(float x, float y, float length)
{
    const float *r = Get_Current_Window().inner_world;
    if (r[X0] <= x && x <= r[X1])
        draw_world_line(x, y, x, y - length);
}

void Draw_Y_Tick_Mark(float x, float y, float length)
{
    const float *r = Get_Current_Window().inner_world;
    if (r[Y0] <= y && y <= r[Y1])
        draw_world_line(x, y, x - length, y);
}

void Draw_X_Grid(int ticks_per_line)
{
    Apply_Window_World();
    if (Get_Current_Window().x_log)
        Draw_Log_X_Grid(ticks_per_line);
    else
        Draw_Lin_X_Grid(ticks_per_line);
}

void Draw_Y_Grid(int ticks_per_line)
{
    Apply_Window_World();
    if (Get_Current_Window().y_log)
        Draw_Log_Y_Grid(ticks_per_line);
    else
        Draw_Lin_Y_Grid(ticks_per_line);
}

void Draw_Grid(int ticks_per_line)
{
    Draw_X_Grid(ticks_per_line);
    Draw_Y_Grid(ticks_per_line);
}

void Draw_Lin_X_Grid(int ticks_per_line)
{
    Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    w.x_label_spacing = static_cast<float>(ticks_per_line) * w.x_step;
    // No line on the axis itself; lines are not tested against the plot area.
    for (float p : List_Axis_Marks(w.y_axis_x, w.x_label_spacing, 1, 1, r[X0], r[X1], 0))
        draw_world_line(p, r[Y0], p, r[Y1]);
    for (float p : List_Axis_Marks(w.y_axis_x, w.x_label_spacing, 1, -1, r[X0], r[X1], 0))
        draw_world_line(p, r[Y0], p, r[Y1]);
}

void Draw_Lin_Y_Grid(int ticks_per_line)
{
    Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    w.y_label_spacing = static_cast<float>(ticks_per_line) * w.y_step;
    for (float p : List_Axis_Marks(w.x_axis_y, w.y_label_spacing, 1, 1, r[Y0], r[Y1], 0))
        draw_world_line(r[X0], p, r[X1], p);
    for (float p : List_Axis_Marks(w.x_axis_y, w.y_label_spacing, 1, -1, r[Y0], r[Y1], 0))
        draw_world_line(r[X0], p, r[X1], p);
}

void Draw_Log_X_Grid(int ticks_per_line)
{
    Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    w.x_label_spacing = static_cast<float>(ticks_per_line) * w.x_step;
    // One line per decade above the crossing, not tested against the plot area: with more
    // ticks per line they run on into the margin, where the viewport clips them.
    for (int k = 1; k <= w.x_ticks && k <= MAX_DECADE_MARKS; ++k) {
        const float p = static_cast<float>(w.y_axis_x + k * static_cast<double>(w.x_label_spacing));
        draw_world_line(p, r[Y0], p, r[Y1]);
    }
}

void Draw_Log_Y_Grid(int ticks_per_line)
{
    Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    w.y_label_spacing = static_cast<float>(ticks_per_line) * w.y_step;
    for (int k = 1; k <= w.y_ticks && k <= MAX_DECADE_MARKS; ++k) {
        const float p = static_cast<float>(w.x_axis_y + k * static_cast<double>(w.y_label_spacing));
        draw_world_line(r[X0], p, r[X1], p);
    }
}

void Copy_Floats(const float *source, int n, float *destination)
{
    for (int i = 0; i < n; ++i)
        destination[i] = source[i];
}

void Begin_Plot_Transform(float *x, float *y, int n)
{
    Window_Record &w = Get_Current_Window();
    for (int i = 0; i < 4; ++i) {
        saved_outer_world[i] = w.outer_world[i];
        saved_inner_world[i] = w.inner_world[i];
    }
    float range[4] = {w.inner_world[X0], w.inner_world[Y0], w.inner_world[X1], w.inner_world[Y1]};
    if (w.x_log) {
        for (int i = 0; i < n; ++i)
            x[i] = Compute_Safe_Log10(x[i]);
        range[X0] = Compute_Safe_Log10(range[X0]);
        range[X1] = Compute_Safe_Log10(range[X1]);
    }
    if (w.y_log) {
        for (int i = 0; i < n; ++i)
            y[i] = Compute_Safe_Log10(y[i]);
        range[Y0] = Compute_Safe_Log10(range[Y0]);
        range[Y1] = Compute_Safe_Log10(range[Y1]);
    }
    Select_Inner_Viewport(current_window);
    Set_World(range[X0], range[Y0], range[X1], range[Y1]);
}

void End_Plot_Transform()
{
    Window_Record &w = Get_Current_Window();
    for (int i = 0; i < 4; ++i) {
        w.outer_world[i] = saved_outer_world[i];
        w.inner_world[i] = saved_inner_world[i];
    }
    Select_Outer_Viewport(current_window);
    Apply_Window_World();
}
