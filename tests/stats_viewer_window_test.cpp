// ZOBE_S's viewer in a real window: the built program on the sdl driver under a virtual X
// server (Xvfb, started here on a free display), driven by xdotool (a click in the curve
// column, Right, comma, q) while its standard input is a terminal; the server's screen,
// captured with ImageMagick's import, must equal the memory driver's snapshot of the same events
// pixel for pixel, and the run must end with its row. Skipped when Xvfb, xdotool or import is
// not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "kit_fixture.h"
#include "xvfb_server.h"

namespace {

using zobe_test::on_path;
using zobe_test::Xvfb_Server;

using zobe_test::read_png;
using zobe_test::read_whole_file;
using zobe_test::Temp_Dir;
using zobe_test::write_whole_file;

const char MONTAGE[] = "//LAYOUT\nCHANNELS 3\nFORMAT 2 x 2\nASSIGN #0 #1 #2\n";
const char MODEL_MAPS[] = "//GENERAL\n TOTAL_MAPS: 2\n TOTAL_FILES: 1\n//FILES\n peaks.eeg\n"
                          "//MAPS\n PROTOTYPES: 2\n 1 -1 0\n 1 1 -2\n";
// Peaks at frame 4 (map 0) and frame 9 (map 1) of 12 frames.
const char PEAKS[] = "1 -1 0\n1 -1 0\n1 -1 0\n1 -1 0\n5 -5 0\n1 -1 0\n"
                     "1 -1 0\n1 -1 0\n1 -1 0\n5 5 -10\n1 -1 0\n1 -1 0\n";
// Where the click lands: frame 7 of 12 in the curve column of a 640 x 480 screen (the column
// runs from pixel 126 to 634 with two model maps), in the middle of the rows.
const int CLICK_X = 126 + (634 - 126) * 75 / 120, CLICK_Y = 240;

// zobe_s started in the background with a pseudo-terminal as its standard input: the viewer of
// a window takes the window's keys then (piped bytes would be its keys), and the sampling rate
// is typed at the terminal once the viewer is left.
struct Program {
    pid_t pid = -1;
    int terminal = -1;  // the pseudo-terminal's other end
    std::string dir;
    bool reaped = false;

