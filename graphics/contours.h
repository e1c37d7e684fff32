// Contour plots of the current window: the iso-lines of a regular grid of values over its plot
// area at evenly stepped levels, and their level legend.
//
// Grid: rows x cols reals in row order, node (c, r) at grid[r * cols + c], lying at the world
// point (x0 + c * dx, y0 + r * dy) of the plot area's range (x0, y0, x1, y1), with
// dx = (x1 - x0) / (cols - 1) and dy = (y1 - y0) / (rows - 1): row 0 along the bottom edge.
// Levels: min + step, min + 2 step, ... (repeated single-precision addition) while at most the
// grid's max, the first level always; Get_Contour_Levels makes them for the plot and the legend
// alike, so a caller sizes its colour and style arrays (one entry per level) from its count.
// Owns nothing. Draws through the drawing layer, so a hard copy gets it too.
// Failure: fewer than 2 rows or columns, a grid that is not finite at its extremes, or a step
// that is not positive and finite give no levels and draw nothing; a step too small to change a
// level ends the levels there, and they stop at MAX_CONTOUR_LEVELS. The legend's allocations
// that fail print "OUT OF MEMORY\n" on standard output and end the program with status 1.
#ifndef ZOBE_GRAPHICS_CONTOURS_H
#define ZOBE_GRAPHICS_CONTOURS_H

#include <vector>

enum { MAX_CONTOUR_LEVELS = 1000 };

// The contour levels of the grid (empty when there is nothing to draw).
std::vector<float> Get_Contour_Levels(const float *grid, int rows, int cols, float step);
// Level k in colours[k] and dash style styles[k]; ends with the window's outer viewport and
// world selected, the colour and dash style of the last level in force.
void Plot_Contours(const float *grid, int rows, int cols, float step, const int *colours,
                   const int *styles);
// The level legend of the contours, with line samples.
void Draw_Contour_Legend(const float *grid, int rows, int cols, float step, const int *colours,
                         const int *styles);
// 1 and the world point where the level crosses the grid edge from node (c0, r0) to (c1, r1),
// both ends included (a flat edge at the level gives its first node), else 0 with *x, *y
// unchanged.
int Find_Contour_Crossing(const float *grid, int cols, int c0, int r0, int c1, int r1, float x0,
                          float dx, float y0, float dy, float level, float *x, float *y);
// Smallest and largest of the rows x cols values (0 and 0 for an empty grid).
void Find_Min_Max_2D(const float *grid, int rows, int cols, float *min, float *max);

#endif
