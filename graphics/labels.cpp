// Number labels: number-to-text with a precision chosen from the range and spacing, and labels
// with their longer ticks along the current window's axes.
//
// Owns the two label buffers `x_label_text` and `y_label_text`. Draws through the drawing layer
// in the whole-window world. Never fails: formatting is bounded to LABEL_TEXT_SIZE, and rows of
// labels come from List_Axis_Marks (axes.h), which ends on a bad or too fine spacing.
#include "graphics/labels.h"

#include "graphics/axes.h"
#include "graphics/primitives.h"
#include "graphics/safe_math.h"
#include "graphics/screen_text.h"
#include "graphics/windows.h"

#include <cmath>
#include <cstdio>
#include <cstring>

char x_label_text[LABEL_TEXT_SIZE] = "";
char y_label_text[LABEL_TEXT_SIZE] = "";

namespace {

enum { X0 = 0, Y0 = 1, X1 = 2, Y1 = 3 };

// Writes "%*.*f" (width 1) of number plus suffix into text, within LABEL_TEXT_SIZE. A text that
// does not fit loses decimals first; when even no decimals fit, the short "%g" form is used.
void write_number(char *text, double number, int decimals, const char *suffix)
{
    char wide[512];
    int d = decimals;
    for (;;) {
        const int length = std::snprintf(wide, sizeof wide, "%*.*f%s", 1, d, number, suffix);
        if (length >= 0 && length < LABEL_TEXT_SIZE) {
            // A position a rounding error below zero prints as zero, not as "-0.00".
            const char *shown = wide;
            const size_t number_length = static_cast<size_t>(length) - std::strlen(suffix);
            if (wide[0] == '-' && std::strspn(wide + 1, "0.") == number_length - 1)
                shown = wide + 1;
            std::memcpy(text, shown, std::strlen(shown) + 1);
            return;
        }
        if (length < 0 || d == 0)
            break;
        const int excess = length - (LABEL_TEXT_SIZE - 1);
        d = (d > excess) ? d - excess : 0;
    }
    std::snprintf(text, LABEL_TEXT_SIZE, "%g%s", number, suffix);
}

// The category text of one slot, which need not be terminated within the slot.
void copy_slot(char *out, const char *slot)
{
    size_t n = 0;
    while (n < CATEGORY_LABEL_SIZE && slot[n] != '\0')
        ++n;
    std::memcpy(out, slot, n);
    out[n] = '\0';
}

}  // namespace

void Format_Tick_Label(float value, float lo, float hi, float step, int log_form, char *text)
{
    int m, p;
    if (log_form != 0) {
        m = p = Get_Decade(value);
    } else {
        m = Get_Decade(std::fabs(lo) <= std::fabs(hi) ? hi : lo);
        p = Get_Decade(step) - 1;
    }
    if (m >= -4 && m <= 5) {
        write_number(text, value, p < 0 ? -p : 0, "");
    } else if (m >= 6 && m <= 8) {
        write_number(text, value / 1000000.0f, p < 6 ? 6 - p : 0, "M");
    } else if (m >= 9 && m <= 11) {
        write_number(text, value / 1000000000.0f, p < 9 ? 9 - p : 0, "B");
    } else {
        // A negative precision means none given: the format's default of six decimals.
        write_number(text, value, p < 0 ? 6 : p, "");
    }
}

void Draw_X_Tick_Label(float x, float y, const char *text, int above)
{
    const float *r = Get_Current_Window().inner_world;
    if (!(r[X0] <= x && x <= r[X1]))
        return;
    const float height = r[Y1] - r[Y0];
    const float length = 0.03f * height;
    Draw_X_Tick_Mark(x, y, above != 0 ? -length : length);
    Move_To_World(x, above != 0 ? y + 0.035f * height : y - 0.035f * height);
    Draw_Text(text);
}

void Draw_Y_Tick_Label(float x, float y, const char *text, int right)
{
    const float *r = Get_Current_Window().inner_world;
    if (!(r[Y0] <= y && y <= r[Y1]))
        return;
    const float width = r[X1] - r[X0];
    const float length = 0.015f * width;
    Draw_Y_Tick_Mark(x, y, right != 0 ? -length : length);
    Move_To_World(right != 0 ? x + 0.02f * width : x - 0.02f * width, y);
    Draw_Text(text);
}

void Draw_X_Value_Label(float x, float y, float value, int log_form, int above)
{
    const Window_Record &w = Get_Current_Window();
    Format_Tick_Label(value, w.inner_world[X0], w.inner_world[X1], w.x_label_spacing, log_form,
                      x_label_text);
    Draw_X_Tick_Label(x, y, x_label_text, above);
}

void Draw_Y_Value_Label(float x, float y, float value, int log_form, int right)
{
    const Window_Record &w = Get_Current_Window();
    Format_Tick_Label(value, w.inner_world[Y0], w.inner_world[Y1], w.y_label_spacing, log_form,
                      y_label_text);
    Draw_Y_Tick_Label(x, y, y_label_text, right);
}

