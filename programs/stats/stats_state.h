// ZOBE_S's program state: the one record that the reader fills and the fitting, the viewer and
// the statistics pass read.
//
// Owns stats_state: the channel count it reads with, the EEG file names and the model maps of
// every solution size from the model-map file, and the solution that is fitted. The reader
// fills it once (a second read, which only tests make, releases the tables of the first); it
// is never freed.
#ifndef ZOBE_PROGRAMS_STATS_STATS_STATE_H
#define ZOBE_PROGRAMS_STATS_STATS_STATE_H

#include <array>

#include "core/mapfile.h"
#include "core/types.h"
#include "programs/common/listfile.h"

// One map array per solution size: entry k - 2 holds the k maps of solution k (k x channels
// reals, channel fastest), for k = 2 .. total_maps; the other entries stay empty. So the table
// holds solution sizes 2 to 21.
using Model_Map_Set = std::array<Map_Array, MAX_MAPS>;

// The largest TOTAL_MAPS a model-map file may give: the last solution the table holds.
enum { MAX_SOLUTION_SIZE = MAX_MAPS + 1 };

struct Stats_State {
    int channels = 0;            // of the montage; set before Read_Model_Map_File
    int total_files = 0;         // TOTAL_FILES of //GENERAL, at least 1 after a read
    int total_maps = 0;          // TOTAL_MAPS of //GENERAL, at most MAX_SOLUTION_SIZE
    File_Name_Table file_names;  // total_files names, each shorter than NAME_SIZE
    Model_Map_Set model_maps;    // solution k at entry k - 2
    int n_models = 0;            // the solution fitted, 2 ... total_maps
};
extern Stats_State stats_state;

#endif
