// The kit's session: configuration from GRX20DRV, the framebuffer and palette, the clip box,
// graphics and text mode, the screen queries and the window's service.
//
// Owns kit_screen and the session record below. A mode that cannot be set ends the program
// (the only failure the kit reports) unless the display chose the window: then the screen is
// kept in memory. Graphics without a window is said once on standard error. A bad
// configuration word is ignored.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/exits.h"
#include "graphics/kit/kit_internal.h"

Kit_Screen kit_screen;

namespace {

const char *const SET_MODE_FAILED = "GrSetMode: %s\n";
const char *const NOT_SHOWN = "\t%s: the graphics screen is not shown; %s.\n";
const char *const NO_WINDOW = "No window";
const char *const NO_WINDOW_ON = "No window on the display %s (%s)";
const char *const SNAP_HINT = "GRX20DRV \"snap DIR\" saves it in DIR";
const char *const SNAP_FOLDER = "it is saved in %s";
const char *const SNAP_FAILED = "it is not saved";
enum { DEFAULT_WIDTH = 640, DEFAULT_HEIGHT = 480, MIN_SIZE = 8, MAX_SIZE = 4096 };
enum { MAX_PATH_LENGTH = 4000, MAX_CONFIG_LENGTH = 8192 };
enum { SERVICE_INTERVAL_MS = 30 };
enum { TEXT_MODE_CODE = 3, GRAPHICS_MODE_CODE = 4 };

struct Kit_Session {
    bool configured = false;
    const Kit_Backend *backend = &kit_memory_backend;
    bool driver_named = false;    // GRX20DRV names the driver (else the display chose it)
    std::string snap_folder;      // GRX20DRV's "snap DIR"
    bool told_not_shown = false;  // the user was told that no window shows the screen (once
                                  // per process, or per Reset_Kit)
    bool window_open = false;
    long last_service_ms = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};
Kit_Session session;

const unsigned char pc_colours[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// A decimal number within lo ... hi, or fallback.
int parse_bounded(const std::string &word, int lo, int hi, int fallback)
{
    if (word.empty() || word.size() > 9)
        return fallback;
    for (char ch : word)
        if (ch < '0' || ch > '9')
            return fallback;
    int v = std::atoi(word.c_str());
    return v < lo || v > hi ? fallback : v;
}

void configure()
{
    const char *env = std::getenv("GRX20DRV");
    std::string config_text =
        env ? std::string(env, strnlen(env, MAX_CONFIG_LENGTH)) : std::string();
    std::vector<std::string> words;
    size_t i = 0;
    while (i < config_text.size()) {
        while (i < config_text.size() && (config_text[i] == ' ' || config_text[i] == '\t'))
            ++i;
        size_t j = i;
        while (j < config_text.size() && config_text[j] != ' ' && config_text[j] != '\t')
            ++j;
        if (j > i)
            words.push_back(config_text.substr(i, j - i));
        i = j;
    }
    bool display = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
                   (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
    session.backend = display ? &kit_sdl_backend : &kit_memory_backend;
    session.driver_named = false;
    int width = DEFAULT_WIDTH, height = DEFAULT_HEIGHT, colours = 256;
    std::string snap_dir, events_path;
    for (size_t k = 0; k < words.size(); ++k) {
        const std::string &w = words[k];
        const std::string next = k + 1 < words.size() ? words[k + 1] : std::string();
        if (w == "sdl" || w == "memory") {
            session.backend = w == "sdl" ? &kit_sdl_backend : &kit_memory_backend;
            session.driver_named = true;
        } else if (w == "gw") {
            width = parse_bounded(next, MIN_SIZE, MAX_SIZE, width);
            ++k;
        } else if (w == "gh") {
            height = parse_bounded(next, MIN_SIZE, MAX_SIZE, height);
            ++k;
        } else if (w == "nc") {
            colours = parse_bounded(next, 2, 256, colours);
            ++k;
        } else if (w == "snap") {
            if (next.size() <= MAX_PATH_LENGTH)
                snap_dir = next;
            ++k;
        } else if (w == "events") {
            if (next.size() <= MAX_PATH_LENGTH)
                events_path = next;
            ++k;
        }
    }
    kit_screen.width = width;
    kit_screen.height = height;
    kit_screen.colours = colours;
    kit_screen.pixels.assign((size_t)width * height, 0);
    GrResetClipBox();
    Reset_Kit_Palette();
    Set_Kit_Snapshot_Folder(snap_dir);
    session.snap_folder = snap_dir;
    Set_Kit_Event_Script(events_path);
    Connect_Kit_Key_Wait();
    session.configured = true;
}

// Reads the window's input and shows what changed since it was last shown.
void pump_and_present()
{
    session.backend->pump();
    if (kit_screen.unpresented) {
        session.backend->present();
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
    std::string hint = SNAP_HINT;
    if (!session.snap_folder.empty() && !Prepare_Kit_Snapshots()) {
        hint = SNAP_FAILED;  // the cause is said on the line before
    } else if (!session.snap_folder.empty()) {
        std::vector<char> text(session.snap_folder.size() + 32);
        std::snprintf(text.data(), text.size(), SNAP_FOLDER, session.snap_folder.c_str());
        hint = text.data();
    }
    std::fprintf(stderr, NOT_SHOWN, where.c_str(), hint.c_str());
}

const char *display_name()
{
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return x11 && *x11 ? x11 : wayland ? wayland : "";
}

void show_window()
{
    if (session.backend != &kit_sdl_backend) {
        tell_not_shown(NO_WINDOW);
        return;
    }
    std::string reason;
    if (!session.backend->open(kit_screen.width, kit_screen.height, &reason)) {
        if (!session.driver_named) {
            // The display chose the window and cannot show one (no server there): the screen
            // is kept in memory, as without a display.
            session.backend = &kit_memory_backend;
            const char *name = display_name();
            std::vector<char> where(std::strlen(name) + reason.size() + 64);
            std::snprintf(where.data(), where.size(), NO_WINDOW_ON, name, reason.c_str());
            tell_not_shown(where.data());
            return;
        }
        // not a fatal error of the suite's own: no HALT wait, but every exit cleanup
        std::fprintf(stderr, SET_MODE_FAILED, reason.c_str());
        Exit_Without_Wait(1);
    }
    session.window_open = true;
    Connect_Kit_Window_Keys(1);
    Present_Kit();
}

void hide_window()
{
    if (!session.window_open)
        return;
    Connect_Kit_Window_Keys(0);
    session.backend->hide();
}

void close_window()
{
    if (!session.window_open)
        return;
    Connect_Kit_Window_Keys(0);
    session.backend->close();
    session.window_open = false;
}

}  // namespace

// ---- configuration, palette, clip box -------------------------------------------------------

void Ensure_Kit()
{
    if (!session.configured)
        configure();
}

void Reset_Kit()
{
    close_window();
    kit_screen.graphics = 0;
    kit_screen.changed = false;
    session.told_not_shown = false;
    Reset_Kit_Events();
    Reset_Kit_Snapshots();
    session.configured = false;
    configure();
}

const char *Get_Kit_Driver()
{
    Ensure_Kit();
    return session.backend->name;
}

void Reset_Kit_Palette()
{
    std::memset(kit_screen.palette, 0, sizeof kit_screen.palette);
    std::memcpy(kit_screen.palette, pc_colours, sizeof pc_colours);
    kit_screen.unpresented = true;
}

void GrSetColor(int i, int r, int g, int b)
{
    Ensure_Kit();
    if (i < 0 || i >= kit_screen.colours)
        return;
    auto limit = [](int v) { return (unsigned char)std::min(std::max(v, 0), 255); };
    kit_screen.palette[i][0] = limit(r);
    kit_screen.palette[i][1] = limit(g);
    kit_screen.palette[i][2] = limit(b);
    kit_screen.changed = kit_screen.unpresented = true;
}

void GrQueryColor(int i, int *r, int *g, int *b)
{
    Ensure_Kit();
    bool ok = i >= 0 && i < kit_screen.colours;
    if (r)
        *r = ok ? kit_screen.palette[i][0] : 0;
    if (g)
        *g = ok ? kit_screen.palette[i][1] : 0;
    if (b)
        *b = ok ? kit_screen.palette[i][2] : 0;
}

void GrSetClipBox(int x0, int y0, int x1, int y1)
{
    Ensure_Kit();
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    // a box wholly outside the screen clips everything away
    kit_screen.clip_x0 = std::max(x0, 0);
    kit_screen.clip_y0 = std::max(y0, 0);
    kit_screen.clip_x1 = std::min(x1, kit_screen.width - 1);
    kit_screen.clip_y1 = std::min(y1, kit_screen.height - 1);
}

void GrResetClipBox()
{
    kit_screen.clip_x0 = 0;
    kit_screen.clip_y0 = 0;
    kit_screen.clip_x1 = kit_screen.width - 1;
    kit_screen.clip_y1 = kit_screen.height - 1;
}

void GrGetClipBox(int *x0, int *y0, int *x1, int *y1)
{
    Ensure_Kit();
    *x0 = kit_screen.clip_x0;
    *y0 = kit_screen.clip_y0;
    *x1 = kit_screen.clip_x1;
    *y1 = kit_screen.clip_y1;
}

// ---- modes -----------------------------------------------------------------------------------

int GrSetMode(int mode)
{
    Ensure_Kit();
    Register_Kit_Exit_Cleanup();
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

int GrCurrentMode()
{
    Ensure_Kit();
    return kit_screen.graphics ? GRAPHICS_MODE_CODE : TEXT_MODE_CODE;
}
int GrMaxX()
{
    Ensure_Kit();
    return kit_screen.width - 1;
}
int GrMaxY()
{
    Ensure_Kit();
    return kit_screen.height - 1;
}
int GrScreenX()
{
    Ensure_Kit();
    return kit_screen.width;
}
int GrScreenY()
{
    Ensure_Kit();
    return kit_screen.height;
}
int GrNumColors()
{
    Ensure_Kit();
    return kit_screen.colours;
}
int GrBlack()
{
    return 0;
}
int GrWhite()
{
    return 15;
}

// ---- window service --------------------------------------------------------------------------

long Get_Kit_Time_Ms()
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - session.start)
        .count();
}

bool Is_Kit_Window_Shown()
{
    return session.window_open && kit_screen.graphics;
}

int Is_Screen_Shown()
{
    return Is_Kit_Window_Shown() ? 1 : 0;
}

void Pump_Kit_Window()
{
    pump_and_present();
}

void Wait_Kit_Window(int ms)
{
    session.backend->wait(ms);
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
    session.backend->pump();
    session.backend->present();
    kit_screen.unpresented = false;
}

void Close_Kit()
{
    if (kit_screen.graphics && kit_screen.changed)
        Take_Kit_Snapshot(0);
    close_window();
}
