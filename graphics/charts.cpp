// Bar and pie charts and the box legend, drawn through the drawing layer into the current window.
//
// Owns nothing. The bar chart works on private copies (Alloc_Float_Vector, which ends the
// program when memory runs out); the pie chart only reads its arguments.
#include "graphics/charts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/axes.h"
#include "graphics/curves.h"
#include "graphics/draw_state.h"
#include "graphics/labels.h"
#include "graphics/primitives.h"
#include "graphics/safe_math.h"
#include "graphics/screen.h"
#include "graphics/screen_text.h"
#include "graphics/windows.h"

namespace {

enum { X0 = 0, Y0 = 1, X1 = 2, Y1 = 3 };
enum { LEFT = 0, BOTTOM = 1, RIGHT = 2, TOP = 3 };

constexpr float PI = 3.14159265358979f;
constexpr float PIE_RADIUS = 0.17f;   // of the plot area's width or height
constexpr float LABEL_RADIUS = 1.1f;  // label anchors just outside the slice
constexpr int LABEL_LINE = 9;         // a text line in pixels

// The text of a label slot, which need not end within the slot.
std::string slot_text(const char *slot)
{
    size_t n = 0;
    while (n < CHART_LABEL_SIZE && slot[n] != '\0')
        ++n;
    return std::string(slot, n);
}

// Where the bars of a chart stand and grow: positions along one axis, values along the other,
// either of them logarithmic.
struct Bar_Axes {
    bool vertical;   // positions along x, values along y
    bool value_log;  // values on a logarithmic axis: bar ends become decades
};

float value_world(const Bar_Axes &a, float v)
{
    return a.value_log ? Compute_Safe_Log10(v) : v;
}

// One bar or segment across s ... e of the position axis, from base to top of the value axis.
void draw_bar(const Bar_Axes &a, float s, float e, float base, float top, int colour, int pattern)
{
    const float b = value_world(a, base), t = value_world(a, top);
    if (a.vertical)
        Fill_Box_World(s, b, t - b, e - s, colour, pattern);
    else
        Fill_Box_World(b, s, e - s, t - b, colour, pattern);
}

bool pie_value(float v)
{
    return std::isfinite(v) && v >= 0.0f;
}

}  // namespace

void Plot_Bar_Chart(const float *x, const float *y, int n, int m, int mode, float width,
                    const int *colours, const int *patterns, int vertical)
{
    if (n < 1 || m < 1 || !x || !y || !colours || !patterns)
        return;
    const int saved_colour = Get_Colour();
    std::vector<float> positions = Alloc_Float_Vector(n);
    std::vector<float> sums = Alloc_Float_Vector(n);
    std::vector<float> values_scratch = Alloc_Float_Vector(n);
    Copy_Floats(x, n, positions.data());
    const Window_Record &w = Get_Current_Window();
    const float r[4] = {w.inner_world[X0], w.inner_world[Y0], w.inner_world[X1], w.inner_world[Y1]};
    const Bar_Axes axes = {vertical != 0, (vertical != 0 ? w.y_log : w.x_log) != 0};
    // Only the positions go through the transform, once; the scratch stands for the values.
    if (axes.vertical)
        Begin_Plot_Transform(positions.data(), values_scratch.data(), n);
    else
        Begin_Plot_Transform(values_scratch.data(), positions.data(), n);
    const float lo = axes.vertical ? r[Y0] : r[X0];
    const float base_grouped =
        axes.vertical ? Get_Bar_Base(r[Y0], r[Y1]) : Get_Bar_Base(r[X0], r[X1]);

    if (mode == CHART_STACKED_CURVES) {
        // Plot_Curve transforms the caller's positions and the running sums itself.
        for (int k = 0; k < m; ++k) {
            for (int i = 0; i < n; ++i)
                sums[i] += y[(size_t)k * n + i];
            Plot_Curve(x, sums.data(), n, colours[k], patterns[k]);
        }
    } else if (mode == CHART_STACKED_BARS) {
        for (int i = 0; i < n; ++i) {
            const float s = positions[i] - width / 2, e = s + width;
            for (int k = 0; k < m; ++k) {
                const float base = sums[i] > lo ? sums[i] : lo;
                sums[i] += y[(size_t)k * n + i];
                if (sums[i] > base)
                    draw_bar(axes, s, e, base, sums[i], colours[k], patterns[k]);
            }
        }
    } else if (mode == CHART_GROUPED_BARS) {
        const float slot = width / (float)m;
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < m; ++k) {
                const float s = positions[i] - width / 2 + (float)k * slot, e = s + slot;
                draw_bar(axes, s, e, base_grouped, y[(size_t)k * n + i], colours[k], patterns[k]);
            }
    }
    End_Plot_Transform();
    Set_Colour(saved_colour);
}

