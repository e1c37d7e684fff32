// The kit's framebuffer: the screen record, its configuration from GRX20DRV, the palette, the
// clip box, the mode queries, the clock and the framebuffer as RGB.
//
// Owns kit_screen and the clock's start. A bad configuration word is ignored; nothing here
// fails.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/kit/kit_internal.h"

// The one screen record every kit file shares. Most entry points call Ensure_Kit first, so the
// first of them to run configures it from GRX20DRV.
Kit_Screen kit_screen;

namespace {

// Accepted width and height lie in 8 ... 4096. A rejected "gw" or "gh" value keeps the 640 by 480
// default.
enum { DEFAULT_WIDTH = 640, DEFAULT_HEIGHT = 480, MIN_SIZE = 8, MAX_SIZE = 4096 };
enum { MAX_PATH_LENGTH = 4000, MAX_CONFIG_LENGTH = 8192 };
enum { TEXT_MODE_CODE = 3, GRAPHICS_MODE_CODE = 4 };

// Taken at static initialisation, so Get_Kit_Time_Ms counts steady milliseconds from program
// start, not wall-clock time.
const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

// The 16 entries Reset_Kit_Palette puts first. Every palette entry after them starts black.
const unsigned char pc_colours[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// A decimal number within lo ... hi, or fallback.
int parse_bounded(const std::string &word, int lo, int hi, int fallback)
{
    // Nine digits at most keep atoi inside int range (999999999 is the largest). Signs fail the
    // digit test, so "-5" or "+5" give the fallback.
    if (word.empty() || word.size() > 9)
        return fallback;
    for (char ch : word)
        if (ch < '0' || ch > '9')
            return fallback;
    int v = std::atoi(word.c_str());
    return v < lo || v > hi ? fallback : v;
}

}  // namespace

// ---- configuration ---------------------------------------------------------------------------

void Configure_Kit()
{
    // Only the first MAX_CONFIG_LENGTH bytes of the variable are read.
    const char *env = std::getenv("GRX20DRV");
    std::string config_text =
        env ? std::string(env, strnlen(env, MAX_CONFIG_LENGTH)) : std::string();
    std::vector<std::string> words;
    size_t i = 0;
    // Words split on spaces and tabs only, so "gw 800\tgh 600" gives four words.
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
    Kit_Config &config = kit_screen.config;
    // The driver is sdl when either display variable is non-empty. A later "sdl" or "memory" word
    // overrides it, and the last such word wins.
    bool display = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
                   (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
    config.sdl = display;
    config.driver_named = false;
    int width = DEFAULT_WIDTH, height = DEFAULT_HEIGHT, colours = 256;
    std::string snap_dir, events_path;
    for (size_t k = 0; k < words.size(); ++k) {
        const std::string &w = words[k];
        // Each keyword consumes the following word even when that word is invalid. For example,
        // "gw 5000" leaves the width at 640 and does not read 5000 as a keyword. A keyword at the
        // end sees an empty word, so its value falls back; for "snap" and "events" the empty path
        // is kept.
        const std::string next = k + 1 < words.size() ? words[k + 1] : std::string();
        if (w == "sdl" || w == "memory") {
            config.sdl = w == "sdl";
            config.driver_named = true;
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
    // Every configuration starts from a blank screen of index 0.
    kit_screen.pixels.assign((size_t)width * height, 0);
    // Runs before configured is set; it does not call Ensure_Kit and reads the width and height
    // stored just above.
    GrResetClipBox();
    Reset_Kit_Palette();
    config.snap_folder = snap_dir;
    config.events_path = events_path;
    // The event wait compares its script's stored count against this value and reloads the script
    // at its next wait when they differ.
    ++config.count;
    kit_screen.configured = true;
}

void Ensure_Kit()
{
    if (!kit_screen.configured)
        Configure_Kit();
}

// ---- palette, clip box -----------------------------------------------------------------------

void Reset_Kit_Palette()
{
    // Zeroing first leaves every entry past the 16 PC colours black.
    std::memset(kit_screen.palette, 0, sizeof kit_screen.palette);
    std::memcpy(kit_screen.palette, pc_colours, sizeof pc_colours);
    kit_screen.unpresented = true;
}

void GrSetColor(int i, int r, int g, int b)
{
    Ensure_Kit();
    // Indices at or past the configured count are ignored, so under "nc 16" only 0 ... 15 change.
    if (i < 0 || i >= kit_screen.colours)
        return;
    // Each component is clamped, so 300 becomes 255 and -4 becomes 0.
    auto limit = [](int v) { return (unsigned char)std::min(std::max(v, 0), 255); };
    kit_screen.palette[i][0] = limit(r);
    kit_screen.palette[i][1] = limit(g);
    kit_screen.palette[i][2] = limit(b);
    kit_screen.changed = kit_screen.unpresented = true;
}

void GrQueryColor(int i, int *r, int *g, int *b)
{
    Ensure_Kit();
    // An out-of-range index reads as black, and null outputs are skipped.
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
    // On a 640 by 480 screen, (700, 10)-(-5, 20) normalises to x 0 ... 639. A box with x0 = x1 =
    // 700 keeps clip_x0 700 above clip_x1 639, so it is empty.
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

// ---- queries ---------------------------------------------------------------------------------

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

long Get_Kit_Time_Ms()
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
}

int Is_Kit_Window_Shown()
{
    // Both an open window and graphics mode are needed.
    return kit_screen.window_open && kit_screen.graphics ? 1 : 0;
}

int Is_Screen_Shown()
{
    return Is_Kit_Window_Shown();
}

void Convert_Screen_To_Rgb(std::vector<unsigned char> *rgb)
{
    Ensure_Kit();
    // Three bytes per pixel in the order of pixels, so 640 by 480 gives 921600 bytes; backend_sdl
    // uploads it with a pitch of width times 3.
    rgb->resize(kit_screen.pixels.size() * 3);
    unsigned char *out = rgb->data();
    for (unsigned char index : kit_screen.pixels) {
        std::memcpy(out, kit_screen.palette[index], 3);
        out += 3;
    }
}
