// Map text files: reading maps (or EEG frames) into a Map_Array, optionally re-referenced and
// scaled, and writing them back.
//
// Owns nothing between calls. Read_Map_File reports its failure codes through the map count and
// never prints; Write_Map_File returns 0 when any write, the flush or the close fails.
#include "core/mapfile.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "core/mapstats.h"
#include "core/system.h"
#include "core/textfile.h"

namespace {

const char VALUE_FORMAT[] = "%5.3f ";
const char MAP_END[] = "\n";

const size_t SHOWN_TOKEN_CHARS = 40;
const char *const SECTION_MARKERS[] = {"//GENERAL", "//FILES", "//MAPS"};

// The reading works on the tokens of a block reader, but takes them as a character reader
// would: a number is the longest prefix of sign, digits, point and exponent, and whatever
// follows it in the token is read next. So "6abc" is the number 6 followed by the word "abc",
// and a word that begins a line costs the line.

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The next token of the stream, its line ends counted: false at the end of the stream.
bool take_token(Map_File_Reader *r)
{
    if (Read_Value_Token(&r->values) <= 0)  // the end, or a read error (read_failed)
        return false;
    r->line += r->values.line_ended;
    r->any_token = true;
    return true;
}

// Where the token stands for the next read: the current token's untaken part, or the next
// token. false at the end of the file; *line_ended when a line end came before the next token.
bool next_part(Map_File_Reader *r, bool *line_ended)
{
    if (r->have_token && r->at < r->values.length)
        return true;
    r->have_token = false;
    if (!take_token(r))
        return false;
    if (r->values.line_ended)
        *line_ended = true;
    r->have_token = true;
    r->at = 0;
    return true;
}

// One decimal real (sign, digits, point, exponent): 1 read, 0 the text is not a number (the
// sign and point before it are dropped, the rest stays to be read), -1 end of file. Words such
// as "inf" or "nan" in a header line are not numbers here, so they are skipped with their line
// instead of entering the data. *text gets the number as it stands.
int read_real(Map_File_Reader *r, float *value, bool *line_ended, std::string *text_read)
{
    if (!next_part(r, line_ended))
        return -1;
    const char *t = r->values.text;
    const size_t n = r->values.length;
    size_t i = r->at;
    const size_t start = i;
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && is_digit(t[i])) {
        ++i;
        ++digits;
    }
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && is_digit(t[i])) {
            ++i;
            ++digits;
        }
    }
    if (r->values.cut) {  // an overlong token is no number, whatever it begins with
        r->at = start;
        return 0;
    }
    if (digits == 0) {
        r->at = i;  // the rest is a word
        return 0;
    }
    size_t number_end = i;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (i < n && is_digit(t[i])) {
            while (i < n && is_digit(t[i]))
                ++i;
            number_end = i;
        }
        // An exponent without digits is dropped with its sign.
    }
    text_read->assign(t + start, number_end - start);
    r->at = i;
    if (Parse_Real(text_read->data(), text_read->size(), value) != RESULT_OK)
        *value = std::strtof(text_read->c_str(), nullptr);  // beyond the range: +-inf
    return 1;
}

// Drops the rest of the line (the current token's rest, and the tokens up to the next line):
// true, or false at a word over the cap (the current token), which the lenient reading never
// follows.
bool skip_line(Map_File_Reader *r)
{
    r->have_token = false;
    for (;;) {
        if (!take_token(r))
            return true;
        if (r->values.line_ended || r->values.cut) {
            r->have_token = true;
            r->at = 0;
            return !r->values.cut || r->values.line_ended;
        }
    }
}

