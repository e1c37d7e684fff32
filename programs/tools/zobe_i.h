// ZOBE_I, the input-list utility: writes an input list naming every file that matches a
// wildcard pattern, and the largest number of model maps wanted.
//
// Owns ZOBE_I's texts and its state record. Every failure ends the program through the exit
// routines (status 1); Escape at a prompt ends it with status 0 before anything is written.
#ifndef ZOBE_PROGRAMS_TOOLS_ZOBE_I_H
#define ZOBE_PROGRAMS_TOOLS_ZOBE_I_H

// The whole program: banner, parameters, the look at the output, the two scans, the list.
// Returns the exit status of a complete run (0); every other end leaves the process.
int Run_Zobe_I_Program(int argc, char **argv);

#endif
