// ZOBE_M's program state: the one record that the driver fills and the progress screen reads.
//
// Owns model_state. Solution k of the Model_Map_Store starts at map Solution_Offset(k)
// (programs/common/modelmap_file.h).
#ifndef ZOBE_PROGRAMS_MODEL_MODEL_STATE_H
#define ZOBE_PROGRAMS_MODEL_MODEL_STATE_H

#include <string>
#include <vector>

#include "core/montage.h"
#include "core/pca.h"
#include "core/types.h"
#include "programs/common/listfile.h"
#include "programs/common/modelmap_file.h"
#include "programs/model/clustering.h"

// What one thread needs for its runs: its work area and label arrays (N each).
struct Run_Worker {
    Clustering_Work_Ptr work;
    std::vector<int> labels, old_labels;
};

// Runs in a row without a strictly better mean fit that end a number of maps (written as
// RERUNS).
enum { RERUN_LIMIT = 20 };

struct Model_State {
    int graphics_on = 0;                  // progress display on
    Montage montage;                      // from LOCFILE; ch = montage.channels
    std::string list_name;                // the input list as entered
    File_Identity list_identity;          // the list before it was read: only it is replaced
    std::string montage_path;             // the value of LOCFILE
    General_Info info;                    // the list's //GENERAL
    File_Name_Table names;                // the list's //FILES
    int total_maps = 0;                   // TM
    int all_frames_mode = 0;              // -a
    int polarity_mode = 0;                // -p
    std::vector<float> frames;            // the selected frames (N + 1 frames of room)
    int n_frames = 0;                     // N
    std::vector<float> store;             // Model_Map_Store: solution k from map Solution_Offset(k)
    Clustering_Frames clustering_frames;  // the N frames laid out for the runs
    std::vector<Run_Worker> workers;      // one per thread that runs clusterings
    unsigned run_seed = 0;                // every run's seeds derive from it, k and the run
    float mean_gfp = 0;                   // G
    float map_counts[MAX_MAPS] = {};      // entry i = i + 2
    float best_ev[MAX_MAPS - 1] = {};     // best explained variance (%) of solution k at k - 2
    float cv_index[MAX_MAPS] = {};        // cross-validation index of solution k at k - 2
    int stored[MAX_MAPS] = {};            // 1 once solution k (entry k - 2) holds improved maps
    int opt_maps = 2;                     // OPT
};
extern Model_State model_state;

#endif
