// The PostScript back end of the hard-copy device: an EPSF-2.0 file with a header, a page set-up
// that places and scales the drawing area on a US Letter page (612 x 792 points, origin lower
// left), then one PostScript command per line. Which lines each drawing operation writes is
// decided in plotter_ops; here are the line formats, the header and page set-up, the
// label assembly and the count of open graphics-state saves (`gsave_depth`).
//
// Every line leaves through Send_Plotter_Command (plotter.h); numbers are command
// numbers (Format_Command_Number), each followed by a blank: "100 2.50 moveto". A pen p is the
// gray level (15 - p) / 15. Label texts are written between parentheses with "(", ")" and "\"
// escaped, so no label can end its string early or start a PostScript escape.
// Owns nothing beyond the fields of `plot_device` it keeps. Nothing fails.
#ifndef ZOBE_GRAPHICS_HARDCOPY_EPS_OUTPUT_H
#define ZOBE_GRAPHICS_HARDCOPY_EPS_OUTPUT_H

#include <initializer_list>
#include <string>

// One operator line: the numbers, each with a blank after it, then the operator name.
void Send_Ps_Operator(const char *op, std::initializer_list<float> numbers);

// The five header lines, only while the file is a destination. The BoundingBox runs from 0 0 to
// the upper right corner of the drawing area plus 1 point (on a turned page, where the area lies
// after the turn).
void Write_Ps_Header();
// Header, then the page set-up of the drawing area from (fx1, fy1); landscape exactly 1 turns
// the page. Needs scale_x, scale_y and page_area set (Begin_Plotter).
void Begin_Ps_Page(float fx1, float fy1, int landscape);

// "[1 3] 0" ... by line type; "[] 0" (solid) for 0 and every other value.
const char *Get_Ps_Dash_Pattern(int type);
// "Helvetica", "Times-Roman", "Symbol"; "Courier" for 0 and every other value.
const char *Get_Ps_Font_Name(int font);
// The text as a PostScript string body: "(", ")" and "\" preceded by "\".
std::string Escape_Ps_Text(const std::string &text);

// The label at the current point (ps_x, ps_y) in the font, size, direction and alignment kept
// in plot_device; gsave ... grestore around it, so nothing of it stays.
void Draw_Ps_Label(const std::string &text);
// The alignment moves of a label: height (v_align), then width (h_align).
void Offset_Ps_Label(const std::string &text);
// newpath, the rectangle x1,y1 -> x1,y2 -> x2,y2 -> x2,y1, closepath.
void Ps_Rect_Path(float x1, float y1, float x2, float y2);

// Hatch lines of a fill type over a rectangle, not clipped to it (no operation calls it: hatch
// fills draw nothing on PostScript). Sizes that are not finite or beyond PLOT_NUMBER_LIMIT draw
// nothing.
void Hatch_Ps_Area(float x1, float y1, float x2, float y2, int type, int pen);
// "#20" through the channel, then the reply of serial port 0 into reply.
void Query_Ps_Printer(std::string *reply);

// The line emitters.
void Ps_Newpath();
void Ps_Moveto(float x, float y);
void Ps_Lineto(float x, float y);
void Ps_Rmoveto(float dx, float dy);
void Ps_Rlineto(float dx, float dy);
void Ps_Arc(float x, float y, float r, float a1, float a2);
void Ps_Closepath();
void Ps_Stroke();
void Ps_Fill();
void Ps_Clip();
void Ps_Initclip();
void Ps_Gsave();     // gsave_depth + 1
void Ps_Grestore();  // only while gsave_depth > 0, then - 1
void Ps_Translate(float x, float y);
void Ps_Scale(float sx, float sy);
void Ps_Rotate(float a);
void Ps_Setlinewidth(float width);  // writes width / 5
void Ps_Setdash(int type);
void Ps_Setgray(int pen);  // writes (15 - pen) / 15
void Ps_Findfont(const char *name);
void Ps_Scalefont(float size);
void Ps_Setfont();
void Ps_Stringwidth(const std::string &text);
void Ps_Shift_Left_Half();
void Ps_Shift_Left_Full();
void Ps_Show(const std::string &text);
void Ps_Showpage();
void Ps_Initgraphics();

#endif
