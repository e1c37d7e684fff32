// DOS text files (CR LF, Ctrl-Z, "%i"), write errors, safe replacement and the open-or-die.
#include "core/exits.h"
#include "core/system.h"
#include "core/textfile.h"

#include "child_process.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A signal raised at an exact moment of a replacement: right after the temporary file is made,
// or right before it is renamed over the target. The calls stand in for the C library's (the
// core is linked into this program) and raise the signal set for them, 0 for none.
namespace {
volatile sig_atomic_t signal_at_create = 0, signal_at_rename = 0;
}

extern "C" int mkostemp(char *name, int flags)
{
    using Real = int (*)(char *, int);
    static const Real real = (Real)dlsym(RTLD_NEXT, "mkostemp");
    const int fd = real(name, flags);
    if (signal_at_create)
        raise(signal_at_create);
    return fd;
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    using Real = int (*)(const char *, const char *);
    static const Real real = (Real)dlsym(RTLD_NEXT, "rename");
    if (signal_at_rename)
        raise(signal_at_rename);
    return real(from, to);
}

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

// Every character the stream gives, up to its end.
std::string read_stream(FILE *f)
{
    std::string text;
    for (int c; (c = fgetc(f)) != EOF;)
        text += (char)c;
    return text;
}

TEST(TextFile, ReadingTakesEveryLineEndStopsAtCtrlZAndRewinds)
{
    Temp_Dir d;
    std::string path = d / "dos.txt";
    write_whole_file(path, "a\r\nb\rc\r\n\x1a"
                           "after\r\n");
    FILE *f = Open_Text_File(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), "a\nb\nc\n");
    EXPECT_FALSE(ferror(f));
    rewind(f);
    EXPECT_EQ(fgetc(f), 'a');
    EXPECT_EQ(ftell(f), 1);
    fclose(f);
}

// Fault guarded: data after a Ctrl-Z (two DOS files joined with cat) were dropped without a
// word. A stream asked to note its end still stops at the Ctrl-Z and tells whether more than
// padding (white space, more Ctrl-Z) follows it, also far beyond the chunk that held it.
TEST(TextFile, DataAfterACtrlZAreNoted)
{
    const std::string blanks(70000, ' ');
    const struct {
        const char *what;
        std::string bytes;
        bool data_after;
    } cases[] = {
        {"no Ctrl-Z", "1 2\r\n", false},
        {"Ctrl-Z last", "1 2\r\n\x1a", false},
        {"padding after it", "1 2\r\n\x1a\r\n\t \x1a\x1a\n", false},
        {"a second file after it",
         "1 2\r\n\x1a"
         "3 4\r\n\x1a",
         true},
        {"data beyond the chunk", "1 2\r\n\x1a" + blanks + "3", true},
        {"padding beyond the chunk", "1 2\r\n\x1a" + blanks, false},
    };
    Temp_Dir d;
    std::string path = d / "joined.txt";
    for (const auto &c : cases) {
        write_whole_file(path, c.bytes);
        Text_Read_End end;
        end.data_after_ctrl_z = !c.data_after;
        FILE *f = Open_Text_File_Noting_End(path.c_str(), &end);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(read_stream(f), "1 2\n") << c.what;
        EXPECT_EQ(end.data_after_ctrl_z, c.data_after) << c.what;
        fclose(f);
    }
}

// Fault guarded: a lone CR (old Mac line ends) was dropped, so the lines of such a file were
// glued and their values ran together. Each of CR LF, LF and a lone CR is one line end, also
// where a CR LF is split between two reads of the layer or of stdio, and after a rewind.
TEST(TextFile, EveryLineEndIsOneLineFeed)
{
    const struct {
        const char *what;
        std::string bytes, text;
    } cases[] = {
        {"lone CR", "1 2\r3 4\r", "1 2\n3 4\n"},
        {"CR LF", "1 2\r\n3 4\r\n", "1 2\n3 4\n"},
        {"LF", "1 2\n3 4", "1 2\n3 4"},
        {"CR, then CR LF: two line ends", "a\r\r\nb", "a\n\nb"},
        {"LF, then CR: two line ends", "a\n\rb", "a\n\nb"},
        {"CR LF LF: two line ends", "a\r\n\nb", "a\n\nb"},
        {"CR before Ctrl-Z", "a\r\x1a\nb", "a\n"},
        {"CR at the end", "a\r", "a\n"},
    };
    Temp_Dir d;
    std::string path = d / "ends.txt";
    for (const auto &c : cases) {
        write_whole_file(path, c.bytes);
        FILE *f = Open_Text_File(path.c_str(), "r");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(read_stream(f), c.text) << c.what;
        fclose(f);
    }
    // A CR LF across the edges of the reads (stdio's buffer, the layer's chunk).
    for (size_t edge : {size_t(4096), size_t(8192), size_t(65536)}) {
        for (size_t at = edge - 2; at <= edge + 1; ++at) {
            const std::string filler(at, 'x');
            write_whole_file(path, filler + "\r\ny\rz\r\n");
            FILE *f = Open_Text_File(path.c_str(), "r");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(read_stream(f), filler + "\ny\nz\n") << "CR at " << at;
            fclose(f);
        }
    }
    // A rewind after a CR starts afresh: the file's own first LF is kept.
    write_whole_file(path, "\nA\r");
    FILE *f = Open_Text_File(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), "\nA\n");
    rewind(f);
    EXPECT_EQ(read_stream(f), "\nA\n");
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
    ASSERT_EQ(Open_Replacement(&r, target.c_str()), RESULT_OK);
    EXPECT_EQ(read_whole_file(target), "old");
    fputs("new\n", r.stream);
    EXPECT_EQ(Commit_Replacement(&r), RESULT_OK);
    EXPECT_EQ(read_whole_file(target), "new\r\n");
    EXPECT_EQ(count_entries(d.path), 1);
}

