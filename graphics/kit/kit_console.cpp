// The kit's bridge to core's console and system layer: the window as a key source, the
// snapshot at every key wait, the wait of a screen that is only looked at, the window's close
// at exit, the file test of the snapshots, and the console's keys for the event waits without
// a window.
//
// The only kit file that includes core/console or core/system, so the rest of the kit knows
// the framebuffer and its backends alone. Owns one flag (the exit cleanup is registered) and
// the texts of the look wait; nothing here fails.
#include <cstdio>

#include "core/console.h"
#include "core/system.h"
#include "graphics/kit/kit_internal.h"

namespace {

const char LOOK_BELL[] = "\a";
const char LOOK_PROMPT[] = "\tHit any key in the window or here to continue...\n";

bool cleanup_registered = false;

// The console's window key source: the first key event of the queue. Polling is when the user
// looks at the screen, so the window is serviced and a changed screen snapshotted first.
int poll_window_key()
{
    Service_Kit();
    if (kit_screen.changed)
        Take_Kit_Snapshot(0);
    return Take_Kit_Key();
}

// A key wait shows the screen as the user sees it, also without a window.
void snapshot_at_key_wait()
{
    if (kit_screen.graphics && kit_screen.changed)
        Take_Kit_Snapshot(0);
}

}  // namespace

void Connect_Kit_Key_Wait()
{
    Set_Key_Wait_Hook(snapshot_at_key_wait);
}

void Connect_Kit_Window_Keys(int on)
{
    Set_Window_Key_Source(on ? poll_window_key : nullptr);
}

void Register_Kit_Exit_Cleanup()
{
    if (cleanup_registered)
        return;
    Add_Exit_Cleanup(Close_Kit);
    cleanup_registered = true;
}

int Kit_File_Exists(const char *path)
{
    return File_Exists(path);
}

int Read_Kit_Console_Key(int wait)
{
    if (!wait && !Key_Pressed())
        return -1;
    return Wait_For_Any_Key();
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
