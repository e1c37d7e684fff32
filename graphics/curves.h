// Data plots of the current window: polylines, bars, range marks and marker symbols drawn from
// the caller's arrays into the plot area (logarithmic axes honoured), and a filled ellipse at a
// world point.
//
// Owns `marker_aspect` (1.0 at start). The caller's arrays are never changed: every plot works
// on private copies that the plot transform (axes.h) may turn into logarithms. A plot ends with
// the outer viewport and world selected and the drawing colour restored; curves leave line style
// 0, markers solid, bars their fill style. Markers and the ellipse go to the screen only.
// Failure: a count below 1 draws nothing and allocates nothing; a failed copy allocation prints
// "OUT OF MEMORY\n" on standard output and ends the program with status 1 before drawing.
#ifndef ZOBE_GRAPHICS_CURVES_H
#define ZOBE_GRAPHICS_CURVES_H

#include <cstdint>

enum { MARKER_POINTS = 11 };
constexpr float MARKER_SIZE_FACTOR = 0.015f;

extern float marker_aspect;

// Polyline through (x[i], y[i]); a null x stands for x[i] = i.
void Plot_Curve(const float *x, const float *y, int n, int colour, int style);
void Plot_Curve_Index(const float *y, int n, int colour, int style);
// One bar per point from the base line (0 brought into the value range) to the value: vertical
// 1 bars at x[i] of height y[i], any other value bars at y[i] of length x[i]; align 0, 1, 2 puts
// the bar's start, centre or end at the position (other values count as 0).
void Plot_Bars(const float *x, const float *y, int n, float width, int colour, int pattern,
               int align, int vertical);
// The bar drawers of Plot_Bars, on data already transformed, in the plot-area world.
void Draw_Vertical_Bars(const float *x, const float *y, int n, float width, int colour, int pattern,
                        int align);
void Draw_Horizontal_Bars(const float *x, const float *y, int n, float width, int colour,
                          int pattern, int align);
// Two caps of length width per point: x_range 0 a range along y (caps at y = b[i] and c[i],
// centred on x = a[i]); otherwise along x (caps at x = a[i] and c[i], centred on y = b[i]).
void Plot_Range_Marks(const float *a, const float *b, const float *c, int n, float width,
                      int colour, int x_range);

// The base line of bars over the value range a ... b: 0 brought into the range (a when both
// ends are positive, b when both are negative; 0 for a reversed range straddling 0).
float Get_Bar_Base(float a, float b);

void Set_Marker_Aspect(float aspect);
// Unit outline (-1 ... 1, y up) of marker type 0 square, 1 triangle, 2 diamond, 3 cross,
// 4 plus, any other star; all MARKER_POINTS entries set (0 beyond the point count).
void Get_Marker_Shape(float xs[MARKER_POINTS], float ys[MARKER_POINTS], int type, int *n_points);
// The pixel outline of a marker type sized from a pixel rectangle (left, bottom, right, top):
// s = the larger of its width and height times MARKER_SIZE_FACTOR * marker_aspect, rounded
// down and made even; offsets Round_To_Int(s) times the unit outline, y up. Plot_Markers sizes
// from the plot area, the legends from the whole window.
void Get_Marker_Outline(const int32_t rect[4], int type, float dx[MARKER_POINTS],
                        float dy[MARKER_POINTS], int *n_points);
void Plot_Markers(const float *x, const float *y, int n, int colour, int type);
// Filled ellipse on the screen at a world point of the plot area, radius in world units per
// axis; nothing when the plot area has no world or pixel span.
void Fill_Ellipse_World(float x, float y, float radius, int colour);

#endif
