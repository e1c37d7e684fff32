// The wait of a screen that is only looked at (ZOBE_M's and ZOBE_A's end screens, KELD's
// view) waits only while a window shows the screen and standard input is a terminal. The built
// programs run on the sdl driver under a virtual X server (Xvfb, started here on a free
// display): with piped or closed input they end by themselves and leave the piped bytes to the
// prompts after the wait; at a terminal (a pseudo-terminal made here) they say in one line what
// they wait for and go on after one key, typed at the terminal or in the window (xdotool).
// ZOBE_M has replaced its list before it waits, so a run killed there keeps its result. Skipped
// when Xvfb is not installed; the window key when xdotool is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/console.h"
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

// A built program started in the background in dir on the display, its standard output and
// error in dir/out.txt and dir/err.txt, env added to its environment (a value "" unsets). With
// INPUT_TERMINAL its standard input is a new pseudo-terminal whose other end the test writes to
// (type) and drains.
struct Program {
    pid_t pid = -1;
    int terminal = -1;  // the pseudo-terminal's other end
    std::string dir;
    int status = -1;

    Program(const std::string &name, const std::vector<std::string> &args,
            const std::string &folder, const std::string &display, Input_Kind kind,
            const std::string &input, const zobe_test::Environment &env)
        : dir(folder)
    {
        std::string slave_name;
        if (kind == INPUT_TERMINAL) {
            terminal = posix_openpt(O_RDWR | O_NOCTTY);
            if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
                return;
            slave_name = ptsname(terminal);
            fcntl(terminal, F_SETFL, O_NONBLOCK);
        }
        int in[2] = {-1, -1};
        if (kind == INPUT_PIPE && pipe(in) != 0)
            return;
        const std::string path = std::string(ZOBE_BIN_DIR) + "/" + name;
        // Made before the start, so no text of an earlier run is taken for this one's.
        int out = open((dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int err = open((dir + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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

}  // namespace
