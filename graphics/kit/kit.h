// The graphics kit: the screen every drawing of the suite lands on.
//
// The screen is a framebuffer of palette indices (one byte a pixel) with a palette of 256
// cells; changing a cell recolours what is already drawn. Coordinates are screen pixels,
// x right, y down, (0, 0) top left; rectangle corners are inclusive and may come in any
// order. Everything is clipped to the clip box; a colour that is not below GrNumColors()
// draws nothing. No call reports a failure except GrSetMode, which ends the program.
//
// Drivers: "sdl" shows the framebuffer in a window (the default when DISPLAY or
// WAYLAND_DISPLAY is set; when that display cannot be opened, the screen stays in memory),
// "memory" keeps it in memory only. GRX20DRV configures the kit,
// words separated by blanks, unknown or malformed words ignored:
//   sdl | memory     the driver
//   gw N, gh N       mode width and height (default 640 x 480, 8 ... 4096)
//   nc N             colour count (default 256, 2 ... 256)
//   snap DIR         write the screen as DIR/snap-NNNN.png (numbered on after the files
//                    already there) at every event wait, and after a change at a window key
//                    poll or wait, when graphics is left and at exit; DIR is made (with its
//                    parents) when missing, and a snapshot that cannot be saved is said once
//                    on standard error with the file and the cause
//   events FILE      event script for GrMouseGetEventT, one event a line:
//                      key CODE        CODE: a number (27, 0x14d), one character, or a
//                                      name: Escape Enter Backspace Tab Space Up Down Left
//                                      Right Home End PgUp PgDn Ins Del F1 ... F10
//                      click X Y [left|right|middle]    a button going down at (X, Y)
//                      release X Y [left|right|middle]  the button coming up
//                      move X Y                         the mouse moving
//                    blank lines, lines starting with # and lines of more than 254
//                    characters are skipped; when the script is used up every wait returns
//                    Escape. Without a script and without a window (memory) the waits take
//                    the console's keys, as a prompt does (a terminal, or the bytes of
//                    standard input), and Escape once its input has ended; with a window they
//                    do so too when standard input is no terminal (a window key counts as
//                    well), so piped bytes drive the screen.
#ifndef ZOBE_GRAPHICS_KIT_KIT_H
#define ZOBE_GRAPHICS_KIT_KIT_H

// ---- modes -------------------------------------------------------------------------------
enum Gr_Mode_Code { GR_default_text = 0, GR_default_graphics = 1 };

// Enters or leaves graphics. Entering clears the screen to colour 0, resets the palette
// (cell 0 black, 1..15 the PC colours, the rest black) and the clip box, and shows the
// window; leaving hides it. Returns 1. A window that cannot be opened ends the program with
// "GrSetMode: %s\n" on standard error and status 1 when GRX20DRV names "sdl"; when the
// display chose it (DISPLAY names no running server), the screen is kept in memory instead.
// The first graphics mode without a window says once on standard error that the screen is not
// shown and how "snap DIR" saves it.
int GrSetMode(int mode);
// 1 while a window shows the graphics screen; 0 in text mode and without a window, where a key
// wait that only lets the user look has nothing to show.
int Is_Screen_Shown();
// The one wait of a screen that is there only to be looked at (an end screen, a viewer). It
// waits only while a window shows the screen and standard input is a terminal: then it rings
// the bell when ring is 1, says in one line on standard error that a key in the window or at
// the terminal goes on, and takes that key whole. Otherwise it returns at once and reads
// nothing, so a batch run never stops there and piped input stays for the prompts after it.
// Returns 1 when it waited, 0 when not.
int Wait_For_Look(int ring);
int GrCurrentMode();  // 3 in text mode (80 x 25), 4 in graphics (0 to 3 are text modes)
int GrMaxX();         // GrScreenX() - 1
int GrMaxY();
int GrScreenX();
int GrScreenY();
int GrNumColors();
int GrBlack();  // palette index of black (0)
int GrWhite();  // palette index of white (15)

// ---- palette -----------------------------------------------------------------------------
// Components are 0 ... 255; above counts as 255, below as 0. Ignored when i is outside.
void GrSetColor(int i, int r, int g, int b);
void GrQueryColor(int i, int *r, int *g, int *b);  // 0, 0, 0 for a cell outside

// ---- clipping ----------------------------------------------------------------------------
void GrSetClipBox(int x0, int y0, int x1, int y1);  // limited to the screen
void GrResetClipBox();
void GrGetClipBox(int *x0, int *y0, int *x1, int *y1);

// ---- pixels, lines, boxes ----------------------------------------------------------------
void GrPlot(int x, int y, int c);
int GrPixel(int x, int y);  // the index at (x, y); 0 outside the screen (not clipped)
void GrLine(int x0, int y0, int x1, int y1, int c);

enum { GR_MAX_DASHES = 8 };
// A line's colour, width (lines are always one pixel wide) and dash pattern: dash_count run
// lengths in pixels, alternately drawn and skipped, restarting at every call; 0 runs: solid.
struct GrLineOption {
    int colour;
    int width;
    int dash_count;
    unsigned char dashes[GR_MAX_DASHES];
};
void GrCustomLine(int x0, int y0, int x1, int y1, const GrLineOption *option);

void GrBox(int x0, int y0, int x1, int y1, int c);
void GrFilledBox(int x0, int y0, int x1, int y1, int c);

