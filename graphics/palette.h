// Program palettes: the colour table type, the map colour ramp, palette files and the one routine
// that puts a palette into the screen's colour cells.
//
// Owns MAP_RAMP. Every program palette is PALETTE_COLOURS entries: 0 ... 15 the interface
// colours, 16 ... 33 the ramp. Load_Palette never reads past PALETTE_COLOURS entries.
// Failure: Read_Palette ends the program on a file it cannot open or a bad line (short notice
// on standard output, bell, status 1); Load_Palette cannot fail.
#ifndef ZOBE_GRAPHICS_PALETTE_H
#define ZOBE_GRAPHICS_PALETTE_H

#include <cstdint>

// One palette entry. Components above 255 are kept and handed to the kit as they are.
struct Palette_Table {
    int32_t red;
    int32_t green;
    int32_t blue;
};

enum {
    PALETTE_COLOURS = 34,  // entries of every program palette: 0..15 interface, 16..33 MAP_RAMP
    MAP_COLOUR_BASE = 16,  // the programs' montage colour_base; colour_end is PALETTE_COLOURS
    MAP_RAMP_COLOURS = 18  // entries of MAP_RAMP
};

// The map colours, palette entries 16..33 of every program palette (16 is never painted). A
// constant, so that the programs' palettes are constants made from it.
inline constexpr Palette_Table MAP_RAMP[MAP_RAMP_COLOURS] = {
    {23, 23, 271},   {46, 46, 278},   {71, 71, 281},   {98, 98, 280},   {126, 126, 275},
    {155, 155, 269}, {185, 185, 262}, {215, 215, 256}, {220, 220, 253}, {254, 220, 220},
    {259, 200, 200}, {266, 170, 170}, {273, 141, 141}, {278, 112, 112}, {281, 84, 84},
    {280, 58, 58},   {275, 34, 34},   {265, 12, 12},
};

// Reads a palette file (lines of " %i %i %i"; blank lines and lines starting with '#' skipped)
// into at most max_entries entries of table; returns the number read. A file that cannot be
// opened or a bad line ends the program ("Error opening palette\n" / "line %d", bell, status 1).
int Read_Palette(const char *path, Palette_Table *table, int max_entries);

// Sets the screen's colour cells 0 ... count - 1 from the table's entries; count is held within
// 0 ... PALETTE_COLOURS, and a null table sets nothing.
void Load_Palette(const Palette_Table *table, int count);

#endif
