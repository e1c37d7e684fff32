// World ranges of the windows and the selection of a window's viewport and world for drawing,
// with the safe numeric functions (power, logarithms, decades) the axis modules share.
//
// Works on the current record of `window_table` (graphics/windows.h): `inner_world` is the
// plot-area range, `outer_world` the same widened by the margins so that both put a world point
// on the same pixel. Logarithmic axes keep decade bounds as plain values (0.1, 1000).
// Failure: nothing is reported. A zero span on an axis is ignored (that axis keeps its range),
// margins that leave no plot area give an outer range equal to the inner one, and zero or
// negative logarithm arguments count as SAFE_LOG_FLOOR, so no division by zero reaches a
// pixel conversion.
#ifndef ZOBE_GRAPHICS_RANGES_H
#define ZOBE_GRAPHICS_RANGES_H

// The smallest argument of the logarithms and the smallest base of the power function.
constexpr float SAFE_LOG_FLOOR = 1e-16f;

// Viewport and world selection (window numbers outside the table are ignored).
void Apply_Window_World();  // Set_World(current outer_world)
void Select_Outer_Viewport(int window);
void Select_Inner_Viewport(int window);
void Select_Inner_Window(int window);  // inner viewport, inner world
void Select_Outer_Window(int window);  // outer viewport, outer world

// 0 when base < SAFE_LOG_FLOOR, else base ^ exponent.
float Compute_Safe_Pow(float base, float exponent);
// log10 of max(x, SAFE_LOG_FLOOR), rounded to single precision (0 gives -16).
float Compute_Safe_Log10(float x);
float Compute_Safe_Log(float x);
// floor(Compute_Safe_Log10(|x|)): 0.00001 is in decade -5, 0 in decade -16.
int Get_Decade(float x);

// Plot-area range of the current window as given, outer range by the margin extension.
void Set_Axis_Range(float x0, float y0, float x1, float y1);
// One axis, the other kept; clears (linear) or sets (logarithmic) the axis's log flag.
// The logarithmic setters first widen the bounds to whole decades.
void Set_Lin_X_Range(float x0, float x1);
void Set_Lin_Y_Range(float y0, float y1);
void Set_Log_X_Range(float x0, float x1);
void Set_Log_Y_Range(float y0, float y1);

#endif
