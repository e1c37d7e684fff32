// EEG loading for ZOBE_M: the frames at the local GFP maxima of each file (or all frames).
//
// The files are parsed side by side, each on one worker into a frame array of its own, through
// the one rule of every reader of recordings and its peak rule (programs/common/recording); the
// main thread then takes them in list order, so the frames, the messages and the end of a bad
// run are those of reading one file after the other. Every failure ends the program (status 1).
// The arrays are made with room for what they will hold, as far as that can be told, rather
// than grown: with -a the copies of growing them took a tenth to a fifth of the loading.
#include "programs/model/eeg_load.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/exits.h"
#include "programs/common/parallel.h"
#include "programs/common/recording.h"

namespace {

const char FRAME_ARRAY_LABEL[] = "DATA ARRAY";
const char TOTAL_TEXT[] = "\nTotal %lu frames ok, starting optimization\n";
const char SHORT_FILE_TEXT[] = "\n\t\aERROR: Unexpected end of file %s (frame %i)\n";
const char MISMATCH_COUNTS_TEXT[] = "\n%i/%i\n";
const char NO_FRAME_WARNING[] = "\tWARNING: %s holds no frame: the run goes on without it.\n";

// With -a a file's size tells about how many frames it holds. Its array is given room for them
// at this many bytes a value, the shortest of the usual forms ("0.5 ", "-1.2 " is 5): values
// written shorter make it grow from there, longer ones leave room unused, which is given back
// when it is more than twice the frames read (below).
const std::uintmax_t BYTES_PER_VALUE = 4;

// The loader's own ends of a read, numbered on after the recording reader's.
enum {
    FILE_TOO_SHORT = RECORDING_OWN_CAUSES,
    FILE_NO_FRAME = RECORDING_OWN_CAUSES - 1  // all frames: read whole, but no frame in it
};

// One file parsed on its own.
struct Parsed_File {
    Recording_Read read;      // status FILE_TOO_SHORT: read.frames is the frame being read
    std::vector<float> kept;  // the kept frames
    long long kept_count = 0;
};

void keep_frame(Parsed_File *out, const float *frame, int ch)
{
    out->kept.insert(out->kept.end(), frame, frame + ch);
    ++out->kept_count;
}

// Every frame of the file, or the frames at strict local GFP maxima within it.
void parse_frames(Recording_Reader *r, int ch, int all_frames, Parsed_File *out)
{
    for (;;) {
        if (Read_Recording_Frame(r) <= 0)
            return;
        const long long frames = r->read.frames;
        if (all_frames)
            keep_frame(out, Recording_Frame(*r, frames - 1), ch);
        else if (Peak_Before_Newest(*r))
            keep_frame(out, Recording_Frame(*r, frames - 2), ch);
    }
}

// Reserves capacity (not size) for the frames the file's size promises, and one frame more,
// which a file read alone needs as the frame array's spare frame. Only an estimate: a file of
// which the size tells nothing (a pipe, a device) gets none, and capacity that cannot be had is
// not taken, so the array grows as far as memory goes, as without it.
void reserve_by_file_size(const char *name, int ch, std::vector<float> *kept)
{
    try {
        std::error_code error;
        const std::uintmax_t bytes = std::filesystem::file_size(name, error);
        const std::uintmax_t frames = bytes / BYTES_PER_VALUE / (std::uintmax_t)ch + 1;
        if (!error && frames <= (std::uintmax_t)INT_MAX)  // else more than a run can take
            kept->reserve((size_t)frames * (size_t)ch);
    } catch (const std::exception &) {}
}

// Gives back a file's array's capacity when it is more than twice its frames and a spare frame
// (long values, a long header, data after a Ctrl-Z), keeping room for the spare frame: as the
// files wait to be joined, no array keeps more unused than growing it would have left.
void shrink_unused_capacity(std::vector<float> *kept, int ch)
{
    const size_t room = kept->size() + (size_t)ch;
    if (kept->capacity() / 2 <= room)
        return;
    try {
        std::vector<float> fitted;
        fitted.reserve(room);
        fitted.assign(kept->begin(), kept->end());
        kept->swap(fitted);
    } catch (const std::exception &) {}
}

void parse_file(const char *name, int ch, int all_frames, Parsed_File *out)
{
    Recording_Reader reader;
    if (Open_Recording(&reader, name, ch, 0) == RESULT_OK) {
        if (all_frames)
            reserve_by_file_size(name, ch, &out->kept);
        try {
            parse_frames(&reader, ch, all_frames, out);
            shrink_unused_capacity(&out->kept, ch);
        } catch (const std::exception &) {
            reader.read.status = RESULT_NO_MEMORY;
            std::vector<float>().swap(out->kept);
        }
    }
    Close_Recording(&reader);
    out->read = reader.read;
    // A file must give each kept frame both neighbours: one that ends within its first three
    // frames is too short, even inside a frame. Any number of frames will do with -a; a file
    // without one (empty, or text only) adds none.
    const int status = out->read.status;
    const long long frames = out->read.frames;
    if (all_frames && status == RESULT_OK && frames == 0)
        out->read.status = FILE_NO_FRAME;
    else if (!all_frames && frames < 3 && (status == RESULT_OK || status == RESULT_BAD_CONTENT))
        out->read.status = FILE_TOO_SHORT;
}

// Sizes the frame array to kept + 1 frames, the last the spare frame (zeros where it grows, the
// frames beyond dropped where it shrinks); on failure ends the program.
void resize_with_spare_frame(Map_Array *frames, size_t kept, int ch)
{
    try {
        frames->resize((kept + 1) * static_cast<size_t>(ch));
    } catch (const std::exception &) {
        Exit_No_Memory_For(FRAME_ARRAY_LABEL);
    }
}

// Appends the frames of file p (its array freed) to the kept frames in *frames. The frame array
// is made once with room for the frames of every file and the spare frame; the frames of one
// file alone are taken as they are. Where so much cannot be had at once, it grows file by file
// as far as memory goes; when that fails the program ends.
void join_frames(Map_Array *frames, size_t kept, size_t total, int ch, Parsed_File *p)
{
    if (kept == 0 && (size_t)p->kept_count == total) {
        frames->swap(p->kept);
    } else {
        if (kept == 0) {
            frames->clear();
            try {
                frames->reserve((total + 1) * (size_t)ch);
            } catch (const std::exception &) {}
        }
        try {
            frames->insert(frames->end(), p->kept.begin(), p->kept.end());
        } catch (const std::exception &) {
            Exit_No_Memory_For(FRAME_ARRAY_LABEL);
        }
    }
    std::vector<float>().swap(p->kept);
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
        resize_with_spare_frame(frames, kept, ch);
    std::vector<Parsed_File> parsed((size_t)std::max(file_count, 0));
    // A file that ends the run spares the reading of every file after it (the files before it
    // are still read, as one of them may end the run first).
    std::atomic<int> first_failed(INT_MAX);
    if (Run_Parallel(file_count, [&](int f, int) {
            if (f > first_failed)
                return;
            Parsed_File &p = parsed[(size_t)f];
            parse_file(names[(size_t)f].c_str(), ch, all_frames, &p);
            if (p.read.status != RESULT_OK && p.read.status != FILE_NO_FRAME) {
                int seen = first_failed;
                while (f < seen && !first_failed.compare_exchange_weak(seen, f)) {}
            }
        }) != RESULT_OK)
        Exit_No_Memory_For(FRAME_ARRAY_LABEL);
    // The frames of every file read, for which the frame array is made once (a run that ends on
    // a file makes it larger than it needs).
    size_t total = 0;
    for (const Parsed_File &p : parsed)
        total += (size_t)p.kept_count;
    if (total > (size_t)INT_MAX)
        total = 0;  // no room made at once: the run ends where the frames outgrow an int (below)
    for (int f = 0; f < file_count; ++f) {
        Parsed_File &p = parsed[(size_t)f];
        const char *name = names[static_cast<size_t>(f)].c_str();
        Warn_Recording_Read(name, ch, p.read);
        Exit_On_Recording_Fault(name, p.read);
        switch (p.read.status) {
        case FILE_TOO_SHORT:
            // This end is immediate, no wait.
            std::printf(SHORT_FILE_TEXT, name, (int)p.read.frames);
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
        join_frames(frames, kept, total, ch, &p);
        kept += (size_t)p.kept_count;
        if (p.read.status == RESULT_BAD_CONTENT) {
            Print_Frame_Mismatch_Cause(name, p.read.values, p.read.partial, ch);
            std::fprintf(stderr, MISMATCH_COUNTS_TEXT, p.read.partial, (int)kept);
            Exit_With_Message(CHANNEL_MISMATCH_TEXT, name);
        }
    }
    if (ch >= 1)
        resize_with_spare_frame(frames, kept, ch);
    std::printf(TOTAL_TEXT, static_cast<unsigned long>(kept));
    return static_cast<int>(kept);
}
