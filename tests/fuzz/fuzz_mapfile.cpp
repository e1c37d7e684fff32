// Fuzz target: the map-file reader (core/mapfile Read_Map_File).
//
// Input: two bytes of parameters, then a map file. Byte 0: channels 1 + (b & 31), maps wanted
// b >> 5 (0: all); byte 1: the read flags (average reference, unit length, unit GFP, strict).
// The reader returns whole maps (never more than wanted) or an empty array and its code. A bad
// value ends a strict read; in a lenient one only a word over the token cap does, so that a
// stream without blanks is never followed (a strict read skips such a word only in a line of
// text, and never past a byte that no text holds).
#include "core/mapfile.h"

#include <cmath>
#include <string>

#include "fuzz_support.h"

using zobe_fuzz::expect;

namespace {

const char CUT_MARK[] = "...";
const size_t SHOWN_TOKEN_LIMIT = 40 + sizeof CUT_MARK - 1;

// Whether the file holds a word longer than the reader's cap before its Ctrl-Z: the only bad
// value a lenient read may report. CR neither counts nor separates, so the answer holds whether
// the text layer drops a CR or takes it as a line end (then it only errs towards yes).
bool holds_overlong_word(const uint8_t *file, size_t size)
{
    size_t run = 0;
    for (size_t i = 0; i < size && file[i] != 0x1A; ++i) {
        const uint8_t c = file[i];
        if (c == '\r')
            continue;
        run = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ? 0 : run + 1;
        if (run > MAX_VALUE_TOKEN)
            return true;
    }
    return false;
}

bool ends_with_cut_mark(const std::string &token)
{
    const size_t n = sizeof CUT_MARK - 1;
    return token.size() >= n && token.compare(token.size() - n, n, CUT_MARK) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    zobe_fuzz::start_input();
    const int channels = 1 + (data[0] & 31);
    const int wanted = data[0] >> 5;
    const unsigned flags = data[1] & (MAP_FILE_AVERAGE_REFERENCE | MAP_FILE_UNIT_LENGTH |
                                      MAP_FILE_UNIT_GFP | MAP_FILE_STRICT);
    const char *path = zobe_fuzz::input_path(data + 2, size - 2);
    int n_maps = wanted;
    Map_File_Fault fault;
    const Map_Array maps = Read_Map_File(path, &n_maps, channels, flags, &fault);
    if (n_maps >= 0) {
        expect(maps.size() == (size_t)n_maps * channels);
        expect(wanted == 0 || n_maps <= wanted);
        if (flags & MAP_FILE_STRICT)
            for (float v : maps)
                expect(!std::isnan(v) || (flags & ~MAP_FILE_STRICT) != 0);
    } else {
        expect(maps.empty());
        expect(n_maps == RESULT_BAD_CONTENT || n_maps == RESULT_NO_MEMORY ||
               n_maps == MAP_FILE_BAD_VALUE ||
               (n_maps == MAP_FILE_NOT_A_RECORDING && (flags & MAP_FILE_STRICT)));
        if (n_maps == MAP_FILE_BAD_VALUE) {
            expect(fault.line >= 1 && fault.map >= 0 && fault.channel >= 0 &&
                   fault.channel < channels && fault.token.size() <= SHOWN_TOKEN_LIMIT);
            // Lenient: only a cut word, shown cut, and the file must hold one.
            if (!(flags & MAP_FILE_STRICT))
                expect(fault.token.size() == SHOWN_TOKEN_LIMIT && ends_with_cut_mark(fault.token) &&
                       holds_overlong_word(data + 2, size - 2));
        }
    }
    return 0;
}
