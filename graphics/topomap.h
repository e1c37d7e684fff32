// Topographic map renderer: one map (one value per channel) as a filled colour picture.
//
// The channels sit on the cells of the montage's electrode grid; empty cells are filled by four
// interpolation passes, then every grid square with four (three) filled corners is painted as a
// bilinearly shaded square (triangle) in the blue-white-red ramp MAP_RAMP. Pixels go straight to
// the graphics kit relative to the drawing layer's viewport origin, never to a hard copy.
// Owns each map's working grid, which lives only inside Draw_Topographic_Map; the palette type,
// the ramp and the palette files are graphics/palette.h's.
// Failure: out of memory for the grid prints its short notice on standard output with a bell
// and ends the program with status 1. Montage cells outside the grid are skipped, grids
// narrower or lower than 2 cells draw nothing, and values that do not map onto the ramp paint
// its middle colour, so bad montage files and flat maps never fault.
#ifndef ZOBE_GRAPHICS_TOPOMAP_H
#define ZOBE_GRAPHICS_TOPOMAP_H

#include <cstdint>
#include <memory>

#include "graphics/palette.h"

struct Montage;  // core/montage.h

// The working grid of one map: cell (x, y) at index y * grid_width + x, y = 0 the top row.
struct Map_Grid {
    std::unique_ptr<float[]> value;
    std::unique_ptr<int16_t[]> filled;  // 1 when the cell holds a value
};

// Clears the grid, stores each shown channel in its cell and 0 in the reference cell (after
// the channels). Cells outside the grid are skipped. The arrays hold w * h entries.
void Fill_Map_Grid(float *grid_values, const float *channel_values, const Montage &montage,
                   int16_t *grid_flags);

// The interpolation passes, to be run in this order; each updates the grid in place.
void Fill_Grid_Skip_One(float *grid_values, int16_t *grid_flags, const Montage &montage);
void Fill_Grid_Diagonal(float *grid_values, int16_t *grid_flags, const Montage &montage);
void Fill_Grid_Direct(float *grid_values, int16_t *grid_flags, const Montage &montage);
// Puts an empty corner of a three-cornered square on the plane of the other three; its flag
// stays 0, so the square is still painted as a triangle.
void Extrapolate_Grid_Plane(float *grid_values, int16_t *grid_flags, const Montage &montage);

// Plots one map pixel at (x_px, y_px) from the drawing origin, y down, in palette index
// colour_base + c, c = range / 2 + value * scale truncated and held within 1 .. range - 1
// (range = colour_end - colour_base). A product that is not finite or beyond the int range
// gives the middle colour.
void Plot_Map_Pixel(int x_px, int y_px, float value, float scale, const Montage &montage);

// Draws one map: grid cell (0, 0) at pixel (x0_px, y0_px) from the drawing origin, cell_size
// pixels per grid step, scale colour steps per value unit. outside_colour is painted over the
// part of a triangle square outside its triangle. palette: PALETTE_COLOURS entries loaded into
// the screen cells 0 .. colour_end - 1 by Load_Palette before drawing (also when the grid or
// cell size leaves no square to paint), or nullptr to leave the screen palette.
void Draw_Topographic_Map(const float *channel_values, const Montage &montage, int x0_px, int y0_px,
                          int cell_size, float scale, int outside_colour,
                          const Palette_Table *palette);

// Draws the map centred in the plot area of the current window, scale = 1 / value_step
// (a value_step of 0 or below gives scale 0: the whole map in the middle colour).
void Draw_Map_In_Window(const float *channel_values, const Montage &montage, float value_step,
                        int outside_colour, const Palette_Table *palette);

#endif
