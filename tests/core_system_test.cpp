// System services: the wildcard matcher, exit cleanups, directory search, random numbers and
// the GRAPHICS switch.
#include "core/system.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

using zobe_test::Temp_Dir;
using zobe_test::write_whole_file;

namespace {

struct Match_Case {
    const char *pattern;
    const char *name;
    int expected;
};

TEST(MatchWildcard, Table)
{
    const Match_Case cases[] = {
        {"*.eeg", "a.eeg", 1},
        {"*.eeg", "A.EEG", 1},
        {"*.EEG", "a.eeg", 1},
        {"*.eeg", "a.eeg1", 0},
        {"*.eeg", "aeeg", 0},
        {"*.*", "noext", 1},
        {"*.*", "a.b.c", 1},
        {"*.*", "x.", 1},
        {"*", "anything.x", 1},
        {"s??.eeg", "s01.eeg", 1},
        {"s??.eeg", "s1.eeg", 0},
        {"s??.eeg", "s001.eeg", 0},
        {"a*b*c", "aXbYc", 1},
        {"a*b*c", "aXbY", 0},
        {"abc.*", "abc", 1},
        {"abc.*", "abcd", 0},
        {"s01.eeg", "s01.eeg", 1},
        {"s01.eeg", "s02.eeg", 0},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0},
        {"", "", 1},
        {"?", "", 0},
        {"*.lst", ".lst", 1},
    };
    for (const Match_Case &c : cases)
        EXPECT_EQ(Match_Wildcard(c.pattern, c.name), c.expected)
            << "pattern " << c.pattern << " name " << c.name;
}

std::string cleanup_log;
void first_cleanup()
{
    cleanup_log += "1";
}
void second_cleanup()
{
    cleanup_log += "2";
}

TEST(ExitCleanups, RunLastInFirstOutAndOnlyOnce)
{
    cleanup_log.clear();
    Add_Exit_Cleanup(first_cleanup);
    Add_Exit_Cleanup(second_cleanup);
    Run_Exit_Cleanups();
    Run_Exit_Cleanups();
    EXPECT_EQ(cleanup_log, "21");
}

TEST(FindFiles, RegularVisibleMatchingFilesSortedAndBare)
{
    Temp_Dir d;
    for (const char *name : {"b.eeg", "A.EEG", "c.eeg", ".hidden.eeg", "x.txt", "s01.eeg"})
        write_whole_file(d / name, "1\n");
    mkdir((d / "dir.eeg").c_str(), 0755);
    std::vector<std::string> expected = {"A.EEG", "b.eeg", "c.eeg", "s01.eeg"};
    EXPECT_EQ(Find_Files(d / "*.eeg"), expected);
    EXPECT_EQ(Find_Files(d / "*.*").size(), 5u);
    EXPECT_TRUE(Find_Files(d / "*.zzz").empty());
    EXPECT_TRUE(Find_Files(d.path + "/missing/*.eeg").empty());
    EXPECT_EQ(File_Exists((d / "x.txt").c_str()), 1);
    EXPECT_EQ(File_Exists((d / "y.txt").c_str()), 0);
}

TEST(GraphicsSwitch, WholeValueOnWithoutRegardToCase)
{
    struct {
        const char *value;
        int enabled;
    } cases[] = {{"ON", 1},  {"on", 1},  {"On", 1},  {"yes", 0},
                 {"ON ", 0}, {"ONE", 0}, {"ON2", 0}, {"", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        setenv("GRAPHICS", c.value, 1);
        EXPECT_EQ(Is_Graphics_Enabled(), c.enabled);
    }
    unsetenv("GRAPHICS");
    EXPECT_EQ(Is_Graphics_Enabled(), 0);
}

}  // namespace
