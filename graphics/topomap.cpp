// Topographic map renderer: grid filling, interpolation passes, square painting.
//
// Owns, during one Draw_Topographic_Map call, the map's working grid. Grid access is
// bounds-checked against the montage's grid size, so montage cells outside the grid are skipped
// rather than written. Out of memory ends the program (status 1) after its short notice on
// standard output.
#include "graphics/topomap.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/exits.h"
#include "core/montage.h"
#include "graphics/draw_state.h"
#include "graphics/kit/kit.h"
#include "graphics/windows.h"

namespace {

const char NO_MEMORY_NOTICE[] = "\nNot enough memory";

// Far beyond any electrode grid; a montage asking for more is refused like a failed
// allocation instead of taking gigabytes.
const long long MAX_GRID_CELLS = 1LL << 24;
// Beyond this |value * scale| has no place on the ramp and could not become an int.
const float HUGE_COLOUR_STEPS = 1e9f;

// The short end of the renderer: notice and bell on standard output, then status 1.
[[noreturn]] void end_with_notice(const char *text)
{
    fputs(text, stdout);
    fputc('\a', stdout);
    Exit_Without_Wait(1);
}

// The grid of the montage and its cells; a neighbour outside the grid counts as empty.
struct Grid_View {
    float *value;
    int16_t *filled;
    int width;
    int height;

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    long index(int x, int y) const { return (long)y * width + x; }
    bool is_filled(int x, int y) const { return inside(x, y) && filled[index(x, y)] == 1; }
    double at(int x, int y) const { return value[index(x, y)]; }
};

Grid_View view_of(float *values, int16_t *flags, const Montage &montage)
{
    return Grid_View{values, flags, montage.grid_width, montage.grid_height};
}

bool grid_is_usable(const Grid_View &g)
{
    return g.width > 0 && g.height > 0;
}

// Neighbour offsets used by the passes.
struct Offset {
    int dx;
    int dy;
};
const Offset L = {-1, 0}, R = {1, 0}, U = {0, -1}, D = {0, 1};
const Offset L2 = {-2, 0}, R2 = {2, 0}, U2 = {0, -2}, D2 = {0, 2};
const Offset UL = {-1, -1}, UR = {1, -1}, DL = {-1, 1}, DR = {1, 1};

// One case of a pass: the cells that must be filled (and, for the skip-one pass, the cells
// that must be empty); the new value is the mean of the filled ones.
struct Mean_Case {
    int count;
    Offset filled[4];
    Offset empty[3];
};

bool filled_at(const Grid_View &g, int x, int y, Offset o)
{
    return g.is_filled(x + o.dx, y + o.dy);
}
double value_at(const Grid_View &g, int x, int y, Offset o)
{
    return g.at(x + o.dx, y + o.dy);
}

bool case_matches(const Grid_View &g, int x, int y, const Mean_Case &c, int empties)
{
    for (int k = 0; k < c.count; k++)
        if (!filled_at(g, x, y, c.filled[k]))
            return false;
    for (int k = 0; k < empties; k++)
        if (filled_at(g, x, y, c.empty[k]))
            return false;
    return true;
}

// Visits the empty cells column by column; the first matching case sets the cell to the mean
// of its filled cells and marks it filled, so later cells of the same pass see it.
void run_mean_pass(const Grid_View &g, const Mean_Case *cases, int case_count, int empties)
{
    if (!grid_is_usable(g))
        return;
    for (int x = 0; x < g.width; x++) {
        for (int y = 0; y < g.height; y++) {
            if (g.filled[g.index(x, y)] == 1)
                continue;
            for (int k = 0; k < case_count; k++) {
                const Mean_Case &c = cases[k];
                if (!case_matches(g, x, y, c, empties))
                    continue;
                double sum = 0.0;
                for (int m = 0; m < c.count; m++)
                    sum += value_at(g, x, y, c.filled[m]);
                g.value[g.index(x, y)] = (float)(sum / c.count);
                g.filled[g.index(x, y)] = 1;
                break;
            }
        }
    }
}

int corner_flag(const Grid_View &g, int x, int y)
{
    return g.filled[g.index(x, y)] == 1 ? 1 : 0;
}

enum Pixel_Kind { MAP_PIXELS, OUTSIDE_PIXELS };

// Which pixels of a three- or four-cornered square belong to the map and which lie outside
// its triangle. The diagonals follow the fixed table: code 13 leaves its diagonal outside, and
// code 14 paints its anti-diagonal both ways, so it ends in the outside colour.
bool pixel_in(int code, Pixel_Kind kind, int i, int j, int s)
{
    switch (code) {
    case 15: return kind == MAP_PIXELS;
    case 7: return kind == MAP_PIXELS ? i + j <= s - 1 : i + j >= s;
    case 11: return kind == MAP_PIXELS ? i >= j : i < j;
    case 13: return kind == MAP_PIXELS ? i < j : i >= j;
    case 14: return kind == MAP_PIXELS ? i + j >= s - 1 : i + j <= s - 1;
    default: return false;
    }
}

void paint_square(const Grid_View &g, const Montage &montage, int x, int y, int x0_px, int y0_px,
                  int s, float scale, int outside_colour)
{
    int code = corner_flag(g, x, y) + 2 * corner_flag(g, x + 1, y) + 4 * corner_flag(g, x, y + 1) +
               8 * corner_flag(g, x + 1, y + 1);
    if (code != 15 && code != 7 && code != 11 && code != 13 && code != 14)
        return;
    // Corner values whatever the flags: an empty corner carries its plane value (or 0).
    double tl = g.at(x, y), tr = g.at(x + 1, y), bl = g.at(x, y + 1), br = g.at(x + 1, y + 1);
    int left_px = x0_px + x * s;
    int top_px = y0_px + y * s;
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) {
            if (!pixel_in(code, MAP_PIXELS, i, j, s))
                continue;
            double fi = (double)i / s, fj = (double)j / s;
            float v = (float)(tl + (tr - tl) * fi + ((bl - tl) + (br - bl + tl - tr) * fi) * fj);
            Plot_Map_Pixel(left_px + i, top_px + j, v, scale, montage);
        }
    if (code == 15)
        return;
    int origin_x = drawing_state.viewport_origin_x, origin_y = drawing_state.viewport_origin_y;
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++)
            if (pixel_in(code, OUTSIDE_PIXELS, i, j, s))
                GrPlot(origin_x + left_px + i, origin_y + top_px + j, outside_colour);
}

}  // namespace

