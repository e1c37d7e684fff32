// Map text files: reading rules, the scaling flags, line ends, and writing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/mapfile.h"
#include "core/mapstats.h"

#include "child_process.h"
#include "test_files.h"

namespace {

using zobe_test::read_whole_file;
using zobe_test::temp_path;
using zobe_test::to_crlf;
using zobe_test::write_file;

struct Read_Case {
    const char *name;
    const char *text;
    int wanted;
    int channels;
    int result;  // the count, or the failure code
    std::vector<float> values;
};

const Read_Case READ_CASES[] = {
    {"two_maps", "1 2 3\n4 5 6\n", 0, 3, 2, {1, 2, 3, 4, 5, 6}},
    // Six values with two channels are three whole maps, not an incomplete file.
    {"six_values_two_channels_follows_algorithm", "1 2 3\n4 5 6\n", 0, 2, 3, {1, 2, 3, 4, 5, 6}},
    {"count_one_stops", "1 2 3\n4 5 6\n", 1, 3, 1, {1, 2, 3}},
    {"maps_span_lines", "1\n2 3 4\n5 6\n", 0, 3, 2, {1, 2, 3, 4, 5, 6}},
    {"header_line_skipped", "Fp1 Fz Cz\n1 2 3\n", 0, 3, 1, {1, 2, 3}},
    {"word_costs_rest_of_line", "1 2 x 3\n4 5 6 7 8\n", 1, 4, 1, {1, 2, 4, 5}},
    {"empty_file", "", 0, 3, 0, {}},
    {"last_line_word_without_line_end", "1 2\nabc", 0, 2, 1, {1, 2}},
    {"reals_and_exponents", "-1.5 .25\n+2e1 3.E-1\n", 0, 2, 2, {-1.5f, 0.25f, 20, 0.3f}},
    {"inf_and_nan_are_words", "nan 1 2\ninf 3\n4 5\n", 0, 2, 1, {4, 5}},
    {"ends_inside_map", "1 2 3\n4 5\n", 0, 3, -2, {}},
    {"wanted_more_than_present", "1 2\n", 5, 2, 1, {1, 2}},
    // Fault guarded: the mark glued to the first value made the first line a word's line.
    {"byte_order_mark",
     "\xEF\xBB\xBF"
     "1 2 3\n4 5 6\n",
     0,
     3,
     2,
     {1, 2, 3, 4, 5, 6}},
};

float mean_of(const float *v, int n)
{
    double s = 0;
    for (int i = 0; i < n; i++)
        s += v[i];
    return static_cast<float>(s / n);
}

float length_of(const float *v, int n)
{
    double s = 0;
    for (int i = 0; i < n; i++)
        s += static_cast<double>(v[i]) * v[i];
    return static_cast<float>(std::sqrt(s));
}

}  // namespace

// Fault guarded: with old Mac line ends (a lone CR) the values of two lines were glued.
TEST(MapFile, ReadTableWithEveryLineEnd)
{
    for (const Read_Case &c : READ_CASES) {
        for (zobe_test::Line_End ends : zobe_test::EVERY_LINE_END) {
            SCOPED_TRACE(std::string(c.name) + zobe_test::line_end_name(ends));
            std::string path = write_file(c.name, zobe_test::with_line_ends(c.text, ends));
            int n = c.wanted;
            Map_Array maps = Read_Map_File(path.c_str(), &n, c.channels, 0);
            EXPECT_EQ(n, c.result);
            EXPECT_EQ(maps, c.values);
        }
    }
}

struct Strict_Case {
    const char *name;
    std::string text;
    int result;
    std::vector<float> values;  // read: the values; bad value: line, map, channel
    const char *token;
    int out_of_range;
};

