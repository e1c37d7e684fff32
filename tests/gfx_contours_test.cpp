// Legends and contour plots: contour levels, edge crossings and the lines of a cell, legend item
// places and rows, level labels, and contours and marker samples on the framebuffer. The faults
// guarded: a step that never ends the levels, a grid of one row or column, a legend window under
// 8 pixels, and colour arrays read past the levels.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "gfx_recorder.h"
#include "graphics/contours.h"
#include "graphics/curves.h"
#include "graphics/draw_state.h"
#include "graphics/legends.h"
#include "graphics/primitives.h"
#include "graphics/windows.h"
#include "kit_fixture.h"

namespace {

using zobe_test::Recorded;
using zobe_test::recorded_of;

enum { LEFT = 0, BOTTOM = 1, RIGHT = 2, TOP = 3 };

class Contours : public ::testing::Test {
protected:
    void SetUp() override
    {
        zobe_test::open_memory_screen();
        Define_Window(0, 0, 640, 480, 20);  // 640 wide: legend cells of 12.5
        Set_Margins(20, 0.1f, 0.1f, 0.1f, 0.1f);
        Set_Window_World(0, 0, 10, 10);
    }
    void TearDown() override { zobe_test::stop_recording(); }
};

TEST_F(Contours, LevelsOfAGrid)
{
    const float grid[4] = {0, 4, 10, 7};  // 2 x 2, min 0, max 10
    const struct {
        float step;
        std::vector<float> levels;
    } cases[] = {
        {3, {3, 6, 9}}, {5, {5, 10}},  // 10 is the max and counts
        {20, {20}},                    // the first level always
        {0, {}},                       // the faults guarded: these never ended
        {-1, {}},       {std::numeric_limits<float>::quiet_NaN(), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Get_Contour_Levels(grid, 2, 2, c.step), c.levels) << c.step;
    // A step too small to change a level ends them; a fine step stops at the cap.
    const float high[4] = {1e8f, 1e8f, 1e8f + 64, 1e8f};
    EXPECT_EQ(Get_Contour_Levels(high, 2, 2, 1).size(), 1u);
    EXPECT_EQ(Get_Contour_Levels(grid, 2, 2, 1e-4f).size(), (size_t)MAX_CONTOUR_LEVELS);
    // One row or column spans no cell.
    EXPECT_TRUE(Get_Contour_Levels(grid, 1, 4, 3).empty());
    EXPECT_TRUE(Get_Contour_Levels(grid, 4, 1, 3).empty());
    float lo = 1, hi = 1;
    Find_Min_Max_2D(grid, 2, 2, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 10);
}

TEST_F(Contours, EdgeCrossings)
{
    // Row 0: 1, 0; row 1: 0, 1 (a saddle).
    const float saddle[4] = {1, 0, 0, 1};
    float x = -1, y = -1;
    EXPECT_EQ(Find_Contour_Crossing(saddle, 2, 0, 0, 1, 0, 0, 10, 0, 10, 0.5f, &x, &y), 1);
    EXPECT_FLOAT_EQ(x, 5);
    EXPECT_FLOAT_EQ(y, 0);
    EXPECT_EQ(Find_Contour_Crossing(saddle, 2, 1, 1, 0, 1, 0, 10, 0, 10, 0.5f, &x, &y), 1);
    EXPECT_FLOAT_EQ(x, 5);  // walked backwards along the top edge
    EXPECT_FLOAT_EQ(y, 10);
    // A node at the level reports the node; a flat edge at the level its first node; a flat
    // edge elsewhere nothing.
    const float flat[4] = {2, 2, 0.5f, 3};
    EXPECT_EQ(Find_Contour_Crossing(flat, 2, 0, 1, 1, 1, 0, 10, 0, 10, 0.5f, &x, &y), 1);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 10);
    EXPECT_EQ(Find_Contour_Crossing(flat, 2, 0, 0, 1, 0, 0, 10, 0, 10, 2, &x, &y), 1);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);
    x = y = -7;
    EXPECT_EQ(Find_Contour_Crossing(flat, 2, 0, 0, 1, 0, 0, 10, 0, 10, 1, &x, &y), 0);
    EXPECT_EQ(x, -7);
}