void Fill_Map_Grid(float *grid_values, const float *channel_values, const Montage &montage,
                   int16_t *grid_flags)
{
    Grid_View g = view_of(grid_values, grid_flags, montage);
    if (!grid_is_usable(g))
        return;
    long cells = (long)g.width * g.height;
    for (long k = 0; k < cells; k++) {
        g.value[k] = 0.0f;
        g.filled[k] = 0;
    }
    // The montage file is outside input: a cell beyond the grid is skipped, never written.
    long shown = (long)montage.assign.size();
    if (montage.channels < shown)
        shown = montage.channels;
    for (long c = 0; c < shown; c++) {
        long cell = montage.assign[c];
        if (cell < 0 || cell >= cells)
            continue;
        g.value[cell] = channel_values[c];
        g.filled[cell] = 1;
    }
    long reference = montage.reference;
    if (reference >= 0 && reference < cells) {
        g.value[reference] = 0.0f;
        g.filled[reference] = 1;
    }
}

void Fill_Grid_Skip_One(float *grid_values, int16_t *grid_flags, const Montage &montage)
{
    static const Mean_Case cases[] = {
        {3, {L2, R2, D2}, {L, R, D}},
        {3, {U2, R2, D2}, {U, R, D}},
        {3, {U2, L2, D2}, {U, L, D}},
        {3, {U2, L2, R2}, {U, L, R}},
    };
    run_mean_pass(view_of(grid_values, grid_flags, montage), cases, 4, 3);
}

void Fill_Grid_Diagonal(float *grid_values, int16_t *grid_flags, const Montage &montage)
{
    static const Mean_Case cases[] = {
        {4, {UL, UR, DL, DR}, {}}, {3, {UR, DL, DR}, {}}, {3, {UL, DL, DR}, {}},
        {3, {UL, UR, DR}, {}},     {3, {UL, UR, DL}, {}},
    };
    run_mean_pass(view_of(grid_values, grid_flags, montage), cases, 5, 0);
}

void Fill_Grid_Direct(float *grid_values, int16_t *grid_flags, const Montage &montage)
{
    static const Mean_Case cases[] = {
        {4, {L, R, U, D}, {}}, {3, {L, R, D}, {}}, {3, {U, R, D}, {}},
        {3, {U, L, D}, {}},    {3, {U, L, R}, {}},
    };
    run_mean_pass(view_of(grid_values, grid_flags, montage), cases, 5, 0);
}

