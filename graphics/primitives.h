// Drawing primitives of the drawing layer: colours, line and fill styles, moves and lines in
// pixel, plot and world coordinates, polylines, rectangles, polygons, pie slices, clearing.
//
// Every operation acts on `drawing_state` (graphics/draw_state.h) and hands its drawing to the
// devices that are on (graphics/device.h): the screen gets device pixels (viewport pixels plus
// the viewport origin, rounded), a plotter plot coordinates unrounded. While the screen output
// is on, Get_Colour and Get_Fill_Style answer with the layer's values, otherwise a plotter that
// is on answers. None reports a failure: bad styles, patterns and point counts are limited or
// ignored, never read out of bounds.
#ifndef ZOBE_GRAPHICS_PRIMITIVES_H
#define ZOBE_GRAPHICS_PRIMITIVES_H

// Colours and styles.
void Set_Colour(int colour);
int Get_Colour();
void Set_Background(int colour);
int Clip_Colour(int colour);
void Set_Line_Style(int style, int width);     // styles 0 solid, 1 dotted, 2 dash-dot, 3 dashed
void Set_Fill_Style(int pattern, int colour);  // patterns 0 ... 11
void Get_Fill_Style(int *pattern, int *colour);

// Moves and lines.
void Move_To_Pixel(int x, int y);
void Move_Rel_Pixel(int dx, int dy);
void Draw_Line_To_Pixel(int x, int y);
void Move_To_Plot(float x, float y);
void Move_Rel_Plot(float dx, float dy);
void Draw_Line_To_Plot(float x, float y);
void Draw_Line_To_Plot_Int(int x, int y);
void Draw_Line_Rel_Plot(float dx, float dy);
void Move_To_World(float x, float y);
void Move_Rel_World(float dx, float dy);
void Draw_Line_To_World(float x, float y);
void Draw_Line_Rel_World(float dx, float dy);

// Polylines (n below 1 does nothing).
void Draw_Polyline_World(const float *x, const float *y, int n);
void Draw_Polyline_Rel_World(const float *dx, const float *dy, int n);
void Draw_Polyline_Rel_Pixel(const float *dx, const float *dy, int n);  // screen only

// Areas.
void Fill_Rect(float x0, float y0, float x1, float y1);
void Draw_Rect(float x0, float y0, float x1, float y1);
void Fill_Box_World(float x, float y, float height, float width, int colour, int pattern);
void Fill_Polygon_World(const float *x, const float *y, int unused_a, int unused_b, int n);
// A slice from start to end degrees (counter-clockwise from the x axis), filled with the fill
// bitmap of the last Set_Fill_Style on the screen and the fill style on a hard copy.
void Draw_Pie(float x, float y, float start, float end, float radius, float aspect);
void Clear_Viewport();

// Adapter utilities.
int Is_Monochrome();
int Is_Adapter_Known();
[[noreturn]] void Exit_No_Adapter();

#endif
