// Inside the kit: the screen record that every kit file shares, what a backend provides, the
// kit's key codes, and the calls the kit's files make on one another. Not for callers outside
// graphics/kit/.
//
// The files use one another in one direction only, each the ones listed before it here: the
// framebuffer (the screen record, its configuration, palette, clip box and queries), then the
// rasteriser, the event queue and the snapshots, then the backends and the bridge to the core
// (kit_console, the only kit file that includes a core header), then the session (modes and the
// window), and last the event wait. What a lower file must reach above it is handed down to it:
// the window's service in `kit_screen.service`, the key poll and the exit cleanup as functions
// given to the bridge.
#ifndef ZOBE_GRAPHICS_KIT_KIT_INTERNAL_H
#define ZOBE_GRAPHICS_KIT_KIT_INTERNAL_H

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/kit/kit.h"

// ---- key codes of the kit's events ----------------------------------------------------------
// ASCII, or GR_EXTENDED_KEY + a DOS scan code: the console's codes (core/keys.h), which the
// bridge checks against these.
enum Kit_Key_Code {
    KIT_KEY_ABSENT = -1,  // no key: none is waiting, or none can come any more
    KIT_KEY_CTRL_A = 1,   // Ctrl-A ... Ctrl-Z are 1 ... 26
    KIT_KEY_BACKSPACE = 8,
    KIT_KEY_TAB = 9,
    KIT_KEY_ENTER = 13,
    KIT_KEY_ESCAPE = 27,
    KIT_KEY_SPACE = 32
};
enum Kit_Scan_Code {
    KIT_SCAN_F1 = 59,
    KIT_SCAN_F2 = 60,
    KIT_SCAN_F3 = 61,
    KIT_SCAN_F4 = 62,
    KIT_SCAN_F5 = 63,
    KIT_SCAN_F6 = 64,
    KIT_SCAN_F7 = 65,
    KIT_SCAN_F8 = 66,
    KIT_SCAN_F9 = 67,
    KIT_SCAN_F10 = 68,
    KIT_SCAN_HOME = 71,
    KIT_SCAN_UP = 72,
    KIT_SCAN_PAGE_UP = 73,
    KIT_SCAN_LEFT = 75,
    KIT_SCAN_RIGHT = 77,
    KIT_SCAN_END = 79,
    KIT_SCAN_DOWN = 80,
    KIT_SCAN_PAGE_DOWN = 81,
    KIT_SCAN_INSERT = 82,
    KIT_SCAN_DELETE = 83
};

// ---- framebuffer.cpp: the screen record, configuration, palette, clip box, queries ----------

// What GRX20DRV says; read when the kit is first used and again by Reset_Kit. The session, the
// snapshots and the event wait take their parts from it when they need them.
struct Kit_Config {
    bool sdl = false;           // the window driver (else memory)
    bool driver_named = false;  // GRX20DRV names the driver (else the display chose it)
    std::string snap_folder;    // "snap DIR", "" for none
    std::string events_path;    // "events FILE", "" for none
    int count = 0;              // configurations so far: a part that took its settings at first
                                // use takes them again when this changed
};

struct Kit_Screen {
    bool configured = false;
    Kit_Config config;
    int width = 0, height = 0;  // 0 until the kit is configured
    int colours = 256;
    std::vector<unsigned char> pixels;  // width x height palette indices, row by row
    unsigned char palette[256][3] = {};
    int clip_x0 = 0, clip_y0 = 0, clip_x1 = -1, clip_y1 = -1;
    int graphics = 0;          // 1 while in graphics mode
    bool window_open = false;  // a backend's window exists (shown while in graphics mode)
    bool changed = false;      // drawn on since the last snapshot
    bool unpresented = false;  // drawn on since the window last showed it
    unsigned service_ticks = 0;
    void (*service)() = nullptr;        // the window's service (Service_Kit) while a window is open
    void (*end_open_line)() = nullptr;  // ends a line a prompt left open (set by the bridge)
};
extern Kit_Screen kit_screen;

