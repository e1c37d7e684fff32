// EEG loading for ZOBE_M: the frames at the local GFP maxima of each file (or all frames).
//
// The files are parsed side by side, each on one worker into a frame array of its own, with the
// strict read of core/mapfile, the one rule of every reader of recordings (a header of text
// lines, then only finite numbers); the main thread then takes them in list order, so the
// frames, the messages and the end of a bad run are those of reading one file after the other.
// A frame whose squares overflow is refused too: it would poison every map. A first data line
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
#include "core/text_format.h"
#include "programs/common/mapfit.h"
#include "programs/common/parallel.h"
#include "programs/common/recording.h"

namespace {

const char FRAME_ARRAY_LABEL[] = "DATA ARRAY";
const char TOTAL_TEXT[] = "\nTotal %lu frames ok, starting optimization\n";
const char SHORT_FILE_TEXT[] = "\n\t\aERROR: Unexpected end of file %s (frame %i)\n";
const char MISMATCH_COUNTS_TEXT[] = "\n%i/%i\n";
const char NO_FRAME_WARNING[] = "\tWARNING: %s holds no frame: the run goes on without it.\n";
const char OVERFLOW_TEXT[] =
    "Values too large in EEG file %s (frame %lld): their squares exceed the range of 4-byte reals";

// How the parsing of one file ended: RESULT_OK, a cause of the map-file reader, or one of the
// parse's own, numbered on after the map file's.
enum {
    FILE_READ = RESULT_OK,
    FILE_TOO_SHORT = MAP_FILE_NOT_A_RECORDING - 1,
    FILE_OVERFLOW = MAP_FILE_NOT_A_RECORDING - 2,
    FILE_NO_FRAME = MAP_FILE_NOT_A_RECORDING - 3  // all frames: read whole, but no frame in it
};

// One file parsed on its own.
struct Parsed_File {
    int status = FILE_READ;   // or a failure code of the map-file reader
    std::vector<float> kept;  // the kept frames
    long long kept_count = 0;
    long long values = 0;       // RESULT_BAD_CONTENT: the values of the file
    int partial = 0;            // values of a last, incomplete frame
    long long frame = 0;        // FILE_TOO_SHORT, FILE_OVERFLOW: where it happened
    Map_File_Fault fault;       // MAP_FILE_BAD_VALUE
    int open_error = 0;         // RESULT_CANNOT_OPEN: errno
    int first_line_values = 0;  // values on the first data line, once it ended (0: not known)
};

// Reads the next frame; 1, 0 at the end of the file, or a failure code (noted in out).
int read_frame(Map_File_Reader *r, float *frame, Parsed_File *out)
{
    const int got = Read_Next_Map(r, frame);
    if (got < 0) {
        out->status = got;
        out->fault = r->fault;
        out->partial = r->partial;
        out->values = r->complete * r->channels + r->partial;
    }
    return got;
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

// Every frame of the file; at least one.
void parse_all_frames(Map_File_Reader *r, int ch, Parsed_File *out)
{
    std::vector<float> frame((size_t)ch);
    for (long long t = 0;; ++t) {
        const int got = read_frame(r, frame.data(), out);
        // Any number of frames will do; a file without one (empty, or text only) adds none.
        if (t == 0 && got == 0) {
            out->status = FILE_NO_FRAME;
            return;
        }
        if (got <= 0)
            return;
        if (!check_gfp(Compute_Map_Gfp(frame.data(), ch), t, out))
            return;
        keep_frame(out, frame.data(), ch);
    }
}

// The frames at strict local GFP maxima within the file: a window of three frames whose
// oldest slot takes each new frame.
void parse_peak_frames(Map_File_Reader *r, int ch, Parsed_File *out)
{
    std::vector<float> window(3 * (size_t)ch);
    float gfp[3] = {0, 0, 0};
    for (long long t = 0;; ++t) {
        float *newest = window.data() + (size_t)(t % 3) * ch;
        const int got = read_frame(r, newest, out);
        // A file must give each kept frame both neighbours: one that ends within its first
        // three frames is too short, even inside a frame.
        if (t < 3 && (got == 0 || got == RESULT_BAD_CONTENT)) {
            out->status = FILE_TOO_SHORT;
            out->frame = t;
            return;
        }
        if (got <= 0)
            return;
        // Each frame's GFP is formed once, when it enters.
        gfp[t % 3] = Compute_Map_Gfp(newest, ch);
        if (!check_gfp(gfp[t % 3], t, out))
            return;
        // Frame t - 1 has both neighbours now.
        const float middle = gfp[(t + 2) % 3];
        if (t >= 2 && middle > gfp[t % 3] && middle > gfp[(t + 1) % 3])
            keep_frame(out, window.data() + (size_t)((t + 2) % 3) * ch, ch);
    }
}

void parse_file(const char *name, int ch, int all_frames, Parsed_File *out)
{
    Map_File_Reader reader;
    const int opened = Open_Map_File_Reader(&reader, name, ch, MAP_FILE_STRICT);
    if (opened != RESULT_OK) {
        out->status = opened;
        out->open_error = errno;
        return;
    }
    try {
        if (all_frames)
            parse_all_frames(&reader, ch, out);
        else
            parse_peak_frames(&reader, ch, out);
    } catch (const std::exception &) {
        out->status = RESULT_NO_MEMORY;
        std::vector<float>().swap(out->kept);
    }
    out->first_line_values = First_Line_Values(reader);
    Close_Map_File_Reader(&reader);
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
    if (Run_Parallel(file_count, [&](int f, int) {
            if (f > first_failed)
                return;
            Parsed_File &p = parsed[(size_t)f];
            parse_file(names[(size_t)f].c_str(), ch, all_frames, &p);
            if (p.status != FILE_READ && p.status != FILE_NO_FRAME) {
                int seen = first_failed;
                while (f < seen && !first_failed.compare_exchange_weak(seen, f)) {}
            }
        }) != RESULT_OK)
        Exit_No_Memory_For(FRAME_ARRAY_LABEL);
    for (int f = 0; f < file_count; ++f) {
        Parsed_File &p = parsed[(size_t)f];
        const char *name = names[static_cast<size_t>(f)].c_str();
        // Printed first, as it may explain the failures below.
        if (p.first_line_values > 0)
            Warn_First_Data_Line(name, p.first_line_values, ch);
        Exit_On_Recording_Fault(name, p.status, p.fault, p.open_error);
        switch (p.status) {
        case FILE_OVERFLOW: Exit_With_Error(Format_Text(OVERFLOW_TEXT, name, p.frame).c_str());
        case FILE_TOO_SHORT:
            // This end is immediate, no wait.
            std::printf(SHORT_FILE_TEXT, name, (int)p.frame);
            Exit_Without_Wait(1);
        case RESULT_NO_MEMORY: Exit_No_Memory_For(FRAME_ARRAY_LABEL);
        case FILE_NO_FRAME:
            // Said, as it may be a file named by mistake; the others' frames are the run's.
            std::fflush(stdout);
            std::fprintf(stderr, NO_FRAME_WARNING, name);
            continue;
        default: break;  // read whole, or ended inside a frame (below, after its frames)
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
        if (p.status == RESULT_BAD_CONTENT) {
            Print_Frame_Mismatch_Cause(name, p.values, p.partial, ch);
            std::fprintf(stderr, MISMATCH_COUNTS_TEXT, p.partial, (int)kept);
            Exit_With_Message(CHANNEL_MISMATCH_TEXT, name);
        }
    }
    std::printf(TOTAL_TEXT, static_cast<unsigned long>(kept));
    return static_cast<int>(kept);
}
