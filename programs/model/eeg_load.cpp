// EEG loading for ZOBE_M: the frames at the local GFP maxima of each file (or all frames).
//
// The files are parsed side by side, each on one worker into a frame array of its own, with the
// block reader of the text-file layer (core/value_reader.h); the main thread then takes them in
// list order, so the frames, the messages and the end of a bad run are those of reading one
// file after the other. A token that is not wholly a finite number (a word, "nan", "inf", or
// beyond the range of a 4-byte real) is refused with a message naming the file: it cannot be a
// value and would poison every map; so is a frame whose squares overflow. A first data line
// whose count of values is not the montage's channel count is warned about (the format gives
// line breaks no meaning, so the reading goes on). Every failure ends the program (status 1).
#include "programs/model/eeg_load.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/exits.h"
#include "core/montage.h"
#include "core/text_format.h"
#include "core/textfile.h"
#include "core/value_reader.h"
#include "programs/common/mapfit.h"
#include "programs/common/parallel.h"

namespace {

const char FRAME_ARRAY_LABEL[] = "DATA ARRAY";
const char TOTAL_TEXT[] = "\nTotal %lu frames ok, starting optimization\n";
const char SHORT_FILE_TEXT[] = "\n\t\aERROR: Unexpected end of file %s (frame %i)\n";
const char MISMATCH_COUNTS_TEXT[] = "\n%i/%i\n";
const char MISMATCH_TEXT[] = "Channel number mismatch in %s";
const char NOT_A_NUMBER_TEXT[] = "Not a number in EEG file %s (frame %lld, value %i): \"%s\"";
const char OUT_OF_RANGE_TEXT[] = "Value out of range in EEG file %s (frame %lld, value %i): \"%s\"";
const char OVERFLOW_TEXT[] =
    "Values too large in EEG file %s (frame %lld): their squares exceed the range of 4-byte reals";
const char LEFT_OVER_CAUSE[] = "The last %i values of %s make no whole frame of the montage's %i "
                               "channels";
const char FIRST_LINE[] = "The first data line";
const size_t SHOWN_TOKEN_CHARS = 40;

// How the parsing of one file ended.
enum File_Status {
    FILE_READ,
    FILE_CANNOT_OPEN,
    FILE_CANNOT_READ,
    FILE_BAD_VALUE,
    FILE_TOO_SHORT,
    FILE_NO_MEMORY,
    FILE_OVERFLOW
};

// One file parsed on its own.
struct Parsed_File {
    File_Status status = FILE_READ;
    std::vector<float> kept;  // the kept frames
    long long kept_count = 0;
    int partial = 0;      // values of a last, incomplete frame
    long long frame = 0;  // FILE_BAD_VALUE, FILE_TOO_SHORT, FILE_OVERFLOW: where it happened
    int channel = 0;      // FILE_BAD_VALUE: the value of the frame
    const char *bad_format = nullptr;
    std::string token;
    int open_error = 0;             // FILE_CANNOT_OPEN: errno
    int first_line_values = 0;      // values before the first line end (all, when there is none)
    bool first_line_known = false;  // that line was read to its end (or the file's)
};

// One EEG file being read: the reader, and where it stands in the file.
struct Eeg_Reader {
    Value_Reader values;
    long long frame = 0;     // frame of the file being read (counted from 0)
    bool first_line = true;  // no line end seen after a value yet
};

// Reads the next value (channel of the current frame) into *value: 1, 0 at end of file, -1 a
// bad value (noted in out).
int read_value(Eeg_Reader *r, int channel, float *value, Parsed_File *out)
{
    if (!Read_Value_Token(&r->values)) {
        out->first_line_known = true;
        return 0;
    }
    if (r->first_line && r->values.line_ended && out->first_line_values > 0) {
        r->first_line = false;
        out->first_line_known = true;
    }
    if (r->first_line)
        ++out->first_line_values;
    int verdict =
        r->values.cut ? REAL_NOT_A_NUMBER : Parse_Real(r->values.text, r->values.length, value);
    if (verdict == REAL_OK)
        return 1;
    out->status = FILE_BAD_VALUE;
    out->frame = r->frame;
    out->channel = channel;
    out->bad_format = verdict == REAL_OUT_OF_RANGE ? OUT_OF_RANGE_TEXT : NOT_A_NUMBER_TEXT;
    out->token.assign(r->values.text, r->values.length);
    if (r->values.cut)
        out->token += "...";
    return -1;
}

// Reads a whole frame into frame; returns the values read (ch unless the file ended), or -1.
int read_frame(Eeg_Reader *r, float *frame, int ch, Parsed_File *out)
{
    for (int c = 0; c < ch; ++c) {
        int got = read_value(r, c, frame + c, out);
        if (got <= 0)
            return got < 0 ? -1 : c;
    }
    return ch;
}

void keep_frame(Parsed_File *out, const float *frame, int ch)
{
    out->kept.insert(out->kept.end(), frame, frame + ch);
    ++out->kept_count;
}

// A frame whose GFP is no finite number (its squares overflow) would read as no peak and
// poison every sum: false, with the place noted.
bool check_gfp(float gfp, long long frame, Parsed_File *out)
{
    if (std::isfinite(gfp))
        return true;
    out->status = FILE_OVERFLOW;
    out->frame = frame;
    return false;
}

// Every frame of the file.
void parse_all_frames(Eeg_Reader *r, int ch, Parsed_File *out)
{
    std::vector<float> frame((size_t)ch);
    for (;;) {
        const int got = read_frame(r, frame.data(), ch, out);
        if (got < 0)
            return;
        if (got < ch) {
            out->partial = got;
            return;
        }
        if (!check_gfp(Compute_Map_Gfp(frame.data(), ch), r->frame, out))
            return;
        keep_frame(out, frame.data(), ch);
        ++r->frame;
    }
}

// The frames at strict local GFP maxima within the file.
void parse_peak_frames(Eeg_Reader *r, int ch, Parsed_File *out)
{
    std::vector<float> window(3 * (size_t)ch);
    float *older = window.data();
    float *middle = older + ch;
    float *newer = middle + ch;
    for (int f = 0; f < 3; ++f) {
        const int got = read_frame(r, window.data() + (size_t)f * ch, ch, out);
        if (got < 0)
            return;
        if (got < ch) {
            // A file must give each kept frame both neighbours.
            out->status = FILE_TOO_SHORT;
            out->frame = f;
            return;
        }
        ++r->frame;
    }
    // Each frame's GFP is formed once, when it enters as the newer frame.
    float gfp_older = Compute_Map_Gfp(older, ch);
    float gfp_middle = Compute_Map_Gfp(middle, ch);
    float gfp_newer = Compute_Map_Gfp(newer, ch);
    if (!check_gfp(gfp_older, 0, out) || !check_gfp(gfp_middle, 1, out) ||
        !check_gfp(gfp_newer, 2, out))
        return;
    for (;;) {
        if (gfp_middle > gfp_newer && gfp_middle > gfp_older)
            keep_frame(out, middle, ch);
        for (int c = 0; c < ch; ++c) {
            older[c] = middle[c];
            middle[c] = newer[c];
            const int got = read_value(r, c, newer + c, out);
            if (got < 0)
                return;
            if (got == 0) {
                out->partial = c;
                return;
            }
        }
        ++r->frame;
        gfp_older = gfp_middle;
        gfp_middle = gfp_newer;
        gfp_newer = Compute_Map_Gfp(newer, ch);
        if (!check_gfp(gfp_newer, r->frame - 1, out))
            return;
    }
}

void parse_file(const char *name, int ch, int all_frames, Parsed_File *out)
{
    FILE *stream = Open_Text_File(name, "r");
    if (!stream) {
        out->status = FILE_CANNOT_OPEN;
        out->open_error = errno;
        return;
    }
    try {
        Eeg_Reader reader;
        Start_Value_Reader(&reader.values, stream);
        if (all_frames)
            parse_all_frames(&reader, ch, out);
        else
            parse_peak_frames(&reader, ch, out);
        if (reader.values.read_failed)
            out->status = FILE_CANNOT_READ;
    } catch (const std::exception &) {
        out->status = FILE_NO_MEMORY;
        std::vector<float>().swap(out->kept);
    }
    std::fclose(stream);
}

[[noreturn]] void exit_bad_value(const Parsed_File &p, const char *name)
{
    std::string shown = p.token.substr(0, SHOWN_TOKEN_CHARS);
    if (p.token.size() > SHOWN_TOKEN_CHARS)
        shown += "...";
    for (char &c : shown)  // a binary file's bytes would garble the terminal
        if ((unsigned char)c < 32 || c == 127)
            c = '?';
    Exit_With_Error(Format_Text(p.bad_format, name, p.frame, p.channel, shown.c_str()).c_str());
}

// Gives the frame array room for kept + 1 frames; on failure ends the program.
void make_room(Map_Array *frames, size_t kept, int ch)
{
    try {
        frames->resize((kept + 1) * static_cast<size_t>(ch));
    } catch (const std::exception &) {
        Exit_No_Memory_For(FRAME_ARRAY_LABEL);
    }
}

}  // namespace