// The lines drawn for a level, in plot coordinates, as (x0, y0, x1, y1) of each move and line.
std::vector<std::vector<float>> level_lines()
{
    std::vector<std::vector<float>> lines;
    float mx = 0, my = 0;
    for (const Recorded &r : zobe_test::recorded()) {
        if (r.what == "move") {
            mx = r.a;
            my = r.b;
        } else if (r.what == "line") {
            lines.push_back({mx, my, r.a, r.b});
            mx = r.a;
            my = r.b;
        }
    }
    return lines;
}

TEST_F(Contours, CellLinesOfASaddleAFlatCellAndANodeAtTheLevel)
{
    const Window_Record &w = window_table[20];
    const float pw = (float)(w.inner_rect[RIGHT] - w.inner_rect[LEFT]);
    const float ph = (float)(w.inner_rect[BOTTOM] - w.inner_rect[TOP]);
    const int colours[2] = {9, 10}, styles[2] = {0, 0};

    const float saddle[4] = {1, 0, 0, 1};  // level 0.5, then 1.0 through two corners
    zobe_test::start_recording();
    Plot_Contours(saddle, 2, 2, 0.5f, colours, styles);
    std::vector<std::vector<float>> lines = level_lines();
    ASSERT_GE(lines.size(), 2u);
    // bottom middle to top middle, then right middle to left middle
    const std::vector<float> up = {pw / 2, 0, pw / 2, ph}, across = {pw, ph / 2, 0, ph / 2};
    EXPECT_EQ(lines[0], up);
    EXPECT_EQ(lines[1], across);

    const float level[4] = {3, 3, 3, 3};  // all corners at the level: the two diagonals
    zobe_test::start_recording();
    Plot_Contours(level, 2, 2, 0, colours, styles);  // no step: nothing
    EXPECT_TRUE(level_lines().empty());
    const float ramp[4] = {2, 3, 3, 4};  // level 3 runs through nodes (1, 0) and (0, 1)
    Plot_Contours(ramp, 2, 2, 1, colours, styles);
    lines = level_lines();
    // Level 3: e0 and e1 give node (1, 0), e2 and e3 node (0, 1): four points, p0-p2 and p1-p3,
    // the same diagonal twice. Level 4 meets node (1, 1) only, on e1 and e2: a line of no length.
    ASSERT_EQ(lines.size(), 3u);
    const std::vector<float> diagonal = {pw, 0, 0, ph}, corner = {pw, ph, pw, ph};
    EXPECT_EQ(lines[0], diagonal);
    EXPECT_EQ(lines[1], diagonal);
    EXPECT_EQ(lines[2], corner);
    // Two levels (3 and 4): only two colours were read.
    std::vector<float> colours_set;
    for (const Recorded &r : recorded_of("colour"))
        colours_set.push_back(r.a);
    EXPECT_EQ(colours_set, (std::vector<float>{9, 10}));
}

TEST_F(Contours, AContourOnTheScreen)
{
    // Values rise left to right: level 5 is the vertical line through the middle, level 10 the
    // right edge. The caller sizes its colours by the level count.
    const float grid[6] = {0, 5, 10, 0, 5, 10};  // 2 rows, 3 columns
    ASSERT_EQ(Get_Contour_Levels(grid, 2, 3, 5).size(), 2u);
    const int colours[2] = {12, 13}, styles[2] = {0, 0};
    Plot_Contours(grid, 2, 3, 5, colours, styles);
    const Window_Record &w = window_table[20];
    const int middle = (w.inner_rect[LEFT] + w.inner_rect[RIGHT]) / 2;
    const std::vector<int> hits = zobe_test::column_hits(middle, 12);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front(), w.inner_rect[TOP]);
    EXPECT_EQ(hits.back(), w.inner_rect[BOTTOM]);
    EXPECT_EQ(zobe_test::count_colour(12), (int)hits.size());
    EXPECT_EQ(zobe_test::column_hits(w.inner_rect[RIGHT], 13).size(), hits.size());
    EXPECT_EQ(current_window, 20);
}

