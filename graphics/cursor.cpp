// The cursor band, the mouse hit test and the click regions of the window manager.
//
// Draws with the kit on the screen only, in device pixels. Owns no globals; the click regions
// live in `window_table`. Reports nothing: bad slots and window numbers are ignored, an empty
// world span gives a band fixed at the plot area's edge instead of a division by zero.
#include "graphics/cursor.h"

#include "graphics/draw_state.h"
#include "graphics/kit/kit.h"
#include "graphics/windows.h"

#include <cstring>

namespace {

enum { X0 = 0, Y0 = 1, X1 = 2, Y1 = 3 };
enum { LEFT = 0, BOTTOM = 1, RIGHT = 2, TOP = 3 };
enum { INTERFACE_COLOURS = 16, HIT_WINDOWS = 10 };

// Pixels per world unit of a pixel span over a world span; 0 when the world span is empty.
float pixels_per_unit(int pixels, float world_span)
{
    if (world_span == 0.0f || !(world_span == world_span))
        return 0.0f;
    return static_cast<float>(pixels) / world_span;
}

// Band size along the motion: at least one pixel.
int band_size(float pixels_per_unit, float thickness)
{
    const int size = Truncate_To_Int(pixels_per_unit * thickness);
    return size > 0 ? size : 1;
}

// Flips every interface colour c under the band to 15 - c; drawing twice restores the screen.
// Other colours (the map ramp) are left alone, as 15 - c would not be a colour of theirs.
void draw_band(const Cursor_Record &c)
{
    for (int i = 0; i < c.width; ++i) {
        for (int j = 0; j < c.height; ++j) {
            const int colour = GrPixel(c.x + i, c.y + j);
            if (colour >= 0 && colour < INTERFACE_COLOURS)
                GrPlot(c.x + i, c.y + j, INTERFACE_COLOURS - 1 - colour);
        }
    }
}

// Per mille positions of a window's outer rectangle as device pixels, normalised so that
// left <= right and top <= bottom before they are stored: a region given with its corners
// swapped can still be hit.
void region_pixels(const Window_Record &w, float x0, float y0, float x1, float y1, int rect[4])
{
    const int32_t *o = w.outer_rect;
    const float width = static_cast<float>(o[RIGHT] - o[LEFT]);
    const float height = static_cast<float>(o[BOTTOM] - o[TOP]);
    int left = Truncate_To_Int(static_cast<float>(o[LEFT]) + width * x0 / 1000.0f);
    int right = Truncate_To_Int(static_cast<float>(o[LEFT]) + width * x1 / 1000.0f);
    int top = Truncate_To_Int(static_cast<float>(o[TOP]) + height * (1.0f - y1 / 1000.0f));
    int bottom = Truncate_To_Int(static_cast<float>(o[TOP]) + height * (1.0f - y0 / 1000.0f));
    if (right < left) {
        const int t = left;
        left = right;
        right = t;
    }
    if (bottom < top) {
        const int t = top;
        top = bottom;
        bottom = t;
    }
    rect[LEFT] = left;
    rect[BOTTOM] = bottom;
    rect[RIGHT] = right;
    rect[TOP] = top;
}

// Stores the region; 0 when window or slot lies outside the tables.
int store_region(int window, int slot, float x0, float y0, float x1, float y1, int id, int rect[4])
{
    if (!Is_Window_Number(window) || slot < 0 || slot >= MAX_CLICK_REGIONS)
        return 0;
    Window_Record &w = window_table[window];
    region_pixels(w, x0, y0, x1, y1, rect);
    w.region_id[slot] = id;
    for (int i = 0; i < 4; ++i)
        w.region_rect[slot][i] = rect[i];
    return 1;
}

// The label roughly centred for 8-pixel characters.
void draw_button_label(const int rect[4], const char *label, int background)
{
    const int xm = (rect[LEFT] + rect[RIGHT]) / 2;
    const int ym = (rect[TOP] + rect[BOTTOM]) / 2;
    const int length = static_cast<int>(std::strlen(label));
    GrTextXY(xm - 4 * length, ym - 5, label, 15, background);
}

}  // namespace

void Init_Cursor(Cursor_Record *cursor, float thickness, int orientation)
{
    const Window_Record &w = Get_Current_Window();
    const int32_t *ir = w.inner_rect;
    const float *r = w.inner_world;
    cursor->x = cursor->x_org = ir[LEFT];
    cursor->y = cursor->y_org = ir[TOP];
    cursor->orient = orientation;
    cursor->visible = 0;
    if (orientation == 1) {
        cursor->pixels_per_unit = pixels_per_unit(ir[RIGHT] - ir[LEFT], r[X1] - r[X0]);
        cursor->width = band_size(cursor->pixels_per_unit, thickness);
        cursor->height = ir[BOTTOM] - ir[TOP];
    } else if (orientation == 0) {
        cursor->pixels_per_unit = pixels_per_unit(ir[BOTTOM] - ir[TOP], r[Y1] - r[Y0]);
        cursor->height = band_size(cursor->pixels_per_unit, thickness);
        cursor->width = ir[RIGHT] - ir[LEFT];
    } else {
        // An orientation that moves nowhere: an empty band, so nothing is ever drawn.
        cursor->pixels_per_unit = 0.0f;
        cursor->width = 0;
        cursor->height = 0;
    }
}

