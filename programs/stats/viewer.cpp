// ZOBE_S's segmentation viewer: layout, the drawing of one file, the cursor maps and the event
// loop.
//
// Owns Stats_Palette and the viewer's texts; keeps its place and the display arrays in
// stats_state.viewer. Window 2 is the title strip, window 1 the rows: each row has a map panel
// on the left and a curve area on the right, all drawn by changing window 1's margins. Every
// index the events produce is held within the file shown, so files with no frame, one or two
// frames, no GFP peak or no variation at all draw and wait like any other.
#include "programs/stats/viewer.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/exits.h"
#include "core/keys.h"
#include "core/mapstats.h"
#include "core/text_format.h"
#include "graphics/autorange.h"
#include "graphics/axes.h"
#include "graphics/curves.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/topomap.h"
#include "graphics/windows.h"
#include "programs/common/recording.h"
#include "programs/stats/microstats.h"
#include "programs/stats/stats_state.h"

// clang-format off
const Palette_Table Stats_Palette[PALETTE_COLOURS] = {
    {0, 0, 0},       {250, 250, 250}, {255, 255, 255}, {60, 60, 60},
    {120, 120, 120}, {80, 0, 0},      {0, 0, 255},     {112, 0, 0},
    {128, 0, 0},     {144, 0, 0},     {160, 0, 0},     {128, 128, 128},
    {255, 0, 0},     {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
    // 16 ... 33: the map ramp.
    MAP_RAMP[0],     MAP_RAMP[1],     MAP_RAMP[2],     MAP_RAMP[3],
    MAP_RAMP[4],     MAP_RAMP[5],     MAP_RAMP[6],     MAP_RAMP[7],
    MAP_RAMP[8],     MAP_RAMP[9],     MAP_RAMP[10],    MAP_RAMP[11],
    MAP_RAMP[12],    MAP_RAMP[13],    MAP_RAMP[14],    MAP_RAMP[15],
    MAP_RAMP[16],    MAP_RAMP[17],
};
// clang-format on

namespace {

const char TITLE_FORMAT[] = "File: %s: %i Model Maps";
const char STATISTICS_TITLE[] = "ZOBE_S --- Do the microstate statistics ---";
const char CLASS_LABEL[] = "EEG Class";
const char GFP_LABEL[] = "EEG GFP";
const char CORRELATION_LABEL[] = "EEG fit";
const char X_LABEL[] = "X-axis";

enum { WINDOW_ROWS = 1, WINDOW_TITLE = 2 };
enum {
    COLOUR_BACKGROUND = 0,
    COLOUR_CURVE = 2,  // title, GFP and correlation curves, ticks, row frames
    COLOUR_BAND = 3,   // GFP-peak lines, segment bars
    COLOUR_FIT = 11
};
enum { ROW_GFP = 0, ROW_CORRELATION = 1, FIRST_MAP_ROW = 2 };
enum { CURSOR_FRAMES_FAR = 10 };
const float TITLE_HEIGHT = 0.02f;
const float MAP_VALUE_STEP = 0.3f;  // one colour step per 0.3 of a unit-GFP map
const float X_TICK_FRAMES = 20;
const float CORRELATION_TICK = 0.2f;

Viewer_State &view()
{
    return stats_state.viewer;
}

// ---- layout --------------------------------------------------------------------------------

// Row height h and map panel width w as fractions of window 1.
float row_height()
{
    return 1.0f / static_cast<float>(stats_state.n_models + 2);
}

float panel_width()
{
    return row_height() * static_cast<float>(Get_Screen_Max_Y() + 1) /
           static_cast<float>(Get_Screen_Max_X() + 1);
}

void select_map_panel(int row)
{
    const float h = row_height(), w = panel_width();
    const float below = static_cast<float>(stats_state.n_models + 1 - row);
    Set_Margins(WINDOW_ROWS, 0.005f, row * h + 0.01f, 1.0f - w, below * h + 0.01f);
}

void select_curve_area(int row)
{
    const float h = row_height(), w = panel_width();
    const float below = static_cast<float>(stats_state.n_models + 1 - row);
    Set_Margins(WINDOW_ROWS, w + 0.01f, row * h + 0.01f, 0.01f, below * h + 0.01f);
}

void select_curve_column()
{
    Set_Margins(WINDOW_ROWS, panel_width() + 0.01f, 0.01f, 0.01f, 0.01f);
}

const float *model_maps()
{
    return stats_state.model_maps[stats_state.n_models - 2].data();
}

const float *model_map(int j)
{
    return model_maps() + static_cast<size_t>(j) * stats_state.channels;
}

const float *frame(int t)
{
    return view().frames.data() + static_cast<size_t>(t) * stats_state.channels;
}

// ---- one file --------------------------------------------------------------------------------

void read_file(int f)
{
    Viewer_State &v = view();
    const char *name = stats_state.file_names[f].c_str();
    Map_Array().swap(v.frames);
    int n = 0;
    v.frames = Read_Eeg_File(name, stats_state.channels, &n);
    v.n_frames = n;
    Allocate_Or_Exit(&v.classes, static_cast<size_t>(n), CLASS_LABEL);
    Allocate_Or_Exit(&v.fit, static_cast<size_t>(n), GFP_LABEL);
    Allocate_Or_Exit(&v.gfp, static_cast<size_t>(n), GFP_LABEL);
    Allocate_Or_Exit(&v.correlation, static_cast<size_t>(n), CORRELATION_LABEL);
    Allocate_Or_Exit(&v.x, static_cast<size_t>(n), X_LABEL);
}

void draw_title(int f)
{
    const char *name = stats_state.file_names[f].c_str();
    const std::string title = Format_Text(TITLE_FORMAT, name, stats_state.n_models);
    Select_Window(WINDOW_TITLE);
    Clear_Window();
    Set_Colour(COLOUR_CURVE);
    Draw_Window_Title(title.c_str());
    Select_Window(WINDOW_ROWS);
}

// A full-height line through the curve column at every GFP peak.
void draw_peak_lines()
{
    const Viewer_State &v = view();
    const float max = v.max;
    Set_Window_World(0, -max, static_cast<float>(v.n_frames), max);
    select_curve_column();
    Clear_Window();
    Fill_Plot_Area(COLOUR_BACKGROUND);
    for (int t = 1; t <= v.n_frames - 2; t++) {
        if (!Is_Gfp_Peak(v.gfp.data(), t))
            continue;
        const float x[2] = {static_cast<float>(t), static_cast<float>(t)};
        const float y[2] = {-max, max};
        Plot_Curve(x, y, 2, COLOUR_BAND, 0);
    }
}

// Row j + 2: model map j and a solid band over the row wherever it is the active microstate.
// Frames 0 and n - 1 get no band.
void draw_map_row(int j)
{
    const Viewer_State &v = view();
    const int row = FIRST_MAP_ROW + j;
    const float max = v.max;
    select_map_panel(row);
    Draw_Map_In_Window(model_map(j), stats_state.montage, MAP_VALUE_STEP, COLOUR_BACKGROUND,
                       Stats_Palette);
    select_curve_area(row);
    Clear_Plot_Area();
    std::vector<float> at;
    for (int t = 1; t <= v.n_frames - 2; t++)
        if (v.classes[t] == j)
            at.push_back(v.x[t]);
    if (!at.empty()) {
        const float width = v.x[1] - v.x[0];
        const std::vector<float> up(at.size(), max), down(at.size(), -max);
        const int count = static_cast<int>(at.size());
        Plot_Bars(at.data(), up.data(), count, width, COLOUR_BAND, 1, 1, 1);
        Plot_Bars(at.data(), down.data(), count, width, COLOUR_BAND, 1, 1, 1);
    }
    Set_Colour(COLOUR_CURVE);
    Set_Window_World(0, -max, static_cast<float>(v.n_frames), max);
    Set_Axes_Cross(0, 0);
    Draw_X_Ticks(X_TICK_FRAMES, 0);
    Draw_Y_Ticks(max / 5, 0);
    Frame_Plot_Area(COLOUR_CURVE);
}

// Row 0: the fit curve under the GFP curve.
void draw_gfp_row()
{
    const Viewer_State &v = view();
    select_curve_area(ROW_GFP);
    Set_Window_World(0, 0, static_cast<float>(v.n_frames), v.max);
    Set_Axes_Cross(0, 0);
    Plot_Curve(v.x.data(), v.fit.data(), v.n_frames, COLOUR_FIT, 0);
    Plot_Curve(v.x.data(), v.gfp.data(), v.n_frames, COLOUR_CURVE, 0);
    Set_Colour(COLOUR_CURVE);
    Draw_X_Ticks(X_TICK_FRAMES, 0);
    Draw_Y_Ticks(v.max / 5, 0);
}

// Row 1: the absolute correlation of every frame with the map of its display class.
void draw_correlation_row()
{
    Viewer_State &v = view();
    select_curve_area(ROW_CORRELATION);
    Set_Window_World(0, 0, static_cast<float>(v.n_frames), 1.0f);
    Set_Axes_Cross(0, 0);
    for (int t = 0; t < v.n_frames; t++)
        v.correlation[t] = std::fabs(
            Compute_Map_Correlation(frame(t), model_map(v.classes[t]), stats_state.channels));
    Plot_Curve(v.x.data(), v.correlation.data(), v.n_frames, COLOUR_CURVE, 0);
    Set_Colour(COLOUR_CURVE);
    Draw_X_Ticks(X_TICK_FRAMES, 0);
    Draw_Y_Ticks(CORRELATION_TICK, 0);
}

// The cursor index held within the file shown (0 for a file without frames).
int held_in_file(int index)
{
    const int last = view().n_frames - 1;
    if (index > last)
        index = last;
    return index < 0 ? 0 : index;
}

void place_cursor()
{
    Viewer_State &v = view();
    select_curve_column();
    Enable_Click(WINDOW_ROWS);
    Init_Cursor(&v.cursor, 0, 1);
    v.cursor_index = held_in_file(v.cursor_index);
    Move_Cursor(&v.cursor, static_cast<float>(v.cursor_index));
    Reset_Screen_Clip();
}

void show_file(int f)
{
    Viewer_State &v = view();
    read_file(f);
    draw_title(f);
    for (int t = 0; t < v.n_frames; t++)
        v.x[t] = static_cast<float>(t);
    Classify_Display_Frames(v.frames.data(), v.n_frames, stats_state.channels, model_maps(),
                            stats_state.n_models, v.classes.data(), v.gfp.data(), v.fit.data());
    float min = 0, max = 0, step = 0;
    Find_Min_Max(v.gfp.data(), v.n_frames, &min, &max);
    Round_Nice_Range(&min, &max, &step);
    v.max = max;
    draw_peak_lines();
    for (int j = 0; j < stats_state.n_models; j++)
        draw_map_row(j);
    draw_gfp_row();
    draw_correlation_row();
    place_cursor();
}

// ---- cursor maps and events ------------------------------------------------------------------

// The frame under the cursor beside row 0 on the scale of the unit-GFP model maps, and beside
// row 1 what its model map leaves of it (the map taken with the frame's polarity).
void draw_cursor_maps()
{
    Viewer_State &v = view();
    if (v.n_frames < 1)
        return;
    const int t = v.cursor_index;
    const int channels = stats_state.channels;
    const float gfp = v.gfp[t];
    const float *map = model_map(v.classes[t]);
    select_map_panel(ROW_GFP);
    Draw_Map_In_Window(frame(t), stats_state.montage, MAP_VALUE_STEP * gfp, COLOUR_BACKGROUND,
                       Stats_Palette);
    const float sign = Compute_Mean_Product(frame(t), map, channels) > 0.0f ? -1.0f : 1.0f;
    std::vector<float> &residual = stats_state.residual;
    for (int c = 0; c < channels; c++) {
        // A frame of GFP 0 has no direction of its own: only the map is left.
        const float own = gfp > 0.0f ? frame(t)[c] / gfp : 0.0f;
        residual[c] = own + sign * map[c];
    }
    select_map_panel(ROW_CORRELATION);
    Draw_Map_In_Window(residual.data(), stats_state.montage, MAP_VALUE_STEP, COLOUR_BACKGROUND,
                       Stats_Palette);
    select_curve_column();
}

void move_cursor_to(int index)
{
    Viewer_State &v = view();
    const float at = Move_Cursor(&v.cursor, static_cast<float>(index));
    v.cursor_index = held_in_file(static_cast<int>(at));
}

void step_cursor(int frames)
{
    const int index = view().cursor_index + frames;
    if (index < 0 || index > view().n_frames - 1)
        return;
    move_cursor_to(index);
}

// Returns 0 when the key leaves the viewer.
int handle_key(int key)
{
    Viewer_State &v = view();
    switch (key) {
    case 'Q':
    case 'q':
    case KEY_ESCAPE: return 0;
    case KEY_EXTENDED + SCAN_PAGE_UP:
        if (v.file_index < stats_state.total_files - 1)
            v.file_index++;
        show_file(v.file_index);
        break;
    case KEY_EXTENDED + SCAN_PAGE_DOWN:
        if (v.file_index > 0)
            v.file_index--;
        show_file(v.file_index);
        break;
    case KEY_EXTENDED + SCAN_LEFT: step_cursor(-1); break;
    case KEY_EXTENDED + SCAN_RIGHT: step_cursor(1); break;
    case KEY_EXTENDED + SCAN_HOME: step_cursor(-CURSOR_FRAMES_FAR); break;
    case KEY_EXTENDED + SCAN_END: step_cursor(CURSOR_FRAMES_FAR); break;
    case ',':
    case '<':
        step_cursor(-1);
        draw_cursor_maps();
        break;
    case '.':
    case '>':
        step_cursor(1);
        draw_cursor_maps();
        break;
    case KEY_ENTER: draw_cursor_maps(); break;
    default: break;
    }
    return 1;
}

// A button pressed inside the curve column moves the cursor to the frame under it.
void handle_mouse(const Screen_Event &event)
{
    Hit_Result hit{};
    if (!Find_Hit_Window(event.x_px, event.y_px, &hit) || hit.window != WINDOW_ROWS)
        return;
    if (!event.button_down || !hit.inside)
        return;
    Viewer_State &v = view();
    Move_Cursor(&v.cursor, hit.world_x);
    v.cursor_index = held_in_file(static_cast<int>(hit.world_x));
}

void open_screen()
{
    Open_Graphics(18, "*.fon", 0);
    Load_Palette(Stats_Palette, stats_state.montage.colour_end);
    Define_Window_Frac(0, TITLE_HEIGHT, 1, 1, WINDOW_ROWS);
    Select_Window(WINDOW_ROWS);
    Define_Window_Frac(0, 0, 1, TITLE_HEIGHT, WINDOW_TITLE);
    Select_Window(WINDOW_ROWS);
}

}  // namespace

void Classify_Display_Frames(const float *frames, int n, int channels, const float *maps,
                             int n_models, int *classes, float *gfp, float *fit)
{
    for (int t = 0; t < n; t++)
        classes[t] = Fit_Model_Maps(frames + static_cast<size_t>(t) * channels, maps, n_models,
                                    channels, &gfp[t], &fit[t]);
    int previous = -1;
    for (int t = 1; t <= n - 2; t++) {
        if (!Is_Gfp_Peak(gfp, t))
            continue;
        // The frames since the previous peak: its half first, then this peak's half.
        const int middle = previous < 0 ? 0 : (previous + t) / 2;
        for (int u = previous + 1; u < middle; u++)
            classes[u] = classes[previous];
        for (int u = middle; u < t; u++)
            classes[u] = classes[t];
        previous = t;
    }
    for (int u = previous + 1; previous >= 0 && u < n; u++)
        classes[u] = classes[previous];
}

void Run_Segmentation_Viewer()
{
    open_screen();
    show_file(view().file_index);
    for (;;) {
        const Screen_Event event = Wait_For_Screen_Event();
        if (event.is_key) {
            if (!handle_key(event.key))
                break;
        } else {
            handle_mouse(event);
        }
    }
    Close_Graphics();
    Print_Banner(STATISTICS_TITLE);
}