// ---- patterns and areas ------------------------------------------------------------------
// An 8 x 8 bitmap: height rows (at most 8) of one byte, top row first, most significant bit
// leftmost; set bits in fg, clear bits in bg; tiled from the screen origin. A pattern of
// height 0 draws nothing.
struct GrPattern {
    int height;
    unsigned char rows[8];
    int fg;
    int bg;
};
void GrPatternFilledBox(int x0, int y0, int x1, int y1, const GrPattern *pattern);
// Even-odd fill of the closed polygon through n points (x, y).
void GrFilledPolygon(int n, const int points[][2], int c);
void GrPatternFilledPolygon(int n, const int points[][2], const GrPattern *pattern);

void GrFilledEllipse(int xc, int yc, int rx, int ry, int c);
enum { GR_ARC_STYLE_OPEN = 0, GR_ARC_STYLE_CLOSE_CHORD = 1, GR_ARC_STYLE_CLOSE_CENTER = 2 };
// A sector of the filled ellipse between the angles start and end, in tenths of a degree,
// counter-clockwise on the screen from the positive x axis; style 2 closes it through the
// centre (a pie slice), the other styles close it by the chord.
void GrFilledEllipseArc(int xc, int yc, int rx, int ry, int start, int end, int style, int c);
void GrPatternFilledEllipseArc(int xc, int yc, int rx, int ry, int start, int end, int style,
                               const GrPattern *pattern);

void GrClearContext(int c);  // fills the clip box
void GrClearScreen(int c);   // fills the whole screen, whatever the clip box

// ---- text --------------------------------------------------------------------------------
// The built-in font "pc8x14": fixed pitch, 8 x 14 cells, code page 437 shapes.
struct GrFontHeader {
    const char *name;
    int proportional;  // 0: fixed pitch
    int width;
    int height;
    int first_char;
    int char_count;
};
struct GrFont {
    GrFontHeader h;
    const unsigned char *bitmaps;  // char_count glyphs of height rows, one byte a row
};
const GrFont *GrDefaultFont();
// The text's top left cell corner at (x, y); fg on bg, bg -1 leaves the background.
void GrTextXY(int x, int y, const char *text, int fg, int bg);
int GrFontStringWidth(const GrFont *font, const char *text, int length, int type);
int GrFontStringHeight(const GrFont *font, const char *text, int length, int type);

// ---- events ------------------------------------------------------------------------------
enum {
    GR_EV_MOTION = 0x01,
    GR_EV_LEFT_DOWN = 0x02,
    GR_EV_LEFT_UP = 0x04,
    GR_EV_RIGHT_DOWN = 0x08,
    GR_EV_RIGHT_UP = 0x10,
    GR_EV_MIDDLE_DOWN = 0x20,
    GR_EV_MIDDLE_UP = 0x40,
    GR_EV_KEY = 0x80,
    GR_EV_BUTTON_DOWN = 0x2A,
    GR_EV_ANY = 0xFF
};
enum { GR_BUTTON_LEFT = 1, GR_BUTTON_RIGHT = 2, GR_BUTTON_MIDDLE = 4 };
// An extended key: GR_EXTENDED_KEY + its DOS scan code, the suite's one encoding (KEY_EXTENDED of
// core/keys.h, which the kit's bridge to the core holds it to).
enum { GR_EXTENDED_KEY = 0x100 };

struct GrMouseEvent {
    int flags;    // GR_EV_* bits
    int x, y;     // screen pixel of the mouse
    int buttons;  // GR_BUTTON_* bits held after the event
    int key;      // ASCII, or GR_EXTENDED_KEY + scan code
    int kbstat;   // shift 1, ctrl 4, alt 8
    long time;    // milliseconds since the kit started
};
// Waits for the next event whose flags meet the mask; timeout_ms < 0 waits without limit,
// otherwise a timeout gives flags 0. Takes the event script first; without a script the
// window's events when standard input is a terminal; else the console's keys (the window's
// keys among them; a timed wait only a key already waiting); Escape when the script is used up
// or no key can come any more, so a batch run never blocks.
void GrMouseGetEventT(int mask, GrMouseEvent *event, long timeout_ms);

// ---- kit services beyond the drawing calls -----------------------------------------------
// Re-reads GRX20DRV and starts from text mode (closing a window); tests use it to switch
// driver or script. The kit configures itself on first use otherwise.
void Reset_Kit();
const char *Get_Kit_Driver();  // "sdl" or "memory"
// Results of the kit's own calls (not the Gr... calls, which keep the graphics library's), in
// the suite's convention (core/result.h, whose values the kit's bridge checks these against):
// KIT_OK, or a negative cause.
enum {
    KIT_OK = 0,
    KIT_CANNOT_OPEN = -1,   // a window cannot be opened
    KIT_CANNOT_WRITE = -5,  // a file or a folder cannot be written
    KIT_NO_FOLDER = -10     // no snapshot folder is configured
};
// Writes the screen as an RGB PNG: KIT_OK, or KIT_CANNOT_WRITE.
int Write_Screen_Png(const char *path);
// The snapshot hook: writes the next numbered snapshot when a folder is configured.
// force 0 skips it when nothing changed since the last one. Returns the path or "".
const char *Take_Kit_Snapshot(int force);
// Presents the window and pumps its events when the timer is due (cheap otherwise).
void Service_Kit();
// Presents the window now and pumps its events (nothing with the memory driver).
void Present_Kit();
// Closes the window and writes the exit snapshot; registered as an exit cleanup.
void Close_Kit();

#endif
