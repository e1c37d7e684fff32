// Parameter entry: the n-th parameter a program asks for is its n-th command-line argument
// when present and valid, else it is typed at a prompt; and the overwrite question.
//
// Prompts, echoes of command-line values and the line editor's erase sequences go to standard
// error; typed characters are echoed by console character output. Every value routine returns
// the length of the text taken, or -1 when the user pressed Escape (the caller then ends with
// status 0). Invalid numbers are never errors: bell, clear the line, ask again; a refused
// command-line value first says why, in one line ("\tParameter 2 on the command line, "12a",
// is not a whole number (digits and '-' only).\n"). Numbers that do not fit their type count
// as invalid.
#ifndef ZOBE_CORE_PARAMS_H
#define ZOBE_CORE_PARAMS_H

#include <string>

// The line editor's buffer: a typed line holds at most KEY_LINE_SIZE - 1 characters.
enum { KEY_LINE_SIZE = 100 };
// Longest text line typed into a std::string (file paths may be long; the editor still caps).
enum { MAX_TYPED_TEXT = 1023 };

// buffer holds KEY_LINE_SIZE bytes. Returns the length of the line accepted with Enter, or -1
// on Escape. Characters beyond the buffer ring the bell and are not stored.
int Read_Key_Line(char *buffer);
// The same editor into a string of at most max_length characters.
int Read_Key_Line(std::string *line, int max_length);

int Is_Not_Integer(const char *s);  // 1 when a character is neither a digit nor '-'
int Is_Not_Real(const char *s);     // 1 when a character is neither a digit, '.' nor '-'

int Get_Int_Arg(int *value, const char *prompt, char **argv, int argc, int index);
int Get_Float_Arg(float *value, const char *prompt, char **argv, int argc, int index);
int Get_Double_Arg(double *value, const char *prompt, char **argv, int argc, int index);
// Get_Float_Arg for a value with a rule of its own: a number that accept returns 0 for is
// invalid like a text that is no number (bell, clear, prompt), on the command line too. rule
// says why, after the value: "is no sampling rate: it must be above 0".
int Get_Checked_Float_Arg(float *value, const char *prompt, char **argv, int argc, int index,
                          int (*accept)(float), const char *rule);
// text is a buffer of NAME_SIZE bytes: a longer command-line text is refused like an invalid
// number (bell, clear, prompt), and typing stops at NAME_SIZE - 1 characters. Never cut.
int Get_Text_Arg(char *text, const char *prompt, char **argv, int argc, int index);
// The same for a string of any length (typed lines up to MAX_TYPED_TEXT characters).
int Get_Text_Arg(std::string *text, const char *prompt, char **argv, int argc, int index);

// Takes the parameters in sequence from index 1 on; type 'd', 'f', 'i' or 't' (text into a
// NAME_SIZE buffer). Escape ends the process with status 0.
int Get_Next_Arg(void *value, char type, const char *prompt, char **argv, int argc);

// The overwrite question for an existing file, answered by one key (an extended key is judged
// by its scan code alone). 0 the file does not exist (nothing written), 1 overwrite, 2 new
// name wanted, 3 exit wanted (also when no key can ever come).
int Ask_Overwrite(const char *path);

// Ends the program through Exit_With_Error(message) (status 1) when the command line holds more
// than most parameters. Called before anything is done: a word the program would not take may
// be a file the user meant it to work on (a pattern the shell expanded).
void Refuse_Extra_Parameters(int argc, int most, const char *message);

// 1 when the first argument is -h or /h (either case, anything may follow) and the usage was
// written to standard error, else 0.
int Check_Help_Switch(const char *usage, char **argv);

#endif