// The one rule of EEG recordings. Fault: a word or "nan" inside a line of EEG values cost the
// rest of its line, so every later channel of the file moved by the lost values; and a list or
// a model-map file read as a recording gave a plausible result. Text lines before the first
// value (channel names) are skipped; after it, a word with values after it on its line that a
// skip would lose (inside a frame, before a whole frame, where frames span lines) ends the read
// and the fault names its line (from 1, as an editor counts), frame and value (from 0), and
// word. Faults guarded too, of a mend broader than that: a line of words between frames
// ("boundary marker"), which loses nothing, ended the read; so did a note of fewer values than
// a frame at a frame boundary ("boundary 384", "1 2 3 % note 5"), and a first line
// "// exported at 128 Hz" or "//Maps of subject 3, exported", refused as a list; and a
// byte-order mark turned the first data line into a header, losing a frame.
TEST(MapFile, StrictReadIsTheRuleOfRecordings)
{
    const int BAD = MAP_FILE_BAD_VALUE, LIST = MAP_FILE_NOT_A_RECORDING;
    const Strict_Case cases[] = {
        {"names_then_values", "Fp1 Fz Cz\n1 2 3\n4 5 6\n", 2, {1, 2, 3, 4, 5, 6}, "", 0},
        {"header_lines_and_blank_lines",
         "\n  Recording 7\n\nFp1 Fz Cz\n1 2 3\n",
         1,
         {1, 2, 3},
         "",
         0},
        {"frame_over_lines", "1 2\n3 4\n5 6\n", 2, {1, 2, 3, 4, 5, 6}, "", 0},
        {"empty_file", "", 0, {}, "", 0},
        {"text_lines_only", "Fp1 Fz Cz\nsubject 7\n", 0, {}, "", 0},
        {"word_line_between_frames", "1 2 3\nmarker x\n4 5 6\n", 2, {1, 2, 3, 4, 5, 6}, "", 0},
        {"word_line_inside_a_frame",
         "1 2\nboundary marker\n3 4 5 6\n",
         2,
         {1, 2, 3, 4, 5, 6},
         "",
         0},
        {"words_ending_a_line_of_values", "1 2 3 end\n4 5 6 end\n", 2, {1, 2, 3, 4, 5, 6}, "", 0},
        {"word_line_last", "1 2 3\nend of recording\n", 1, {1, 2, 3}, "", 0},
        // A note at a frame boundary, fewer values than a frame after its word: skipped whole.
        {"note_line_between_frames", "1 2 3\nboundary 384\n4 5 6\n", 2, {1, 2, 3, 4, 5, 6}, "", 0},
        {"note_after_a_frame_on_its_line", "1 2 3 % note 5\n4 5 6\n", 2, {1, 2, 3, 4, 5, 6}, "", 0},
        {"note_after_two_frames_on_a_line", "1 2 3 4 5 6 % 7 8\n", 2, {1, 2, 3, 4, 5, 6}, "", 0},
        {"word_before_values_on_its_line", "1 2 3\nx 1.0 2.0\n", 1, {1, 2, 3}, "", 0},
        {"word_before_a_nan", "1 2 3\nx nan\n", 1, {1, 2, 3}, "", 0},
        {"prototypes_header_after_values",
         "Fp1 Fz Cz\n1 2 3\n4 5 6\nPROTOTYPES: 3\n7 8 9\n",
         3,
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         "",
         0},
        // Words whose skip would lose data: the word is the fault.
        {"word_before_a_whole_frame", "1 2 3\nx 4 5 6\n", BAD, {2, 1, 0}, "x", 0},
        {"word_before_more_than_a_frame", "1 2 3 x 4 5 6 7\n", BAD, {1, 1, 0}, "x", 0},
        {"word_before_a_frame_of_nan", "1 2 3\nx nan nan nan\n", BAD, {2, 1, 0}, "x", 0},
        {"note_line_inside_a_frame", "1 2 3\n4\nnote 5\n6 7\n", BAD, {3, 1, 1}, "note", 0},
        {"note_where_frames_span_lines",
         "1 2\n3\n4 5\n6\nboundary 7\n",
         BAD,
         {5, 2, 0},
         "boundary",
         0},
        {"word_after_a_number", "1 2 3\n4 x 6\n", BAD, {2, 1, 1}, "x", 0},
        {"blank_lines_are_counted", "Fp1\n\n1 2 3\n\n\n4 x 6\n", BAD, {6, 1, 1}, "x", 0},
        {"glued_word", "1 2 3\n4 5 6abc\n", BAD, {2, 1, 2}, "6abc", 0},
        {"exponent_without_digits", "1 2 3\n4 5 6e\n", BAD, {2, 1, 2}, "6e", 0},
        {"nan_channel", "1 2 3\n4 nan 6\n", BAD, {2, 1, 1}, "nan", 0},
        {"nan_first_on_its_line", "1 2 3\nNaN 5 6\n", BAD, {2, 1, 0}, "NaN", 0},
        {"nan_before_any_value", "nan 2 3\n", BAD, {1, 0, 0}, "nan", 0},
        {"inf_value", "1 2 3\n4 5 inf\n", BAD, {2, 1, 2}, "inf", 1},
        {"beyond_four_bytes", "1 2 3\n1e39 5 6\n", BAD, {2, 1, 0}, "1e39", 1},
        // Meant as numbers: never a text line, even before the first value.
        {"decimal_comma", "1,5 2 3\n", BAD, {1, 0, 0}, "1,5", 0},
        {"binary_bytes", "\x01\x02\x03 4 5\n1 2 3\n", BAD, {1, 0, 0}, "???", 0},
        // A UTF-16 file: every word holds zero bytes, so no line of it is text.
        {"utf16",
         std::string("\xff\xfe"
                     "1\0 \0"
                     "2\0\n\0",
                     10),
         BAD,
         {1, 0, 0},
         "\xff\xfe"
         "1?",
         0},
        // Lists and model-map files: refused whole, whatever follows.
        {"model_map_file",
         "//GENERAL\n  TOTAL_MAPS  : 2\n//MAPS\n  PROTOTYPES: 2\n1 2 3\n",
         LIST,
         {},
         "",
         0},
        {"list_after_blank_lines", "\n\n  //FILES\n  a.eeg\n", LIST, {}, "", 0},
        {"marker_in_any_case", "//maps\n1 2 3\n", LIST, {}, "", 0},
        {"marker_with_blanks_after_it", "//GENERAL  \t\n1 2 3\n", LIST, {}, "", 0},
        // A first line longer than a section marker alone is a header line like any other.
        {"marker_with_more_after_it", "//GENERALITIES\n1 2 3\n", 1, {1, 2, 3}, "", 0},
        {"section_name_begins_a_header",
         "//Maps of subject 3, exported\n1 2 3\n",
         1,
         {1, 2, 3},
         "",
         0},
        {"marker_and_a_word", "//FILES a.eeg\n1 2 3\n", 1, {1, 2, 3}, "", 0},
        {"slashes_later_are_a_text_line", "Fp1 Fz Cz\n// note\n1 2 3\n", 1, {1, 2, 3}, "", 0},
        {"slashes_first_are_a_text_line", "// exported at 128 Hz\n1 2 3\n", 1, {1, 2, 3}, "", 0},
        {"slashes_glued_to_a_word", "//Fp1 Fz Cz\n1 2 3\n", 1, {1, 2, 3}, "", 0},
        {"byte_order_mark",
         "\xEF\xBB\xBF"
         "1 2 3\n4 5 6\n",
         2,
         {1, 2, 3, 4, 5, 6},
         "",
         0},
        {"byte_order_mark_before_a_header",
         "\xEF\xBB\xBF"
         "Fp1 Fz Cz\n1 2 3\n",
         1,
         {1, 2, 3},
         "",
         0},
        {"byte_order_mark_before_a_list",
         "\xEF\xBB\xBF"
         "//GENERAL\n",
         LIST,
         {},
         "",
         0},
        {"byte_order_mark_not_at_the_start",
         " \xEF\xBB\xBF"
         "1 2 3\n4 5 6\n",
         1,
         {4, 5, 6},
         "",
         0},
    };
    for (const Strict_Case &c : cases) {
        for (zobe_test::Line_End ends : zobe_test::EVERY_LINE_END) {
            SCOPED_TRACE(std::string(c.name) + zobe_test::line_end_name(ends));
            std::string path = write_file(std::string("strict_") + c.name,
                                          zobe_test::with_line_ends(c.text, ends));
            int n = 0;
            Map_File_Fault fault;
            Map_Array maps = Read_Map_File(path.c_str(), &n, 3, MAP_FILE_STRICT, &fault);
            EXPECT_EQ(n, c.result);
            if (c.result >= 0) {
                EXPECT_EQ(maps, c.values);
                continue;
            }
            EXPECT_TRUE(maps.empty());
            if (c.result != MAP_FILE_BAD_VALUE)
                continue;
            EXPECT_EQ(fault.line, c.values[0]);
            EXPECT_EQ(fault.map, c.values[1]);
            EXPECT_EQ(fault.channel, c.values[2]);
            EXPECT_EQ(fault.token, c.token);
            EXPECT_EQ(fault.out_of_range, c.out_of_range);
        }
    }
}

