// The kit's bridge to the core: the window as the console's key source, the snapshot at every
// key wait, the wait of a screen that is only looked at, the window's close at exit, the
// console's keys for the event waits without a window, the event script's file and the end of
// the program when a window cannot be opened.
//
// The only kit file that includes a core header, so the rest of the kit knows the framebuffer
// and its backends alone; it also holds the kit's key codes to the console's and its results to
// the core's result codes. Owns one flag (the
// exit cleanup is registered) and the texts of the look wait; nothing here fails.
#include <cstdio>

#include "core/console.h"
#include "core/exits.h"
#include "core/keys.h"
#include "core/result.h"
#include "core/system.h"
#include "core/textfile.h"
#include "graphics/kit/kit_internal.h"

namespace {

const char LOOK_BELL[] = "\a";
const char LOOK_PROMPT[] = "\tHit any key in the window or here to continue...\n";

bool cleanup_registered = false;

// The kit's events carry the console's key codes: a key read from the window is the key typed
// at the terminal. Each kit code beside the console's.
constexpr int KEY_CODE_PAIRS[][2] = {
    {GR_EXTENDED_KEY, KEY_EXTENDED},  {KIT_KEY_ABSENT, KEY_ABSENT},
    {KIT_KEY_CTRL_A, KEY_CTRL_A},     {KIT_KEY_BACKSPACE, KEY_BACKSPACE},
    {KIT_KEY_TAB, KEY_TAB},           {KIT_KEY_ENTER, KEY_ENTER},
    {KIT_KEY_ESCAPE, KEY_ESCAPE},     {KIT_KEY_SPACE, KEY_SPACE},
    {KIT_SCAN_F1, SCAN_F1},           {KIT_SCAN_F2, SCAN_F2},
    {KIT_SCAN_F3, SCAN_F3},           {KIT_SCAN_F4, SCAN_F4},
    {KIT_SCAN_F5, SCAN_F5},           {KIT_SCAN_F6, SCAN_F6},
    {KIT_SCAN_F7, SCAN_F7},           {KIT_SCAN_F8, SCAN_F8},
    {KIT_SCAN_F9, SCAN_F9},           {KIT_SCAN_F10, SCAN_F10},
    {KIT_SCAN_HOME, SCAN_HOME},       {KIT_SCAN_UP, SCAN_UP},
    {KIT_SCAN_PAGE_UP, SCAN_PAGE_UP}, {KIT_SCAN_LEFT, SCAN_LEFT},
    {KIT_SCAN_RIGHT, SCAN_RIGHT},     {KIT_SCAN_END, SCAN_END},
    {KIT_SCAN_DOWN, SCAN_DOWN},       {KIT_SCAN_PAGE_DOWN, SCAN_PAGE_DOWN},
    {KIT_SCAN_INSERT, SCAN_INSERT},   {KIT_SCAN_DELETE, SCAN_DELETE},
};
// The kit's results are the suite's result codes (core/result.h): each beside the core's.
constexpr int RESULT_CODE_PAIRS[][2] = {
    {KIT_OK, RESULT_OK},
    {KIT_CANNOT_OPEN, RESULT_CANNOT_OPEN},
    {KIT_CANNOT_WRITE, RESULT_CANNOT_WRITE},
    {KIT_NO_FOLDER, RESULT_OWN_CAUSES},
};
template <size_t N>
constexpr bool codes_agree(const int (&pairs)[N][2])
{
    for (const auto &pair : pairs)
        if (pair[0] != pair[1])
            return false;
    return true;
}
static_assert(codes_agree(KEY_CODE_PAIRS), "the kit's key codes are the console's");
static_assert(codes_agree(RESULT_CODE_PAIRS), "the kit's results are the core's result codes");

// A key wait shows the screen as the user sees it, also without a window.
void snapshot_at_key_wait()
{
    if (kit_screen.graphics && kit_screen.changed)
        Take_Kit_Snapshot(0);
}

void (*kit_cleanup)() = nullptr;

// The window goes with the process on a terminating signal: the signal may have landed inside
// SDL or Xlib, whose locks a teardown (or a snapshot's allocations) from the handler would wait
// on for ever, and the X server closes a window whose client has gone.
void run_kit_cleanup()
{
    if (kit_cleanup && !In_Terminating_Signal())
        kit_cleanup();
}

}  // namespace

void Connect_Kit_Key_Wait()
{
    Set_Key_Wait_Hook(snapshot_at_key_wait);
}

void Connect_Kit_Messages()
{
    kit_screen.end_open_line = End_Open_Line;
}

void Connect_Kit_Window_Keys(int (*poll)())
{
    Set_Window_Key_Source(poll);
}

void Register_Kit_Exit_Cleanup(void (*cleanup)())
{
    if (cleanup_registered)
        return;
    kit_cleanup = cleanup;
    Add_Exit_Cleanup(run_kit_cleanup);
    cleanup_registered = true;
}

int Read_Kit_Console_Key(int wait)
{
    if (!wait && !Key_Pressed())
        return KIT_KEY_ABSENT;
    return Wait_For_Any_Key();
}

int Is_Kit_Console_Terminal()
{
    return Is_Terminal_Input();
}

FILE *Open_Kit_Text_File(const char *path)
{
    return Open_Text_File(path, "r");
}

void Exit_Kit(int status)
{
    Exit_Without_Wait(status);
}

int Wait_For_Look(int ring)
{
    // Without a window there is nothing to look at; without a terminal nobody is there to
    // answer, and the bytes of a pipe are the answers to the prompts that follow.
    if (!Is_Screen_Shown() || !Is_Terminal_Input())
        return 0;
    End_Open_Line();  // a prompt answered without echo leaves its line open
    if (ring)
        std::fputs(LOOK_BELL, stderr);
    std::fputs(LOOK_PROMPT, stderr);
    Wait_For_Any_Key();
    return 1;
}
