// The graphics screen of the window manager and its text placement: Init_Graphics and
// Close_Graphics_Device start and end the graphics mode of the drawing layer; Open_Graphics
// switches to graphics, chooses the outputs and lays out windows 0 ... 10 as page-layout
// presets; Close_Graphics returns to text; the label operations put text at fixed places of the
// current window or at a world point of its plot area. The screen's own services (the bare mode
// switch, its size, its events, the look wait, snapshots) are offered here to the programs,
// which reach the graphics kit only through this layer.
//
// Owns `pie_aspect` (0 at start, set by Open_Graphics). Window positions of the label
// operations are on a 0 ... 1000 scale over the current viewport, x right, y up.
// Failure: nothing is reported; a mode that cannot be set ends the program inside the kit.
// The text alignment is (0, 1) after every label operation.
#ifndef ZOBE_GRAPHICS_SCREEN_H
#define ZOBE_GRAPHICS_SCREEN_H

// Vertical-to-horizontal factor of pie slices on the screen.
extern float pie_aspect;

// Preset windows laid out by Open_Graphics; window 10 is left current with the range 0 ... 100.
enum { PRESET_WINDOWS = 11 };

// Graphics mode of the drawing layer: the screen enters graphics (whatever `screen_on` holds;
// mode -1 keeps the kit's mode, font_spec is not read), the viewport size becomes the screen's
// largest pixel, the fill bitmap loses its rows, the font header is copied, a plotter that is
// on fits its page to the device, and the text style starts again: alignment (0, 1), style
// (0, 0, 10, 10).
void Init_Graphics(int mode, const char *font_spec);
// Back to text on the screen; a plotter that is on ends its drawing.
void Close_Graphics_Device();

// output 0 screen only, 1 hard copy only, 2 both, other values leave the switches.
// mode -1 keeps the kit's mode; font_spec is not read (the programs pass 18 and "*.fon").
// While it lays out the windows the registered plotter is held (so the layout's viewports reach
// no page); it is let go before the hard copy goes on again.
void Open_Graphics(int mode, const char *font_spec, int output);
void Close_Graphics();
// Lets Find_Hit_Window (cursor.h) report hits in the window; only Open_Graphics clears it.
void Enable_Click(int window);
// Always 0: it does not report the output selection.
int Get_Output_Mode();

// Text at (x, y) on the 0 ... 1000 scale of the current viewport.
void Draw_Text_At_Window(float x, float y, const char *text, int horizontal, int vertical);
// Text at the world point (x, y) of the current window's plot area; ends with the outer
// viewport and world selected.
void Draw_Text_At_World(float x, float y, const char *text, int horizontal, int vertical);

// Label kinds of Draw_Window_Label.
enum {
    LABEL_X_BELOW = 0,  // x-axis title below the plot area
    LABEL_Y_LEFT = 1,   // y-axis title left of it (vertical text)
    LABEL_TITLE = 2,    // window title at the top
    LABEL_X_ABOVE = 3,  // x-axis title above the plot area
    LABEL_Y_RIGHT = 4   // y-axis title right of it (vertical text)
};
// Text at the fixed place of the kind; other kinds draw nothing. The text style is restored.
void Draw_Window_Label(const char *text, int kind);
void Draw_X_Title(const char *text, int top);    // any nonzero top: above
void Draw_Y_Title(const char *text, int right);  // any nonzero right: right side
void Draw_Window_Title(const char *text);

// ---- the screen's own services, for the programs ---------------------------------------

// The kit's default graphics mode, or back to its default text mode, without the drawing
// layer's set-up of Open_Graphics (KELD draws its maps with the layer's start values).
void Switch_To_Graphics_Mode();
void Switch_To_Text_Mode();
// The screen's largest pixel coordinates: its width and height less one.
int Get_Screen_Max_X();
int Get_Screen_Max_Y();
// Lets drawing reach the whole screen again (the clip box reset).
void Reset_Screen_Clip();
// 1 while a window shows the graphics screen; 0 in text mode and without a window.
int Is_Screen_In_Window();
// The one wait of a screen that is there only to be looked at: only while a window shows it and
// standard input is a terminal (the bell first when ring is 1, one line saying which key goes
// on, an extended key taken whole); otherwise it returns at once and reads nothing. 1 when it
// waited, 0 when not.
int Wait_To_Look_At_Screen(int ring);
// The next numbered snapshot when GRX20DRV names a folder and the screen changed since the last.
void Snapshot_Changed_Screen();

// One event of the screen.
struct Screen_Event {
    int is_key = 0;  // 1: a key; 0: the mouse
    int key = 0;     // the key: ASCII, or 0x100 + its DOS scan code (core/keys.h)
    int x_px = 0;    // the mouse's screen pixel
    int y_px = 0;
    int button_down = 0;  // 1 when a mouse button went down
};
// Waits for the next key or mouse event: the event script first, then the window's events or
// the console's keys, and Escape once none can come any more (so a batch run never blocks).
Screen_Event Wait_For_Screen_Event();

#endif
