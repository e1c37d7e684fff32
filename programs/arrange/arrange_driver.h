// ZOBE_A's driver: reads the input list of model-map files and the montage, decides whether
// the common templates are computed or taken from the list, computes them for every solution
// size 2 ... nmax on the arrangement screen and rewrites the list with them, then rewrites
// every model-map file of the list (or the one named as argument 2) with its maps in the
// templates' order and polarity.
//
// Owns ZOBE_A's texts of the program's steps; works on arrange_state (arrange_state.h). Every
// failure ends the program through the exit routines (status 1); Escape at the list prompt or
// on the arrangement screen ends it with status 0 before anything is written. The Y/n question
// (recompute the templates stored in the list?) takes only Y, y, N or n; at the end of input
// it ends the program with status 1 and a message. Every model-map file of the run is read
// and checked before the first file is written, and each file is replaced through a temporary
// file, so a failure never leaves a file half written. Files that hold solutions above nmax
// lose them: before anything is written a warning names the file whose TOTAL_MAPS set nmax and
// the solutions dropped.
#ifndef ZOBE_PROGRAMS_ARRANGE_ARRANGE_DRIVER_H
#define ZOBE_PROGRAMS_ARRANGE_ARRANGE_DRIVER_H

// The whole program, step by step: seed, banner, list, montage, decision, buffers, the files
// read and checked, templates (computed or read), writing. seed: the random seed, or nullptr
// for one from the clock. Returns the exit status of a complete run (0); every other end
// leaves the process.
int Run_Arrange_Program(int argc, char **argv, const unsigned *seed);

#endif
