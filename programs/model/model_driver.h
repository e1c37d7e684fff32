// ZOBE_M's driver: reads the montage and the input list, loads the frames, repeats clustering
// runs for every number of maps until 20 runs in a row bring no improvement, rates each number
// by a cross-validation index, picks the optimal number and replaces the list with the
// model-map file.
//
// Owns ZOBE_M's texts; works on model_state (model_state.h). Every failure ends the program
// through the exit routines (status 1); Escape at the prompt or during the optimisation ends
// it with status 0. The list is replaced only through a temporary file renamed over it once every write and the close
// succeeded, so any other end leaves it exactly as it was.
#ifndef ZOBE_PROGRAMS_MODEL_MODEL_DRIVER_H
#define ZOBE_PROGRAMS_MODEL_MODEL_DRIVER_H

#include <cstdio>
#include <vector>

#include "programs/common/listfile.h"
#include "programs/model/model_state.h"
#include "programs/model/run_pool.h"

// ZOBE_M's texts of the list readers.
extern const List_Texts MODEL_LIST_TEXTS;

// The runs of one number of maps: best mean fit so far and runs in a row without improvement.
struct Solution_Search {
    float best = 0;
    int without_gain = 0;  // H
};
void Start_Solution_Search(Solution_Search *search);
// 1 while another run is due (H <= RERUN_LIMIT - 1).
int Search_Wants_Run(const Solution_Search &search);
// Takes a run's mean fit: 1 when it is strictly better than the best (best = fit, H = 0),
// else 0 (H + 1).
int Record_Run_Fit(Solution_Search *search, float fit);

// Run_Clustering on model_state's frames with the seeds of (run_seed, k, run) and the work area
// of the worker.
void Run_Current_Clustering(int k, int run, int worker, Run_Outcome *out);
// The runs for k maps until RERUN_LIMIT runs in a row bring no improvement. Runs are made on
// every worker at once and taken in run order, so the result is that of one run after the
// other whatever the number of workers; runs made beyond the last one taken are dropped. Keeps
// the maps of the best run in the Model_Map_Store, its index in cv_index, best_ev, the display
// or the text line up to date, and polls the keyboard after each run. A k that never improves
// keeps zero maps and the index of a fit of 0. run is Run_Current_Clustering but in tests.
// Returns the number of runs taken.
int Optimise_Solution(int k, Run_Function run);

// The bytes one worker holds while it makes runs of up to max_maps maps on n_frames frames of
// `channels` values: its work area (Count_Clustering_Work_Bytes), its label arrays and what
// its run leaves (the maps and the marks of the assignments).
double Count_Worker_Bytes(int n_frames, int channels, int max_maps);

// The workers to give such runs: the usable cores, at most one a frame, and fewer when together
// they would hold more than the memory budget (512 MB, or twice the frames' own when that is
// more; Count_Worker_Bytes each). At least 1.
int Count_Run_Workers(int usable, int n_frames, int channels, int max_maps);

// Lays the frames out for the runs and gives every worker (Count_Run_Workers) its work area,
// sized for the list's TOTAL_MAPS.
void Prepare_Run_Workers();

// G, the mean GFP of n_frames (at least 1) frames of ch values, by which the explained variance
// (fit / G x 100) and the cross-validation index are measured: the frames' fits to themselves
// summed, over ch x n_frames. The one computation of the program and its benchmark.
float Compute_Mean_Gfp(const float *frames, int n_frames, int ch);

// CV(k) = 200 R / D with R = (G - best) / (ch - k - 1)^2 and D = G / (ch - 2)^2, i.e.
// 2 (100 - EV) ((ch - 2) / (ch - k - 1))^2; +infinity when ch - k - 1 or ch - 2 is 0.
float Compute_Cv_Index(float mean_gfp, float best_fit, int ch, int k);

// The optimal number of maps: the last k of the initial run of strictly falling index values
// from k = 2 (cv[k - 2] for k = 2 ... total_maps); 2 when it does not fall from 2 to 3.
int Choose_Optimal_Maps(const float *cv_index, int total_maps);

// Option words at positions 2 and 3: "-a..." sets all-frames mode, "-p..." polarity mode, any
// other word ends the program ("Invalid argument"), one without '-' (a second list) too.
void Read_Model_Options(int argc, char **argv, int *all_frames, int *polarity);

// Replaces the list with the model-map file through a temporary file; a failure ends the
// program with the list untouched. The list is replaced only while it is still the file read
// (model_state.list_identity): one that another program wrote or removed meanwhile is named
// ("%s was written or removed by another program after ZOBE_M read it", then "No model-map
// file is written: ...") and kept as that program left it (status 1).
void Write_Model_Map_File();

// The whole program, step by step: banner, montage, list, options, arrays, frames, checks,
// mean GFP, seed, optimisation, writing, end screen (once the list is replaced). seed: the
// random seed, or nullptr for one from the clock. Returns the exit status of a complete run (0);
// every other end leaves the process.
int Run_Model_Program(int argc, char **argv, const unsigned *seed);

#endif
