// ZOBE_S's program state and texts.
//
// Owns stats_state, the one record of ZOBE_S: the channel count it reads with, the EEG file
// names and the model maps of every solution size from the model-map file, and the solution
// that is fitted. The reader fills it once (a second read, which only tests make, releases
// the tables of the first); it is never freed.
#ifndef ZOBE_PROGRAMS_STATS_STATS_DRIVER_H
#define ZOBE_PROGRAMS_STATS_STATS_DRIVER_H

#include "programs/common/listfile.h"
#include "programs/stats/modelmaps.h"

// ZOBE_S's texts of the list readers.
extern const List_Texts STATS_LIST_TEXTS;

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