void Extrapolate_Grid_Plane(float *grid_values, int16_t *grid_flags, const Montage &montage)
{
    Grid_View g = view_of(grid_values, grid_flags, montage);
    if (!grid_is_usable(g))
        return;
    // The filled cells of each case: two edge neighbours a, b and the corner c between them;
    // the new value is a + b - c.
    struct Plane_Case {
        Offset a, b, c;
    };
    static const Plane_Case cases[] = {
        {R, D, DR},
        {L, D, DL},
        {U, R, UR},
        {L, U, UL},
    };
    for (int x = 0; x < g.width; x++) {
        for (int y = 0; y < g.height; y++) {
            if (g.filled[g.index(x, y)] == 1)
                continue;
            for (const Plane_Case &pc : cases) {
                if (!filled_at(g, x, y, pc.a) || !filled_at(g, x, y, pc.b) ||
                    !filled_at(g, x, y, pc.c))
                    continue;
                double v =
                    value_at(g, x, y, pc.a) + value_at(g, x, y, pc.b) - value_at(g, x, y, pc.c);
                g.value[g.index(x, y)] = (float)v;  // flag stays 0: the square stays a triangle
                break;
            }
        }
    }
}

void Plot_Map_Pixel(int x_px, int y_px, float value, float scale, const Montage &montage)
{
    int range = montage.colour_end - montage.colour_base;
    float steps = value * scale;
    int c;
    // A flat map drawn with an infinite scale, or a wild value, has no place on the ramp:
    // it takes the middle colour instead of an undefined conversion.
    if (!std::isfinite(steps) || std::fabs(steps) > HUGE_COLOUR_STEPS) {
        c = range / 2;
    } else {
        c = (int)((float)(range / 2) + steps);
        if (c <= 0)
            c = 1;
        if (c >= range - 1)
            c = range - 1;
    }
    GrPlot(drawing_state.viewport_origin_x + x_px, drawing_state.viewport_origin_y + y_px,
           montage.colour_base + c);
}

void Draw_Topographic_Map(const float *channel_values, const Montage &montage, int x0_px, int y0_px,
                          int cell_size, float scale, int outside_colour,
                          const Palette_Table *palette)
{
    int w = montage.grid_width, h = montage.grid_height;
    // No square fits a grid narrower or lower than two cells, and a cell below one pixel
    // has nothing to paint; the palette is the caller's screen set-up all the same.
    if (w < 2 || h < 2 || cell_size < 1) {
        Load_Palette(palette, montage.colour_end);
        return;
    }
    long long cells = (long long)w * h;
    Map_Grid grid;
    if (cells <= MAX_GRID_CELLS) {
        grid.value.reset(new (std::nothrow) float[cells]);
        grid.filled.reset(new (std::nothrow) int16_t[cells]);
    }
    if (!grid.value || !grid.filled)
        end_with_notice(NO_MEMORY_NOTICE);
    float *values = grid.value.get();
    int16_t *flags = grid.filled.get();

    Fill_Map_Grid(values, channel_values, montage, flags);
    Load_Palette(palette, montage.colour_end);
    Fill_Grid_Skip_One(values, flags, montage);
    Fill_Grid_Diagonal(values, flags, montage);
    Fill_Grid_Direct(values, flags, montage);
    Extrapolate_Grid_Plane(values, flags, montage);

    Grid_View g = view_of(values, flags, montage);
    for (int x = 0; x <= w - 2; x++)
        for (int y = 0; y <= h - 2; y++)
            paint_square(g, montage, x, y, x0_px, y0_px, cell_size, scale, outside_colour);
}

void Draw_Map_In_Window(const float *channel_values, const Montage &montage, float value_step,
                        int outside_colour, const Palette_Table *palette)
{
    int w = montage.grid_width, h = montage.grid_height;
    const Window_Record &win = Get_Current_Window();
    int l = win.inner_rect[0], b = win.inner_rect[1], r = win.inner_rect[2], t = win.inner_rect[3];
    Select_Inner_Viewport(current_window);
    // The cell size divides by w - 1 and h - 1; a grid narrower or lower than two cells has no
    // square to draw and gets cell size 0, so only its palette is loaded.
    int cell = 0, x0 = 0, y0 = 0;
    if (w >= 2 && h >= 2) {
        cell = (b - t) / (h - 1);
        int cell_x = (r - l) / (w - 1);
        if (cell_x < cell)
            cell = cell_x;
        x0 = (r - l - (w - 1) * cell) / 2 + 1;
        y0 = (b - t - (h - 1) * cell) / 2 + 1;
    }
    // A value step of 0 (a flat frame) or below gives no colour scale: the middle colour.
    float scale = value_step > 0.0f ? 1.0f / value_step : 0.0f;
    Draw_Topographic_Map(channel_values, montage, x0, y0, cell, scale, outside_colour, palette);
    Select_Outer_Viewport(current_window);
}
