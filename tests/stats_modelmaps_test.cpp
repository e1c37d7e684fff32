// ZOBE_S's model-map reader: the file as ZOBE_M writes it, the key and header rules, every
// fatal end, and the unit-GFP scaling.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/mapstats.h"
#include "core/system.h"
#include "core/textfile.h"
#include "programs/stats/modelmaps.h"
#include "programs/stats/stats_state.h"
#include "test_files.h"

namespace {

using zobe_test::open_descriptors;
using zobe_test::Program_End;
using zobe_test::throw_program_end;

std::string write_file(const std::string &name, const std::string &text)
{
    std::string path = zobe_test::temp_path(name);
    FILE *f = Open_Text_File(path.c_str(), "w");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    return path;
}

// //FILES and //MAPS of a three-channel file with solutions 2 and 3, in ZOBE_M's layout.
const char FILES_AND_MAPS[] =
    "\n//FILES\n  a.eeg\n  b.eeg\n"
    "\n//MAPS\n  PROTOTYPES: 2\n  1.000 0.000 -1.000 \n  0.500 0.500 -1.000 \n  "
    "\n  PROTOTYPES: 3\n  2.000 0.000 0.000 \n  0.000 -3.000 0.000 \n  0.000 0.000 4.000 \n  ";

std::string general(const std::string &keys)
{
    return "//GENERAL\n" + keys + FILES_AND_MAPS;
}

class ModelMapFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("HALT");
        stats_state.channels = 3;
    }
};

TEST_F(ModelMapFile, ReadsTheFileAsTheModelProgramWritesIt)
{
    std::string path = write_file("zobe_m.lst", general("  TOTAL_FRAMES: 100\n  TOTAL_MAPS  : 3\n"
                                                        "  TOTAL_FILES : 2\n  RERUNS      : 20\n"
                                                        "  OPT_MAPS    : 3\n"));
    Read_Model_Map_File(path.c_str());
    EXPECT_EQ(stats_state.total_files, 2);
    EXPECT_EQ(stats_state.total_maps, 3);
    EXPECT_EQ(stats_state.file_names, (File_Name_Table{"a.eeg", "b.eeg"}));
    EXPECT_EQ(stats_state.model_maps[0], (Map_Array{1, 0, -1, 0.5f, 0.5f, -1}));
    EXPECT_EQ(stats_state.model_maps[1], (Map_Array{2, 0, 0, 0, -3, 0, 0, 0, 4}));
    for (int entry = 2; entry < MAX_MAPS; entry++)
        EXPECT_TRUE(stats_state.model_maps[entry].empty()) << entry;
}

// Fault guarded: the file was opened three times (keys, names, maps), so a file replaced
// between the opens (ZOBE_A rewriting it) failed the run or mixed two versions. One open reads
// every section; the kernel's open events of the file count them.
TEST_F(ModelMapFile, EverySectionIsReadThroughOneOpen)
{
    std::string path = write_file("once.lst", general("  TOTAL_MAPS  : 3\n  TOTAL_FILES : 2\n"));
    const int watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_fd < 0)
        GTEST_SKIP() << "no inotify here to count the opens";
    // The closes are watched too: the kernel merges an event into an equal one just before it.
    ASSERT_GE(inotify_add_watch(watch_fd, path.c_str(), IN_OPEN | IN_CLOSE), 0);
    Read_Model_Map_File(path.c_str());
    EXPECT_EQ(stats_state.model_maps[1].size(), 9u);
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch_fd, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const inotify_event *e = reinterpret_cast<const inotify_event *>(events + at);
            opens += (e->mask & IN_OPEN) ? 1 : 0;
            at += (ssize_t)(sizeof(inotify_event) + e->len);
        }
    close(watch_fd);
    EXPECT_EQ(opens, 1);
}

struct Read_Case {
    const char *what;
    std::string text;
    int total_files;
    int total_maps;
    float first_value_of_2;  // first value of solution 2 (ignored without solutions)
};

