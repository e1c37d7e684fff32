// The wait of a screen that is only looked at (ZOBE_M's and ZOBE_A's end screens, KELD's
// view) waits only while a window shows the screen and standard input is a terminal. The built
// programs run on the sdl driver under a virtual X server (Xvfb, started here on a free
// display): with piped or closed input they end by themselves and leave the piped bytes to the
// prompts after the wait; at a terminal (a pseudo-terminal made here) they say in one line what
// they wait for and go on after one key, typed at the terminal or in the window (xdotool).
// ZOBE_M has replaced its list before it waits, so a run killed there keeps its result.
// Batch runs beside them: at a display the key polls take no piped byte, ZOBE_S's viewer takes
// piped bytes as its keys, a closed input is an ended one, a reader of standard output that left
// costs a run nothing, and a wait for a held lock is said in one line. Skipped when Xvfb is not
// installed (the tests that need no display run anyway); the window key when xdotool is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/console.h"
#include "core/system.h"
#include "graphics/kit/kit.h"
#include "kit_fixture.h"
#include "xvfb_server.h"

namespace {

using zobe_test::on_path;
using zobe_test::Xvfb_Server;

using zobe_test::read_whole_file;
using zobe_test::Temp_Dir;
using zobe_test::write_whole_file;

// The wait's one line, which starts a line of its own (after the bell where there is one).
const char LOOK_PROMPT[] = "\tHit any key in the window or here to continue...\n";
const char RECOMPUTE_PROMPT[] = "recompute? [Y/n]";
const char COMMENT_PROMPT[] = "comment: ";
// A run that never ends is ended by this alarm (a hang is the fault these tests look for).
const unsigned HANG_ALARM_S = zobe_test::CHILD_ALARM_SECONDS;

// What the program's standard input is.
enum Input_Kind { INPUT_PIPE, INPUT_CLOSED, INPUT_TERMINAL };
// Where its standard output goes: to dir/out.txt, or into a pipe whose reader has left.
enum Output_Kind { OUTPUT_FILE, OUTPUT_READER_GONE };

// A built program started in the background in dir on the display, its standard output and
// error in dir/out.txt and dir/err.txt, env added to its environment (a value "" unsets); a name
// with a slash is a program of the system (a shell). With INPUT_TERMINAL its standard input is a
// new pseudo-terminal whose other end the test writes to (type: the input given is typed before
// the program starts) and drains.
struct Program {
    pid_t pid = -1;
    int terminal = -1;  // the pseudo-terminal's other end
    std::string dir;
    int status = -1;

