// Console messages and fatal exits, and the program banner.
//
// The fatal ends that report on standard error: a fixed message, the HALT wait when asked for,
// the exit cleanups, then status 1 (every Exit_* below but Exit_Without_Wait). The ends that
// never wait say their own line first and leave through Exit_Without_Wait: Escape (status 0),
// ZOBE_M's start-up and short-file errors, the palette reader's and the library's
// out-of-memory notices on standard output, ZOBE_I's pattern that matches nothing on standard
// error, a graphics mode that cannot be set; the end of input where a key was needed leaves
// from core/console without a wait as well. None of them returns. They may be called on any
// thread: the first to end the program does; another thread that then comes to an end ends
// only itself. Formats passed by callers are string literals only.
#ifndef ZOBE_CORE_EXITS_H
#define ZOBE_CORE_EXITS_H

[[noreturn]] void Exit_Program(int code);
// The other ends (out-of-memory notices, failed mode switch): the exit cleanups, no HALT wait.
[[noreturn]] void Exit_Without_Wait(int code);
[[noreturn]] void Exit_No_Memory();
[[noreturn]] void Exit_No_Memory_For(const char *what);
[[noreturn]] void Exit_Cannot_Read(const char *path);
[[noreturn]] void Exit_With_Error(const char *message);
[[noreturn]] void Exit_With_Message(const char *format, const char *argument);
[[noreturn]] void Exit_With_Error_Format(const char *format, const char *a, const char *b);
[[noreturn]] void Exit_Cannot_Open(const char *path);
// A file that could not be written whole (the writer left it as it was).
[[noreturn]] void Exit_Cannot_Write(const char *path);
// The same after a cause line saying why: "<path> could not be written (<strerror(cause)>)",
// cause the errno of the step that failed (a write, the sync, the rename); 0 prints none.
[[noreturn]] void Exit_Cannot_Write(const char *path, int cause);

// The cause of the fatal message that follows, as one line "\t<text>\n" on standard error
// (after a line end when the cursor stands mid-line). The message keeps its own text.
void Print_Cause_Line(const char *text);

// The one line of a run that waits for a file another run holds locked (a study list, a
// result table, the viewer log), on standard error, starting a line of its own.
void Print_Lock_Wait(const char *path);

// Title on standard error, "Ostrevan" on standard output. Starts the console's output and
// core/system's services (exit hooks, signals, the standard descriptors) for the program, and
// has every wait for a held lock told by Print_Lock_Wait.
void Print_Banner(const char *title);

#endif
