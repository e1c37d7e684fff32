// The console: keys from the terminal, from a non-terminal standard input, from a test's key
// script or from a window the graphics kit registers, and the echo of typed characters.
//
// The terminal is put into raw mode at the first key read and restored on every exit path and
// signal (through core/system's exit cleanups). Read_Key hands an extended key to the programs
// as two reads, 0 and then its scan code; everything else uses the one code of core/keys.h.
// At the end of a non-terminal input Key_Pressed() is false and Read_Key() ends the program
// (status 1), so nothing waits on input that can never come, not even with a window open.
// Non-terminal bytes are keys as they stand: an Escape there that starts no escape sequence is
// Escape (at a terminal, Escape and a key are one Alt combination, swallowed). Standard output
// and error go through the console too, which keeps their order and ends a line left open at
// exit.
#ifndef ZOBE_CORE_CONSOLE_H
#define ZOBE_CORE_CONSOLE_H

#include <string>

#include "core/keys.h"

int Read_Key();         // unechoed key read, blocks; 0 then the scan code for an extended key
int Read_Key_Or_End();  // as Read_Key, but returns KEY_ABSENT at the end of input, not ending
int Key_Pressed();      // 1 when a key is waiting (nothing read), else 0
int Has_Key_Source();   // 1 when a terminal or a window can deliver keys (or a test's
                        // key script has keys left); never for piped input
// 1 when standard input is a terminal: a user who can answer a wait is there. Never for piped
// or closed input, nor for a test's key script.
int Is_Terminal_Input();

// Waits for one key and reads it whole: the key as ASCII or KEY_EXTENDED + scan code, or
// KEY_ABSENT at once when no key can ever come (the end of a non-terminal input). The "hit any
// key" wait.
int Wait_For_Any_Key();

// A key the user has pressed, read whole, without waiting: the key as ASCII or KEY_EXTENDED +
// scan code, or KEY_ABSENT when none is waiting. From the window and from a terminal (or a
// test's key script) only: piped or closed input holds the answers to prompts and is never
// read here, so no byte of it is taken for a key pressed during work.
int Poll_User_Key();

void Put_Console_Char(
    int c);  // echo of a typed character: to /dev/tty when there is one, else nowhere

// A second key source (the graphics window). poll returns KEY_ABSENT when no key is waiting,
// else the key as ASCII or KEY_EXTENDED + scan code; it may pump the window's events. Pass
// nullptr to remove.
void Set_Window_Key_Source(int (*poll)());
// Called once at the start of every blocking key read (the kit snapshots the screen there).
void Set_Key_Wait_Hook(void (*hook)());

// Test seam: the keys come from these bytes (as from a non-terminal input) instead of standard
// input; the end of the bytes is the end of input. Also clears keys already waiting.
void Set_Key_Script(const std::string &bytes);
void Clear_Key_Script();  // back to standard input

// Puts the terminal back in the mode it had before the first key read (safe to call often).
void Restore_Terminal();

// Standard output and error pass through the console from this call on (idempotent; the banner
// and the exit routines make it, and it starts core/system's services): standard output is
// flushed before anything goes to standard error, so a combined log keeps the order, and the
// console knows whether the last text written left the cursor mid-line.
void Start_Console_Output();
// Ends the line when the last text written left the cursor mid-line (per stream when the two go
// to different files); an exit cleanup, so every end of a started program leaves the cursor at
// the start of a line. Nothing before Start_Console_Output.
void End_Open_Line();

#endif
