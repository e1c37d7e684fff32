// The drawing operations of the hard-copy device: the start of a page with its back end and
// drawing area, and every operation the drawing layer's hard-copy bridge (hardcopy.h)
// calls, each sending its commands to the back end in force, PostScript (eps_output.h)
// or HP-GL (hpgl_output.h).
//
// Coordinates are the device's user units, set by Set_Plotter_Scale; the HP-GL clip window alone
// is in plotter units. The operations neither clip nor transform. Pens: HP-GL pen numbers, on
// PostScript gray levels; a pen above max_pen counts as max_pen. A page is driven in this order:
// Open_Plotter_File, (Begin_Hpgl2_Printer), Reset_Plotter, Begin_Plotter, (Handshake_Plotter),
// Set_Plotter_Scale, drawing, End_Plotter_Page per page, Set_Plotter_Pen(0),
// (End_Hpgl2_Printer), Restore_Plotter_State, Close_Plotter_File.
// Failure: nothing is reported. An operation whose coordinates are not all finite sends nothing
// and changes nothing (one "nan" would cost the whole PostScript page); a scale over no span and
// a fill type beyond the table are refused the same way.
#ifndef ZOBE_GRAPHICS_HARDCOPY_PLOTTER_OPS_H
#define ZOBE_GRAPHICS_HARDCOPY_PLOTTER_OPS_H

#include <string>

// Back end (postscript nonzero: PostScript), drawing area as fractions of the page from its lower
// left corner, page turned by 90 degrees when rotate is nonzero; starts the page (the EPS header
// reaches the file only when it is open before).
void Begin_Plotter(int port, int postscript, float fx1, float fy1, float fx2, float fy2,
                   int rotate);
// The user-unit range of the drawing area.
void Set_Plotter_Scale(int x1, int y1, int x2, int y2);
void Set_Plotter_Pen(int pen);
void Move_Plotter_Pen(float x, float y);
void Draw_Plotter_Line(float x, float y);
void Move_Plotter_Pen_Rel(float dx, float dy);
void Draw_Plotter_Line_Rel(float dx, float dy);
void Set_Plotter_Line_Style(int type, int width);
// 0 left, 1 centre, 2 right; 0 base line, 1 middle, 2 top.
void Set_Plotter_Label_Align(int horizontal, int vertical);
// direction 0 horizontal, 1 vertical.
void Set_Plotter_Char_Style(int font, int direction, int size);
void Offset_Plotter_Label(const std::string &text);
// The text at the pen's current point.
void Draw_Plotter_Label(const std::string &text);
void Set_Plotter_Clip(float x1, float y1, float x2, float y2);
void Draw_Plotter_Rect(float x1, float y1, float x2, float y2);
void Fill_Plotter_Rect(float x1, float y1, float x2, float y2);
// Angles in degrees counter-clockwise from the x axis.
void Draw_Plotter_Wedge(float x, float y, float radius, int start, int sweep, int filled);
void Fill_Plotter_Wedge(float x, float y, float radius, int start, int sweep);
// type 1 solid, 2 ... 11 hatches (HP-GL only; PostScript fills nothing for them), 0 no fill;
// a negative type changes nothing, a type beyond 11 counts as no fill.
void Set_Plotter_Fill(int type, int pen);
void End_Plotter_Page();
// Closes every open PostScript graphics-state save.
void Restore_Plotter_State();

#endif