TEST_F(ModelMapFile, KeyAndHeaderRules)
{
    const std::string maps_2 = "\n//FILES\n a.eeg\n\n//MAPS\n";
    const Read_Case cases[] = {
        {"hexadecimal value, lower-case key", general("total_files: 1\ntotal_maps: 0x3\n"), 1, 3,
         1},
        {"leading 0 is octal: 08 reads as 0", general("TOTAL_FILES: 2\nTOTAL_MAPS: 08\n"), 2, 0, 0},
        {"TOTAL_MAPSX counts as TOTAL_MAPS", general("TOTAL_FILES: 2\nTOTAL_MAPSX: 2\n"), 2, 2, 1},
        {"TOTAL_FRAMES is not TOTAL_FILES",
         general("TOTAL_FRAMES: 7\nTOTAL_FILES: 1\nTOTAL_MAPS: 2\n"), 1, 2, 1},
        {"a key read again before the other counts last",
         general("TOTAL_MAPS: 3\nTOTAL_MAPS: 2\nTOTAL_FILES: 1\n"), 1, 2, 1},
        {"values after both keys are ignored",
         general("TOTAL_FILES: 1\nTOTAL_MAPS: 2\nTOTAL_MAPS: 3\n"), 1, 2, 1},
        {"TOTAL_FILES found beyond //GENERAL",
         "//GENERAL\nTOTAL_MAPS: 2\n\n//FILES\n a.eeg\nTOTAL_FILES: 1\n\n//MAPS\nPROTOTYPES: 2\n"
         "5 0 0 0 5 0\n",
         1, 2, 5},
        {"header without a blank after the colon",
         "//GENERAL\nTOTAL_FILES: 1\nTOTAL_MAPS: 2\n" + maps_2 + "PROTOTYPES:2\n6 0 0 0 6 0\n", 1,
         2, 6},
        {"mixed case word, numbers behind the size skipped",
         "//GENERAL\nTOTAL_FILES: 1\nTOTAL_MAPS: 2\n" + maps_2 + "Prototypes: 2 9 9\n7 0 0 0 7 0\n",
         1, 2, 7},
        {"longer word with a separate colon",
         "//GENERAL\nTOTAL_FILES: 1\nTOTAL_MAPS: 2\n" + maps_2 + "prototypesXY : 2\n8 0 0 0 8 0\n",
         1, 2, 8},
        {"the first block of a size wins, blocks in any order",
         "//GENERAL\nTOTAL_FILES: 1\nTOTAL_MAPS: 2\n" + maps_2 +
             "PROTOTYPES: 3\n0 0 0 0 0 0 0 0 0\nPROTOTYPES: 2\n1 0 0 0 1 0\nPROTOTYPES: 2\n2 0 0 0 "
             "2 0\n",
         1, 2, 1},
        {"TOTAL_MAPS of 1 reads no solution", general("TOTAL_FILES: 1\nTOTAL_MAPS: 1\n"), 1, 1, 0},
        // Fault guarded: a note after the last block ended the run ("Cannot read maps").
        {"a note after the last block",
         general("TOTAL_FILES: 2\nTOTAL_MAPS: 3\n") + "\n  note: run of 2024-01-02\n", 2, 3, 1},
    };
    int i = 0;
    for (const Read_Case &c : cases) {
        std::string path = write_file("case" + std::to_string(i++) + ".lst", c.text);
        Read_Model_Map_File(path.c_str());
        EXPECT_EQ(stats_state.total_files, c.total_files) << c.what;
        EXPECT_EQ(stats_state.total_maps, c.total_maps) << c.what;
        EXPECT_EQ(static_cast<int>(stats_state.file_names.size()), c.total_files) << c.what;
        for (int k = 2; k <= MAX_SOLUTION_SIZE; k++) {
            EXPECT_EQ(stats_state.model_maps[k - 2].size(),
                      k <= c.total_maps ? static_cast<size_t>(3 * k) : 0u)
                << c.what << " k " << k;
        }
        if (c.total_maps >= 2) {
            EXPECT_EQ(stats_state.model_maps[0][0], c.first_value_of_2) << c.what;
        }
    }
}

struct Fatal_Case {
    const char *what;
    std::string text;  // empty: the file does not exist
    const char *message;
};

