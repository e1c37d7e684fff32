// ZOBE_M's clustering run: a k-means of the selected EEG frames into k classes whose model maps
// are the first principal components of their members (polarity ignored), or with -p the
// GFP-scaled sums of their members (polarity counts), with the small map routines it uses.
//
// Owns a work area (a tiled copy of the frames, member lists, class sums, power-iteration
// matrix) sized by the first run and reused, so a run allocates nothing after its start; the
// model maps, labels and Pca_States are the driver's (model_state, model_driver.h).
// A run always ends: a class whose first component does not settle within the specified budget
// gets it by a longer iteration or the full decomposition; only empty classes restart it, and
// the restarts and the iterations of one run are capped. The work area's allocation failure ends the program ("Map space").
#ifndef ZOBE_PROGRAMS_MODEL_CLUSTERING_H
#define ZOBE_PROGRAMS_MODEL_CLUSTERING_H

// A run starts over with new seeds at most this many times in a row because of an empty
// class; after that an empty class keeps its map (as with -p) so that the run ends.
enum { RESTART_LIMIT = 1000 };
// Assignments of one start; a start that reaches it ends with its last assignment (a guard
// against label cycles from rounding; real runs settle within a few hundred).
enum { ITERATION_LIMIT = 5000 };

// One run over n_frames frames of ch values (data), k classes (2 ... MAX_MAPS). maps (k x ch)
// receives the model maps, each of GFP 1; labels and old_labels (n_frames each) the classes of
// the last two assignments. Reads model_state: polarity_mode, mean_gfp, graphics_on,
// map_counts and pca_table (k states of dimension ch); raises model_state.best_ev[k - 2] to
// the run's explained variance. Returns the mean fit of the last assignment. Needs at least
// one frame of nonzero GFP (the driver checks for k different maps).
float Run_Clustering(const float *data, float *maps, int k, int ch, int *labels, int *old_labels,
                     int n_frames);

// The map that fits frame x best: largest (x . m)^2, with -p largest x . m; lowest index on a
// tie (starts from -1e32 and index 0).
int Find_Best_Map(const float *x, const float *maps, int k, int ch);

// (x . m) / GFP(m), absolute unless polarity mode; 0 when GFP(m) is 0.
float Compute_Map_Fit(const float *x, const float *m, int ch);

float Compute_Map_Dot(const float *x, const float *y, int ch);      // sum x_i y_i
int Count_Changes(const int *a, const int *b, int n);               // positions that differ
void Get_Map_Row(const float *array, float *map, int row, int ch);  // copy map row out
void Put_Map_Row(float *array, const float *map, int row, int ch);  // store map as row
// Mean over the channels of (x_i / GFP(x)) (y_i / GFP(y)); 0 when either GFP is 0.
float Compute_Gfp_Correlation(const float *x, const float *y, int ch);

// Frames of nonzero GFP that are pairwise different maps (|r| below 1 - 1e-9, or r with -p),
// counted up to limit: a run needs k of them to fill k classes.
int Count_Different_Maps(const float *data, int n_frames, int ch, int polarity, int limit);

// A pseudo-random index 0 ... n - 1 from the suite's generator (0 when n < 1).
int Get_Random_Index(int n);
// Seeds the suite's generator from the clock (once per program).
void Seed_Random();

// Multiply-adds spent in the run's hot loops (assignment, class sums, power iterations) and
// the assignments made, counted since the last reset; read by the benchmark.
struct Clustering_Counters {
    double multiply_adds = 0;
    long long iterations = 0;
    long long restarts = 0;
    long long fallbacks = 0;  // classes whose component came from the longer iteration or Jacobi
};
extern Clustering_Counters clustering_counters;

#endif
