// ZOBE_M's progress display: layout, palette and every drawing of the graphics screen, and the
// text line that stands for it while the display is off.
//
// Reads model_state; draws only through the graphics library. Owns the two displays of the
// driver's seam. Nothing here fails; the end screen waits only for a user at a terminal
// (Wait_To_Look_At_Screen).
#include "programs/model/progress.h"

#include <cstdio>

#include "core/exits.h"
#include "graphics/axes.h"
#include "graphics/curves.h"
#include "graphics/labels.h"
#include "graphics/palette.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/screen_text.h"
#include "graphics/topomap.h"
#include "graphics/windows.h"
#include "programs/common/about_panel.h"
#include "programs/common/maps_window.h"
#include "programs/common/model_palette.h"
#include "programs/common/modelmap_file.h"
#include "programs/model/model_state.h"

namespace {

const char *const EV_TITLE = "Explained Variance";
const char *const CV_TITLE = "Crossval. Index";
const char *const MAPS_BAR_TEXT = "Maps accomodated";
const char *const RUNS_BAR_TEXT = "Runs done";
const char *const ABOUT_VERSION = "Model map construction module              V1.0 ";
const char *const ABOUT_CREDITS = "GFP-peak maps clustered into model maps";
const char *const STATUS_FORMAT = "Status: %i";
const char *const OFF_BANNER = "ZOBE_M -- Hit <ENTER> to return to graphics --";
const char *const WORKING_FORMAT = "\tWorking on %s\n\n";
const char *const RUN_PROGRESS_FORMAT = "\r%2i: %2i/%2i  ";

// Window numbers shared by Define_Window_Frac in Init_Model_Screen and every later Select_Window;
// each number must appear exactly once in MODEL_WINDOWS.
enum {
    WINDOW_MAPS = 1,
    WINDOW_EV = 2,
    WINDOW_CV = 3,
    WINDOW_MAPS_BAR = 4,
    WINDOW_RUNS_BAR = 5,
    WINDOW_ABOUT = 6
};
// Indices into the palette loaded from Model_Palette. The grid is drawn in COLOUR_GRID_START when
// the layout is built and in COLOUR_GRID when a curve is redrawn over a cleared plot area.
enum {
    COLOUR_PLOT = 0,
    COLOUR_FILL = 2,
    COLOUR_DONE = 3,
    COLOUR_BORDER = 4,
    COLOUR_GRID_START = 8,
    COLOUR_TODO = 10,
    COLOUR_GRID = 12,
    COLOUR_CURRENT = 13,
    COLOUR_BEST = 14,
    COLOUR_TEXT = 15
};
const int DIAMOND = 2;
const float MAP_VALUE_STEP = 0.2f;

struct Window_Place {
    int window;
    float x0, y0, x1, y1;
};
// Fractions of the screen as x0, y0, x1, y1. The maps window takes 0 ... 0.695 across and 0 ...
// 0.795 down, and the right column stacks EV, CV, the maps bar and the runs bar. The 0.005 gaps
// keep neighbouring windows apart.
const Window_Place MODEL_WINDOWS[] = {
    {WINDOW_MAPS, 0, 0, 0.695f, 0.795f}, {WINDOW_EV, 0.7f, 0, 1, 0.395f},
    {WINDOW_CV, 0.7f, 0.4f, 1, 0.795f},  {WINDOW_MAPS_BAR, 0.7f, 0.8f, 1, 0.895f},
    {WINDOW_RUNS_BAR, 0.7f, 0.9f, 1, 1}, {WINDOW_ABOUT, 0, 0.8f, 0.695f, 1},
};

// A horizontal bar over the plot area in red with its first `fraction` in green.
void draw_fraction_bar(float fraction)
{
    // The whole bar is painted in COLOUR_TODO first and then its first `fraction` is overpainted
    // in COLOUR_DONE. Reversing the order would hide the green; a fraction of 0.25 leaves a
    // quarter green.
    float full = 1.0f, zero = 0.0f;
    Plot_Bars(&full, &zero, 1, 1.0f, COLOUR_TODO, 1, 0, 0);
    Plot_Bars(&fraction, &zero, 1, 1.0f, COLOUR_DONE, 1, 0, 0);
}

void draw_curve_window(int window, const char *title, int total_maps)
{
    Select_Window(window);
    Fill_Viewport(COLOUR_FILL);
    Set_Background(COLOUR_FILL);
    Draw_Window_Border(COLOUR_BORDER);
    // World x runs from 1 to TM + 1, so the map counts 2 ... TM fall inside with room at both
    // ends; y runs over 0 ... 100 percent.
    Set_Window_World(1, 0, (float)total_maps + 1, 100);
    Set_Axes_Cross(1, 0);
    Set_Colour(COLOUR_TEXT);
    Draw_Window_Title(title);
    Draw_X_Ticks(1, 0);
    Draw_X_Number_Labels(2, 0);
    Draw_Y_Ticks(10, 0);
    Draw_Y_Number_Labels(2, 0);
    Set_Colour(COLOUR_GRID_START);
    Draw_Grid(1);
}

void draw_bar_window(int window, const char *text)
{
    Select_Window(window);
    Fill_Viewport(COLOUR_FILL);
    Set_Background(COLOUR_FILL);
    Draw_Window_Border(COLOUR_BORDER);
    Set_Margins(window, 0.04f, 0.5f, 0.04f, 0.1f);
    Set_Window_World(0, 0, 1, 1);
    Set_Colour(COLOUR_TEXT);
    Draw_Text_At_Window(500, 750, text, 1, 1);
}

// The best values of the solutions 2 ... k as a grid, diamonds and a solid line.
void draw_solution_curve(int window, const float *values, int k, int clear)
{
    Select_Window(window);
    // The EV window passes clear 0 because the driver calls clear_ev_plot before best_ev_curve.
    // The CV window clears itself, and the grid is redrawn because the fill erases it.
    if (clear)
        Fill_Plot_Area(COLOUR_PLOT);
    Set_Colour(COLOUR_GRID);
    Draw_Grid(1);
    // k - 1 points pair map_counts[0 ... k-2] (the numbers 2 ... k) with values[0 ... k-2]. For
    // example, k = 4 gives three points at x = 2, 3 and 4.
    Plot_Markers(model_state.map_counts, values, k - 1, COLOUR_BEST, DIAMOND);
    Plot_Curve(model_state.map_counts, values, k - 1, COLOUR_BEST, 0);
}

}  // namespace

