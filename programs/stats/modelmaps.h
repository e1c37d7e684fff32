// ZOBE_S's reader of a model-map file and the unit-GFP scaling of its model maps.
//
// Fills the tables of stats_state (stats_state.h): the EEG file names to analyse and the model
// maps of every solution size. Every failure ends the program through the exit routines
// (status 1); nothing is returned.
#ifndef ZOBE_PROGRAMS_STATS_MODELMAPS_H
#define ZOBE_PROGRAMS_STATS_MODELMAPS_H

// Reads TOTAL_FILES and TOTAL_MAPS of //GENERAL, the names of //FILES and the PROTOTYPES block
// of every solution size 2 .. TOTAL_MAPS of //MAPS into stats_state. A TOTAL_FILES below 1,
// a TOTAL_MAPS above MAX_SOLUTION_SIZE, a file name that does not fit its slot and a block that
// does not hold its maps of the montage's channels are refused with a fatal message.
void Read_Model_Map_File(const char *path);

// Divides every model map of every solution by its own GFP, so that all maps have GFP 1.
// A map of GFP 0 (or of no finite GFP) cannot be scaled and is left as it is.
void Scale_Model_Maps();

#endif