// Scales one map in place as the reader's flags ask.
void condition_map(float *map, int n, unsigned flags)
{
    if ((flags & (MAP_FILE_AVERAGE_REFERENCE | MAP_FILE_UNIT_GFP | MAP_FILE_UNIT_LENGTH)) == 0)
        return;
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

// The rest of the token that read_real refused.
std::string read_word_rest(Map_File_Reader *r)
{
    std::string word(r->values.text + r->at, r->values.length - r->at);
    if (r->values.cut)
        word += "...";
    r->at = r->values.length;
    return word;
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

// Sign and point, then a digit: a token meant as a number ("1,5", "6abc"), never a word of text.
bool begins_like_number(const char *t, size_t n)
{
    size_t i = 0;
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    if (i < n && t[i] == '.')
        ++i;
    return i < n && is_digit(t[i]);
}

// Bytes that no text line holds (those of a binary or a UTF-16 file).
bool has_control_bytes(const char *t, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(t[i]) < 32 || t[i] == 127)
            return true;
    return false;
}

// A word of text: no number, nor a token meant as one or naming a value that is no finite
// number, nor one holding bytes that no text line holds. Only such words make a line of text.
bool is_text_word(const char *t, size_t n)
{
    float ignored = 0;
    return Parse_Real(t, n, &ignored) == REAL_NOT_A_NUMBER && !begins_like_number(t, n) &&
           !names_non_finite(std::string(t, n)) && !has_control_bytes(t, n);
}

// The token as a fault shows it: a cut one with "...".
std::string token_text(const Value_Reader &v)
{
    std::string token(v.text, v.length);
    if (v.cut)
        token += "...";
    return token;
}

// The rest of a line of text, as a strict skip of it found it.
struct Skipped_Line {
    int tokens = 0;  // the tokens after the word it is skipped from
    int values = 0;  // of them, those that are no word of text: values, or tokens meant as such
    bool refused = false;  // it holds a token over the cap that no skip follows:
    std::string token;     // that token,
    long long line = 0;    // on this line
};

// A cut token's rest, which a skip of its line takes: false when the token holds a byte that no
// text holds, so that a binary stream (/dev/zero) is never followed far.
bool skip_cut_rest(Map_File_Reader *r)
{
    return !has_control_bytes(r->values.text, r->values.length) && Skip_Token_Rest(&r->values) == 1;
}

// Drops the current token, a word of text, and the rest of its line. In a header line
// every token goes, whatever its length; after the values a token over the cap goes only when
// it is a word of text, as the cap stays for values.
Skipped_Line skip_text_line(Map_File_Reader *r, bool header)
{
    Skipped_Line rest;
    r->have_token = false;
    for (bool first = true;; first = false) {
        if (!first) {
            if (!take_token(r))
                return rest;
            if (r->values.line_ended) {  // the next line's first token, to be read next
                r->have_token = true;
                r->at = 0;
                return rest;
            }
            ++rest.tokens;
        }
        const bool word = first || header || is_text_word(r->values.text, r->values.length);
        if (!word)
            ++rest.values;
        if (!r->values.cut)
            continue;
        // Taken before the skip, which may read past the block that holds it.
        const std::string token = token_text(r->values);
        if (!word || !skip_cut_rest(r)) {
            rest.refused = true;
            rest.token = token;
            rest.line = r->line;
            return rest;
        }
    }
}

void note_fault(Map_File_Reader *r, long long line, int channel, const std::string &token,
                int out_of_range)
{
    Map_File_Fault *fault = &r->fault;
    fault->line = line;
    fault->map = r->complete;
    fault->channel = channel;
    fault->token = token.substr(0, SHOWN_TOKEN_CHARS);
    if (token.size() > SHOWN_TOKEN_CHARS)
        fault->token += "...";
    for (char &c : fault->token)  // a binary file's bytes would garble the terminal
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    fault->out_of_range = out_of_range;
}

// Counts a value towards the first line that holds one.
void count_first_line(Map_File_Reader *r, bool line_ended)
{
    if (r->first_line_done)
        return;
    if (line_ended && r->first_line_values > 0)
        r->first_line_done = true;
    else
        ++r->first_line_values;
}

// The value of channel c of the current map into *value, for the lenient reading: 1 read, 0
// end of file, or MAP_FILE_BAD_VALUE (a word over the cap).
int read_channel(Map_File_Reader *r, int c, float *value)
{
    for (;;) {
        bool line_ended = false;
        std::string text;
        int result = read_real(r, value, &line_ended, &text);
        if (result < 0) {
            r->first_line_done = r->first_line_values > 0;  // the file's end ends that line too
            return 0;
        }
        if (result == 0) {
            // A word over the cap is no value and no text line: the reading never follows it
            // (the stream may never end).
            if (r->values.cut || !skip_line(r)) {  // else a word costs its line
                note_fault(r, r->line, c, read_word_rest(r), 0);
                return MAP_FILE_BAD_VALUE;
            }
            continue;
        }
        count_first_line(r, line_ended);
        return 1;
    }
}

// The value of channel c of the current map into *value, by the rule of recordings: 1 read, 0
// end of file, MAP_FILE_BAD_VALUE or MAP_FILE_NOT_A_RECORDING. Tokens are taken whole, as
// numbers or words, so nothing glued to a number ("6e", "1,5") passes as the number.
int read_recording_value(Map_File_Reader *r, int c, float *value)
{
    for (;;) {
        const bool first_token = !r->any_token;
        if (r->have_token) {  // the first token of the line after a skipped one
            r->have_token = false;
        } else if (!take_token(r)) {
            r->first_line_done = r->first_line_values > 0;  // the file's end ends that line too
            return 0;
        }
        const char *t = r->values.text;
        const size_t n = r->values.length;
        const int verdict = r->values.cut ? REAL_NOT_A_NUMBER : Parse_Real(t, n, value);
        if (verdict == RESULT_OK) {
            count_first_line(r, r->values.line_ended != 0);
            r->values_begun = true;
            return 1;
        }
        const long long line = r->line;
        const std::string token = token_text(r->values);
        if (verdict == REAL_NOT_A_NUMBER && is_text_word(t, n)) {
            // An input list or a model-map file given as a recording: its maps would read as
            // frames.
            const bool marker = first_token && Is_Section_Marker(t, n);
            const Skipped_Line rest = skip_text_line(r, !r->values_begun);
            if (rest.refused) {
                note_fault(r, rest.line, c, rest.token, 0);
                return MAP_FILE_BAD_VALUE;
            }
            if (marker && rest.tokens == 0)
                return MAP_FILE_NOT_A_RECORDING;
            // A word and the rest of its line cost nothing where they lose no data: before the
            // first value (a header line, whatever follows its first word); with no value after
            // the word; or at a frame boundary with fewer values than a frame after it (a note)
            // in a file whose first data line holds a frame or more. Else a labelled frame would
            // vanish, later channels would shift, or a value skipped where frames span lines
            // may be data: the word is the fault.
            const bool note_at_boundary =
                c == 0 && rest.values < r->channels && r->first_line_values >= r->channels;
            if (!r->values_begun || rest.values == 0 || note_at_boundary)
                continue;
        }
        note_fault(r, line, c, token, verdict == REAL_OUT_OF_RANGE ? 1 : 0);
        return MAP_FILE_BAD_VALUE;
    }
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

int Is_Section_Marker(const char *word, size_t length)
{
    const std::string token(word, length);
    for (const char *marker : SECTION_MARKERS)
        if (Equals_No_Case(token.c_str(), marker))
            return 1;
    return 0;
}

int Open_Map_File_Reader(Map_File_Reader *reader, const char *path, int n_channels, unsigned flags)
{
    *reader = Map_File_Reader();
    if (n_channels < 1)  // a map needs a channel; there is nothing sound to read
        return RESULT_BAD_CONTENT;
    reader->stream = Open_Text_File_Noting_End(path, &reader->text_end);
    if (!reader->stream)
        return RESULT_CANNOT_OPEN;
    reader->channels = n_channels;
    reader->flags = flags;
    Start_Value_Reader(&reader->values, reader->stream);
    return RESULT_OK;
}

int Read_Next_Map(Map_File_Reader *reader, float *map)
{
    const bool strict = (reader->flags & MAP_FILE_STRICT) != 0;
    for (int c = 0; c < reader->channels; c++) {
        const int result =
            strict ? read_recording_value(reader, c, &map[c]) : read_channel(reader, c, &map[c]);
        if (result == 1)
            continue;
        if (result != 0)
            return result;
        // The end of the file, or of what could be read of it.
        if (reader->values.read_failed)
            return RESULT_CANNOT_READ;
        if (c == 0)
            return 0;
        reader->partial = c;
        return RESULT_BAD_CONTENT;
    }
    condition_map(map, reader->channels, reader->flags);
    ++reader->complete;
    return 1;
}

int First_Line_Values(const Map_File_Reader &reader)
{
    return reader.first_line_done ? reader.first_line_values : 0;
}

void Close_Map_File_Reader(Map_File_Reader *reader)
{
    if (reader->stream)
        std::fclose(reader->stream);
    reader->stream = nullptr;
}

Map_Array Read_Map_File(const char *path, int *n_maps, int n_channels, unsigned flags,
                        Map_File_Fault *fault, int *first_line_values)
{
    if (first_line_values)
        *first_line_values = 0;
    const int wanted = *n_maps;
    Map_File_Reader reader;
    int opened = Open_Map_File_Reader(&reader, path, n_channels, flags);
    if (opened != RESULT_OK) {
        *n_maps = opened;
        return Map_Array();
    }
    Map_Array maps;
    int result = 0;
    try {
        std::vector<float> map((size_t)n_channels);
        while (wanted == 0 || reader.complete < wanted) {
            result = Read_Next_Map(&reader, map.data());
            if (result <= 0)
                break;
            maps.insert(maps.end(), map.begin(), map.end());
        }
        // A count beyond an int cannot be handed back: the maps would not fit in memory anyway.
        if (result >= 0)
            result = reader.complete > INT_MAX ? RESULT_NO_MEMORY : (int)reader.complete;
    } catch (const std::bad_alloc &) {
        result = RESULT_NO_MEMORY;
    }
    if (result == MAP_FILE_BAD_VALUE && fault)
        *fault = reader.fault;
    if (first_line_values)
        *first_line_values = First_Line_Values(reader);
    Close_Map_File_Reader(&reader);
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
    if (Open_Replacement(&replacement, path) != RESULT_OK)
        return 0;
    if (!write_maps(replacement.stream, maps, n_maps, n_channels, flags)) {
        Abandon_Replacement(&replacement);
        return 0;
    }
    return Commit_Replacement(&replacement) == RESULT_OK ? 1 : 0;
}
