// The sdl driver in a real window: a drawing shown under a virtual X server (Xvfb, started
// here on a free display), captured from the server with ImageMagick's import, must equal the
// memory driver's snapshot of the same drawing pixel for pixel. Skipped only when Xvfb is
// not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "graphics/device.h"
#include "graphics/draw_state.h"
#include "graphics/kit/kit.h"
#include "graphics/primitives.h"
#include "graphics/screen_text.h"
#include "kit_fixture.h"
#include "xvfb_server.h"

namespace {

using zobe_test::on_path;
using zobe_test::read_png;
using zobe_test::Xvfb_Server;

// A drawing that touches every kind of primitive and a changed palette cell.
void draw_scene()
{
    drawing_state = Drawing_State();
    Init_Graphics(18, "*.fon");
    GrSetColor(20, 250, 120, 10);
    GrSetColor(21, 30, 200, 140);
    Set_Viewport(20, 20, 619, 459);
    Set_World(0, 0, 100, 100);
    Set_Background(1);
    Fill_Box_World(5, 60, 30, 25, 14, 7);
    Fill_Box_World(35, 60, 30, 25, 20, 1);
    Set_Fill_Style(1, 21);
    Draw_Pie(450, 300, 0, 120, 80, 1);
    Set_Fill_Style(1, 12);
    Draw_Pie(450, 300, 121, 360, 80, 1);
    for (int style = 0; style < 4; ++style) {
        Set_Line_Style(style, 1);
        Set_Colour(10 + style);
        Move_To_World(5, 50 - 8 * style);
        Draw_Line_To_World(60, 55 - 8 * style);
    }
    Set_Line_Style(0, 1);
    Set_Colour(15);
    Set_Background(4);
    Set_Text_Align(1, 1);
    Set_Text_Style(0, 0, 16, 16);
    Draw_Text_At(300, 40, "Kit window test");
    GrTextXY(30, 440, "pc8x14 text", 15, 2);
    GrFilledEllipse(560, 80, 40, 25, 13);
}

// The child's half: draws the scene in the sdl driver on the given display and captures the
// X server's screen until it equals the expected picture. Returns 0 on a match.
int show_and_capture(const std::string &display, const std::string &dir,
                     const std::vector<unsigned char> &expected, int w, int h)
{
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("GRX20DRV");  // the default with a display: sdl
    Reset_Kit();
    if (std::strcmp(Get_Kit_Driver(), "sdl") != 0)
        return 2;
    draw_scene();
    // the window may take a moment to be mapped: capture until it matches or time runs out
    std::string shot = dir + "/window.png";
    std::string cmd = "import -display " + display + " -window root PNG24:'" + shot + "'";
    std::vector<unsigned char> got;
    size_t mismatches = expected.size();
    for (zobe_test::Deadline end(zobe_test::WAIT_SECONDS); mismatches && !end.passed();) {
        Present_Kit();
        usleep(100000);
        Present_Kit();
        if (std::system(cmd.c_str()) != 0)
            continue;
        int gw, gh;
        if (!read_png(shot, &got, &gw, &gh) || gw != w || gh != h)
            continue;
        mismatches = 0;
        for (size_t i = 0; i < got.size(); ++i)
            mismatches += got[i] != expected[i];
    }
    std::fprintf(stderr, "window capture: %zu differing bytes\n", mismatches);
    GrSetMode(GR_default_text);
    Close_Kit();
    return mismatches ? 1 : 0;
}

TEST(KitWindow, SdlWindowShowsWhatTheMemorySnapshotHolds)
{
    if (!on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(on_path("import")) << "ImageMagick's import is needed";
    zobe_test::Temp_Dir snapshots;
    ASSERT_FALSE(snapshots.path.empty());
    const std::string dir = snapshots.path;

    // the memory driver's snapshot
    setenv("GRX20DRV", ("memory snap " + dir).c_str(), 1);
    Reset_Kit();
    draw_scene();
    std::string snapshot = Take_Kit_Snapshot(1);
    ASSERT_EQ(snapshot, dir + "/snap-0001.png");
    std::vector<unsigned char> expected;
    int w, h;
    ASSERT_TRUE(read_png(snapshot, &expected, &w, &h));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);

    Xvfb_Server server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    const std::string display = server.display;

    // The window half runs in a child that ends with _exit: the system libraries under SDL
    // keep allocations for the life of a process, which a leak checker would blame on us.
    pid_t child = fork();
    if (child == 0)
        _exit(show_and_capture(display, dir, expected, w, h));
    int status = 0;
    // The child gives up on its own after WAIT_SECONDS and one capture more.
    for (zobe_test::Deadline end(2 * zobe_test::WAIT_SECONDS);
         !end.passed() && waitpid(child, &status, WNOHANG) == 0;)
        usleep(100000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "the window half did not finish";
    }
    server.stop();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: pixels differ, 2: not the sdl driver";
}

}  // namespace
