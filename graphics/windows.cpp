// The window table: defining, selecting, margining, filling and outlining windows, their world
// ranges and viewport/world selection, and the shared pair sort and minimum/maximum of the plot
// routines.
//
// Owns `window_table` and `current_window`. Window numbers outside the table are ignored, so
// `current_window` stays a valid index; zero spans are ignored per axis. The only fatal path is
// a scratch array that cannot be had: "OUT OF MEMORY\n" on standard output, status 1.
#include "graphics/windows.h"

#include "core/alloc.h"
#include "core/exits.h"
#include "graphics/device.h"
#include "graphics/draw_state.h"
#include "graphics/kit/kit.h"
#include "graphics/primitives.h"
#include "graphics/safe_math.h"

#include <cmath>
#include <initializer_list>
#include <new>
#include <vector>

Window_Record window_table[MAX_WINDOWS];
int32_t current_window = 0;

namespace {

enum { LEFT = 0, BOTTOM = 1, RIGHT = 2, TOP = 3 };

// The plot area from the outer rectangle and the margins; each product in single precision.
void compute_inner_rect(Window_Record &w)
{
    const int32_t *o = w.outer_rect;
    const float width = static_cast<float>(o[RIGHT] - o[LEFT]);
    const float height = static_cast<float>(o[BOTTOM] - o[TOP]);
    w.inner_rect[LEFT] = o[LEFT] + Round_To_Int(width * w.margin[LEFT]);
    w.inner_rect[BOTTOM] = o[BOTTOM] - Round_To_Int(height * w.margin[BOTTOM]);
    w.inner_rect[RIGHT] = o[RIGHT] - Round_To_Int(width * w.margin[RIGHT]);
    w.inner_rect[TOP] = o[TOP] + Round_To_Int(height * w.margin[TOP]);
}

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

void select_viewport(const int32_t rect[4])
{
    // rect is left, bottom, right, top; the viewport takes the top-left corner first.
    Set_Viewport(rect[0], rect[3], rect[2], rect[1]);
}

}  // namespace

int Is_Window_Number(int window)
{
    return window >= 0 && window < MAX_WINDOWS;
}

Window_Record &Get_Current_Window()
{
    return window_table[Is_Window_Number(current_window) ? current_window : 0];
}

void Define_Window(int x0, int y0, int x1, int y1, int window)
{
    if (!Is_Window_Number(window))
        return;
    current_window = window;
    Set_Log_Scales(0, 0);
    Window_Record &w = window_table[window];
    Set_Rect_LBRT(w.outer_rect, x0, y0, x1, y1);
    compute_inner_rect(w);
    for (int i = 0; i < 4; ++i)
        w.inner_world[i] = w.outer_world[i] = (i < 2) ? 0.0f : 1000.0f;
    Set_Axis_Range(0.0f, 0.0f, 1000.0f, 1000.0f);
    Set_Viewport(x0, y0, x1, y1);
}

