// The HP-GL back end of the hard-copy device: HP-GL commands for a pen plotter, or for a PCL
// printer that the same stream first switches into its HP-GL/2 mode. Which commands each drawing
// operation sends is decided in plotter_ops; here are the command syntax, the
// initialisation with its limits query and page window, pen bookkeeping, character size and
// label offsets, fill types, the serial handshake and the PCL sequences of the printer.
//
// Commands run on without separator: a mnemonic, a blank, command numbers joined by "," and ";"
// ("PA 100,2.50;"); pen and speed numbers as integers ("SP 3;"); a label "LB ", the text, ETX
// and ";" (an ETX inside the text is dropped, as it would end the label early). Coordinates of
// `plot_window` and `hard_limits` are plotter units (plotter 10365 x 7962, printer 11176 x 8636).
// Keeps `pen_up`, `plot_window`, `hard_limits`, `label_vertical` and `hpgl2_printer` of
// `plot_device`. Nothing fails: a device that does not answer a query leaves the stored limits
// in force (after the pause of the serial-line query), and the error query reads 0.
#ifndef ZOBE_GRAPHICS_HARDCOPY_HPGL_OUTPUT_H
#define ZOBE_GRAPHICS_HARDCOPY_HPGL_OUTPUT_H

#include <initializer_list>
#include <string>

// How long the limits query waits for the device's reply on the serial line.
enum { HPGL_QUERY_WAIT_MS = 4500 };

// One command with its numbers.
void Send_Hpgl_Command(const char *mnemonic, std::initializer_list<float> numbers);
// "PU;" only when the pen is down, "PD;" only when it is up.
void Hpgl_Pen_Up();
void Hpgl_Pen_Down();
// Pen up, then "SP pen;" (current_pen is the caller's).
void Select_Hpgl_Pen(int pen);

// "IN;", "RO 90;" when rotate is nonzero, the limits query into hard_limits, the page window.
void Init_Hpgl_Plotter(float fx1, float fy1, float fx2, float fy2, int rotate);
// "OH;"; on the serial line (not the file alone, not the printer) the pause and the reply.
// Without a reply of four numbers the limits are plot_window's (x and y exchanged on a turned
// page). plot_window becomes the limits shrunk by 5 units; the outputs keep them unshrunk.
void Query_Hpgl_Limits(float *x1, float *y1, float *x2, float *y2);
// plot_window = the values rounded down; "IP x1,y1,x2,y2;" with the values as given.
void Set_Hpgl_P1P2(float x1, float y1, float x2, float y2);
// P1/P2 from page fractions of hard_limits' size, each cut towards zero, measured from 0.
void Set_Hpgl_Page_Window(float fx1, float fy1, float fx2, float fy2);
// Mode 1: XON/XOFF and one device-control command; other modes: hardware flow and three.
void Handshake_Plotter(int mode);
// "OE;" straight to the serial line; the reply as an integer, 0 without one.
int Query_Hpgl_Error();
void Set_Hpgl_Velocity(int velocity);
// Splits text at separator into reals (each read as far as it makes a number) into values, at
// most max of them; an empty field ends the parsing. Returns how many were stored.
int Parse_Reply_Numbers(const std::string &text, char separator, float *values, int max);

// "DI", "SI" and "CS" of a character style: width 0.15 and height 0.2 cm per size unit, scaled
// by the share of the hard limits that P1/P2 span.
void Set_Hpgl_Char_Style(int font, int direction, int size);
// "CP spaces,lines;" that aligns a label, in character cells.
void Offset_Hpgl_Label(const std::string &text);
// The offset, then "LB ", the text without ETX, ETX and ";".
void Draw_Hpgl_Label(const std::string &text);
// "FT t,4,angle;" of fill types 1 ... 11 (fill_table); other types send nothing.
void Set_Hpgl_Fill(int type);

// The PCL printer in HP-GL/2 mode. Begin takes the back end to HP-GL (a PostScript hard copy
// before it leaves its flag set otherwise), resets the printer, sets a landscape Letter page
// with a 10.5 x 8 inch picture frame and enters HP-GL/2; Eject ejects the page and comes back;
// End leaves HP-GL/2 and resets the printer.
void Begin_Hpgl2_Printer(int port);
void End_Hpgl2_Printer();
void Eject_Hpgl2_Page();
int Is_Hpgl2_Printer();

#endif
