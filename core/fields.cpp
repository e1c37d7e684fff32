// Fields of text streams: a scanf-style field reader that first skips line ends, ';' and
// blanks, an "%i" integer reader that never overflows, a capped word reader and a skip to the
// end.
//
// Owns nothing and never prints; Read_Fields reports the end of the stream as -1, the field
// readers as 0.
#include "core/fields.h"

#include <cctype>
#include <climits>
#include <cstdarg>

#include "core/value_reader.h"

namespace {

int digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

int scan_word(FILE *stream, const char *word, ...)
{
    va_list args;
    va_start(args, word);
    int result = std::vfscanf(stream, word, args);
    va_end(args);
    return result;
}

}  // namespace

int Read_Fields(FILE *stream, const char *format, ...)
{
    int c;
    do
        c = std::getc(stream);
    while (c == '\n' || c == '\r' || c == ';' || c == ' ');
    if (c == EOF)
        return -1;
    std::ungetc(c, stream);

    va_list args;
    va_start(args, format);
    int total = 0;
    const char *p = format;
    for (;;) {
        while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)))
            p++;
        if (*p == '\0')
            break;
        const char *start = p;
        while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p)))
            p++;
        std::string word(start, p);
        if (word.find('*') != std::string::npos) {
            scan_word(stream, word.c_str());
        } else {
            void *target = va_arg(args, void *);
            total += scan_word(stream, word.c_str(), target);
        }
    }
    va_end(args);
    return total;
}

void Skip_To_End(FILE *stream)
{
    while (std::getc(stream) != EOF) {}
}

int Read_Int_Field(FILE *stream, int *value)
{
    int c;
    do
        c = std::getc(stream);
    while (c != EOF && std::isspace(c));
    if (c == EOF)
        return 0;

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(stream);
        if (c == EOF)
            return 0;
    }
    int base = 10;
    bool any_digit = false;
    if (c == '0') {
        any_digit = true;
        c = std::getc(stream);
        if (c == 'x' || c == 'X') {
            base = 16;
            c = std::getc(stream);
        } else {
            base = 8;
        }
    }
    // Digits past the int range are still consumed, so the number counts as one bad field.
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(INT_MAX) + 1 : INT_MAX;
    unsigned long long magnitude = 0;
    bool overflow = false;
    while (c != EOF && digit_value(c) < base) {
        any_digit = true;
        magnitude = magnitude * base + digit_value(c);
        if (magnitude > limit) {
            overflow = true;
            magnitude = limit;
        }
        c = std::getc(stream);
    }
    if (c != EOF)
        std::ungetc(c, stream);
    if (!any_digit || overflow)
        return FIELD_NOT_A_NUMBER;
    *value = negative ? static_cast<int>(-static_cast<long long>(magnitude))
                      : static_cast<int>(magnitude);
    return 1;
}

int Read_Word_Field(FILE *stream, std::string *word, int *line_ended)
{
    int c;
    if (line_ended)
        *line_ended = 0;
    do {
        c = std::getc(stream);
        if (c == '\n' && line_ended)
            *line_ended = 1;
    } while (c != EOF && std::isspace(c));
    if (c == EOF)
        return 0;
    word->clear();
    while (c != EOF && !std::isspace(c)) {
        if (word->size() == MAX_VALUE_TOKEN) {
            std::ungetc(c, stream);
            return FIELD_LONG_WORD;
        }
        word->push_back(static_cast<char>(c));
        c = std::getc(stream);
    }
    if (c != EOF)
        std::ungetc(c, stream);  // the blank after the word: it may be the line end
    return 1;
}
