// Environment settings and small stream utilities: the GRAPHICS switch, open-or-die, the
// overwrite question, the channel count of the montage file, a field reader and a skip to the
// end of a stream.
//
// Open_Or_Die ends the program when the file cannot be opened; the others report by result.
#ifndef ZOBE_CORE_ENVUTIL_H
#define ZOBE_CORE_ENVUTIL_H

#include <cstdio>
#include <string>

// 1 when GRAPHICS equals "ON" without regard to case (the whole value), else 0.
int Is_Graphics_Enabled();

// Opens through the text-file layer ("r", "w" or "a"); Exit_Cannot_Open(path) on failure.
FILE *Open_Or_Die(const char *path, const char *mode);

// 0 the file does not exist, 1 overwrite, 2 new name wanted, 3 exit wanted (also when no key
// can ever come).
int Ask_Overwrite(const char *path);

// The number after the first CHANNELS token of the montage file, or -1 LOCFILE unset,
// -2 out of memory, -3 file not readable or no convertible CHANNELS number.
int Get_Locfile_Channels();

// Skips line feeds, carriage returns, ';' and blanks, then applies the format's
// white-space-separated conversion words one by one; words holding '*' take no pointer and
// are not counted. Returns the sum of the conversion results, or -1 at end of file.
int Read_Fields(FILE *stream, const char *format, ...);

void Skip_To_End(FILE *stream);

// One integer in the "%i" manner (decimal, 0x-hexadecimal, 0-octal, optional sign) from the
// stream, after white space: 1 converted, 0 not a number (or out of int range; the field is
// left unchanged), -1 end of file. Shared by the montage readers.
int Read_Int_Field(FILE *stream, int *value);

// One white-space-separated word of any length: 1 read, -1 end of file.
int Read_Word_Field(FILE *stream, std::string *word);

#endif
