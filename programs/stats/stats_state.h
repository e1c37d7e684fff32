// ZOBE_S's program state: the one record that the driver, the reader and the viewer share; the
// statistics pass gets what it reads of it in a setup record (microstats.h).
//
// Owns stats_state: the parameters of the run, the montage and the channel count it reads with,
// the EEG file names and the model maps of every solution size from the model-map file, the
// solution that is fitted, the accumulators of the pass and the viewer's place with the display
// arrays of the file it shows. The reader fills its tables once (a second read, which only tests
// make, releases the tables of the first); nothing is freed before the program ends.
#ifndef ZOBE_PROGRAMS_STATS_STATS_STATE_H
#define ZOBE_PROGRAMS_STATS_STATS_STATE_H

#include <array>
#include <string>
#include <vector>

#include "core/mapfile.h"
#include "core/montage.h"
#include "core/types.h"
#include "graphics/cursor.h"
#include "programs/common/listfile.h"
#include "programs/stats/microstats.h"

// One map array per solution size: entry k - 2 holds the k maps of solution k (k x channels
// reals, channel fastest), for k = 2 .. total_maps; the other entries stay empty. So the table
// holds solution sizes 2 to 21.
using Model_Map_Set = std::array<Map_Array, MAX_MAPS>;

// The largest TOTAL_MAPS a model-map file may give: the last solution the table holds.
enum { MAX_SOLUTION_SIZE = MAX_MAPS + 1 };

// The segmentation viewer's place and the display arrays of the file it shows; they stay after
// the viewer has closed. Every array has n_frames entries.
struct Viewer_State {
    int file_index = 0;    // the EEG file shown, index into file_names
    int cursor_index = 0;  // the frame under the cursor, kept from file to file
    int n_frames = 0;
    Map_Array frames;                // the file's frames, average reference
    std::vector<int> classes;        // display class: model map index of every frame
    std::vector<float> fit;          // fit of every frame with its best map
    std::vector<float> gfp;          // GFP of every frame
    std::vector<float> correlation;  // |correlation| of every frame with its display class's map
    std::vector<float> x;            // x[t] = t
    float max = 0;                   // the rows' value range -max ... max: the rounded GFP maximum
    Cursor_Record cursor{};
};

struct Stats_State {
    std::string map_file_name;    // parameter 1: the model-map file
    std::string table_name;       // parameter 3: the result table
    float sampling_rate = 0;      // parameter 4: frames per second
    Montage montage;              // from LOCFILE, colour range 16 ... 34
    int channels = 0;             // of the montage; set before Read_Model_Map_File
    int total_files = 0;          // TOTAL_FILES of //GENERAL, at least 1 after a read
    int total_maps = 0;           // TOTAL_MAPS of //GENERAL, at most MAX_SOLUTION_SIZE
    File_Name_Table file_names;   // total_files names, each shorter than NAME_SIZE
    Model_Map_Set model_maps;     // solution k at entry k - 2
    int n_models = 0;             // parameter 2: the solution fitted, 2 ... total_maps
    Microstate_Totals totals;     // the pass's accumulators
    std::vector<float> residual;  // the viewer's residual map, channels reals
    Viewer_State viewer;
};
extern Stats_State stats_state;

#endif
