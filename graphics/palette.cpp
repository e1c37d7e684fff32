// Program palettes: the map colour ramp, the palette-file reader and the palette loader.
//
// Owns MAP_RAMP. The loader writes the kit's colour cells directly (palettes are a screen
// matter; no hard copy takes them). A bad palette file ends the program with status 1 after its
// short notice on standard output.
#include "graphics/palette.h"

#include <cstdio>

#include "core/exits.h"
#include "core/textfile.h"
#include "graphics/kit/kit.h"

namespace {

const char PALETTE_OPEN_NOTICE[] = "Error opening palette\n";
const char PALETTE_LINE_NOTICE[] = "line %d";
const int PALETTE_LINE_SIZE = 256;

// The reader's short end: notice and bell on standard output, then status 1.
[[noreturn]] void end_with_notice(const char *text)
{
    fputs(text, stdout);
    fputc('\a', stdout);
    Exit_Without_Wait(1);
}

}  // namespace

int Read_Palette(const char *path, Palette_Table *table, int max_entries)
{
    FILE *f = Open_Text_File(path, "r");
    if (!f)
        end_with_notice(PALETTE_OPEN_NOTICE);
    char line[PALETTE_LINE_SIZE];
    int entries = 0;
    int line_number = 0;
    while (entries < max_entries && fgets(line, sizeof line, f)) {
        line_number++;
        if (line[0] == '\n' || line[0] == '#')
            continue;
        int r, g, b;
        if (sscanf(line, " %i %i %i", &r, &g, &b) != 3) {
            fclose(f);
            printf(PALETTE_LINE_NOTICE, line_number);
            end_with_notice("");
        }
        table[entries].red = r;
        table[entries].green = g;
        table[entries].blue = b;
        entries++;
    }
    fclose(f);
    return entries;
}

void Load_Palette(const Palette_Table *table, int count)
{
    if (!table)
        return;
    // A program palette holds PALETTE_COLOURS entries; a larger count never reads past it.
    const int end = count < PALETTE_COLOURS ? count : PALETTE_COLOURS;
    for (int i = 0; i < end; i++)
        GrSetColor(i, table[i].red, table[i].green, table[i].blue);
}
