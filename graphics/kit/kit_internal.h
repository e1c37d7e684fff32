// Inside the kit: the screen record that the rasteriser, the session, the events, the
// snapshots and the backends share, what a backend provides, and the calls the kit's files
// make on one another. Not for callers outside graphics/kit/.
#ifndef ZOBE_GRAPHICS_KIT_KIT_INTERNAL_H
#define ZOBE_GRAPHICS_KIT_KIT_INTERNAL_H

#include <string>
#include <vector>

#include "graphics/kit/kit.h"

struct Kit_Screen {
    int width = 0, height = 0;  // 0 until the kit is configured
    int colours = 256;
    std::vector<unsigned char> pixels;  // width x height palette indices, row by row
    unsigned char palette[256][3] = {};
    int clip_x0 = 0, clip_y0 = 0, clip_x1 = -1, clip_y1 = -1;
    int graphics = 0;          // 1 while in graphics mode
    bool changed = false;      // drawn on since the last snapshot
    bool unpresented = false;  // drawn on since the window last showed it
    unsigned service_ticks = 0;
};
extern Kit_Screen kit_screen;

// Configures the kit from GRX20DRV on first use (framebuffer, palette, driver).
void Ensure_Kit();
// Called by every drawing call; services the window every so many calls.
inline void Tick_Kit()
{
    if (++kit_screen.service_ticks >= 1024) {
        kit_screen.service_ticks = 0;
        Service_Kit();
    }
}
void Reset_Kit_Palette();

// What a driver does. The framebuffer is presented as RGB through the palette; input goes to
// Push_Kit_Event.
struct Kit_Backend {
    const char *name;
    int (*open)(int width, int height, std::string *reason);  // shows the window; 1 ok
    void (*hide)();
    void (*close)();
    void (*present)();
    void (*pump)();        // reads pending input
    void (*wait)(int ms);  // sleeps until input or ms pass, then pumps
};
extern const Kit_Backend kit_sdl_backend;
extern const Kit_Backend kit_memory_backend;

// ---- session.cpp: configuration, modes and the window -------------------------------------------
long Get_Kit_Time_Ms();
bool Is_Kit_Window_Shown();    // a window is open and the kit is in graphics mode
void Pump_Kit_Window();        // reads the window's input and shows what changed
void Wait_Kit_Window(int ms);  // sleeps until input or ms pass, then reads the input

// ---- events.cpp: the event queue and the event script -------------------------------------------
void Push_Kit_Event(const GrMouseEvent &event);
void Set_Kit_Event_Script(const std::string &path);  // "" for none; read at the first wait
void Clear_Kit_Events();                             // the queue only
void Reset_Kit_Events();                             // queue, script and mouse position
int Take_Kit_Key();  // removes the first key event of the queue: its key, or -1 when none

// ---- snapshot.cpp: PNG snapshots ----------------------------------------------------------------
void Set_Kit_Snapshot_Folder(const std::string &folder);  // "" for no snapshots
void Reset_Kit_Snapshots();                               // numbering starts again
// 1 when snapshots are configured and their folder exists, made now (with its parents) when
// missing; 0 when none are configured, or the folder cannot be made (said once on standard
// error with the cause).
int Prepare_Kit_Snapshots();
// The framebuffer as RGB triplets, row by row.
void Convert_Screen_To_Rgb(std::vector<unsigned char> *rgb);

// ---- kit_console.cpp: the kit's one link to the console and system layer of core ----------------
void Connect_Kit_Key_Wait();           // every blocking key read snapshots the screen first
void Connect_Kit_Window_Keys(int on);  // the window's keys reach Read_Key while on
void Register_Kit_Exit_Cleanup();      // Close_Kit on every exit path (registered once)
int Kit_File_Exists(const char *path);
// A key from the console (terminal or standard input) as ASCII or KEY_EXTENDED + scan code;
// wait 0 takes only a key already waiting. -1 when none is waiting or none can come any more.
int Read_Kit_Console_Key(int wait);

#endif
