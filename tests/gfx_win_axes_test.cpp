// Axes, grids, number labels and automatic axes, checked on the kit's memory framebuffer.
//
// The test window: outer (20, 20) ... (620, 420), margins 0.1, so the plot area runs from
// pixel 80 to 560 across and from 60 to 380 down; on the world 0 ... 100 a world unit is
// 4.8 pixels across and 3.2 down, and x ticks of 0.015 of the height reach 4.8 pixels.
#include "child_process.h"
#include "graphics/autorange.h"
#include "graphics/axes.h"
#include "graphics/curves.h"
#include "graphics/draw_state.h"
#include "graphics/kit/kit.h"
#include "graphics/labels.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/windows.h"
#include "kit_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using zobe_test::column_hits;
using zobe_test::row_hits;

enum { TEST_WINDOW = 11, PLOT_LEFT = 80, PLOT_RIGHT = 560, PLOT_TOP = 60, PLOT_BOTTOM = 380 };

void open_test_window(float top_margin = 0.1f, float bottom_margin = 0.1f)
{
    zobe_test::open_memory_screen();
    Define_Window(20, 20, 620, 420, TEST_WINDOW);
    Set_Margins(TEST_WINDOW, 0.1f, top_margin, 0.1f, bottom_margin);
    Set_Window_World(0, 0, 100, 100);
    Set_Colour(15);
}

class GfxWinAxes : public ::testing::Test {
protected:
    void SetUp() override { open_test_window(); }
    void TearDown() override { Close_Graphics(); }
};

TEST_F(GfxWinAxes, LinearTicksStandEveryStepFromTheCrossing)
{
    Set_Axes_Cross(0, 0);
    Draw_X_Ticks(20, 0);
    EXPECT_EQ((std::vector<int>{80, 176, 272, 368, 464, 560}), row_hits(383, 15));
    EXPECT_TRUE(row_hits(387, 15).empty());  // 4.8 pixels long, downwards
    EXPECT_EQ(5, window_table[TEST_WINDOW].x_ticks);
    EXPECT_EQ(PLOT_RIGHT - PLOT_LEFT + 1, static_cast<int>(row_hits(PLOT_BOTTOM, 15).size()));

    GrClearScreen(0);
    Set_Axes_Cross(50, 0);
    Draw_X_Ticks(20, 1);  // inward: upwards
    EXPECT_EQ((std::vector<int>{128, 224, 320, 416, 512}), row_hits(377, 15));
    EXPECT_TRUE(row_hits(383, 15).empty());
}

// Fault guarded: positions built by repeated single-precision addition lost the last mark
// (0 ... 1 in steps of 0.1 gave 10 marks, not 11).
TEST_F(GfxWinAxes, ATenthStepOverOneUnitGivesElevenMarks)
{
    Set_Window_World(0, 0, 1, 1);
    Set_Axes_Cross(0, 0);
    Draw_X_Ticks(0.1f, 0);
    std::vector<int> want;
    for (int k = 0; k <= 10; ++k)
        want.push_back(PLOT_LEFT + 48 * k);
    EXPECT_EQ(want, row_hits(383, 15));
    EXPECT_EQ(10, window_table[TEST_WINDOW].x_ticks);

    Draw_X_Number_Labels(1, 0);
    EXPECT_EQ(want, row_hits(388, 15));  // labelled ticks are twice as long
    EXPECT_STREQ("1.00", x_label_text);  // the last label reached the edge
}

TEST_F(GfxWinAxes, LogarithmicTicksMarkEveryDecadeCell)
{
    Set_Log_Scales(1, 0);
    Set_Window_World(1, 0, 1000, 100);
    Set_Axes_Cross(1, 0);
    Draw_X_Ticks(0, 0);
    const Window_Record &w = window_table[TEST_WINDOW];
    EXPECT_EQ(3, w.x_ticks);
    EXPECT_FLOAT_EQ(333.0f, w.x_step);
    // Each decade cell is 160 pixels; its marks stand at log10 1 ... log10 10 of it.
    std::set<int> want;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 10; ++j)
            want.insert(PLOT_LEFT + Round_To_Int((i + LOG_TICK_TABLE[j]) * 160.0f));
    EXPECT_EQ(28u, want.size());   // 30 marks, two boundaries twice
    EXPECT_TRUE(want.count(128));  // 0.3010 of the first cell
    const std::vector<int> short_row = row_hits(383, 15);
    EXPECT_EQ(std::vector<int>(want.begin(), want.end()), short_row);
    EXPECT_EQ((std::vector<int>{80, 240, 400, 560}), row_hits(388, 15));  // long ones
}

