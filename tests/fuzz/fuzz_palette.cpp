// Fuzz target: the palette-file reader (graphics/palette Read_Palette).
//
// Input: a palette file. The reader fills at most the entries it is given room for, or ends
// the program on a bad line; the table it read loads into the screen's colour cells.
#include "graphics/palette.h"

#include "fuzz_support.h"

using zobe_fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zobe_fuzz::start_input();
    const char *path = zobe_fuzz::input_path(data, size);
    // One entry of room beyond the program palette, never to be written.
    Palette_Table table[PALETTE_COLOURS + 1] = {};
    const Palette_Table guard = {-7, -7, -7};
    table[PALETTE_COLOURS] = guard;
    int entries = -1;
    const int end =
        zobe_fuzz::run_to_end([&] { entries = Read_Palette(path, table, PALETTE_COLOURS); });
    expect(end == 1 || (end == -1 && entries >= 0 && entries <= PALETTE_COLOURS));
    expect(table[PALETTE_COLOURS].red == guard.red && table[PALETTE_COLOURS].blue == guard.blue);
    if (end == -1)
        Load_Palette(table, entries);
    return 0;
}
