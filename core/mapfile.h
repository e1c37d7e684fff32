// Map text files: maps (or EEG frames) as plain text, one real per channel, no header.
//
// A Map_Array holds n maps of `channels` 4-byte reals back to back, channel fastest
// (map k, channel c at k * channels + c). Read_Map_File reports failure through the map count
// (and, for a bad value, where it stands) and never prints; Write_Map_File reports failure by
// returning 0.
#ifndef ZOBE_CORE_MAPFILE_H
#define ZOBE_CORE_MAPFILE_H

#include <cstdio>
#include <string>
#include <vector>

#include "core/value_reader.h"

using Map_Array = std::vector<float>;

enum {
    MAP_FILE_AVERAGE_REFERENCE = 1,  // read: subtract each map's mean
    MAP_FILE_UNIT_LENGTH = 2,        // read: divide each map by its length; write: by its GFP
    MAP_FILE_UNIT_GFP = 4,           // read: divide each map by its GFP
    MAP_FILE_APPEND = 8,             // write: append instead of replacing the file
    MAP_FILE_STRICT = 16             // read: refuse bad values (MAP_FILE_BAD_VALUE) instead of
                                     // skipping the rest of their line
};

enum {
    MAP_FILE_CANNOT_OPEN = -1,
    MAP_FILE_INCOMPLETE = -2,  // the file ends inside a map
    MAP_FILE_NO_MEMORY = -3,
    MAP_FILE_BAD_VALUE = -4  // strict read: a value that is no finite number
};

// Where a strict read met a bad value: map (frame) and channel counted from 0, the token as it
// stands in the file, and whether it is a number beyond the range of a 4-byte real (or an
// infinity) rather than no number at all.
struct Map_File_Fault {
    long long map = 0;
    int channel = 0;
    std::string token;
    int out_of_range = 0;
};

// On entry *n_maps is the number of maps wanted (0: all); n_channels >= 1. On success returns
// the maps and sets *n_maps to their number (an empty file gives 0 maps). On failure returns
// an empty array and sets *n_maps to -1, -2 or -3. A token that is not a number costs the rest
// of its line. A map whose scaling divisor is 0 (all values 0) is stored unscaled.
// With MAP_FILE_STRICT only a word that begins a line costs the line (text lines such as
// channel names); a word after a number of its line, "nan", "inf" and a number beyond the
// 4-byte range end the read with MAP_FILE_BAD_VALUE, and *fault (when given) says where.
// In either mode a word longer than MAX_VALUE_TOKEN characters (core/value_reader.h), which no
// value or text line holds, ends the read with MAP_FILE_BAD_VALUE at once (never followed, so
// /dev/zero ends too). *first_line_values (when given) gets the count of values on the first
// line that holds one, as far as it was read (the caller compares it with the channel count).
Map_Array Read_Map_File(const char *path, int *n_maps, int n_channels, unsigned flags,
                        Map_File_Fault *fault = nullptr, int *first_line_values = nullptr);

// The same reading one map at a time, for files too long to hold (the statistics pass): open,
// take maps until the end, close. Open returns 0, or MAP_FILE_CANNOT_OPEN (n_channels < 1
// counts as MAP_FILE_INCOMPLETE). Read_Next_Map puts the next map, conditioned as the flags ask,
// into map (n_channels values) and returns 1, 0 at the end of the file, MAP_FILE_INCOMPLETE or
// MAP_FILE_BAD_VALUE with reader->fault telling where. First_Line_Values gives the count of
// values on the first line that holds one, once that line has ended (0 before, or for a file
// without values).
struct Map_File_Reader {
    FILE *stream = nullptr;
    int channels = 0;
    unsigned flags = 0;
    long long complete = 0;        // maps read so far
    int first_line_values = 0;     // values on the first line that holds one, as far as read
    bool first_line_done = false;  // that line has ended (or the file)
    Map_File_Fault fault;
    Value_Reader values;
    size_t at = 0;  // the part of the current token not yet taken
    bool have_token = false;
    bool number_on_line = false;
};
int Open_Map_File_Reader(Map_File_Reader *reader, const char *path, int n_channels, unsigned flags);
int Read_Next_Map(Map_File_Reader *reader, float *map);
int First_Line_Values(const Map_File_Reader &reader);
void Close_Map_File_Reader(Map_File_Reader *reader);

// Writes each value with "%5.3f " and a line end after each map. Returns 1 when every write,
// the flush and the close succeeded, else 0. Without flag 8 the file is replaced safely (an
// existing file stays as it was when writing fails).
int Write_Map_File(const char *path, const float *maps, int n_maps, int n_channels, unsigned flags);

#endif
