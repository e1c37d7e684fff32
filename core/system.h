// Console and system services: the platform seam of the core library.
//
// Keys come from the terminal (raw mode, restored on every exit path), from a non-terminal
// standard input (its bytes are the keys), or from a window registered by the graphics kit.
// An extended key is delivered as two reads: 0, then its scan code. At the end of a
// non-terminal input Key_Pressed() is false and Read_Key() ends the program (status 1),
// so nothing waits on input that can never come.
#ifndef ZOBE_CORE_SYSTEM_H
#define ZOBE_CORE_SYSTEM_H

#include <string>
#include <vector>

enum { KEY_BACKSPACE = 8, KEY_ENTER = 13, KEY_ESCAPE = 27 };

int Read_Key();         // unechoed key read, blocks; 0 then the scan code for an extended key
int Read_Key_Or_End();  // as Read_Key, but returns -1 at the end of input instead of ending
int Key_Pressed();      // 1 when a key is waiting (nothing read), else 0
int Has_Key_Source();   // 1 when a terminal or a window can deliver keys (or a test's
                        // key script has keys left); never for piped input
void Put_Console_Char(
    int c);  // echo of a typed character: to /dev/tty when there is one, else nowhere

// A second key source (the graphics window). poll returns -1 when no key is waiting, else the
// key as ASCII or 0x100 + scan code; it may pump the window's events. Pass nullptr to remove.
void Set_Window_Key_Source(int (*poll)());
// Called once at the start of every blocking key read (the kit snapshots the screen there).
void Set_Key_Wait_Hook(void (*hook)());

// Key decoding of the byte stream of standard input, exposed for tests. Decodes the bytes at
// the start of bytes[0 .. length): returns the key as ASCII (Enter 13, Backspace 8) or
// 0x100 + scan code, KEY_NONE for a sequence that is swallowed (unknown escape sequences,
// Alt combinations, NUL), or KEY_INCOMPLETE when more bytes are needed; *used gets the bytes
// taken. at_end says no more bytes will follow soon: a lone Escape is then 27.
enum { KEY_NONE = -2, KEY_INCOMPLETE = -3, KEY_EXTENDED = 0x100 };
int Decode_Key(const unsigned char *bytes, int length, int at_end, int *used);

// Test seam: the keys come from these bytes (as from a non-terminal input) instead of standard
// input; the end of the bytes is the end of input. Also clears keys already waiting.
void Set_Key_Script(const std::string &bytes);
void Clear_Key_Script();  // back to standard input

// Run before the process ends on every exit path (fatal exits, Escape, normal return):
// the kit closes its window, the writers remove unfinished temporary files. Last in, first run.
void Add_Exit_Cleanup(void (*fn)());
void Run_Exit_Cleanups();  // idempotent; also restores the terminal

int File_Exists(const char *path);

// Directory search: bare names of the regular, non-hidden files in the pattern's folder whose
// names match its last component (DOS wildcards * and ?, case-insensitive, "*.*" matches
// every name), sorted by name.
std::vector<std::string> Find_Files(const std::string &pattern);
int Match_Wildcard(const char *pattern, const char *name);  // 1 on a match

// Random numbers 0 .. 2^31-1 from one generator; Clock_Seed() gives a value from the clock.
unsigned Clock_Seed();
void Set_Random_Seed(unsigned seed);
int Random_Int();

void Pause_Ms(int ms);

// Puts the terminal back in the mode it had before the first key read (safe to call often).
void Restore_Terminal();

#endif
