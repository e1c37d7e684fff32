// EEG loading: GFP peaks of three-frame files, plateaus, constant GFP, file boundaries, short
// files, channel mismatch, all-frames mode, tokens that are no numbers, and the real recording.
#include "programs/model/eeg_load.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "programs/model/model_driver.h"
#include "shared_data.h"

namespace {

using zobe_test::Child_Result;
using zobe_test::NO_HALT;
using zobe_test::run_in_child;
using zobe_test::Temp_Dir;
using zobe_test::with_name;
using zobe_test::write_whole_file;

// Loads the files (contents given) from a fresh folder; returns the kept frames.
struct Loaded {
    int n = 0;
    Map_Array frames;
};

Loaded load(const std::vector<std::string> &contents, int ch, int all_frames)
{
    Temp_Dir dir;
    File_Name_Table names;
    for (size_t i = 0; i < contents.size(); ++i) {
        names.push_back(dir / ("f" + std::to_string(i) + ".eeg"));
        write_whole_file(names.back(), contents[i]);
    }
    Loaded out;
    out.frames.assign(static_cast<size_t>(ch), 0.0f);
    out.n = Load_Eeg_Frames(names, static_cast<int>(names.size()), ch, all_frames, &out.frames);
    EXPECT_GE(out.frames.size(), static_cast<size_t>(out.n + 1) * ch);
    return out;
}

std::vector<float> kept(const Loaded &l, int ch)
{
    return std::vector<float>(l.frames.begin(), l.frames.begin() + l.n * ch);
}

struct Peak_Case {
    const char *what;
    std::vector<std::string> files;
    std::vector<float> want;  // kept frames, 2 channels each
};

TEST(EegLoad, PeakSelectionTable)
{
    const Peak_Case cases[] = {
        {"three frames, middle largest", {"1 0  3 4  0 2\n"}, {3, 4}},
        {"three frames, middle smaller", {"3 0  1 1  0 2\n"}, {}},
        {"negative values count by GFP", {"1 0 -3 -4 0 2"}, {-3, -4}},
        {"a value below the 4-byte range reads as 0", {"1 0  3 1e-50  0 2\n"}, {3, 0}},
        {"plateau at the top gives no peak", {"1 0  2 0  0 2  1 0\n"}, {}},
        {"constant GFP gives no peak", {"1 0  0 1  -1 0  0 -1  1 0\n"}, {}},
        {"line breaks carry no meaning; CR LF", {"1\r\n0 5\r\n0 1 1\r\n9 9 1 1\r\n"}, {5, 0, 9, 9}},
        // Fault guarded: ZOBE_M ended on a line of channel names that ZOBE_S took.
        {"text lines before the values are a header; old Mac line ends",
         {"Fp1 Fp2\rsubject 7\r1 0\r3 4\r0 2\r"},
         {3, 4}},
        {"first and last frames never kept; files never compared",
         {"9 9  1 1  2 2  1 1  9 9\n", "9 9  1 1  5 5\n"},
         {2, 2}},
        // Faults guarded: a line of words between frames ended the run though it loses no
        // value; a first line "// ..." was refused as a list; a byte-order mark made the first
        // data line a header, so the file lost a frame (here: too short).
        {"a line of words between frames", {"1 0\n3 4\nboundary marker\n0 2\n"}, {3, 4}},
        {"a line of words inside a frame", {"1 0\n3\nmarker\n4\n0 2\n"}, {3, 4}},
        {"a first line of slashes is a header", {"// exported at 128 Hz\n1 0\n3 4\n0 2\n"}, {3, 4}},
        // Faults guarded: each of these ended the run, though it loses nothing: a first line
        // that begins like a section name (refused as a list), a long word in a header line,
        // and notes of fewer values than a frame at a frame boundary ("Not a number").
        {"a first line that begins like a section name",
         {"//Maps of subject 3, exported\n1 0\n3 4\n0 2\n"},
         {3, 4}},
        {"a long word in a header line",
         {"# exported from /data/" + std::string(300, 'p') + "/s01.edf\n1 0\n3 4\n0 2\n"},
         {3, 4}},
        {"a note line between frames", {"1 0\n3 4\nboundary 384\n0 2\n"}, {3, 4}},
        {"a note after a frame on its line", {"1 0\n3 4 % note 5\n0 2\n"}, {3, 4}},
        {"a byte-order mark",
         {"\xEF\xBB\xBF"
          "1 0\r\n3 4\r\n0 2\r\n"},
         {3, 4}},
        // A recording in volts, and one with a tail of values too small to square (a filter's
        // decay): within the range of 4-byte reals, they read as any other.
        {"values of volts", {"1e-6 0  3e-6 4e-6  0 2e-6\n"}, {3e-6f, 4e-6f}},
        {"a tail of tiny values",
         {"1 0  3 4  0 2  0 0  1e-20 0  0 0  2e-39 0  0 0\n"},
         {3, 4, 1e-20f, 0}},
    };
    for (const Peak_Case &c : cases) {
        const Loaded l = load(c.files, 2, 0);
        EXPECT_EQ(l.n * 2, static_cast<int>(c.want.size())) << c.what;
        EXPECT_EQ(kept(l, 2), c.want) << c.what;
    }
}

// A recording with the lines that lose nothing keeps the frames of the clean one, with -a and
// without: a first line that begins like a section name, a header line with a long word, and
// notes at frame boundaries, on lines of their own and after a frame on its line.
TEST(EegLoad, AnnotatedRecordingKeepsTheFramesOfTheCleanOne)
{
    const int ch = 4;
    std::string clean, annotated = "//Maps of subject 3, exported\n# exported from /data/" +
                                   std::string(300, 'p') + "/s01.edf\n";
    unsigned seed = 7;
    for (int t = 0; t < 300; ++t) {
        std::string line;
        for (int c = 0; c < ch; ++c) {
            seed = seed * 1103515245u + 12345u;
            line += std::to_string((int)(seed >> 16) % 2001 - 1000) + ".5 ";
        }
        clean += line + "\n";
        annotated += line + (t % 7 == 3 ? "% note 5\n" : "\n");
        if (t % 11 == 5)
            annotated += "boundary " + std::to_string(t) + "\n";
    }
    for (int all_frames : {0, 1}) {
        const Loaded a = load({clean}, ch, all_frames), b = load({annotated}, ch, all_frames);
        EXPECT_GT(a.n, all_frames ? 299 : 50);
        EXPECT_EQ(b.n, a.n) << all_frames;
        EXPECT_EQ(kept(b, ch), kept(a, ch)) << all_frames;
    }
}

TEST(EegLoad, AllFramesModeKeepsEveryFrame)
{
    const Loaded l = load({"1 0  0 1  -1 0  0 -1\n", "3 4\n", "5 6\n7 8\n"}, 2, 1);
    EXPECT_EQ(l.n, 7);
    EXPECT_EQ(kept(l, 2), (std::vector<float>{1, 0, 0, 1, -1, 0, 0, -1, 3, 4, 5, 6, 7, 8}));
}

// With -a a file without a frame adds none and the run goes on; one warning line names it, in
// list order among the other lines. Fault guarded: such a file ended the whole run ("Unexpected
// end of file"), though it loses nothing; before that it passed without a word.
TEST(EegLoad, AllFramesModeGoesOnWithoutAFileOfNoFrame)
{
    const struct {
        const char *what;
        std::string content;
    } cases[] = {
        {"empty file", ""},
        {"line ends only", "\r\n\r\n"},
        {"channel names only", "Fp1 Fp2\n"},
    };
    Temp_Dir dir;
    write_whole_file(dir / "a.eeg", "1 2\n3 4\n");
    write_whole_file(dir / "b.eeg", "5 6\n");
    for (const auto &c : cases) {
        write_whole_file(dir / "none.eeg", c.content);
        const Child_Result r = run_in_child(
            [&] {
                Map_Array frames(2);
                const int n = Load_Eeg_Frames({"a.eeg", "none.eeg", "b.eeg"}, 3, 2, 1, &frames);
                frames.resize(6);
                const bool kept = n == 3 && frames == std::vector<float>{1, 2, 3, 4, 5, 6};
                std::fflush(stdout);
                _exit(kept ? 0 : 2);
            },
            "", NO_HALT, dir.path);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, "\nTotal 3 frames ok, starting optimization\n") << c.what;
        EXPECT_EQ(r.err, "\tWARNING: none.eeg holds no frame: the run goes on without it.\n")
            << c.what;
    }
}

