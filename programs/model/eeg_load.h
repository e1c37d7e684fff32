// EEG loading for ZOBE_M: reads the EEG files of the input list and keeps the frames at the
// local maxima of the global field power (GFP), or every frame in all-frames mode.
//
// An EEG file is whitespace-separated reals, ch values per frame, read by the rule of every
// reader of recordings (programs/common/recording: a header of text lines, then values, with
// lines of words and short notes between frames). The frame array is the caller's; this module
// grows it. Every failure ends the program: a file that cannot be opened or read, a list or a
// model-map file, a file too short or ending inside a frame, a word whose skip would lose values
// or a token that is not a finite number, values too large or too small for 4-byte reals, or no
// memory to grow the frame array ("DATA ARRAY").
// In all-frames mode a file without a frame (empty, or text only) adds none; a warning line on
// standard error names it.
#ifndef ZOBE_PROGRAMS_MODEL_EEG_LOAD_H
#define ZOBE_PROGRAMS_MODEL_EEG_LOAD_H

#include "core/mapfile.h"
#include "programs/common/listfile.h"

// Reads the first file_count files of names (relative to the current directory), parsed side by
// side on every core and taken in list order, and stores the selected frames in *frames from
// its start. On return *frames holds N + 1 frames, the first N the kept ones; prints
// "\nTotal %lu frames ok, starting optimization\n" on standard output and returns N.
int Load_Eeg_Frames(const File_Name_Table &names, int file_count, int ch, int all_frames,
                    Map_Array *frames);

#endif
