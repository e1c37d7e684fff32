// Automatic axis ranges: rounded ranges with a fine tick step, and axes drawn for a data set.
//
// Owns nothing. Reports nothing: a flat data set gives a zero span, which the range setters
// ignore and the tick and label loops end on; non-finite extremes give a step of 0.
#include "graphics/autorange.h"

#include "graphics/axes.h"
#include "graphics/labels.h"
#include "graphics/safe_math.h"
#include "graphics/windows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

enum { LEFT = 0, RIGHT = 2 };

// Tick-step table value for a span of o range units.
int step_table_value(long o)
{
    if (o <= 9)
        return 1;
    if (o <= 19)
        return 2;
    if (o <= 39)
        return 5;
    if (o <= 79)
        return 10;
    if (o <= 150)
        return 20;
    if (o <= 199)
        return 50;
    return 100;
}

// Where the other axis stands on a linear axis of range lo ... hi, and whether its ticks and
// labels go to the far side (right of, or above, an axis at the range's upper end).
void linear_crossing(float lo, float hi, float *cross, int *flip)
{
    *cross = lo;
    *flip = 0;
    if (hi >= 0.0f && lo >= 0.0f)
        *cross = lo;
    if (hi >= 0.0f && lo < 0.0f)
        *cross = 0.0f;
    if (hi <= 0.0f && lo <= 0.0f) {
        *cross = hi;
        *flip = 1;
    }
}

}  // namespace

void Round_Nice_Range(float *lo, float *hi, float *step)
{
    if (!std::isfinite(*lo) || !std::isfinite(*hi)) {
        *step = 0.0f;
        return;
    }
    const int neg = (*lo < 0.0f) ? 1 : 0;
    const int pos = (*hi > 0.0f) ? 1 : 0;
    // The unit: a tenth of the leading decade of the larger end.
    const int e = std::max(Get_Decade(*lo), Get_Decade(*hi)) - 1;
    const float d = Compute_Safe_Pow(10.0f, static_cast<float>(e));
    const float H = *hi / d;
    const float L = *lo / d;
    const float w = 0.05f * (H - L);

    long h = static_cast<long>(std::ceil(static_cast<double>(H) + 0.000001 + w));
    if (h > 0 && H <= 0.0f)
        h = 0;  // an upper end at or below zero never rises above zero
    long l = static_cast<long>(std::floor(static_cast<double>(L) - 0.000001 - w));
    if (l < 0 && L >= 0.0f)
        l = 0;  // a lower end at or above zero never drops below zero

    if (std::labs(h) <= 9)
        h = h + pos;
    else if (std::labs(h) <= 59)
        h = (h / 5 + pos) * 5;
    else
        h = (h / 10 + pos) * 10;
    if (std::labs(l) <= 59)
        l = (l / 5 - neg) * 5;
    else
        l = (l / 10 - neg) * 10;

    *lo = static_cast<float>(l) * d;
    *hi = static_cast<float>(h) * d;
    *step = static_cast<float>(step_table_value(std::labs(h - l))) * d / 10.0f;
}

void Draw_Auto_Axes(const float *x, const float *y, int n, int at_min)
{
    if (n < 1 || !x || !y)
        return;
    float xmin, xmax, ymin, ymax;
    Find_Min_Max(x, n, &xmin, &xmax);
    Find_Min_Max(y, n, &ymin, &ymax);
    const Window_Record &w = Get_Current_Window();
    float x_step = 0.0f, y_step = 0.0f;
    if (!w.x_log)
        Round_Nice_Range(&xmin, &xmax, &x_step);
    if (!w.y_log)
        Round_Nice_Range(&ymin, &ymax, &y_step);

    float y_axis_x = xmin, x_axis_y = ymin;
    int flip_x = 0, flip_y = 0;
    if (at_min == 0) {
        if (!w.x_log)
            linear_crossing(xmin, xmax, &y_axis_x, &flip_x);
        if (!w.y_log)
            linear_crossing(ymin, ymax, &x_axis_y, &flip_y);
    }
    // A logarithmic axis has no zero: the other axis stands at its lower end.
    if (w.x_log)
        y_axis_x = xmin;
    if (w.y_log)
        x_axis_y = ymin;

    Set_Window_World(xmin, ymin, xmax, ymax);
    Set_Axes_Cross(y_axis_x, x_axis_y);
    Draw_Y_Ticks(y_step, flip_x);
    Draw_X_Ticks(x_step, flip_y);
    Draw_Y_Number_Labels(10, flip_x);
    const int pixel_width = w.inner_rect[RIGHT] - w.inner_rect[LEFT];
    Draw_X_Number_Labels(pixel_width > 400 ? 10 : 20, flip_y);
}
