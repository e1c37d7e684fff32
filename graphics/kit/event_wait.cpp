// The kit's event wait GrMouseGetEventT, and the event script that stands in for a user
// (GRX20DRV "events FILE"): the script first, else the window's queue, else the console's keys.
//
// Owns the script record below. Nothing fails: an unreadable script is an empty one, a
// malformed script line is skipped, and a wait with nothing to deliver gives Escape.
// Without a script the console's keys are the events, as at every prompt, when no window is
// shown and also beside a window when standard input is no terminal: piped bytes are keys
// wherever a key is waited for, and their end is Escape, so a batch run never waits on a
// window nobody looks at.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "graphics/kit/kit_internal.h"

namespace {

enum { MAX_SCRIPT_LINE = 256 };
enum { WAIT_SLICE_MS = 20 };
// The largest key code a script may give: an extended key with the largest scan code.
enum { MAX_SCRIPT_KEY = GR_EXTENDED_KEY + 0xFF };

// The script of the configuration it was read for (a new configuration reads it again, at
// its first wait).
struct Kit_Script {
    int configuration = 0;
    std::deque<GrMouseEvent> events;
};
Kit_Script script;

struct Key_Name {
    const char *name;
    int code;
};
const Key_Name key_names[] = {
    {"Escape", KIT_KEY_ESCAPE},
    {"Enter", KIT_KEY_ENTER},
    {"Backspace", KIT_KEY_BACKSPACE},
    {"Tab", KIT_KEY_TAB},
    {"Space", KIT_KEY_SPACE},
    {"Home", GR_EXTENDED_KEY + KIT_SCAN_HOME},
    {"Up", GR_EXTENDED_KEY + KIT_SCAN_UP},
    {"PgUp", GR_EXTENDED_KEY + KIT_SCAN_PAGE_UP},
    {"Left", GR_EXTENDED_KEY + KIT_SCAN_LEFT},
    {"Right", GR_EXTENDED_KEY + KIT_SCAN_RIGHT},
    {"End", GR_EXTENDED_KEY + KIT_SCAN_END},
    {"Down", GR_EXTENDED_KEY + KIT_SCAN_DOWN},
    {"PgDn", GR_EXTENDED_KEY + KIT_SCAN_PAGE_DOWN},
    {"Ins", GR_EXTENDED_KEY + KIT_SCAN_INSERT},
    {"Del", GR_EXTENDED_KEY + KIT_SCAN_DELETE},
    {"F1", GR_EXTENDED_KEY + KIT_SCAN_F1},
    {"F2", GR_EXTENDED_KEY + KIT_SCAN_F2},
    {"F3", GR_EXTENDED_KEY + KIT_SCAN_F3},
    {"F4", GR_EXTENDED_KEY + KIT_SCAN_F4},
    {"F5", GR_EXTENDED_KEY + KIT_SCAN_F5},
    {"F6", GR_EXTENDED_KEY + KIT_SCAN_F6},
    {"F7", GR_EXTENDED_KEY + KIT_SCAN_F7},
    {"F8", GR_EXTENDED_KEY + KIT_SCAN_F8},
    {"F9", GR_EXTENDED_KEY + KIT_SCAN_F9},
    {"F10", GR_EXTENDED_KEY + KIT_SCAN_F10},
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
    script.configuration = kit_screen.config.count;
    script.events.clear();
    if (kit_screen.config.events_path.empty())
        return;
    FILE *f = Open_Kit_Text_File(kit_screen.config.events_path.c_str());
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
            script.events.push_back(ev);
    }
    std::fclose(f);
}

GrMouseEvent escape_event()
{
    GrMouseEvent ev = GrMouseEvent();
    ev.flags = GR_EV_KEY;
    ev.key = KIT_KEY_ESCAPE;
    Get_Kit_Mouse(&ev.x, &ev.y);
    return ev;
}

}  // namespace

void GrMouseGetEventT(int mask, GrMouseEvent *event, long timeout_ms)
{
    Ensure_Kit();
    Take_Kit_Snapshot(1);
    GrMouseEvent none = GrMouseEvent();
    if (script.configuration != kit_screen.config.count)
        load_script();
    if (!kit_screen.config.events_path.empty()) {
        while (!script.events.empty()) {
            GrMouseEvent ev = script.events.front();
            script.events.pop_front();
            if (!(ev.flags & mask))
                continue;
            ev.time = Get_Kit_Time_Ms();
            if (ev.flags != GR_EV_KEY)
                Set_Kit_Mouse(ev.x, ev.y);
            else
                Get_Kit_Mouse(&ev.x, &ev.y);
            *event = ev;
            return;
        }
        *event = escape_event();
        return;
    }
    const bool window = Is_Kit_Window_Shown();
    if (!window || !Is_Kit_Console_Terminal()) {
        if (window)
            Present_Kit();  // the screen the key answers is shown first
        *event = escape_event();
        const int key = (mask & GR_EV_KEY) ? Read_Kit_Console_Key(timeout_ms < 0) : KIT_KEY_ABSENT;
        if (key >= 0)
            event->key = key;
        return;
    }
    long deadline = timeout_ms < 0 ? -1 : Get_Kit_Time_Ms() + timeout_ms;
    for (;;) {
        Pump_Kit_Window();
        GrMouseEvent ev;
        while (Pop_Kit_Event(&ev)) {
            if (ev.flags & mask) {
                *event = ev;
                return;
            }
        }
        if (deadline >= 0 && Get_Kit_Time_Ms() >= deadline) {
            Get_Kit_Mouse(&none.x, &none.y);
            *event = none;
            return;
        }
        Wait_Kit_Window(WAIT_SLICE_MS);
    }
}
