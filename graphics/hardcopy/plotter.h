// The hard-copy device: its state record `plot_device`, the output channel every command leaves
// through (a text file, the serial line, or both, with an optional echo on standard output),
// the number format of commands, and the page size. The back ends that fill the channel are
// eps_output (PostScript) and hpgl_output (HP-GL); the drawing operations
// that choose between them are plotter_ops; the drawing layer reaches all of it through
// hardcopy.
//
// Owns `plot_device` (start values below: those of Reset_Plotter for an HP-GL plotter) and the
// output file. The file is a CR LF text file (core/textfile.h): each PostScript command is a
// line, HP-GL commands run on without separator, and Close_Plotter_File ends the file with a
// Ctrl-Z byte. Destinations: 0 the serial line (serial_line, which sends nothing), 1 the
// file, 2 both; other values send nowhere.
// The file replaces its target only when it is closed complete (core/textfile.h replacement):
// until then, and after any failure, the old file stays as it was.
// Failure: Open_Plotter_File and Close_Plotter_File return a negative cause (core/result.h) when
// the file cannot be opened or written; commands meant for a file while none is open are
// dropped, never written elsewhere.
// Numbers are written finite and bounded (Format_Command_Number), so no command can hold "nan".
#ifndef ZOBE_GRAPHICS_HARDCOPY_PLOTTER_H
#define ZOBE_GRAPHICS_HARDCOPY_PLOTTER_H

#include <string>

#include "core/result.h"

enum {
    PLOTTER_SERIAL = 0,    // destination: the serial line
    PLOTTER_FILE = 1,      // the file
    PLOTTER_BOTH = 2,      // file and serial line
    PLOTTER_NO_PEN = 128,  // current_pen before the first selection
    HPGL_MAX_PEN = 6,
    PS_MAX_PEN = 15,
    FILL_TYPES = 12  // fill types 0 (none), 1 (solid), 2 ... 11 (fill_table)
};

// The largest magnitude a command number is written with; beyond any page in any unit, and it
// keeps a number's text short.
constexpr float PLOT_NUMBER_LIMIT = 1.0e6f;

// HP-GL limits of the two devices, in plotter units.
constexpr float HPGL_PLOTTER_X = 10365.0f, HPGL_PLOTTER_Y = 7962.0f;
constexpr float HPGL2_PRINTER_X = 11176.0f, HPGL2_PRINTER_Y = 8636.0f;

struct Plot_Device {
    int hpgl2_printer = 0;  // PCL printer in HP-GL/2 mode; survives Reset_Plotter
    int postscript = 0;     // back end: 0 HP-GL, else PostScript
    int port = 0;
    int pen_up = 1;  // HP-GL pen state
    int echo = 0;
    int destination = PLOTTER_SERIAL;  // survives Reset_Plotter
    int max_pen = HPGL_MAX_PEN;
    int label_vertical = 0;  // HP-GL label direction
    int h_align = 0;         // 0 left, 1 centre, 2 right
    int v_align = 0;         // 0 base line, 1 middle, 2 top
    int fill_pen = 0;
    int fill_type = 0;
    int current_pen = PLOTTER_NO_PEN;
    int rotated = 0;
    int font = 0;            // PostScript font code
    int text_direction = 0;  // PostScript: 1 turns labels by 90 degrees
    int line_width = 1;
    int line_type = 0;
    int gsave_depth = 0;
    float plot_window[4] = {0, HPGL_PLOTTER_X, 0, HPGL_PLOTTER_Y};  // xmin, xmax, ymin, ymax
    float hard_limits[4] = {0, HPGL_PLOTTER_X, 0, HPGL_PLOTTER_Y};  // same order
    float page_area[4] = {0, 0, 0, 0};                              // fx1, fx2, fy1, fy2
    float scale_x = 0.8f, scale_y = 0.8f;
    float char_size = 1.0f;
    float ps_x = 0, ps_y = 0;  // PostScript current point
    float font_factor = 18.0f;
    std::string command_buffer;  // device replies
    std::string file_name;       // for the EPS title
};
extern Plot_Device plot_device;

// Every field but hpgl2_printer, destination, command_buffer and file_name back to its start
// value; the window and limits are the printer's while hpgl2_printer is set.
void Reset_Plotter();

// The channel. Open_Plotter_File closes a file still open (Ctrl-Z and all) before it opens the
// new one, a replacement of the file at path; it stores the destination whatever the outcome.
// Returns RESULT_OK, or RESULT_CANNOT_OPEN when the file may not be replaced or cannot be
// created. Close_Plotter_File sets the destination to 0, writes the Ctrl-Z, closes and puts the
// file in place; returns RESULT_OK, or RESULT_CANNOT_WRITE when a write failed (also earlier
// ones), the file was spoilt or no file was open (the target as it was).
int Open_Plotter_File(const char *path, int destination);
int Close_Plotter_File();
// Marks the open file as not to be kept (a hard copy in it was refused): its close abandons it.
void Spoil_Plotter_File();
// 1 while a file is open.
int Is_Plotter_File_Open();
// One command: to the file (a PostScript command as a line), to the serial line, and echoed
// with a line end on standard output while echo is on.
void Send_Plotter_Command(const std::string &text);

int Get_Plotter_Destination();
void Set_Plotter_Destination(int destination);
int Get_Plotter_Port();
void Set_Plotter_Port(int port);
// Sets the back end and max_pen (15 on PostScript, 6 on HP-GL).
void Set_Plotter_Postscript(int postscript);
void Set_Plotter_Max_Pen(int pen);
void Enable_Plotter_Echo();
void Disable_Plotter_Echo();
int Is_Plotter_Postscript();
int Get_Plotter_Pen();
void Get_Plotter_Fill(int *type, int *pen);
void Get_Plotter_Window(float *xmin, float *ymin, float *xmax, float *ymax);
// The same on HP-GL; on PostScript the outputs are left untouched.
void Get_Hpgl_Window(float *xmin, float *ymin, float *xmax, float *ymax);
// Page in user units: PostScript 612 x 792 and HP-GL 640 x 483, each times its fraction of the
// drawing area, exchanged on a turned page, rounded down.
void Get_Plotter_Page_Size(int *width, int *height);
// 1 when a page area of these fractions holds at least one user unit each way on the back end
// (Get_Plotter_Page_Size gives no zero side), so a page fit can scale onto it; 0 for an area
// of zero size or fractions that are not finite.
int Is_Page_Area_Usable(int postscript, float fx1, float fy1, float fx2, float fy2);

// A number of a command: "%.0f" when the value lies less than 0.00001 above a whole number, else
// "%.2f" (45, -90, 0.25, 0.20, 3.00 for a millionth below 3). Not-a-number is written 0 and a
// value beyond PLOT_NUMBER_LIMIT as that limit; callers skip a drawing whose coordinates are not
// finite, so these stand-ins only guard the text.
std::string Format_Command_Number(float value);
// 1 when every one of the n values is finite.
int Are_Plot_Numbers_Finite(const float *values, int n);

// The pause of the HP-GL limits query. Tests hand in their own (nullptr: the system's Pause_Ms).
void Set_Plotter_Pause(void (*pause)(int ms));
void Pause_Plotter(int ms);

#endif
