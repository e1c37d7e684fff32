// EEG loading for ZOBE_M: the frames at the local GFP maxima of each file (or all frames).
//
// Owns no state between calls; the caller owns the frame array and the three-frame window.
// Values are read as whitespace-delimited tokens through the text-file layer; a token that is
// not wholly a finite number (a word, "nan", "inf", or beyond the range of a 4-byte real) is
// refused with a message naming the file: it cannot be a value and would poison every map.
// Every failure ends the program (status 1).
#include "programs/model/eeg_load.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "core/exits.h"
#include "core/textfile.h"
#include "programs/common/mapfit.h"

namespace {

const char FRAME_ARRAY_LABEL[] = "DATA ARRAY";
const char TOTAL_TEXT[] = "\nTotal %lu frames ok, starting optimization\n";
const char SHORT_FILE_TEXT[] = "\n\t\aERROR: Unexpected end of file %s (frame %i)\n";
const char MISMATCH_COUNTS_TEXT[] = "\n%i/%i\n";
const char MISMATCH_TEXT[] = "Channel number mismatch in %s";
const char NOT_A_NUMBER_TEXT[] = "Not a number in EEG file %s (frame %i, value %i): \"%s\"";
const char OUT_OF_RANGE_TEXT[] = "Value out of range in EEG file %s (frame %i, value %i): \"%s\"";
const size_t SHOWN_TOKEN_CHARS = 40;

// One EEG file being read: the stream, its name and where the reader stands in it.
struct Eeg_Reader {
    FILE *stream;
    const char *name;
    int frame;  // frame of the file being read (counted from 0)
    std::string token;
};

// format is NOT_A_NUMBER_TEXT or OUT_OF_RANGE_TEXT.
[[noreturn]] void exit_bad_token(const Eeg_Reader &r, int channel, const char *format)
{
    std::fclose(r.stream);
    std::string shown = r.token.substr(0, SHOWN_TOKEN_CHARS);
    if (r.token.size() > SHOWN_TOKEN_CHARS)
        shown += "...";
    const int size = std::snprintf(nullptr, 0, format, r.name, r.frame, channel, shown.c_str());
    std::string message(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(&message[0], message.size(), format, r.name, r.frame, channel, shown.c_str());
    message.resize(static_cast<size_t>(size));
    Exit_With_Error(message.c_str());
}

// Reads the next value (channel of the current frame) into *value: 1, or 0 at end of file.
int read_value(Eeg_Reader *r, int channel, float *value)
{
    if (!Read_List_Word(r->stream, &r->token))
        return 0;
    const char *text = r->token.c_str();
    char *end = nullptr;
    const float parsed = std::strtof(text, &end);
    if (end == text || end != text + r->token.size() || std::isnan(parsed))
        exit_bad_token(*r, channel, NOT_A_NUMBER_TEXT);
    // "inf" or a value beyond the 4-byte range (a tiny one that underflows to 0 is kept).
    if (std::isinf(parsed))
        exit_bad_token(*r, channel, OUT_OF_RANGE_TEXT);
    *value = parsed;
    return 1;
}

// Reads a whole frame into frame; returns the number of values read (ch unless the file ended).
int read_frame(Eeg_Reader *r, float *frame, int ch)
{
    for (int c = 0; c < ch; ++c)
        if (!read_value(r, c, frame + c))
            return c;
    return ch;
}

// Gives the frame array room for kept + 1 frames; on failure closes the open file (if any)
// and ends the program.
void make_room(Map_Array *frames, int kept, int ch, FILE *open_file)
{
    bool grown = true;
    try {
        frames->resize((static_cast<size_t>(kept) + 1) * static_cast<size_t>(ch));
    } catch (const std::bad_alloc &) {
        grown = false;
    } catch (const std::length_error &) {
        grown = false;
    }
    if (grown)
        return;
    if (open_file)
        std::fclose(open_file);
    Exit_No_Memory_For(FRAME_ARRAY_LABEL);
}

void keep_frame(Eeg_Reader *r, Map_Array *frames, int *kept, const float *frame, int ch)
{
    std::copy(frame, frame + ch, frames->begin() + static_cast<size_t>(*kept) * ch);
    ++*kept;
    make_room(frames, *kept, ch, r->stream);
}

// Every frame of the file; returns the values of a last, incomplete frame (0 when none).
int load_all_frames(Eeg_Reader *r, int ch, Map_Array *frames, int *kept)
{
    for (;;) {
        float *spare = frames->data() + static_cast<size_t>(*kept) * ch;
        const int got = read_frame(r, spare, ch);
        if (got < ch)
            return got;
        ++r->frame;
        ++*kept;
        make_room(frames, *kept, ch, r->stream);
    }
}

// The frames at strict local GFP maxima within the file; returns the values of a last,
// incomplete frame (0 when none).
int load_peak_frames(Eeg_Reader *r, int ch, float *window, Map_Array *frames, int *kept)
{
    float *older = window;
    float *middle = window + ch;
    float *newer = window + 2 * ch;
    for (int f = 0; f < 3; ++f) {
        if (read_frame(r, window + f * ch, ch) < ch) {
            // A file must give each kept frame both neighbours; this end is immediate, no wait.
            std::fclose(r->stream);
            std::printf(SHORT_FILE_TEXT, r->name, f);
            Exit_Without_Wait(1);
        }
        ++r->frame;
    }
    // Each frame's GFP is formed once, when it enters as the newer frame.
    float gfp_older = Compute_Map_Gfp(older, ch);
    float gfp_middle = Compute_Map_Gfp(middle, ch);
    float gfp_newer = Compute_Map_Gfp(newer, ch);
    for (;;) {
        if (gfp_middle > gfp_newer && gfp_middle > gfp_older)
            keep_frame(r, frames, kept, middle, ch);
        for (int c = 0; c < ch; ++c) {
            older[c] = middle[c];
            middle[c] = newer[c];
            if (!read_value(r, c, newer + c))
                return c;
        }
        ++r->frame;
        gfp_older = gfp_middle;
        gfp_middle = gfp_newer;
        gfp_newer = Compute_Map_Gfp(newer, ch);
    }
}

}  // namespace

int Load_Eeg_Frames(const File_Name_Table &names, int file_count, int ch, int all_frames,
                    Map_Array *frames, float *window)
{
    int kept = 0;
    // Without channels no frame can be formed (the montage reader refuses such a montage).
    if (ch < 1)
        file_count = 0;
    if (file_count > static_cast<int>(names.size()))
        file_count = static_cast<int>(names.size());
    if (ch >= 1)
        make_room(frames, kept, ch, nullptr);
    for (int f = 0; f < file_count; ++f) {
        const char *name = names[static_cast<size_t>(f)].c_str();
        FILE *stream = Open_Text_File(name, "r");
        if (!stream)
            Exit_Cannot_Open(name);
        Eeg_Reader reader{stream, name, 0, std::string()};
        const int partial = all_frames ? load_all_frames(&reader, ch, frames, &kept)
                                       : load_peak_frames(&reader, ch, window, frames, &kept);
        std::fclose(stream);
        if (partial > 0) {
            std::fprintf(stderr, MISMATCH_COUNTS_TEXT, partial, kept);
            Exit_With_Message(MISMATCH_TEXT, name);
        }
    }
    std::printf(TOTAL_TEXT, static_cast<unsigned long>(kept));
    return kept;
}
