// The interactive side of the window manager: a cursor band over the plot area of a window,
// moved by world value; the mapping of a mouse pixel to a window, its plot area and world; and
// up to MAX_CLICK_REGIONS click regions (buttons) per window.
//
// Draws directly on the screen with the kit, in device pixels, never on a hard copy. The band
// flips every interface colour c (0 ... 15) under it to 15 - c, so drawing it twice restores
// the screen; pixels of other colours (map colours) are left as they are. Owns no globals:
// Cursor_Record and Hit_Result belong to the caller; the click regions live in window_table.
// Failure: nothing is reported; slots outside 0 ... 19 and window numbers outside the table
// are ignored (Find_Click_Region gives -1), an empty world span gives a band that stays at the
// plot area's edge.
#ifndef ZOBE_GRAPHICS_CURSOR_H
#define ZOBE_GRAPHICS_CURSOR_H

#include <cstdint>

struct Cursor_Record {
    int32_t x_org;  // plot area's left edge when set up (device pixels)
    int32_t y_org;  // plot area's top edge when set up
    int32_t x;      // left pixel of the band
    int32_t y;      // top pixel of the band
    int32_t width;
    int32_t height;
    int32_t orient;         // 1 vertical band moving along x, 0 horizontal moving along y
    int32_t visible;        // 1 while the band is on the screen
    float pixels_per_unit;  // plot-area pixels per world unit along the motion
};

struct Hit_Result {
    float x_rel;    // per mille of the outer width from the left edge
    float y_rel;    // per mille of the outer height from the bottom edge
    float world_x;  // written only when inside is 1
    float world_y;
    int32_t inside;  // 1: strictly inside the plot area
    int32_t window;
};

// Sets the cursor up over the current window's plot area, hidden; thickness in world units
// (at least one pixel).
void Init_Cursor(Cursor_Record *cursor, float thickness, int orientation);
// Erases the shown band, moves it to the world value, keeps it at the plot area's edges, draws
// it and returns the value it stands for.
float Move_Cursor(Cursor_Record *cursor, float value);
// 1 and the filled hit for the first clickable window among 0 ... 9 whose outer rectangle
// strictly contains (x, y); 0 and hit unchanged otherwise.
int Find_Hit_Window(int x, int y, Hit_Result *hit);
// Click region slot 0 ... 19 of the window, positions in per mille of its outer rectangle
// (y from the bottom), drawn as a plain button with its label.
void Define_Click_Button(int window, int slot, float x0, float y0, float x1, float y1, int id,
                         const char *label);
// The same drawn raised: style[0] face, style[1] top and left edges, style[2] bottom and right.
void Define_Click_Button_3d(int window, int slot, float x0, float y0, float x1, float y1, int id,
                            const char *label, const int style[3]);
// The id of the first used slot whose rectangle strictly contains (x, y), else -1.
int Find_Click_Region(int window, int x, int y);

#endif
