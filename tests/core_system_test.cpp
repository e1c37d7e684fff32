// System services: the wildcard matcher, exit cleanups, directory search, random numbers, the
// GRAPHICS switch, file locks, case-insensitive comparisons, the current folder, the usable
// cores and the signals of worker threads.
#include "core/system.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using zobe_test::someone_waits_on;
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

// ---- file locks ------------------------------------------------------------------------------
// Two holders in one process conflict as two processes do: each lock has a descriptor (an open
// file) of its own.

ino_t inode_of_descriptor(int fd)
{
    struct stat st {};
    fstat(fd, &st);
    return st.st_ino;
}

ino_t inode_of(const std::string &path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

// The programs' markers and keys are matched without regard to case through these (the C
// library's strncasecmp and strcasecmp behind them): a prefix over its whole length, or the
// whole text.
TEST(NoCase, PrefixesAndWholeTexts)
{
    const struct {
        const char *text, *other;
        int begins, equals;
    } cases[] = {
        {"//general", "//GENERAL", 1, 1},
        {"//GENERALITIES", "//GENERAL", 1, 0},
        {"//GEN", "//GENERAL", 0, 0},
        {"prototypes: 4", "Prototypes", 1, 0},
        {"PROTOTYPES:", "prototypes:", 1, 1},
        {"", "", 1, 1},
        {"x", "", 1, 0},
        {"Total_Maps", "TOTAL_FILES", 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Begins_With_No_Case(c.text, c.other), c.begins) << c.text << " / " << c.other;
        EXPECT_EQ(Equals_No_Case(c.text, c.other), c.equals) << c.text << " / " << c.other;
    }
}

TEST(CurrentFolder, IsTheFolderTheProgramRunsIn)
{
    EXPECT_EQ(Get_Current_Folder(), std::filesystem::current_path().string());
    // A folder removed under the program has no path to tell.
    Temp_Dir dir;
    const std::string gone = dir / "gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    const std::string here = Get_Current_Folder();
    ASSERT_EQ(chdir(gone.c_str()), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    EXPECT_EQ(Get_Current_Folder(), "");
    ASSERT_EQ(chdir(here.c_str()), 0);
}

TEST(UsableCores, AreTheAffinityMaskAndAtLeastOne)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(Count_Usable_Cores(), CPU_COUNT(&set));
    EXPECT_GE(Count_Usable_Cores(), 1);
}

// The soft open-file limit goes up to the hard one (in a child: the limit is the process's), and
// the descriptors counted are those open: one more for each file opened.
TEST(OpenFileLimit, SoftRaisedToHardAndDescriptorsCounted)
{
    zobe_test::Child_Result r = zobe_test::run_in_child(
        [] {
            const struct rlimit lowered = {32, 64};
            if (setrlimit(RLIMIT_NOFILE, &lowered) != 0)
                std::_Exit(2);
            const long limit = Raise_Open_File_Limit();
            struct rlimit now;
            getrlimit(RLIMIT_NOFILE, &now);
            const int before = Count_Open_Descriptors();
            const int a = open("/dev/null", O_RDONLY), b = open("/dev/null", O_RDONLY);
            const int after = Count_Open_Descriptors();
            close(a);
            close(b);
            std::printf("%ld %ld %d %d", limit, (long)now.rlim_cur, after - before,
                        Count_Open_Descriptors() - before);
            std::fflush(stdout);
            std::_Exit(0);
        },
        "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "64 64 2 0");
}

// A worker thread blocks every signal, so a terminating one reaches the main thread (which runs
// the exit cleanups); the caller's own mask is left alone.
TEST(ThreadSignals, AWorkerBlocksThemAllAndOnlyItself)
{
    int worker_blocks_int = 0, worker_blocks_term = 0;
    std::thread worker([&] {
        Block_Thread_Signals();
        sigset_t now;
        pthread_sigmask(SIG_BLOCK, nullptr, &now);
        worker_blocks_int = sigismember(&now, SIGINT);
        worker_blocks_term = sigismember(&now, SIGTERM);
    });
    worker.join();
    EXPECT_EQ(worker_blocks_int, 1);
    EXPECT_EQ(worker_blocks_term, 1);
    sigset_t mine;
    pthread_sigmask(SIG_BLOCK, nullptr, &mine);
    EXPECT_EQ(sigismember(&mine, SIGINT), 0);
}

TEST(FileLock, WritersAreAloneAndReadersShare)
{
    Temp_Dir d;
    const std::string path = d / "study.lst";
    write_whole_file(path, "//GENERAL\n");
    File_Lock writer, other, reader1, reader2;
    ASSERT_EQ(Lock_File(&writer, path.c_str(), FILE_LOCK_EXCLUSIVE, FILE_LOCK_TRY), RESULT_OK);
    EXPECT_EQ(Lock_File(&other, path.c_str(), FILE_LOCK_EXCLUSIVE, FILE_LOCK_TRY), FILE_LOCK_BUSY);
    EXPECT_EQ(Lock_File(&reader1, path.c_str(), FILE_LOCK_SHARED, FILE_LOCK_TRY), FILE_LOCK_BUSY);
    EXPECT_EQ(other.fd, -1);
    // Opening and closing the file elsewhere in the program leaves the lock alone (a POSIX
    // record lock would end with the first close).
    std::fclose(std::fopen(path.c_str(), "r"));
    EXPECT_EQ(Lock_File(&other, path.c_str(), FILE_LOCK_EXCLUSIVE, FILE_LOCK_TRY), FILE_LOCK_BUSY);
    Unlock_File(&writer);
    EXPECT_EQ(writer.fd, -1);
    Unlock_File(&writer);  // nothing held: nothing done
    ASSERT_EQ(Lock_File(&reader1, path.c_str(), FILE_LOCK_SHARED, FILE_LOCK_TRY), RESULT_OK);
    ASSERT_EQ(Lock_File(&reader2, path.c_str(), FILE_LOCK_SHARED, FILE_LOCK_TRY), RESULT_OK);
    EXPECT_EQ(Lock_File(&other, path.c_str(), FILE_LOCK_EXCLUSIVE, FILE_LOCK_TRY), FILE_LOCK_BUSY);
    Unlock_File(&reader1);
    Unlock_File(&reader2);
    EXPECT_EQ(Lock_File(&other, (d / "missing.lst").c_str(), FILE_LOCK_SHARED, FILE_LOCK_TRY),
              RESULT_CANNOT_OPEN);
}

// Fault guarded: an exclusive lock opened a pipe or FIFO named as the locked file for writing,
// so that no reader of it, the locking program included, ever saw its end: zobe_a <(cat
// study.lst) hung at its second read of the list instead of ending with its message.
TEST(FileLock, AnExclusiveLockLeavesAPipeItsEnd)
{
    Temp_Dir d;
    const std::string fifo = d / "study.lst";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const int fifo_reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo_reader, 0);
    const struct {
        const char *what;
        std::string path;
        int reader, writer;
    } cases[] = {
        {"a pipe", "/proc/self/fd/" + std::to_string(pipe_ends[0]), pipe_ends[0], pipe_ends[1]},
        {"a FIFO", fifo, fifo_reader, open(fifo.c_str(), O_WRONLY | O_NONBLOCK)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(c.writer, 0);
        ASSERT_EQ(write(c.writer, "//GENERAL\n", 10), 10);
        File_Lock lock;
        ASSERT_EQ(Lock_File(&lock, c.path.c_str(), FILE_LOCK_EXCLUSIVE, FILE_LOCK_TRY), RESULT_OK);
        close(c.writer);
        ASSERT_EQ(fcntl(c.reader, F_SETFL, O_NONBLOCK), 0);
        char text[32];
        EXPECT_EQ(read(c.reader, text, sizeof text), 10);
        EXPECT_EQ(read(c.reader, text, sizeof text), 0) << "no end: a writer is left";
        Unlock_File(&lock);
        close(c.reader);
    }
}

// The paths the lock-wait notice was told, in order.
std::vector<std::string> lock_waits_told;

void note_lock_wait(const char *path)
{
    lock_waits_told.push_back(path);
}

// Fault guarded: a run that found its table or log locked by another run waited without a
// word. A wait is told once, with the path, before it starts; a lock taken at once, or a try
// that finds the file held, tells nothing.
TEST(FileLock, AWaitForAHeldFileIsToldOnce)
{
    Temp_Dir d;
    const std::string path = d / "results.txt";
    write_whole_file(path, "");
    lock_waits_told.clear();
    Set_Lock_Wait_Notice(note_lock_wait);
    File_Lock holder, other;
    ASSERT_EQ(Lock_File(&holder, path.c_str(), FILE_LOCK_EXCLUSIVE, FILE_LOCK_WAIT), RESULT_OK);
    EXPECT_EQ(Lock_File(&other, path.c_str(), FILE_LOCK_SHARED, FILE_LOCK_TRY), FILE_LOCK_BUSY);
    EXPECT_TRUE(lock_waits_told.empty());
    int result = -99;
    std::thread waiting(
        [&] { result = Lock_File(&other, path.c_str(), FILE_LOCK_SHARED, FILE_LOCK_WAIT); });
    ASSERT_TRUE(someone_waits_on(inode_of(path)));
    EXPECT_EQ(lock_waits_told, std::vector<std::string>{path});
    Unlock_File(&holder);
    waiting.join();
    EXPECT_EQ(result, RESULT_OK);
    EXPECT_EQ(lock_waits_told.size(), 1u);
    Unlock_File(&other);
    Set_Lock_Wait_Notice(nullptr);
}

// Fault guarded: a replacement whose target's replace lock another program held (a record
// lock of an editor showing the model-map file) waited at its rename without a word, for as
// long as that program kept it. The wait is told once, with the path, as every such wait is.
TEST(ReplaceLock, AWaitForAHeldFileIsToldOnce)
{
    Temp_Dir d;
    const std::string path = d / "s01.mmp";
    write_whole_file(path, "old");
    lock_waits_told.clear();
    Set_Lock_Wait_Notice(note_lock_wait);
    Replace_Lock holder, other;
    ASSERT_EQ(Lock_For_Replacing(&holder, path.c_str(), nullptr), RESULT_OK);
    EXPECT_TRUE(lock_waits_told.empty());
    int result = -99;
    std::thread waiting([&] { result = Lock_For_Replacing(&other, path.c_str(), nullptr); });
    ASSERT_TRUE(someone_waits_on(inode_of(path)));
    EXPECT_EQ(lock_waits_told, std::vector<std::string>{path});
    Unlock_For_Replacing(&holder);
    waiting.join();
    EXPECT_EQ(result, RESULT_OK);
    EXPECT_EQ(lock_waits_told.size(), 1u);
    Unlock_For_Replacing(&other);
    Set_Lock_Wait_Notice(nullptr);
}

// A waiter blocked on a file that the holder then replaces (renames a new file over it) must
// not keep the lock of the old file, which no run reads any more: it locks the file the path
// names now, and so waits for whoever holds that one. The wait is told once, not per file.
TEST(FileLock, WaiterOnAReplacedFileLocksTheNewOne)
{
    Temp_Dir d;
    const std::string path = d / "study.lst";
    write_whole_file(path, "old\n");
    lock_waits_told.clear();
    Set_Lock_Wait_Notice(note_lock_wait);
    File_Lock holder, replaced, waiter;
    ASSERT_EQ(Lock_File(&holder, path.c_str(), FILE_LOCK_EXCLUSIVE, FILE_LOCK_TRY), RESULT_OK);
    const ino_t old_inode = inode_of(path);
    int result = -99;
    std::thread waiting(
        [&] { result = Lock_File(&waiter, path.c_str(), FILE_LOCK_EXCLUSIVE, FILE_LOCK_WAIT); });
    ASSERT_TRUE(someone_waits_on(old_inode));
    // The holder writes the new file, locks it before it takes the old one's place, renames it
    // and only then lets the old one go: the waiter wakes on the old file and waits on again.
    write_whole_file(d / "new.tmp", "new\n");
    ASSERT_EQ(Lock_File(&replaced, (d / "new.tmp").c_str(), FILE_LOCK_EXCLUSIVE, FILE_LOCK_TRY),
              RESULT_OK);
    ASSERT_EQ(std::rename((d / "new.tmp").c_str(), path.c_str()), 0);
    const ino_t new_inode = inode_of(path);
    Unlock_File(&holder);
    ASSERT_TRUE(someone_waits_on(new_inode));
    Unlock_File(&replaced);
    waiting.join();
    EXPECT_EQ(result, RESULT_OK);
    EXPECT_EQ(inode_of_descriptor(waiter.fd), new_inode);
    Unlock_File(&waiter);
    EXPECT_EQ(lock_waits_told, std::vector<std::string>{path});
    Set_Lock_Wait_Notice(nullptr);
}

}  // namespace
