// Data plots of the current window: curves, bars, range marks, marker symbols and a filled
// ellipse, drawn from private copies of the caller's arrays.
//
// Owns `marker_aspect`. Each data plot allocates its copies first, then draws between
// Begin_Plot_Transform and End_Plot_Transform, then restores the drawing colour. A count below
// 1 draws nothing; a failed copy prints "OUT OF MEMORY\n" on standard output and ends the
// program with status 1.
#include "graphics/curves.h"

#include "graphics/axes.h"
#include "graphics/draw_state.h"
#include "graphics/kit/kit.h"
#include "graphics/primitives.h"
#include "graphics/safe_math.h"
#include "graphics/windows.h"

#include <cmath>
#include <cstdlib>
#include <vector>

float marker_aspect = 1.0f;

namespace {

enum { X0 = 0, Y0 = 1, X1 = 2, Y1 = 3 };
enum { LEFT = 0, BOTTOM = 1, RIGHT = 2, TOP = 3 };

// A private copy of n values (n >= 1), or of the indices 0 ... n - 1 when source is null.
// Running out of memory ends the program: the plot cannot be drawn.
std::vector<float> copy_or_exit(const float *source, int n)
{
    std::vector<float> copy = Alloc_Float_Vector(n);
    if (source)
        Copy_Floats(source, n, copy.data());
    else
        for (int i = 0; i < n; ++i)
            copy[i] = static_cast<float>(i);
    return copy;
}

// Bar thickness on a logarithmic axis: the decades of the plot area shared by n bars with a gap
// of a tenth of a bar.
float log_bar_width(float lo, float hi, int n)
{
    return (Compute_Safe_Log10(hi) - Compute_Safe_Log10(lo)) / (static_cast<float>(n) * 1.1f);
}

float align_offset(float width, int align)
{
    if (align == 1)
        return width / 2.0f;
    if (align == 2)
        return width;
    return 0.0f;
}

// Bars at (x[i], y[i]) standing side by side along x and growing from a base line along y
// (vertical), or standing along y and growing along x.
void draw_bars(const float *x, const float *y, int n, float width, int colour, int pattern,
               int align, bool vertical)
{
    if (n < 1)
        return;
    const Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    Move_To_World(x[0], y[0]);
    const int along_lo = vertical ? X0 : Y0, along_hi = vertical ? X1 : Y1;
    const int grow_lo = vertical ? Y0 : X0, grow_hi = vertical ? Y1 : X1;
    float base = Get_Bar_Base(r[grow_lo], r[grow_hi]);
    if (vertical ? w.x_log : w.y_log)
        width = log_bar_width(r[along_lo], r[along_hi], n);
    const float offset = align_offset(width, align);
    if (vertical ? w.y_log : w.x_log)
        base = Compute_Safe_Log10(base);
    for (int i = 0; i < n; ++i) {
        if (vertical)
            Fill_Box_World(x[i] - offset, base, y[i] - base, width, colour, pattern);
        else
            Fill_Box_World(base, y[i] - offset, width, x[i] - base, colour, pattern);
    }
}

}  // namespace

float Get_Bar_Base(float a, float b)
{
    if (a >= 0.0f && b >= 0.0f)
        return a;
    if (a < 0.0f && 0.0f <= b)
        return 0.0f;
    if (a <= 0.0f && b <= 0.0f)
        return b;
    return 0.0f;  // a reversed range straddling 0: the axis line is the natural base
}

void Plot_Curve(const float *x, const float *y, int n, int colour, int style)
{
    if (n < 1 || !y)
        return;
    std::vector<float> xc = copy_or_exit(x, n);
    std::vector<float> yc = copy_or_exit(y, n);
    const int saved_colour = Get_Colour();
    Set_Colour(colour);
    Set_Line_Style(style, 0);
    Begin_Plot_Transform(xc.data(), yc.data(), n);
    Draw_Polyline_World(xc.data(), yc.data(), n);
    End_Plot_Transform();
    Set_Colour(saved_colour);
    Set_Line_Style(0, 0);
}

