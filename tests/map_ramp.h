// Test support: the blue-white-red map ramp (palette entries 16 ... 33) written out by hand,
// so that the ramp in the library and the program palettes that repeat it are checked against
// the definition rather than against each other.
//
// Header only (tests/*.cpp helpers would be linked into every test). Needs the graphics kit,
// so core_* tests must not include it.
#ifndef ZOBE_TESTS_MAP_RAMP_H
#define ZOBE_TESTS_MAP_RAMP_H

#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/kit/kit.h"
#include "graphics/palette.h"

namespace zobe_test {

// Entries 16 ... 33: red, green, blue (components above 255 as defined).
inline const Palette_Table DEFINED_MAP_RAMP[MAP_RAMP_COLOURS] = {
    {23, 23, 271},   {46, 46, 278},   {71, 71, 281},   {98, 98, 280},   {126, 126, 275},
    {155, 155, 269}, {185, 185, 262}, {215, 215, 256}, {220, 220, 253}, {254, 220, 220},
    {259, 200, 200}, {266, 170, 170}, {273, 141, 141}, {278, 112, 112}, {281, 84, 84},
    {280, 58, 58},   {275, 34, 34},   {265, 12, 12},
};

inline void expect_entry(const Palette_Table &got, const Palette_Table &want, int entry)
{
    EXPECT_EQ(got.red, want.red) << "entry " << entry;
    EXPECT_EQ(got.green, want.green) << "entry " << entry;
    EXPECT_EQ(got.blue, want.blue) << "entry " << entry;
}

// Entries 16 ... 33 of a program palette are the ramp.
inline void expect_palette_holds_the_ramp(const Palette_Table *palette)
{
    for (int i = 0; i < MAP_RAMP_COLOURS; ++i)
        expect_entry(palette[MAP_COLOUR_BASE + i], DEFINED_MAP_RAMP[i], MAP_COLOUR_BASE + i);
}

// The screen's colour cells 16 ... 33 show the ramp; the kit holds components at 255.
inline void expect_screen_shows_the_ramp()
{
    for (int i = 0; i < MAP_RAMP_COLOURS; ++i) {
        Palette_Table shown{};
        GrQueryColor(MAP_COLOUR_BASE + i, &shown.red, &shown.green, &shown.blue);
        const Palette_Table &d = DEFINED_MAP_RAMP[i];
        expect_entry(shown, {std::min(d.red, 255), std::min(d.green, 255), std::min(d.blue, 255)},
                     MAP_COLOUR_BASE + i);
    }
}

}  // namespace zobe_test

#endif