TEST(Replacement, AbandonAndFailedRenameKeepTheTarget)
{
    Temp_Dir d;
    std::string target = d / "out.lst";
    write_whole_file(target, "old");
    Replacement r;
    ASSERT_EQ(Open_Replacement(&r, target.c_str()), RESULT_OK);
    fputs("new\n", r.stream);
    Abandon_Replacement(&r);
    EXPECT_EQ(read_whole_file(target), "old");

    std::string folder_target = d / "sub";
    mkdir(folder_target.c_str(), 0755);
    write_whole_file(folder_target + "/keep", "k");
    ASSERT_EQ(Open_Replacement(&r, folder_target.c_str()), RESULT_OK);
    fputs("new\n", r.stream);
    EXPECT_EQ(Commit_Replacement(&r), RESULT_CANNOT_WRITE);
    EXPECT_EQ(read_whole_file(folder_target + "/keep"), "k");
    EXPECT_EQ(Open_Replacement(&r, (d.path + "/missing/x.lst").c_str()), RESULT_CANNOT_OPEN);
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
            if (Open_Replacement(&rep, target.c_str()) != RESULT_OK)
                exit(2);
            for (int i = 0; i < 1000; ++i)
                fputs("  some_file_name.eeg\n", rep.stream);
            exit(Commit_Replacement(&rep) == RESULT_OK ? 3 : 0);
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
            if (Open_Replacement(&rep, target.c_str()) != RESULT_OK)
                exit(2);
            const std::string block(100000, 'x');
            if (fwrite(block.data(), 1, block.size(), rep.stream) == block.size())
                exit(4);  // the limit did not hold
            exit(Commit_Replacement(&rep) == RESULT_OK ? 3 : 0);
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
    ASSERT_EQ(Open_Replacement(&r, (d / "work/run.lst").c_str()), RESULT_OK);
    const std::filesystem::path temp(r.temp_path);
    EXPECT_EQ(std::filesystem::canonical(temp.parent_path()),
              std::filesystem::canonical(d / "data"));
    EXPECT_EQ(temp.filename().string().rfind(".run.lst.", 0), 0u) << r.temp_path;
    fputs("new\n", r.stream);
    EXPECT_EQ(Commit_Replacement(&r), RESULT_OK);
    EXPECT_EQ(read_whole_file(target), "new\r\n");
    EXPECT_EQ(read_whole_file(d / "work/run.lst"), "new\r\n");
    struct stat st;
    ASSERT_EQ(lstat((d / "work/run.lst").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(count_entries(d / "data"), 1);
}

// Fault guarded: an appended line that failed part way (disk full) stayed in the file, and a
// failure ended as a success. The file is cut back to what it was; one it created is removed.
TEST(AppendPair, FailedAppendLeavesTheFileAsItWas)
{
    Temp_Dir d;
    const std::string log = d / "ZOBE_V.LOG";
    Shared_File f;
    ASSERT_EQ(Open_Append(&f, log.c_str()), RESULT_OK);
    EXPECT_EQ(Commit_Append(&f, "a.mmp: ok\n"), RESULT_OK);
    EXPECT_EQ(read_whole_file(log), "a.mmp: ok\r\n");
    for (bool existed : {true, false}) {
        if (!existed)
            std::remove(log.c_str());
        auto r = run_in_child(
            [&] {
                struct rlimit limit = {15, 15};
                signal(SIGXFSZ, SIG_IGN);
                setrlimit(RLIMIT_FSIZE, &limit);
                Shared_File g;
                if (Open_Append(&g, log.c_str()) != RESULT_OK)
                    exit(2);
                exit(Commit_Append(&g, "b.mmp: a longer comment\n") == RESULT_CANNOT_WRITE ? 9 : 3);
            },
            "");
        EXPECT_EQ(r.status, 9);
        EXPECT_EQ(File_Exists(log.c_str()), existed ? 1 : 0);
        if (existed) {
            EXPECT_EQ(read_whole_file(log), "a.mmp: ok\r\n");
        }
    }
    EXPECT_EQ(Open_Append(&f, (d / "no/such/folder").c_str()), RESULT_CANNOT_OPEN);
}

// Fault guarded: a line appended to a file that ends in a Ctrl-Z (DOS tools leave one) went
// behind it, where readers, which stop at a Ctrl-Z, never see it, and the append ended as a
// success. The text goes in place of a final Ctrl-Z (and the blanks, line ends or Ctrl-Z after
// it), as a DOS append did, and a failed one puts it back; a file that goes on after a Ctrl-Z
// is refused, as nothing added at its end would be read.
TEST(AppendPair, TextGoesBeforeAFinalCtrlZ)
{
    Temp_Dir d;
    const std::string log = d / "ZOBE_V.LOG";
    const std::string line = "b.mmp: a comment\n";
    const struct {
        std::string before;
        int opened;
        std::string after;  // "" when refused
    } cases[] = {
        {"a.mmp: ok\r\n", RESULT_OK, "a.mmp: ok\r\nb.mmp: a comment\r\n"},
        {"a.mmp: ok\r\n\x1a", RESULT_OK, "a.mmp: ok\r\nb.mmp: a comment\r\n"},
        {"a.mmp: ok\r\n\x1a\r\n", RESULT_OK, "a.mmp: ok\r\nb.mmp: a comment\r\n"},
        {"a.mmp: ok\r\n\x1a\x1a \t\n", RESULT_OK, "a.mmp: ok\r\nb.mmp: a comment\r\n"},
        {"\x1a", RESULT_OK, "b.mmp: a comment\r\n"},
        {"a.mmp: ok\r\n\x1a" + std::string(70000, ' '), RESULT_OK,
         "a.mmp: ok\r\nb.mmp: a comment\r\n"},  // padding beyond one read
        {"a.mmp: ok\r\n\x1a" + std::string(70000, ' ') + "x", APPEND_DATA_AFTER_CTRL_Z, ""},
        {"a.mmp: ok\r\n\x1a"
         "c.mmp: ok\r\n",
         APPEND_DATA_AFTER_CTRL_Z, ""},  // two logs joined with cat
        {"\x1a"
         "a.mmp: ok\r\n",
         APPEND_DATA_AFTER_CTRL_Z, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.before.substr(0, 20)));
        write_whole_file(log, c.before);
        // A write that fails part way leaves the file as it was, its Ctrl-Z included.
        auto failing = run_in_child(
            [&] {
                struct rlimit limit = {c.before.size() + 5, c.before.size() + 5};
                signal(SIGXFSZ, SIG_IGN);
                setrlimit(RLIMIT_FSIZE, &limit);
                Shared_File g;
                const int opened = Open_Append(&g, log.c_str());
                if (opened != RESULT_OK)
                    exit(opened == APPEND_DATA_AFTER_CTRL_Z ? 8 : 2);
                const std::string longer(100000, 'x');  // longer than any padding it replaces
                exit(Commit_Append(&g, longer + "\n") == RESULT_CANNOT_WRITE ? 9 : 3);
            },
            "");
        EXPECT_EQ(failing.status, c.opened == RESULT_OK ? 9 : 8);
        EXPECT_EQ(read_whole_file(log), c.before);

        Shared_File f;
        ASSERT_EQ(Open_Append(&f, log.c_str()), c.opened);
        if (c.opened == RESULT_OK) {
            EXPECT_EQ(Commit_Append(&f, line), RESULT_OK);
            EXPECT_EQ(read_whole_file(log), c.after);
        } else {
            EXPECT_EQ(f.fd, -1);  // nothing held
            EXPECT_EQ(read_whole_file(log), c.before);
        }
    }
}

// The mode of the replaced file is the file's, whatever the umask; a new file gets the mode
// open(2) would give it.
// Fault guarded: a pipe named through /dev/fd (the shell's >(cat > got)) was followed as a link
// to "pipe:[N]", a name in no folder, and refused. It is written in place, as a FIFO or a
// device is; a file, or none, is replaced.
TEST(Replacement, APipeNamedThroughDevFdIsWrittenInPlace)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string name = "/dev/fd/" + std::to_string(ends[1]);
    EXPECT_EQ(Is_Written_In_Place(name.c_str()), 1);
    EXPECT_EQ(May_Replace_File(name.c_str()), 1);
    Replacement r;
    ASSERT_EQ(Open_Replacement(&r, name.c_str()), RESULT_OK);
    EXPECT_EQ(r.temp_path, "");
    fputs("list\n", r.stream);
    EXPECT_EQ(Commit_Replacement(&r), RESULT_OK);
    close(ends[1]);
    char got[16] = {};
    EXPECT_EQ(read(ends[0], got, sizeof got), 6);
    EXPECT_EQ(std::string(got), "list\r\n");
    close(ends[0]);

    Temp_Dir d;
    write_whole_file(d / "file", "old");
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(Is_Written_In_Place((d / "fifo").c_str()), 1);
    EXPECT_EQ(Is_Written_In_Place("/dev/null"), 1);
    EXPECT_EQ(Is_Written_In_Place((d / "file").c_str()), 0);
    EXPECT_EQ(Is_Written_In_Place((d / "missing").c_str()), 0);
}