std::vector<Fatal_Case> fatal_cases()
{
    const std::string head =
        "//GENERAL\nTOTAL_FILES: 1\nTOTAL_MAPS: 2\n\n//FILES\n a.eeg\n\n//MAPS\n";
    return {
        // Fault: a TOTAL_MAPS beyond the table overflowed it; refused at read time.
        {"TOTAL_MAPS 22", general("TOTAL_FILES: 2\nTOTAL_MAPS: 22\n"),
         "TOTAL_MAPS above 21 in //GENERAL of file .*fatal0\\.lst"},
        {"TOTAL_MAPS largest int", general("TOTAL_FILES: 2\nTOTAL_MAPS: 0x7fffffff\n"),
         "TOTAL_MAPS above 21"},
        // Fault: TOTAL_FILES of 0 or below sized the name table with a negative count.
        {"TOTAL_FILES 0", general("TOTAL_FILES: 0\nTOTAL_MAPS: 2\n"),
         "TOTAL_FILES below 1 in //GENERAL"},
        {"TOTAL_FILES -3", general("TOTAL_FILES: -3\nTOTAL_MAPS: 2\n"), "TOTAL_FILES below 1"},
        {"no //GENERAL", "//FILES\n a.eeg\n", "Cannot find section //GENERAL in "},
        {"TOTAL_MAPS nowhere", general("TOTAL_FILES: 2\n"), "Cannot read //GENERAL in file "},
        {"TOTAL_MAPS not a number", general("TOTAL_FILES: 2\nTOTAL_MAPS: many\n"),
         "Bad TOTAL_MAPS in //GENERAL of file "},
        {"TOTAL_FILES not a number", general("TOTAL_FILES: x\nTOTAL_MAPS: 2\n"),
         "Bad TOTAL_FILES in //GENERAL of file "},
        {"key without colon", general("TOTAL_FILES: 2\nTOTAL_MAPS 2\n"),
         "Cannot find colon in string TOTAL_MAPS 2"},
        {"fewer names", "//GENERAL\nTOTAL_FILES: 3\nTOTAL_MAPS: 2\n\n//FILES\n a.eeg b.eeg\n",
         "Cannot read filenames in "},
        {"name too long",
         "//GENERAL\nTOTAL_FILES: 1\nTOTAL_MAPS: 2\n\n//FILES\n " + std::string(80, 'n') + "\n",
         "File name.*79 characters"},
        {"no //MAPS", "//GENERAL\nTOTAL_FILES: 1\nTOTAL_MAPS: 2\n\n//FILES\n a.eeg\n",
         "Cannot find section //MAPS in "},
        {"no block of size 2", head + "PROTOTYPES: 3\n1 2 3\n", "Cannot read MAPS of "},
        {"header size not a number", head + "PROTOTYPES: two\n",
         "Cannot read prototype number in "},
        {"header without colon", head + "PROTOTYPES 2\n",
         "Cannot find colon in string PROTOTYPES 2"},
        // Fault guarded: a block of another montage's maps was read cut across the real ones
        // (longer) or reported only as "Cannot read maps" (shorter); now the block must hold
        // exactly its maps of the montage's channels, and a line before the message gives both
        // counts. Fault guarded too: that line took the place of "Cannot read maps in".
        {"one value short", head + "PROTOTYPES: 2\n1 2 3 4 5\n",
         "\tThe solution of 2 maps in .*fatal.*\\.lst holds 5 values, not 2 maps of 3, the "
         "channels of the montage in LOCFILE \\(.*\\)\n\a\n\tCannot read maps in .*fatal"},
        {"maps of fewer channels", head + "PROTOTYPES: 2\n1 2\n3 4\nPROTOTYPES: 3\n1 2 3\n",
         "\tThe solution of 2 maps in .*fatal.*\\.lst holds 2 maps of 2 values, but the montage "
         "in LOCFILE \\(.*\\) has 3 channels\n\a\n\tCannot read maps in .*fatal"},
        {"maps of more channels", head + "PROTOTYPES: 2\n1 2 3 4\n5 6 7 8\n",
         "\tThe solution of 2 maps in .*fatal.*\\.lst holds 2 maps of 4 values, but the montage "
         "in LOCFILE \\(.*\\) has 3 channels\n\a\n\tCannot read maps in .*fatal"},
        {"a word among the values", head + "PROTOTYPES: 2\n1 2 x 4 5 6\n", "Cannot read maps in "},
        {"file missing", "", "ERROR: Cannot open file .*missing"},
    };
}

