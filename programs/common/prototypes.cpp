// The PROTOTYPES headers of a model-map file: the one scanner of the suite.
//
// Owns the header word and token and the message of a block that does not fit. The scanner
// reads lines through Read_List_Line (line rule) or words through core/fields (token rule; a
// word over the cap ends the scan, so a long one never matches by a piece of it) and reports
// by its result; the values of a block are words, and the word after them must be no number.
// The two block routines turn the results into the calling program's fatal texts.
#include "programs/common/prototypes.h"

#include <cstring>

#include "core/exits.h"
#include "core/fields.h"
#include "core/montage.h"
#include "core/system.h"
#include "core/text_format.h"
#include "core/value_reader.h"

namespace {

const char HEADER_WORD[] = "Prototypes";    // line rule: compared over its 10 characters
const char HEADER_TOKEN[] = "PROTOTYPES:";  // token rule: the whole token
const char MAPS_MARKER[] = "//MAPS";
const char SECTION_START[] = "//";
const char BLOCK_MAPS_MISFIT[] = "The solution of %i maps in %s holds %i maps of %llu values, but "
                                 "the montage in LOCFILE (%s) has %i channels";
const char BLOCK_VALUES_MISFIT[] = "The solution of %i maps in %s holds %llu values, not %i maps "
                                   "of %i, the channels of the montage in LOCFILE (%s)";

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The line's first word begins with the header word; a shorter word never matches.
bool is_header_line(const std::string &line)
{
    size_t start = 0;
    while (start < line.size() && is_blank(line[start]))
        ++start;
    return Begins_With_No_Case(line.c_str() + start, HEADER_WORD) != 0;
}

// The size of a header, or a PROTOTYPE_ failure code in *result.
bool read_line_header(const std::string &line, int *size, int *result)
{
    const char *colon = std::strchr(line.c_str(), ':');
    if (!colon) {
        *result = PROTOTYPE_NO_COLON;
        return false;
    }
    if (Parse_List_Int(colon + 1, size) != RESULT_OK) {
        *result = PROTOTYPE_BAD_NUMBER;
        return false;
    }
    return true;
}

// Counts a header; false (result set) when it is one more than the cap allows.
bool count_header(int *headers, const Prototype_Scan &scan, int *result)
{
    ++*headers;
    if (scan.header_limit > 0 && *headers > scan.header_limit) {
        *result = PROTOTYPE_TOO_MANY;
        return false;
    }
    return true;
}

int find_by_lines(FILE *stream, int n, const Prototype_Scan &scan, std::string *header_line)
{
    std::string line;
    int headers = 0;
    int result = PROTOTYPE_NOT_FOUND;
    while (Read_List_Line(stream, &line)) {
        if (!is_header_line(line))
            continue;
        if (header_line)
            *header_line = line;
        int size = 0;
        if (!read_line_header(line, &size, &result) || !count_header(&headers, scan, &result))
            return result;
        if (size == n)
            return RESULT_OK;
    }
    return PROTOTYPE_NOT_FOUND;
}

int find_by_tokens(FILE *stream, int n, const Prototype_Scan &scan)
{
    std::string token;
    int headers = 0;
    int result = PROTOTYPE_NOT_FOUND;
    for (;;) {
        const int got = Read_Word_Field(stream, &token);
        if (got == 0)
            return PROTOTYPE_NOT_FOUND;
        if (got == FIELD_LONG_WORD)
            return PROTOTYPE_LONG_WORD;
        if (!Equals_No_Case(token.c_str(), HEADER_TOKEN))
            continue;
        int size = 0;
        int read = Read_Int_Field(stream, &size);
        if (read != 1)
            return read == 0 ? PROTOTYPE_NOT_FOUND : PROTOTYPE_BAD_NUMBER;
        if (!count_header(&headers, scan, &result))
            return result;
        if (size == n)
            return RESULT_OK;
    }
}

// A word that ends a block instead of being one of its values: the next header by either rule,
// or the next section. first_on_line: a line end came before it, or it opens the block.
bool ends_block(const std::string &word, bool first_on_line)
{
    if (Equals_No_Case(word.c_str(), HEADER_TOKEN))
        return true;
    return first_on_line && (Begins_With_No_Case(word.c_str(), HEADER_WORD) ||
                             word.compare(0, 2, SECTION_START) == 0);
}

enum Block_Word { BLOCK_VALUE, BLOCK_END, BLOCK_BAD_WORD };

// Reads the next word of a block: a value (*value set), the block's end (the end of the file
// too) or a word that is neither (r->bad_word set).
Block_Word read_block_word(FILE *stream, bool opens_block, float *value, Prototype_Values_Report *r)
{
    std::string word;
    int line_ended = 0;
    const int got = Read_Word_Field(stream, &word, &line_ended);
    if (got == 0)
        return BLOCK_END;
    if (got == 1 && Parse_Real(word.data(), word.size(), value) == RESULT_OK)
        return BLOCK_VALUE;
    if (got == 1 && ends_block(word, opens_block || line_ended))
        return BLOCK_END;
    r->bad_word = got == FIELD_LONG_WORD ? word + "..." : word;
    return BLOCK_BAD_WORD;
}

}  // namespace

