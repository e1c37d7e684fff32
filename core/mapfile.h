// Map text files: maps (or EEG frames) as plain text, one real per channel, no header.
//
// A Map_Array holds n maps of `channels` 4-byte reals back to back, channel fastest
// (map k, channel c at k * channels + c). Read_Map_File reports failure through the map count
// (and, for a bad value, where it stands) and never prints; Write_Map_File reports failure by
// returning 0 (both as the stored interface has them, core/result.h). The strict read is the
// one reading of EEG recordings in the suite.
#ifndef ZOBE_CORE_MAPFILE_H
#define ZOBE_CORE_MAPFILE_H

#include <cstdio>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/textfile.h"
#include "core/value_reader.h"

using Map_Array = std::vector<float>;

enum {
    MAP_FILE_AVERAGE_REFERENCE = 1,  // read: subtract each map's mean
    MAP_FILE_UNIT_LENGTH = 2,        // read: divide each map by its length; write: by its GFP
    MAP_FILE_UNIT_GFP = 4,           // read: divide each map by its GFP
    MAP_FILE_APPEND = 8,             // write: append instead of replacing the file
    MAP_FILE_STRICT = 16             // read: the rule of EEG recordings (below)
};

// The failures of a read: RESULT_CANNOT_OPEN, RESULT_BAD_CONTENT (the file ends inside a map),
// RESULT_NO_MEMORY, RESULT_CANNOT_READ (reading failed before the end), or the map file's own:
enum {
    MAP_FILE_BAD_VALUE = RESULT_OWN_CAUSES,  // a word or a value that is no finite number (below)
    MAP_FILE_NOT_A_RECORDING = RESULT_OWN_CAUSES - 1  // strict read: the file begins with a
                                                      // section marker (below)
};

// Where a read met a bad value: the line (counted from 1), the map (frame) and channel counted
// from 0, the token as it stands in the file (cut to 40 characters and "...", control bytes
// shown as '?'), and whether it is a number beyond the range of a 4-byte real (or an infinity)
// rather than no number at all.
struct Map_File_Fault {
    long long line = 0;
    long long map = 0;
    int channel = 0;
    std::string token;
    int out_of_range = 0;
};

// On entry *n_maps is the number of maps wanted (0: all); n_channels >= 1. On success returns
// the maps and sets *n_maps to their number (an empty file gives 0 maps). On failure returns
// an empty array and sets *n_maps to one of the codes above. A token that is not a number costs
// the rest of its line. A map whose scaling divisor is 0 (all values 0) is stored unscaled. A
// byte-order mark at the file's start is skipped (core/value_reader.h).
//
// MAP_FILE_STRICT reads an EEG recording, by the one rule of every reader of recordings: a
// token is a value only when it is wholly a finite number, and a word of text costs the rest of
// its line where that loses no data. Before the first value a line that begins with a word is a
// header (channel names, "// exported at 128 Hz") and is skipped whole, whatever the length of
// its words. After it a word and the rest of its line are skipped when no value follows the word
// there (a marker between frames, wherever it stands), or when the word stands at a frame
// boundary with fewer values than one frame after it ("boundary 384" on a line of its own,
// "1 2 3 % note 5" with three channels) in a file whose first data line holds a frame or more.
// A first line that is a section marker alone (//GENERAL, //FILES, //MAPS, in any case: an
// input list or a model-map file) is refused with MAP_FILE_NOT_A_RECORDING. MAP_FILE_BAD_VALUE
// (with *fault telling where) ends the read at a word with values after it that a skip would
// lose, the word being the fault: inside a frame (later channels would shift), before a whole
// frame's values or more ("x 1 2 3" with three channels: a labelled frame would vanish), or in
// a file whose frames span lines (its first data line holds fewer values than channels), where
// a skipped value may be data. It also ends the read at a token that begins like a number but
// is none ("1,5", "6abc"), at "nan", "inf" and numbers beyond the 4-byte range, and at a word
// holding control bytes (a binary or UTF-16 file), which is no text. A token longer than
// MAX_VALUE_TOKEN characters (core/value_reader.h) is skipped only as a word of a line of text
// that holds no control byte; as anything else (a value, or where a value is due) it ends the
// read with MAP_FILE_BAD_VALUE at once (never followed, so /dev/zero ends too).
// In the lenient reading every word longer than MAX_VALUE_TOKEN characters ends the read so.
// *first_line_values (when given) gets the count of values on the first line that holds one, as
// far as it was read (the caller compares it with the channel count).
Map_Array Read_Map_File(const char *path, int *n_maps, int n_channels, unsigned flags,
                        Map_File_Fault *fault = nullptr, int *first_line_values = nullptr);

// 1 when word[0 ... length) is a section marker (//GENERAL, //FILES or //MAPS, in any case),
// else 0. Every input list and model-map file begins with a line that is one alone (blanks
// aside), and no recording does: the strict read refuses such a file, and ZOBE_I replaces only
// such a file.
int Is_Section_Marker(const char *word, size_t length);

// The same reading one map at a time, for files too long to hold (the statistics pass): open,
// take maps until the end, close. Open returns RESULT_OK, or RESULT_CANNOT_OPEN (n_channels < 1
// counts as RESULT_BAD_CONTENT). Read_Next_Map puts the next map, conditioned as the flags ask,
// into map (n_channels values) and returns 1, 0 at the end of the file, or a failure code:
// RESULT_BAD_CONTENT (reader->partial values of a last map were read), RESULT_CANNOT_READ,
// MAP_FILE_NOT_A_RECORDING, or MAP_FILE_BAD_VALUE with reader->fault telling where.
// First_Line_Values gives the count of values on the first line that holds one, once that line
// has ended (0 before, or for a file without values). text_end.data_after_ctrl_z tells, once the
// reading has met the end of the data, that a Ctrl-Z ended it with more than white space after
// it (core/textfile.h). The stream notes into the reader: it stays where it was opened until it
// is closed.
struct Map_File_Reader {
    FILE *stream = nullptr;
    int channels = 0;
    unsigned flags = 0;
    long long complete = 0;        // maps read so far
    int partial = 0;               // RESULT_BAD_CONTENT: the values of the last, incomplete map
    int first_line_values = 0;     // values on the first line that holds one, as far as read
    bool first_line_done = false;  // that line has ended (or the file)
    Map_File_Fault fault;
    Text_Read_End text_end;
    Value_Reader values;
    long long line = 1;  // the line of the current token, counted from 1
    size_t at = 0;       // the part of the current token not yet taken
    bool have_token = false;
    bool values_begun = false;  // a value has been read (strict: no more header lines)
    bool any_token = false;     // a token has been read
};
int Open_Map_File_Reader(Map_File_Reader *reader, const char *path, int n_channels, unsigned flags);
int Read_Next_Map(Map_File_Reader *reader, float *map);
int First_Line_Values(const Map_File_Reader &reader);
void Close_Map_File_Reader(Map_File_Reader *reader);

// Writes each value with "%5.3f " and a line end after each map. Returns 1 when every write,
// the flush and the close succeeded, else 0. Without MAP_FILE_APPEND the file is replaced
// safely (an existing file stays as it was when writing fails).
int Write_Map_File(const char *path, const float *maps, int n_maps, int n_channels, unsigned flags);

#endif
