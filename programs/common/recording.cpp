// EEG recordings as every program reads them: the reading rule, the peak rule, the record of
// how a read ended and the messages that end a run on a recording.
//
// Owns the texts; nothing else. The fatal ends go through core/exits.
#include "programs/common/recording.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/exits.h"
#include "core/mapstats.h"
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
const char TOO_LARGE_TEXT[] =
    "Values too large in EEG file %s (frame %lld): their squares exceed the range of 4-byte reals";
const char TOO_SMALL_TEXT[] = "Values too small in EEG file %s: the squares of the values of every "
                              "frame fall below the range of 4-byte reals";
const char AFTER_CTRL_Z_WARNING[] =
    "\tWARNING: EEG file %s goes on after a Ctrl-Z, which ends the data of a text file: what "
    "follows it is not read.\n";
const char FIRST_LINE[] = "The first data line";
const char LEFT_OVER_CAUSE[] = "The %lld values of %s are no whole number of frames of the %i "
                               "channels of the montage in LOCFILE (%s): %i left over";

// The value check of frame t, whose GFP is gfp: RESULT_OK or RECORDING_TOO_LARGE. Notes whether
// the recording has reached the range of 4-byte reals for RECORDING_TOO_SMALL at its end.
int check_values(Recording_Reader *r, const float *frame, float gfp)
{
    if (!std::isfinite(gfp))
        return RECORDING_TOO_LARGE;
    if (r->normal_frame)
        return RESULT_OK;
    // The sum of squares the GFP was formed from. A frame of zeros is as sound as any.
    const double squares = (double)gfp * gfp * r->channels;
    if (squares >= FLT_MIN) {
        r->normal_frame = true;
        return RESULT_OK;
    }
    for (int c = 0; c < r->channels && !r->tiny_frame; ++c)
        if (frame[c] != 0.0f)
            r->tiny_frame = true;
    return RESULT_OK;
}

int note_failure(Recording_Reader *r, int status)
{
    r->read.status = status;
    return status;
}

}  // namespace

int Is_Gfp_Peak(const float *gfp, long long t)
{
    return gfp[t] > gfp[t - 1] && gfp[t] > gfp[t + 1] ? 1 : 0;
}

int Open_Recording(Recording_Reader *reader, const char *name, int channels, unsigned flags)
{
    *reader = Recording_Reader();
    reader->channels = channels;
    int status = Open_Map_File_Reader(&reader->file, name, channels, flags | MAP_FILE_STRICT);
    if (status == RESULT_CANNOT_OPEN)
        reader->read.open_error = errno;
    if (status == RESULT_OK) {
        try {
            reader->window.assign(3 * (size_t)channels, 0.0f);
        } catch (const std::bad_alloc &) {
            status = RESULT_NO_MEMORY;
        }
    }
    reader->read.status = status;
    return status;
}

int Read_Recording_Frame(Recording_Reader *reader)
{
    Recording_Read &read = reader->read;
    if (read.status != RESULT_OK)
        return read.status;
    const long long t = read.frames;
    float *frame = reader->window.data() + (size_t)(t % 3) * reader->channels;
    const int got = Read_Next_Map(&reader->file, frame);
    if (got == 0)
        return !reader->normal_frame && reader->tiny_frame
                   ? note_failure(reader, RECORDING_TOO_SMALL)
                   : 0;
    if (got < 0) {
        read.fault = reader->file.fault;
        read.partial = reader->file.partial;
        read.values = reader->file.complete * reader->channels + reader->file.partial;
        return note_failure(reader, got);
    }
    const float gfp = Compute_Global_Field_Power(frame, reader->channels);
    reader->gfp[t % 3] = gfp;
    read.frames = t + 1;
    const int checked = check_values(reader, frame, gfp);
    if (checked != RESULT_OK) {
        read.frame = t;
        return note_failure(reader, checked);
    }
    return 1;
}

const float *Recording_Frame(const Recording_Reader &reader, long long t)
{
    return reader.window.data() + (size_t)(t % 3) * reader.channels;
}

float Recording_Gfp(const Recording_Reader &reader, long long t)
{
    return reader.gfp[t % 3];
}

int Peak_Before_Newest(const Recording_Reader &reader)
{
    const long long t = reader.read.frames - 2;
    if (t < 1)
        return 0;
    const float curve[3] = {Recording_Gfp(reader, t - 1), Recording_Gfp(reader, t),
                            Recording_Gfp(reader, t + 1)};
    return Is_Gfp_Peak(curve, 1);
}

void Close_Recording(Recording_Reader *reader)
{
    reader->read.first_line_values = First_Line_Values(reader->file);
    reader->read.data_after_ctrl_z = reader->file.text_end.data_after_ctrl_z;
    Close_Map_File_Reader(&reader->file);
}

void Warn_Recording_Read(const char *name, int channels, const Recording_Read &read)
{
    if (read.first_line_values > 0)
        Warn_First_Data_Line(name, read.first_line_values, channels);
    if (read.data_after_ctrl_z) {
        std::fflush(stdout);
        std::fprintf(stderr, AFTER_CTRL_Z_WARNING, name);
    }
}

void Exit_On_Recording_Fault(const char *name, const Recording_Read &read)
{
    const Map_File_Fault &fault = read.fault;
    switch (read.status) {
    case RESULT_CANNOT_OPEN: errno = read.open_error; Exit_Cannot_Open_Listed(name);
    case RESULT_CANNOT_READ: Exit_Cannot_Read(name);
    case MAP_FILE_NOT_A_RECORDING: Exit_With_Error(Format_Text(NOT_A_RECORDING_TEXT, name).c_str());
    case MAP_FILE_BAD_VALUE:
        // A word among the values would shift or poison every later value of the file.
        Exit_With_Error(Format_Text(fault.out_of_range ? OUT_OF_RANGE_TEXT : NOT_A_NUMBER_TEXT,
                                    name, fault.line, fault.map, fault.channel, fault.token.c_str())
                            .c_str());
    case RECORDING_TOO_LARGE:
        Exit_With_Error(Format_Text(TOO_LARGE_TEXT, name, read.frame).c_str());
    case RECORDING_TOO_SMALL: Exit_With_Error(Format_Text(TOO_SMALL_TEXT, name).c_str());
    default: return;
    }
}

void Warn_First_Data_Line(const char *name, int values, int channels)
{
    // Frames may span lines and share them: only a line that breaks a frame off says that the
    // montage does not fit.
    if (channels < 1 || values <= channels || values % channels == 0)
        return;
    Warn_Channel_Count(FIRST_LINE, name, values, channels);
}

void Print_Frame_Mismatch_Cause(const char *name, long long values, int left_over, int channels)
{
    Print_Cause_Line(
        Format_Text(LEFT_OVER_CAUSE, values, name, channels, Get_Locfile_Name(), left_over)
            .c_str());
}
