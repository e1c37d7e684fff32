// EEG recordings as every program reads them: the messages that end a run on a recording.
//
// ZOBE_M's loader and ZOBE_S's reader both read recordings with the strict read of core/mapfile
// (one rule: a header of text lines, then only values); this module words what they report
// alike. Owns those texts. Every routine that ends the program ends it through core/exits
// (status 1); the others print one line on standard error.
#ifndef ZOBE_PROGRAMS_COMMON_RECORDING_H
#define ZOBE_PROGRAMS_COMMON_RECORDING_H

#include "core/mapfile.h"

// "Channel number mismatch in %s": the fatal message of a recording whose values are no whole
// number of frames (for Exit_With_Message, after Print_Frame_Mismatch_Cause).
extern const char CHANNEL_MISMATCH_TEXT[];

// Ends the run on the read failures every reader of recordings reports alike, naming the file:
// RESULT_CANNOT_OPEN (open_error: the errno of the open), RESULT_CANNOT_READ,
// MAP_FILE_NOT_A_RECORDING and MAP_FILE_BAD_VALUE (the line, frame, value and word of the fault).
// Returns for every other code, which the caller reports in its own words.
void Exit_On_Recording_Fault(const char *name, int code, const Map_File_Fault &fault,
                             int open_error);

// The warning of a first data line whose count of values is not the montage's channel count.
void Warn_First_Data_Line(const char *name, int values, int channels);

// The cause line of a recording that ended inside a frame: the file, its values, the channel
// count and the LOCFILE montage.
void Print_Frame_Mismatch_Cause(const char *name, long long values, int left_over, int channels);

#endif
