// Fatal exits, the program banner and the line a run says when it waits for a held lock.
//
// A fatal end writes its fixed message to standard error, waits for a key when HALT asks for
// it, runs the exit cleanups (terminal, window, unfinished temporaries, the line end after a
// text left mid-line) and ends with status 1; Exit_Without_Wait, the end of those that must not
// wait, runs only the cleanups. One end at a time (Begin_Program_End): a thread that comes to
// an end while another thread ends the program ends only itself. The messages go through the
// console's output (core/console), which keeps standard output ahead of them. No state; HALT is
// read at the moment of exit. The caller's formats are expanded here by a tiny %s-only
// formatter, so no outside text ever reaches printf as a format.
#include "core/exits.h"

#include "core/console.h"
#include "core/system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

const char HALT_PROMPT[] = "\tHit any key to continue...\n";
const char NO_MEMORY[] = "\a\n\tERROR: Cannot allocate enough memory.\n";
const char NO_MEMORY_FOR[] = "\a\n\tERROR: Cannot allocate enough memory for %s.\n";
const char CANNOT_READ[] = "\a\n\tERROR: Cannot read file %s.\n";
const char WITH_ERROR[] = "\a\n\tERROR: %s.\n";
const char MESSAGE_START[] = "\a\n\t";
const char ERROR_START[] = "\a\n\tERROR: ";
const char CANNOT_OPEN[] = "\a\n\tERROR: Cannot open file %s.\n";
const char CANNOT_WRITE[] = "\a\n\tERROR: Cannot write file %s.\n";
const char BANNER_SECOND_LINE[] = "Ostrevan";
const char CAUSE_LINE[] = "\t%s\n";
const char LOCK_WAIT[] = "\tWaiting for another run to finish with %s.\n";
const char WRITE_CAUSE_START[] = " could not be written (";
const char WRITE_CAUSE_END[] = ")";

bool halt_requested()
{
    const char *halt = getenv("HALT");
    return halt && strncasecmp(halt, "TRUE", 4) == 0;
}

// Writes format to standard error with each "%s" replaced by the next argument and "%%" by
// "%"; any other '%' is written as it stands.
void write_formatted(const char *format, const char *const *args, int n_args)
{
    int next = 0;
    for (const char *p = format ? format : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            const char *a = next < n_args ? args[next] : nullptr;
            ++next;
            fputs(a ? a : "(null)", stderr);
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            fputc('%', stderr);
            ++p;
        } else {
            fputc(*p, stderr);
        }
    }
}

[[noreturn]] void fail_with(const char *format, const char *argument)
{
    Begin_Program_End();
    Start_Console_Output();
    const char *args[1] = {argument};
    write_formatted(format, args, 1);
    Exit_Program(1);
}

}  // namespace

void Exit_Without_Wait(int code)
{
    Begin_Program_End();
    fflush(stdout);
    Run_Exit_Cleanups();
    Leave_Process(code);
}

void Exit_Program(int code)
{
    Begin_Program_End();
    if (halt_requested()) {
        End_Open_Line();
        fputs(HALT_PROMPT, stderr);
        fflush(stderr);
        // At the end of a non-terminal input there is no key to wait for, and nobody at a
        // window either: only a terminal's user is waited for there.
        if (!Is_Terminal_Input())
            Set_Window_Key_Source(nullptr);
        Wait_For_Any_Key();
    }
    Exit_Without_Wait(code);
}

void Exit_No_Memory()
{
    Begin_Program_End();
    Start_Console_Output();
    fputs(NO_MEMORY, stderr);
    Exit_Program(1);
}

void Exit_No_Memory_For(const char *what)
{
    fail_with(NO_MEMORY_FOR, what);
}

void Exit_Cannot_Read(const char *path)
{
    fail_with(CANNOT_READ, path);
}

void Exit_With_Error(const char *message)
{
    fail_with(WITH_ERROR, message);
}

void Exit_With_Message(const char *format, const char *argument)
{
    Begin_Program_End();
    Start_Console_Output();
    fputs(MESSAGE_START, stderr);
    fail_with(format, argument);
}

void Exit_With_Error_Format(const char *format, const char *a, const char *b)
{
    Begin_Program_End();
    Start_Console_Output();
    fputs(ERROR_START, stderr);
    const char *args[2] = {a, b};
    write_formatted(format, args, 2);
    Exit_Program(1);
}

void Exit_Cannot_Open(const char *path)
{
    fail_with(CANNOT_OPEN, path);
}

void Exit_Cannot_Write(const char *path)
{
    fail_with(CANNOT_WRITE, path);
}

void Exit_Cannot_Write(const char *path, int cause)
{
    Begin_Program_End();
    if (cause != 0) {
        const std::string name = path ? path : "(null)";
        Print_Cause_Line(
            (name + WRITE_CAUSE_START + std::strerror(cause) + WRITE_CAUSE_END).c_str());
    }
    Exit_Cannot_Write(path);
}

void Print_Cause_Line(const char *text)
{
    Start_Console_Output();
    End_Open_Line();
    fprintf(stderr, CAUSE_LINE, text);
}

void Print_Lock_Wait(const char *path)
{
    Start_Console_Output();
    End_Open_Line();  // a prompt answered without echo leaves its line open
    fprintf(stderr, LOCK_WAIT, path);
}

void Print_Banner(const char *title)
{
    Start_Console_Output();
    Set_Lock_Wait_Notice(Print_Lock_Wait);
    fprintf(stderr, "%s\n", title);
    fprintf(stdout, "%s\n", BANNER_SECOND_LINE);
    fflush(stdout);
}
