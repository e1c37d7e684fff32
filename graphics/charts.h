// Bar and pie charts of the current window: several data series over common categories (stacked
// curves, stacked bars or grouped bars), a pie chart with value and percentage labels, exploded
// slices and an optional legend box, and that legend box.
//
// They draw through the drawing layer, so they also reach a hard copy. Owns nothing. Label texts
// come in slots of CHART_LABEL_SIZE characters (read up to the slot's end when a text fills it);
// numbers are formatted by Format_Tick_Label (labels.h).
// Failure: a count below 1 draws nothing; the bar chart's copies that cannot be had print
// "OUT OF MEMORY\n" on standard output and end the program with status 1. The pie chart draws
// only slices of a finite, non-negative value from a positive total of them, and skips a slice
// under one degree (it would otherwise wrap round into a near-full disc).
#ifndef ZOBE_GRAPHICS_CHARTS_H
#define ZOBE_GRAPHICS_CHARTS_H

enum { CHART_LABEL_SIZE = 80 };

// Chart modes.
enum { CHART_STACKED_CURVES = 0, CHART_STACKED_BARS = 1, CHART_GROUPED_BARS = 2 };

// n category positions x and m series of n values (series k at y[k * n]); colours and patterns
// per series (mode 0: line styles). width is the bar width in world units of the position axis;
// vertical 0 stands the bars along x (positions on the y axis). Stacked bars grow from the
// lower end of the value range, a negative value lowering the stack without drawing; grouped
// bars share the width of a category and grow from 0 brought into the value range. On a
// logarithmic axis the positions are transformed once; values are stacked as they are and only
// the bar ends are transformed. Other modes draw nothing. The drawing colour is restored; the
// outer viewport and world are selected at the end.
void Plot_Bar_Chart(const float *x, const float *y, int n, int m, int mode, float width,
                    const int *colours, const int *patterns, int vertical);

// n slices, 1 degree apart, counter-clockwise from 0 degrees, in the plot area of the current
// window, whose whole window must be the current viewport. Each slice is labelled outside its
// middle in its colour: legend 0 its name with the value text below, legend 1 the value text only
// and a legend box of the names beside the pie. The value text is the value (show_values 1), its
// percentage with one decimal and "%" (show_percent 1), or both with a blank between. A slice
// with explode[i] 1 moves out by explode_by[i] radii. Leaves the colour and fill style of the
// last slice drawn and the text alignment (0, 1), or (0, 0) after a legend box.
void Plot_Pie_Chart(const float *values, int n, const int *colours, const int *patterns,
                    const char names[][CHART_LABEL_SIZE], int legend, int show_values,
                    int show_percent, const int *explode, const float *explode_by);

// A framed box of n swatches (40 x 40 of 1000, in colours[i] with patterns[i]) and labels on the
// right of the current viewport, rows 500 / n apart on its 0 ... 1000 scale, which stays set;
// text alignment (0, 0).
void Draw_Box_Legend(const char labels[][CHART_LABEL_SIZE], int n, const int *colours,
                     const int *patterns);

#endif