// The reader one map at a time: a file that ends inside a map says how many values of it it
// holds, and a file whose reading fails is no short file.
TEST(MapFile, ReaderTellsThePartialMapAndAFailedRead)
{
    std::string path = write_file("partial", "Fp1 Fz Cz\n1 2 3\n4\n");
    for (unsigned flags : {0u, (unsigned)MAP_FILE_STRICT}) {
        Map_File_Reader reader;
        ASSERT_EQ(Open_Map_File_Reader(&reader, path.c_str(), 3, flags), 0);
        float map[3];
        EXPECT_EQ(Read_Next_Map(&reader, map), 1);
        EXPECT_EQ(Read_Next_Map(&reader, map), RESULT_BAD_CONTENT);
        EXPECT_EQ(reader.partial, 1);
        EXPECT_EQ(reader.complete, 1);
        Close_Map_File_Reader(&reader);
    }
    int n = 0;
    Read_Map_File("/proc/self/mem", &n, 3, MAP_FILE_STRICT);
    EXPECT_EQ(n, RESULT_CANNOT_READ);
}

// Fault guarded: a run without blanks was read whole (a 300 MB one ended in std::bad_alloc)
// and a file without line ends (/dev/zero) was skipped for ever. A token over the cap ends the
// read without reading further, in the lenient mode always, in the strict one where it is a
// value or stands where one is due. Fault guarded too, of a mend broader than that: a long word
// of a header line ("# exported from /data/<300 characters>/s01.edf") ended the strict read; a
// line of text is skipped whatever the length of its words, unless a long one holds a byte that
// no text holds.
TEST(MapFile, OversizedTokens)
{
    const std::string big(300, '7'), path_300 = "/data/" + std::string(300, 'p') + "/s01.edf";
    const struct {
        const char *name;
        std::string text;
        int map, channel;
        bool strict_reads;  // the strict read gives the frame 1 2 3
    } cases[] = {
        {"digits", "1 2 3\n" + big + " 5 6\n", 1, 0, false},
        {"digits after a point", "1 2 3\n4 0." + big + "\n", 1, 1, false},
        {"digits in a note", "1 2 3\n% " + big + "\n", 1, 0, false},
        {"word beginning a line", std::string(300, 'x') + "\n1 2 3\n", 0, 0, true},
        {"word in a text line", "Fp1 " + big + "x\n1 2 3\n", 0, 0, true},
        {"path in a header line", "# exported from " + path_300 + "\n1 2 3\n", 0, 0, true},
        {"path in a header across blocks", "# " + std::string(1 << 20, 'p') + " x\n1 2 3\n", 0, 0,
         true},
        {"path in a note line", "1 2 3\n% from " + path_300 + "\n", 1, 0, true},
        {"control byte in a long header word", "# " + path_300 + "\x01\n1 2 3\n", 0, 0, false},
    };
    for (const auto &c : cases) {
        for (unsigned flags : {0u, (unsigned)MAP_FILE_STRICT}) {
            SCOPED_TRACE(std::string(c.name) + (flags ? " strict" : ""));
            std::string path = write_file("oversized", c.text);
            int n = 0;
            Map_File_Fault fault;
            Map_Array maps = Read_Map_File(path.c_str(), &n, 3, flags, &fault);
            if (flags && c.strict_reads) {
                EXPECT_EQ(n, 1);
                EXPECT_EQ(maps, (Map_Array{1, 2, 3}));
                continue;
            }
            EXPECT_EQ(n, MAP_FILE_BAD_VALUE);
            EXPECT_EQ(fault.map, c.map);
            EXPECT_EQ(fault.channel, c.channel);
            EXPECT_EQ(fault.token.size(), (size_t)43);
            EXPECT_EQ(fault.token.substr(40), "...");
        }
    }
    int n = 0;
    Map_File_Fault fault;
    Read_Map_File("/dev/zero", &n, 3, MAP_FILE_STRICT, &fault);
    EXPECT_EQ(n, MAP_FILE_BAD_VALUE);
    EXPECT_EQ(fault.token, std::string(40, '?') + "...");
}

