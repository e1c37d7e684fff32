// The PROTOTYPES headers of a model-map file: the one scanner of the suite.
//
// Owns the header word and token. The scanner reads lines through Read_List_Line (line rule)
// or tokens through core/fields (token rule, tokens of any length read whole, so a long one
// never matches by a piece of it) and reports by its result; the two block routines turn
// its results into the calling program's fatal texts.
#include "programs/common/prototypes.h"

#include <cstring>
#include <strings.h>

#include "core/exits.h"
#include "core/fields.h"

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
    while (Read_Word_Field(stream, &token) == 1) {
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
    return PROTOTYPE_NOT_FOUND;
}

}  // namespace

int Find_Prototype_Header(FILE *stream, int n, const Prototype_Scan &scan, std::string *header_line)
{
    if (scan.rule == PROTOTYPE_TOKENS)
        return find_by_tokens(stream, n, scan);
    return find_by_lines(stream, n, scan, header_line);
}

int Read_Prototype_Values(FILE *stream, float *values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (std::fscanf(stream, "%f", &values[i]) != 1)
            return -1;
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
