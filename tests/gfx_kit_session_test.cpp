// The kit's session: GRX20DRV parsing (bounded, bad words ignored), the driver default, the
// memory driver's event script (and Escape when it is used up), the console's keys without a
// script, numbered snapshots (their folder made, their failures said), and the failed mode
// switch.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "child_process.h"
#include "core/console.h"
#include "core/exits.h"
#include "core/system.h"
#include "graphics/kit/kit.h"

namespace {

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void use_config(const std::string &config_text)
{
    setenv("GRX20DRV", config_text.c_str(), 1);
    Reset_Kit();
}

TEST(KitConfig, Grx20drvIsParsedWithBounds)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    struct {
        std::string config_text;
        int w, h, nc;
        const char *driver;
    } cases[] = {
        {"", 640, 480, 256, "memory"},
        {"memory gw 320 gh 200 nc 16", 320, 200, 16, "memory"},
        {"  memory\tgw 800   gh 600 ", 800, 600, 256, "memory"},
        {"memory gw 99999 gh abc nc 1", 640, 480, 256, "memory"},
        {"memory gw -5 gh 7 nc 257", 640, 480, 256, "memory"},
        {"memory gw 0x100 nc 34", 640, 480, 34, "memory"},
        {"sdl memory gw", 640, 480, 256, "memory"},
        {"vesa gw 1024 gh 768 nc 256", 1024, 768, 256, "memory"},
        {std::string(100000, 'x') + " gw 100", 640, 480, 256, "memory"},
    };
    for (auto &c : cases) {
        use_config(c.config_text);
        EXPECT_EQ(GrScreenX(), c.w) << c.config_text.substr(0, 40);
        EXPECT_EQ(GrScreenY(), c.h) << c.config_text.substr(0, 40);
        EXPECT_EQ(GrMaxX(), c.w - 1);
        EXPECT_EQ(GrNumColors(), c.nc) << c.config_text.substr(0, 40);
        EXPECT_STREQ(Get_Kit_Driver(), c.driver);
    }
}

TEST(KitConfig, SdlIsTheDefaultOnlyWithADisplay)
{
    unsetenv("GRX20DRV");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    Reset_Kit();
    EXPECT_STREQ(Get_Kit_Driver(), "memory");
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    Reset_Kit();
    EXPECT_STREQ(Get_Kit_Driver(), "sdl");
    unsetenv("WAYLAND_DISPLAY");
    setenv("DISPLAY", ":77", 1);
    Reset_Kit();
    EXPECT_STREQ(Get_Kit_Driver(), "sdl");
    use_config("memory");
    EXPECT_STREQ(Get_Kit_Driver(), "memory");
    unsetenv("DISPLAY");
}

TEST(KitEvents, ScriptEventsThenEscape)
{
    zobe_test::Temp_Dir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string script = dir / "events.txt";
    FILE *f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Lines of 254 characters are read whole; a longer one is skipped whole, never read as
    // the events its pieces would make ("key a" and "key b").
    const std::string longest = "key Tab" + std::string(254 - 7, ' ') + "\n";
    const std::string too_long = "key a" + std::string(250, ' ') + "key b\n";
    std::fputs(("key Escape\r\n"
                "# a comment\n"
                "\n"
                "key 0x14d\n" +
                longest + too_long +
                "click 10 20\n"
                "bogus 1 2\n"
                "key 0x999\n"
                "click 1\n"
                "release 10 20 right\n"
                "move 5 6\n"
                "key q\n"
                "key PgUp\n")
                   .c_str(),
               f);
    std::fclose(f);
    use_config("memory events " + script);
    GrSetMode(GR_default_graphics);
    struct {
        int flags, key, x, y, buttons;
    } expected[] = {
        {GR_EV_KEY, 27, 0, 0, 0},
        {GR_EV_KEY, 0x14d, 0, 0, 0},
        {GR_EV_KEY, '\t', 0, 0, 0},
        {GR_EV_LEFT_DOWN, 0, 10, 20, GR_BUTTON_LEFT},
        {GR_EV_RIGHT_UP, 0, 10, 20, 0},
        {GR_EV_MOTION, 0, 5, 6, 0},
        {GR_EV_KEY, 'q', 5, 6, 0},  // keys carry the last mouse position
        {GR_EV_KEY, 0x149, 5, 6, 0},
        {GR_EV_KEY, 27, 5, 6, 0},  // used up: Escape, again and again
        {GR_EV_KEY, 27, 5, 6, 0},
    };
    for (auto &e : expected) {
        GrMouseEvent ev;
        GrMouseGetEventT(GR_EV_ANY, &ev, -1);
        EXPECT_EQ(ev.flags, e.flags);
        EXPECT_EQ(ev.key, e.key);
        EXPECT_EQ(ev.x, e.x);
        EXPECT_EQ(ev.y, e.y);
        EXPECT_EQ(ev.buttons, e.buttons);
    }
    // a mask skips the events it does not take
    use_config("memory events " + script);
    GrMouseEvent ev;
    GrMouseGetEventT(GR_EV_BUTTON_DOWN, &ev, -1);
    EXPECT_EQ(ev.flags, GR_EV_LEFT_DOWN);
    GrMouseGetEventT(GR_EV_KEY, &ev, -1);
    EXPECT_EQ(ev.key, 'q');
}

