// The montage: the electrode layout read from the montage file that LOCFILE names.
//
// Read_Montage parses the file and reports failure by its result code; it never prints.
// Load_Locfile_Montage adds the LOCFILE lookup and turns every failure into a fatal exit.
// Get_Locfile_Channels only counts the channels and reports by its result.
// A montage that was read successfully satisfies: channels >= 1, assign.size() == channels,
// every shown cell lies inside the grid_width x grid_height grid (both >= 1), and
// channels >= electrodes - (1 when a REFERENCE was read, else 0).
#ifndef ZOBE_CORE_MONTAGE_H
#define ZOBE_CORE_MONTAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

struct Montage {
    int32_t channels = 0;     // values per EEG frame and per map (CHANNELS)
    int32_t electrodes = 0;   // ELECTRODES; equals channels when CHANNELS comes first
    int32_t reference = -1;   // grid cell of the reference electrode, -1 when none
    int32_t grid_width = 0;   // grid columns (FORMAT)
    int32_t grid_height = 0;  // grid rows (FORMAT)
    int32_t colour_end = 0;   // one past the last map colour; set by the program, not read
    int32_t colour_base = 0;  // palette entry below the first map colour; set by the program
    std::vector<int16_t>
        assign;  // per channel its grid cell (row * grid_width + column), -1 not shown
};

// RESULT_OK (0) read, RESULT_CANNOT_OPEN (-1), RESULT_BAD_CONTENT (-2: bad or incomplete
// file), RESULT_NO_MEMORY (-3): the values the stored interface gives them. Every field the
// file sets is initialised before reading (colour_end and colour_base are left as the caller
// set them); on failure the fields read so far stay in *montage. For RESULT_BAD_CONTENT, *fault
// (when given) gets the cause: the keyword or word at fault, or where the file ended. A word
// longer than MAX_VALUE_TOKEN characters (core/value_reader.h) ends the reading as bad.
int Read_Montage(const char *path, Montage *montage, std::string *fault = nullptr);

// Reads the montage that LOCFILE names. Returns the path (module storage, overwritten by the
// next call). Ends the program on every failure: "LOCFILE not defined", "Cannot read
// montage.", "Montage file bad." after its cause line (Exit_With_Error) or Exit_No_Memory.
const char *Load_Locfile_Montage(Montage *montage);

// The cause line of a bad montage, "Montage file <path>: <fault>" (nothing for an empty fault).
void Print_Montage_Fault(const char *path, const std::string &fault);

// The one warning of a data file whose layout does not fit the montage: when values (what, e.g.
// "The first data line", counted in the file at path) differs from the montage's channels, one
// line on standard error naming the file, both counts and the LOCFILE montage. Line breaks carry
// no meaning in the formats, so the reading goes on.
void Warn_Channel_Count(const char *what, const char *path, int values, int channels);

// LOCFILE as the messages name it: its value, or "unset" when the environment holds none.
const char *Get_Locfile_Name();

// The results of Get_Locfile_Channels besides the count. Their values are the stored
// interface's and stand for other causes than the same numbers of core/result.h, so they are
// only ever compared by these names.
enum {
    LOCFILE_CHANNELS_UNSET = -1,      // LOCFILE is not set
    LOCFILE_CHANNELS_NO_MEMORY = -2,  // memory ran out
    LOCFILE_CHANNELS_UNREADABLE = -3  // the file cannot be read, or no CHANNELS number converts
};
// The number after the first CHANNELS token of the montage file that LOCFILE names (the
// //LAYOUT marker plays no part), or one of the causes above.
int Get_Locfile_Channels();

#endif
