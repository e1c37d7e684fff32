// Montage reader: good files, every -1/-2 case, LF and CR LF, the shared real montage, the
// LOCFILE wrapper's fatal ends and the LOCFILE channel count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/montage.h"

#include "shared_data.h"
#include "test_files.h"

namespace {

using zobe_test::to_crlf;
using zobe_test::write_file;

// One row of the reader table holds a file text, the expected return and the Montage fields
// expected afterwards. The fields are checked after failures too, because a failed read keeps what
// it parsed before it stopped.
struct Montage_Case {
    const char *name;
    const char *text;
    // 0 for a good file and -2 for a bad one; -1, the unopenable path, is tested separately below.
    int result;
    // In the table, electrodes follows CHANNELS unless ELECTRODES appears before the montage is
    // complete, and reference stays -1 without REFERENCE. A REFERENCE word's first character is
    // skipped, so x7 gives 7. FORMAT reads its first and third words, so "3 2 4" gives 3 x 4.
    // Numbers take hex and octal, so 010 is 8.
    int channels, electrodes, reference, width, height;
    std::vector<int16_t> assign;
};

// clang-format off
const Montage_Case MONTAGE_CASES[] = {
    {"plain", "head\n//LAYOUT\nCHANNELS 3\nFORMAT 3 x 2\nASSIGN #0 #5 I\n", 0, 3, 3, -1, 3, 2, {0, 5, -1}},
    {"lower_case_keywords", "//layout channels 2 format 2 x 2 assign #1 #3", 0, 2, 2, -1, 2, 2, {1, 3}},
    {"not_a_keyword_skipped", "//LAYOUT CHANNELSX 5 CHANNELS 2 FORMAT 2 x 2 ASSIGN #0 #1", 0, 2, 2, -1, 2, 2, {0, 1}},
    {"electrodes_first_kept", "//LAYOUT ELECTRODES 2 CHANNELS 3 FORMAT 2 x 2 ASSIGN #0 #1 #2", 0, 3, 2, -1, 2, 2, {0, 1, 2}},
    {"electrodes_after_overrides", "//LAYOUT CHANNELS 3 ELECTRODES 2 FORMAT 2 x 2 ASSIGN #0 #1 #2", 0, 3, 2, -1, 2, 2, {0, 1, 2}},
    {"more_electrodes_no_reference", "//LAYOUT CHANNELS 2 ELECTRODES 3 FORMAT 2 x 2 ASSIGN #0 #1", -2, 2, 3, -1, 2, 2, {0, 1}},
    {"more_electrodes_with_reference", "//LAYOUT CHANNELS 2 ELECTRODES 3 REFERENCE #3 FORMAT 2 x 2 ASSIGN #0 #1", 0, 2, 3, 3, 2, 2, {0, 1}},
    {"reference_any_first_char", "//LAYOUT CHANNELS 1 REFERENCE x7 FORMAT 3 x 3 ASSIGN #0", 0, 1, 1, 7, 3, 3, {0}},
    {"format_second_word_skipped", "//LAYOUT CHANNELS 1 FORMAT 3 2 4 ASSIGN #11", 0, 1, 1, -1, 3, 4, {11}},
    {"hex_and_octal", "//LAYOUT CHANNELS 0x2 FORMAT 010 x 0x3 ASSIGN #0 #23", 0, 2, 2, -1, 8, 3, {0, 23}},
    {"cell_without_digits_is_0", "//LAYOUT CHANNELS 2 FORMAT 2 x 2 ASSIGN #abc I", 0, 2, 2, -1, 2, 2, {0, -1}},
    {"nothing_read_after_complete", "//LAYOUT CHANNELS 2 FORMAT 2 x 2 ASSIGN #0 #1 ELECTRODES 9 REFERENCE #1", 0, 2, 2, -1, 2, 2, {0, 1}},
    {"format_after_assign", "//LAYOUT CHANNELS 2 ASSIGN #0 #5 FORMAT 3 x 2", 0, 2, 2, -1, 3, 2, {0, 5}},
    {"second_assign_replaces", "//LAYOUT CHANNELS 2 ASSIGN #0 #1 ASSIGN #3 I FORMAT 2 x 2", 0, 2, 2, -1, 2, 2, {3, -1}},
    {"long_tokens", "//LAYOUT a_comment_token_far_longer_than_fifty_characters_of_the_old_buffer CHANNELS 1 FORMAT 1 x 1 ASSIGN #0", 0, 1, 1, -1, 1, 1, {0}},

    {"no_layout", "CHANNELS 2 FORMAT 2 x 2 ASSIGN #0 #1", -2, 0, 0, -1, 0, 0, {}},
    {"ends_before_assign", "//LAYOUT CHANNELS 2 FORMAT 2 x 2", -2, 2, 2, -1, 2, 2, {}},
    {"assign_before_channels_and_electrodes", "//LAYOUT ASSIGN #0 #1 CHANNELS 2 FORMAT 2 x 2", -2, 0, 0, -1, 0, 0, {}},
    {"short_assign_list", "//LAYOUT CHANNELS 3 FORMAT 2 x 2 ASSIGN #0 #1", -2, 3, 3, -1, 2, 2, {0, 1}},
    {"assign_lower_case_i", "//LAYOUT CHANNELS 2 FORMAT 2 x 2 ASSIGN #0 i", -2, 2, 2, -1, 2, 2, {0}},
    {"assign_without_hash", "//LAYOUT CHANNELS 2 FORMAT 2 x 2 ASSIGN #0 12", -2, 2, 2, -1, 2, 2, {0}},

    // Fault: CHANNELS < 1 was accepted.
    {"fault_channels_zero", "//LAYOUT CHANNELS 0 FORMAT 2 x 2 ASSIGN", -2, 0, 0, -1, 2, 2, {}},
    {"fault_channels_negative", "//LAYOUT CHANNELS -3 FORMAT 2 x 2 ASSIGN", -2, -3, -3, -1, 2, 2, {}},
    {"fault_channels_not_a_number", "//LAYOUT CHANNELS many FORMAT 2 x 2 ASSIGN", -2, 0, 0, -1, 2, 2, {}},
    {"fault_channels_beyond_int", "//LAYOUT CHANNELS 99999999999 FORMAT 2 x 2 ASSIGN", -2, 0, 0, -1, 2, 2, {}},
    // Fault: a huge CHANNELS sized the table up front; now a short file is just incomplete.
    {"fault_huge_channels_short_file", "//LAYOUT CHANNELS 2147483647 FORMAT 2 x 2 ASSIGN #0 #1", -2, 2147483647, 2147483647, -1, 2, 2, {0, 1}},
    // Fault: ASSIGN sized by a channel count not read from the file, and a CHANNELS after
    // ASSIGN that changed the count without resizing the table.
    {"fault_assign_after_electrodes_only", "//LAYOUT ELECTRODES 2 ASSIGN #0 #1 CHANNELS 2 FORMAT 2 x 2", -2, 2, 2, -1, 2, 2, {}},
    {"fault_channels_changed_after_assign", "//LAYOUT CHANNELS 2 ASSIGN #0 #1 CHANNELS 3 FORMAT 2 x 2", -2, 3, 3, -1, 2, 2, {0, 1}},
    // Fault: cells outside the grid reached the renderer.
    {"fault_cell_outside_grid", "//LAYOUT CHANNELS 2 FORMAT 2 x 2 ASSIGN #0 #4", -2, 2, 2, -1, 2, 2, {0, 4}},
    {"fault_cell_beyond_int16", "//LAYOUT CHANNELS 1 FORMAT 200 x 200 ASSIGN #40000", -2, 1, 1, -1, 200, 200, {}},
    {"fault_reference_outside_grid", "//LAYOUT CHANNELS 1 REFERENCE #9 FORMAT 3 x 3 ASSIGN #0", -2, 1, 1, 9, 3, 3, {0}},
    {"fault_empty_grid", "//LAYOUT CHANNELS 1 FORMAT 0 x 5 ASSIGN I", -2, 1, 1, -1, 0, 5, {-1}},
    {"fault_format_not_a_number", "//LAYOUT CHANNELS 1 FORMAT x 1 1 ASSIGN I", -2, 1, 1, -1, 0, 0, {-1}},
};
// clang-format on

void expect_montage(const Montage &m, const Montage_Case &c)
{
    // Only the fields read from the file are compared here; a separate test shows that the colour
    // range is kept.
    EXPECT_EQ(m.channels, c.channels);
    EXPECT_EQ(m.electrodes, c.electrodes);
    EXPECT_EQ(m.reference, c.reference);
    EXPECT_EQ(m.grid_width, c.width);
    EXPECT_EQ(m.grid_height, c.height);
    EXPECT_EQ(m.assign, c.assign);
}

}  // namespace

