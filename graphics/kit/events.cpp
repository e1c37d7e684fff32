// The kit's events: the queue the window's input lands in, the event script that stands in
// for a user (GRX20DRV "events FILE"), and the event wait GrMouseGetEventT.
//
// Owns the event record below. Nothing fails: an unreadable script is an empty one, a
// malformed script line is skipped, and a wait with nothing to deliver gives Escape.
// Without a script and a window the console's keys are the events, as at every prompt.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "core/keys.h"
#include "core/textfile.h"
#include "graphics/kit/kit_internal.h"

namespace {

enum { MAX_QUEUED_EVENTS = 1024, MAX_SCRIPT_LINE = 256 };
enum { WAIT_SLICE_MS = 20 };
// The largest key code a script may give: an extended key with the largest scan code.
enum { MAX_SCRIPT_KEY = KEY_EXTENDED + 0xFF };

struct Kit_Events {
    std::string script_path;
    bool script_loaded = false;
    std::deque<GrMouseEvent> script;
    std::deque<GrMouseEvent> queue;
    int mouse_x = 0, mouse_y = 0;
};
Kit_Events events;

struct Key_Name {
    const char *name;
    int code;
};
const Key_Name key_names[] = {
    {"Escape", KEY_ESCAPE},
    {"Enter", KEY_ENTER},
    {"Backspace", KEY_BACKSPACE},
    {"Tab", KEY_TAB},
    {"Space", KEY_SPACE},
    {"Home", KEY_EXTENDED + SCAN_HOME},
    {"Up", KEY_EXTENDED + SCAN_UP},
    {"PgUp", KEY_EXTENDED + SCAN_PAGE_UP},
    {"Left", KEY_EXTENDED + SCAN_LEFT},
    {"Right", KEY_EXTENDED + SCAN_RIGHT},
    {"End", KEY_EXTENDED + SCAN_END},
    {"Down", KEY_EXTENDED + SCAN_DOWN},
    {"PgDn", KEY_EXTENDED + SCAN_PAGE_DOWN},
    {"Ins", KEY_EXTENDED + SCAN_INSERT},
    {"Del", KEY_EXTENDED + SCAN_DELETE},
    {"F1", KEY_EXTENDED + SCAN_F1},
    {"F2", KEY_EXTENDED + SCAN_F2},
    {"F3", KEY_EXTENDED + SCAN_F3},
    {"F4", KEY_EXTENDED + SCAN_F4},
    {"F5", KEY_EXTENDED + SCAN_F5},
    {"F6", KEY_EXTENDED + SCAN_F6},
    {"F7", KEY_EXTENDED + SCAN_F7},
    {"F8", KEY_EXTENDED + SCAN_F8},
    {"F9", KEY_EXTENDED + SCAN_F9},
    {"F10", KEY_EXTENDED + SCAN_F10},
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
    if (end == word || *end || v < 0 || v > MAX_SCRIPT_KEY)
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
    events.script_loaded = true;
    events.script.clear();
    if (events.script_path.empty())
        return;
    FILE *f = Open_Text_File(events.script_path.c_str(), "r");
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
            events.script.push_back(ev);
    }
    std::fclose(f);
}

GrMouseEvent escape_event()
{
    GrMouseEvent ev = GrMouseEvent();
    ev.flags = GR_EV_KEY;
    ev.key = KEY_ESCAPE;
    ev.x = events.mouse_x;
    ev.y = events.mouse_y;
    return ev;
}

}  // namespace

void Set_Kit_Event_Script(const std::string &path)
{
    events.script_path = path;
}

void Clear_Kit_Events()
{
    events.queue.clear();
}

void Reset_Kit_Events()
{
    events.queue.clear();
    events.script_loaded = false;
    events.mouse_x = events.mouse_y = 0;
}

int Take_Kit_Key()
{
    for (auto it = events.queue.begin(); it != events.queue.end(); ++it) {
        if (it->flags & GR_EV_KEY) {
            int key = it->key;
            events.queue.erase(it);
            return key;
        }
    }
    return -1;
}

void Push_Kit_Event(const GrMouseEvent &event)
{
    GrMouseEvent ev = event;
    ev.time = Get_Kit_Time_Ms();
    events.mouse_x = ev.x;
    events.mouse_y = ev.y;
    // consecutive motions collapse into the latest one
    if (ev.flags == GR_EV_MOTION && !events.queue.empty() &&
        events.queue.back().flags == GR_EV_MOTION) {
        events.queue.back() = ev;
        return;
    }
    if (events.queue.size() >= MAX_QUEUED_EVENTS)
        events.queue.pop_front();
    events.queue.push_back(ev);
}

void GrMouseGetEventT(int mask, GrMouseEvent *event, long timeout_ms)
{
    Ensure_Kit();
    Take_Kit_Snapshot(1);
    GrMouseEvent none = GrMouseEvent();
    if (!events.script_loaded)
        load_script();
    if (!events.script_path.empty()) {
        while (!events.script.empty()) {
            GrMouseEvent ev = events.script.front();
            events.script.pop_front();
            if (!(ev.flags & mask))
                continue;
            ev.time = Get_Kit_Time_Ms();
            if (ev.flags != GR_EV_KEY) {
                events.mouse_x = ev.x;
                events.mouse_y = ev.y;
            } else {
                ev.x = events.mouse_x;
                ev.y = events.mouse_y;
            }
            *event = ev;
            return;
        }
        *event = escape_event();
        return;
    }
    if (!Is_Kit_Window_Shown()) {
        *event = escape_event();
        const int key = (mask & GR_EV_KEY) ? Read_Kit_Console_Key(timeout_ms < 0) : -1;
        if (key >= 0)
            event->key = key;
        return;
    }
    long deadline = timeout_ms < 0 ? -1 : Get_Kit_Time_Ms() + timeout_ms;
    for (;;) {
        Pump_Kit_Window();
        while (!events.queue.empty()) {
            GrMouseEvent ev = events.queue.front();
            events.queue.pop_front();
            if (ev.flags & mask) {
                *event = ev;
                return;
            }
        }
        if (deadline >= 0 && Get_Kit_Time_Ms() >= deadline) {
            none.x = events.mouse_x;
            none.y = events.mouse_y;
            *event = none;
            return;
        }
        Wait_Kit_Window(WAIT_SLICE_MS);
    }
}