struct Fatal_Case {
    const char *what;
    std::string content;
    int all_frames;
    std::string want_out;  // "@" stands for the file name
    std::string want_err;
};

TEST(EegLoad, FatalEnds)
{
    // The cause names the file, its values, the channel count and the montage.
    const auto left_over = [](int values) {
        return "\tThe " + std::to_string(values) +
               " values of @ are no whole number of frames of the 2 channels of the montage in "
               "LOCFILE (unset): 1 left over\n";
    };
    const Fatal_Case cases[] = {
        {"two frames", "1 2\n3 4\n", 0, "\n\t\aERROR: Unexpected end of file @ (frame 2)\n", ""},
        {"empty file", "", 0, "\n\t\aERROR: Unexpected end of file @ (frame 0)\n", ""},
        {"half a frame in the first fill", "1 2\n3", 0,
         "\n\t\aERROR: Unexpected end of file @ (frame 1)\n", ""},
        // Frames 1 and 3 are peaks (2 kept), then one value of a sixth frame.
        {"value count not a multiple of ch", "0 0\n5 5\n1 1\n5 5\n0 0\n7", 0, "",
         left_over(11) + "\n1/2\n\a\n\tChannel number mismatch in @\n"},
        // The first line does not hold a frame: warned about first.
        {"mismatch with -a", "1 2 3 4 5", 1, "",
         "\tWARNING: The first data line of @ holds 5 values, but the montage in LOCFILE (unset) "
         "has 2 channels.\n" +
             left_over(5) + "\n1/2\n\a\n\tChannel number mismatch in @\n"},
        // Fault guarded: a token that is not a number made the reader hang or misread. A word
        // before a whole frame's values: the labelled frame would vanish with it.
        {"word in the data", "1 2\n3 4\nx1 6 7\n8 9\n", 0, "",
         "\a\n\tERROR: Not a number in EEG file @ (line 3, frame 2, value 0): \"x1\".\n"},
        // A word inside a frame with a value after it: later channels would shift.
        {"a note line inside a frame", "1 2\n3\nnote 4\n5 6\n", 0, "",
         "\a\n\tERROR: Not a number in EEG file @ (line 3, frame 1, value 1): \"note\".\n"},
        {"number followed by letters, -a", "1 2\n3 4\n5 6e\n7 8\n", 1, "",
         "\a\n\tERROR: Not a number in EEG file @ (line 3, frame 2, value 1): \"6e\".\n"},
        // Fault guarded: a line of channel names, which ZOBE_S and the README accept, ended
        // ZOBE_M; a word line with a value after the values is no header, and where frames span
        // lines the value may be data.
        {"a word line after the values", "Fp1 Fp2\n1\n2\n3\n4\nPROTOTYPES: 3\n5\n6\n", 0, "",
         "\a\n\tERROR: Not a number in EEG file @ (line 6, frame 2, value 0): \"PROTOTYPES:\".\n"},
        // Fault guarded: a list or a model-map file named as a recording read its maps as frames.
        {"a model-map file", "//GENERAL\n  TOTAL_MAPS  : 2\n//MAPS\n  PROTOTYPES: 2\n1 2\n3 4\n", 1,
         "",
         "\a\n\tERROR: @ begins with \"//\": it is an input list or a model-map file, not an EEG "
         "recording.\n"},
        // Fault guarded: "nan", "inf" and values beyond a 4-byte real were taken as values, and
        // one such frame silently turned the model maps and the explained variance into garbage.
        {"nan", "1 2\n3 4\n5 nan\n", 1, "",
         "\a\n\tERROR: Not a number in EEG file @ (line 3, frame 2, value 1): \"nan\".\n"},
        {"inf", "1 2\n-inf 4\n5 6\n", 0, "",
         "\a\n\tERROR: Value out of range in EEG file @ (line 2, frame 1, value 0): \"-inf\".\n"},
        {"beyond a 4-byte real", "1 2\n3 4\n1e39 6\n7 8\n", 0, "",
         "\a\n\tERROR: Value out of range in EEG file @ (line 3, frame 2, value 0): \"1e39\".\n"},
        // Fault guarded: squares beyond a 4-byte real gave every such frame an infinite GFP, so
        // no peak was found and the run ended in "No frames selected".
        {"squares overflow", "1 2\n3e19 3e19\n1 2\n", 0, "",
         "\a\n\tERROR: Values too large in EEG file @ (frame 1): their squares exceed the range "
         "of 4-byte reals.\n"},
        {"squares overflow, -a", "1 2\n3 4\n1e20 1\n", 1, "",
         "\a\n\tERROR: Values too large in EEG file @ (frame 2): their squares exceed the range "
         "of 4-byte reals.\n"},
        // Fault guarded: the clustering of values whose squares all underflow ran for ever (at
        // 1e-22 times a recording in microvolts), and at 1e-30 the file silently gave no frame.
        {"squares underflow", "1e-30 2e-30\n3e-30 4e-30\n1e-30 2e-30\n", 0, "",
         "\a\n\tERROR: Values too small in EEG file @: the squares of the values of every frame "
         "fall below the range of 4-byte reals.\n"},
        {"squares underflow, -a", "0 0\n3e-22 4e-22\n", 1, "",
         "\a\n\tERROR: Values too small in EEG file @: the squares of the values of every frame "
         "fall below the range of 4-byte reals.\n"},
        {"a word with a value after it between frames", "1 2\n3 4\nx 1.0 2.0\n5 6\n", 0, "",
         "\a\n\tERROR: Not a number in EEG file @ (line 3, frame 2, value 0): \"x\".\n"},
        // Fault guarded: a run without blanks was read whole (300 MB: std::bad_alloc, status
        // 134); it is cut and refused at once. Shown bytes are made printable.
        {"oversized token", "1 2\n" + std::string(300, '7'), 0, "",
         "\a\n\tERROR: Not a number in EEG file @ (line 2, frame 1, value 0): \"" +
             std::string(40, '7') + "...\".\n"},
        {"binary bytes", "1 2\n\x01\x1b[2J", 0, "",
         "\a\n\tERROR: Not a number in EEG file @ (line 2, frame 1, value 0): \"??[2J\".\n"},
    };
    Temp_Dir dir;
    const std::string name = "bad.eeg";
    for (const Fatal_Case &c : cases) {
        write_whole_file(dir / name, c.content);
        const Child_Result r = run_in_child(
            [&] {
                Map_Array frames(2);
                Load_Eeg_Frames({name}, 1, 2, c.all_frames, &frames);
            },
            "", {{"HALT", ""}, {"LOCFILE", ""}}, dir.path);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, with_name(c.want_out, name)) << c.what;
        EXPECT_EQ(r.err, with_name(c.want_err, name)) << c.what;
    }
}