// Fault guarded: a file with old Mac line ends (a lone CR) read with its lines glued.
TEST(Montage, TableOfFilesWithEveryLineEnd)
{
    // Every case runs under each line end, so keywords separated by LF, CR LF or a lone CR must
    // parse the same.
    for (const Montage_Case &c : MONTAGE_CASES) {
        for (zobe_test::Line_End ends : zobe_test::EVERY_LINE_END) {
            SCOPED_TRACE(std::string(c.name) + zobe_test::line_end_name(ends));
            // The added newline puts a line end after the last word too, so every case also ends
            // with a line end.
            std::string text = std::string(c.text) + "\n";
            std::string path = write_file(c.name, zobe_test::with_line_ends(text, ends));
            Montage m;
            EXPECT_EQ(Read_Montage(path.c_str(), &m), c.result);
            // Fields are checked even when the result is -2, which pins down how far a failed read
            // got.
            expect_montage(m, c);
        }
    }
}

TEST(Montage, MissingFileCannotBeOpened)
{
    Montage m;
    // A path that cannot be opened returns -1, and reference is already -1, so the fields are
    // reset before the open.
    EXPECT_EQ(Read_Montage("/nonexistent/dir/montage.loc", &m), -1);
    EXPECT_EQ(m.reference, -1);
}