TEST_F(GfxWinAxes, GridLinesStandAtTheTicksButNotOnTheAxes)
{
    Set_Axes_Cross(0, 0);
    Draw_X_Ticks(20, 0);
    Draw_Y_Ticks(20, 0);
    Set_Colour(8);
    Draw_Grid(1);
    EXPECT_EQ((std::vector<int>{176, 272, 368, 464, 560}), row_hits(200, 8));
    EXPECT_EQ(15, GrPixel(PLOT_LEFT, 200));  // the y axis itself is no grid line
    EXPECT_EQ((std::vector<int>{60, 124, 188, 252, 316}), column_hits(300, 8));
    EXPECT_EQ(20.0f, window_table[TEST_WINDOW].x_label_spacing);
}

// Intended: a logarithmic grid with more ticks per line runs on above the plot area,
// into the margin, where only the viewport clips it.
TEST(GfxWinAxesLog, LogarithmicGridRunsIntoTheMargin)
{
    open_test_window(0.45f, 0.05f);  // plot area 200 ... 400 down
    Set_Log_Scales(0, 1);
    Set_Window_World(0, 1, 100, 1000);
    Set_Axes_Cross(0, 1);
    Draw_Y_Ticks(0, 0);
    Set_Colour(8);
    Draw_Y_Grid(2);
    // Decade cells of 66.7 pixels: lines 2, 4 and 6 cells above the bottom edge; the third is
    // beyond the window and clipped.
    EXPECT_EQ((std::vector<int>{133, 267}), column_hits(300, 8));
    Close_Graphics();
}

TEST_F(GfxWinAxes, CrossingLabelOnlyWhenTheAxisIsOnTheEdge)
{
    Set_Axes_Cross(0, 0);
    Draw_X_Ticks(10, 0);
    Draw_X_Number_Labels(2, 0);
    EXPECT_EQ((std::vector<int>{80, 176, 272, 368, 464, 560}), row_hits(388, 15));
    EXPECT_STREQ("100", x_label_text);
    EXPECT_EQ(0, drawing_state.text_halign);
    EXPECT_EQ(1, drawing_state.text_valign);

    GrClearScreen(0);
    Set_Axes_Cross(0, 50);  // x axis through the middle, row 220
    Draw_X_Ticks(10, 0);
    Draw_X_Number_Labels(2, 0);
    EXPECT_EQ((std::vector<int>{176, 272, 368, 464, 560}), row_hits(228, 15));
}

TEST_F(GfxWinAxes, LogarithmicLabelsAtTheDecades)
{
    Set_Log_Scales(0, 1);
    Set_Window_World(0, 0.1f, 100, 100);
    Set_Axes_Cross(0, 0.1f);
    Draw_Y_Ticks(0, 0);
    Draw_Y_Number_Labels(1, 0);
    EXPECT_STREQ("100", y_label_text);
    EXPECT_FLOAT_EQ(window_table[TEST_WINDOW].y_step, window_table[TEST_WINDOW].y_label_spacing);
    EXPECT_EQ(0, drawing_state.text_halign);
}

TEST_F(GfxWinAxes, AutomaticAxesFromTheData)
{
    const float x[] = {0, 12, 37}, y[] = {-3.2f, 7.9f, 1};
    Draw_Auto_Axes(x, y, 3, 0);
    const Window_Record &w = window_table[TEST_WINDOW];
    EXPECT_FLOAT_EQ(0, w.inner_world[0]);
    EXPECT_FLOAT_EQ(40, w.inner_world[2]);
    EXPECT_FLOAT_EQ(-4, w.inner_world[1]);
    EXPECT_FLOAT_EQ(9, w.inner_world[3]);
    EXPECT_FLOAT_EQ(1, w.x_step);
    EXPECT_FLOAT_EQ(0.2f, w.y_step);
    EXPECT_FLOAT_EQ(0, w.y_axis_x);
    EXPECT_FLOAT_EQ(0, w.x_axis_y);
    EXPECT_FLOAT_EQ(10, w.x_label_spacing);  // plot area 480 pixels wide
    EXPECT_FLOAT_EQ(2, w.y_label_spacing);

    // All x negative: the y axis at 0 on the right edge, its ticks to its right.
    GrClearScreen(0);
    const float xn[] = {-37, -2}, yn[] = {1, 5};
    Draw_Auto_Axes(xn, yn, 2, 0);
    EXPECT_FLOAT_EQ(-40, w.inner_world[0]);
    EXPECT_FLOAT_EQ(0, w.inner_world[2]);
    EXPECT_FLOAT_EQ(0, w.y_axis_x);
    EXPECT_EQ(15, GrPixel(PLOT_RIGHT + 2, PLOT_BOTTOM));
    EXPECT_EQ(0, GrPixel(PLOT_RIGHT - 2, PLOT_BOTTOM - 1));

    Draw_Auto_Axes(xn, yn, 2, 1);  // at the minima
    EXPECT_FLOAT_EQ(-40, w.y_axis_x);
    EXPECT_FLOAT_EQ(0.5f, w.x_axis_y);  // y data 1 ... 5 round to 0.5 ... 5.5
}