void Define_Window_Frac(float x0, float y0, float x1, float y1, int window)
{
    int width = 0, height = 0;
    Get_Device_Size(&width, &height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    Define_Window(Round_To_Int(w * x0), Round_To_Int(h * y0), Round_To_Int(w * x1),
                  Round_To_Int(h * y1), window);
}

void Set_Margins(int window, float left, float top, float right, float bottom)
{
    if (!Is_Window_Number(window))
        return;
    Window_Record &w = window_table[window];
    w.margin[LEFT] = left;
    w.margin[BOTTOM] = bottom;
    w.margin[RIGHT] = right;
    w.margin[TOP] = top;
    compute_inner_rect(w);
}

void Select_Window(int window)
{
    if (!Is_Window_Number(window))
        return;
    current_window = window;
    Select_Outer_Viewport(window);
}

void Get_Window_Rect(int window, int rect[4])
{
    for (int i = 0; i < 4; ++i)
        rect[i] = Is_Window_Number(window) ? window_table[window].outer_rect[i] : 0;
}

void Set_Log_Scales(int x_log, int y_log)
{
    Window_Record &w = Get_Current_Window();
    w.x_log = (x_log == 1) ? 1 : 0;
    w.y_log = (y_log == 1) ? 1 : 0;
}

void Set_Window_World(float x0, float y0, float x1, float y1)
{
    const Window_Record &w = Get_Current_Window();
    if (w.x_log)
        Set_Log_X_Range(x0, x1);
    else
        Set_Lin_X_Range(x0, x1);
    if (w.y_log)
        Set_Log_Y_Range(y0, y1);
    else
        Set_Lin_Y_Range(y0, y1);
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

void Draw_Window_Border(int colour)
{
    const int32_t *o = Get_Current_Window().outer_rect;
    Set_Colour(colour);
    Draw_Rect(0.0f, 0.0f, static_cast<float>(o[RIGHT] - o[LEFT]),
              static_cast<float>(o[BOTTOM] - o[TOP]));
}

void Draw_Window_Bevel(const int style[3])
{
    const int32_t *o = Get_Current_Window().outer_rect;
    const int l = o[LEFT], b = o[BOTTOM], r = o[RIGHT], t = o[TOP];
    GrLine(l, t, r, t, style[1]);
    GrLine(l, b, l, t, style[1]);
    GrLine(l, b, r, b, style[2]);
    GrLine(r, b, r, t, style[2]);
}

void Fill_Viewport(int colour)
{
    const int32_t *o = Get_Current_Window().outer_rect;
    Set_Fill_Style(1, colour);
    Set_Colour(colour);
    Fill_Rect(1.0f, 1.0f, static_cast<float>(o[RIGHT] - o[LEFT] - 1),
              static_cast<float>(o[BOTTOM] - o[TOP] - 1));
}

void Fill_Plot_Area(int colour)
{
    const int32_t *o = Get_Current_Window().outer_rect;
    Set_Fill_Style(1, colour);
    Set_Colour(colour);
    Select_Inner_Viewport(current_window);
    // The outer size overshoots the plot area; the inner viewport clips it.
    Fill_Rect(1.0f, 1.0f, static_cast<float>(o[RIGHT] - o[LEFT] - 1),
              static_cast<float>(o[BOTTOM] - o[TOP] - 1));
    Select_Outer_Viewport(current_window);
}

void Clear_Window()
{
    Clear_Viewport();
}

void Clear_Plot_Area()
{
    Fill_Plot_Area(drawing_state.background);
}

void Frame_Plot_Area(int colour)
{
    Set_Fill_Style(0, drawing_state.background);
    Set_Colour(colour);
    Select_Inner_Viewport(current_window);
    const int32_t *i = Get_Current_Window().inner_rect;
    GrBox(i[LEFT], i[TOP], i[RIGHT], i[BOTTOM], colour);
    Select_Outer_Viewport(current_window);
}

void Set_Rect_LBRT(int rect[4], int x0, int y0, int x1, int y1)
{
    rect[LEFT] = x0;
    rect[BOTTOM] = y1;
    rect[RIGHT] = x1;
    rect[TOP] = y0;
}

void Sort_Pairs(float *a, float *b, int n, int ascending)
{
    // Nothing to order; asking for an empty scratch array would only risk a false notice.
    if (n < 2)
        return;
    std::vector<float> scratch = Alloc_Float_Vector(n);

    // Stable insertion sort: a pair moves below another only when its key is strictly smaller.
    for (int i = 1; i < n; ++i) {
        const float key = a[i], partner = b[i];
        int j = i - 1;
        while (j >= 0 && key < a[j]) {
            a[j + 1] = a[j];
            b[j + 1] = b[j];
            --j;
        }
        a[j + 1] = key;
        b[j + 1] = partner;
    }

    if (ascending == 0) {
        for (float *v : {a, b}) {
            for (int i = 0; i < n; ++i)
                scratch[i] = v[n - 1 - i];
            for (int i = 0; i < n; ++i)
                v[i] = scratch[i];
        }
    }
}

void Sort_By_X(float *x, float *y, int n, int ascending)
{
    Sort_Pairs(x, y, n, ascending);
}

void Sort_By_Y(float *x, float *y, int n, int ascending)
{
    Sort_Pairs(y, x, n, ascending);
}

std::vector<float> Alloc_Float_Vector(int n)
{
    std::vector<float> v;
    bool ok = n >= 0;  // a negative count is refused, as Alloc_Floats refuses it
    if (ok) {
        try {
            v.assign(static_cast<size_t>(n), 0.0f);
        } catch (const std::bad_alloc &) {
            ok = false;
        }
    }
    if (!ok) {
        Check_Allocation(nullptr);  // writes the notice
        Exit_Without_Wait(1);
    }
    return v;
}

void Find_Min_Max(const float *v, int n, float *min, float *max)
{
    // An empty set has no first value to start from.
    if (n < 1 || !v) {
        *min = 0.0f;
        *max = 0.0f;
        return;
    }
    *min = *max = v[0];
    for (int i = 0; i < n; ++i) {
        if (v[i] < *min)
            *min = v[i];
        if (v[i] > *max)
            *max = v[i];
    }
}
