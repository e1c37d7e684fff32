// Automatic axis ranges: the extremes of a data set turned into a rounded range and a fine tick
// step, and a complete pair of axes for a data set in one call. Single precision throughout.
//
// Owns nothing. Failure: nothing is reported; a flat data set gives a range of zero span, which
// the range setters ignore and the tick loops end on (axes.h); n below 1 draws nothing.
#ifndef ZOBE_GRAPHICS_AUTORANGE_H
#define ZOBE_GRAPHICS_AUTORANGE_H

// On entry *lo and *hi hold the smallest and largest value (lo <= hi); on return the rounded
// range ends and *step a tick step meant to be labelled every 10 or 20 ticks.
void Round_Nice_Range(float *lo, float *hi, float *step);
// Sets the current window's ranges and crossing from the n points and draws both axes with
// ticks and number labels; a nonzero at_min puts the crossing at the range minima.
void Draw_Auto_Axes(const float *x, const float *y, int n, int at_min);

#endif
