// Fields of text streams: the readers that pull numbers and words out of a stream opened
// through the text-file layer, and a skip to its end.
//
// Owns nothing. The readers report the end of the stream as -1 and never print; a word is a
// std::string of any length, so nothing read from a file is ever cut to a buffer.
#ifndef ZOBE_CORE_FIELDS_H
#define ZOBE_CORE_FIELDS_H

#include <cstdio>
#include <string>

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
