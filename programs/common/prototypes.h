// The PROTOTYPES headers of a model-map file: the one scanner of the suite that finds the block
// of a solution size in //MAPS, and the reading of the block's values.
//
// Two header rules exist, both as stored files and users rely on them. The line rule (ZOBE_S,
// ZOBE_A): a line (read in LINE_SIZE - 1 pieces) whose first word begins with "Prototypes"
// (any case, over its 10 characters) is a header, its size the "%i" number behind the line's
// first ':'. The token rule (KELD): a whitespace token equal to "PROTOTYPES:" (any case) is a
// header, its size the next token. A program may cap the headers it passes (ZOBE_A: 20). A
// word over MAX_VALUE_TOKEN characters is no header, size or value and ends the reading.
// Owns nothing. Find_Prototype_Header and Read_Prototype_Values return codes (core/result.h)
// and never print; Seek_Prototype_Block and Read_Prototype_Block end the program with the
// caller's texts. Every reader of a solution checks that its block holds exactly its maps of the
// montage's channels.
#ifndef ZOBE_PROGRAMS_COMMON_PROTOTYPES_H
#define ZOBE_PROGRAMS_COMMON_PROTOTYPES_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "core/result.h"
#include "programs/common/listfile.h"

enum Prototype_Header_Rule {
    PROTOTYPE_LINES,  // first word of a line, number after the colon
    PROTOTYPE_TOKENS  // the whole token "PROTOTYPES:", number in the next token
};

struct Prototype_Scan {
    Prototype_Header_Rule rule = PROTOTYPE_LINES;
    int header_limit = 0;  // 0: no cap; else the header after header_limit headers is refused,
                           // even when it is the one sought
};

// The causes of a header not found and of a block's values not read.
enum {
    // End of the file before the header (a last line without a line end counts as end of file
    // under the line rule).
    PROTOTYPE_NOT_FOUND = RESULT_OWN_CAUSES,
    PROTOTYPE_BAD_NUMBER = RESULT_OWN_CAUSES - 1,  // a header without a readable size
    PROTOTYPE_NO_COLON = RESULT_OWN_CAUSES - 2,    // line rule: a header line without ':'
    PROTOTYPE_TOO_MANY = RESULT_OWN_CAUSES - 3,    // more headers than header_limit
    // Token rule: a word longer than MAX_VALUE_TOKEN characters, which no model-map file holds
    // (not followed further).
    PROTOTYPE_LONG_WORD = RESULT_OWN_CAUSES - 4,
    PROTOTYPE_VALUE_BAD = RESULT_OWN_CAUSES - 5,    // a word inside the block that is no number
    PROTOTYPE_BLOCK_MISFIT = RESULT_OWN_CAUSES - 6  // the block holds more or fewer values
};

// Scans from the stream's position for the first header of size n: RESULT_OK, with the
// stream just after the header line (line rule) or the size token (token rule), or a cause
// above. *header_line (may be nullptr) gets the header line last read, line end included, for
// the colon message.
int Find_Prototype_Header(FILE *stream, int n, const Prototype_Scan &scan,
                          std::string *header_line);

// How the values of a block stood in the file, for the caller's messages.
struct Prototype_Values_Report {
    size_t read = 0;          // values read before a failure (count when all were read)
    std::string bad_word;     // the word that is no value; a word over MAX_VALUE_TOKEN
                              // characters is shown cut, with "..."
    size_t block_values = 0;  // PROTOTYPE_BLOCK_MISFIT: the values the block holds
};

// Reads count reals, white-space-separated words of at most MAX_VALUE_TOKEN characters, each
// wholly a finite number (core/value_reader.h's Parse_Real); any spacing and line breaks:
// RESULT_OK, PROTOTYPE_VALUE_BAD or PROTOTYPE_BLOCK_MISFIT. A block that ends before them (at
// the end of the file, at the next header: a word "PROTOTYPES:", or a line whose first word
// begins with "Prototypes"; or at a line whose first word begins with "//", the next section)
// or that a number follows is PROTOTYPE_BLOCK_MISFIT, with its values counted to its end: maps
// of another montage never pass as maps of this one. Any other word after them ends the block
// (a note after the last block). report may be nullptr. The stream's position after a failure,
// or after the look at the word that follows the block, is unspecified.
int Read_Prototype_Values(FILE *stream, float *values, size_t count,
                          Prototype_Values_Report *report = nullptr);

// The message of a block of n maps that does not hold n maps of channels values: the file,
// the solution, what the block holds (maps of so many values, or its values when they are no
// whole number of maps), the montage's channels and the LOCFILE that the environment names.
std::string Format_Block_Misfit(const char *path, int n, int channels, size_t block_values);

// A program's fatal texts for its solution blocks; each is formatted with the file's path.
struct Prototype_Texts {
    const List_Texts *list;  // //MAPS not found: its no_section text (key, path)
    const char *not_found;   // no header of the size
    const char *bad_number;  // a header without a readable size
    const char *too_many;    // more headers than the cap (only with a header_limit)
    const char *bad_values;  // a value that cannot be read
};

// Finds //MAPS from the file's start, then the header of size n. Every failure closes the
// stream and ends the program (status 1) with the program's texts: //MAPS missing with
// texts.list->no_section (key, path) through Exit_With_Error_Format, a header line without a
// colon with "Cannot find colon in string %s" showing the line as read.
void Seek_Prototype_Block(FILE *stream, const char *path, int n, const Prototype_Scan &scan,
                          const Prototype_Texts &texts);

// Reads the n x channels values of the block just found. A block that does not hold exactly n
// maps of channels values, or a value that cannot be read, ends the program with
// texts.bad_values, the misfit after a cause line of Format_Block_Misfit; the stream is closed
// first.
void Read_Prototype_Block(FILE *stream, const char *path, int n, int channels, float *values,
                          const Prototype_Texts &texts);

#endif