void Plot_Curve_Index(const float *y, int n, int colour, int style)
{
    Plot_Curve(nullptr, y, n, colour, style);
}

void Plot_Bars(const float *x, const float *y, int n, float width, int colour, int pattern,
               int align, int vertical)
{
    if (n < 1 || !x || !y)
        return;
    std::vector<float> xc = copy_or_exit(x, n);
    std::vector<float> yc = copy_or_exit(y, n);
    Begin_Plot_Transform(xc.data(), yc.data(), n);
    if (align < 0 || align > 2)
        align = 0;
    const int saved_colour = Get_Colour();
    if (vertical == 1)
        Draw_Vertical_Bars(xc.data(), yc.data(), n, width, colour, pattern, align);
    else
        Draw_Horizontal_Bars(xc.data(), yc.data(), n, width, colour, pattern, align);
    End_Plot_Transform();
    Set_Colour(saved_colour);
}

void Draw_Vertical_Bars(const float *x, const float *y, int n, float width, int colour, int pattern,
                        int align)
{
    draw_bars(x, y, n, width, colour, pattern, align, true);
}

void Draw_Horizontal_Bars(const float *x, const float *y, int n, float width, int colour,
                          int pattern, int align)
{
    draw_bars(x, y, n, width, colour, pattern, align, false);
}

void Plot_Range_Marks(const float *a, const float *b, const float *c, int n, float width,
                      int colour, int x_range)
{
    if (n < 1 || !a || !b || !c)
        return;
    std::vector<float> ac = copy_or_exit(a, n);
    std::vector<float> bc = copy_or_exit(b, n);
    std::vector<float> cc = copy_or_exit(c, n);
    const int saved_colour = Get_Colour();
    Set_Colour(colour);
    Begin_Plot_Transform(ac.data(), bc.data(), n);
    // The third array is not part of the transform; it follows the axis it lies on.
    const Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    if (x_range == 0) {
        if (w.y_log)
            for (int i = 0; i < n; ++i)
                cc[i] = Compute_Safe_Log10(cc[i]);
        if (w.x_log)
            width = log_bar_width(r[X0], r[X1], n);
        for (int i = 0; i < n; ++i) {
            const float left = ac[i] - width / 2.0f, right = left + width;
            Move_To_World(left, bc[i]);
            Draw_Line_To_World(right, bc[i]);
            Move_To_World(left, cc[i]);
            Draw_Line_To_World(right, cc[i]);
        }
    } else {
        if (w.x_log)
            for (int i = 0; i < n; ++i)
                cc[i] = Compute_Safe_Log10(cc[i]);
        if (w.y_log)
            width = log_bar_width(r[Y0], r[Y1], n);
        for (int i = 0; i < n; ++i) {
            const float low = bc[i] - width / 2.0f, high = low + width;
            Move_To_World(ac[i], low);
            Draw_Line_To_World(ac[i], high);
            Move_To_World(cc[i], low);
            Draw_Line_To_World(cc[i], high);
        }
    }
    End_Plot_Transform();
    Set_Colour(saved_colour);
}

void Set_Marker_Aspect(float aspect)
{
    marker_aspect = aspect;
}

