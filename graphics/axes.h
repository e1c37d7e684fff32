// Axes of the current window: axis lines with linear or logarithmic tick marks, grid lines, and
// the plot transform that turns data copies into logarithms on logarithmic axes.
//
// Draws only through the drawing layer, so everything also reaches a hard copy. Keeps the
// crossing, tick counts, steps and spacings in the current `Window_Record`, and owns the one
// pair `saved_outer_world` / `saved_inner_world` that Begin_Plot_Transform fills and
// End_Plot_Transform gives back (the two come in pairs, never nested).
// Mark k of a linear axis lies at crossing + k * step, formed in double precision, so long rows
// of marks keep their last one. Failure: nothing is reported; a step that is not positive, or
// so fine that an axis would get more than MAX_AXIS_MARKS marks, draws no marks (the axis line
// only), so a flat data range (zero span, step 0) always ends.
#ifndef ZOBE_GRAPHICS_AXES_H
#define ZOBE_GRAPHICS_AXES_H

#include <vector>

// log10 1 ... log10 10 to four decimals: where the marks of a decade cell stand.
extern const float LOG_TICK_TABLE[10];
extern float saved_outer_world[4];
extern float saved_inner_world[4];

// Most marks (ticks, grid lines or labels) one loop of an axis draws on either side of the
// crossing; a finer step is far below any pixel and is taken as no step. Long enough for a
// tick every 20 frames over the longest recordings (ZOBE_S's viewer draws such rows).
enum { MAX_AXIS_MARKS = 1000000 };
// Most decade lines or labels a logarithmic row draws: single precision holds far fewer
// decades, so only a tick count left by a linear tick drawing reaches it.
enum { MAX_DECADE_MARKS = 10000 };

// One row of mark positions of an axis (ticks, grid lines, labels), for the axis modules:
// anchor + direction * k * step for k = k_first, k_first + 1, ..., each formed in double and
// rounded to float, while it stays <= hi (direction 1) or >= lo (direction -1). With
// skip_outside set, positions not yet inside lo ... hi are left out (for drawers that drop them
// anyway). Empty for a step that is not positive and finite, or for a row of more than
// MAX_AXIS_MARKS; the row also ends where a position does not advance.
std::vector<float> List_Axis_Marks(float anchor, float step, int k_first, int direction, float lo,
                                   float hi, int skip_outside);

// Where the axes cross: the x of the y axis and the y of the x axis, in the window's world.
void Set_Axes_Cross(float x_of_y_axis, float y_of_x_axis);

// Axis line and ticks. inward 0: x ticks down, y ticks left; the linear drawers take any other
// value, the logarithmic ones only 1, as up and right.
void Draw_X_Ticks(float step, int inward);
void Draw_Y_Ticks(float step, int inward);
void Draw_Lin_X_Ticks(float step, int inward);
void Draw_Lin_Y_Ticks(float step, int inward);
void Draw_Log_X_Ticks(int inward);
void Draw_Log_Y_Ticks(int inward);
// A tick from (x, y) down by length when x lies within the plot area's x range (ends included).
void Draw_X_Tick_Mark(float x, float y, float length);
// A tick from (x, y) left by length when y lies within the plot area's y range.
void Draw_Y_Tick_Mark(float x, float y, float length);

// Grids in the current colour and line style, one line every ticks_per_line ticks; the ticks
// of an axis are drawn first.
void Draw_X_Grid(int ticks_per_line);
void Draw_Y_Grid(int ticks_per_line);
void Draw_Grid(int ticks_per_line);
void Draw_Lin_X_Grid(int ticks_per_line);
void Draw_Lin_Y_Grid(int ticks_per_line);
void Draw_Log_X_Grid(int ticks_per_line);
void Draw_Log_Y_Grid(int ticks_per_line);

// n reals from source to destination; nothing for n <= 0.
void Copy_Floats(const float *source, int n, float *destination);
// Saves the window's worlds, turns x and y (changed in place: pass copies) into logarithms on
// logarithmic axes and selects the plot area's viewport with its (transformed) world.
void Begin_Plot_Transform(float *x, float *y, int n);
// Gives back the saved worlds, then the outer viewport and world.
void End_Plot_Transform();

#endif