void Init_Model_Screen(int total_maps, int n_colours)
{
    Open_Graphics(18, "*.fon", 0);
    Load_Palette(Model_Palette, n_colours);
    for (const Window_Place &w : MODEL_WINDOWS)
        Define_Window_Frac(w.x0, w.y0, w.x1, w.y1, w.window);

    Draw_Maps_Window(WINDOW_MAPS, model_state.list_name.c_str());

    draw_curve_window(WINDOW_EV, EV_TITLE, total_maps);
    draw_curve_window(WINDOW_CV, CV_TITLE, total_maps);
    draw_bar_window(WINDOW_MAPS_BAR, MAPS_BAR_TEXT);
    draw_bar_window(WINDOW_RUNS_BAR, RUNS_BAR_TEXT);

    Draw_About_Panel(WINDOW_ABOUT, ABOUT_VERSION, ABOUT_CREDITS);
}

void Show_Status(int value)
{
    char text[32];
    // snprintf is bounded by the 32-byte buffer; "Status: " plus any int fits.
    std::snprintf(text, sizeof text, STATUS_FORMAT, value);
    Set_Colour(COLOUR_TEXT);
    Select_Window(WINDOW_ABOUT);
    Clear_Window();
    Draw_Text_At_Window(100, 500, text, 0, 0);
}

void Draw_Runs_Bar(int without_gain)
{
    Select_Window(WINDOW_RUNS_BAR);
    // H of 5 gives 5 / 20 = 0.25 green. A run is only due while H <= 19, so this bar never fills;
    // Draw_Runs_Bar_Full does that after the last run.
    draw_fraction_bar((float)without_gain / (float)RERUN_LIMIT);
}

void Draw_Runs_Bar_Full()
{
    float full = 1.0f, zero = 0.0f;
    Select_Window(WINDOW_RUNS_BAR);
    Plot_Bars(&full, &zero, 1, 1.0f, COLOUR_DONE, 1, 0, 0);
}

void Draw_Iteration_Marks(int k, float ev, int changes, int n_frames)
{
    Select_Window(WINDOW_EV);
    // Both markers sit at x = map_counts[k - 2] = k. The best marker is drawn second, so it stays
    // visible where the two coincide.
    Plot_Markers(&model_state.map_counts[k - 2], &ev, 1, COLOUR_CURRENT, DIAMOND);
    Plot_Markers(&model_state.map_counts[k - 2], &model_state.best_ev[k - 2], 1, COLOUR_BEST,
                 DIAMOND);
    Select_Window(WINDOW_MAPS_BAR);
    // The share of frames whose assignment did not change; N = 200 with 50 changes gives 0.75. N =
    // 0 yields 0 instead of a division by zero.
    float fraction = n_frames > 0 ? (float)(n_frames - changes) / (float)n_frames : 0.0f;
    draw_fraction_bar(fraction);
}

void Clear_Ev_Plot()
{
    Select_Window(WINDOW_EV);
    Fill_Plot_Area(COLOUR_PLOT);
}

void Draw_Best_Ev_Curve(int k)
{
    draw_solution_curve(WINDOW_EV, model_state.best_ev, k, 0);
}

void Draw_Cv_Curve(int k)
{
    draw_solution_curve(WINDOW_CV, model_state.cv_index, k, 1);
}

