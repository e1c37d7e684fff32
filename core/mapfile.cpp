// Map text files: reading maps (or EEG frames) into a Map_Array, optionally re-referenced and
// scaled, and writing them back.
//
// Owns nothing between calls. Read_Map_File reports -1/-2/-3/-4 through the map count and never
// prints; Write_Map_File returns 0 when any write, the flush or the close fails.
#include "core/mapfile.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "core/mapstats.h"
#include "core/textfile.h"
#include "core/value_reader.h"

namespace {

const char VALUE_FORMAT[] = "%5.3f ";
const char MAP_END[] = "\n";

struct File_Closer {
    void operator()(FILE *f) const { std::fclose(f); }
};

const size_t SHOWN_TOKEN_CHARS = 40;

// A word of the file longer than any value or name: MAX_VALUE_TOKEN characters kept, the rest
// never read.
enum { TEXT_TOO_LONG = -2 };

// Appends c to text; false once text is over the cap (c is then not kept).
bool keep_char(std::string *text, int c)
{
    if (text->size() >= MAX_VALUE_TOKEN)
        return false;
    *text += static_cast<char>(c);
    return true;
}

// One decimal real (sign, digits, point, exponent) after white space: 1 read, 0 the text is
// not a number, -1 end of file, TEXT_TOO_LONG a number longer than MAX_VALUE_TOKEN characters
// (*text_read gets its start). Words such as "inf" or "nan" in a header line are not numbers
// here, so they are skipped with their line instead of entering the data. *line_ended is set
// when the white space held a line end; *text gets the number as it stands.
int read_real(FILE *stream, float *value, bool *line_ended, std::string *text_read)
{
    int c;
    do {
        c = std::getc(stream);
        if (c == '\n')
            *line_ended = true;
    } while (c != EOF && std::isspace(c));
    if (c == EOF)
        return -1;

    std::string text;
    if (c == '+' || c == '-') {
        text += static_cast<char>(c);
        c = std::getc(stream);
    }
    int digits = 0;
    while (c != EOF && std::isdigit(c)) {
        if (!keep_char(&text, c)) {
            *text_read = text;
            return TEXT_TOO_LONG;
        }
        digits++;
        c = std::getc(stream);
    }
    if (c == '.') {
        text += '.';
        c = std::getc(stream);
        while (c != EOF && std::isdigit(c)) {
            if (!keep_char(&text, c)) {
                *text_read = text;
                return TEXT_TOO_LONG;
            }
            digits++;
            c = std::getc(stream);
        }
    }
    if (digits == 0) {
        if (c != EOF)
            std::ungetc(c, stream);
        return 0;
    }
    if (c == 'e' || c == 'E') {
        std::string exponent = "e";
        c = std::getc(stream);
        if (c == '+' || c == '-') {
            exponent += static_cast<char>(c);
            c = std::getc(stream);
        }
        if (c != EOF && std::isdigit(c)) {
            while (c != EOF && std::isdigit(c)) {
                if (!keep_char(&exponent, c)) {
                    *text_read = text + exponent;
                    return TEXT_TOO_LONG;
                }
                c = std::getc(stream);
            }
            text += exponent;
        }
    }
    if (c != EOF)
        std::ungetc(c, stream);
    *value = std::strtof(text.c_str(), nullptr);
    *text_read = text;
    return 1;
}

// Skips the rest of the line: true, or false when a word of it is over the cap (its start in
// *word, the rest unread), so that a line without an end (/dev/zero) is never followed.
bool skip_line(FILE *stream, std::string *word)
{
    int c;
    word->clear();
    while ((c = std::getc(stream)) != EOF && c != '\n') {
        if (std::isspace(c))
            word->clear();
        else if (!keep_char(word, c))
            return false;
    }
    return true;
}

// Scales one map in place as the reader's flags ask.
void condition_map(float *map, int n, unsigned flags)
{
    if (flags & MAP_FILE_AVERAGE_REFERENCE) {
        float sum = 0.0f;
        for (int c = 0; c < n; c++)
            sum += map[c];
        float mean = sum / static_cast<float>(n);
        for (int c = 0; c < n; c++)
            map[c] -= mean;
    }
    float divisor = 1.0f;
    if (flags & MAP_FILE_UNIT_GFP)
        divisor = Compute_Global_Field_Power(map, n);
    if (flags & MAP_FILE_UNIT_LENGTH) {
        float sum = 0.0f;
        for (int c = 0; c < n; c++)
            sum =
                static_cast<float>(static_cast<double>(sum) + static_cast<double>(map[c]) * map[c]);
        divisor = static_cast<float>(std::sqrt(static_cast<double>(sum)));
    }
    // An all-zero map has no scale to remove; dividing would turn it into NaN.
    if (divisor == 0.0f)
        divisor = 1.0f;
    for (int c = 0; c < n; c++)
        map[c] /= divisor;
}

// The rest of a token that read_real refused (its first character is still in the stream),
// read up to the cap: false when it is longer (the rest stays unread).
bool read_word_rest(FILE *stream, std::string *word)
{
    word->clear();
    int c;
    while ((c = std::getc(stream)) != EOF && !std::isspace(c))
        if (!keep_char(word, c))
            return false;
    if (c != EOF)
        std::ungetc(c, stream);
    return true;
}

// A refused word that strtof takes whole: "nan", "inf", "infinity", signed or not.
bool names_non_finite(const std::string &word)
{
    if (word.empty())
        return false;
    char *end = nullptr;
    std::strtof(word.c_str(), &end);
    return end == word.c_str() + word.size();
}

void note_fault(Map_File_Fault *fault, int map, int channel, const std::string &token,
                int out_of_range)
{
    if (fault == nullptr)
        return;
    fault->map = map;
    fault->channel = channel;
    fault->token = token.substr(0, SHOWN_TOKEN_CHARS);
    if (token.size() > SHOWN_TOKEN_CHARS || token.size() >= MAX_VALUE_TOKEN)
        fault->token += "...";
    for (char &c : fault->token)  // a binary file's bytes would garble the terminal
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    fault->out_of_range = out_of_range;
}

// Counts the values of the first line that holds one (the first data line).
struct First_Line {
    int values = 0;
    bool done = false;
    void count(bool line_ended)
    {
        if (done)
            return;
        if (line_ended && values > 0)
            done = true;
        else
            ++values;
    }
};

// The value of channel c of map `complete` into *value: 1 read, -1 end of file, or
// MAP_FILE_BAD_VALUE (strict reads only). *number_on_line tracks whether the current line has
// given a number yet: only a word before the first one is a text line to skip when strict.
int read_channel(FILE *stream, bool strict, int complete, int c, float *value, bool *number_on_line,
                 Map_File_Fault *fault, First_Line *first_line)
{
    for (;;) {
        bool line_ended = false;
        std::string text;
        int result = read_real(stream, value, &line_ended, &text);
        if (line_ended)
            *number_on_line = false;
        if (result == TEXT_TOO_LONG) {  // no number and no text: never followed further
            note_fault(fault, complete, c, text, 0);
            return MAP_FILE_BAD_VALUE;
        }
        if (result < 0) {
            first_line->done = first_line->values > 0;  // the file's end ends that line too
            return -1;
        }
        if (result == 0) {
            std::string word;
            const bool whole = read_word_rest(stream, &word);
            if (!whole) {
                note_fault(fault, complete, c, word, 0);
                return MAP_FILE_BAD_VALUE;
            }
            if (strict) {
                const float named = std::strtof(word.c_str(), nullptr);
                const bool non_finite = names_non_finite(word);
                if (non_finite || *number_on_line) {
                    note_fault(fault, complete, c, word, non_finite && std::isinf(named));
                    return MAP_FILE_BAD_VALUE;
                }
            }
            // a word costs the rest of its line
            if (!skip_line(stream, &word)) {
                note_fault(fault, complete, c, word, 0);
                return MAP_FILE_BAD_VALUE;
            }
            *number_on_line = false;
            continue;
        }
        if (strict && !std::isfinite(*value)) {  // beyond the 4-byte range
            note_fault(fault, complete, c, text, 1);
            return MAP_FILE_BAD_VALUE;
        }
        first_line->count(line_ended);
        *number_on_line = true;
        return 1;
    }
}

int read_maps(FILE *stream, int wanted, int n_channels, unsigned flags, Map_Array *maps,
              Map_File_Fault *fault, int *first_line_values)
{
    std::vector<float> work(n_channels);
    const bool strict = (flags & MAP_FILE_STRICT) != 0;
    bool number_on_line = false;
    First_Line first_line;
    int complete = 0;
    // Known once the line has ended (or the file): the count is set on every way out.
    struct Report {
        First_Line *line;
        int *out;
        ~Report()
        {
            if (out)
                *out = line->done ? line->values : 0;
        }
    } report{&first_line, first_line_values};
    while (wanted == 0 || complete < wanted) {
        for (int c = 0; c < n_channels; c++) {
            int result = read_channel(stream, strict, complete, c, &work[c], &number_on_line, fault,
                                      &first_line);
            if (result == MAP_FILE_BAD_VALUE)
                return result;
            if (result < 0)
                return c == 0 ? complete : MAP_FILE_INCOMPLETE;
        }
        condition_map(work.data(), n_channels, flags);
        maps->insert(maps->end(), work.begin(), work.end());
        complete++;
    }
    return complete;
}

bool write_maps(FILE *stream, const float *maps, int n_maps, int n_channels, unsigned flags)
{
    for (int k = 0; k < n_maps; k++) {
        const float *map = maps + static_cast<size_t>(k) * n_channels;
        float divisor = 1.0f;
        if (flags & MAP_FILE_UNIT_LENGTH)
            divisor = Compute_Global_Field_Power(map, n_channels);
        if (divisor == 0.0f)  // an all-zero map is written as it is
            divisor = 1.0f;
        for (int c = 0; c < n_channels; c++)
            if (std::fprintf(stream, VALUE_FORMAT, static_cast<double>(map[c] / divisor)) < 0)
                return false;
        if (std::fputs(MAP_END, stream) < 0)
            return false;
    }
    return true;
}

}  // namespace