// Fault guarded: a 15-channel montage on 30-channel files ran to the end with status 0 and wrong
// maps. A first data line that holds more values than the montage has channels and no whole
// number of frames is warned about once per file, in list order, and the reading goes on;
// frames may span lines and share them, so a shorter line or one of whole frames is no sign
// (fault guarded: those were warned about too). Data after a Ctrl-Z, which ends the data, are
// warned about once per file (fault guarded: two files joined with cat read as the first alone
// without a word). /dev/zero named in a list ends at once as a word that is no number.
TEST(EegLoad, NotesOfAReadAreWarnedAbout)
{
    Temp_Dir dir;
    write_whole_file(dir / "fits.eeg", "1 2\n3 4\n5 6\n");
    write_whole_file(dir / "four.eeg", "1 2 3 4\n5 6 7 8\n");
    write_whole_file(dir / "one.eeg", "1 2 3 4 5 6");
    write_whole_file(dir / "spans.eeg", "1\n2 3\n4\n5 6\n");
    write_whole_file(dir / "five.eeg", "1 2 3 4 5\n6 7 8 9 10\n");
    write_whole_file(dir / "joined.eeg", "1 2\r\n3 4\r\n\x1a"
                                         "5 6\r\n7 8\r\n\x1a");
    write_whole_file(dir / "padded.eeg", "1 2\r\n3 4\r\n\x1a\x1a\x1a\r\n");
    const Child_Result r = run_in_child(
        [&] {
            Map_Array frames(2);
            Load_Eeg_Frames({"fits.eeg", "four.eeg", "one.eeg", "spans.eeg", "five.eeg",
                             "joined.eeg", "padded.eeg"},
                            7, 2, 1, &frames);
            std::exit(0);
        },
        "", {{"HALT", ""}, {"LOCFILE", "/x/m.loc"}}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\nTotal 22 frames ok, starting optimization\n");
    EXPECT_EQ(r.err,
              "\tWARNING: The first data line of five.eeg holds 5 values, but the montage in "
              "LOCFILE (/x/m.loc) has 2 channels.\n"
              "\tWARNING: EEG file joined.eeg goes on after a Ctrl-Z, which ends the data of a "
              "text file: what follows it is not read.\n");

    const Child_Result zero = run_in_child(
        [&] {
            Map_Array frames(2);
            Load_Eeg_Frames({"/dev/zero"}, 1, 2, 0, &frames);
        },
        "", NO_HALT, dir.path);
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.err,
              "\a\n\tERROR: Not a number in EEG file /dev/zero (line 1, frame 0, value 0): \"" +
                  std::string(40, '?') + "...\".\n");
}

