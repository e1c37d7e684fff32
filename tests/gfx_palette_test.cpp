// Program palettes: the palette-file reader, the map ramp and the one palette loader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "child_process.h"
#include "graphics/kit/kit.h"
#include "graphics/palette.h"
#include "map_ramp.h"

namespace {

TEST(Palette, ReadPaletteReadsUpToItsLimit)
{
    zobe_test::Temp_Dir dir;
    std::string path = dir / "pal.txt";
    zobe_test::write_whole_file(path, "# colours\r\n\r\n1 2 3 red\r\n0x10 010 255\r\n"
                                      "\n7 8 9\r\n4 4 4\r\n");
    Palette_Table t[4] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
    EXPECT_EQ(Read_Palette(path.c_str(), t, 3), 3);
    EXPECT_EQ(t[0].red, 1);
    EXPECT_EQ(t[0].blue, 3);
    EXPECT_EQ(t[1].red, 16);
    EXPECT_EQ(t[1].green, 8);
    EXPECT_EQ(t[2].green, 8);
    EXPECT_EQ(t[3].red, -1);  // nothing beyond the limit is written
    EXPECT_EQ(Read_Palette(path.c_str(), t, 0), 0);
}

// Fault: the palette-error ends exited with status 0.
TEST(Palette, PaletteErrorsKeepTheirTextsAndEndWithStatusOne)
{
    zobe_test::Temp_Dir dir;
    std::string bad = dir / "bad.txt";
    zobe_test::write_whole_file(bad, "1 2 3\r\n# note\r\nx 1 2\r\n");
    zobe_test::Child_Result r = zobe_test::run_in_child(
        [&] {
            Palette_Table t[4];
            Read_Palette(bad.c_str(), t, 4);
        },
        "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "line 3\a");
    std::string missing = dir / "missing.txt";
    r = zobe_test::run_in_child(
        [&] {
            Palette_Table t[1];
            Read_Palette(missing.c_str(), t, 0);
        },
        "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error opening palette\n\a");
}

// The library's ramp and what a program palette holding it shows on the screen.
TEST(Palette, RampIsBlueWhiteRed)
{
    for (int i = 0; i < MAP_RAMP_COLOURS; i++)
        zobe_test::expect_entry(MAP_RAMP[i], zobe_test::DEFINED_MAP_RAMP[i], MAP_COLOUR_BASE + i);
    setenv("GRX20DRV", "memory", 1);
    Reset_Kit();
    GrSetMode(GR_default_graphics);
    Palette_Table palette[PALETTE_COLOURS] = {};
    for (int i = 0; i < MAP_RAMP_COLOURS; i++)
        palette[MAP_COLOUR_BASE + i] = MAP_RAMP[i];
    Load_Palette(palette, PALETTE_COLOURS);
    zobe_test::expect_screen_shows_the_ramp();
    GrSetMode(GR_default_text);
}

// Every program loads its palette through Load_Palette: the cells up to the count, never past
// a program palette, and none for a missing table.
TEST(Palette, LoadPaletteSetsTheCellsUpToTheCountOnly)
{
    setenv("GRX20DRV", "memory", 1);
    Reset_Kit();
    GrSetMode(GR_default_graphics);
    Palette_Table table[PALETTE_COLOURS + 2];
    for (int i = 0; i < PALETTE_COLOURS + 2; i++)
        table[i] = Palette_Table{i, 2 * i, 300};
    int r = 0, g = 0, b = 0;

    Load_Palette(table, 3);
    GrQueryColor(2, &r, &g, &b);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(g, 4);
    EXPECT_EQ(b, 255);  // the kit holds components at 255
    GrQueryColor(3, &r, &g, &b);
    EXPECT_EQ(r, 0);  // cell 3 kept the kit's cyan
    EXPECT_EQ(g, 170);

    Load_Palette(table, 1000);
    GrQueryColor(PALETTE_COLOURS - 1, &r, &g, &b);
    EXPECT_EQ(r, PALETTE_COLOURS - 1);
    GrQueryColor(PALETTE_COLOURS, &r, &g, &b);
    EXPECT_EQ(r, 0);  // a larger count reads no further than a program palette
    EXPECT_EQ(b, 0);

    Load_Palette(nullptr, PALETTE_COLOURS);
    Load_Palette(table + 1, -5);
    GrQueryColor(1, &r, &g, &b);
    EXPECT_EQ(r, 1);
    GrSetMode(GR_default_text);
}

}  // namespace
