// The kit's session: configuration from GRX20DRV, the framebuffer and palette, the clip box,
// graphics and text mode, the event queue and event script, snapshots, and the link to the
// console layer (window keys, exit cleanup).
//
// Owns kit_screen and the session record below. A mode that cannot be set ends the program
// (the only failure the kit reports); a bad configuration word or script line is ignored.
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "core/exits.h"
#include "core/system.h"
#include "core/textfile.h"
#include "graphics/kit/kit_internal.h"

Kit_Screen kit_screen;

namespace {

const char *const SET_MODE_FAILED = "GrSetMode: %s\n";
const char *const SNAPSHOT_NAME = "%s/snap-%04d.png";
enum { DEFAULT_WIDTH = 640, DEFAULT_HEIGHT = 480, MIN_SIZE = 8, MAX_SIZE = 4096 };
enum {
    MAX_PATH_LENGTH = 4000,
    MAX_CONFIG_LENGTH = 8192,
    MAX_QUEUED_EVENTS = 1024,
    MAX_SCRIPT_LINE = 256
};
enum { SERVICE_INTERVAL_MS = 30, WAIT_SLICE_MS = 20 };
enum { TEXT_MODE_CODE = 3, GRAPHICS_MODE_CODE = 4 };

struct Kit_Session {
    bool configured = false;
    const Kit_Backend *backend = &kit_memory_backend;
    std::string snap_dir;
    std::string events_path;
    bool script_loaded = false;
    std::deque<GrMouseEvent> script;
    std::deque<GrMouseEvent> queue;
    int snapshot_number = 0;
    std::string snapshot_path;
    bool window_open = false;
    bool cleanup_registered = false;
    long last_service_ms = 0;
    int mouse_x = 0, mouse_y = 0;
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

void snapshot_at_key_wait();

void configure()
{
    const char *env = std::getenv("GRX20DRV");
    std::string spec = env ? std::string(env, strnlen(env, MAX_CONFIG_LENGTH)) : std::string();
    std::vector<std::string> words;
    size_t i = 0;
    while (i < spec.size()) {
        while (i < spec.size() && (spec[i] == ' ' || spec[i] == '\t'))
            ++i;
        size_t j = i;
        while (j < spec.size() && spec[j] != ' ' && spec[j] != '\t')
            ++j;
        if (j > i)
            words.push_back(spec.substr(i, j - i));
        i = j;
    }
    bool display = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
                   (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
    session.backend = display ? &kit_sdl_backend : &kit_memory_backend;
    int width = DEFAULT_WIDTH, height = DEFAULT_HEIGHT, colours = 256;
    session.snap_dir.clear();
    session.events_path.clear();
    for (size_t k = 0; k < words.size(); ++k) {
        const std::string &w = words[k];
        const std::string next = k + 1 < words.size() ? words[k + 1] : std::string();
        if (w == "sdl")
            session.backend = &kit_sdl_backend;
        else if (w == "memory")
            session.backend = &kit_memory_backend;
        else if (w == "gw") {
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
                session.snap_dir = next;
            ++k;
        } else if (w == "events") {
            if (next.size() <= MAX_PATH_LENGTH)
                session.events_path = next;
            ++k;
        }
    }
    kit_screen.width = width;
    kit_screen.height = height;
    kit_screen.colours = colours;
    kit_screen.pixels.assign((size_t)width * height, 0);
    GrResetClipBox();
    Reset_Kit_Palette();
    Set_Key_Wait_Hook(snapshot_at_key_wait);
    session.configured = true;
}

// ---- event script ----------------------------------------------------------------------------

struct Key_Name {
    const char *name;
    int code;
};
const Key_Name key_names[] = {
    {"Escape", 27},  {"Enter", 13},   {"Backspace", 8}, {"Tab", 9},      {"Space", 32},
    {"Home", 0x147}, {"Up", 0x148},   {"PgUp", 0x149},  {"Left", 0x14b}, {"Right", 0x14d},
    {"End", 0x14f},  {"Down", 0x150}, {"PgDn", 0x151},  {"Ins", 0x152},  {"Del", 0x153},
    {"F1", 0x13b},   {"F2", 0x13c},   {"F3", 0x13d},    {"F4", 0x13e},   {"F5", 0x13f},
    {"F6", 0x140},   {"F7", 0x141},   {"F8", 0x142},    {"F9", 0x143},   {"F10", 0x144},
};

// A key code from a script word, or -1.
int parse_key(const char *word)
{
    for (const Key_Name &k : key_names)
        if (std::strcmp(word, k.name) == 0)
            return k.code;
    if (word[0] && !word[1])
        return (unsigned char)word[0];
    char *end = nullptr;
    long v = std::strtol(word, &end, 0);
    if (end == word || *end || v < 0 || v > 0x1FF)
        return -1;
    return (int)v;
}

// One script line as an event; false for a blank, comment or malformed line.
bool parse_script_line(const char *line, GrMouseEvent *ev)
{
    char verb[16], a[64], b[32], c[32];
    int n = std::sscanf(line, " %15s %63s %31s %31s", verb, a, b, c);
    if (n < 1 || verb[0] == '#')
        return false;
    *ev = GrMouseEvent();
    if (std::strcmp(verb, "key") == 0 && n >= 2) {
        int code = parse_key(a);
        if (code < 0)
            return false;
        ev->flags = GR_EV_KEY;
        ev->key = code;
        return true;
    }
    bool click = std::strcmp(verb, "click") == 0, release = std::strcmp(verb, "release") == 0;
    bool move = std::strcmp(verb, "move") == 0;
    if (!(click || release || move) || n < 3)
        return false;
    char *end1 = nullptr, *end2 = nullptr;
    long x = std::strtol(a, &end1, 10), y = std::strtol(b, &end2, 10);
    if (*end1 || *end2 || x < -100000 || x > 100000 || y < -100000 || y > 100000)
        return false;
    ev->x = (int)x;
    ev->y = (int)y;
    if (move) {
        ev->flags = GR_EV_MOTION;
        return true;
    }
    std::string button = n >= 4 ? c : "left";
    int down, up, bit;
    if (button == "left") {
        down = GR_EV_LEFT_DOWN;
        up = GR_EV_LEFT_UP;
        bit = GR_BUTTON_LEFT;
    } else if (button == "right") {
        down = GR_EV_RIGHT_DOWN;
        up = GR_EV_RIGHT_UP;
        bit = GR_BUTTON_RIGHT;
    } else if (button == "middle") {
        down = GR_EV_MIDDLE_DOWN;
        up = GR_EV_MIDDLE_UP;
        bit = GR_BUTTON_MIDDLE;
    } else
        return false;
    ev->flags = click ? down : up;
    ev->buttons = click ? bit : 0;
    return true;
}

void load_script()
{
    session.script_loaded = true;
    session.script.clear();
    if (session.events_path.empty())
        return;
    FILE *f = Open_Text_File(session.events_path.c_str(), "r");
    if (!f)
        return;
    char line[MAX_SCRIPT_LINE];
    while (std::fgets(line, sizeof line, f)) {
        size_t len = std::strlen(line);
        if (len == sizeof line - 1 && line[len - 1] != '\n') {
            // an over-long line is skipped whole
            int ch;
            while ((ch = std::fgetc(f)) != EOF && ch != '\n') {}
            continue;
        }
        GrMouseEvent ev;
        if (parse_script_line(line, &ev))
            session.script.push_back(ev);
    }
    std::fclose(f);
}

GrMouseEvent escape_event()
{
    GrMouseEvent ev = GrMouseEvent();
    ev.flags = GR_EV_KEY;
    ev.key = 27;
    ev.x = session.mouse_x;
    ev.y = session.mouse_y;
    return ev;
}

// ---- window keys for the console layer ------------------------------------------------------

int poll_window_key()
{
    Service_Kit();
    if (kit_screen.changed)
        Take_Kit_Snapshot(0);
    for (auto it = session.queue.begin(); it != session.queue.end(); ++it) {
        if (it->flags & GR_EV_KEY) {
            int key = it->key;
            session.queue.erase(it);
            return key;
        }
    }
    return -1;
}

// A key wait shows the screen as the user sees it, also without a window.
void snapshot_at_key_wait()
{
    if (kit_screen.graphics && kit_screen.changed)
        Take_Kit_Snapshot(0);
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

void show_window()
{
    if (session.backend != &kit_sdl_backend)
        return;
    std::string reason;
    if (!session.backend->open(kit_screen.width, kit_screen.height, &reason)) {
        // not a fatal error of the suite's own: no HALT wait, but every exit cleanup
        std::fprintf(stderr, SET_MODE_FAILED, reason.c_str());
        Exit_Without_Wait(1);
    }
    session.window_open = true;
    Set_Window_Key_Source(poll_window_key);
    Present_Kit();
}

void hide_window()
{
    if (!session.window_open)
        return;
    Set_Window_Key_Source(nullptr);
    session.backend->hide();
}

void close_window()
{
    if (!session.window_open)
        return;
    Set_Window_Key_Source(nullptr);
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
    session.queue.clear();
    session.script_loaded = false;
    session.snapshot_number = 0;
    session.mouse_x = session.mouse_y = 0;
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
    if (!session.cleanup_registered) {
        Add_Exit_Cleanup(Close_Kit);
        session.cleanup_registered = true;
    }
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
    session.queue.clear();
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

void Service_Kit()
{
    if (!session.window_open || !kit_screen.graphics)
        return;
    long now = Get_Kit_Time_Ms();
    if (now - session.last_service_ms < SERVICE_INTERVAL_MS)
        return;
    session.last_service_ms = now;
    pump_and_present();
}

void Present_Kit()
{
    if (!session.window_open || !kit_screen.graphics)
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

// ---- events ----------------------------------------------------------------------------------

void Push_Kit_Event(const GrMouseEvent &event)
{
    GrMouseEvent ev = event;
    ev.time = Get_Kit_Time_Ms();
    session.mouse_x = ev.x;
    session.mouse_y = ev.y;
    // consecutive motions collapse into the latest one
    if (ev.flags == GR_EV_MOTION && !session.queue.empty() &&
        session.queue.back().flags == GR_EV_MOTION) {
        session.queue.back() = ev;
        return;
    }
    if (session.queue.size() >= MAX_QUEUED_EVENTS)
        session.queue.pop_front();
    session.queue.push_back(ev);
}

void GrMouseGetEventT(int mask, GrMouseEvent *event, long timeout_ms)
{
    Ensure_Kit();
    Take_Kit_Snapshot(1);
    GrMouseEvent none = GrMouseEvent();
    if (!session.script_loaded)
        load_script();
    if (!session.events_path.empty()) {
        while (!session.script.empty()) {
            GrMouseEvent ev = session.script.front();
            session.script.pop_front();
            if (!(ev.flags & mask))
                continue;
            ev.time = Get_Kit_Time_Ms();
            if (ev.flags != GR_EV_KEY) {
                session.mouse_x = ev.x;
                session.mouse_y = ev.y;
            } else {
                ev.x = session.mouse_x;
                ev.y = session.mouse_y;
            }
            *event = ev;
            return;
        }
        *event = escape_event();
        return;
    }
    if (!session.window_open || !kit_screen.graphics) {
        *event = escape_event();
        return;
    }
    long deadline = timeout_ms < 0 ? -1 : Get_Kit_Time_Ms() + timeout_ms;
    for (;;) {
        pump_and_present();
        while (!session.queue.empty()) {
            GrMouseEvent ev = session.queue.front();
            session.queue.pop_front();
            if (ev.flags & mask) {
                *event = ev;
                return;
            }
        }
        if (deadline >= 0 && Get_Kit_Time_Ms() >= deadline) {
            none.x = session.mouse_x;
            none.y = session.mouse_y;
            *event = none;
            return;
        }
        session.backend->wait(WAIT_SLICE_MS);
    }
}

// ---- snapshots -------------------------------------------------------------------------------

void Convert_Screen_To_Rgb(std::vector<unsigned char> *rgb)
{
    Ensure_Kit();
    rgb->resize(kit_screen.pixels.size() * 3);
    unsigned char *out = rgb->data();
    for (unsigned char index : kit_screen.pixels) {
        std::memcpy(out, kit_screen.palette[index], 3);
        out += 3;
    }
}

int Write_Screen_Png(const char *path)
{
    Ensure_Kit();
    std::vector<unsigned char> rgb;
    Convert_Screen_To_Rgb(&rgb);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)kit_screen.width;
    image.height = (png_uint_32)kit_screen.height;
    image.format = PNG_FORMAT_RGB;
    // a binary file: written directly, not through the text-file layer
    int ok = png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok ? 1 : 0;
}

const char *Take_Kit_Snapshot(int force)
{
    Ensure_Kit();
    session.snapshot_path.clear();
    if (session.snap_dir.empty() || (!force && !kit_screen.changed))
        return "";
    char path[4096 + 32];
    // continue after the snapshots already in the folder (an earlier program of a pipeline)
    do {
        ++session.snapshot_number;
        std::snprintf(path, sizeof path, SNAPSHOT_NAME, session.snap_dir.c_str(),
                      session.snapshot_number);
    } while (File_Exists(path) && session.snapshot_number < 9999);
    if (!Write_Screen_Png(path))
        return "";
    kit_screen.changed = false;
    session.snapshot_path = path;
    return session.snapshot_path.c_str();
}