TEST(KitEvents, NoScriptMeansEscape)
{
    Set_Key_Script("");  // an input that has ended
    use_config("memory");
    GrSetMode(GR_default_graphics);
    GrMouseEvent ev;
    GrMouseGetEventT(GR_EV_ANY, &ev, -1);
    EXPECT_EQ(ev.flags, GR_EV_KEY);
    EXPECT_EQ(ev.key, 27);
    use_config("memory events /nonexistent/events.txt");
    GrMouseGetEventT(GR_EV_ANY, &ev, -1);
    EXPECT_EQ(ev.key, 27);
    Clear_Key_Script();
}

// Without a script the memory driver's waits take the console's keys, as a prompt does, so a
// viewer can be driven from a pipe; a wait that does not take keys gets Escape at once.
TEST(KitEvents, NoScriptTakesTheConsoleKeysUntilTheInputEnds)
{
    Set_Key_Script("q\x1b[C.");
    use_config("memory");
    GrSetMode(GR_default_graphics);
    GrMouseEvent ev;
    GrMouseGetEventT(GR_EV_BUTTON_DOWN, &ev, -1);
    EXPECT_EQ(ev.key, 27);
    for (int key : {int('q'), KEY_EXTENDED + SCAN_RIGHT, int('.'), 27, 27}) {
        GrMouseGetEventT(GR_EV_ANY, &ev, -1);
        EXPECT_EQ(ev.flags, GR_EV_KEY);
        EXPECT_EQ(ev.key, key);
    }
    Clear_Key_Script();
}

// The console's keys at those waits, from an input that stays open: a timed wait takes only a
// key already waiting and otherwise returns at once, leaving the input to the next wait; a wait
// without limit waits for a key not typed yet (here one written a moment after it began).
// Faults guarded: a timed wait that blocked until a key came (for ever here: an alarm ends
// it), and a wait without limit that gave up at once.
TEST(KitEvents, OnlyAWaitWithoutLimitWaitsForAConsoleKey)
{
    auto r = zobe_test::run_in_child(
        [] {
            int keys[2];
            if (pipe(keys) != 0 || dup2(keys[0], 0) < 0)
                exit(2);
            Clear_Key_Script();
            use_config("memory");
            GrSetMode(GR_default_graphics);
            GrMouseEvent ev;
            alarm(10);  // far above a look at the input
            GrMouseGetEventT(GR_EV_ANY, &ev, 0);
            alarm(0);
            if (write(keys[1], "x", 1) != 1)
                exit(3);
            GrMouseGetEventT(GR_EV_ANY, &ev, 0);
            std::string seen = std::to_string(ev.key);
            std::thread typist([&] {
                usleep(200000);
                if (write(keys[1], "y", 1) != 1)
                    exit(4);
            });
            GrMouseGetEventT(GR_EV_ANY, &ev, -1);
            typist.join();
            seen += " " + std::to_string(ev.key);
            std::fputs(seen.c_str(), stdout);
            exit(0);
        },
        "");
    EXPECT_EQ(r.status, 0) << zobe_test::describe(r);
    EXPECT_EQ(r.out, "120 121");
}

