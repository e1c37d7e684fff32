// Environment settings and small stream utilities.
//
// Owns nothing. Open_Or_Die is the only routine that ends the program; the stream readers
// report end of file as -1 and never print. Words and paths are std::string, so no value from
// a file or the environment is ever cut to a buffer.
#include "core/envutil.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/exits.h"
#include "core/system.h"
#include "core/textfile.h"

namespace {

const char OVERWRITE_QUESTION[] = "WARNING: File %s exists!   Overwrite, New, Exit?";

// Lets the unique_ptr in Get_Locfile_Channels close the montage file on every way out, the
// bad_alloc return included.
struct File_Closer {
    void operator()(FILE *f) const { std::fclose(f); }
};

// Compares byte by byte after toupper and is true only when both strings end together: "on"
// matches "ON", but "ONE" and "O" do not.
bool equal_ignore_case(const std::string &a, const char *b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; i++)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == '\0';
}

// Gives 99 for a character that is no digit, so it is never below any base in use (8, 10 or 16). A
// letter fails the same test by its value: 'f' is 15, so it ends a base-10 number.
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

// Carriage return, 79 blanks and a carriage return overwrite the question, leaving the cursor at
// the start of that line for the next text.
void clear_question()
{
    std::fputc('\r', stderr);
    for (int i = 0; i < 79; i++)
        std::fputc(' ', stderr);
    std::fputc('\r', stderr);
}

// Wraps vfscanf so Read_Fields can scan one conversion word with its single target, or with none
// for a '*' word.
int scan_word(FILE *stream, const char *word, ...)
{
    va_list args;
    va_start(args, word);
    int result = std::vfscanf(stream, word, args);
    va_end(args);
    return result;
}

}  // namespace

int Is_Graphics_Enabled()
{
    const char *value = std::getenv("GRAPHICS");
    return value && equal_ignore_case(value, "ON") ? 1 : 0;
}

FILE *Open_Or_Die(const char *path, const char *mode)
{
    FILE *stream = Open_Text_File(path, mode);
    if (!stream)
        Exit_Cannot_Open(path);
    return stream;
}

// Keys other than the answers are ignored without printing the question again; the loop ends only
// on an answer or when no key can ever come.
int Ask_Overwrite(const char *path)
{
    if (!File_Exists(path))
        return 0;
    std::fprintf(stderr, OVERWRITE_QUESTION, path);
    for (;;) {
        int key = Read_Key_Or_End();
        if (key == 0)  // extended key: judged by its scan code alone
            key = Read_Key_Or_End();
        int answer = 0;
        if (key < 0)  // no key can ever come: do not touch the file
            answer = 3;
        else if (key == 'O' || key == 'o')
            answer = 1;
        else if (key == 'N' || key == 'n')
            answer = 2;
        else if (key == 'E' || key == 'e' || key == KEY_ESCAPE)
            answer = 3;
        if (answer != 0) {
            clear_question();
            return answer;
        }
    }
}

int Get_Locfile_Channels()
{
    const char *locfile = std::getenv("LOCFILE");
    if (!locfile)
        return -1;
    std::unique_ptr<FILE, File_Closer> stream(Open_Text_File(locfile, "r"));
    if (!stream)
        return -3;
    // Stays -3 when the file has no CHANNELS word or the field after it is not a number.
    int channels = -3;
    try {
        // The first CHANNELS anywhere counts, //LAYOUT or not.
        std::string word;
        while (Read_Word_Field(stream.get(), &word) == 1) {
            if (equal_ignore_case(word, "CHANNELS")) {
                int value = 0;
                if (Read_Int_Field(stream.get(), &value) == 1)
                    channels = value;
                // Stops at the first CHANNELS whether or not a number followed, so a later
                // CHANNELS is never tried.
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        return -2;
    }
    return channels;
}

int Read_Fields(FILE *stream, const char *format, ...)
{
    int c;
    do
        c = std::getc(stream);
    while (c == '\n' || c == '\r' || c == ';' || c == ' ');
    // End of file among the separators gives -1 before any conversion; otherwise the character
    // peeked at is pushed back for the first conversion.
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
        // A '*' word such as "%*s" consumes its field without a pointer. Any other word adds its
        // vfscanf result, so a word that meets end of file adds -1.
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
        return -1;

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(stream);
        if (c == EOF)
            return -1;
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
            // Clamping keeps the product from wrapping while the remaining digits are still read:
            // "99999999999" is consumed whole and returns 0.
            magnitude = limit;
        }
        c = std::getc(stream);
    }
    // The first character that is not a digit goes back to the stream for the next reader.
    if (c != EOF)
        std::ungetc(c, stream);
    if (!any_digit || overflow)
        return 0;
    *value = negative ? static_cast<int>(-static_cast<long long>(magnitude))
                      : static_cast<int>(magnitude);
    return 1;
}

int Read_Word_Field(FILE *stream, std::string *word)
{
    int c;
    do
        c = std::getc(stream);
    while (c != EOF && std::isspace(c));
    if (c == EOF)
        return -1;
    // The word is cleared only once one is found, so at end of file it keeps its earlier value.
    // The white space that ends the word is consumed.
    word->clear();
    while (c != EOF && !std::isspace(c)) {
        word->push_back(static_cast<char>(c));
        c = std::getc(stream);
    }
    return 1;
}