// Fault: fields kept the caller's stale values when the reading failed early.
TEST(Montage, EveryFileFieldIsInitialisedBeforeReading)
{
    // Stale values go in every field, to show which ones a failed read resets.
    Montage m;
    m.channels = 99;
    m.electrodes = 98;
    m.reference = 7;
    m.grid_width = 5;
    m.grid_height = 6;
    m.colour_end = 34;
    m.colour_base = 16;
    m.assign = {1, 2, 3};
    std::string path = write_file("no_layout_at_all", "nothing here\n");
    // A file with no //LAYOUT is bad content.
    EXPECT_EQ(Read_Montage(path.c_str(), &m), -2);
    EXPECT_EQ(m.channels, 0);
    EXPECT_EQ(m.electrodes, 0);
    EXPECT_EQ(m.reference, -1);
    EXPECT_EQ(m.grid_width, 0);
    EXPECT_EQ(m.grid_height, 0);
    // The cell table comes back empty, not holding the stale {1, 2, 3}.
    EXPECT_TRUE(m.assign.empty());
    // The colour range is the program's, not the file's.
    EXPECT_EQ(m.colour_end, 34);
    EXPECT_EQ(m.colour_base, 16);
}

TEST(Montage, SharedRealMontageInBothLineEnds)
{
    // Needs the shared data set; both files hold the same montage, and eeg30dos.loc uses CR LF
    // line ends.
    REQUIRE_SHARED_DATA();
    // Thirty cells of a 9 x 9 grid, so all lie in 0 to 80; they follow channel order and are not
    // sorted (42 comes before 40).
    const std::vector<int16_t> cells = {4,  20, 22, 24, 28, 30, 32, 34, 36, 38, 42, 40, 44, 46, 48,
                                        50, 52, 55, 56, 58, 60, 61, 65, 66, 67, 68, 69, 75, 76, 77};
    for (const char *name : {"eeglab30.loc", "eeg30dos.loc"}) {
        SCOPED_TRACE(name);
        std::string path = std::string(ZOBE_SHARED_DATA) + "/eeglab30/" + name;
        Montage m;
        ASSERT_EQ(Read_Montage(path.c_str(), &m), 0);
        EXPECT_EQ(m.channels, 30);
        EXPECT_EQ(m.electrodes, 30);
        EXPECT_EQ(m.reference, -1);
        EXPECT_EQ(m.grid_width, 9);
        EXPECT_EQ(m.grid_height, 9);
        EXPECT_EQ(m.assign, cells);
    }
}

