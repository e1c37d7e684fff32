// Values of text streams read in blocks: the fast path of the readers of EEG and map files.
//
// A Value_Reader takes white-space-separated tokens out of a stream opened through the text-file
// layer, a block of bytes at a time instead of a character at a time; Parse_Real reads a token
// as a 4-byte real exactly as strtof does (the common decimal forms by std::from_chars, which
// rounds alike, the rest by strtof itself), so both give the same bits. A token longer than
// MAX_VALUE_TOKEN characters is no value: it is cut there and reported, and nothing more of the
// stream is read (the next call reports the end), so a stream without blanks ends at once,
// unless the caller moves on past the token's rest with Skip_Token_Rest (a long word of a line
// of text, which is not kept). A UTF-8 byte-order mark at the stream's start (as editors of
// other systems write) is no text and is skipped.
// Owns nothing beyond the reader the caller holds; nothing here prints or exits: the results
// follow core/result.h.
#ifndef ZOBE_CORE_VALUE_READER_H
#define ZOBE_CORE_VALUE_READER_H

#include <cstdio>
#include <string>
#include <vector>

#include "core/result.h"

// Longer than any number needs (and than any name the lists allow).
enum { MAX_VALUE_TOKEN = 255 };

struct Value_Reader {
    FILE *stream = nullptr;
    std::vector<char> block;
    size_t position = 0, end = 0;  // unread bytes: block[position ... end)
    bool stream_ended = false;
    bool started = false;      // the first block has been read
    bool read_failed = false;  // the stream ended by a read error, not at its end
    // The last token: its characters (at most MAX_VALUE_TOKEN), and whether it was longer.
    const char *text = nullptr;
    size_t length = 0;
    bool cut = false;
    std::string joined;  // a token that ran over the end of a block
    int line_ended = 0;  // the line ends between the token before and this one (the text layer
                         // gives CR LF, LF and a lone CR each as one LF)
    // After a cut: where the reading stands (the first byte of the token past the cap), kept
    // while the reader shows the end of the stream.
    bool held = false;
    size_t held_position = 0, held_end = 0;
    bool held_stream_ended = false;
};
void Start_Value_Reader(Value_Reader *reader, FILE *stream);
// The next token: 1 read (text, length, cut, line_ended set), 0 at the end of the stream, or
// RESULT_CANNOT_READ when reading failed before it (read_failed is then set too, and stays: the
// data must not be taken as complete).
int Read_Value_Token(Value_Reader *reader);
// After a cut token: reads on past the rest of it, up to the white space after it, without
// keeping it, so that the next Read_Value_Token gives the token after it. Returns 1 done (also
// at the end of the stream, and when no token was cut), or 0 when the rest holds a byte that no
// text holds (a control byte: a binary stream, /dev/zero), where the reading stops as after a
// cut: such a stream is never followed far.
int Skip_Token_Rest(Value_Reader *reader);

enum { REAL_NOT_A_NUMBER = RESULT_OWN_CAUSES, REAL_OUT_OF_RANGE = RESULT_OWN_CAUSES - 1 };
// The token text[0 ... length) as a 4-byte real: RESULT_OK with *value set; REAL_NOT_A_NUMBER
// when the token is not wholly a number or is "nan"; REAL_OUT_OF_RANGE for "inf" and values
// beyond the 4-byte range (a tiny value that underflows to 0 is a number).
int Parse_Real(const char *text, size_t length, float *value);

#endif
