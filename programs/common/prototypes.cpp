// The PROTOTYPES headers of a model-map file: the one scanner of the suite.
//
// Owns the header word and token. The scanner reads lines through Read_List_Line (line rule)
// or words through core/fields (token rule; a word over the cap ends the scan, so a long one
// never matches by a piece of it) and reports by its result; the two block routines turn
// its results into the calling program's fatal texts.
#include "programs/common/prototypes.h"

#include <cstring>
#include <strings.h>

#include "core/exits.h"
#include "core/fields.h"
#include "core/value_reader.h"

namespace {

const char HEADER_WORD[] = "Prototypes";    // line rule: compared over its 10 characters
const char HEADER_TOKEN[] = "PROTOTYPES:";  // token rule: the whole token
const char MAPS_MARKER[] = "//MAPS";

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
    return strncasecmp(line.c_str() + start, HEADER_WORD, sizeof HEADER_WORD - 1) == 0;
}

// The size of a header, or a PROTOTYPE_ failure code in *result.
bool read_line_header(const std::string &line, int *size, int *result)
{
    const char *colon = std::strchr(line.c_str(), ':');
    if (!colon) {
        *result = PROTOTYPE_NO_COLON;
        return false;
    }
    if (!Parse_List_Int(colon + 1, size)) {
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
            return PROTOTYPE_FOUND;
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
        if (got < 0)
            return PROTOTYPE_NOT_FOUND;
        if (got == 0)
            return PROTOTYPE_LONG_WORD;
        if (strcasecmp(token.c_str(), HEADER_TOKEN) != 0)
            continue;
        int size = 0;
        int read = Read_Int_Field(stream, &size);
        if (read != 1)
            return read < 0 ? PROTOTYPE_NOT_FOUND : PROTOTYPE_BAD_NUMBER;
        if (!count_header(&headers, scan, &result))
            return result;
        if (size == n)
            return PROTOTYPE_FOUND;
    }
}

// Counts the values of the block's first lines as they are read.
struct Line_Counter {
    int current = 0;  // values on the line being read
    int lines = 0;    // lines closed so far
    bool run_open = true;
    void close_line(Prototype_Values_Report *r)
    {
        if (lines == 0)
            r->first_line = current;
        if (run_open) {
            r->first_run += current;
            run_open = lines == 0 || current >= r->first_line;
        }
        ++lines;
        current = 0;
    }
};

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
    Line_Counter lines;
    std::string word;
    for (size_t i = 0; i < count; ++i) {
        int line_ended = 0;
        const int got = Read_Word_Field(stream, &word, &line_ended);
        if (line_ended && i > 0)
            lines.close_line(&r);
        if (got != 1 || Parse_Real(word.data(), word.size(), &values[i]) != REAL_OK) {
            r.bad_word = got < 0 ? std::string() : got == 0 ? word + "..." : word;
            return -1;
        }
        ++lines.current;
        r.read = i + 1;
    }
    if (lines.run_open)  // the last line read closes the first ones
        lines.close_line(&r);
    return 0;
}

void Seek_Prototype_Block(FILE *stream, const char *path, int n, const Prototype_Scan &scan,
                          const Prototype_Texts &texts)
{
    if (!Seek_Section(MAPS_MARKER, stream)) {
        std::fclose(stream);
        Exit_With_Error_Format(texts.list->no_section, MAPS_MARKER, path);
    }
    std::string line;
    const int result = Find_Prototype_Header(stream, n, scan, &line);
    if (result == PROTOTYPE_FOUND)
        return;
    std::fclose(stream);
    if (result == PROTOTYPE_NO_COLON)
        Find_After_Colon(line.c_str());  // the line has none: ends with the colon message
    const char *text = result == PROTOTYPE_BAD_NUMBER ? texts.bad_number
                       : result == PROTOTYPE_TOO_MANY ? texts.too_many
                                                      : texts.not_found;
    Exit_With_Message(text, path);
}

void Read_Prototype_Block(FILE *stream, const char *path, float *values, size_t count,
                          const Prototype_Texts &texts)
{
    if (Read_Prototype_Values(stream, values, count) == 0)
        return;
    std::fclose(stream);
    Exit_With_Message(texts.bad_values, path);
}