void Draw_Solution_Row(int k)
{
    const int tm = model_state.total_maps;
    const int ch = model_state.montage.channels;
    // j is one grid cell's share of the window: the 0.9 left after the 0.06 borders, divided by TM
    // cells a side.
    const float j = 0.9f / (float)tm;
    // Solution k's maps start Solution_Offset(k) maps into the store, each map being ch floats, so
    // map d lies d x ch floats further on.
    const float *solution = model_state.store.data() + (size_t)Solution_Offset(k) * ch;
    Select_Window(WINDOW_MAPS);
    for (int d = 0; d < k; ++d) {
        // The margins place map d in column d and row k - 2 by counting cells: d and k - 2 cells
        // on one side, TM - d - 1 and TM - k + 1 on the other. For TM = 10, k = 3, d = 1 they are
        // 0.15, 0.16, 0.86 and 0.86.
        Set_Margins(WINDOW_MAPS, d * j + 0.06f, (k - 2) * j + 0.06f, (tm - d - 1) * j + 0.06f,
                    (tm - k + 1) * j + 0.06f);
        Draw_Map_In_Window(solution + (size_t)d * ch, model_state.montage, MAP_VALUE_STEP,
                           COLOUR_PLOT, Model_Palette);
    }
}

void Switch_Display_Off()
{
    Close_Graphics();
    Print_Banner(OFF_BANNER);
    Print_Working_On();
}

void Switch_Display_On(int k)
{
    // The layout is rebuilt from scratch. Only solutions whose stored flag is set get a row, since
    // the others still hold zero maps.
    Init_Model_Screen(model_state.total_maps, PALETTE_COLOURS);
    for (int s = 2; s <= k; ++s)
        if (model_state.stored[s - 2])
            Draw_Solution_Row(s);
}

void End_Model_Screen()
{
    Wait_To_Look_At_Screen(1);
    Close_Graphics();
}

void Show_Run_Drawn()
{
    // A window's key poll snapshots the screen once per run; without one, this does.
    if (!Is_Screen_In_Window())
        Snapshot_Changed_Screen();
}

void Print_Working_On()
{
    std::fprintf(stderr, WORKING_FORMAT, model_state.list_name.c_str());
}

void Print_Run_Progress(int k, int without_gain)
{
    // The leading \r returns to the line start, so each run overwrites the previous line instead
    // of adding one.
    std::fprintf(stderr, RUN_PROGRESS_FORMAT, k, without_gain, RERUN_LIMIT);
}

namespace {

// No-op hooks fill the slots a display does not show, so the driver can call every hook without
// testing which display is current.
void show_nothing() {}
void show_nothing_for(int) {}
void show_no_marks(int, float, int, int) {}

// The graphic display: without a window the screen shows nothing, so the text progress goes on.
void start_graphic(int total_maps)
{
    Init_Model_Screen(total_maps, PALETTE_COLOURS);
    if (!Is_Screen_In_Window())
        Print_Working_On();
}

void graphic_run_progress(int k, int without_gain)
{
    // Mirrors start_graphic: the text line stands in only while the screen is not shown in a
    // window.
    if (!Is_Screen_In_Window())
        Print_Run_Progress(k, without_gain);
}

// Aggregate initialisation is positional, so these entries must keep the member order of
// Progress_Display; the trailing comments name each slot.
const Progress_Display GRAPHIC_DISPLAY = {
    start_graphic,         // start
    Switch_Display_On,     // take_over
    Close_Graphics,        // close
    Draw_Runs_Bar,         // runs_bar
    Draw_Iteration_Marks,  // iteration_marks
    Clear_Ev_Plot,         // clear_ev_plot
    Draw_Best_Ev_Curve,    // best_ev_curve
    Show_Run_Drawn,        // run_drawn
    Draw_Solution_Row,     // solution_row
    Draw_Cv_Curve,         // cv_curve
    graphic_run_progress,  // run_progress
    Draw_Runs_Bar_Full,    // runs_bar_full
    End_Model_Screen,      // finish
};

// The text display: the working line and the run's line only.
void start_text(int)
{
    Print_Working_On();
}

void take_over_text(int)
{
    // Enter reached the text display while graphics were on, so the screen is closed and the
    // banner and working line are printed.
    Switch_Display_Off();
}

// close and finish do nothing here because no graphics screen is open while this display is
// current.
const Progress_Display TEXT_DISPLAY = {
    start_text,          // start
    take_over_text,      // take_over
    show_nothing,        // close
    show_nothing_for,    // runs_bar
    show_no_marks,       // iteration_marks
    show_nothing,        // clear_ev_plot
    show_nothing_for,    // best_ev_curve
    show_nothing,        // run_drawn
    show_nothing_for,    // solution_row
    show_nothing_for,    // cv_curve
    Print_Run_Progress,  // run_progress
    show_nothing,        // runs_bar_full
    show_nothing,        // finish
};

}  // namespace

const Progress_Display &Get_Progress_Display(int graphics_on)
{
    // Both tables are namespace-scope constants, so the returned reference stays valid for the
    // whole program.
    return graphics_on ? GRAPHIC_DISPLAY : TEXT_DISPLAY;
}
