// The key decoder: terminal bytes and escape sequences to the suite's key codes, and the
// bytes each decode takes.
#include "core/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case gives the bytes offered, whether more bytes can still follow (at_end), the key
// expected, and how many bytes the decode must consume.
struct Decode_Case {
    std::string bytes;
    int at_end;
    int key;
    int used;
};

TEST(DecodeKey, Table)
{
    // An extended key is KEY_EXTENDED plus its scan code, so arrows, Home, End, Insert, Delete,
    // the page keys and the function keys map to X plus a number.
    const int X = KEY_EXTENDED;
    // A cut-off sequence is KEY_INCOMPLETE while more bytes may come. At the end it becomes
    // Escape, or KEY_NONE, consuming what was seen. An unknown sequence is KEY_NONE and consumes
    // its bytes. The last case shows that one decode takes one key and leaves the next Escape.
    const Decode_Case cases[] = {
        {"a", 0, 'a', 1},
        {"\r", 0, KEY_ENTER, 1},
        {"\n", 0, KEY_ENTER, 1},
        {"\x7f", 0, KEY_BACKSPACE, 1},
        {"\b", 0, KEY_BACKSPACE, 1},
        {"\xe9", 0, 0xe9, 1},
        {std::string(1, '\0'), 0, KEY_NONE, 1},
        {"\x1b", 0, KEY_INCOMPLETE, 0},
        {"\x1b", 1, KEY_ESCAPE, 1},
        {"\x1b[", 0, KEY_INCOMPLETE, 0},
        {"\x1b[", 1, KEY_NONE, 2},
        {"\x1b[A", 0, X + 72, 3},
        {"\x1b[B", 0, X + 80, 3},
        {"\x1b[C", 0, X + 77, 3},
        {"\x1b[D", 0, X + 75, 3},
        {"\x1bOA", 0, X + 72, 3},
        {"\x1b[H", 0, X + 71, 3},
        {"\x1b[F", 0, X + 79, 3},
        {"\x1b[1~", 0, X + 71, 4},
        {"\x1b[4~", 0, X + 79, 4},
        {"\x1b[2~", 0, X + 82, 4},
        {"\x1b[3~", 0, X + 83, 4},
        {"\x1b[5~", 0, X + 73, 4},
        {"\x1b[6~", 0, X + 81, 4},
        {"\x1bOP", 0, X + 59, 3},
        {"\x1bOQ", 0, X + 60, 3},
        {"\x1bOR", 0, X + 61, 3},
        {"\x1bOS", 0, X + 62, 3},
        {"\x1bO~", 0, KEY_NONE, 3},
        {"\x1bO", 0, KEY_INCOMPLETE, 0},
        {"\x1bO", 1, KEY_NONE, 2},
        // The Linux console's F1-F5.
        {"\x1b[[A", 0, X + 59, 4},
        {"\x1b[[B", 0, X + 60, 4},
        {"\x1b[[C", 0, X + 61, 4},
        {"\x1b[[D", 0, X + 62, 4},
        {"\x1b[[E", 0, X + 63, 4},
        {"\x1b[[F", 0, KEY_NONE, 4},
        {"\x1b[[", 0, KEY_INCOMPLETE, 0},
        {"\x1b[[", 1, KEY_NONE, 3},
        {"\x1b[15~", 0, X + 63, 5},
        {"\x1b[17~", 0, X + 64, 5},
        {"\x1b[21~", 0, X + 68, 5},
        {"\x1b[1;5A", 0, X + 72, 6},
        {"\x1b[99~", 0, KEY_NONE, 5},
        {"\x1b[1", 0, KEY_INCOMPLETE, 0},
        {"\x1bx", 0, KEY_NONE, 2},
        {"\x1b[A\x1b", 0, X + 72, 3},
    };
    for (const Decode_Case &c : cases) {
        int used = -1;
        int key =
            Decode_Key((const unsigned char *)c.bytes.data(), (int)c.bytes.size(), c.at_end, &used);
        EXPECT_EQ(key, c.key) << "bytes of length " << c.bytes.size() << " at_end " << c.at_end;
        // The byte count is not checked for an incomplete decode, since those cases wait for more
        // bytes.
        if (key != KEY_INCOMPLETE) {
            EXPECT_EQ(used, c.used) << "bytes of length " << c.bytes.size();
        }
    }
}

}  // namespace
