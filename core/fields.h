// Fields of text streams: the readers that pull numbers and words out of a stream opened
// through the text-file layer, and a skip to its end.
//
// Owns nothing. The readers report the end of the stream as -1 and never print. A word is at
// most MAX_VALUE_TOKEN characters (core/value_reader.h), more than any value or name needs: a
// longer one is reported as such and not followed further, so a stream without blanks
// (/dev/zero) ends the read at once.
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

// One white-space-separated word: 1 read, -1 end of file, 0 a word longer than
// MAX_VALUE_TOKEN characters (*word holds its first MAX_VALUE_TOKEN; the rest stays unread).
// *line_ended (when given) is set to 1 when the white space before the word held a line end,
// else 0.
int Read_Word_Field(FILE *stream, std::string *word, int *line_ended = nullptr);

#endif