int Load_Eeg_Frames(const File_Name_Table &names, int file_count, int ch, int all_frames,
                    Map_Array *frames)
{
    // Without channels no frame can be formed (the montage reader refuses such a montage).
    if (ch < 1)
        file_count = 0;
    if (file_count > static_cast<int>(names.size()))
        file_count = static_cast<int>(names.size());
    size_t kept = 0;
    if (ch >= 1)
        make_room(frames, kept, ch);
    std::vector<Parsed_File> parsed((size_t)std::max(file_count, 0));
    // A file that ends the run spares the reading of every file after it (the files before it
    // are still read, as one of them may end the run first).
    std::atomic<int> first_failed(INT_MAX);
    if (!Run_Parallel(file_count, [&](int f, int) {
            if (f > first_failed)
                return;
            Parsed_File &p = parsed[(size_t)f];
            parse_file(names[(size_t)f].c_str(), ch, all_frames, &p);
            if (p.status != FILE_READ || p.partial > 0) {
                int seen = first_failed;
                while (f < seen && !first_failed.compare_exchange_weak(seen, f)) {}
            }
        }))
        Exit_No_Memory_For(FRAME_ARRAY_LABEL);
    for (int f = 0; f < file_count; ++f) {
        Parsed_File &p = parsed[(size_t)f];
        const char *name = names[static_cast<size_t>(f)].c_str();
        // Printed first, as it may explain the failures below.
        if (p.first_line_known && p.first_line_values > 0)
            Warn_Channel_Count(FIRST_LINE, name, p.first_line_values, ch);
        switch (p.status) {
        case FILE_CANNOT_OPEN: errno = p.open_error; Exit_Cannot_Open_Listed(name);
        case FILE_CANNOT_READ: Exit_Cannot_Read(name);
        case FILE_BAD_VALUE: exit_bad_value(p, name);
        case FILE_OVERFLOW: Exit_With_Error(Format_Text(OVERFLOW_TEXT, name, p.frame).c_str());
        case FILE_TOO_SHORT:
            // This end is immediate, no wait.
            std::printf(SHORT_FILE_TEXT, name, (int)p.frame);
            Exit_Without_Wait(1);
        case FILE_NO_MEMORY: Exit_No_Memory_For(FRAME_ARRAY_LABEL);
        case FILE_READ: break;
        }
        // The clustering counts frames in ints: more would not fit in memory anyway.
        if (kept + (size_t)p.kept_count > (size_t)INT_MAX)
            Exit_No_Memory_For(FRAME_ARRAY_LABEL);
        if (kept == 0) {
            frames->swap(p.kept);  // the first frames need no copy
        } else {
            make_room(frames, kept + (size_t)p.kept_count, ch);
            std::copy(p.kept.begin(), p.kept.end(), frames->begin() + (ptrdiff_t)(kept * ch));
        }
        kept += (size_t)p.kept_count;
        make_room(frames, kept, ch);
        std::vector<float>().swap(p.kept);
        if (p.partial > 0) {
            Print_Cause_Line(Format_Text(LEFT_OVER_CAUSE, p.partial, name, ch).c_str());
            std::fprintf(stderr, MISMATCH_COUNTS_TEXT, p.partial, (int)kept);
            Exit_With_Message(MISMATCH_TEXT, name);
        }
    }
    std::printf(TOTAL_TEXT, static_cast<unsigned long>(kept));
    return static_cast<int>(kept);
}
