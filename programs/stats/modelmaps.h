// ZOBE_S's reader of a model-map file and the unit-GFP scaling of its model maps.
//
// Fills the tables of stats_state (stats_driver.h): the EEG file names to analyse and the
// model maps of every solution size.
// Every failure ends the program through the exit routines (status 1); nothing is returned.
#ifndef ZOBE_PROGRAMS_STATS_MODELMAPS_H
#define ZOBE_PROGRAMS_STATS_MODELMAPS_H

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

// Reads TOTAL_FILES and TOTAL_MAPS of //GENERAL, the names of //FILES and the PROTOTYPES block
// of every solution size 2 .. TOTAL_MAPS of //MAPS into the tables above. A TOTAL_FILES below 1,
// a TOTAL_MAPS above MAX_SOLUTION_SIZE and a file name that does not fit its slot are refused
// with a fatal message.
void Read_Model_Map_File(const char *path);

// Divides every model map of every solution by its own GFP, so that all maps have GFP 1.
// A map of GFP 0 (or of no finite GFP) cannot be scaled and is left as it is.
void Scale_Model_Maps();

#endif
