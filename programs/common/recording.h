// EEG recordings as every program reads them: the one rule of reading a recording, what a GFP
// peak is, the record of how a read ended, and the messages that end a run on a recording.
//
// ZOBE_M's loader and ZOBE_S's pass, reader and viewer all read recordings through a
// Recording_Reader: core/mapfile's strict read (a header of text lines, then values, with lines
// of words and short notes between frames), then the value check of every frame, with a window
// of the last three frames in which the peak rule is tested. Owns the texts; keeps nothing
// between calls. Every routine that ends the program ends it through core/exits (status 1); the
// warnings are one line each on standard error.
#ifndef ZOBE_PROGRAMS_COMMON_RECORDING_H
#define ZOBE_PROGRAMS_COMMON_RECORDING_H

#include <vector>

#include "core/mapfile.h"

// "Channel number mismatch in %s": the fatal message of a recording whose values are no whole
// number of frames (for Exit_With_Message, after Print_Frame_Mismatch_Cause).
extern const char CHANNEL_MISMATCH_TEXT[];

// The peak rule: frame t (1 <= t <= n - 2 of a file's GFP curve gfp) is a GFP peak when its GFP
// is strictly above both neighbours'. So the first and the last frame of a file never are, a
// plateau gives none, and a GFP that is no number is none.
int Is_Gfp_Peak(const float *gfp, long long t);

// The value check's own failures, numbered on after the map file's.
enum {
    // A frame whose squares exceed the range of 4-byte reals: its GFP is no finite number, so
    // it would be no peak and poison every sum it enters.
    RECORDING_TOO_LARGE = MAP_FILE_NOT_A_RECORDING - 1,
    // Values whose squares all fall below the range of 4-byte reals (not one frame reaches it):
    // GFP and fit keep too few digits of them to find the peaks, or none.
    RECORDING_TOO_SMALL = MAP_FILE_NOT_A_RECORDING - 2,
    RECORDING_OWN_CAUSES = MAP_FILE_NOT_A_RECORDING - 3  // the callers' own, downwards
};

// How the read of one recording ended: what the checks after it need.
struct Recording_Read {
    int status = RESULT_OK;          // or a failure code of the map-file reader or the value check
    int open_error = 0;              // RESULT_CANNOT_OPEN: errno
    int first_line_values = 0;       // values on the first line that holds one (0: not known)
    bool data_after_ctrl_z = false;  // a Ctrl-Z ended the data with more than white space after
    Map_File_Fault fault;            // MAP_FILE_BAD_VALUE
    long long values = 0;            // RESULT_BAD_CONTENT: the values of the file
    int partial = 0;                 // and those of its last, incomplete frame
    long long frames = 0;            // whole frames read
    long long frame = 0;             // RECORDING_TOO_LARGE: the frame, counted from 0
};

// Reads one recording frame by frame. The reader keeps the last three frames and their GFP
// (Compute_Global_Field_Power of the frame as read, after the flags' re-reference); frame t is
// held until frame t + 3 is read. It stays where it was opened until it is closed.
struct Recording_Reader {
    Map_File_Reader file;
    int channels = 0;
    std::vector<float> window;  // frame t at (t % 3) * channels
    float gfp[3] = {0, 0, 0};   // GFP of frame t at t % 3
    bool normal_frame = false;  // a frame whose squares reach the range of 4-byte reals
    bool tiny_frame = false;    // a frame with a value whose squares all fall below it
    Recording_Read read;
};

// Opens the recording (name relative to the current folder) for frames of `channels` values,
// read strictly with the map-file flags given (MAP_FILE_STRICT is added): RESULT_OK, or the
// failure (RESULT_CANNOT_OPEN, RESULT_BAD_CONTENT for channels < 1, RESULT_NO_MEMORY), noted in
// reader->read. Close it in either case.
int Open_Recording(Recording_Reader *reader, const char *name, int channels, unsigned flags);
// Reads the next frame: 1 (it is frame reader->read.frames - 1), 0 at the end of the recording,
// or a failure code (noted in reader->read): one of the map-file reader, RECORDING_TOO_LARGE,
// or, at the end, RECORDING_TOO_SMALL.
int Read_Recording_Frame(Recording_Reader *reader);
// Frame t and its GFP, for the last three frames read.
const float *Recording_Frame(const Recording_Reader &reader, long long t);
float Recording_Gfp(const Recording_Reader &reader, long long t);
// 1 when the frame before the last one read is a GFP peak (it has both neighbours now), else 0.
int Peak_Before_Newest(const Recording_Reader &reader);
// Completes reader->read (the first data line, data after a Ctrl-Z) and closes the file.
void Close_Recording(Recording_Reader *reader);

// The notes of a read, said before anything else about the file as they may explain it: a first
// data line that holds more values than the montage has channels and no whole number of frames
// (frames may span lines, so a shorter line or one of several frames says nothing), and data
// after a Ctrl-Z, which are not read.
void Warn_Recording_Read(const char *name, int channels, const Recording_Read &read);

// Ends the run on the read failures every reader of recordings reports alike, naming the file:
// RESULT_CANNOT_OPEN, RESULT_CANNOT_READ, MAP_FILE_NOT_A_RECORDING, MAP_FILE_BAD_VALUE (the
// line, frame, value and word of the fault), RECORDING_TOO_LARGE (the frame) and
// RECORDING_TOO_SMALL. Returns for every other status, which the caller reports in its own words.
void Exit_On_Recording_Fault(const char *name, const Recording_Read &read);

// The warning of a first data line of `values` values, given when they are more than the
// montage's channels and no whole number of frames.
void Warn_First_Data_Line(const char *name, int values, int channels);

// The cause line of a recording that ended inside a frame: the file, its values, the channel
// count and the LOCFILE montage.
void Print_Frame_Mismatch_Cause(const char *name, long long values, int left_over, int channels);

#endif
