// World ranges of the windows and viewport/world selection, with the safe power, logarithm and
// decade functions of the axis modules.
//
// Owns no state of its own: it writes `inner_world`, `outer_world` and the log flags of the
// current window record. Never fails: zero spans are ignored per axis, margins that leave no
// plot area give an outer range equal to the inner one, bad logarithm arguments are floored.
#include "graphics/ranges.h"

#include "graphics/draw_state.h"
#include "graphics/windows.h"

#include <cfloat>
#include <cmath>

namespace {

// An axis range that can be mapped onto pixels: finite and of nonzero span.
bool has_span(float lo, float hi)
{
    const float span = hi - lo;
    return std::isfinite(span) && span != 0.0f;
}

// How far one end of the outer range lies beyond the inner one: span * margin / free fraction.
// Margins that leave no plot area (free fraction 0 or less) add nothing.
float margin_extension(float span, float margin, float other_margin)
{
    const float free_fraction = 1.0f - margin - other_margin;
    if (!(free_fraction > 0.0f))
        return 0.0f;
    return span * margin / free_fraction;
}

void select_viewport(const int32_t rect[4])
{
    // rect is left, bottom, right, top; the viewport takes the top-left corner first.
    Set_Viewport(rect[0], rect[3], rect[2], rect[1]);
}

}  // namespace

void Apply_Window_World()
{
    const Window_Record &w = Get_Current_Window();
    Set_World(w.outer_world[0], w.outer_world[1], w.outer_world[2], w.outer_world[3]);
}

void Select_Outer_Viewport(int window)
{
    if (!Is_Window_Number(window))
        return;
    select_viewport(window_table[window].outer_rect);
}

void Select_Inner_Viewport(int window)
{
    if (!Is_Window_Number(window))
        return;
    select_viewport(window_table[window].inner_rect);
}

void Select_Inner_Window(int window)
{
    if (!Is_Window_Number(window))
        return;
    Select_Inner_Viewport(window);
    const float *r = window_table[window].inner_world;
    Set_World(r[0], r[1], r[2], r[3]);
}

void Select_Outer_Window(int window)
{
    if (!Is_Window_Number(window))
        return;
    Select_Outer_Viewport(window);
    const float *r = window_table[window].outer_world;
    Set_World(r[0], r[1], r[2], r[3]);
}

float Compute_Safe_Pow(float base, float exponent)
{
    if (!(base >= SAFE_LOG_FLOOR))
        return 0.0f;
    const double p = std::pow(static_cast<double>(base), static_cast<double>(exponent));
    // Decades run past the float range only for the largest values; stay finite there.
    if (!(p <= FLT_MAX))
        return FLT_MAX;
    return static_cast<float>(p);
}

float Compute_Safe_Log10(float x)
{
    if (!(x >= SAFE_LOG_FLOOR))
        x = SAFE_LOG_FLOOR;
    if (x > FLT_MAX)
        x = FLT_MAX;
    // Rounded to float on purpose: a power of ten held in float then lands in its own decade.
    return static_cast<float>(std::log10(static_cast<double>(x)));
}

float Compute_Safe_Log(float x)
{
    if (!(x >= SAFE_LOG_FLOOR))
        x = SAFE_LOG_FLOOR;
    if (x > FLT_MAX)
        x = FLT_MAX;
    return static_cast<float>(std::log(static_cast<double>(x)));
}

int Get_Decade(float x)
{
    return static_cast<int>(std::floor(Compute_Safe_Log10(std::fabs(x))));
}

void Set_Axis_Range(float x0, float y0, float x1, float y1)
{
    Window_Record &w = Get_Current_Window();
    // A flat data set gives a zero span: that axis keeps its range, so no later pixel
    // conversion divides by zero.
    if (!has_span(x0, x1)) {
        x0 = w.inner_world[0];
        x1 = w.inner_world[2];
    }
    if (!has_span(y0, y1)) {
        y0 = w.inner_world[1];
        y1 = w.inner_world[3];
    }
    const float ml = w.margin[0], mb = w.margin[1], mr = w.margin[2], mt = w.margin[3];
    const float dx = x1 - x0, dy = y1 - y0;
    w.outer_world[0] = x0 - margin_extension(dx, ml, mr);
    w.outer_world[1] = y0 - margin_extension(dy, mb, mt);
    w.outer_world[2] = x1 + margin_extension(dx, mr, ml);
    w.outer_world[3] = y1 + margin_extension(dy, mt, mb);
    w.inner_world[0] = x0;
    w.inner_world[1] = y0;
    w.inner_world[2] = x1;
    w.inner_world[3] = y1;
}

void Set_Lin_X_Range(float x0, float x1)
{
    if (!has_span(x0, x1))
        return;
    Window_Record &w = Get_Current_Window();
    Set_Axis_Range(x0, w.inner_world[1], x1, w.inner_world[3]);
    w.x_log = 0;
}

void Set_Lin_Y_Range(float y0, float y1)
{
    if (!has_span(y0, y1))
        return;
    Window_Record &w = Get_Current_Window();
    Set_Axis_Range(w.inner_world[0], y0, w.inner_world[2], y1);
    w.y_log = 0;
}

namespace {

// Widens (lo, hi) to whole decades; a bound within a ten-thousandth of a power of ten stays.
void widen_to_decades(float *lo, float *hi)
{
    const int upper_decade = Get_Decade(*hi - *hi / 10000.0f) + 1;
    const int lower_decade = Get_Decade(*lo + *lo / 10000.0f);
    const float upper = Compute_Safe_Pow(10.0f, static_cast<float>(upper_decade));
    const float lower = Compute_Safe_Pow(10.0f, static_cast<float>(lower_decade));
    *lo = lower;
    *hi = upper;
}

}  // namespace

void Set_Log_X_Range(float x0, float x1)
{
    widen_to_decades(&x0, &x1);
    if (!has_span(x0, x1))
        return;
    Window_Record &w = Get_Current_Window();
    Set_Axis_Range(x0, w.inner_world[1], x1, w.inner_world[3]);
    w.x_log = 1;
}

void Set_Log_Y_Range(float y0, float y1)
{
    widen_to_decades(&y0, &y1);
    if (!has_span(y0, y1))
        return;
    Window_Record &w = Get_Current_Window();
    Set_Axis_Range(w.inner_world[0], y0, w.inner_world[2], y1);
    w.y_log = 1;
}
