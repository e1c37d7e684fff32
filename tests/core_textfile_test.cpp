// DOS text files (CR LF, Ctrl-Z, "%i"), write errors, safe replacement and the open-or-die.
#include "core/exits.h"
#include "core/system.h"
#include "core/textfile.h"

#include "child_process.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using zobe_test::count_entries;
using zobe_test::read_whole_file;
using zobe_test::run_in_child;
using zobe_test::Temp_Dir;
using zobe_test::write_file;
using zobe_test::write_whole_file;

namespace {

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

// The same with one write larger than the buffer that fails part way: stdio sends it at once,
// so nothing is pending at the commit and only the stream's error flag tells of the loss.
TEST(Replacement, OneLargeWriteThatFailsKeepsTheTarget)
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
            const std::string block(100000, 'x');
            if (fwrite(block.data(), 1, block.size(), rep.stream) == block.size())
                exit(4);  // the limit did not hold
            exit(Commit_Replacement(&rep) ? 3 : 0);
        },
        "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_whole_file(target), "old");
    EXPECT_EQ(count_entries(d.path), 1);
}

// Fault guarded: a list reached through a symbolic link was replaced by a regular file, while
// the link's target kept the old list. The target (through a chain of links, relative or
// absolute) gets the new content, its temporary beside it, and the links stay links.
TEST(Replacement, SymbolicLinkKeepsPointingAtTheReplacedTarget)
{
    Temp_Dir d;
    mkdir((d / "data").c_str(), 0755);
    mkdir((d / "work").c_str(), 0755);
    const std::string target = d / "data/run.lst";
    write_whole_file(target, "old");
    ASSERT_EQ(symlink("../data/run.lst", (d / "work/middle.lst").c_str()), 0);
    ASSERT_EQ(symlink((d / "work/middle.lst").c_str(), (d / "work/run.lst").c_str()), 0);
    Replacement r;
    ASSERT_EQ(Open_Replacement(&r, (d / "work/run.lst").c_str()), 0);
    const std::filesystem::path temp(r.temp_path);
    EXPECT_EQ(std::filesystem::canonical(temp.parent_path()),
              std::filesystem::canonical(d / "data"));
    EXPECT_EQ(temp.filename().string().rfind(".run.lst.", 0), 0u) << r.temp_path;
    fputs("new\n", r.stream);
    EXPECT_EQ(Commit_Replacement(&r), 1);
    EXPECT_EQ(read_whole_file(target), "new\r\n");
    EXPECT_EQ(read_whole_file(d / "work/run.lst"), "new\r\n");
    struct stat st;
    ASSERT_EQ(lstat((d / "work/run.lst").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(count_entries(d / "data"), 1);
}

// Fault guarded: an appended line that failed part way (disk full) stayed in the file, and a
// failure ended as a success. The file is cut back to what it was; one it created is removed.
TEST(AppendTextFile, FailedAppendLeavesTheFileAsItWas)
{
    Temp_Dir d;
    const std::string log = d / "ZOBE_V.LOG";
    EXPECT_EQ(Append_Text_File(log.c_str(), "a.mmp: ok\n"), 1);
    EXPECT_EQ(read_whole_file(log), "a.mmp: ok\r\n");
    for (bool existed : {true, false}) {
        if (!existed)
            std::remove(log.c_str());
        auto r = run_in_child(
            [&] {
                struct rlimit limit = {15, 15};
                signal(SIGXFSZ, SIG_IGN);
                setrlimit(RLIMIT_FSIZE, &limit);
                exit(Append_Text_File(log.c_str(), "b.mmp: a longer comment\n") + 10);
            },
            "");
        EXPECT_EQ(r.status, 9);  // -1 + 10
        EXPECT_EQ(File_Exists(log.c_str()), existed ? 1 : 0);
        if (existed) {
            EXPECT_EQ(read_whole_file(log), "a.mmp: ok\r\n");
        }
    }
    EXPECT_EQ(Append_Text_File((d / "no/such/folder").c_str(), "x\n"), 0);
}

// The tests' write seam runs once before every opening of a file for writing, and before
// nothing else: the write-failure sweeps fork there.
int write_opens = 0;

TEST(WriteOpenSeam, RunsOnceBeforeEachOpeningForWriting)
{
    Temp_Dir d;
    const std::string file = d / "a.txt";
    write_whole_file(file, "old\n");
    Set_Write_Open_Seam([] { ++write_opens; });
    const struct {
        const char *what;
        std::function<void()> call;
        int opens;
    } cases[] = {
        {"read", [&] { std::fclose(Open_Text_File(file.c_str(), "r")); }, 0},
        {"write", [&] { std::fclose(Open_Text_File(file.c_str(), "w")); }, 1},
        {"append", [&] { std::fclose(Open_Text_File(file.c_str(), "a")); }, 1},
        {"append a text", [&] { Append_Text_File(file.c_str(), "x\n"); }, 1},
        {"replace a file",
         [&] {
             Replacement r;
             Open_Replacement(&r, file.c_str());
             Commit_Replacement(&r);
         },
         1},
        {"replace a device",
         [&] {
             Replacement r;
             Open_Replacement(&r, "/dev/null");
             Commit_Replacement(&r);
         },
         1},
    };
    for (const auto &c : cases) {
        write_opens = 0;
        c.call();
        EXPECT_EQ(write_opens, c.opens) << c.what;
    }
    Set_Write_Open_Seam(nullptr);
    std::fclose(Open_Text_File(file.c_str(), "w"));
    EXPECT_EQ(write_opens, 1);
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

TEST(OpenOrDie, OpensATextFile)
{
    std::string path = write_file("open_me", "a\r\nb\r\n");
    FILE *f = Open_Or_Die(path.c_str(), "r");
    char buf[8] = {};
    ASSERT_EQ(std::fread(buf, 1, sizeof buf - 1, f), 4u);
    EXPECT_STREQ(buf, "a\nb\n");
    std::fclose(f);
}

TEST(OpenOrDieDeathTest, EndsWithCannotOpen)
{
    unsetenv("HALT");
    EXPECT_EXIT(Open_Or_Die("/nonexistent/dir/file.txt", "r"), testing::ExitedWithCode(1),
                "\tERROR: Cannot open file /nonexistent/dir/file.txt\\.\n");
}

}  // namespace
