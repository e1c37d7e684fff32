// The map viewer's steps: block search, map reading, layout, drawing, key wait, log line.
//
// Owns Viewer_Palette. Readers return -1 on failure and never print; drawing and the key
// wait cannot fail (a grid or screen too small for a map leaves that map out).
#include "programs/tools/keld.h"

#include <cmath>

#include "core/mapstats.h"
#include "core/text_format.h"
#include "graphics/palette.h"
#include "graphics/screen.h"
#include "programs/common/prototypes.h"

const Palette_Table Viewer_Palette[PALETTE_COLOURS] = {
    {0, 0, 0},
    {255, 255, 255},
    {255, 0, 0},
    {125, 125, 125},
    {120, 120, 120},
    {180, 180, 180},
    {255, 255, 255},
    {255, 255, 255},
    {128, 0, 0},
    {255, 0, 0},
    {0, 128, 0},
    {0, 255, 0},
    {180, 180, 180},
    {255, 255, 255},
    {255, 0, 255},
    {0, 255, 255},
    // 16 ... 33: the map ramp.
    MAP_RAMP[0],
    MAP_RAMP[1],
    MAP_RAMP[2],
    MAP_RAMP[3],
    MAP_RAMP[4],
    MAP_RAMP[5],
    MAP_RAMP[6],
    MAP_RAMP[7],
    MAP_RAMP[8],
    MAP_RAMP[9],
    MAP_RAMP[10],
    MAP_RAMP[11],
    MAP_RAMP[12],
    MAP_RAMP[13],
    MAP_RAMP[14],
    MAP_RAMP[15],
    MAP_RAMP[16],
    MAP_RAMP[17],
};
static_assert(MAP_COLOUR_BASE + MAP_RAMP_COLOURS == PALETTE_COLOURS, "the ramp ends the palette");

namespace {

// KELD finds a header by its whole token from the file's start, every header counted alike.
const Prototype_Scan KELD_PROTOTYPE_SCAN = {PROTOTYPE_TOKENS, 0};
const char LOG_COMMENT_LINE[] = "%s: %s\n";
const char LOG_OK_LINE[] = "%s: ok\n";
const float VIEWER_GFP_SPAN = 3.0f;  // colour steps per GFP unit

}  // namespace

int Find_Solution_Block(FILE *stream, int n)
{
    return Find_Prototype_Header(stream, n, KELD_PROTOTYPE_SCAN, nullptr);
}

int Read_Solution_Maps(FILE *stream, float *maps, long long count, Prototype_Values_Report *report)
{
    return count < 0 ? PROTOTYPE_BLOCK_MISFIT
                     : Read_Prototype_Values(stream, maps, (size_t)count, report);
}

int Place_Viewer_Map(int screen_width, int n, int grid_width, int s, int *x0_px, int *y0_px,
                     int *cell_px)
{
    *x0_px = 0;
    *y0_px = VIEWER_TOP_PX;
    *cell_px = 0;
    // A one-column grid has no cell size, and a share of the screen too narrow for a one-pixel
    // cell leaves nothing to see.
    if (n < 1 || grid_width < 2)
        return VIEWER_MAP_TOO_SMALL;
    int cell = (screen_width / n - 2 * VIEWER_INSET_PX) / (grid_width - 1);
    *x0_px = (int)((long long)screen_width * s / n + VIEWER_INSET_PX);
    *cell_px = cell;
    if (cell < 1)
        return VIEWER_MAP_TOO_SMALL;
    return RESULT_OK;
}

float Compute_Viewer_Scale(const float *map, int channels)
{
    float gfp = Compute_Global_Field_Power(map, channels);
    // A map of GFP 0 has no colour scale: all of it is drawn in the middle colour.
    if (!(gfp > 0.0f))
        return 0.0f;
    float scale = VIEWER_GFP_SPAN / gfp;
    return std::isfinite(scale) ? scale : 0.0f;
}

void Show_Solution_Maps(const float *maps, int n, Montage *montage)
{
    Switch_To_Graphics_Mode();
    montage->colour_end = PALETTE_COLOURS;
    montage->colour_base = MAP_COLOUR_BASE;
    Load_Palette(Viewer_Palette, PALETTE_COLOURS);
    int screen_width = Get_Screen_Max_X() + 1;
    for (int s = 0; s < n; s++) {
        const float *map = maps + (long long)s * montage->channels;
        int x0 = 0, y0 = 0, cell = 0;
        if (Place_Viewer_Map(screen_width, n, montage->grid_width, s, &x0, &y0, &cell) != RESULT_OK)
            continue;
        float scale = Compute_Viewer_Scale(map, montage->channels);
        Draw_Topographic_Map(map, *montage, x0, y0, cell, scale, 0, nullptr);
    }
}

void Wait_For_Viewer_Key()
{
    // An extended key is taken whole, so its scan code cannot reach the comment as a typed
    // character.
    Wait_To_Look_At_Screen(0);
}

std::string Format_Viewer_Log_Line(const char *file_name, const char *comment)
{
    const char *format = comment ? LOG_COMMENT_LINE : LOG_OK_LINE;
    return Format_Text(format, file_name, comment);
}
