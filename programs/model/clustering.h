// ZOBE_M's clustering run: a k-means of EEG frames into k classes whose model maps are the
// first principal components of their members (polarity ignored), or with polarity the
// GFP-scaled sums of their members (polarity counts).
//
// A computing module: it reads no program state and draws nothing; the caller passes a setup
// record and may ask for a report after every assignment. Owns a work area (a tiled copy of the
// frames, member lists, class sums, power-iteration matrix) sized by the first run and reused,
// so a run allocates nothing after its start; the frames, maps, labels and Pca_States are the
// caller's. A run always ends: a class whose first component does not settle within the budget
// gets it by a longer iteration or the full decomposition; only empty classes restart it, and
// the restarts and the iterations of one run are capped. The work area's allocation failure
// ends the program ("Map space").
#ifndef ZOBE_PROGRAMS_MODEL_CLUSTERING_H
#define ZOBE_PROGRAMS_MODEL_CLUSTERING_H

#include "core/pca.h"

// A run starts over with new seeds at most this many times in a row because of an empty
// class; after that an empty class keeps its map (as with polarity) so that the run ends.
enum { RESTART_LIMIT = 1000 };
// Assignments of one start; a start that reaches it ends with its last assignment (a guard
// against label cycles from rounding; real runs settle within a few hundred).
enum { ITERATION_LIMIT = 5000 };

// Called after each assignment of a run: k, the assignment's explained variance in per cent,
// the frames that changed class in the assignment before it (n_frames for the first), n_frames.
using Iteration_Report = void (*)(int k, float ev, int changes, int n_frames);

struct Clustering_Setup {
    int polarity = 0;                             // the sign counts; a map is its members' sum
    float mean_gfp = 0;                           // G: explained variance = fit / G x 100
    Pca_State *pca_table = nullptr;               // k states of dimension ch (full decomposition)
    Iteration_Report report_iteration = nullptr;  // or none
};

struct Clustering_Result {
    int done = 0;   // 0: nothing to cluster (no frames or channels, or no seed frame)
    float fit = 0;  // mean fit of the last assignment
    float ev = 0;   // its explained variance in per cent (0 when G is 0)
};

// One run over n_frames frames of ch values (data), k classes (1 ... MAX_MAPS). maps (k x ch)
// receives the model maps, each of GFP 1; labels and old_labels (n_frames each) the classes of
// the last two assignments. Needs at least one frame of nonzero GFP (the driver checks for k
// different maps).
Clustering_Result Run_Clustering(const Clustering_Setup &setup, const float *data, float *maps,
                                 int k, int ch, int *labels, int *old_labels, int n_frames);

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