TEST_F(ModelMapFile, EveryFailureEndsTheProgramWithItsMessage)
{
    int i = 0;
    for (const Fatal_Case &c : fatal_cases()) {
        std::string name = c.text.empty() ? "missing.lst" : "fatal" + std::to_string(i++) + ".lst";
        std::string path = c.text.empty() ? zobe_test::temp_path(name) : write_file(name, c.text);
        EXPECT_EXIT(Read_Model_Map_File(path.c_str()), ::testing::ExitedWithCode(1), c.message)
            << c.what;
    }
}

// Fault: a failure in //GENERAL ended the program with the reader's stream still open, a leak
// under the sanitizers (and a descriptor per input for a fuzz harness that takes the end back).
TEST_F(ModelMapFile, EveryFailureClosesItsFileFirst)
{
    Set_Exit_Seam(throw_program_end);
    int i = 0;
    for (const Fatal_Case &c : fatal_cases()) {
        std::string name = c.text.empty() ? "missing.lst" : "closed" + std::to_string(i++) + ".lst";
        std::string path = c.text.empty() ? zobe_test::temp_path(name) : write_file(name, c.text);
        const int before = open_descriptors();
        int code = -1;
        try {
            Read_Model_Map_File(path.c_str());
        } catch (const Program_End &end) {
            code = end.code;
        }
        EXPECT_EQ(code, 1) << c.what;
        EXPECT_EQ(open_descriptors(), before) << c.what;
    }
    Set_Exit_Seam(nullptr);
}

TEST_F(ModelMapFile, ScalingGivesUnitGfpAndIgnoresPositiveFactors)
{
    std::string plain = write_file("plain.lst", general("TOTAL_FILES: 2\nTOTAL_MAPS: 3\n"));
    Read_Model_Map_File(plain.c_str());
    Scale_Model_Maps();
    Model_Map_Set scaled = stats_state.model_maps;
    for (int k = 2; k <= 3; k++)
        for (int j = 0; j < k; j++)
            EXPECT_NEAR(Compute_Global_Field_Power(&scaled[k - 2][j * 3], 3), 1.0f, 1e-6f);

    std::string tripled = write_file(
        "tripled.lst", "//GENERAL\nTOTAL_FILES: 1\nTOTAL_MAPS: 3\n\n//FILES\n a.eeg\n\n//MAPS\n"
                       "PROTOTYPES: 2\n3 0 -3 1.5 1.5 -3\nPROTOTYPES: 3\n-4 0 0 0 6 0 0 0 -8\n");
    Read_Model_Map_File(tripled.c_str());
    Scale_Model_Maps();
    for (size_t i = 0; i < scaled[0].size(); i++)  // a positive factor changes nothing
        EXPECT_FLOAT_EQ(stats_state.model_maps[0][i], scaled[0][i]) << i;
    for (size_t i = 0; i < scaled[1].size(); i++)  // a negative one reverses every sign
        EXPECT_FLOAT_EQ(stats_state.model_maps[1][i], -scaled[1][i]) << i;
}

// Fault: a model map of GFP 0 was divided by 0 and turned into NaN.
TEST_F(ModelMapFile, MapOfGfpZeroIsLeftUnscaled)
{
    std::string path = write_file(
        "flat.lst", "//GENERAL\nTOTAL_FILES: 1\nTOTAL_MAPS: 2\n\n//FILES\n a.eeg\n\n//MAPS\n"
                    "PROTOTYPES: 2\n0 0 0\n2 -2 0\n");
    Read_Model_Map_File(path.c_str());
    Scale_Model_Maps();
    const Map_Array &maps = stats_state.model_maps[0];
    EXPECT_EQ(maps, (Map_Array{0, 0, 0, maps[3], maps[4], 0}));
    EXPECT_FLOAT_EQ(maps[3], std::sqrt(1.5f));
    EXPECT_FLOAT_EQ(maps[4], -std::sqrt(1.5f));
}

}  // namespace
