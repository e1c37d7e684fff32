// ZOBE_S's driver: takes the parameters, reads the montage and the model-map file, shows the
// segmentation viewer when the sampling rate is not on the command line, runs the statistics
// pass over the EEG files of the model-map file and appends one row to the result table.
//
// Command line: zobe_s model-map-file n-models result-table sampling-rate [cell ...]; a
// missing or invalid parameter is prompted for (the rate must be a finite number of at least
// 1e-15), the cells from position 5 on are copied into the row verbatim. Owns ZOBE_S's texts of
// the run; fills stats_state (stats_state.h). Every failure ends the program through the exit
// routines (status 1) and leaves an existing table as it was; Escape at a prompt ends it with
// status 0.
#ifndef ZOBE_PROGRAMS_STATS_STATS_DRIVER_H
#define ZOBE_PROGRAMS_STATS_STATS_DRIVER_H

// The whole program, step by step: banner, first parameters, montage, model maps, tables,
// viewer, last parameters, table, pass, row. Returns the exit status of a complete run (0).
int Run_Stats_Program(int argc, char **argv);

#endif
