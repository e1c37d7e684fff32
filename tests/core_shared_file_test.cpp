// Files that several runs append to: the lock between processes, the looks at the first line
// and the last byte, the append that takes back exactly its own bytes, and many runs appending
// to one log at once through the text layer's append pair, some of them failing (a file-size
// limit).
#include "core/shared_file.h"
#include "core/system.h"
#include "core/textfile.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using zobe_test::read_whole_file;
using zobe_test::run_in_child;
using zobe_test::Temp_Dir;
using zobe_test::write_whole_file;

// A write past limit bytes fails in this (child) process instead of killing it.
void limit_file_size(long limit)
{
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit r;
    r.rlim_cur = r.rlim_max = static_cast<rlim_t>(limit);
    setrlimit(RLIMIT_FSIZE, &r);
}

TEST(LockFile, HeldByOneOpenFileAtATime)
{
    Temp_Dir d;
    const std::string path = d / "f";
    write_whole_file(path, "x");
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(Lock_Descriptor(fd, FILE_LOCK_EXCLUSIVE, FILE_LOCK_WAIT), RESULT_OK);
    auto try_lock = [&] {
        const int other = open(path.c_str(), O_RDWR);
        _exit(Lock_Descriptor(other, FILE_LOCK_SHARED, FILE_LOCK_TRY) + 10);
    };
    EXPECT_EQ(run_in_child(try_lock, "").status, 10 + FILE_LOCK_BUSY);
    Unlock_Descriptor(fd);
    EXPECT_EQ(run_in_child(try_lock, "").status, 10 + RESULT_OK);
    close(fd);
    EXPECT_EQ(Lock_Descriptor(-1, FILE_LOCK_EXCLUSIVE, FILE_LOCK_TRY), FILE_LOCK_FAILED);
}

TEST(SharedFile, OpenWaitsForTheRunThatHoldsIt)
{
    Temp_Dir d;
    const std::string path = d / "log";
    Shared_File f;
    ASSERT_EQ(Open_Shared_File(&f, path.c_str()), RESULT_OK);
    EXPECT_EQ(f.created, 1);
    auto second_run = [&] {
        Shared_File g;
        _exit(Open_Shared_File(&g, path.c_str()) == RESULT_OK &&
                      Append_Shared_File(&g, "second\r\n") == RESULT_OK
                  ? 0
                  : 1);
    };
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(zobe_test::CHILD_ALARM_SECONDS);
        second_run();
    }
    // Whenever the second run got to its open, it waits until this one has appended.
    EXPECT_EQ(Append_Shared_File(&f, "first\r\n"), RESULT_OK);
    Close_Shared_File(&f);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_whole_file(path), "first\r\nsecond\r\n");
}

// A run that created the file and removes it again (it could not write it) leaves a waiting
// run no file without a name: the waiter opens what the path holds then.
TEST(SharedFile, WaiterOnARemovedFileOpensThePathAgain)
{
    Temp_Dir d;
    const std::string path = d / "log";
    Shared_File f;
    ASSERT_EQ(Open_Shared_File(&f, path.c_str()), RESULT_OK);
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(zobe_test::CHILD_ALARM_SECONDS);
        Shared_File g;
        _exit(Open_Shared_File(&g, path.c_str()) == RESULT_OK &&
                      Append_Shared_File(&g, "waiter\r\n") == RESULT_OK
                  ? 0
                  : 1);
    }
    Discard_Shared_File(&f);  // created and still empty: removed
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_whole_file(path), "waiter\r\n");
}

// The file that the look seam takes away, as a run that made it and took it back would.
std::string removed_by_seam;

void remove_between_looks(const char *path)
{
    if (path == removed_by_seam)
        std::remove(path);
}

struct Look_Seam_Set {
    explicit Look_Seam_Set(const std::string &path)
    {
        removed_by_seam = path;
        Set_Look_Seam(remove_between_looks);
    }
    ~Look_Seam_Set() { Set_Look_Seam(nullptr); }
};