// Load_Locfile_Montage reads the montage named by LOCFILE.
TEST(Montage, LoadLocfileReturnsThePath)
{
    REQUIRE_SHARED_DATA();
    std::string path = std::string(ZOBE_SHARED_DATA) + "/eeglab30/eeglab30.loc";
    setenv("LOCFILE", path.c_str(), 1);
    Montage m;
    // The returned string equals the LOCFILE value itself.
    EXPECT_EQ(std::string(Load_Locfile_Montage(&m)), path);
    EXPECT_EQ(m.channels, 30);
}

TEST(MontageDeathTest, LoadLocfileEndsOnEveryFailure)
{
    // HALT and LOCFILE are cleared so each death case starts from a known environment.
    unsetenv("HALT");
    unsetenv("LOCFILE");
    Montage m;
    EXPECT_EXIT(Load_Locfile_Montage(&m), testing::ExitedWithCode(1),
                "\tERROR: LOCFILE not defined\\.\n");
    // An unopenable file ends the run with its own ERROR notice, different from the one for a bad
    // file.
    setenv("LOCFILE", "/nonexistent/dir/montage.loc", 1);
    EXPECT_EXIT(Load_Locfile_Montage(&m), testing::ExitedWithCode(1),
                "\tERROR: Cannot read montage\\.\\.\n");
    // CHANNELS 0 in a file that stops there reports the early end, not the channel count. The
    // fault line, which carries the path, is followed by a bell line and then the ERROR line.
    std::string bad = write_file("bad_for_locfile", "//LAYOUT CHANNELS 0\n");
    setenv("LOCFILE", bad.c_str(), 1);
    EXPECT_EXIT(Load_Locfile_Montage(&m), testing::ExitedWithCode(1),
                "\tMontage file .*bad_for_locfile: the file ends before FORMAT ASSIGN\n"
                "\a\n\tERROR: Montage file bad\\.\\.\n");
}

// Fault guarded: "Montage file bad." hid which keyword or word was at fault; the reader now
// says it, and a word over the cap (a 300 MB one ended in std::bad_alloc) is refused at once.
TEST(Montage, BadFileSaysWhy)
{
    // Each case pairs a file text with the exact reason the reader must give for it.
    const struct {
        const char *name;
        std::string text;
        std::string fault;
    } cases[] = {
        {"no_layout", "CHANNELS 2", "the file ends before the //LAYOUT section"},
        {"ends_early", "//LAYOUT CHANNELS 2 FORMAT 2 x 2", "the file ends before ASSIGN"},
        {"assign_first", "//LAYOUT ASSIGN #0", "ASSIGN before CHANNELS"},
        {"short_assign", "//LAYOUT CHANNELS 3 FORMAT 2 x 2 ASSIGN #0 #1",
         "the file ends inside ASSIGN"},
        {"bad_token", "//LAYOUT CHANNELS 2 FORMAT 2 x 2 ASSIGN #0 12",
         "ASSIGN word \"12\" for channel 1 is neither #cell nor I"},
        {"cell_outside", "//LAYOUT CHANNELS 2 FORMAT 2 x 2 ASSIGN #0 #4",
         "ASSIGN cell #4 of channel 1 lies outside the FORMAT 2 x 2 grid"},
        {"no_channels", "//LAYOUT CHANNELS 0 FORMAT 2 x 2 ASSIGN",
         "CHANNELS 0: a montage needs 1 channel or more"},
        {"empty_grid", "//LAYOUT CHANNELS 1 FORMAT 0 x 5 ASSIGN I",
         "FORMAT 0 x 5: the grid needs 1 row and 1 column or more"},
        {"electrodes", "//LAYOUT CHANNELS 2 ELECTRODES 3 FORMAT 2 x 2 ASSIGN #0 #1",
         "ELECTRODES 3 need 3 channels, CHANNELS is 2"},
        {"long_word", "text " + std::string(300, 'x') + " //LAYOUT CHANNELS 1",
         "a word longer than 255 characters"},
    };
    // Each reason names the offending keyword, word, channel index or grid size, as the expected
    // texts show.
    for (const auto &c : cases) {
        // The long_word case puts its 300-character word before //LAYOUT, so the 255-character cap
        // holds across the whole file, not only inside the section; 'long_tokens' in the table
        // shows that shorter words pass.
        std::string path = write_file(c.name, c.text + "\n");
        Montage m;
        std::string fault;
        EXPECT_EQ(Read_Montage(path.c_str(), &m, &fault), RESULT_BAD_CONTENT) << c.name;
        EXPECT_EQ(fault, c.fault) << c.name;
    }
    Montage m;
    std::string fault = "stale";
    // A good read clears a stale fault string to empty.
    EXPECT_EQ(Read_Montage(write_file("good", MONTAGE_CASES[0].text).c_str(), &m, &fault), 0);
    EXPECT_EQ(fault, "");
    // /dev/zero never ends, and its zero bytes form a single word, so only the 255-character cap
    // stops the read.
    EXPECT_EQ(Read_Montage("/dev/zero", &m, &fault), RESULT_BAD_CONTENT);
    EXPECT_EQ(fault, "a word longer than 255 characters");
}

