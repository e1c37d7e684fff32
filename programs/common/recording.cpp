// EEG recordings as every program reads them: the messages that end a run on a recording.
//
// Owns the texts; nothing else. The fatal ends go through core/exits.
#include "programs/common/recording.h"

#include <cerrno>
#include <cstdlib>

#include "core/exits.h"
#include "core/montage.h"
#include "core/text_format.h"
#include "programs/common/listfile.h"

const char CHANNEL_MISMATCH_TEXT[] = "Channel number mismatch in %s";

namespace {

const char NOT_A_NUMBER_TEXT[] =
    "Not a number in EEG file %s (line %lld, frame %lld, value %i): \"%s\"";
const char OUT_OF_RANGE_TEXT[] =
    "Value out of range in EEG file %s (line %lld, frame %lld, value %i): \"%s\"";
const char NOT_A_RECORDING_TEXT[] =
    "%s begins with \"//\": it is an input list or a model-map file, not an EEG recording";
const char FIRST_LINE[] = "The first data line";
const char LEFT_OVER_CAUSE[] = "The %lld values of %s are no whole number of frames of the %i "
                               "channels of the montage in LOCFILE (%s): %i left over";
const char LOCFILE_UNSET_WORD[] = "unset";

}  // namespace

void Exit_On_Recording_Fault(const char *name, int code, const Map_File_Fault &fault,
                             int open_error)
{
    switch (code) {
    case RESULT_CANNOT_OPEN: errno = open_error; Exit_Cannot_Open_Listed(name);
    case RESULT_CANNOT_READ: Exit_Cannot_Read(name);
    case MAP_FILE_NOT_A_RECORDING: Exit_With_Error(Format_Text(NOT_A_RECORDING_TEXT, name).c_str());
    case MAP_FILE_BAD_VALUE:
        // A word among the values would shift or poison every later value of the file.
        Exit_With_Error(Format_Text(fault.out_of_range ? OUT_OF_RANGE_TEXT : NOT_A_NUMBER_TEXT,
                                    name, fault.line, fault.map, fault.channel, fault.token.c_str())
                            .c_str());
    default: return;
    }
}

void Warn_First_Data_Line(const char *name, int values, int channels)
{
    Warn_Channel_Count(FIRST_LINE, name, values, channels);
}

void Print_Frame_Mismatch_Cause(const char *name, long long values, int left_over, int channels)
{
    const char *locfile = std::getenv("LOCFILE");
    Print_Cause_Line(Format_Text(LEFT_OVER_CAUSE, values, name, channels,
                                 locfile ? locfile : LOCFILE_UNSET_WORD, left_over)
                         .c_str());
}
