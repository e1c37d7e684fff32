// Fields of text streams: the readers that pull numbers and words out of a stream opened
// through the text-file layer, and a skip to its end.
//
// Owns nothing and never prints. Read_Fields reports the end of the stream as -1, as the stored
// interface has it; the one-field readers take the next field as readers do (core/result.h): 1
// read, 0 at the end, a negative cause. A word is at most MAX_VALUE_TOKEN characters
// (core/value_reader.h), more than any value or name needs: a longer one is reported as such
// and not followed further, so a stream without blanks (/dev/zero) ends the read at once.
#ifndef ZOBE_CORE_FIELDS_H
#define ZOBE_CORE_FIELDS_H

#include <cstdio>
#include <string>

#include "core/result.h"

// Skips line feeds, carriage returns, ';' and blanks, then applies the format's
// white-space-separated conversion words one by one; words holding '*' take no pointer and
// are not counted. Returns the sum of the conversion results, or -1 at end of file.
int Read_Fields(FILE *stream, const char *format, ...);

void Skip_To_End(FILE *stream);

enum {
    FIELD_NOT_A_NUMBER = RESULT_OWN_CAUSES,  // no number starts there, or it is beyond an int
    FIELD_LONG_WORD = RESULT_OWN_CAUSES - 1  // a word longer than MAX_VALUE_TOKEN characters
};

// One integer in the "%i" manner (decimal, 0x-hexadecimal, 0-octal, optional sign) from the
// stream, after white space: 1 converted, 0 end of file, FIELD_NOT_A_NUMBER (*value left
// unchanged). Shared by the montage readers.
int Read_Int_Field(FILE *stream, int *value);

// One white-space-separated word: 1 read, 0 end of file, FIELD_LONG_WORD (*word holds its first
// MAX_VALUE_TOKEN characters; the rest stays unread). *line_ended (when given) is set to 1 when
// the white space before the word held a line end, else 0.
int Read_Word_Field(FILE *stream, std::string *word, int *line_ended = nullptr);

#endif