// Get_Locfile_Channels returns the first CHANNELS number anywhere in the file named by LOCFILE,
// even one before //LAYOUT, in either letter case and in hex.
TEST(LocfileChannels, FirstChannelsNumberAnywhere)
{
    // Pins the three negative codes; the no-memory code is not exercised here.
    static_assert(LOCFILE_CHANNELS_UNSET == -1 && LOCFILE_CHANNELS_NO_MEMORY == -2 &&
                      LOCFILE_CHANNELS_UNREADABLE == -3,
                  "the stored interface's values");
    struct {
        const char *name;
        const char *text;
        int channels;
    } cases[] = {
        {"before_layout", "CHANNELS 12\n//LAYOUT\nCHANNELS 30\n", 12},
        {"lower_case_hex", "comment\nchannels 0x1e\n", 30},
        {"crlf", "//LAYOUT\r\nCHANNELS 7\r\n", 7},
        {"not_a_number", "//LAYOUT CHANNELS abc\n", LOCFILE_CHANNELS_UNREADABLE},
        {"no_channels", "//LAYOUT FORMAT 9 x 9\n", LOCFILE_CHANNELS_UNREADABLE},
        {"beyond_int", "CHANNELS 99999999999\n", LOCFILE_CHANNELS_UNREADABLE},
    };
    // Each case points LOCFILE at its own file: 'before_layout' gives 12, not the 30 inside the
    // section, and 0x1e gives 30.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write_file(c.name, c.text);
        setenv("LOCFILE", path.c_str(), 1);
        EXPECT_EQ(Get_Locfile_Channels(), c.channels);
    }
    // Runs only when the shared data set is present.
    if (zobe_test::shared_data_present()) {  // the real montage, CR LF line ends
        setenv("LOCFILE", zobe_test::shared_data("/eeglab30/eeg30dos.loc").c_str(), 1);
        EXPECT_EQ(Get_Locfile_Channels(), 30);
    }
    // An unopenable path gives the same -3 as an unreadable number, while an unset LOCFILE gives
    // -1.
    setenv("LOCFILE", "/nonexistent/dir/montage.loc", 1);
    EXPECT_EQ(Get_Locfile_Channels(), LOCFILE_CHANNELS_UNREADABLE);
    unsetenv("LOCFILE");
    EXPECT_EQ(Get_Locfile_Channels(), LOCFILE_CHANNELS_UNSET);
}

// Fault: the LOCFILE path lived in an 80-byte buffer.
TEST(LocfileChannels, PathOfAnyLength)
{
    // The file name alone is 155 characters, so the full path is longer than 80 bytes.
    std::string name = "long_" + std::string(150, 'n');
    std::string path = write_file(name, "CHANNELS 5\n");
    setenv("LOCFILE", path.c_str(), 1);
    EXPECT_EQ(Get_Locfile_Channels(), 5);
    // LOCFILE is cleared so that later tests do not read this file.
    unsetenv("LOCFILE");
}
