// ZOBE_M's clustering run: a k-means of EEG frames into k classes whose model maps are the
// first principal components of their members (polarity ignored), or with polarity the
// GFP-scaled sums of their members (polarity counts).
//
// A computing module: it reads no program state and draws nothing; the caller passes a setup
// record and may ask for a report after every assignment. The frames are laid out once for all
// runs (Clustering_Frames, read-only); each thread that runs clusterings has its own work area
// (Clustering_Work: member lists, class sums, power-iteration matrix, its own Pca_State), so
// runs on different threads share nothing writable and a run allocates nothing. A run always
// ends: a class whose first component does not settle within the budget gets it by a longer
// iteration or the full decomposition; only empty classes restart it, and the restarts and the
// iterations of one run are capped. A run's result depends only on its seeds: its final maps
// and fit come from class sums rebuilt in frame order, never from sums corrected along the way,
// so two runs that end on the same grouping score exactly alike (unless a class needs the
// longer iteration, rare below a hundred channels, which starts from the class's previous map).
// An allocation failure ends the program ("Map space"), and so does a run given a work area
// that does not fit it.
#ifndef ZOBE_PROGRAMS_MODEL_CLUSTERING_H
#define ZOBE_PROGRAMS_MODEL_CLUSTERING_H

#include <atomic>
#include <memory>
#include <vector>

#include "programs/common/random.h"

// A run starts over with new seeds at most this many times in a row because of an empty
// class; after that an empty class keeps its map (as with polarity) so that the run ends.
enum { RESTART_LIMIT = 1000 };
// Assignments of one start; a start that reaches it ends with its last assignment (a guard
// against label cycles from rounding; real runs settle within a few hundred). A start whose
// assignments undo each other, two in a row, ends at once with its last assignment: the
// frames that swap there tie two maps up to rounding.
enum { ITERATION_LIMIT = 5000 };

// The frames as the runs read them: the caller's array (n x ch, which must outlive the runs)
// and a copy in tiles for the assignment.
struct Clustering_Frames {
    const float *data = nullptr;
    int n = 0;
    int ch = 0;
    std::vector<float> tiles;
};
// Lays out n frames of ch values for the runs.
void Prepare_Clustering_Frames(Clustering_Frames *frames, const float *data, int n, int ch);

// One thread's work area, sized for a frame set and the largest number of maps of its runs
// (max_maps, 1 ... MAX_MAPS; the classes' sums take max_maps x ch x ch doubles), and reused by
// every run on that thread. A run given a work area that was not made for its frames or holds
// fewer maps ends the program.
struct Clustering_Work;
struct Clustering_Work_Deleter {
    void operator()(Clustering_Work *work) const;
};
using Clustering_Work_Ptr = std::unique_ptr<Clustering_Work, Clustering_Work_Deleter>;
Clustering_Work_Ptr Create_Clustering_Work(const Clustering_Frames &frames, int max_maps);

// The bytes a work area for n_frames frames of `channels` values and max_maps maps takes while
// its runs go on: every array Create_Clustering_Work allocates (the classes' sums, four
// channels x channels matrices: one class's sum, the iteration's matrix, the decomposition's
// covariance and eigenvectors; two frame-long lists, vectors) and the copy the full
// decomposition holds while it runs. For the callers that size their memory by it.
double Count_Clustering_Work_Bytes(int n_frames, int channels, int max_maps);

// Called after each assignment of a run with the caller's context: k, the assignment's
// explained variance in per cent, the frames that changed class in the assignment before it
// (n_frames for the first), n_frames.
using Iteration_Report = void (*)(void *context, int k, float ev, int changes, int n_frames);

struct Clustering_Setup {
    int polarity = 0;                             // the sign counts; a map is its members' sum
    float mean_gfp = 0;                           // G: explained variance = fit / G x 100
    Random_Stream *random = nullptr;              // the seeds; nullptr: the suite's generator
    Iteration_Report report_iteration = nullptr;  // or none
    void *report_context = nullptr;
    const std::atomic<int> *stop = nullptr;  // once set, the run ends without a result
};

struct Clustering_Result {
    int done = 0;   // 0: nothing to cluster (no frames, channels or maps, or no seed), or stopped
    float fit = 0;  // mean fit of the last assignment
    float ev = 0;   // its explained variance in per cent (0 when G is 0)
};

// One run over the frames into k classes (1 ... the work area's max_maps). maps (k x ch)
// receives the model maps, each of GFP 1; labels and old_labels (n each) the classes of the last
// two assignments.
// Needs at least one frame of nonzero GFP (the driver checks for k different maps). work: made
// for these frames (or as many frames of as many channels) and at least k maps; any other,
// or none, ends the program with a message saying what the run and the work area are for.
Clustering_Result Run_Clustering(const Clustering_Setup &setup, const Clustering_Frames &frames,
                                 Clustering_Work *work, float *maps, int k, int *labels,
                                 int *old_labels);

// Multiply-adds spent in the runs' hot loops (assignment, class sums, power iterations) and
// the assignments made, counted since the last reset over all threads; read by the benchmark.
struct Clustering_Counters {
    double multiply_adds = 0;
    long long iterations = 0;
    long long restarts = 0;
    long long fallbacks = 0;  // classes whose component came from the longer iteration or Jacobi
};
// The counters of every run finished so far (a run adds its own at its end).
Clustering_Counters Get_Clustering_Counters();
void Reset_Clustering_Counters();

#endif
