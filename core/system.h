// System services: exit cleanups and signals, directory search, file existence and locks, the
// clock, pauses and environment settings.
//
// Owns the list of exit cleanups, the terminal hooks and the exit seam. The cleanups
// run on every exit path (fatal exits, Escape, normal return, terminating signals). The
// terminal's mode belongs to core/console, which hands its restore to this layer, so the
// console depends on the system and never the reverse. Nothing here fails loudly; lookups
// report by their results.
#ifndef ZOBE_CORE_SYSTEM_H
#define ZOBE_CORE_SYSTEM_H

#include <string>
#include <vector>

// Installs the exit hooks: the cleanups at exit and on the terminating signals (SIGABRT
// included), the terminal restore on a crash, and SIGXFSZ ignored so that a write past the
// file-size limit fails (EFBIG) instead of killing the process. Idempotent; every program calls
// it at its start (through the banner), and the first Add_Exit_Cleanup does too.
void Start_System_Services();

// Run before the process ends on every exit path (fatal exits, Escape, normal return):
// the kit closes its window, the writers remove unfinished temporary files. Last in, first run.
void Add_Exit_Cleanup(void (*fn)());
void Run_Exit_Cleanups();  // idempotent; also restores the terminal
// 1 while the cleanups run from a terminating signal: a cleanup may then only set flags (no
// locks, no waits), since the process ends right after them.
int In_Terminating_Signal();
// Holds the terminating signals the exit hooks handle, so that a step which creates, renames or
// removes a file and records that in a cleanup's state is done whole before a cleanup can run;
// a signal that arrives meanwhile is delivered at the release. Holds nest. They apply to the
// calling thread: the suite's worker threads live only inside a computation, never while a
// file is created.
void Hold_Exit_Signals();
void Release_Exit_Signals();

// Ends the process with code; the caller has run the exit cleanups. Every end of the suite
// passes here. Test seam: a fuzz harness sets a seam that takes the end instead (it must not
// return: it throws back to the harness, so one process reads input after input); the product
// never sets one and exits.
[[noreturn]] void Leave_Process(int code);
void Set_Exit_Seam(void (*seam)(int code));  // nullptr: exit again

// Called by the console when it takes the terminal. restore puts the terminal back: after the
// cleanups on every Run_Exit_Cleanups (so at exit and on terminating signals too) and before
// the process stops on Ctrl-Z; resume takes it again when the stopped process continues.
void Set_Terminal_Hooks(void (*restore)(), void (*resume)());

int File_Exists(const char *path);

// Exclusive lock on an open file between runs (flock): held by the open file that fd refers
// to, so closing that file's last descriptor releases it, and a second open of the same file
// in this process is another holder that waits like another run would. wait 1: waits while
// another holder has it (a handled signal does not end the wait; a terminating one ends the
// process as always); 0: returns at once. 0 locked; 1 held by another (wait 0 only); -1 failed
// (errno set). Unlock_File gives it back before the close.
int Lock_File(int fd, int wait);
void Unlock_File(int fd);

// Directory search: bare names of the regular, non-hidden files in the pattern's folder whose
// names match its last component (DOS wildcards * and ?, case-insensitive, "*.*" matches
// every name), sorted by name.
std::vector<std::string> Find_Files(const std::string &pattern);
int Match_Wildcard(const char *pattern, const char *name);  // 1 on a match

// A value from the clock, for seeding.
unsigned Clock_Seed();

void Pause_Ms(int ms);

// 1 when GRAPHICS equals "ON" without regard to case (the whole value), else 0.
int Is_Graphics_Enabled();

#endif
