// The window table: numbered rectangular panels of the graphics screen, each with a plot area
// cut off by four margins and its own world ranges; defining, selecting and margining windows,
// their world ranges and the viewport/world selection for drawing; clearing, filling and
// outlining them; and the small shared utilities of the plot routines (pair sort, minimum and
// maximum, rectangle setter).
//
// Owns `window_table` (MAX_WINDOWS records, all zero at start) and `current_window` (0 at start,
// changed only by Define_Window and Select_Window, so always a valid index). Pixel rectangles
// are left, bottom, right, top (device pixels, y down, so bottom > top); world rectangles are
// x0, y0, x1, y1 (y up). `inner_world` is the plot-area range, `outer_world` the same widened by
// the margins so that both put a world point on the same pixel; logarithmic axes keep decade
// bounds as plain values (0.1, 1000). Draw_Window_Bevel and Frame_Plot_Area draw with the kit,
// screen only; the rest goes through the drawing layer.
// Failure: a window number outside 0 ... MAX_WINDOWS - 1 is ignored (nothing read or written;
// Get_Window_Rect then gives zeros). A zero span on an axis is ignored (that axis keeps its
// range) and margins that leave no plot area give an outer range equal to the inner one, so no
// division by zero reaches a pixel conversion. The only fatal path is a scratch array that
// cannot be had (Alloc_Float_Vector): "OUT OF MEMORY\n" on standard output, exit status 1.
#ifndef ZOBE_GRAPHICS_WINDOWS_H
#define ZOBE_GRAPHICS_WINDOWS_H

#include <cstdint>
#include <vector>

enum { MAX_WINDOWS = 100, MAX_CLICK_REGIONS = 20 };

struct Window_Record {
    float outer_world[4];   // x0, y0, x1, y1 of the whole window (derived)
    float inner_world[4];   // x0, y0, x1, y1 of the plot area
    float margin[4];        // left, bottom, right, top, fractions of the outer size
    int32_t inner_rect[4];  // plot area: left, bottom, right, top
    int32_t outer_rect[4];  // whole window: left, bottom, right, top
    uint8_t x_log;          // 1: logarithmic x axis
    uint8_t y_log;
    int32_t x_ticks, y_ticks;  // tick counts of the last tick drawing (axes.h)
    float y_axis_x, x_axis_y;  // where the axes cross
    float x_label_spacing, y_label_spacing;
    float x_step, y_step;                       // tick steps of the last tick drawing
    int32_t clickable;                          // 1: takes part in Find_Hit_Window (cursor.h)
    int32_t region_id[MAX_CLICK_REGIONS];       // -1: free slot
    int32_t region_rect[MAX_CLICK_REGIONS][4];  // left, bottom, right, top
};

extern Window_Record window_table[MAX_WINDOWS];
extern int32_t current_window;

// 1 when window is a valid index of window_table.
int Is_Window_Number(int window);
// The record of current_window; the library's own modules reach the current window through it.
Window_Record &Get_Current_Window();

// Defines the window from the device rectangle (x0, y0) top left to (x1, y1) bottom right and
// makes it current: linear axes, both worlds 0 ... 1000 (outer widened by the margins it
// holds), viewport = the outer rectangle. Margins, click state and axis fields are kept.
void Define_Window(int x0, int y0, int x1, int y1, int window);
// The same with the corners as fractions of the device size, y from the top.
void Define_Window_Frac(float x0, float y0, float x1, float y1, int window);
// Stores the margins (argument order left, top, right, bottom) and recomputes the inner
// rectangle; worlds, current window and viewport stay.
void Set_Margins(int window, float left, float top, float right, float bottom);
// Makes the window current and selects its outer rectangle as viewport (world unchanged).
void Select_Window(int window);
// The outer rectangle (left, bottom, right, top).
void Get_Window_Rect(int window, int rect[4]);
// Only the value 1 makes an axis logarithmic.
void Set_Log_Scales(int x_log, int y_log);
// World range of the current window's plot area, per axis through the linear or the
// logarithmic setter by the window's flags. Viewport and drawn world unchanged.
void Set_Window_World(float x0, float y0, float x1, float y1);

// Plot-area range of the current window as given, outer range by the margin extension.
void Set_Axis_Range(float x0, float y0, float x1, float y1);
// One axis, the other kept; clears (linear) or sets (logarithmic) the axis's log flag.
// The logarithmic setters first widen the bounds to whole decades.
void Set_Lin_X_Range(float x0, float x1);
void Set_Lin_Y_Range(float y0, float y1);
void Set_Log_X_Range(float x0, float x1);
void Set_Log_Y_Range(float y0, float y1);

// Viewport and world selection (window numbers outside the table are ignored).
void Apply_Window_World();  // Set_World(current outer_world)
void Select_Outer_Viewport(int window);
void Select_Inner_Viewport(int window);
void Select_Inner_Window(int window);  // inner viewport, inner world
void Select_Outer_Window(int window);  // outer viewport, outer world

// Outline of the whole window in the current viewport.
void Draw_Window_Border(int colour);
// Raised edges on the outer rectangle: style[1] top and left, style[2] bottom and right.
void Draw_Window_Bevel(const int style[3]);
// Solid fill of the current viewport inside its one-pixel edge.
void Fill_Viewport(int colour);
// Solid fill of the plot area but its leftmost column and bottom row; viewport left outer.
void Fill_Plot_Area(int colour);
// Clears the current viewport to black.
void Clear_Window();
// Fill_Plot_Area in the drawing layer's background colour.
void Clear_Plot_Area();
// Box on the edges of the plot area, screen only; viewport left outer.
void Frame_Plot_Area(int colour);

// Stores (x0, y1, x1, y0): a top-left/bottom-right pair as left, bottom, right, top.
void Set_Rect_LBRT(int rect[4], int x0, int y0, int x1, int y1);
// Stable sort of the n pairs (a[i], b[i]) by a; ascending 0 gives descending order with equal
// keys in reverse input order. n below 2 changes nothing.
void Sort_Pairs(float *a, float *b, int n, int ascending);
void Sort_By_X(float *x, float *y, int n, int ascending);
void Sort_By_Y(float *x, float *y, int n, int ascending);
// n zero-filled reals for the plot routines' copies and scratch arrays. Out of memory (or a
// negative n) ends the program: "OUT OF MEMORY\n" on standard output, status 1.
std::vector<float> Alloc_Float_Vector(int n);
// Smallest and largest of v[0] ... v[n - 1]; n below 1 gives 0 and 0 (nothing is read).
void Find_Min_Max(const float *v, int n, float *min, float *max);

#endif