// A file removed between the open's create (refused: the file was there) and its open of the
// file is made by this open, and goes with it. Fault guarded: that open made the file without
// counting it as its own, so a run that failed left an empty table behind.
TEST(SharedFile, DiscardRemovesOnlyAnEmptyFileItCreated)
{
    Temp_Dir d;
    const std::string path = d / "log";
    const struct {
        bool exists;
        std::string append;
        bool stays;
        bool gone_between_looks;
    } cases[] = {{false, "", false, false},
                 {false, "x\r\n", true, false},
                 {true, "", true, false},
                 {true, "", false, true}};
    for (const auto &c : cases) {
        std::remove(path.c_str());
        if (c.exists)
            write_whole_file(path, "");
        Shared_File f;
        {
            Look_Seam_Set seam(c.gone_between_looks ? path : "");
            ASSERT_EQ(Open_Shared_File(&f, path.c_str()), RESULT_OK);
        }
        EXPECT_EQ(f.created, c.exists && !c.gone_between_looks ? 0 : 1);
        if (!c.append.empty()) {
            EXPECT_EQ(Append_Shared_File(&f, c.append), RESULT_OK);
        }
        Discard_Shared_File(&f);
        EXPECT_EQ(File_Exists(path.c_str()), c.stays ? 1 : 0)
            << c.exists << c.append << c.gone_between_looks;
    }
}

TEST(SharedFile, FirstLineAndLastLineEnd)
{
    Temp_Dir d;
    const std::string path = d / "f";
    const struct {
        std::string bytes;
        int line_result;
        std::string line;
        int ended;
        long long text_end = -1;  // a final Ctrl-Z's place: the line end is judged before it
    } cases[] = {
        {"", RESULT_OK, "", 1},
        {"head\r\nrow\r\n", RESULT_OK, "head", 1},
        {"head\nrow", RESULT_OK, "head", 0},
        {"head\rrow\r", RESULT_OK, "head", 1},
        {"head", RESULT_OK, "head", 0},
        {"he\x1a"
         "ad",
         RESULT_OK, "he", 0},
        {"12345678", SHARED_FILE_LONG_LINE, "12345", 0},  // longer than the 5 asked for
        {"head\r\nrow\r\n\x1a", RESULT_OK, "head", 1, 11},
        {"head\r\nrow\x1a\r\n", RESULT_OK, "head", 0, 9},
        {"\x1a\r\n", RESULT_OK, "", 1, 0},
        // The first line of text: past a byte-order mark and blank lines, as readers take it.
        {"\xEF\xBB\xBFhead\r\n", RESULT_OK, "head", 1},
        {"\r\n \t\r\nhead", RESULT_OK, "head", 0},
        {"  \n", RESULT_OK, "", 1},
    };
    for (const auto &c : cases) {
        write_whole_file(path, c.bytes);
        Shared_File f;
        ASSERT_EQ(Open_Shared_File(&f, path.c_str()), RESULT_OK);
        f.text_end = c.text_end;
        std::string line;
        EXPECT_EQ(Read_First_Line(&f, 5, &line), c.line_result) << c.bytes;
        EXPECT_EQ(line, c.line) << c.bytes;
        EXPECT_EQ(Ends_With_Line_End(&f), c.ended) << c.bytes;
        EXPECT_EQ(Shared_File_Size(&f), (long long)c.bytes.size());
        Close_Shared_File(&f);
        EXPECT_EQ(read_whole_file(path), c.bytes);
    }
}

// What an append would meet, told without opening or making anything: a pipe must not see its
// writer come and go before the append, and a file that cannot be made is known before the
// work it would take. Fault guarded: a file removed between the look that found it and the
// look at its permissions (a run took back the table it made) was told unopenable, and a good
// run on a new table ended before its pass.
TEST(SharedFile, AppendTargetIsToldWithoutAnOpen)
{
    Temp_Dir d;
    write_whole_file(d / "file", "x");
    write_whole_file(d / "gone", "x");
    Look_Seam_Set seam(d / "gone");
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("new.txt", (d / "to-new").c_str()), 0);
    ASSERT_EQ(symlink("gone/new.txt", (d / "to-gone").c_str()), 0);
    const struct {
        std::string path;
        int kind;
    } cases[] = {
        {d / "new.txt", SHARED_FILE_ABSENT},      {d / "to-new", SHARED_FILE_ABSENT},
        {d / "file", SHARED_FILE_REGULAR},        {d / "fifo", SHARED_FILE_STREAM},
        {"/dev/null", SHARED_FILE_STREAM},        {d.path, RESULT_CANNOT_OPEN},
        {d / "gone/new.txt", RESULT_CANNOT_OPEN}, {d / "file/new.txt", RESULT_CANNOT_OPEN},
        {d / "to-gone", RESULT_CANNOT_OPEN},      {"", RESULT_CANNOT_OPEN},
        {d / "gone", SHARED_FILE_ABSENT},  // removed between the looks
    };
    for (const auto &c : cases)
        EXPECT_EQ(Get_Append_Target(c.path.c_str()), c.kind) << c.path;
    EXPECT_NE(access((d / "new.txt").c_str(), F_OK), 0) << "a look made a file";
}

