// Console and system services: the wildcard matcher, the key decoder, scripted keys, exit
// cleanups, directory search, random numbers, DOS text files and safe replacement.
#include "core/exits.h"
#include "core/system.h"
#include "core/textfile.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

using zobe_test::count_entries;
using zobe_test::read_whole_file;
using zobe_test::run_in_child;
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

struct Decode_Case {
    std::string bytes;
    int at_end;
    int key;
    int used;
};

TEST(DecodeKey, Table)
{
    const int X = KEY_EXTENDED;
    const Decode_Case cases[] = {
        {"a", 0, 'a', 1},
        {"\r", 0, KEY_ENTER, 1},
        {"\n", 0, KEY_ENTER, 1},
        {"\x7f", 0, KEY_BACKSPACE, 1},
        {"\b", 0, KEY_BACKSPACE, 1},
        {"\xe9", 0, 0xe9, 1},
        {std::string(1, '\0'), 0, KEY_NONE, 1},
        {"\x1b", 0, KEY_INCOMPLETE, 0},
        {"\x1b", 1, KEY_ESCAPE, 1},
        {"\x1b[", 0, KEY_INCOMPLETE, 0},
        {"\x1b[", 1, KEY_NONE, 2},
        {"\x1b[A", 0, X + 72, 3},
        {"\x1b[B", 0, X + 80, 3},
        {"\x1b[C", 0, X + 77, 3},
        {"\x1b[D", 0, X + 75, 3},
        {"\x1bOA", 0, X + 72, 3},
        {"\x1b[H", 0, X + 71, 3},
        {"\x1b[F", 0, X + 79, 3},
        {"\x1b[1~", 0, X + 71, 4},
        {"\x1b[4~", 0, X + 79, 4},
        {"\x1b[2~", 0, X + 82, 4},
        {"\x1b[3~", 0, X + 83, 4},
        {"\x1b[5~", 0, X + 73, 4},
        {"\x1b[6~", 0, X + 81, 4},
        {"\x1bOP", 0, X + 59, 3},
        {"\x1bOS", 0, X + 62, 3},
        {"\x1b[[A", 0, X + 59, 4},
        {"\x1b[15~", 0, X + 63, 5},
        {"\x1b[17~", 0, X + 64, 5},
        {"\x1b[21~", 0, X + 68, 5},
        {"\x1b[1;5A", 0, X + 72, 6},
        {"\x1b[99~", 0, KEY_NONE, 5},
        {"\x1b[1", 0, KEY_INCOMPLETE, 0},
        {"\x1bx", 0, KEY_NONE, 2},
        {"\x1b[A\x1b", 0, X + 72, 3},
    };
    for (const Decode_Case &c : cases) {
        int used = -1;
        int key =
            Decode_Key((const unsigned char *)c.bytes.data(), (int)c.bytes.size(), c.at_end, &used);
        EXPECT_EQ(key, c.key) << "bytes of length " << c.bytes.size() << " at_end " << c.at_end;
        if (key != KEY_INCOMPLETE) {
            EXPECT_EQ(used, c.used) << "bytes of length " << c.bytes.size();
        }
    }
}

TEST(ScriptedKeys, ExtendedKeysComeAsTwoReadsAndLoneEscapeIs27)
{
    Set_Key_Script("a\x1b[A\r\x1bOP\x1b");
    const int expected[] = {'a', 0, 72, KEY_ENTER, 0, 59, KEY_ESCAPE};
    for (int k : expected) {
        EXPECT_EQ(Key_Pressed(), 1);
        EXPECT_EQ(Read_Key(), k);
    }
    EXPECT_EQ(Key_Pressed(), 0);
    EXPECT_EQ(Read_Key_Or_End(), -1);
    EXPECT_EQ(Has_Key_Source(), 0);
}