    Program(const std::string &folder, const std::string &display) : dir(folder)
    {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
            return;
        const std::string slave_name = ptsname(terminal);
        fcntl(terminal, F_SETFL, O_NONBLOCK);
        pid = fork();
        if (pid == 0) {
            setsid();  // the pseudo-terminal becomes the controlling terminal
            int slave = open(slave_name.c_str(), O_RDWR);
            dup2(slave, 0);
            close(slave);
            close(terminal);
            int out = open((dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(out, 2);
            if (chdir(dir.c_str()) != 0)
                _exit(98);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("LOCFILE", "montage.loc", 1);
            setenv("GRX20DRV", "sdl gw 640 gh 480", 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("HALT");
            // In a sanitizer build: the system libraries under SDL keep allocations for the
            // life of a process, which the leak checker would blame on the program.
            const char *asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS",
                   ((asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0").c_str(),
                   1);
            alarm(zobe_test::CHILD_ALARM_SECONDS);
            std::string path = std::string(ZOBE_BIN_DIR) + "/zobe_s";
            execl(path.c_str(), path.c_str(), "m.lst", "2", "t.txt", (char *)nullptr);
            _exit(97);
        }
    }
    ~Program()
    {
        if (pid > 0 && !reaped) {  // a test that stopped early leaves no program behind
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
    // Waits until the program's output holds text (true), or WAIT_SECONDS have passed.
    bool wait_for_text(const std::string &text)
    {
        for (zobe_test::Deadline end(zobe_test::WAIT_SECONDS); !end.passed();) {
            drain();
            if (read_whole_file(dir + "/out.txt").find(text) != std::string::npos)
                return true;
            usleep(100000);
        }
        return false;
    }
    void type(const std::string &bytes)
    {
        if (write(terminal, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
            ADD_FAILURE() << "cannot type at the terminal";
    }
    // The exit status, or -1 when it has not ended in WAIT_SECONDS (then it is killed).
    int wait_for_end()
    {
        int status = 0;
        for (zobe_test::Deadline end(zobe_test::WAIT_SECONDS); !end.passed();) {
            drain();
            if (waitpid(pid, &status, WNOHANG) == pid) {
                reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(100000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        reaped = true;
        return -1;
    }
};

// Captures the server's screen until it equals the picture or WAIT_SECONDS have passed;
// returns the number of differing bytes of the last capture.
size_t capture_until_equal(const std::string &display, const std::string &shot,
                           const std::vector<unsigned char> &expected)
{
    const std::string cmd =
        "import -display " + display + " -window root PNG24:'" + shot + "' 2>/dev/null";
    size_t mismatches = expected.size();
    for (zobe_test::Deadline end(zobe_test::WAIT_SECONDS); mismatches && !end.passed();) {
        usleep(100000);
        if (std::system(cmd.c_str()) != 0)
            continue;
        std::vector<unsigned char> got;
        int w = 0, h = 0;
        if (!read_png(shot, &got, &w, &h) || got.size() != expected.size())
            continue;
        mismatches = 0;
        for (size_t i = 0; i < got.size(); ++i)
            mismatches += got[i] != expected[i];
    }
    return mismatches;
}

bool xdotool(const std::string &display, const std::string &args)
{
    return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0 && !display.empty();
}

TEST(StatsViewerWindow, XdotoolDrivesTheWindowAsTheScriptDrivesTheMemoryScreen)
{
    for (const char *tool : {"Xvfb", "xdotool", "import"})
        if (!on_path(tool))
            GTEST_SKIP() << tool << " is not installed";
    Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    write_whole_file(dir / "montage.loc", MONTAGE);
    write_whole_file(dir / "m.lst", MODEL_MAPS);
    write_whole_file(dir / "peaks.eeg", PEAKS);

    // The memory driver's pictures: at the first wait, and after the click, Right and comma.
    const std::string click = std::to_string(CLICK_X) + " " + std::to_string(CLICK_Y);
    write_whole_file(dir / "events.txt", "click " + click + "\nkey Right\nkey ,\nkey q\n");
    ASSERT_EQ(mkdir((dir / "snap").c_str(), 0700), 0);
    zobe_test::Child_Result memory =
        zobe_test::run_program("zobe_s", {"m.lst", "2", "t.txt"}, dir.path, "100\n",
                               {{"HALT", ""},
                                {"LOCFILE", "montage.loc"},
                                {"GRX20DRV", "memory gw 640 gh 480 snap " + (dir / "snap") +
                                                 " events " + (dir / "events.txt")}});
    ASSERT_EQ(memory.status, 0) << memory.err;
    const std::string memory_table = read_whole_file(dir / "t.txt");
    std::remove((dir / "t.txt").c_str());
    std::vector<unsigned char> first, last;
    int w = 0, h = 0;
    ASSERT_TRUE(read_png(dir / "snap/snap-0001.png", &first, &w, &h));
    ASSERT_TRUE(read_png(dir / "snap/snap-0004.png", &last, &w, &h));
    ASSERT_NE(first, last);

    Xvfb_Server server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    const std::string display = server.display;
    setenv("DISPLAY", display.c_str(), 1);  // for xdotool and import
    Program program(dir.path, display);
    ASSERT_GT(program.pid, 0);
    EXPECT_EQ(capture_until_equal(display, dir / "window.png", first), 0u)
        << "the window at the start";
    EXPECT_TRUE(xdotool(display, "mousemove " + click + " click 1"));
    EXPECT_TRUE(xdotool(display, "key Right"));
    EXPECT_TRUE(xdotool(display, "key comma"));
    EXPECT_EQ(capture_until_equal(display, dir / "window.png", last), 0u)
        << "the window after the click, Right and comma";
    EXPECT_TRUE(xdotool(display, "key q"));
    EXPECT_TRUE(program.wait_for_text("Enter sampling rate: ")) << read_whole_file(dir / "out.txt");
    program.type("100\r");
    EXPECT_EQ(program.wait_for_end(), 0) << read_whole_file(dir / "out.txt");
    unsetenv("DISPLAY");
    EXPECT_EQ(read_whole_file(dir / "t.txt"), memory_table);
}

}  // namespace