// Configures the kit from GRX20DRV on first use (framebuffer, palette, clip box, settings).
void Ensure_Kit();
// Reads GRX20DRV again and starts the framebuffer from it, whatever was configured.
void Configure_Kit();
// Called by every drawing call; services the window every so many calls.
inline void Tick_Kit()
{
    if (++kit_screen.service_ticks >= 1024) {
        kit_screen.service_ticks = 0;
        if (kit_screen.service)
            kit_screen.service();
    }
}
// Before a line of the kit's own on standard error: a prompt's open line is ended first.
inline void Start_Kit_Message()
{
    if (kit_screen.end_open_line)
        kit_screen.end_open_line();
}
void Reset_Kit_Palette();
long Get_Kit_Time_Ms();
int Is_Kit_Window_Shown();  // 1 while a window is open and the kit is in graphics mode
// The framebuffer as RGB triplets, row by row.
void Convert_Screen_To_Rgb(std::vector<unsigned char> *rgb);

// ---- events.cpp: the event queue ------------------------------------------------------------
void Push_Kit_Event(const GrMouseEvent &event);
// Removes the first event of the queue into event: the events taken, 1, or 0 when the queue is
// empty.
int Pop_Kit_Event(GrMouseEvent *event);
void Clear_Kit_Events();  // the queue only
void Reset_Kit_Events();  // queue and mouse position
int Take_Kit_Key();       // removes the first key event of the queue: its key, or KIT_KEY_ABSENT
// The mouse position of the last event given or taken.
void Get_Kit_Mouse(int *x, int *y);
void Set_Kit_Mouse(int x, int y);

// ---- snapshot.cpp: PNG snapshots ------------------------------------------------------------
void Reset_Kit_Snapshots();  // numbering and the folder's state start again
// KIT_OK when snapshots are configured and their folder exists, made now (with its parents)
// when missing; KIT_NO_FOLDER when none are configured; KIT_CANNOT_WRITE when the folder cannot
// be made (said once on standard error with the cause).
int Prepare_Kit_Snapshots();

// ---- what a driver does (backend_sdl.cpp, backend_memory.cpp) -------------------------------
// The framebuffer is presented as RGB through the palette; input goes to Push_Kit_Event.
struct Kit_Backend {
    const char *name;
    int (*open)(int width, int height, std::string *reason);  // shows the window: KIT_OK, or
                                                              // KIT_CANNOT_OPEN with reason
    void (*hide)();
    void (*close)();
    void (*present)();
    void (*pump)();        // reads pending input
    void (*wait)(int ms);  // sleeps until input or ms pass, then pumps
};
extern const Kit_Backend kit_sdl_backend;
extern const Kit_Backend kit_memory_backend;

// ---- kit_console.cpp: the kit's one link to the core ----------------------------------------
void Connect_Kit_Key_Wait();  // every blocking key read snapshots a changed screen first
// The window's key source of the console (nullptr: none): Read_Key polls it.
void Connect_Kit_Window_Keys(int (*poll)());
void Connect_Kit_Messages();  // the kit's lines start after a prompt's open line
void Register_Kit_Exit_Cleanup(void (*cleanup)());  // on every exit path (registered once)
// A key from the console (terminal or standard input) as ASCII or GR_EXTENDED_KEY + scan code;
// wait 0 takes only a key already waiting. KIT_KEY_ABSENT when none is waiting or none can
// come any more.
int Read_Kit_Console_Key(int wait);
// 1 when the console's keys come from a terminal; 0 for piped or closed input (and a test's key
// script), whose bytes drive every key wait, a window's too.
int Is_Kit_Console_Terminal();
// A text file opened for reading as the core opens every text file, or nullptr.
FILE *Open_Kit_Text_File(const char *path);
// Ends the program with the status, after every exit cleanup, without a HALT wait.
[[noreturn]] void Exit_Kit(int status);

// ---- session.cpp: modes and the window ------------------------------------------------------
void Pump_Kit_Window();        // reads the window's input and shows what changed
void Wait_Kit_Window(int ms);  // sleeps until input or ms pass, then reads the input

#endif