// A missing file cannot be opened; a file whose reading fails (here the process's memory from
// address 0) is no short file. Fault guarded: a read error was taken as the end of the file.
TEST(EegLoad, FilesThatCannotBeOpenedOrRead)
{
    Temp_Dir dir;
    const struct {
        const char *name;
        std::string want;
    } cases[] = {{"none.eeg", "\tNo file none.eeg in the folder " + dir.path +
                                  " (names are taken relative to the folder the program runs in)\n"
                                  "\a\n\tERROR: Cannot open file none.eeg.\n"},
                 {"/proc/self/mem", "\a\n\tERROR: Cannot read file /proc/self/mem.\n"}};
    for (const auto &c : cases) {
        const Child_Result r = run_in_child(
            [&] {
                Map_Array frames(2);
                Load_Eeg_Frames({c.name}, 1, 2, 0, &frames);
            },
            "", NO_HALT, dir.path);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.want) << c.name;
    }
}

// Fault guarded: growing the frame array could fail unreported. Under an address-space limit
// the array cannot be grown and the program ends with the "DATA ARRAY" notice.
TEST(EegLoad, FrameArrayThatCannotGrowEndsWithNotice)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address-space limits do not mix with the address sanitizer";
#else
    Temp_Dir dir;
    write_whole_file(dir / "a.eeg", "1 2 3\n");
    const Child_Result r = run_in_child(
        [&] {
            const rlim_t limit = rlim_t(1) << 30;  // 1 GiB; the array wants 4 GiB
            struct rlimit rl = {limit, limit};
            setrlimit(RLIMIT_AS, &rl);
            Map_Array frames;
            Load_Eeg_Frames({"a.eeg"}, 1, 1 << 30, 1, &frames);
        },
        "", NO_HALT, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\a\n\tERROR: Cannot allocate enough memory for DATA ARRAY.\n");
#endif
}