TEST(KitSnapshots, NumberedAtWaitsLeavingAndExit)
{
    zobe_test::Temp_Dir temp;
    ASSERT_FALSE(temp.path.empty());
    const std::string &dir = temp.path;
    auto snap = [&](int n) {
        char name[32];
        std::snprintf(name, sizeof name, "/snap-%04d.png", n);
        return dir + name;
    };
    use_config("memory snap " + dir);
    GrSetMode(GR_default_graphics);
    GrFilledBox(10, 10, 20, 20, 4);
    GrMouseEvent ev;
    GrMouseGetEventT(GR_EV_ANY, &ev, -1);
    EXPECT_TRUE(exists(snap(1)));
    GrMouseGetEventT(GR_EV_ANY, &ev, -1);  // every event wait writes one
    EXPECT_TRUE(exists(snap(2)));
    GrSetMode(GR_default_text);  // nothing new since: none
    EXPECT_FALSE(exists(snap(3)));
    GrSetMode(GR_default_graphics);
    GrPlot(1, 1, 2);
    GrSetMode(GR_default_text);  // leaving graphics after a change
    EXPECT_TRUE(exists(snap(3)));
    // numbering goes on after files already there (an earlier program's)
    FILE *f = std::fopen(snap(4).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    GrSetMode(GR_default_graphics);
    GrPlot(1, 1, 2);
    Close_Kit();  // the exit cleanup
    EXPECT_TRUE(exists(snap(5)));
    EXPECT_FALSE(exists(snap(6)));
    EXPECT_EQ(std::string(Take_Kit_Snapshot(1)), snap(6));
    use_config("memory");
    EXPECT_EQ(std::string(Take_Kit_Snapshot(1)), "");
}

// Fault guarded: SIGTERM to a program waiting at its end screen with a window hung under load:
// the exit cleanup closed the window (and took the exit snapshot) from the signal handler, and
// the signal had landed inside SDL or Xlib. On a terminating signal the window is left to go
// with the process: the program dies of the signal, and no snapshot is taken in the handler.
TEST(KitSnapshots, ATerminatingSignalLeavesTheWindowToGoWithTheProcess)
{
    zobe_test::Temp_Dir temp;
    const std::string dir = temp.path;
    zobe_test::Child_Result r = zobe_test::run_in_child(
        [&] {
            Start_System_Services();
            use_config("memory snap " + dir);
            GrSetMode(GR_default_graphics);
            GrPlot(1, 1, 2);  // changed: an ordinary exit would save it
            raise(SIGTERM);
        },
        "", {{"HALT", ""}});
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_FALSE(exists(dir + "/snap-0001.png")) << "the window was handled in the handler";
    // An ordinary exit still closes the window and saves the changed screen.
    r = zobe_test::run_in_child(
        [&] {
            Start_System_Services();
            use_config("memory snap " + dir);
            GrSetMode(GR_default_graphics);
            GrPlot(1, 1, 2);
            Exit_Without_Wait(0);
        },
        "", {{"HALT", ""}});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(exists(dir + "/snap-0001.png"));
}

// Fault guarded: the kit's own lines ("No window ...", a snapshot that is not saved) were glued
// onto a prompt's open line ("recompute? [Y/n]\tNo window: ..."). They start a line of their own.
TEST(KitSnapshots, TheKitsLinesStartAfterAPromptsOpenLine)
{
    zobe_test::Temp_Dir temp;
    const std::string not_a_folder = temp / "file";
    zobe_test::write_whole_file(not_a_folder, "x");
    zobe_test::Child_Result r = zobe_test::run_in_child(
        [&] {
            Start_Console_Output();
            std::fputs("\trecompute? [Y/n]", stderr);
            use_config("memory snap " + not_a_folder);
            GrSetMode(GR_default_graphics);
            GrPlot(1, 1, 2);
            Take_Kit_Snapshot(1);
            std::fflush(stderr);
            _exit(0);
        },
        "", {{"HALT", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("\trecompute? [Y/n]\n\t", 0), 0u) << r.err;
}

// Fault guarded: "snap DIR" with DIR missing said "it is saved in DIR" and wrote nothing. The
// folder is made with its parents; a folder that cannot be made, or a snapshot that cannot be
// written (a file-size limit), is said once on standard error with the file and the cause, and
// nothing claims that the screen is saved where it is not.
TEST(KitSnapshots, AMissingFolderIsMadeAndAFailureIsSaidOnce)
{
    zobe_test::Temp_Dir temp;
    zobe_test::write_whole_file(temp / "file", "a file, no folder");
    const std::string not_shown = "\tNo window: the graphics screen is not shown; ";
    const struct {
        const char *what;
        std::string folder;
        long size_limit;  // 0: none; 500 bytes hold the messages, never a 640 x 480 PNG
        std::string told;
        bool saved;
    } cases[] = {
        {"missing with its parent", temp / "new/deep", 0,
         not_shown + "it is saved in " + temp / "new/deep" + ".\n", true},
        {"under a file", temp / "file/deep", 0,
         "\tThe screen is not saved as " + temp / "file/deep/snap-0001.png" +
             ": Not a directory.\n" + not_shown + "it is not saved.\n",
         false},
        {"not written", temp / "limited", 500,
         not_shown + "it is saved in " + temp / "limited" + ".\n\tThe screen is not saved as " +
             temp / "limited/snap-0001.png" + ": File too large.\n",
         false},
    };
    for (const auto &c : cases) {
        zobe_test::Child_Result r = zobe_test::run_in_child(
            [&] {
                if (c.size_limit > 0) {
                    signal(SIGXFSZ, SIG_IGN);
                    struct rlimit limit = {(rlim_t)c.size_limit, (rlim_t)c.size_limit};
                    setrlimit(RLIMIT_FSIZE, &limit);
                }
                use_config("memory snap " + c.folder);
                for (int twice = 0; twice < 2; ++twice) {  // the second failure is not said
                    GrSetMode(GR_default_graphics);
                    GrFilledBox(10, 10, 20 + twice, 20, 4);
                    GrSetMode(GR_default_text);
                }
                _exit(0);
            },
            "", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, c.told) << c.what;
        EXPECT_EQ(exists(c.folder + "/snap-0001.png"), c.saved) << c.what;
        EXPECT_EQ(exists(c.folder + "/snap-0002.png"), c.saved) << c.what;
    }
}

// Fault guarded: a DISPLAY naming no running server ended every drawing program with status 1
// and the display libraries' noise. When the display chose the window, the screen is kept in
// memory with one line saying so; the memory driver says once that nothing is shown.
TEST(KitMode, UnreachableDisplayFallsBackToTheMemoryScreen)
{
    const struct {
        const char *display;
        const char *config_text;
        std::string told;
    } cases[] = {
        {":4077", "", "\tNo window on the display :4077 ("},
        {"", "memory",
         "\tNo window: the graphics screen is not shown; GRX20DRV \"snap DIR\" saves "
         "it in DIR.\n"},
    };
    for (const auto &c : cases) {
        zobe_test::Child_Result r = zobe_test::run_in_child(
            [&] {
                use_config(c.config_text);
                GrSetMode(GR_default_graphics);
                GrPlot(1, 1, 2);
                GrSetMode(GR_default_text);
                GrSetMode(GR_default_graphics);  // said once
                std::fprintf(stderr, "driver %s shown %d\n", Get_Kit_Driver(), Is_Screen_Shown());
                _exit(0);  // the display libraries keep what they took (a leak report is theirs)
            },
            "", {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
        EXPECT_EQ(r.status, 0) << c.display << "\n" << r.err;
        EXPECT_EQ(r.err.find(c.told), 0u) << r.err;
        EXPECT_EQ(r.err.find("\t", 1), std::string::npos) << r.err;  // one line only
        EXPECT_NE(r.err.find("the graphics screen is not shown"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\ndriver memory shown 0\n"), std::string::npos) << r.err;
    }
}

TEST(KitModeDeathTest, FailedModeSwitchEndsWithStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DISPLAY", ":4077", 1);
            use_config("sdl");
            GrSetMode(GR_default_graphics);
        },
        testing::ExitedWithCode(1), "GrSetMode: ");
    unsetenv("DISPLAY");
}

}  // namespace
