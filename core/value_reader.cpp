// Values of text streams read in blocks.
//
// Owns nothing. A token is handed out as a pointer into the block when it lies wholly in it,
// else joined from the pieces of two or more blocks; a token over the cap ends the reading
// there, so a stream without blanks (/dev/zero) is never followed to its end, unless its rest
// is skipped, which stops at the first byte that no text holds.
#include "core/value_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const size_t BLOCK_SIZE = 1 << 18;
const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
const size_t BYTE_ORDER_MARK_SIZE = sizeof BYTE_ORDER_MARK - 1;

// The white space of the "%s" conversion.
inline bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Refills the block; false when the stream has ended.
bool refill(Value_Reader *r)
{
    if (r->stream_ended)
        return false;
    r->position = 0;
    r->end = std::fread(r->block.data(), 1, r->block.size(), r->stream);
    if (r->end == 0) {
        r->stream_ended = true;
        r->read_failed = std::ferror(r->stream) != 0;
        return false;
    }
    // A mark glued to the first token would make it a word, and its line a header.
    if (!r->started && r->end >= BYTE_ORDER_MARK_SIZE &&
        std::memcmp(r->block.data(), BYTE_ORDER_MARK, BYTE_ORDER_MARK_SIZE) == 0)
        r->position = BYTE_ORDER_MARK_SIZE;
    r->started = true;
    return true;
}

// strtof's verdict on the token, for everything from_chars does not take.
int parse_slowly(const char *text, size_t length, float *value)
{
    std::string token(text, length);
    char *end = nullptr;
    errno = 0;
    const float parsed = std::strtof(token.c_str(), &end);
    if (end == token.c_str() || end != token.c_str() + token.size() || std::isnan(parsed))
        return REAL_NOT_A_NUMBER;
    if (std::isinf(parsed))
        return REAL_OUT_OF_RANGE;
    *value = parsed;
    return RESULT_OK;
}

// Shows the end of the stream from now on.
void stop_reading(Value_Reader *r)
{
    r->stream_ended = true;
    r->position = r->end;
}

// A cut token is the last, unless the caller skips its rest: the reading is held where the cut
// fell, `excess` bytes before the current position (those of the token past the cap).
void hold_after_cut(Value_Reader *r, size_t excess)
{
    r->cut = true;
    r->held = true;
    r->held_position = r->position - excess;
    r->held_end = r->end;
    r->held_stream_ended = r->stream_ended;
    stop_reading(r);
}

}  // namespace

void Start_Value_Reader(Value_Reader *reader, FILE *stream)
{
    *reader = Value_Reader();
    reader->stream = stream;
    reader->block.resize(BLOCK_SIZE);
}

int Read_Value_Token(Value_Reader *r)
{
    r->line_ended = 0;
    for (;;) {
        while (r->position < r->end && is_blank(r->block[r->position])) {
            if (r->block[r->position] == '\n')
                ++r->line_ended;
            ++r->position;
        }
        if (r->position < r->end)
            break;
        if (!refill(r))
            return r->read_failed ? RESULT_CANNOT_READ : 0;
    }
    size_t start = r->position;
    while (r->position < r->end && !is_blank(r->block[r->position]))
        ++r->position;
    r->cut = false;
    if (r->position < r->end || r->stream_ended) {  // the token lies wholly in the block
        r->text = r->block.data() + start;
        r->length = r->position - start;
        if (r->length > MAX_VALUE_TOKEN) {
            hold_after_cut(r, r->length - MAX_VALUE_TOKEN);
            r->length = MAX_VALUE_TOKEN;
        }
        return 1;
    }
    r->joined.assign(r->block.data() + start, r->position - start);
    // A token over the cap is not followed further: the stream may never end (/dev/zero).
    while (r->joined.size() <= MAX_VALUE_TOKEN && refill(r)) {
        start = r->position;
        while (r->position < r->end && !is_blank(r->block[r->position]))
            ++r->position;
        r->joined.append(r->block.data() + start, r->position - start);
        if (r->position < r->end)
            break;
    }
    if (r->joined.size() > MAX_VALUE_TOKEN) {
        // The bytes past the cap all came from the current block: before the last piece was
        // added the token was within the cap.
        hold_after_cut(r, r->joined.size() - MAX_VALUE_TOKEN);
        r->joined.resize(MAX_VALUE_TOKEN);
    }
    r->text = r->joined.data();
    r->length = r->joined.size();
    return 1;
}

int Skip_Token_Rest(Value_Reader *r)
{
    if (!r->held)
        return 1;
    r->held = false;
    r->position = r->held_position;
    r->end = r->held_end;
    r->stream_ended = r->held_stream_ended;
    for (;;) {
        for (; r->position < r->end; ++r->position) {
            const unsigned char c = (unsigned char)r->block[r->position];
            if (is_blank((char)c))
                return 1;
            if (c < 32 || c == 127) {
                stop_reading(r);
                return 0;
            }
        }
        if (!refill(r))
            return 1;  // the end, or a read error, which the next read reports
    }
}

int Parse_Real(const char *text, size_t length, float *value)
{
    const char *first = text, *last = text + length;
    if (first < last && *first == '+')
        ++first;  // strtof takes a plus sign, from_chars does not
    if (first < last && (*first == '+' || *first == '-') && first != text)
        return REAL_NOT_A_NUMBER;
    float parsed = 0;
    std::from_chars_result r = std::from_chars(first, last, parsed, std::chars_format::general);
    if (r.ec == std::errc() && r.ptr == last && std::isfinite(parsed)) {
        *value = parsed;
        return RESULT_OK;
    }
    return parse_slowly(text, length, value);
}