// With -a a file's array is given room for the frames its size promises, which is only an
// estimate: room far beyond the frames read (here a long tail after a Ctrl-Z, which is not
// read) is given back, so no frame array keeps more than twice its frames, and a file that
// promises more than memory takes (under an address-space limit) reads as without the room.
TEST(EegLoad, RoomFromTheFileSizeIsOnlyAnEstimate)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address-space limits do not mix with the address sanitizer";
#else
    const struct {
        const char *what;
        std::uintmax_t size;  // of the file, its tail a hole after the Ctrl-Z
    } cases[] = {
        {"room given back", std::uintmax_t(1) << 26},  // 64 MiB of room
        {"room not had", std::uintmax_t(1) << 33},     // 8 GiB of room, over the limit
    };
    Temp_Dir dir;
    for (const auto &c : cases) {
        write_whole_file(dir / "tail.eeg", "1 2\r\n3 4\r\n5 6\r\n\x1a");
        std::filesystem::resize_file(dir / "tail.eeg", c.size);
        const Child_Result r = run_in_child(
            [&] {
                const rlim_t limit = rlim_t(1) << 31;  // 2 GiB
                struct rlimit rl = {limit, limit};
                setrlimit(RLIMIT_AS, &rl);
                Map_Array frames(2);
                const int n = Load_Eeg_Frames({"tail.eeg"}, 1, 2, 1, &frames);
                const bool kept =
                    n == 3 && frames.capacity() <= 2 * frames.size() &&
                    Map_Array(frames.begin(), frames.begin() + 6) == Map_Array{1, 2, 3, 4, 5, 6};
                std::fflush(stdout);
                _exit(kept ? 0 : 2);
            },
            "", NO_HALT, dir.path);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, "\nTotal 3 frames ok, starting optimization\n") << c.what;
        EXPECT_EQ(r.err, "\tWARNING: EEG file tail.eeg goes on after a Ctrl-Z, which ends the "
                         "data of a text file: what follows it is not read.\n")
            << c.what;
    }
