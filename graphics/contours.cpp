// Contour levels, iso-lines of a grid over the plot area, and their legend.
//
// Owns nothing. Levels come from one routine for the plot and the legend, at most
// MAX_CONTOUR_LEVELS of them.
#include "graphics/contours.h"

#include <cmath>

#include "graphics/legends.h"
#include "graphics/primitives.h"
#include "graphics/windows.h"

namespace {

// Positions of x0, y0, x1, y1 in a world range such as the window's inner_world.
enum { X0 = 0, Y0 = 1, X1 = 2, Y1 = 3 };

struct Point {
    float x, y;
};

}  // namespace

void Find_Min_Max_2D(const float *grid, int rows, int cols, float *min, float *max)
{
    // An empty grid has no first value to start from.
    if (!grid || rows < 1 || cols < 1) {
        *min = 0;
        *max = 0;
        return;
    }
    // The count is formed in size_t so a large rows x cols grid cannot overflow int.
    const size_t count = (size_t)rows * (size_t)cols;
    *min = *max = grid[0];
    // If grid[0] is NaN, every comparison fails and min and max stay NaN, which Get_Contour_Levels
    // then turns into no levels.
    for (size_t i = 0; i < count; ++i) {
        if (grid[i] < *min)
            *min = grid[i];
        if (grid[i] > *max)
            *max = grid[i];
    }
}

std::vector<float> Get_Contour_Levels(const float *grid, int rows, int cols, float step)
{
    std::vector<float> levels;
    // Two nodes a side are the least that spans a cell; a step that does not go up never ends.
    if (!grid || rows < 2 || cols < 2 || !(step > 0) || !std::isfinite(step))
        return levels;
    float min = 0, max = 0;
    Find_Min_Max_2D(grid, rows, cols, &min, &max);
    if (!std::isfinite(min) || !std::isfinite(max))
        return levels;
    // The first level is kept even above max: min 0, max 0.5, step 1 gives the single level 1.
    float level = min + step;
    levels.push_back(level);
    while (levels.size() < MAX_CONTOUR_LEVELS) {
        const float next = level + step;
        // A step below the level's precision would leave it where it is.
        if (next == level || !(next <= max))
            break;
        level = next;
        levels.push_back(level);
    }
    return levels;
}

int Find_Contour_Crossing(const float *grid, int cols, int c0, int r0, int c1, int r1, float x0,
                          float dx, float y0, float dy, float level, float *x, float *y)
{
    // Both comparisons include equality, so a level passing exactly through a node is found on
    // both edges that meet there.
    const float a = grid[(size_t)r0 * cols + c0], b = grid[(size_t)r1 * cols + c1];
    if (!((a >= level && b <= level) || (a <= level && b >= level)))
        return 0;
    const int step_c = c1 - c0, step_r = r1 - r0;
    // Edges are one node long in one direction, so the edge vector is plus or minus dx or dy along
    // one axis and 0 along the other.
    const float ex = step_c == 1 ? dx : step_c == -1 ? -dx : 0.0f;
    const float ey = step_r == 1 ? dy : step_r == -1 ? -dy : 0.0f;
    const float d = b - a;
    const float node_x = x0 + (float)c0 * dx, node_y = y0 + (float)r0 * dy;
    // The sign test above lets d be 0 only when both ends equal the level.
    if (d == 0) {
        *x = node_x;
        *y = node_y;
    } else {
        *x = node_x + (level - a) * (ex / d);
        *y = node_y + (level - a) * (ey / d);
    }
    return 1;
}

void Plot_Contours(const float *grid, int rows, int cols, float step, const int *colours,
                   const int *styles)
{
    const std::vector<float> levels = Get_Contour_Levels(grid, rows, cols, step);
    if (levels.empty() || !colours || !styles)
        return;
    const float *r = Get_Current_Window().inner_world;
    const float x0 = r[X0], y0 = r[Y0];
    // Levels exist only for at least 2 rows and 2 columns, so neither divisor is 0.
    const float dx = (r[X1] - r[X0]) / (float)(cols - 1);
    const float dy = (r[Y1] - r[Y0]) / (float)(rows - 1);
    // The plot area's viewport, so world points land inside it; the outer one is selected again
    // after the last level.
    Select_Inner_Window(current_window);
    for (size_t k = 0; k < levels.size(); ++k) {
        const float level = levels[k];
        // colours and styles are read at k, so each needs as many entries as there are levels.
        Set_Line_Style(styles[k], 1);
        Set_Colour(colours[k]);
        for (int row = 0; row < rows - 1; ++row)
            for (int c = 0; c < cols - 1; ++c) {
                // Once round the cell counter-clockwise, each edge along the way.
                const int edges[4][4] = {{c, row, c + 1, row},
                                         {c + 1, row, c + 1, row + 1},
                                         {c + 1, row + 1, c, row + 1},
                                         {c, row + 1, c, row}};
                Point p[4];
                int found = 0;
                for (const auto &e : edges)
                    if (Find_Contour_Crossing(grid, cols, e[0], e[1], e[2], e[3], x0, dx, y0, dy,
                                              level, &p[found].x, &p[found].y))
                        ++found;
                // Crossings are joined in the order of the edges round the cell; three occur when
                // the level passes through a node.
                if (found == 2 || found == 3) {
                    Move_To_World(p[0].x, p[0].y);
                    for (int i = 1; i < found; ++i)
                        Draw_Line_To_World(p[i].x, p[i].y);
                } else if (found == 4) {
                    Move_To_World(p[0].x, p[0].y);
                    Draw_Line_To_World(p[2].x, p[2].y);
                    Move_To_World(p[1].x, p[1].y);
                    Draw_Line_To_World(p[3].x, p[3].y);
                }
            }
    }
    Select_Outer_Window(current_window);
}

void Draw_Contour_Legend(const float *grid, int rows, int cols, float step, const int *colours,
                         const int *styles)
{
    const std::vector<float> levels = Get_Contour_Levels(grid, rows, cols, step);
    if (levels.empty())
        return;
    Draw_Level_Legend(levels.data(), colours, styles, (int)levels.size(), LEGEND_LINES);
}
