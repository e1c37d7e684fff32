// ZOBE_M's progress display: the graphics screen with the model maps found so far, the explained
// variance and cross-validation curves and two progress bars, or the text line that replaces it
// while the display is off, in Model_Palette's colours (programs/common/model_palette.h).
//
// Reads model_state (model_state.h): the list name, TM, map_counts, best_ev, cv_index, the
// Model_Map_Store and the montage. The driver talks to the display through one seam,
// Progress_Display: the graphic display draws, the text display only prints its line, and the
// driver's display switch picks one. Nothing here fails (the graphics layer ends the program
// when a screen mode cannot be set).
#ifndef ZOBE_PROGRAMS_MODEL_PROGRESS_H
#define ZOBE_PROGRAMS_MODEL_PROGRESS_H

// What the driver shows of its work, step by step. The driver calls every hook of the display
// its switch picks (Get_Progress_Display); a step the display does not show is a hook that does
// nothing, so no caller tests the switch.
struct Progress_Display {
    void (*start)(int total_maps);       // before the first run: the layout, or the working line
    void (*take_over)(int k);            // Enter made this display the current one, during k
    void (*close)();                     // Escape ends the program
    void (*runs_bar)(int without_gain);  // before a run is taken
    void (*iteration_marks)(int k, float ev, int changes, int n_frames);  // each assignment
    void (*clear_ev_plot)();                        // a run ends (before best_ev is raised) ...
    void (*best_ev_curve)(int k);                   // ... and after
    void (*run_drawn)();                            // every drawing of a run is made
    void (*solution_row)(int k);                    // solution k's maps improved
    void (*cv_curve)(int k);                        // after each run
    void (*run_progress)(int k, int without_gain);  // the run's line
    void (*runs_bar_full)();                        // the last run of k
    void (*finish)();                               // the list is replaced: the end screen
};
// The graphic display (graphics_on 1) or the text display (0).
const Progress_Display &Get_Progress_Display(int graphics_on);

// Opens the graphics screen and draws the empty layout (six windows).
void Init_Model_Screen(int total_maps, int n_colours);
// Clears the about panel and writes "Status: %i" in it (no caller in ZOBE_M).
void Show_Status(int value);

// "Runs done" bar before a run: red over the whole plot area, green up to H / 20.
void Draw_Runs_Bar(int without_gain);
// The whole "Runs done" bar in green, after the last run of a number of maps.
void Draw_Runs_Bar_Full();
// After each assignment of a run: the markers of the iteration's and the best explained
// variance of solution k, and the "Maps accomodated" bar at (N - changes) / N.
void Draw_Iteration_Marks(int k, float ev, int changes, int n_frames);
// End of a run: clears the explained-variance plot area (before best_ev is raised) ...
void Clear_Ev_Plot();
// ... then the best explained variance of the solutions 2 ... k as a curve with markers.
void Draw_Best_Ev_Curve(int k);
// After each run: the cross-validation index of the solutions 2 ... k.
void Draw_Cv_Curve(int k);
// The maps of solution k from the Model_Map_Store in row k - 2 of the map grid.
void Draw_Solution_Row(int k);

// Enter with the display on: back to the text console with the banner and the working line.
void Switch_Display_Off();
// Enter with the display off: the layout again and the rows of every solution 2 ... k stored
// so far.
void Switch_Display_On(int k);
// End of the optimisation with the display on: the look wait with the bell (Wait_To_Look_At_Screen: only
// with a window and a terminal), then back to text. Called once the list is replaced.
void End_Model_Screen();
// After the drawings of each run with the display on: without a window, the run's snapshot
// (when GRX20DRV asks for them), as a window's key poll takes it.
void Show_Run_Drawn();

// Text progress: "\tWorking on %s\n\n" at the start, and after each run
// "\r%2i: %2i/%2i  " with k, the runs without gain and 20, rewritten in place.
void Print_Working_On();
void Print_Run_Progress(int k, int without_gain);

#endif
