// Bar and pie charts: slice angles, label texts, places and alignments as the recording plotter
// gets them, slices and bars on the framebuffer, and the faults guarded: a total of 0, values
// that are negative or not finite, a slice under one degree wrapped into a near-full disc, an
// empty series list, and positions transformed once per series on a logarithmic axis.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gfx_recorder.h"
#include "graphics/charts.h"
#include "graphics/draw_state.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/windows.h"
#include "kit_fixture.h"

namespace {

using zobe_test::Recorded;
using zobe_test::recorded_of;

enum { LEFT = 0, BOTTOM = 1, RIGHT = 2, TOP = 3 };
const float PI = 3.14159265358979f;

struct Pie_Geometry {
    float cx, cy, rad;
};

// The pie's centre and radius by the chart's rule, from window 2's rectangles.
Pie_Geometry pie_geometry(int legend)
{
    const Window_Record &w = window_table[2];
    const float width = (float)(w.inner_rect[RIGHT] - w.inner_rect[LEFT]);
    const float height = (float)(w.inner_rect[BOTTOM] - w.inner_rect[TOP]);
    Pie_Geometry g;
    g.cx = (float)(w.inner_rect[LEFT] - w.outer_rect[LEFT]) + width / (legend == 1 ? 3.0f : 2.0f);
    g.cy = (float)(w.outer_rect[BOTTOM] - w.inner_rect[BOTTOM]) + height / 2.0f;
    g.rad = 0.17f * (g.cx > g.cy ? width : height);
    return g;
}

// The screen pixel of a plot point of window 2's whole window.
int pixel_at(float x, float y)
{
    const Window_Record &w = window_table[2];
    return GrPixel(w.outer_rect[LEFT] + Round_To_Int(x), w.outer_rect[BOTTOM] - Round_To_Int(y));
}

const char NAMES[4][CHART_LABEL_SIZE] = {"north", "west", "south", "east"};
const int COLOURS[4] = {9, 10, 12, 14};
const int SOLID[4] = {1, 1, 1, 1};
const int NO_EXPLODE[4] = {0, 0, 0, 0};
const float NO_DISTANCE[4] = {0, 0, 0, 0};

class Charts : public ::testing::Test {
protected:
    void SetUp() override
    {
        zobe_test::open_memory_screen();
        Select_Window(2);
    }
    void TearDown() override { zobe_test::stop_recording(); }
};

TEST_F(Charts, FourEqualSlicesWithTheirLabels)
{
    zobe_test::start_recording();
    const float values[4] = {1, 1, 1, 1};
    Plot_Pie_Chart(values, 4, COLOURS, SOLID, NAMES, 0, 0, 1, NO_EXPLODE, NO_DISTANCE);
    const Pie_Geometry g = pie_geometry(0);
    const std::vector<Recorded> pies = recorded_of("pie");
    ASSERT_EQ(pies.size(), 4u);
    const float bounds[4][2] = {{0, 90}, {91, 180}, {181, 270}, {271, 360}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(pies[i].a, g.cx);
        EXPECT_FLOAT_EQ(pies[i].b, g.cy);
        EXPECT_FLOAT_EQ(pies[i].c, bounds[i][0]) << i;
        EXPECT_FLOAT_EQ(pies[i].d, bounds[i][1]) << i;
        EXPECT_FLOAT_EQ(pies[i].e, g.rad);
    }
    // Name, then the value text a line lower; the first two moved up a line, the left half's
    // labels right-aligned at their anchor.
    const std::vector<Recorded> texts = recorded_of("text");
    ASSERT_EQ(texts.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        const float mid = (bounds[i][0] + bounds[i][1]) / 2 * 2 * PI / 360;
        const int lx = Round_To_Int(g.cx + 1.1f * g.rad * std::cos(mid));
        const int ly =
            Round_To_Int(g.cy + 1.1f * g.rad * pie_aspect * std::sin(mid)) + (i < 2 ? 9 : 0);
        EXPECT_EQ(texts[2 * i].text, NAMES[i]);
        EXPECT_EQ(texts[2 * i + 1].text, "25.0%");
        EXPECT_EQ(texts[2 * i].a, lx) << i;
        EXPECT_EQ(texts[2 * i].b, ly) << i;
        EXPECT_EQ(texts[2 * i + 1].b, ly - 9) << i;
    }
    std::vector<float> aligns;
    for (const Recorded &r : recorded_of("align"))
        aligns.push_back(r.a);
    const std::vector<float> expected = {0, 0, 2, 0, 2, 0, 0};
    EXPECT_EQ(aligns, expected);
}

TEST_F(Charts, SlicesOnTheScreenAndTheLegendBox)
{
    const float values[4] = {4, 3, 2, 1};
    Plot_Pie_Chart(values, 4, COLOURS, SOLID, NAMES, 1, 1, 0, NO_EXPLODE, NO_DISTANCE);
    const Pie_Geometry g = pie_geometry(1);
    float end = 0;
    for (int i = 0; i < 4; ++i) {
        const float start = i == 0 ? 0 : end + 1;
        end += 36.0f * values[i];
        const float mid = (start + end) / 2 * 2 * PI / 360;
        EXPECT_EQ(pixel_at(g.cx + 0.5f * g.rad * std::cos(mid),
                           g.cy + 0.5f * g.rad * pie_aspect * std::sin(mid)),
                  COLOURS[i])
            << i;
    }
    // The legend box frame at 700 ... 995 of the window's width, in colour 15.
    const Window_Record &w = window_table[2];
    const int frame_x =
        w.outer_rect[LEFT] +
        Round_To_Int(700.0f * (float)(w.outer_rect[RIGHT] - w.outer_rect[LEFT]) / 1000.0f);
    EXPECT_GT(zobe_test::column_hits(frame_x, 15).size(), 100u);
}

TEST_F(Charts, ValueAndPercentTextsAndTheLegendRows)
{
    zobe_test::start_recording();
    const float values[4] = {1, 1, 1, 1};
    Plot_Pie_Chart(values, 4, COLOURS, SOLID, NAMES, 1, 1, 1, NO_EXPLODE, NO_DISTANCE);
    const std::vector<Recorded> texts = recorded_of("text");
    ASSERT_EQ(texts.size(), 8u);  // a value text per slice, then the four legend names
    EXPECT_EQ(texts[0].text, "1.000 25.0%");
    const float row = (float)(window_table[2].outer_rect[BOTTOM] - window_table[2].outer_rect[TOP]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(texts[4 + i].text, NAMES[i]);
        EXPECT_NEAR(texts[4 + i].b, (725.0f - 125.0f * (float)i) * row / 1000.0f, 1e-3) << i;
    }
}

// The faults guarded: a total of 0 divided by zero; a negative or not-finite value ran the
// angles backwards or into NaN; a slice under one degree ended before it started and the kit
// painted a near-full disc for it.
TEST_F(Charts, SlicesWithoutAShareAreSkipped)
{
    const float zeros[4] = {0, 0, 0, 0};
    Plot_Pie_Chart(zeros, 4, COLOURS, SOLID, NAMES, 0, 1, 1, NO_EXPLODE, NO_DISTANCE);
    EXPECT_EQ(zobe_test::count_colour(0), 640 * 480);

    zobe_test::start_recording();
    const float mixed[4] = {2, -1, std::numeric_limits<float>::quiet_NaN(), 2};
    Plot_Pie_Chart(mixed, 4, COLOURS, SOLID, NAMES, 0, 1, 1, NO_EXPLODE, NO_DISTANCE);
    const std::vector<Recorded> pies = recorded_of("pie");
    ASSERT_EQ(pies.size(), 2u);
    EXPECT_FLOAT_EQ(pies[0].d, 180);
    EXPECT_FLOAT_EQ(pies[1].c, 181);
    EXPECT_FLOAT_EQ(pies[1].d, 360);
    zobe_test::stop_recording();

    GrClearScreen(0);
    const float thin[3] = {90, 0.5f, 269.5f};  // the second would run from 91 to 90.5 degrees
    Plot_Pie_Chart(thin, 3, COLOURS, SOLID, NAMES, 0, 0, 0, NO_EXPLODE, NO_DISTANCE);
    EXPECT_EQ(zobe_test::count_colour(COLOURS[1]), 0);
    EXPECT_LT(zobe_test::count_colour(COLOURS[0]) * 2, zobe_test::count_colour(COLOURS[2]));
}

// ---- bar charts ------------------------------------------------------------------------------

// The plot coordinates of a world point of window 2's plot area.
float plot_y(float y)
{
    Select_Inner_Window(2);
    const float v = Convert_World_To_Plot_Y(y);
    Select_Outer_Window(2);
    return v;
}
float plot_x(float x)
{
    Select_Inner_Window(2);
    const float v = Convert_World_To_Plot_X(x);
    Select_Outer_Window(2);
    return v;
}

TEST_F(Charts, GroupedBarsGrowFromZeroBroughtIntoTheRange)
{
    const struct {
        float lo, hi, base;
    } cases[] = {{-5, 10, 0}, {2, 10, 2}, {-10, -2, -2}};
    const float x[1] = {5}, y[2] = {3, 4};
    for (const auto &c : cases) {
        Set_Window_World(0, c.lo, 10, c.hi);
        zobe_test::start_recording();
        Plot_Bar_Chart(x, y, 1, 2, CHART_GROUPED_BARS, 2, COLOURS, SOLID, 1);
        zobe_test::stop_recording();
        const std::vector<Recorded> rects = recorded_of("rect");
        ASSERT_EQ(rects.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            EXPECT_FLOAT_EQ(rects[k].b, plot_y(c.base)) << c.lo;
            EXPECT_FLOAT_EQ(rects[k].d, plot_y(y[k])) << c.lo;
            EXPECT_FLOAT_EQ(rects[k].a, plot_x(4.0f + (float)k)) << c.lo;
            EXPECT_FLOAT_EQ(rects[k].c, plot_x(5.0f + (float)k)) << c.lo;
        }
    }
}

TEST_F(Charts, StackedBarsSkipANegativeValueAndLowerTheStack)
{
    Set_Window_World(0, 2, 10, 10);
    const float x[1] = {5}, y[3] = {3, -2, 4};
    zobe_test::start_recording();
    Plot_Bar_Chart(x, y, 1, 3, CHART_STACKED_BARS, 2, COLOURS, SOLID, 1);
    zobe_test::stop_recording();
    const std::vector<Recorded> rects = recorded_of("rect");
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_FLOAT_EQ(rects[0].b, plot_y(2));  // from the range's lower end to 3
    EXPECT_FLOAT_EQ(rects[0].d, plot_y(3));
    EXPECT_FLOAT_EQ(rects[1].b, plot_y(2));  // the stack fell to 1: from the lower end again
    EXPECT_FLOAT_EQ(rects[1].d, plot_y(5));
    // On the screen: the bars fill the plot area's column at x = 5.
    GrClearScreen(0);
    Plot_Bar_Chart(x, y, 1, 3, CHART_STACKED_BARS, 2, COLOURS, SOLID, 1);
    EXPECT_GT(zobe_test::count_colour(COLOURS[2]), 0);
    EXPECT_EQ(zobe_test::count_colour(COLOURS[1]), 0);
}

TEST_F(Charts, OtherModesAndNoSeriesDrawNothing)
{
    Set_Colour(7);
    const float x[2] = {1, 2}, y[2] = {1, 2};
    zobe_test::start_recording();
    Plot_Bar_Chart(x, y, 2, 1, 3, 1, COLOURS, SOLID, 1);
    EXPECT_TRUE(recorded_of("rect").empty());
    EXPECT_EQ(Get_Colour(), 7);
    zobe_test::recorded().clear();
    Plot_Bar_Chart(x, y, 2, 0, CHART_GROUPED_BARS, 1, COLOURS, SOLID, 1);
    EXPECT_TRUE(zobe_test::recorded().empty());
}

TEST_F(Charts, StackedCurvesDrawTheRunningSums)
{
    Set_Window_World(0, 0, 2, 10);
    const float x[2] = {0, 1}, y[4] = {1, 2, 3, 4};
    zobe_test::start_recording();
    Plot_Bar_Chart(x, y, 2, 2, CHART_STACKED_CURVES, 1, COLOURS, SOLID, 1);
    zobe_test::stop_recording();
    const std::vector<Recorded> lines = recorded_of("line");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[1].a, plot_x(1));
    EXPECT_FLOAT_EQ(lines[1].b, plot_y(6));
}

// The fault guarded: the positions went through the logarithm once per series.
TEST_F(Charts, LogarithmicPositionsAreTransformedOnce)
{
    Set_Log_Scales(1, 0);
    Set_Window_World(1, 0, 1000, 10);
    const float x[2] = {10, 100}, y[6] = {1, 2, 3, 4, 5, 6};
    zobe_test::start_recording();
    Plot_Bar_Chart(x, y, 2, 3, CHART_GROUPED_BARS, 0.6f, COLOURS, SOLID, 1);
    zobe_test::stop_recording();
    const std::vector<Recorded> rects = recorded_of("rect");
    ASSERT_EQ(rects.size(), 6u);
    const Window_Record &w = window_table[2];
    const float width = (float)(w.inner_rect[RIGHT] - w.inner_rect[LEFT]);
    // decade 1 and 2 of three, less half the width
    EXPECT_NEAR(rects[0].a, (1.0f - 0.3f) / 3.0f * width, 1e-3);
    EXPECT_NEAR(rects[3].a, (2.0f - 0.3f) / 3.0f * width, 1e-3);
}

}  // namespace