    Program(const std::string &name, const std::vector<std::string> &args,
            const std::string &folder, const std::string &display, Input_Kind kind,
            const std::string &input, const zobe_test::Environment &env,
            Output_Kind output = OUTPUT_FILE)
        : dir(folder)
    {
        std::string slave_name;
        if (kind == INPUT_TERMINAL) {
            terminal = posix_openpt(O_RDWR | O_NOCTTY);
            if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
                return;
            slave_name = ptsname(terminal);
            fcntl(terminal, F_SETFL, O_NONBLOCK);
            type(input);
        }
        int in[2] = {-1, -1};
        if (kind == INPUT_PIPE && pipe(in) != 0)
            return;
        const std::string path =
            name.find('/') != std::string::npos ? name : std::string(ZOBE_BIN_DIR) + "/" + name;
        // Made before the start, so no text of an earlier run is taken for this one's.
        int out = open((dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int err = open((dir + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int gone[2] = {-1, -1};
        if (output == OUTPUT_READER_GONE) {
            if (pipe2(gone, O_CLOEXEC) != 0)
                return;
            close(gone[0]);  // nobody will ever read: the first write fails
            dup2(gone[1], out);
            close(gone[1]);
        }
        pid = fork();
        if (pid == 0) {
            if (kind == INPUT_TERMINAL) {
                setsid();  // the pseudo-terminal becomes the controlling terminal
                int slave = open(slave_name.c_str(), O_RDWR);
                dup2(slave, 0);
                close(slave);
                close(terminal);
            } else if (kind == INPUT_PIPE) {
                dup2(in[0], 0);
                close(in[0]);
                close(in[1]);
            } else {
                close(0);
            }
            dup2(out, 1);
            dup2(err, 2);
            if (chdir(dir.c_str()) != 0)
                _exit(98);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("GRX20DRV", "sdl gw 640 gh 480", 1);
            setenv("BIN", ZOBE_BIN_DIR, 1);  // for the shell's scripts
            unsetenv("WAYLAND_DISPLAY");
            for (const auto &e : env) {
                if (e.second.empty())
                    unsetenv(e.first.c_str());
                else
                    setenv(e.first.c_str(), e.second.c_str(), 1);
            }
            // In a sanitizer build: the system libraries under SDL keep allocations for the
            // life of a process, which the leak checker would blame on the program.
            const char *asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS",
                   ((asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0").c_str(),
                   1);
            signal(SIGPIPE, SIG_DFL);  // as a shell starts a program
            alarm(HANG_ALARM_S);
            zobe_test::exec_program(path, args);
        }
        close(out);
        close(err);
        if (kind == INPUT_PIPE) {
            close(in[0]);
            void (*old)(int) = signal(SIGPIPE, SIG_IGN);
            if (write(in[1], input.data(), input.size()) < 0)
                ADD_FAILURE() << "cannot write the program's input";
            signal(SIGPIPE, old);
            close(in[1]);
        }
    }
    ~Program()
    {
        if (pid > 0 && status < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (terminal >= 0)
            close(terminal);
    }

    // Reads what the program echoed to its terminal, so the terminal never fills up.
    void drain()
    {
        char buf[256];
        while (terminal >= 0 && read(terminal, buf, sizeof buf) > 0) {}
    }
    bool ended()
    {
        int s = 0;
        if (status < 0 && waitpid(pid, &s, WNOHANG) == pid)
            status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        return status >= 0;
    }
    // The exit status (128 + signal number for a signal, SIGALRM when it hung).
    int wait_for_end()
    {
        while (!ended()) {
            drain();
            usleep(20000);
        }
        return status;
    }
    std::string err() const { return read_whole_file(dir + "/err.txt"); }
    // Waits until standard error holds text after from (or the program has ended); returns 1 when
    // it does. A program that hangs before is ended by its alarm.
    bool wait_for_error_text(const std::string &text, size_t from = 0)
    {
        for (;;) {
            std::string e = err();
            if (e.size() > from && e.find(text, from) != std::string::npos)
                return true;
            if (ended())
                return false;
            drain();
            usleep(20000);
        }
    }
    void type(const std::string &bytes)
    {
        if (write(terminal, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
            ADD_FAILURE() << "cannot type at the terminal";
    }
};

// A recording's list and model-map files made from the demo's sample data: x.lst (an input
// list of s01.eeg, three maps at most) and the model-map files a.mmp and b.mmp in study.lst.
struct Study {
    Temp_Dir dir;
    std::string list_before;

    bool make()
    {
        if (dir.path.empty() || std::system(("'" + std::string(ZOBE_BIN_DIR) + "/make_sample' '" +
                                             dir.path + "' >/dev/null")
                                                .c_str()) != 0)
            return false;
        list_before = "//GENERAL\r\n  TOTAL_FILES : 1\r\n  TOTAL_MAPS  : 3\r\n\r\n//FILES\r\n"
                      "  s01.eeg\r\n";
        write_whole_file(dir / "x.lst", list_before);
        for (const char *name : {"a.mmp", "b.mmp"}) {
            write_whole_file(dir / name, list_before);
            if (zobe_test::run_program("zobe_m", {name}, dir.path, "", environment("OFF")).status)
                return false;
        }
        write_whole_file(dir / "study.lst",
                         "//GENERAL\r\n  TOTAL_FILES : 2\r\n  TOTAL_MAPS  : 3\r\n"
                         "\r\n//FILES\r\n  a.mmp\r\n  b.mmp\r\n");
        return true;
    }
    zobe_test::Environment environment(const char *graphics) const
    {
        return {{"LOCFILE", dir / "sample.loc"}, {"GRAPHICS", graphics}, {"HALT", ""}};
    }
};

bool has_maps(const std::string &file)
{
    return file.find("//MAPS") != std::string::npos &&
           file.find("PROTOTYPES: 3") != std::string::npos;
}

TEST(LookWait, WithoutAWindowNothingIsWaitedForNorRead)
{
    zobe_test::start_memory_kit("memory");
    Set_Key_Script("AB");
    EXPECT_EQ(Wait_For_Look(1), 0);
    EXPECT_EQ(Read_Key(), 'A');  // the byte stays for what comes after the look
    Clear_Key_Script();
    GrSetMode(GR_default_text);
}

// Piped or closed input: the programs run to their end with a window shown, without a bell or a
// prompt, and the piped bytes reach the prompts after the wait whole.
TEST(LookWait, PipedOrClosedInputIsNeverWaitedOnNorRead)
{
    if (!on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    Study study;
    ASSERT_TRUE(study.make());
    Xvfb_Server server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";

    struct Case {
        const char *what;
        const char *program;
        std::vector<std::string> args;
        Input_Kind input_kind;
        const char *input;
        const char *result_file;
        const char *result;  // what the file holds after the run
    };
    const Case cases[] = {
        {"zobe_m, input at its end", "zobe_m", {"x.lst"}, INPUT_PIPE, "", "x.lst", "PROTOTYPES: 3"},
        {"zobe_m, input closed", "zobe_m", {"x.lst"}, INPUT_CLOSED, "", "x.lst", "PROTOTYPES: 3"},
        {"zobe_a, answer piped", "zobe_a", {"study.lst"}, INPUT_PIPE, "y", "study.lst", "//MAPS"},
        {"keld, comment piped",
         "keld",
         {"a.mmp", "3"},
         INPUT_PIPE,
         "ABCDEF\n",
         "ZOBE_V.LOG",
         "a.mmp: ABCDEF\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_whole_file(study.dir / "x.lst", study.list_before);
        Program program(c.program, c.args, study.dir.path, server.display, c.input_kind, c.input,
                        study.environment("ON"));
        ASSERT_GT(program.pid, 0);
        // A window that cannot be opened ends the run with status 1 (the driver is named).
        EXPECT_EQ(program.wait_for_end(), 0) << program.err();
        const std::string err = program.err();
        EXPECT_EQ(err.find(LOOK_PROMPT), std::string::npos);
        EXPECT_EQ(err.find('\a'), std::string::npos) << "no bell for a wait that is not made";
        const std::string result = read_whole_file(study.dir / c.result_file);
        EXPECT_NE(result.find(c.result), std::string::npos) << result;
    }
}

// ZOBE_M at a terminal: the end screen says what it waits for once the list already holds the
// model-map file, so a run killed at the wait keeps its result and leaves nothing beside it.
TEST(LookWait, ZobeMHasReplacedItsListWhenItsEndScreenWaits)
{
    if (!on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    Study study;
    ASSERT_TRUE(study.make());
    Xvfb_Server server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    const int entries = zobe_test::count_entries(study.dir.path);

    Program program("zobe_m", {"x.lst"}, study.dir.path, server.display, INPUT_TERMINAL, "",
                    study.environment("ON"));
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.wait_for_error_text("\a")) << "status " << program.status << "\n"
                                                   << program.err();
    EXPECT_TRUE(has_maps(read_whole_file(study.dir / "x.lst")))
        << "the list is replaced before the bell and the wait";
    ASSERT_TRUE(program.wait_for_error_text(std::string("\n\a") + LOOK_PROMPT)) << program.err();
    EXPECT_FALSE(program.ended()) << "the end screen waits for a key at a terminal";
    kill(program.pid, SIGTERM);
    EXPECT_EQ(program.wait_for_end(), 128 + SIGTERM);
    EXPECT_TRUE(has_maps(read_whole_file(study.dir / "x.lst")));
    // out.txt and err.txt are the only new entries: no temporary is left.
    EXPECT_EQ(zobe_test::count_entries(study.dir.path), entries + 2);
}

// ZOBE_A and KELD at a terminal: each says in one line what it waits for, and one key goes on,
// typed at the terminal (ZOBE_A) or in the window (KELD); the keys after it reach the prompts.
TEST(LookWait, AtATerminalOneKeyInTheWindowOrHereGoesOn)
{
    if (!on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    Study study;
    ASSERT_TRUE(study.make());
    Xvfb_Server server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";

    {
        SCOPED_TRACE("zobe_a, a key at the terminal");
        Program program("zobe_a", {"study.lst"}, study.dir.path, server.display, INPUT_TERMINAL, "",
                        study.environment("ON"));
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(program.wait_for_error_text(RECOMPUTE_PROMPT)) << program.err();
        program.type("y");
        ASSERT_TRUE(program.wait_for_error_text(std::string("\n\a") + LOOK_PROMPT))
            << "status " << program.status << "\n"
            << program.err();
        EXPECT_FALSE(program.ended()) << "the end screen waits for a key at a terminal";
        program.type("q");
        EXPECT_EQ(program.wait_for_end(), 0) << program.err();
        EXPECT_NE(read_whole_file(study.dir / "study.lst").find("//MAPS"), std::string::npos);
    }
    if (!on_path("xdotool"))
        GTEST_SKIP() << "xdotool is not installed: the window key is not tried";
    {
        SCOPED_TRACE("keld, a key in the window");
        Program program("keld", {"a.mmp", "3"}, study.dir.path, server.display, INPUT_TERMINAL, "",
                        study.environment("ON"));
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(program.wait_for_error_text(std::string("\n") + LOOK_PROMPT))
            << "status " << program.status << "\n"
            << program.err();
        const std::string err = program.err();
        EXPECT_EQ(err.find('\a'), std::string::npos) << "KELD's view rings no bell";
        EXPECT_FALSE(program.ended()) << "the view waits for a key at a terminal";
        // The window may not be mapped yet when the prompt comes: the key is sent again until
        // the wait has ended. A second key reaches nobody: the window stops giving keys as it
        // is left.
        const std::string key = "DISPLAY=" + server.display + " xdotool key x >/dev/null 2>&1";
        while (program.err().find(COMMENT_PROMPT, err.size()) == std::string::npos &&
               !program.ended()) {
            EXPECT_EQ(std::system(key.c_str()), 0);
            program.drain();
            usleep(200000);
        }
        ASSERT_TRUE(program.wait_for_error_text(COMMENT_PROMPT, err.size())) << program.err();
        program.type("fine\r");
        EXPECT_EQ(program.wait_for_end(), 0) << program.err();
        EXPECT_EQ(read_whole_file(study.dir / "ZOBE_V.LOG"), "a.mmp: fine\r\n");
    }
}

// ---- batch runs: piped, ended and closed input, a reader that left, a held lock ------------

const char SHELL[] = "/bin/sh";
const char INPUT_ENDED[] = "\a\n\tERROR: Input ended while a key was expected.\n";
const char DISPLAY_OFF_BANNER[] = "ZOBE_M -- Hit <ENTER> to return to graphics --";

// Every file of the folder but the run's own output, name and bytes.
std::map<std::string, std::string> folder_files(const std::string &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != "out.txt" && name != "err.txt")
            files[name] = read_whole_file(entry.path().string());
    }
    return files;
}

// The names of the files made, changed or removed between the two looks, as "name name ...".
std::string files_touched(const std::map<std::string, std::string> &before,
                          const std::map<std::string, std::string> &after)
{
    std::string names;
    for (const auto &file : after) {
        const auto old = before.find(file.first);
        if (old == before.end() || old->second != file.second)
            names += file.first + " ";
    }
    for (const auto &file : before)
        if (!after.count(file.first))
            names += file.first + " ";
    return names;
}

// Fault guarded: at a display the polls of ZOBE_M (once per run, GRAPHICS=ON) and of ZOBE_A
// (while it computes) took keys from a piped standard input: a `while read` loop over
// recordings skipped every second one, and a piped Escape ended the run with nothing written
// (status 0). The polls take the window's keys only; the pipe's bytes are left whole to what
// reads after the program.
TEST(BatchInput, PipedBytesAreNoKeysForThePollsAtADisplay)
{
    if (!on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    Study study;
    ASSERT_TRUE(study.make());
    Xvfb_Server server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";

    const char *const then_the_rest = "; s=$?; cat > rest.txt; exit $s";
    const struct {
        const char *what;
        std::string script;
        const char *input;
        std::vector<std::string> with_maps;
        const char *rest;  // what the program left of its input, nullptr: not looked at
    } cases[] = {
        {"a while-read loop of zobe_m over three lists",
         "while read r; do \"$BIN/zobe_m\" \"$r\" || exit 1; done",
         "x.lst\ny.lst\nz.lst\n",
         {"x.lst", "y.lst", "z.lst"},
         nullptr},
        {"zobe_m, an Escape in the pipe",
         std::string("\"$BIN/zobe_m\" x.lst") + then_the_rest,
         "ab\x1b",
         {"x.lst"},
         "ab\x1b"},
        {"zobe_a, an Escape after its answer",
         std::string("\"$BIN/zobe_a\" study.lst") + then_the_rest,
         "yabc\n\x1b",
         {"study.lst"},
         "abc\n\x1b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *list : {"x.lst", "y.lst", "z.lst"})
            write_whole_file(study.dir / list, study.list_before);
        Program program(SHELL, {"-c", c.script}, study.dir.path, server.display, INPUT_PIPE,
                        c.input, study.environment("ON"));
        ASSERT_GT(program.pid, 0);
        EXPECT_EQ(program.wait_for_end(), 0) << program.err();
        for (const std::string &file : c.with_maps)
            EXPECT_TRUE(has_maps(read_whole_file(study.dir / file))) << file;
        if (c.rest) {
            EXPECT_EQ(read_whole_file(study.dir / "rest.txt"), c.rest);
        }
    }
}

// Fault guarded: with standard input closed the first file a program opened became its input
// (ZOBE_A's list lock answered its question with "//GEN", KELD logged the window's X protocol
// bytes as the comment or hung), and ZOBE_S's viewer at a display waited for window keys
// whatever the input was, so piped, ended and closed input hung it. A closed input is an ended
// one; the viewer takes piped bytes as its keys with a window too; at the end of input the first
// key needed ends the run (status 1) with every file as it was.
TEST(BatchInput, EndedOrClosedInputEndsAtTheFirstKeyNeeded)
{
    if (!on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    Study study;
    ASSERT_TRUE(study.make());
    Xvfb_Server server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";

    const std::vector<std::string> stats_args = {"a.mmp", "3", "v.txt"};
    const struct {
        const char *what;
        const char *program;
        std::vector<std::string> args;
        Input_Kind input_kind;
        const char *input;
        int status;
        const char *result_file;  // the one file a run of status 0 makes
    } cases[] = {
        {"zobe_a, input closed", "zobe_a", {"study.lst"}, INPUT_CLOSED, "", 1, nullptr},
        {"keld, input closed", "keld", {"a.mmp", "3"}, INPUT_CLOSED, "", 1, nullptr},
        {"zobe_s's viewer, input closed", "zobe_s", stats_args, INPUT_CLOSED, "", 1, nullptr},
        {"zobe_s's viewer, input at its end", "zobe_s", stats_args, INPUT_PIPE, "", 1, nullptr},
        {"zobe_s's viewer left with a piped q, then the rate", "zobe_s", stats_args, INPUT_PIPE,
         "q128\n", 0, "v.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove((study.dir / "v.txt").c_str());
        const std::map<std::string, std::string> before = folder_files(study.dir.path);
        Program program(c.program, c.args, study.dir.path, server.display, c.input_kind, c.input,
                        study.environment("ON"));
        ASSERT_GT(program.pid, 0);
        EXPECT_EQ(program.wait_for_end(), c.status) << program.err();
        const std::map<std::string, std::string> after = folder_files(study.dir.path);
        if (c.result_file) {
            const std::string row = read_whole_file(study.dir / c.result_file);
            EXPECT_NE(row.find("\r\na.mmp\t"), std::string::npos) << row;
        } else {
            EXPECT_NE(program.err().find(INPUT_ENDED), std::string::npos) << program.err();
        }
        EXPECT_EQ(files_touched(before, after),
                  c.result_file ? std::string(c.result_file) + " " : std::string());
    }
}

// Fault guarded: a reader of standard output that stopped early (`| grep -q Locfile`, `| head
// -n 1`) killed the program with SIGPIPE before it wrote its result. Standard output carries
// only status lines: the run writes its files and ends with its own status.
TEST(BatchInput, AReaderThatLeftEarlyCostsTheRunNothing)
{
    Study study;
    ASSERT_TRUE(study.make());
    const struct {
        const char *what;
        const char *program;
        std::vector<std::string> args;
        const char *result_file;
        const char *result;
    } cases[] = {
        {"zobe_m", "zobe_m", {"x.lst"}, "x.lst", "PROTOTYPES: 3"},
        {"zobe_s", "zobe_s", {"a.mmp", "3", "results.txt", "250"}, "results.txt", "\r\na.mmp\t"},
        {"zobe_i", "zobe_i", {"s0*.eeg", "i.lst", "4"}, "i.lst", "  s03.eeg\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Program program(c.program, c.args, study.dir.path, "", INPUT_PIPE, "",
                        study.environment("OFF"), OUTPUT_READER_GONE);
        ASSERT_GT(program.pid, 0);
        EXPECT_EQ(program.wait_for_end(), 0) << program.err();
        const std::string result = read_whole_file(study.dir / c.result_file);
        EXPECT_NE(result.find(c.result), std::string::npos) << result;
    }
}

// At a terminal ZOBE_M's poll still takes the user's keys: Enter (typed before the first run
// ends) switches the graphic display to text, and Escape then stops the run, the list as it was.
TEST(BatchInput, AtATerminalEnterSwitchesZobeMsDisplayAndEscapeStops)
{
    if (!on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    Study study;
    ASSERT_TRUE(study.make());
    Xvfb_Server server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";

    Program program("zobe_m", {"x.lst"}, study.dir.path, server.display, INPUT_TERMINAL, "\r\x1b",
                    study.environment("ON"));
    ASSERT_GT(program.pid, 0);
    EXPECT_EQ(program.wait_for_end(), 0) << program.err();
    EXPECT_NE(program.err().find(DISPLAY_OFF_BANNER), std::string::npos) << program.err();
    EXPECT_EQ(read_whole_file(study.dir / "x.lst"), study.list_before);
}

// Fault guarded: ZOBE_S (its table) and KELD (its log) waited for another run's lock without a
// word. Every wait for a held lock is said in one line, once; the run goes on when the lock is
// let go (here the test holds it as the other run would).
TEST(BatchInput, AWaitForAHeldTableOrLogIsSaidInOneLine)
{
    Study study;
    ASSERT_TRUE(study.make());
    zobe_test::Environment env = study.environment("OFF");
    env.push_back({"GRX20DRV", "memory"});
    const struct {
        const char *what;
        const char *program;
        std::vector<std::string> args;
        const char *input;
        const char *file;
    } cases[] = {
        {"zobe_s's table", "zobe_s", {"a.mmp", "3", "results.txt", "250"}, "", "results.txt"},
        {"keld's log", "keld", {"a.mmp", "3"}, "fine\n", "ZOBE_V.LOG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = study.dir / c.file;
        const std::string line =
            std::string("\tWaiting for another run to finish with ") + c.file + ".\n";
        write_whole_file(path, "");
        File_Lock held;
        ASSERT_EQ(Lock_File(&held, path.c_str(), FILE_LOCK_EXCLUSIVE, FILE_LOCK_TRY), RESULT_OK);
        Program program(c.program, c.args, study.dir.path, "", INPUT_PIPE, c.input, env);
        ASSERT_GT(program.pid, 0);
        const bool said = program.wait_for_error_text(line);
        Unlock_File(&held);
        ASSERT_TRUE(said) << program.err();
        EXPECT_EQ(program.wait_for_end(), 0) << program.err();
        const std::string err = program.err();
        EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << "said once";
        EXPECT_NE(read_whole_file(path), "");
    }
}

}  // namespace