int Find_Prototype_Header(FILE *stream, int n, const Prototype_Scan &scan, std::string *header_line)
{
    if (scan.rule == PROTOTYPE_TOKENS)
        return find_by_tokens(stream, n, scan);
    return find_by_lines(stream, n, scan, header_line);
}

int Read_Prototype_Values(FILE *stream, float *values, size_t count,
                          Prototype_Values_Report *report)
{
    Prototype_Values_Report own;
    Prototype_Values_Report &r = report ? *report : own;
    r = Prototype_Values_Report();
    for (size_t i = 0; i < count; ++i) {
        switch (read_block_word(stream, i == 0, &values[i], &r)) {
        case BLOCK_VALUE: r.read = i + 1; continue;
        case BLOCK_BAD_WORD: return PROTOTYPE_VALUE_BAD;
        case BLOCK_END: r.block_values = i; return PROTOTYPE_BLOCK_MISFIT;
        }
    }
    // A number right after the block means maps of more values than asked for; those are
    // counted to the first word that is none, for the message. Any word ends the block (a note
    // after the last block), as does the end of the file.
    size_t more = 0;
    float value = 0.0f;
    while (read_block_word(stream, false, &value, &r) == BLOCK_VALUE)
        ++more;
    r.bad_word.clear();
    if (more == 0)
        return RESULT_OK;
    r.block_values = count + more;
    return PROTOTYPE_BLOCK_MISFIT;
}

std::string Format_Block_Misfit(const char *path, int n, int channels, size_t block_values)
{
    const char *locfile = Get_Locfile_Name();
    const unsigned long long values = block_values;
    if (n > 0 && values > 0 && values % (unsigned)n == 0)
        return Format_Text(BLOCK_MAPS_MISFIT, n, path, n, values / (unsigned)n, locfile, channels);
    return Format_Text(BLOCK_VALUES_MISFIT, n, path, values, n, channels, locfile);
}

void Seek_Prototype_Block(FILE *stream, const char *path, int n, const Prototype_Scan &scan,
                          const Prototype_Texts &texts)
{
    Find_Section(MAPS_MARKER, stream, path, *texts.list);
    std::string line;
    const int result = Find_Prototype_Header(stream, n, scan, &line);
    if (result == RESULT_OK)
        return;
    std::fclose(stream);
    if (result == PROTOTYPE_NO_COLON)
        Find_After_Colon(line.c_str());  // the line has none: ends with the colon message
    const char *text = result == PROTOTYPE_BAD_NUMBER ? texts.bad_number
                       : result == PROTOTYPE_TOO_MANY ? texts.too_many
                                                      : texts.not_found;
    Exit_With_Message(text, path);
}

void Read_Prototype_Block(FILE *stream, const char *path, int n, int channels, float *values,
                          const Prototype_Texts &texts)
{
    const size_t count = (size_t)n * (size_t)channels;
    Prototype_Values_Report report;
    const int result = Read_Prototype_Values(stream, values, count, &report);
    if (result == RESULT_OK)
        return;
    std::fclose(stream);
    if (result == PROTOTYPE_BLOCK_MISFIT)
        Print_Cause_Line(Format_Block_Misfit(path, n, channels, report.block_values).c_str());
    Exit_With_Message(texts.bad_values, path);
}