#endif
}

// The real recording: the strict local GFP maxima within each file. The lists name their files
// without a folder, so the loading runs in the list's folder.
struct Recording_Case {
    const char *folder;
    const char *list;
    int all_frames;
    int want;
};

TEST(EegLoad, RealRecordingPeakCounts)
{
    REQUIRE_SHARED_DATA();
    const Recording_Case cases[] = {
        {"/eeglab30/small", "small.lst", 0, 5554},
        {"/eeglab30/small", "smalldos.lst", 0, 5554},
        {"/eeglab30", "whole.lst", 0, 5555},
        {"/eeglab30", "whole.lst", 1, 29988},
    };
    for (const Recording_Case &c : cases) {
        const std::string folder = std::string(ZOBE_SHARED_DATA) + c.folder;
        const Child_Result r = run_in_child(
            [&] {
                General_Info info;
                File_Name_Table names;
                Read_General(c.list, &info, MODEL_LIST_TEXTS);
                Read_File_Names(c.list, info.total_files, &names, MODEL_LIST_TEXTS);
                Map_Array frames(30);
                const int n = Load_Eeg_Frames(names, info.total_files, 30, c.all_frames, &frames);
                std::fflush(stdout);
                _exit(n == c.want ? 0 : 2);
            },
            "", NO_HALT, folder);
        EXPECT_EQ(r.status, 0) << c.list << " " << c.all_frames << r.err;
        EXPECT_EQ(r.out,
                  "\nTotal " + std::to_string(c.want) + " frames ok, starting optimization\n")
            << c.list;
    }
}

}  // namespace