// Fault: a swallowed sequence (Alt key, NUL, unknown escape) was taken for "nothing waiting",
// so the key-pressed test missed the key right behind it.
TEST(ScriptedKeys, KeyBehindASwallowedSequenceIsPressed)
{
    const std::string cases[] = {std::string("\x1bx") + "a", std::string(1, '\0') + "a",
                                 "\x1b[99~a", "\x1bx\x1b[99~a"};
    for (const std::string &keys : cases) {
        Set_Key_Script(keys);
        EXPECT_EQ(Key_Pressed(), 1) << keys.size() << " bytes";
        EXPECT_EQ(Read_Key(), 'a') << keys.size() << " bytes";
        EXPECT_EQ(Key_Pressed(), 0);
    }
    Set_Key_Script("\x1bx");
    EXPECT_EQ(Key_Pressed(), 0);
}

TEST(ScriptedKeys, ReadKeyAtEndOfInputEndsWithStatusOne)
{
    auto r = run_in_child(
        [] {
            Set_Key_Script("");
            Read_Key();
        },
        "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\a\n\tERROR: Input ended while a key was expected.\n");
}

TEST(StandardInputKeys, ClosedPipeNeverWaits)
{
    // Standard input is a pipe that ends: bytes first, then the end of input.
    auto r = run_in_child(
        [] {
            Clear_Key_Script();
            int a = Read_Key();
            int b = Read_Key();
            int pressed = Key_Pressed();
            int end = Read_Key_Or_End();
            fprintf(stdout, "%d %d %d %d", a, b, pressed, end);
            exit(0);
        },
        "x\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "120 13 0 -1");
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

TEST(Random, SameSeedSameSequenceWithinRange)
{
    Set_Random_Seed(7);
    std::vector<int> a, b;
    for (int i = 0; i < 100; ++i)
        a.push_back(Random_Int());
    Set_Random_Seed(7);
    for (int i = 0; i < 100; ++i)
        b.push_back(Random_Int());
    EXPECT_EQ(a, b);
    for (int v : a)
        EXPECT_GE(v, 0);
    Set_Random_Seed(8);
    EXPECT_NE(Random_Int(), a[0]);
}

TEST(TextFile, WritesCrLfAndReadsBackWithoutCr)
{
    Temp_Dir d;
    std::string path = d / "t.txt";
    FILE *f = Open_Text_File(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "//GENERAL\n  TOTAL_FILES : %i\n\nend", 3);
    EXPECT_EQ(fclose(f), 0);
    EXPECT_EQ(read_whole_file(path), "//GENERAL\r\n  TOTAL_FILES : 3\r\n\r\nend");

    f = Open_Text_File(path.c_str(), "a");
    ASSERT_NE(f, nullptr);
    fputs("\n", f);
    EXPECT_EQ(fclose(f), 0);
    EXPECT_EQ(read_whole_file(path), "//GENERAL\r\n  TOTAL_FILES : 3\r\n\r\nend\r\n");

    f = Open_Text_File(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char word[32];
    int n = 0;
    ASSERT_EQ(fscanf(f, "%31s %*s %*s %i", word, &n), 2);
    EXPECT_STREQ(word, "//GENERAL");
    EXPECT_EQ(n, 3);
    fclose(f);
}

TEST(TextFile, ReadingDropsCrStopsAtCtrlZAndRewinds)
{
    Temp_Dir d;
    std::string path = d / "dos.txt";
    write_whole_file(path, "a\r\nb\rc\r\n\x1a"
                           "after\r\n");
    FILE *f = Open_Text_File(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    for (int c; (c = fgetc(f)) != EOF;)
        text += (char)c;
    EXPECT_EQ(text, "a\nbc\n");
    EXPECT_FALSE(ferror(f));
    rewind(f);
    EXPECT_EQ(fgetc(f), 'a');
    EXPECT_EQ(ftell(f), 1);
    fclose(f);
}

TEST(TextFile, HexAndOctalIntegersReadWithPercentI)
{
    Temp_Dir d;
    std::string path = d / "n.txt";
    write_whole_file(path, "0x1F 010 -12\r\n");
    FILE *f = Open_Text_File(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(fscanf(f, "%i %i %i", &a, &b, &c), 3);
    EXPECT_EQ(a, 31);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(c, -12);
    fclose(f);
}

TEST(TextFile, MissingFileAndBadModeGiveNull)
{
    Temp_Dir d;
    EXPECT_EQ(Open_Text_File((d / "none").c_str(), "r"), nullptr);
    EXPECT_EQ(Open_Text_File((d / "x").c_str(), "q"), nullptr);
    EXPECT_EQ(Open_Text_File(d.path.c_str(), "r"), nullptr);
}

// Fault: a failed write must not pass unnoticed (the list would be cut short silently).
TEST(TextFile, WriteErrorSurfacesInClose)
{
    FILE *f = Open_Text_File("/dev/full", "w");
    ASSERT_NE(f, nullptr);
    fputs("line\n", f);
    EXPECT_NE(fclose(f), 0);
}

TEST(Replacement, CommitReplacesTargetAndLeavesNoTemporary)
{
    Temp_Dir d;
    std::string target = d / "out.lst";
    write_whole_file(target, "old");
    Replacement r;
    ASSERT_EQ(Open_Replacement(&r, target.c_str()), 0);
    EXPECT_EQ(read_whole_file(target), "old");
    fputs("new\n", r.stream);
    EXPECT_EQ(Commit_Replacement(&r), 1);
    EXPECT_EQ(read_whole_file(target), "new\r\n");
    EXPECT_EQ(count_entries(d.path), 1);
}

TEST(Replacement, AbandonAndFailedRenameKeepTheTarget)
{
    Temp_Dir d;
    std::string target = d / "out.lst";
    write_whole_file(target, "old");
    Replacement r;
    ASSERT_EQ(Open_Replacement(&r, target.c_str()), 0);
    fputs("new\n", r.stream);
    Abandon_Replacement(&r);
    EXPECT_EQ(read_whole_file(target), "old");

    std::string folder_target = d / "sub";
    mkdir(folder_target.c_str(), 0755);
    write_whole_file(folder_target + "/keep", "k");
    ASSERT_EQ(Open_Replacement(&r, folder_target.c_str()), 0);
    fputs("new\n", r.stream);
    EXPECT_EQ(Commit_Replacement(&r), 0);
    EXPECT_EQ(read_whole_file(folder_target + "/keep"), "k");
    EXPECT_EQ(Open_Replacement(&r, (d.path + "/missing/x.lst").c_str()), -1);
    EXPECT_EQ(count_entries(d.path), 2);
}

// Fault: a write that fails part way (disk full) must leave the existing file as it was.
TEST(Replacement, FailedWriteKeepsTheTarget)
{
    Temp_Dir d;
    std::string target = d / "out.lst";
    write_whole_file(target, "old");
    auto r = run_in_child(
        [&] {
            struct rlimit limit = {1000, 1000};
            signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &limit);
            Replacement rep;
            if (Open_Replacement(&rep, target.c_str()) != 0)
                exit(2);
            for (int i = 0; i < 1000; ++i)
                fputs("  some_file_name.eeg\n", rep.stream);
            exit(Commit_Replacement(&rep) ? 3 : 0);
        },
        "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_whole_file(target), "old");
    EXPECT_EQ(count_entries(d.path), 1);
}

// Fault: a fatal exit during a replacement must not leave the temporary file behind.
TEST(Replacement, FatalExitRemovesTheTemporary)
{
    Temp_Dir d;
    std::string target = d / "out.lst";
    auto r = run_in_child(
        [&] {
            Replacement rep;
            Open_Replacement(&rep, target.c_str());
            fputs("partial\n", rep.stream);
            Exit_With_Error("stop");
        },
        "", {{"HALT", ""}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count_entries(d.path), 0);
}

}  // namespace