// The values of the first line that holds one, for the montage check of the callers; 0 when
// the read ended before that line did.
TEST(MapFile, FirstDataLineIsCounted)
{
    const struct {
        std::string text;
        int values;
    } cases[] = {
        {"Fp1 Fz Cz\n1 2 3 4 5 6\n7 8 9\n", 6},
        {"1 2 3\n4 5 6 7 8 9\n", 3},
        {"1 2 3 4 5 6", 6},
        {"1 2 nan 4\n", 0},
    };
    for (const auto &c : cases) {
        std::string path = write_file("first_line", to_crlf(c.text));
        int n = 0, values = -1;
        Read_Map_File(path.c_str(), &n, 3, MAP_FILE_STRICT, nullptr, &values);
        EXPECT_EQ(values, c.values) << c.text;
    }
}

TEST(MapFile, MissingFileGivesMinusOne)
{
    int n = 0;
    Map_Array maps = Read_Map_File("/nonexistent/dir/maps.txt", &n, 3, 0);
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(maps.empty());
}

TEST(MapFile, CtrlZEndsTheData)
{
    std::string path = write_file("ctrl_z", "1 2\r\n3 4\r\n\x1a"
                                            "5 6\r\n");
    int n = 0;
    Map_Array maps = Read_Map_File(path.c_str(), &n, 2, 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(maps, (std::vector<float>{1, 2, 3, 4}));
}

// Fault guarded: two DOS recordings joined with cat read as the first alone without a word. The
// reader still stops at the Ctrl-Z, and tells, once it has met it, whether data follow.
TEST(MapFile, ReaderTellsOfDataAfterACtrlZ)
{
    const struct {
        std::string text;
        bool data_after;
    } cases[] = {
        {"1 2\r\n3 4\r\n\x1a", false},
        {"1 2\r\n3 4\r\n\x1a\r\n \x1a\x1a", false},
        {"1 2\r\n3 4\r\n\x1a"
         "5 6\r\n\x1a",
         true},
        {"1 2\r\n3 4\r\n", false},
    };
    for (const auto &c : cases) {
        std::string path = write_file("ctrl_z_after", c.text);
        Map_File_Reader reader;
        ASSERT_EQ(Open_Map_File_Reader(&reader, path.c_str(), 2, MAP_FILE_STRICT), 0);
        float map[2];
        EXPECT_EQ(Read_Next_Map(&reader, map), 1);
        EXPECT_EQ(Read_Next_Map(&reader, map), 1);
        EXPECT_EQ(Read_Next_Map(&reader, map), 0);
        EXPECT_EQ(reader.text_end.data_after_ctrl_z, c.data_after) << c.text;
        Close_Map_File_Reader(&reader);
    }
}

TEST(MapFile, ReadFlags)
{
    std::string path = write_file("flags", "1 2 3 6\n3 4 0 0\n-1 0.5 2 7\n");
    {
        int n = 0;
        Map_Array m = Read_Map_File(path.c_str(), &n, 4, 1);
        ASSERT_EQ(n, 3);
        EXPECT_EQ(std::vector<float>(m.begin(), m.begin() + 4), (std::vector<float>{-2, -1, 0, 3}));
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(mean_of(&m[4 * k], 4), 0.0f, 1e-6f);
    }
    {
        int n = 0;
        Map_Array m = Read_Map_File(path.c_str(), &n, 4, 4);
        ASSERT_EQ(n, 3);
        EXPECT_FLOAT_EQ(m[4], 3.0f / 2.5f);  // (3, 4, 0, 0) has GFP 2.5
        for (int k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(Compute_Global_Field_Power(&m[4 * k], 4), 1.0f);
    }
    for (unsigned flags : {2u, 2u | 4u}) {
        SCOPED_TRACE(flags);
        int n = 0;
        Map_Array m = Read_Map_File(path.c_str(), &n, 4, flags);
        ASSERT_EQ(n, 3);
        EXPECT_FLOAT_EQ(m[4], 0.6f);  // (3, 4, 0, 0) has length 5
        for (int k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(length_of(&m[4 * k], 4), 1.0f);
    }
    {
        int n = 0;
        Map_Array m = Read_Map_File(path.c_str(), &n, 4, 1 | 2);
        ASSERT_EQ(n, 3);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(mean_of(&m[4 * k], 4), 0.0f, 1e-6f);
            EXPECT_FLOAT_EQ(length_of(&m[4 * k], 4), 1.0f);
        }
    }
}

// Fault: scaling an all-zero map divided by zero and filled it with NaN.
TEST(MapFile, AllZeroMapIsLeftUnscaled)
{
    std::string path = write_file("zero_map", "0 0 0\n5 5 5\n");
    for (unsigned flags : {2u, 4u, 1u | 2u, 1u | 4u}) {
        SCOPED_TRACE(flags);
        int n = 0;
        Map_Array m = Read_Map_File(path.c_str(), &n, 3, flags);
        ASSERT_EQ(n, 2);
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(m[c], 0.0f);
        for (float v : m)
            EXPECT_FALSE(std::isnan(v));
    }
}

TEST(MapFile, NoChannelsIsRefused)
{
    std::string path = write_file("no_channels", "1 2\n");
    int n = 0;
    Map_Array m = Read_Map_File(path.c_str(), &n, 0, 0);
    EXPECT_EQ(n, -2);
    EXPECT_TRUE(m.empty());
}

TEST(MapFile, WriteFormatsAndLineEnds)
{
    std::string path = temp_path("written");
    const float maps[4] = {0.5f, -2.25f, 1, 0};
    ASSERT_EQ(Write_Map_File(path.c_str(), maps, 2, 2, 0), 1);
    EXPECT_EQ(read_whole_file(path), "0.500 -2.250 \r\n1.000 0.000 \r\n");
    // Without flag 8 the file is emptied first; with it the maps are appended.
    ASSERT_EQ(Write_Map_File(path.c_str(), maps, 1, 2, 0), 1);
    ASSERT_EQ(Write_Map_File(path.c_str(), maps + 2, 1, 2, 8), 1);
    EXPECT_EQ(read_whole_file(path), "0.500 -2.250 \r\n1.000 0.000 \r\n");
}

TEST(MapFile, WriteFlagTwoDividesByGfp)
{
    std::string path = temp_path("written_gfp");
    const float maps[4] = {3, 4, 0, 0};
    ASSERT_EQ(Write_Map_File(path.c_str(), maps, 2, 2, 2), 1);
    // (3, 4) has GFP sqrt(12.5); the all-zero map is written unscaled.
    EXPECT_EQ(read_whole_file(path), "0.849 1.131 \r\n0.000 0.000 \r\n");
}

TEST(MapFile, WrittenMapsReadBack)
{
    std::string path = temp_path("round_trip");
    const float maps[6] = {0.125f, -1.5f, 2, 3.25f, 0, -0.75f};
    ASSERT_EQ(Write_Map_File(path.c_str(), maps, 3, 2, 0), 1);
    int n = 0;
    Map_Array m = Read_Map_File(path.c_str(), &n, 2, 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(m, std::vector<float>(maps, maps + 6));
}

// Fault: a failed write was reported as success.
TEST(MapFile, FailedWriteReturnsZero)
{
    const float maps[2] = {1, 2};
    EXPECT_EQ(Write_Map_File("/dev/full", maps, 1, 2, 8), 0);
    EXPECT_EQ(Write_Map_File("/nonexistent/dir/maps.txt", maps, 1, 2, 0), 0);
    EXPECT_EQ(Write_Map_File("/nonexistent/dir/maps.txt", maps, 1, 2, 8), 0);
}