void Get_Marker_Shape(float xs[MARKER_POINTS], float ys[MARKER_POINTS], int type, int *n_points)
{
    struct Shape {
        int count;
        float x[MARKER_POINTS], y[MARKER_POINTS];
    };
    static const Shape SHAPES[] = {
        {5, {-1, -1, 1, 1, -1}, {-1, 1, 1, -1, -1}},    // square
        {4, {-1, 0, 1, -1}, {-0.5f, 1, -0.5f, -0.5f}},  // triangle
        {5, {-1, 0, 1, 0, -1}, {0, 1, 0, -1, 0}},       // diamond
        {5, {-1, 1, 0, -1, 1}, {-1, 1, 0, 1, -1}},      // diagonal cross
        {5, {-1, 1, 0, 0, 0}, {0, 0, 0, 1, -1}},        // plus
        {11,
         {-1, 1, 0, 0, 0, 0, -0.7f, 0.7f, 0, -0.7f, 0.7f},
         {0, 0, 0, 1, -1, 0, -0.7f, 0.7f, 0, 0.7f, -0.7f}},  // star
    };
    const Shape &s = SHAPES[(type >= 0 && type <= 4) ? type : 5];
    // Entries beyond the count are the zero-filled rest of the initialiser.
    for (int i = 0; i < MARKER_POINTS; ++i) {
        xs[i] = s.x[i];
        ys[i] = s.y[i];
    }
    *n_points = s.count;
}

void Get_Marker_Outline(const int32_t rect[4], int type, float dx[MARKER_POINTS],
                        float dy[MARKER_POINTS], int *n_points)
{
    float unit_x[MARKER_POINTS], unit_y[MARKER_POINTS];
    Get_Marker_Shape(unit_x, unit_y, type, n_points);
    // Half-size from the larger side of the rectangle, rounded down to an even pixel count.
    const float sx =
        static_cast<float>(std::abs(rect[RIGHT] - rect[LEFT])) * MARKER_SIZE_FACTOR * marker_aspect;
    const float sy =
        static_cast<float>(std::abs(rect[TOP] - rect[BOTTOM])) * MARKER_SIZE_FACTOR * marker_aspect;
    float s = (sx > sy) ? sx : sy;
    s = std::floor(s);
    if (std::fmod(s, 2.0f) != 0.0f)
        s = s + 1.0f;
    const float half = static_cast<float>(Round_To_Int(s));
    for (int k = 0; k < MARKER_POINTS; ++k) {
        dx[k] = half * unit_x[k];
        dy[k] = half * unit_y[k];
    }
}

void Plot_Markers(const float *x, const float *y, int n, int colour, int type)
{
    if (n < 1 || !x || !y)
        return;
    const int saved_colour = Get_Colour();
    Set_Colour(colour);
    std::vector<float> xc = copy_or_exit(x, n);
    std::vector<float> yc = copy_or_exit(y, n);
    Begin_Plot_Transform(xc.data(), yc.data(), n);

    float dx[MARKER_POINTS], dy[MARKER_POINTS];
    int points = 0;
    Get_Marker_Outline(Get_Current_Window().inner_rect, type, dx, dy, &points);

    Set_Line_Style(0, 1);
    for (int i = 0; i < n; ++i) {
        Move_To_World(xc[i], yc[i]);
        Draw_Polyline_Rel_Pixel(dx, dy, points);
    }
    End_Plot_Transform();
    Set_Colour(saved_colour);
}

void Fill_Ellipse_World(float x, float y, float radius, int colour)
{
    const Window_Record &w = Get_Current_Window();
    const float *r = w.inner_world;
    const int32_t *ir = w.inner_rect;
    const float world_w = r[X1] - r[X0], world_h = r[Y1] - r[Y0];
    const int pixel_w = ir[RIGHT] - ir[LEFT], pixel_h = ir[BOTTOM] - ir[TOP];
    // Without a span on both axes there is no scale to size the ellipse with.
    if (world_w == 0.0f || world_h == 0.0f || pixel_w == 0 || pixel_h == 0)
        return;
    const float ux = world_w / static_cast<float>(pixel_w);
    const float uy = world_h / static_cast<float>(pixel_h);
    const int cx = Truncate_To_Int(static_cast<float>(ir[LEFT]) + (x - r[X0]) / ux);
    const int cy = Truncate_To_Int(static_cast<float>(ir[BOTTOM]) - (y - r[Y0]) / uy);
    const int rx = Truncate_To_Int(radius / ux);
    const int ry = Truncate_To_Int(radius / uy);
    GrFilledEllipse(cx, cy, rx, ry, colour);
}
