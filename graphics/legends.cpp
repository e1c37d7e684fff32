// Flowing legends and the level legend, drawn through the drawing layer in the current window.
//
// Owns nothing. The level legend formats its labels into a block it allocates and frees; when
// the block cannot be had the program ends (status 1) after the library's notice.
#include "graphics/legends.h"

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/exits.h"
#include "graphics/curves.h"
#include "graphics/draw_state.h"
#include "graphics/labels.h"
#include "graphics/primitives.h"
#include "graphics/screen_text.h"
#include "graphics/windows.h"

namespace {

enum { LEFT = 0, BOTTOM = 1, RIGHT = 2, TOP = 3 };
constexpr int CELL_PIXELS = 8;

// The length of a label slot's text, which need not end within the slot.
int slot_length(const char *slot)
{
    int n = 0;
    while (n < LEGEND_LABEL_SIZE && slot[n] != '\0')
        ++n;
    return n;
}

}  // namespace

void Draw_Legend(const char labels[][LEGEND_LABEL_SIZE], const int *colours, const int *styles,
                 int n, int kind)
{
    if (n < 1 || !labels || !colours || !styles)
        return;
    const int32_t *rect = Get_Current_Window().outer_rect;
    const int cells_x = (rect[RIGHT] - rect[LEFT]) / CELL_PIXELS;
    const int cells_y = std::abs(rect[BOTTOM] - rect[TOP]) / CELL_PIXELS;
    // No 8-pixel cell fits: there is no room to lay the items out.
    if (cells_x < 1 || cells_y < 1)
        return;
    Set_Text_Align(0, 1);
    const float cw = 1000.0f / (float)cells_x, ch = 1000.0f / (float)cells_y;
    Set_World(0, 0, 1000, 1000);
    float marker_dx[MARKER_POINTS], marker_dy[MARKER_POINTS];
    int marker_points = 0;
    if (kind >= LEGEND_MARKERS)
        Get_Marker_Outline(rect, kind - LEGEND_MARKERS, marker_dx, marker_dy, &marker_points);

    float x = cw + 10, y = 950 - ch;
    for (int i = 0; i < n; ++i) {
        Set_Colour(colours[i]);
        if (kind == LEGEND_LINES) {
            Move_To_World(x, y);
            Set_Line_Style(styles[i], 0);
            Draw_Line_Rel_World(2 * cw, 0);
        } else if (kind == LEGEND_BOXES) {
            Fill_Box_World(x, y - 0.75f * ch, 1.5f * ch, 2 * cw, colours[i], styles[i]);
        } else if (kind >= LEGEND_MARKERS) {
            Move_To_World(x, y);
            Draw_Polyline_Rel_Pixel(marker_dx, marker_dy, marker_points);
        }
        const std::string label(labels[i], (size_t)slot_length(labels[i]));
        Move_To_World(x + 3 * cw, y);
        Draw_Text(label.c_str());
        x += 5 * cw + (float)label.size() * cw;
        if (i < n - 1 && x + 5 * cw + (float)slot_length(labels[i + 1]) * cw > 980) {
            x = cw + 10;
            y -= 2 * ch;
        }
    }
    Apply_Window_World();
    Set_Text_Align(0, 1);
}

void Draw_Level_Legend(const float *levels, const int *colours, const int *styles, int n, int kind)
{
    if (n < 1 || !levels)
        return;
    std::vector<char> rows;
    try {
        rows.assign((size_t)n * LEGEND_LABEL_SIZE, '\0');
    } catch (const std::bad_alloc &) {
        Check_Allocation(nullptr);  // writes the notice
        Exit_Without_Wait(1);
    }
    float lo = 0, hi = 0;
    Find_Min_Max(levels, n, &lo, &hi);
    for (int i = 0; i < n; ++i)
        Format_Tick_Label(levels[i], lo, hi, hi - lo, 0, &rows[(size_t)i * LEGEND_LABEL_SIZE]);
    Draw_Legend(reinterpret_cast<const char(*)[LEGEND_LABEL_SIZE]>(rows.data()), colours, styles, n,
                kind);
}