void Draw_Lin_X_Labels(int ticks_per_label, int above)
{
    Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    w.x_label_spacing = static_cast<float>(ticks_per_label) * w.x_step;
    // The crossing is labelled only when the axis lies on the plot-area edge at the labels'
    // side; through the middle of the plot the label would sit on the other axis.
    const bool on_edge = (above == 0) ? (w.x_axis_y == r[Y0]) : (w.x_axis_y == r[Y1]);
    const float cross = w.y_axis_x, spacing = w.x_label_spacing;
    for (float p : List_Axis_Marks(cross, spacing, on_edge ? 0 : 1, 1, r[X0], r[X1], 1))
        Draw_X_Value_Label(p, w.x_axis_y, p, 0, above);
    for (float p : List_Axis_Marks(cross, spacing, 1, -1, r[X0], r[X1], 1))
        Draw_X_Value_Label(p, w.x_axis_y, p, 0, above);
}

void Draw_Lin_Y_Labels(int ticks_per_label, int right)
{
    Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    w.y_label_spacing = static_cast<float>(ticks_per_label) * w.y_step;
    const bool on_edge = (right == 0) ? (w.y_axis_x == r[X0]) : (w.y_axis_x == r[X1]);
    const float cross = w.x_axis_y, spacing = w.y_label_spacing;
    for (float p : List_Axis_Marks(cross, spacing, on_edge ? 0 : 1, 1, r[Y0], r[Y1], 1))
        Draw_Y_Value_Label(w.y_axis_x, p, p, 0, right);
    for (float p : List_Axis_Marks(cross, spacing, 1, -1, r[Y0], r[Y1], 1))
        Draw_Y_Value_Label(w.y_axis_x, p, p, 0, right);
}

void Draw_Log_X_Labels(int above)
{
    Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    w.x_label_spacing = w.x_step;
    for (int k = 0; k <= w.x_ticks && k <= MAX_DECADE_MARKS; ++k) {
        const float p = static_cast<float>(r[X0] + k * static_cast<double>(w.x_label_spacing));
        const float value = Compute_Safe_Pow(10.0f, static_cast<float>(k)) * r[X0];
        // Off the bottom edge the label at the crossing would sit on the y axis.
        if (w.x_axis_y != r[Y0] && p == w.y_axis_x)
            continue;
        Draw_X_Value_Label(p, w.x_axis_y, value, 1, above);
    }
}

void Draw_Log_Y_Labels(int right)
{
    Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    w.y_label_spacing = w.y_step;
    for (int k = 0; k <= w.y_ticks && k <= MAX_DECADE_MARKS; ++k) {
        const float p = static_cast<float>(r[Y0] + k * static_cast<double>(w.y_label_spacing));
        const float value = Compute_Safe_Pow(10.0f, static_cast<float>(k)) * r[Y0];
        if (w.y_axis_x != r[X0] && p == w.x_axis_y)
            continue;
        Draw_Y_Value_Label(w.y_axis_x, p, value, 1, right);
    }
}

void Draw_X_Number_Labels(int ticks_per_label, int above)
{
    Apply_Window_World();
    Set_Text_Align(1, above != 0 ? 0 : 2);
    if (Get_Current_Window().x_log)
        Draw_Log_X_Labels(above);
    else
        Draw_Lin_X_Labels(ticks_per_label, above);
    Set_Text_Align(0, 1);
}

void Draw_Y_Number_Labels(int ticks_per_label, int right)
{
    Apply_Window_World();
    Set_Text_Align(right != 0 ? 0 : 2, 1);
    if (Get_Current_Window().y_log)
        Draw_Log_Y_Labels(right);
    else
        Draw_Lin_Y_Labels(ticks_per_label, right);
    Set_Text_Align(0, 1);
}

void Draw_X_Text_Labels(int ticks_per_label, const char labels[][CATEGORY_LABEL_SIZE], int count,
                        int above)
{
    Set_Text_Align(1, above != 0 ? 0 : 2);
    Apply_Window_World();
    Window_Record &w = Get_Current_Window();
    w.x_label_spacing = static_cast<float>(ticks_per_label) * w.x_step;
    char text[CATEGORY_LABEL_SIZE + 1];
    for (int i = 0; i < count; ++i) {
        const float p = static_cast<float>(w.inner_world[X0] +
                                           (i + 1) * static_cast<double>(w.x_label_spacing));
        copy_slot(text, labels[i]);
        Draw_X_Tick_Label(p, w.x_axis_y, text, above);
    }
    Set_Text_Align(0, 1);
}

void Draw_Y_Text_Labels(int ticks_per_label, const char labels[][CATEGORY_LABEL_SIZE], int count,
                        int right)
{
    Set_Text_Align(right != 0 ? 0 : 2, 1);
    Apply_Window_World();
    const Window_Record &w = Get_Current_Window();
    const double spacing = static_cast<float>(ticks_per_label) * w.y_step;
    char text[CATEGORY_LABEL_SIZE + 1];
    for (int i = 0; i < count; ++i) {
        const float p = static_cast<float>(w.inner_world[Y0] + (i + 1) * spacing);
        copy_slot(text, labels[i]);
        Draw_Y_Tick_Label(w.y_axis_x, p, text, right);
    }
    Set_Text_Align(0, 1);
}