Map_Array Read_Map_File(const char *path, int *n_maps, int n_channels, unsigned flags,
                        Map_File_Fault *fault, int *first_line_values)
{
    if (first_line_values)
        *first_line_values = 0;
    std::unique_ptr<FILE, File_Closer> stream(Open_Text_File(path, "r"));
    if (!stream) {
        *n_maps = MAP_FILE_CANNOT_OPEN;
        return Map_Array();
    }
    Map_Array maps;
    int result;
    if (n_channels < 1) {  // a map needs a channel; there is nothing sound to read
        *n_maps = MAP_FILE_INCOMPLETE;
        return maps;
    }
    try {
        result =
            read_maps(stream.get(), *n_maps, n_channels, flags, &maps, fault, first_line_values);
    } catch (const std::bad_alloc &) {
        result = MAP_FILE_NO_MEMORY;
    }
    *n_maps = result;
    if (result < 0)
        return Map_Array();
    return maps;
}

int Write_Map_File(const char *path, const float *maps, int n_maps, int n_channels, unsigned flags)
{
    if (flags & MAP_FILE_APPEND) {
        FILE *stream = Open_Text_File(path, "a");
        if (!stream)
            return 0;
        bool ok = write_maps(stream, maps, n_maps, n_channels, flags);
        ok = std::fflush(stream) == 0 && ok;
        ok = std::fclose(stream) == 0 && ok;
        return ok ? 1 : 0;
    }
    Replacement replacement;
    if (Open_Replacement(&replacement, path) != 0)
        return 0;
    if (!write_maps(replacement.stream, maps, n_maps, n_channels, flags)) {
        Abandon_Replacement(&replacement);
        return 0;
    }
    return Commit_Replacement(&replacement);
}
