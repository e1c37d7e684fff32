// The map viewer's steps: finding a solution in a model-map file, reading its maps, placing
// and drawing them side by side, the key wait and the log line.
//
// Owns Viewer_Palette. The readers report failure by result (the program ends through the exit
// routines); drawing goes straight to the graphics kit through the topographic map renderer.
#ifndef ZOBE_PROGRAMS_TOOLS_KELD_H
#define ZOBE_PROGRAMS_TOOLS_KELD_H

#include <cstdio>
#include <string>

#include "core/montage.h"
#include "graphics/topomap.h"
#include "programs/common/prototypes.h"

// The viewer's palette: 16 interface colours, then MAP_RAMP.
extern const Palette_Table Viewer_Palette[PALETTE_COLOURS];

enum { VIEWER_TOP_PX = 50, VIEWER_INSET_PX = 20 };

// Reads white-space-separated tokens from the stream's position until a token "PROTOTYPES:"
// (any case, whole token) is followed by the number n. Returns RESULT_OK with the stream just
// after that number, or the scanner's cause when a read fails first: PROTOTYPE_NOT_FOUND (end of
// file), PROTOTYPE_BAD_NUMBER (no number after the token) or PROTOTYPE_LONG_WORD (a word over
// MAX_VALUE_TOKEN characters, which ends the search so that a long one never matches by a piece
// of it). KELD's rule of the suite's one header scanner (programs/common/prototypes.h).
int Find_Solution_Block(FILE *stream, int n);

// Reads count values into maps in file order (Read_Prototype_Values): RESULT_OK,
// PROTOTYPE_VALUE_BAD (a word was no number) or PROTOTYPE_BLOCK_MISFIT (the block holds more or
// fewer values than count, and for a negative count). *report (when given) says where and how
// the values stood.
int Read_Solution_Maps(FILE *stream, float *maps, long long count,
                       Prototype_Values_Report *report = nullptr);

enum {
    VIEWER_MAP_TOO_SMALL = RESULT_OWN_CAUSES  // a map's cell would be below one pixel
};
// Where map s of n goes on a screen screen_width pixels wide: grid cell (0, 0) at
// (*x0_px, *y0_px), *cell_px pixels per grid step. Returns RESULT_OK when the map can be drawn,
// VIEWER_MAP_TOO_SMALL when the grid is narrower than two cells or the cell would be below one
// pixel.
int Place_Viewer_Map(int screen_width, int n, int grid_width, int s, int *x0_px, int *y0_px,
                     int *cell_px);

// 3 / GFP of the map, so every map spans the same colour range; 0 (the middle colour) for a
// map whose GFP is 0 or gives no finite scale.
float Compute_Viewer_Scale(const float *map, int channels);

// Enters the kit's default graphics mode, sets the montage's colour range and the palette
// cells, and draws the n maps side by side.
void Show_Solution_Maps(const float *maps, int n, Montage *montage);

// The look wait (Wait_To_Look_At_Screen): one key, read whole, only while a window shows the maps and
// standard input is a terminal; otherwise it returns at once and the input stays for the
// comment.
void Wait_For_Viewer_Key();

// The log line "%s: %s\n" (file name, comment), or "%s: ok\n" when comment is nullptr.
std::string Format_Viewer_Log_Line(const char *file_name, const char *comment);

#endif