// A failed append takes back exactly what it wrote; the file's earlier bytes stay. An append
// goes where the text ends (text_end: before a final Ctrl-Z), and a failed one puts back what
// stood after it.
TEST(SharedFile, FailedAppendIsCutBack)
{
    Temp_Dir d;
    const std::string path = d / "log";
    const struct {
        std::string bytes;
        long long text_end;
    } cases[] = {{"earlier\r\n", -1}, {"earlier\r\n\x1a", 9}, {"earlier\r\n\x1a\r\n", 9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        write_whole_file(path, c.bytes);
        auto r = run_in_child(
            [&] {
                limit_file_size(15);
                Shared_File f;
                if (Open_Shared_File(&f, path.c_str()) != RESULT_OK)
                    _exit(1);
                f.text_end = c.text_end;
                _exit(Append_Shared_File(&f, "a longer line\r\n") == RESULT_CANNOT_WRITE ? 9 : 8);
            },
            "");
        EXPECT_EQ(r.status, 9);
        EXPECT_EQ(read_whole_file(path), c.bytes);

        Shared_File f;
        ASSERT_EQ(Open_Shared_File(&f, path.c_str()), RESULT_OK);
        f.text_end = c.text_end;
        EXPECT_EQ(Append_Shared_File(&f, "later\r\n"), RESULT_OK);
        Close_Shared_File(&f);
        EXPECT_EQ(read_whole_file(path), "earlier\r\nlater\r\n");
    }
}

// Many runs append a long line to one log at once, every third under a file-size limit that
// makes its line fail part way. The log holds exactly the lines of the runs that succeeded,
// each whole (before, a failing run cut the log back to the size it had seen before it
// opened, which could delete lines appended meanwhile).
TEST(AppendPair, RunsAtOnceKeepEveryOtherRunsLine)
{
    const int runs = 12;
    for (int round = 0; round < 5; round++) {
        SCOPED_TRACE(round);
        Temp_Dir d;
        const std::string path = d / "ZOBE_V.LOG";
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        auto line_of = [](int i) { return "run" + std::to_string(i) + std::string(3000, '.'); };
        std::vector<pid_t> children;
        for (int i = 0; i < runs; i++) {
            fflush(stdout);
            const pid_t pid = fork();
            if (pid == 0) {
                alarm(zobe_test::CHILD_ALARM_SECONDS);
                close(gate[1]);
                char c;
                if (read(gate[0], &c, 1) < 0)
                    _exit(98);
                if (i % 3 == 2) {
                    struct stat st;
                    limit_file_size((stat(path.c_str(), &st) == 0 ? (long)st.st_size : 0) + 100);
                }
                Shared_File log;
                if (Open_Append(&log, path.c_str()) != RESULT_OK)
                    _exit(97);
                _exit(Commit_Append(&log, line_of(i) + "\n") == RESULT_OK ? 11 : 9);
            }
            children.push_back(pid);
        }
        close(gate[0]);
        close(gate[1]);
        std::vector<std::string> expected;
        for (int i = 0; i < runs; i++) {
            int status = 0;
            waitpid(children[(size_t)i], &status, 0);
            EXPECT_TRUE(WIFEXITED(status)) << i;
            EXPECT_EQ(WEXITSTATUS(status), i % 3 == 2 ? 9 : 11) << i;
            if (i % 3 != 2)
                expected.push_back(line_of(i));
        }
        std::vector<std::string> found;
        const std::string log = read_whole_file(path);
        for (size_t at = 0; at < log.size();) {
            const size_t end = log.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << log.substr(at, 80);
            found.push_back(log.substr(at, end - at));
            at = end + 2;
        }
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
    }
}

}  // namespace