TEST(Replacement, TheReplacedFileKeepsItsMode)
{
    Temp_Dir d;
    const std::string target = d / "kept.lst";
    struct Umask_Back {
        mode_t mask;
        ~Umask_Back() { umask(mask); }
    } back{umask(077)};
    for (mode_t mode : {0640, 0600, 0604, 0664, 0755, 0660}) {
        write_whole_file(target, "old");
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        Replacement r;
        ASSERT_EQ(Open_Replacement(&r, target.c_str()), RESULT_OK);
        fputs("new\n", r.stream);
        ASSERT_EQ(Commit_Replacement(&r), RESULT_OK);
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    }
    umask(027);
    const std::string fresh = d / "fresh.lst";
    Replacement r;
    ASSERT_EQ(Open_Replacement(&r, fresh.c_str()), RESULT_OK);
    ASSERT_EQ(Commit_Replacement(&r), RESULT_OK);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Fault guarded: a rename needs only the folder's permission, so a file the user may not write
// was replaced and taken over. A read-only file (for root too, who may write anything by
// permission) is refused, directly and through a link, and stays as it was.
TEST(Replacement, AReadOnlyFileIsRefusedAndStaysAsItWas)
{
    Temp_Dir d;
    const std::string target = d / "read-only.lst";
    write_whole_file(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    ASSERT_EQ(symlink("read-only.lst", (d / "link.lst").c_str()), 0);
    for (const std::string &path : {target, d / "link.lst"}) {
        EXPECT_EQ(May_Replace_File(path.c_str()), 0) << path;
        Replacement r;
        errno = 0;
        EXPECT_EQ(Open_Replacement(&r, path.c_str()), RESULT_CANNOT_OPEN) << path;
        EXPECT_EQ(errno, EACCES) << path;
        EXPECT_EQ(r.stream, nullptr);
    }
    EXPECT_EQ(read_whole_file(target), "old");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(count_entries(d.path), 2);  // no temporary beside them
    EXPECT_EQ(May_Replace_File((d / "missing.lst").c_str()), 1);
    EXPECT_EQ(May_Replace_File("/dev/null"), 1);
}

// Another user's file in a folder everybody may write: that user may not write the file, so it
// is refused (before: replaced, and then owned by the other user). Root replacing another
// user's file keeps its owner and group (before: root took it over).
TEST(Replacement, AnotherUsersFileIsRefusedAndRootKeepsItsOwner)
{
    uid_t uid;
    gid_t gid;
    if (!zobe_test::other_user(&uid, &gid))
        GTEST_SKIP() << "acting as another user needs root";
    // Where the other user can reach the file: refused there for the file's sake, not because
    // a private TMPDIR closes the way to it.
    const std::string reachable = zobe_test::folder_reachable_by(uid, gid);
    if (reachable.empty())
        GTEST_SKIP() << "the other user can reach neither the temporary folder nor /tmp nor "
                        "/var/tmp";
    Temp_Dir d(reachable);
    ASSERT_EQ(chmod(d.path.c_str(), 0777), 0);
    const std::string target = d / "roots.lst";
    write_whole_file(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    auto r = run_in_child(
        [&] {
            if (!zobe_test::become_user(uid, gid))
                exit(2);
            Replacement rep;
            if (May_Replace_File(target.c_str()) != 0)
                exit(3);
            if (Open_Replacement(&rep, target.c_str()) == RESULT_OK) {
                fputs("new\n", rep.stream);
                exit(Commit_Replacement(&rep) == RESULT_OK ? 4 : 5);
            }
            exit(errno == EACCES ? 0 : 6);
        },
        "");
    EXPECT_EQ(r.status, 0);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(read_whole_file(target), "old");
    EXPECT_EQ(count_entries(d.path), 1);

    ASSERT_EQ(chown(target.c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    Replacement rep;
    ASSERT_EQ(Open_Replacement(&rep, target.c_str()), RESULT_OK);
    fputs("new\n", rep.stream);
    ASSERT_EQ(Commit_Replacement(&rep), RESULT_OK);
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_whole_file(target), "new\r\n");
}

// A shared project folder: setgid, so that a new file in it (the temporary too) takes the
// folder's group. Fault guarded: the owner replacing a file of a group other than their own
// was taken to need no chown, and the file went to the folder's group. A replaced file keeps
// its group: root's file, a user's who is a member of the file's group beside their own, and
// another's file such a user may write as a member of its group (then the user's own file).
TEST(Replacement, TheReplacedFileKeepsItsGroupInASetgidFolder)
{
    uid_t uid;
    gid_t gid;
    if (!zobe_test::other_user(&uid, &gid))
        GTEST_SKIP() << "giving files other groups needs root";
    // Where the user can reach the folder: a private TMPDIR (mode 0700) is closed to them.
    const std::string reachable = zobe_test::folder_reachable_by(uid, gid);
    if (reachable.empty())
        GTEST_SKIP() << "the other user can reach neither the temporary folder nor /tmp nor "
                        "/var/tmp";
    const gid_t file_group = 4711, folder_group = 4712;  // neither is a group of the user's own
    const struct {
        const char *what;
        bool as_user;  // replaced by the user (a member of file_group), else by root
        uid_t owner, new_owner;
    } cases[] = {
        {"root's file", false, 0, 0},
        {"the user's file", true, uid, uid},
        {"root's file the user may write", true, 0, uid},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Temp_Dir d(reachable);
        ASSERT_EQ(chmod(d.path.c_str(), 0755), 0);
        const std::string folder = d / "project", target = folder + "/shared.lst";
        ASSERT_EQ(mkdir(folder.c_str(), 0775), 0);
        ASSERT_EQ(chown(folder.c_str(), c.as_user ? uid : 0, folder_group), 0);
        ASSERT_EQ(chmod(folder.c_str(), 02775), 0);
        write_whole_file(target, "old");
        ASSERT_EQ(chown(target.c_str(), c.owner, file_group), 0);
        ASSERT_EQ(chmod(target.c_str(), 0664), 0);
        auto r = run_in_child(
            [&] {
                if (c.as_user && (setgroups(1, &file_group) != 0 || setgid(gid) != 0 ||
                                  setuid(uid) != 0 || getegid() == file_group))
                    exit(2);
                Replacement rep;
                if (Open_Replacement(&rep, target.c_str()) != RESULT_OK)
                    exit(3);
                fputs("new\n", rep.stream);
                exit(Commit_Replacement(&rep) == RESULT_OK ? 0 : 4);
            },
            "");
        EXPECT_EQ(r.status, 0);
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(read_whole_file(target), "new\r\n");
        EXPECT_EQ(st.st_uid, c.new_owner);
        EXPECT_EQ(st.st_gid, file_group);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
    }
}

// Fault guarded: a SIGTERM that landed as the temporary file was made left it behind. Every
// signal the exit hooks handle, raised right after the temporary is made or right before it is
// renamed, ends the process by that signal with no temporary left and the target whole (old,
// or new once renamed).
TEST(Replacement, AHandledSignalAtAnyMomentLeavesNoTemporary)
{
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT};
    for (bool at_rename : {false, true}) {
        for (int sig : signals) {
            Temp_Dir d;
            const std::string target = d / "out.lst";
            write_whole_file(target, "old");
            auto r = run_in_child(
                [&] {
                    struct rlimit no_core = {0, 0};  // SIGQUIT and SIGABRT would dump one
                    setrlimit(RLIMIT_CORE, &no_core);
                    Start_System_Services();
                    // run_in_child gave SIGPIPE its default action back after this process
                    // had installed the hooks: the handler they all share goes back on it.
                    struct sigaction hook {};
                    sigaction(SIGTERM, nullptr, &hook);
                    sigaction(SIGPIPE, &hook, nullptr);
                    (at_rename ? signal_at_rename : signal_at_create) = sig;
                    Replacement rep;
                    if (Open_Replacement(&rep, target.c_str()) != RESULT_OK)
                        exit(2);
                    fputs("new\n", rep.stream);
                    exit(Commit_Replacement(&rep) == RESULT_OK ? 3 : 4);
                },
                "");
            const std::string what =
                std::string(at_rename ? "at the rename, " : "at the creation, ") + strsignal(sig);
            EXPECT_EQ(r.status, 128 + sig) << what;
            EXPECT_EQ(count_entries(d.path), 1) << what;
            const std::string now = read_whole_file(target);
            EXPECT_TRUE(now == "old" || now == "new\r\n") << what << ": " << now;
        }
    }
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
        {"append a text",
         [&] {
             Shared_File f;
             Open_Append(&f, file.c_str());
             Commit_Append(&f, "x\n");
         },
         1},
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

// ---- the sync, the replace lock and several files as one -----------------------------------

// What the sync seam saw: the calls, and whether the target still held its old content then.
int syncs = 0;
bool synced_before_rename = true;
std::string synced_target;

int failing_sync(int)
{
    ++syncs;
    errno = EIO;
    return -1;
}

int counting_sync(int fd)
{
    ++syncs;
    synced_before_rename = synced_before_rename && read_whole_file(synced_target) == "old";
    return fsync(fd);
}

// Fault guarded: a temporary renamed over the target before it reached the disk (the sync left
// out, or its failure ignored) leaves an empty file where the old one was after a crash. The
// sync is made once per file, before the rename; a sync that fails (EIO) fails the replacement,
// alone or as one of several, with the old files kept and no temporary left.
TEST(Replacement, ASyncThatFailsKeepsTheOldFile)
{
    Temp_Dir d;
    const std::string targets[] = {d / "a.lst", d / "b.lst", d / "c.lst"};
    for (const std::string &t : targets)
        write_whole_file(t, "old");
    synced_target = targets[0];
    Set_Sync_Seam(counting_sync);
    Replacement one;
    ASSERT_EQ(Open_Replacement(&one, targets[0].c_str()), RESULT_OK);
    fputs("new\n", one.stream);
    EXPECT_EQ(Commit_Replacement(&one), RESULT_OK);
    EXPECT_EQ(syncs, 1);
    EXPECT_TRUE(synced_before_rename);
    EXPECT_EQ(read_whole_file(targets[0]), "new\r\n");
    write_whole_file(targets[0], "old");

    Set_Sync_Seam(failing_sync);
    syncs = 0;
    ASSERT_EQ(Open_Replacement(&one, targets[0].c_str()), RESULT_OK);
    fputs("new\n", one.stream);
    errno = 0;
    EXPECT_EQ(Commit_Replacement(&one), RESULT_CANNOT_WRITE);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(read_whole_file(targets[0]), "old");
    EXPECT_EQ(count_entries(d.path), 3);

    // The second of three fails its sync: none of them is replaced.
    int calls = 0;
    static int *count = &calls;
    Set_Sync_Seam([](int fd) {
        if (++*count == 2) {
            errno = EIO;
            return -1;
        }
        return fsync(fd);
    });
    Replacement three[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Open_Replacement(&three[i], targets[i].c_str()), RESULT_OK);
        fputs("new\n", three[i].stream);
    }
    size_t failed = 99;
    EXPECT_EQ(Commit_Replacements(three, 3, nullptr, &failed), RESULT_CANNOT_WRITE);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(calls, 2);
    Set_Sync_Seam(nullptr);
    for (const std::string &t : targets)
        EXPECT_EQ(read_whole_file(t), "old") << t;
    EXPECT_EQ(count_entries(d.path), 3);
}

// A file system may report a lost write only at the close (a full quota, NFS): a close that
// fails as close(2) does, the file closed and errno set.
int closes = 0;

int failing_close(int fd)
{
    ++closes;
    close(fd);
    errno = EDQUOT;
    return -1;
}

// Fault guarded: a close that failed was taken for a whole file, and the temporary renamed over
// the old one. The replacement fails with the close's cause, alone or as one of several, with
// the old files kept and no temporary left.
TEST(Replacement, ACloseThatFailsKeepsTheOldFile)
{
    for (size_t count : {1, 3}) {
        SCOPED_TRACE(std::to_string(count) + " files");
        Temp_Dir d;
        const std::string targets[] = {d / "a.lst", d / "b.lst", d / "c.lst"};
        Replacement r[3];
        for (size_t i = 0; i < count; ++i) {
            write_whole_file(targets[i], "old");
            ASSERT_EQ(Open_Replacement(&r[i], targets[i].c_str()), RESULT_OK);
            fputs("new\n", r[i].stream);
        }
        Set_Close_Seam(failing_close);
        closes = 0;
        errno = 0;
        size_t failed = 99;
        const int result = count == 1 ? Commit_Replacement(&r[0])
                                      : Commit_Replacements(r, count, nullptr, &failed);
        const int cause = errno;
        Set_Close_Seam(nullptr);
        EXPECT_EQ(result, RESULT_CANNOT_WRITE);
        EXPECT_EQ(cause, EDQUOT);
        EXPECT_EQ(closes, (int)count);  // each stream closed once: the first fails, the rest go
        if (count > 1) {
            EXPECT_EQ(failed, 0u);
        }
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(read_whole_file(targets[i]), "old") << targets[i];
        EXPECT_EQ(count_entries(d.path), (int)count);
    }
}

// A rename that fails though every file was written (EIO: the file system gone; no permission
// makes one fail for root).
std::string failing_rename_name;

int rename_failing_at_one(const char *from, const char *to)
{
    if (std::filesystem::path(to).filename() == failing_rename_name) {
        errno = EIO;
        return -1;
    }
    return rename(from, to);
}

// Fault guarded: the commit went on past a rename that failed, left temporaries behind, or
// named another file than the one that failed. The files before it are new, it and every file
// after it stay as they were, no temporary is left, and *failed names it.
TEST(Replacements, ARenameThatFailsStopsTheCommitThere)
{
    const char *names[] = {"a.lst", "b.lst", "c.lst"};
    for (size_t failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(names[failing]);
        Temp_Dir d;
        Replacement r[3];
        for (int i = 0; i < 3; ++i) {
            write_whole_file(d / names[i], "old");
            ASSERT_EQ(Open_Replacement(&r[i], (d / names[i]).c_str()), RESULT_OK);
            fputs("new\n", r[i].stream);
        }
        failing_rename_name = names[failing];
        Set_Rename_Seam(rename_failing_at_one);
        size_t failed = 99;
        errno = 0;
        const int result = Commit_Replacements(r, 3, nullptr, &failed);
        const int cause = errno;
        Set_Rename_Seam(nullptr);
        EXPECT_EQ(result, RESULT_CANNOT_WRITE);
        EXPECT_EQ(cause, EIO);
        EXPECT_EQ(failed, failing);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(read_whole_file(d / names[i]), i < failing ? "new\r\n" : "old") << names[i];
        EXPECT_EQ(count_entries(d.path), 3);
    }
}

// Another program's write in place of as many bytes, seen within the same second: only the
// nanoseconds of its modification time tell the file from the one read.
void same_second_change(const std::string &path)
{
    struct stat read {};
    ASSERT_EQ(stat(path.c_str(), &read), 0);
    std::string bytes = read_whole_file(path);
    for (char &c : bytes)
        c = c == 'x' ? 'y' : 'x';
    write_whole_file(path, bytes);
    struct timespec times[2] = {{0, UTIME_OMIT}, read.st_mtim};
    times[1].tv_nsec = (read.st_mtim.tv_nsec + 1) % 1000000000;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat now {};
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    ASSERT_EQ(now.st_mtim.tv_nsec, times[1].tv_nsec) << "the file system keeps no nanoseconds";
    ASSERT_EQ(now.st_ino, read.st_ino);
}

// Three files replaced as one, each checked against the identity taken before it was read.
// Fault guarded: a file that another program changed after it was read was put back to what
// the reader had (a lost update); also one that was empty when read, and one written within
// the same second with as many bytes (the nanoseconds of a file's modification time count).
// Any target changed, replaced or removed since, or made where none was when its identity was
// taken (ZOBE_I's new list): nothing is renamed, the failure names it, every file stays as it is
// now, no temporary is left; without identities to check, or with all unchanged (an empty one
// too, and no file still where none was), all three are replaced.
TEST(Replacements, AllOrNoneAndOnlyOverTheFilesRead)
{
    const struct {
        const char *what;
        int changed;  // the target changed after its identity was taken, -1 none
        std::function<void(const std::string &)> change;
        bool check;       // identities given
        int empty = -1;   // the target that was empty when read, -1 none
        int absent = -1;  // the target where no file was when its identity was taken, -1 none
    } cases[] = {
        {"nothing changed", -1, nullptr, true},
        {"empty when read, unchanged", -1, nullptr, true, 1},
        {"empty when read, written since", 1,
         [](const std::string &t) { write_whole_file(t, "other"); }, true, 1},
        {"written in place with as many bytes within the same second", 1, same_second_change, true},
        {"written in place", 1, [](const std::string &t) { write_whole_file(t, "other"); }, true},
        {"replaced by the same bytes", 2,
         [](const std::string &t) {
             write_whole_file(t + ".new", "old");
             ASSERT_EQ(std::rename((t + ".new").c_str(), t.c_str()), 0);
         },
         true},
        {"removed", 0, [](const std::string &t) { std::remove(t.c_str()); }, true},
        {"changed, no identities", 1, [](const std::string &t) { write_whole_file(t, "o"); },
         false},
        {"made where none was", 1, [](const std::string &t) { write_whole_file(t, "other"); }, true,
         -1, 1},
        {"still none there", -1, nullptr, true, -1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Temp_Dir d;
        const std::string targets[] = {d / "a.lst", d / "b.lst", d / "c.lst"};
        File_Identity read[3];
        for (int i = 0; i < 3; ++i) {
            if (i != c.absent)
                write_whole_file(targets[i], i == c.empty ? "" : "old");
            ASSERT_EQ(Get_File_Identity(targets[i].c_str(), &read[i]),
                      i == c.absent ? RESULT_CANNOT_OPEN : RESULT_OK);
            EXPECT_EQ(read[i].absent, i == c.absent);
        }
        Replacement r[3];
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(Open_Replacement(&r[i], targets[i].c_str()), RESULT_OK);
            fputs("new\n", r[i].stream);
        }
        ASSERT_EQ(Finish_Replacement(&r[0]), RESULT_OK);  // finished early, renamed with the rest
        EXPECT_EQ(r[0].stream, nullptr);
        std::map<std::string, std::string> now;
        if (c.change)
            c.change(targets[c.changed]);
        for (const std::string &t : targets)
            now[t] = std::filesystem::exists(t) ? read_whole_file(t) : "(gone)";
        size_t failed = 99;
        const int result = Commit_Replacements(r, 3, c.check ? read : nullptr, &failed);
        if (c.changed >= 0 && c.check) {
            EXPECT_EQ(result, REPLACEMENT_TARGET_CHANGED);
            EXPECT_EQ(failed, (size_t)c.changed);
            for (const std::string &t : targets)
                EXPECT_EQ(std::filesystem::exists(t) ? read_whole_file(t) : "(gone)", now[t]);
        } else {
            EXPECT_EQ(result, RESULT_OK);
            for (const std::string &t : targets)
                EXPECT_EQ(read_whole_file(t), "new\r\n") << t;
        }
        EXPECT_EQ(count_entries(d.path), c.changed == 0 && c.check ? 2 : 3);
    }

    // One file named twice (a list that names a file twice) is locked once: the commit does not
    // wait for itself.
    Temp_Dir d;
    const std::string target = d / "a.lst";
    write_whole_file(target, "old");
    auto twice = run_in_child(
        [&] {
            Replacement r[2];
            for (Replacement &each : r) {
                if (Open_Replacement(&each, target.c_str()) != RESULT_OK)
                    exit(2);
                fputs("new\n", each.stream);
            }
            exit(Commit_Replacements(r, 2, nullptr, nullptr) == RESULT_OK ? 0 : 3);
        },
        "");
    EXPECT_EQ(twice.status, 0);
    EXPECT_EQ(read_whole_file(target), "new\r\n");
    EXPECT_EQ(count_entries(d.path), 1);
}

// Fault guarded: a signal between two renames left some files new and the rest old. The
// renames are made with the handled signals held: SIGTERM raised at the first of three renames
// ends the process after all three, every file new; raised as the last temporary is made, it
// ends it before any, every file old; no temporary is left either way.
TEST(Replacements, ASignalDuringTheCommitLeavesAllOldOrAllNew)
{
    for (bool at_rename : {false, true}) {
        SCOPED_TRACE(at_rename ? "at the first rename" : "as the last temporary is made");
        Temp_Dir d;
        const std::string targets[] = {d / "a.lst", d / "b.lst", d / "c.lst"};
        for (const std::string &t : targets)
            write_whole_file(t, "old");
        auto r = run_in_child(
            [&] {
                Start_System_Services();
                Replacement rep[3];
                for (int i = 0; i < 3; ++i) {
                    if (i == 2 && !at_rename)
                        signal_at_create = SIGTERM;
                    if (Open_Replacement(&rep[i], targets[i].c_str()) != RESULT_OK)
                        exit(2);
                    fputs("new\n", rep[i].stream);
                }
                if (at_rename)
                    signal_at_rename = SIGTERM;
                exit(Commit_Replacements(rep, 3, nullptr, nullptr) == RESULT_OK ? 3 : 4);
            },
            "");
        EXPECT_EQ(r.status, 128 + SIGTERM);
        for (const std::string &t : targets)
            EXPECT_EQ(read_whole_file(t), at_rename ? "new\r\n" : "old") << t;
        EXPECT_EQ(count_entries(d.path), 3);
    }
}

// The rename waits for the target's replace lock, so it never falls between another writer's
// last look at the file and that writer's own rename (ZOBE_M and ZOBE_I replace through here).
// Fault guarded: a rename made at any moment put a file back over a newer one that ZOBE_A
// had just found unchanged. The lock is of another kind than the run-long lock of File_Lock:
// a file held that way (ZOBE_A's list) is still replaced at once.
TEST(Replacement, TheRenameWaitsForTheTargetsReplaceLockOnly)
{
    Temp_Dir d;
    const std::string target = d / "out.lst";
    // A child replacing the target; true once it waits for a lock on it, false when it ended
    // first (*status then set).
    auto replace_and_see = [&](pid_t *child, int *status) {
        fflush(nullptr);
        *child = fork();
        if (*child == 0) {
            alarm(zobe_test::CHILD_ALARM_SECONDS);
            Replacement rep;
            if (Open_Replacement(&rep, target.c_str()) != RESULT_OK)
                _exit(2);
            fputs("new\n", rep.stream);
            _exit(Commit_Replacement(&rep) == RESULT_OK ? 0 : 3);
        }
        struct stat st {};
        stat(target.c_str(), &st);
        for (zobe_test::Deadline deadline(zobe_test::WAIT_SECONDS); !deadline.passed();
             usleep(1000)) {
            if (zobe_test::lock_request_waits_on(st.st_ino))
                return true;
            if (waitpid(*child, status, WNOHANG) == *child)
                return false;
        }
        return true;
    };
    pid_t child;
    int status = -1;

    write_whole_file(target, "old");
    File_Lock run_lock;
    ASSERT_EQ(Lock_File(&run_lock, target.c_str(), FILE_LOCK_EXCLUSIVE, FILE_LOCK_TRY), RESULT_OK);
    const bool kept_waiting = replace_and_see(&child, &status);
    EXPECT_FALSE(kept_waiting) << "the rename waited for a run-long lock";
    Unlock_File(&run_lock);
    if (kept_waiting)
        waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_whole_file(target), "new\r\n");

    write_whole_file(target, "old");
    Replace_Lock held;
    File_Identity identity;
    ASSERT_EQ(Lock_For_Replacing(&held, target.c_str(), &identity), RESULT_OK);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(identity.inode, (unsigned long long)st.st_ino);
    const bool waited = replace_and_see(&child, &status);
    EXPECT_TRUE(waited) << "the rename did not wait for the replace lock";
    EXPECT_EQ(read_whole_file(target), waited ? "old" : "new\r\n");
    Unlock_For_Replacing(&held);
    if (waited)
        waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_whole_file(target), "new\r\n");
    EXPECT_EQ(count_entries(d.path), 1);
}

// A network file system (NFS) counts flock locks as locks of the replace lock's kind, so a
// commit that locked a target through a second open would wait for ever for its own run's lock
// of it. Fault guarded: ZOBE_A hung at its commit there. The run lock here is of the replace
// lock's kind, as NFS makes it; the target's identity is still judged by what its path names.
TEST(Replacement, ACommitLocksATargetItHoldsThroughItsOwnDescriptor)
{
    const struct {
        const char *what;
        bool replaced_meanwhile;
        int result;
        const char *content;
    } cases[] = {
        {"the file read", false, RESULT_OK, "new\r\n"},
        {"another program's file since", true, REPLACEMENT_TARGET_CHANGED, "theirs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Temp_Dir d;
        const std::string target = d / "study.lst";
        write_whole_file(target, "old");
        File_Identity read;
        ASSERT_EQ(Get_File_Identity(target.c_str(), &read), RESULT_OK);
        fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            alarm(10);  // a commit waiting for its own lock never ends by itself
            const int fd = open(target.c_str(), O_RDWR | O_CLOEXEC);
            Replace_Lock run_lock;
            if (fd < 0 || Lock_Held_File_For_Replacing(&run_lock, fd, nullptr) != RESULT_OK)
                _exit(100);
            if (c.replaced_meanwhile) {
                write_whole_file(d / "theirs", "theirs");
                if (rename((d / "theirs").c_str(), target.c_str()) != 0)
                    _exit(101);
            }
            Replacement r;
            if (Open_Replacement(&r, target.c_str()) != RESULT_OK)
                _exit(102);
            std::fputs("new\n", r.stream);
            r.held_fd = fd;
            size_t failed = 0;
            _exit(-Commit_Replacements(&r, 1, &read, &failed));
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the commit did not end: status " << status;
        EXPECT_EQ(WEXITSTATUS(status), -c.result);
        EXPECT_EQ(read_whole_file(target), c.content);
        EXPECT_EQ(count_entries(d.path), 1);
    }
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