void Plot_Pie_Chart(const float *values, int n, const int *colours, const int *patterns,
                    const char names[][CHART_LABEL_SIZE], int legend, int show_values,
                    int show_percent, const int *explode, const float *explode_by)
{
    if (n < 1 || !values || !colours || !patterns || !names || !explode || !explode_by)
        return;
    Set_Text_Align(0, 1);
    double total = 0;
    for (int i = 0; i < n; ++i)
        if (pie_value(values[i]))
            total += values[i];
    const float sum = (float)total;
    // Nothing to share out: no slice has a size.
    if (!(sum > 0.0f) || !std::isfinite(sum))
        return;

    const Window_Record &w = Get_Current_Window();
    const int32_t *in = w.inner_rect, *out = w.outer_rect;
    const float width = (float)std::abs(in[RIGHT] - in[LEFT]);
    const float height = (float)std::abs(in[BOTTOM] - in[TOP]);
    const float cx = (float)std::abs(in[LEFT] - out[LEFT]) + width / (legend == 1 ? 3.0f : 2.0f);
    const float cy = (float)std::abs(out[BOTTOM] - in[BOTTOM]) + height / 2.0f;
    const float rad = PIE_RADIUS * (cx > cy ? width : height);

    float end = 0;
    bool first = true;
    for (int i = 0; i < n; ++i) {
        if (!pie_value(values[i]))
            continue;
        float start = first ? 0.0f : end + 1.0f;
        first = false;
        end = end + 360.0f * values[i] / sum;
        const float mid = (start + end) / 2.0f;
        const float percent = 100.0f * values[i] / sum;
        const float a = mid * 2.0f * PI / 360.0f;
        if (start > 359.0f)
            start = 359.0f;
        if (end > 360.0f)
            end = 360.0f;
        // Under one degree the slice would end before it starts.
        if (end < start)
            continue;

        Set_Colour(colours[i]);
        Set_Fill_Style(patterns[i], colours[i]);
        char value_text[LABEL_TEXT_SIZE] = "";
        if (show_values == 1)
            Format_Tick_Label(values[i], 0.0f, sum, sum / 180.0f, 0, value_text);
        std::string label = value_text;
        if (show_percent == 1) {
            char percent_text[64];
            std::snprintf(percent_text, sizeof percent_text, "%*.1f%%", 1, percent);
            label += (show_values == 1 ? " " : "");
            label += percent_text;
        }

        float px = cx, py = cy;
        if (explode[i] == 1) {
            px = cx + explode_by[i] * rad * std::cos(a);
            py = cy + explode_by[i] * pie_aspect * rad * std::sin(a);
        }
        const int lx = Round_To_Int(px + LABEL_RADIUS * rad * std::cos(a));
        int ly = Round_To_Int(py + LABEL_RADIUS * rad * pie_aspect * std::sin(a));
        Draw_Pie(px, py, start, end, rad, pie_aspect);
        if (mid > 90.0f && mid <= 270.0f)
            Set_Text_Align(2, 1);  // labels on the left half end at their anchor
        if (legend == 0) {
            if (mid > 30.0f && mid < 150.0f)
                ly += LABEL_LINE;
            Draw_Text_At(lx, ly, slot_text(names[i]).c_str());
            Draw_Text_At(lx, ly - LABEL_LINE, label.c_str());
        } else {
            Draw_Text_At(lx, ly, label.c_str());
        }
        Set_Text_Align(0, 1);
    }
    if (legend == 1)
        Draw_Box_Legend(names, n, colours, patterns);
}

void Draw_Box_Legend(const char labels[][CHART_LABEL_SIZE], int n, const int *colours,
                     const int *patterns)
{
    if (n < 1 || !labels || !colours || !patterns)
        return;
    Set_World(0, 0, 1000, 1000);
    Set_Text_Align(0, 0);
    Set_Colour(15);
    Move_To_World(700, 200);
    Draw_Line_To_World(700, 800);
    Draw_Line_To_World(995, 800);
    Draw_Line_To_World(995, 200);
    Draw_Line_To_World(700, 200);
    float y = 725;
    for (int i = 0; i < n; ++i) {
        Set_Colour(15);
        Move_To_World(800, y);
        Draw_Text(slot_text(labels[i]).c_str());
        Fill_Box_World(725, y, 40, 40, colours[i], patterns[i]);
        y -= 500.0f / (float)n;
    }
}