// Fault guarded: a flat data set (an all-zero EEG file) gave a zero span and a zero or
// vanishing step, and the tick, grid and label loops never ended.
TEST(GfxWinAxesFlat, FlatRangesEndEveryLoop)
{
    const zobe_test::Child_Result r = zobe_test::run_in_child(
        [] {
            open_test_window();
            const float zeros[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            float lo = 0, hi = 0, step = 1;
            Round_Nice_Range(&lo, &hi, &step);  // 0, 0, 1e-18
            Set_Window_World(0, lo, 100, hi);
            Set_Axes_Cross(0, 0);
            Draw_X_Ticks(step, 0);
            Draw_Y_Ticks(hi / 5, 0);  // step 0
            Draw_Y_Ticks(-1, 0);
            Draw_Lin_X_Ticks(1e-30f, 1);
            Draw_Grid(1);
            Draw_Grid(0);
            Draw_Grid(-3);
            Draw_X_Number_Labels(10, 0);
            Draw_Y_Number_Labels(0, 1);
            Draw_Auto_Axes(zeros, zeros, 8, 0);
            Draw_Auto_Axes(zeros, zeros, 8, 1);
            Draw_Auto_Axes(zeros, zeros, 0, 0);
            Plot_Curve(nullptr, zeros, 8, 2, 0);
            Plot_Bars(zeros, zeros, 8, 1, 3, 1, 1, 1);
            Set_Log_Scales(1, 1);
            Set_Window_World(0, 0, 0, 0);
            Draw_X_Ticks(0, 0);
            Draw_Grid(1);
            Draw_X_Number_Labels(1, 0);
            std::fflush(stdout);
            std::_Exit(0);
        },
        "");
    EXPECT_EQ(0, r.status) << "a loop did not end (status 142 is the alarm)";
    EXPECT_EQ("", r.out);
}

// Fault guarded: a row of more than 10000 marks was dropped whole, so a tick every 20 frames
// over a recording of 300000 frames (ZOBE_S's viewer) showed no ticks at all.
TEST(GfxWinAxesLong, ATickEveryTwentyFramesOverALongRecording)
{
    open_test_window();
    Set_Window_World(0, 0, 300000, 100);
    Set_Axes_Cross(0, 0);
    Draw_X_Ticks(20, 0);
    EXPECT_EQ(15000, window_table[TEST_WINDOW].x_ticks);
    // 15001 marks over 481 pixel columns: every column below the axis holds one.
    EXPECT_EQ(PLOT_RIGHT - PLOT_LEFT + 1, static_cast<int>(row_hits(383, 15).size()));
    const std::vector<float> marks = List_Axis_Marks(0, 20, 0, 1, 0, 300000, 1);
    ASSERT_EQ(15001u, marks.size());
    EXPECT_EQ(300000.0f, marks.back());
    Close_Graphics();
}

TEST(GfxWinAxesFlat, TooFineAStepDrawsTheAxisLineOnly)
{
    open_test_window();
    Set_Axes_Cross(0, 0);
    Draw_X_Ticks(1e-5f, 0);  // ten million marks: none
    EXPECT_TRUE(row_hits(383, 15).empty());
    EXPECT_FALSE(row_hits(PLOT_BOTTOM, 15).empty());
    EXPECT_TRUE(List_Axis_Marks(0, 0, 0, 1, 0, 100, 1).empty());
    EXPECT_TRUE(List_Axis_Marks(0, NAN, 0, 1, 0, 100, 1).empty());
    EXPECT_EQ(11u, List_Axis_Marks(0, 0.1f, 0, 1, 0, 1, 1).size());
    // A crossing far outside the plot area still anchors marks inside it.
    const std::vector<float> far = List_Axis_Marks(-1e6f, 1, 0, 1, 0, 3, 1);
    EXPECT_EQ((std::vector<float>{0, 1, 2, 3}), far);
    Close_Graphics();
}

}  // namespace
