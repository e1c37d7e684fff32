// Fuzz target: the key decoder (core/keys Decode_Key).
//
// Input: the bytes of a terminal. Decoded from start to end as the console does, every result
// must be a key of ours or a decoder code, take at least one byte and never more than given;
// asked with more bytes to come, a decode either takes bytes or asks for more.
#include "core/keys.h"

#include "fuzz_support.h"

using zobe_fuzz::expect;

namespace {

bool is_key(int key)
{
    return key == KEY_NONE || (key >= 1 && key <= 255) ||
           (key >= KEY_EXTENDED && key <= KEY_EXTENDED + 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int length = size > 4096 ? 4096 : (int)size;
    int position = 0;
    while (position < length) {
        const int left = length - position;
        int used = -1;
        const int waiting = Decode_Key(data + position, left, 0, &used);
        expect(waiting == KEY_INCOMPLETE ? used == 0 : is_key(waiting) && used >= 1);
        expect(used <= left);
        const int key = Decode_Key(data + position, left, 1, &used);
        expect(is_key(key) && used >= 1 && used <= left);
        // With the bytes all there, waiting for more changes nothing.
        if (waiting != KEY_INCOMPLETE)
            expect(key == waiting);
        position += used;
    }
    int used = -1;
    expect(Decode_Key(data, 0, 1, &used) == KEY_INCOMPLETE && used == 0);
    return 0;
}