TEST_F(Contours, LegendItemsFlowInRows)
{
    const char labels[4][LEGEND_LABEL_SIZE] = {"twenty characters...", "twenty characters...",
                                               "twenty characters...", "four"};
    const int colours[4] = {9, 10, 11, 12}, styles[4] = {0, 1, 2, 3};
    zobe_test::start_recording();
    Draw_Legend(labels, colours, styles, 4, LEGEND_LINES);
    const float vw = 640, vh = 480;
    const float cw = 12.5f, ch = 1000.0f / 60.0f;
    const std::vector<Recorded> texts = recorded_of("text");
    ASSERT_EQ(texts.size(), 4u);
    // items at x = 22.5, + (5 + 20) cells, ...; the fourth would end beyond 980: a new row
    const float xs[4] = {22.5f + 3 * cw, 22.5f + 28 * cw, 22.5f + 53 * cw, 22.5f + 3 * cw};
    const float ys[4] = {950 - ch, 950 - ch, 950 - ch, 950 - 3 * ch};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(texts[i].a, xs[i] * vw / 1000, 1e-3) << i;
        EXPECT_NEAR(texts[i].b, ys[i] * vh / 1000, 1e-3) << i;
    }
    const std::vector<Recorded> lines = recorded_of("line");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NEAR(lines[0].a, (22.5f + 2 * cw) * vw / 1000, 1e-3);  // two cells long
    // The world is the window's own again.
    EXPECT_FLOAT_EQ(drawing_state.world_x0, window_table[20].outer_world[0]);
}

TEST_F(Contours, LegendKindsAndATinyWindow)
{
    const char labels[2][LEGEND_LABEL_SIZE] = {"a", "b"};
    const int colours[2] = {13, 14}, patterns[2] = {1, 3};
    Draw_Legend(labels, colours, patterns, 2, LEGEND_BOXES);
    EXPECT_GT(zobe_test::count_colour(13), 100);  // a solid swatch
    GrClearScreen(0);
    zobe_test::start_recording();
    Draw_Legend(labels, colours, patterns, 2, LEGEND_MARKERS);  // a square: screen only
    EXPECT_TRUE(recorded_of("line").empty());
    EXPECT_GT(zobe_test::count_colour(13), 0);
    // The fault guarded: a window under 8 pixels divided by zero.
    Define_Window(10, 10, 17, 300, 21);
    zobe_test::recorded().clear();
    GrClearScreen(0);
    Draw_Legend(labels, colours, patterns, 2, LEGEND_BOXES);
    EXPECT_TRUE(zobe_test::recorded().empty());
    EXPECT_EQ(zobe_test::count_colour(0), 640 * 480);
}

TEST_F(Contours, LevelLabels)
{
    const float levels[3] = {0.5f, 1.0f, 1.5f};
    const int colours[3] = {9, 10, 11}, styles[3] = {0, 0, 0};
    zobe_test::start_recording();
    Draw_Level_Legend(levels, colours, styles, 3, LEGEND_LINES);
    std::vector<std::string> texts;
    for (const Recorded &r : recorded_of("text"))
        texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"0.5", "1.0", "1.5"}));
    // The contour legend labels its own levels: 3, 6, 9 over a range of 6.
    zobe_test::recorded().clear();
    const float grid[4] = {0, 4, 10, 7};
    Draw_Contour_Legend(grid, 2, 2, 3, colours, styles);
    texts.clear();
    for (const Recorded &r : recorded_of("text"))
        texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"3.0", "6.0", "9.0"}));
}

}  // namespace
