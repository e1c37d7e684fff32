// The kit's session: graphics and text mode, the window that shows the screen (opened, hidden,
// closed, serviced), the window as the console's key source, and the kit's reset.
//
// Owns the session record below. A mode that cannot be set ends the program (the only failure
// the kit reports) unless the display chose the window: then the screen is kept in memory.
// Graphics without a window is said once on standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/kit/kit_internal.h"

namespace {

const char *const SET_MODE_FAILED = "GrSetMode: %s\n";
const char *const NOT_SHOWN = "\t%s: the graphics screen is not shown; %s.\n";
const char *const NO_WINDOW = "No window";
const char *const NO_WINDOW_ON = "No window on the display %s (%s)";
const char *const SNAP_HINT = "GRX20DRV \"snap DIR\" saves it in DIR";
const char *const SNAP_FOLDER = "it is saved in %s";
const char *const SNAP_FAILED = "it is not saved";
enum { SERVICE_INTERVAL_MS = 30 };

struct Kit_Session {
    bool told_not_shown = false;  // the user was told that no window shows the screen (once
                                  // per process, or per Reset_Kit)
    long last_service_ms = 0;
};
Kit_Session session;

// The driver GRX20DRV or the display chose (memory once a window the display chose failed).
const Kit_Backend *backend()
{
    return kit_screen.config.sdl ? &kit_sdl_backend : &kit_memory_backend;
}

// Reads the window's input and shows what changed since it was last shown.
void pump_and_present()
{
    backend()->pump();
    if (kit_screen.unpresented) {
        backend()->present();
        kit_screen.unpresented = false;
    }
}

// Once per process, the first time graphics is entered without a window: the screen is drawn
// but nobody sees it, so the user learns why and how to see it (snapshots). where says why
// there is no window.
void tell_not_shown(const std::string &where)
{
    if (session.told_not_shown)
        return;
    session.told_not_shown = true;
    const std::string &snap_folder = kit_screen.config.snap_folder;
    std::string hint = SNAP_HINT;
    if (!snap_folder.empty() && Prepare_Kit_Snapshots() != KIT_OK) {
        hint = SNAP_FAILED;  // the cause is said on the line before
    } else if (!snap_folder.empty()) {
        std::vector<char> text(snap_folder.size() + 32);
        std::snprintf(text.data(), text.size(), SNAP_FOLDER, snap_folder.c_str());
        hint = text.data();
    }
    Start_Kit_Message();
    std::fprintf(stderr, NOT_SHOWN, where.c_str(), hint.c_str());
}

const char *display_name()
{
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return x11 && *x11 ? x11 : wayland ? wayland : "";
}

// The console's window key source: the first key event of the queue. Polling is when the user
// looks at the screen, so the window is serviced and a changed screen snapshotted first.
int poll_window_key()
{
    Service_Kit();
    if (kit_screen.changed)
        Take_Kit_Snapshot(0);
    return Take_Kit_Key();
}

void show_window()
{
    if (backend() != &kit_sdl_backend) {
        tell_not_shown(NO_WINDOW);
        return;
    }
    std::string reason;
    if (backend()->open(kit_screen.width, kit_screen.height, &reason) != KIT_OK) {
        if (!kit_screen.config.driver_named) {
            // The display chose the window and cannot show one (no server there): the screen
            // is kept in memory, as without a display.
            kit_screen.config.sdl = false;
            const char *name = display_name();
            std::vector<char> where(std::strlen(name) + reason.size() + 64);
            std::snprintf(where.data(), where.size(), NO_WINDOW_ON, name, reason.c_str());
            tell_not_shown(where.data());
            return;
        }
        // not a fatal error of the suite's own: no HALT wait, but every exit cleanup
        Start_Kit_Message();
        std::fprintf(stderr, SET_MODE_FAILED, reason.c_str());
        Exit_Kit(1);
    }
    kit_screen.window_open = true;
    kit_screen.service = Service_Kit;
    Connect_Kit_Window_Keys(poll_window_key);
    Present_Kit();
}

void hide_window()
{
    if (!kit_screen.window_open)
        return;
    Connect_Kit_Window_Keys(nullptr);
    backend()->hide();
}

void close_window()
{
    if (!kit_screen.window_open)
        return;
    Connect_Kit_Window_Keys(nullptr);
    backend()->close();
    kit_screen.window_open = false;
    kit_screen.service = nullptr;
}

}  // namespace

// ---- reset ---------------------------------------------------------------------------------

void Reset_Kit()
{
    close_window();
    kit_screen.graphics = 0;
    kit_screen.changed = false;
    session.told_not_shown = false;
    Reset_Kit_Events();
    Reset_Kit_Snapshots();
    Configure_Kit();
}

const char *Get_Kit_Driver()
{
    Ensure_Kit();
    return backend()->name;
}

// ---- modes -----------------------------------------------------------------------------------

int GrSetMode(int mode)
{
    Ensure_Kit();
    Register_Kit_Exit_Cleanup(Close_Kit);
    Connect_Kit_Key_Wait();
    Connect_Kit_Messages();
    if (mode == GR_default_text) {
        if (kit_screen.graphics && kit_screen.changed)
            Take_Kit_Snapshot(0);
        kit_screen.graphics = 0;
        hide_window();
        return 1;
    }
    kit_screen.graphics = 1;
    Reset_Kit_Palette();
    GrResetClipBox();
    GrClearScreen(0);
    Clear_Kit_Events();
    show_window();
    return 1;
}

// ---- window service --------------------------------------------------------------------------

void Pump_Kit_Window()
{
    pump_and_present();
}

void Wait_Kit_Window(int ms)
{
    backend()->wait(ms);
}

void Service_Kit()
{
    if (!Is_Kit_Window_Shown())
        return;
    long now = Get_Kit_Time_Ms();
    if (now - session.last_service_ms < SERVICE_INTERVAL_MS)
        return;
    session.last_service_ms = now;
    pump_and_present();
}

void Present_Kit()
{
    if (!Is_Kit_Window_Shown())
        return;
    session.last_service_ms = Get_Kit_Time_Ms();
    backend()->pump();
    backend()->present();
    kit_screen.unpresented = false;
}

void Close_Kit()
{
    if (kit_screen.graphics && kit_screen.changed)
        Take_Kit_Snapshot(0);
    close_window();
}