float Move_Cursor(Cursor_Record *cursor, float value)
{
    const Window_Record &w = Get_Current_Window();
    const int32_t *ir = w.inner_rect;
    const float *r = w.inner_world;
    float result = value;
    if (cursor->visible == 1)
        draw_band(*cursor);
    if (cursor->orient == 1) {
        cursor->x = Truncate_To_Int(static_cast<float>(cursor->x_org) +
                                    (value - r[X0]) * cursor->pixels_per_unit);
        if (cursor->x + cursor->width > ir[RIGHT]) {
            // The width in pixels taken from the world value: the last whole unit before x1
            // for a one-pixel band over one pixel per unit.
            cursor->x = ir[RIGHT] - cursor->width;
            result = r[X1] - static_cast<float>(cursor->width);
        }
        if (cursor->x + cursor->width < ir[LEFT]) {
            cursor->x = ir[LEFT] - cursor->width;
            result = r[X0];
        }
    } else if (cursor->orient == 0) {
        cursor->y = Truncate_To_Int(static_cast<float>(cursor->y_org) +
                                    (r[Y1] - value) * cursor->pixels_per_unit);
        if (cursor->y + cursor->height > ir[BOTTOM]) {
            cursor->y = ir[BOTTOM] - cursor->height;
            result = r[Y0] - static_cast<float>(cursor->height);
        }
        if (cursor->y + cursor->height < ir[TOP]) {
            cursor->y = ir[TOP];
            result = r[Y1];
        }
    }
    draw_band(*cursor);
    cursor->visible = 1;
    return result;
}

int Find_Hit_Window(int x, int y, Hit_Result *hit)
{
    for (int n = 0; n < HIT_WINDOWS; ++n) {
        const Window_Record &w = window_table[n];
        const int32_t *o = w.outer_rect;
        if (!w.clickable || !(o[LEFT] < x && x < o[RIGHT] && o[TOP] < y && y < o[BOTTOM]))
            continue;
        // Strict containment makes both spans at least 2 pixels: no division by zero.
        hit->window = n;
        hit->x_rel =
            static_cast<float>(x - o[LEFT]) / static_cast<float>(o[RIGHT] - o[LEFT]) * 1000.0f;
        hit->y_rel = 1000.0f - static_cast<float>(y - o[TOP]) /
                                   static_cast<float>(o[BOTTOM] - o[TOP]) * 1000.0f;
        const int32_t *ir = w.inner_rect;
        const float *r = w.inner_world;
        if (ir[LEFT] < x && x < ir[RIGHT] && ir[TOP] < y && y < ir[BOTTOM]) {
            hit->inside = 1;
            hit->world_x = r[X0] + static_cast<float>(x - ir[LEFT]) /
                                       static_cast<float>(ir[RIGHT] - ir[LEFT]) * (r[X1] - r[X0]);
            hit->world_y = r[Y0] + static_cast<float>(ir[BOTTOM] - y) /
                                       static_cast<float>(ir[BOTTOM] - ir[TOP]) * (r[Y1] - r[Y0]);
        } else {
            hit->inside = 0;
        }
        return 1;
    }
    return 0;
}

void Define_Click_Button(int window, int slot, float x0, float y0, float x1, float y1, int id,
                         const char *label)
{
    int rect[4];
    if (!store_region(window, slot, x0, y0, x1, y1, id, rect))
        return;
    GrFilledBox(rect[LEFT], rect[TOP], rect[RIGHT], rect[BOTTOM], 0);
    GrBox(rect[LEFT], rect[TOP], rect[RIGHT], rect[BOTTOM], 15);
    draw_button_label(rect, label ? label : "", 0);
}

void Define_Click_Button_3d(int window, int slot, float x0, float y0, float x1, float y1, int id,
                            const char *label, const int style[3])
{
    int rect[4];
    if (!store_region(window, slot, x0, y0, x1, y1, id, rect))
        return;
    const int l = rect[LEFT], b = rect[BOTTOM], r = rect[RIGHT], t = rect[TOP];
    GrFilledBox(l, t, r, b, style[0]);
    GrLine(l, t, r, t, style[1]);
    GrLine(l, b, l, t, style[1]);
    GrLine(l, b, r, b, style[2]);
    GrLine(r, b, r, t, style[2]);
    draw_button_label(rect, label ? label : "", style[0]);
}

int Find_Click_Region(int window, int x, int y)
{
    if (!Is_Window_Number(window))
        return -1;
    const Window_Record &w = window_table[window];
    for (int slot = 0; slot < MAX_CLICK_REGIONS; ++slot) {
        const int32_t *rc = w.region_rect[slot];
        if (w.region_id[slot] >= 0 && rc[LEFT] < x && x < rc[RIGHT] && rc[TOP] < y &&
            y < rc[BOTTOM])
            return w.region_id[slot];
    }
    return -1;
}
