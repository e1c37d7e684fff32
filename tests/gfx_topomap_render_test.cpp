// The topographic map renderer on tiny grids in the memory driver: colour mapping, the
// interpolation passes, square and triangle painting, window fitting, and the guards against
// bad montage files and flat maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/montage.h"
#include "graphics/device.h"
#include "graphics/draw_state.h"
#include "graphics/kit/kit.h"
#include "graphics/topomap.h"
#include "graphics/windows.h"

namespace {

const int OUTSIDE = 3;

class Topomap : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("GRX20DRV", "memory", 1);
        Reset_Kit();
        GrSetMode(GR_default_graphics);
        drawing_state = Drawing_State();
    }
    void TearDown() override { GrSetMode(GR_default_text); }
};

// A w x h grid; channel c sits on cells[c]; the programs' colour range 16 .. 34.
Montage make_montage(int w, int h, const std::vector<int> &cells, int reference = -1)
{
    Montage m;
    m.channels = (int)cells.size();
    m.electrodes = m.channels;
    m.reference = reference;
    m.grid_width = w;
    m.grid_height = h;
    m.colour_end = PALETTE_COLOURS;
    m.colour_base = MAP_COLOUR_BASE;
    for (int c : cells)
        m.assign.push_back((int16_t)c);
    return m;
}

// The pixels of the s x s block at (x0, y0) as rows of palette indices.
std::vector<std::vector<int>> read_block(int x0, int y0, int s)
{
    std::vector<std::vector<int>> rows(s, std::vector<int>(s));
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++)
            rows[j][i] = GrPixel(x0 + i, y0 + j);
    return rows;
}

int count_painted(int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            n += GrPixel(x, y) != 0;
    return n;
}

TEST_F(Topomap, PlotMapPixelMapsValuesOntoTheRamp)
{
    Montage m = make_montage(2, 2, {0});
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value, scale;
        int index;
    } cases[] = {
        {0, 1, 25},
        {1, 1, 26},
        {-1, 1, 24},
        {0.5f, 1, 25},
        {-0.5f, 1, 24},
        {7, 1, 32},
        {8, 1, 33},
        {9, 1, 33},
        {-7, 1, 18},
        {-8, 1, 17},
        {-9, 1, 17},
        {0.2f, 5, 26},
        {-0.4f, 5, 23},
        {1e6f, 1, 33},
        {-1e6f, 1, 17},
        {3, 0, 25},
        // Not finite or beyond the int range: the middle colour, never an undefined conversion.
        {nan, 1, 25},
        {inf, 1, 25},
        {-inf, 1, 25},
        {1, inf, 25},
        {0, inf, 25},
        {1e30f, 1, 25},
        {-1e30f, 1, 25},
    };
    for (const Case &c : cases) {
        GrPlot(5, 5, 0);
        Plot_Map_Pixel(5, 5, c.value, c.scale, m);
        EXPECT_EQ(GrPixel(5, 5), c.index) << "value " << c.value << " scale " << c.scale;
        EXPECT_NE(GrPixel(5, 5), MAP_COLOUR_BASE);
    }
}

TEST_F(Topomap, PlotMapPixelIsRelativeToTheDrawingOrigin)
{
    Montage m = make_montage(2, 2, {0});
    Set_Viewport(100, 50, 300, 250);
    Plot_Map_Pixel(3, 4, 2.0f, 1.0f, m);
    EXPECT_EQ(GrPixel(103, 54), 27);
    EXPECT_EQ(GrPixel(3, 4), 0);
}

// The passes one case at a time: the grid filled from the channels, then one pass or all four
// in order; the value and flag of the cell under test, from the passes' definitions.
enum Passes { ALL_PASSES, SKIP_ONE_PASS, DIRECT_PASS };

struct Pass_Case {
    const char *what;
    int w, h;
    std::vector<int> cells;
    std::vector<float> channels;
    int reference;
    Passes passes;
    int cell;
    float value;
    int flag;
};

TEST_F(Topomap, PassesFillCellsAsDefined)
{
    const Pass_Case cases[] = {
        // The centre of a 3 x 3 grid whose eight other cells are filled: the diagonal pass
        // runs before the direct one, so the corners' mean (1 + 2 + 3 + 4) / 4.
        {"diagonal before direct",
         3,
         3,
         {0, 2, 6, 8, 1, 3, 5, 7},
         {1, 2, 3, 4, 10, 10, 10, 10},
         -1,
         ALL_PASSES,
         4,
         2.5f,
         1},
        // Cell (2, 2) of 5 x 5: L2, R2, D2 filled, L, R, D empty; U filled does not matter.
        {"skip one: L2, R2, D2",
         5,
         5,
         {10, 14, 22, 7},
         {3, 6, 9, 100},
         -1,
         SKIP_ONE_PASS,
         12,
         6.0f,
         1},
        // Centre of 3 x 3 with L, R, D filled and U empty.
        {"direct: L, R, D", 3, 3, {3, 5, 7}, {1, 2, 6}, -1, DIRECT_PASS, 4, 3.0f, 1},
        {"plane: L + U - UL, flag left empty",
         2,
         2,
         {0, 1, 2},
         {1, 4, 6},
         -1,
         ALL_PASSES,
         3,
         9.0f,
         0},
        {"the reference overrides a channel with 0",
         2,
         2,
         {0, 1, 2, 3},
         {4, 4, 4, 4},
         3,
         ALL_PASSES,
         3,
         0.0f,
         1},
        // The usual montage: no channel on the reference cell, which the zero point fills.
        {"the reference cell without a channel is the zero point",
         2,
         2,
         {0, 1, 2},
         {4, 4, 4},
         3,
         ALL_PASSES,
         3,
         0.0f,
         1},
        {"a cell no case matches keeps 0", 2, 2, {0, 1}, {5, 5}, -1, ALL_PASSES, 2, 0.0f, 0},
        {"nor its neighbour", 2, 2, {0, 1}, {5, 5}, -1, ALL_PASSES, 3, 0.0f, 0},
    };
    for (const Pass_Case &c : cases) {
        Montage m = make_montage(c.w, c.h, c.cells, c.reference);
        std::vector<float> v(c.w * c.h, -99.0f);
        std::vector<int16_t> f(c.w * c.h, 7);
        Fill_Map_Grid(v.data(), c.channels.data(), m, f.data());
        if (c.passes == SKIP_ONE_PASS || c.passes == ALL_PASSES)
            Fill_Grid_Skip_One(v.data(), f.data(), m);
        if (c.passes == ALL_PASSES)
            Fill_Grid_Diagonal(v.data(), f.data(), m);
        if (c.passes == DIRECT_PASS || c.passes == ALL_PASSES)
            Fill_Grid_Direct(v.data(), f.data(), m);
        if (c.passes == ALL_PASSES)
            Extrapolate_Grid_Plane(v.data(), f.data(), m);
        EXPECT_FLOAT_EQ(v[c.cell], c.value) << c.what;
        EXPECT_EQ(f[c.cell], c.flag) << c.what;
    }
}

TEST_F(Topomap, TwoCornerSquareIsNotPainted)
{
    Montage m = make_montage(2, 2, {0, 1});
    Draw_Topographic_Map(std::vector<float>{5, 5}.data(), m, 10, 10, 4, 1.0f, OUTSIDE, nullptr);
    EXPECT_EQ(count_painted(0, 0, 40, 40), 0);
}

TEST_F(Topomap, DrawnMapShowsThePassesInOrder)
{
    // 5 x 3 grid, empty: (1,0), (2,0), (3,0), (2,1). The skip-one pass fills (2,0) from
    // (0,0), (4,0), (2,2); only then can the direct pass fill (1,0) and (3,0).
    Montage m = make_montage(5, 3, {0, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14});
    std::vector<float> values = {-6, 6, -3, -1, 1, 3, -8, -4, 0, 4, 8};
    Draw_Topographic_Map(values.data(), m, 10, 10, 4, 1.0f, OUTSIDE, nullptr);
    // Top-left pixel of each square = its grid value: row 0 is -6, -7/3, 0, 7/3; row 1 is
    // -3, -1, 0, 1.
    const int expected[2][4] = {{19, 22, 25, 27}, {22, 24, 25, 26}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(GrPixel(10 + 4 * x, 10 + 4 * y), expected[y][x]) << x << "," << y;
    EXPECT_EQ(count_painted(0, 0, 60, 60), 4 * 2 * 16);
}

// Corners TL 0, TR 4, BL 8, BR 0 over 4 pixels: pixel (i, j) has the value
// i + (8 - 3 i) j / 4, drawn in 16 + 9 + its whole part.
TEST_F(Topomap, FullSquareIsBilinear)
{
    Montage m = make_montage(2, 2, {0, 1, 2, 3});
    Draw_Topographic_Map(std::vector<float>{0, 4, 8, 0}.data(), m, 10, 20, 4, 1.0f, OUTSIDE,
                         nullptr);
    const int expected[4][4] = {
        {25, 26, 27, 28},  // 0, 1, 2, 3
        {27, 27, 27, 27},  // 2, 2.25, 2.5, 2.75
        {29, 28, 28, 27},  // 4, 3.5, 3, 2.5
        {31, 29, 28, 27},  // 6, 4.75, 3.5, 2.25
    };
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(GrPixel(10 + i, 20 + j), expected[j][i]) << i << "," << j;
    EXPECT_EQ(count_painted(0, 0, 60, 60), 16);
}

// The triangle masks: M map pixel (value 0: index 25), O outside colour.
struct Mask_Case {
    int code;
    std::vector<int> cells;
    const char *rows[4];
};

TEST_F(Topomap, TriangleMasksFollowTheFixedTable)
{
    const Mask_Case cases[] = {
        {7, {0, 1, 2}, {"MMMM", "MMMO", "MMOO", "MOOO"}},
        {11, {0, 1, 3}, {"MMMM", "OMMM", "OOMM", "OOOM"}},
        // Code 13 leaves its diagonal outside.
        {13, {0, 2, 3}, {"OOOO", "MOOO", "MMOO", "MMMO"}},
        // Code 14 paints its anti-diagonal twice; the outside colour comes last.
        {14, {1, 2, 3}, {"OOOO", "OOOM", "OOMM", "OMMM"}},
    };
    for (const Mask_Case &mc : cases) {
        GrClearScreen(0);
        Montage m = make_montage(2, 2, mc.cells);
        Draw_Topographic_Map(std::vector<float>{0, 0, 0}.data(), m, 10, 10, 4, 1.0f, OUTSIDE,
                             nullptr);
        std::vector<std::vector<int>> got = read_block(10, 10, 4);
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(got[j][i], mc.rows[j][i] == 'M' ? 25 : OUTSIDE)
                    << "code " << mc.code << " pixel " << i << "," << j;
        EXPECT_EQ(count_painted(0, 0, 60, 60), 16) << "code " << mc.code;
    }
}

TEST_F(Topomap, TriangleUsesThePlaneValueOfItsEmptyCorner)
{
    // TL 0, TR 2, BL 2: the empty corner carries 4, so a map pixel is (i + j) / 2.
    Montage m = make_montage(2, 2, {0, 1, 2});
    Draw_Topographic_Map(std::vector<float>{0, 2, 2}.data(), m, 10, 10, 4, 1.0f, OUTSIDE, nullptr);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i + j <= 3; i++)
            EXPECT_EQ(GrPixel(10 + i, 10 + j), 25 + (i + j) / 2) << i << "," << j;
}

TEST_F(Topomap, PaletteIsLoadedUpToTheColourEndOnly)
{
    // A program palette holds PALETTE_COLOURS entries; a larger colour_end reads no further.
    std::vector<Palette_Table> table(40, Palette_Table{7, 7, 7});
    for (int i = 0; i < PALETTE_COLOURS; i++)
        table[i] = Palette_Table{i, 2 * i, 300};
    Montage m = make_montage(2, 2, {0, 1, 2, 3});
    m.colour_end = 40;
    Draw_Topographic_Map(std::vector<float>{0, 0, 0, 0}.data(), m, 0, 0, 2, 1.0f, 0, table.data());
    int r, g, b;
    GrQueryColor(20, &r, &g, &b);
    EXPECT_EQ(r, 20);
    EXPECT_EQ(g, 40);
    EXPECT_EQ(b, 255);
    GrQueryColor(36, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0);
}

TEST_F(Topomap, NoPaletteLeavesTheScreenPalette)
{
    GrSetColor(20, 1, 2, 3);
    Montage m = make_montage(2, 2, {0, 1, 2, 3});
    Draw_Topographic_Map(std::vector<float>{0, 0, 0, 0}.data(), m, 0, 0, 2, 1.0f, 0, nullptr);
    int r, g, b;
    GrQueryColor(20, &r, &g, &b);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 3);
}

// Fault: montage cells and the reference cell outside the grid were written outside it.
TEST_F(Topomap, MontageCellsOutsideTheGridAreSkipped)
{
    Montage m = make_montage(2, 2, {0, 1, 2, 4, 99, 32767}, 4);
    std::vector<float> v(8, -5.0f);
    std::vector<int16_t> f(8, 9);
    Fill_Map_Grid(v.data(), std::vector<float>{1, 1, 1, 2, 2, 2}.data(), m, f.data());
    for (int k = 4; k < 8; k++) {
        EXPECT_EQ(v[k], -5.0f);
        EXPECT_EQ(f[k], 9);
    }
    EXPECT_EQ(f[3], 0);
    // The assign table is never read past its size, whatever channels says.
    m.channels = 1000;
    Draw_Topographic_Map(std::vector<float>(6, 1.0f).data(), m, 10, 10, 3, 1.0f, OUTSIDE, nullptr);
    EXPECT_EQ(count_painted(0, 0, 40, 40), 9);
}

// Fault: a grid narrower or lower than 2 divided by zero when fitted into a window.
TEST_F(Topomap, DegenerateGridsAndCellsDrawNothing)
{
    Define_Window(0, 0, 200, 200, 1);
    const int sizes[][2] = {{1, 5}, {5, 1}, {0, 0}, {-3, 4}};
    for (const auto &s : sizes) {
        Montage m = make_montage(s[0], s[1], {0});
        Draw_Map_In_Window(std::vector<float>{1}.data(), m, 0.5f, OUTSIDE, nullptr);
        Draw_Topographic_Map(std::vector<float>{1}.data(), m, 5, 5, 10, 1.0f, OUTSIDE, nullptr);
    }
    Montage m = make_montage(2, 2, {0, 1, 2, 3});
    Draw_Topographic_Map(std::vector<float>{1, 1, 1, 1}.data(), m, 5, 5, 0, 1.0f, OUTSIDE, nullptr);
    Draw_Topographic_Map(std::vector<float>{1, 1, 1, 1}.data(), m, 5, 5, -4, 1.0f, OUTSIDE,
                         nullptr);
    EXPECT_EQ(count_painted(0, 0, GrMaxX(), GrMaxY()), 0);
}

// The palette is the screen's set-up, loaded whenever one is given, also when the grid, the
// cell size or the window leaves no square to paint (a program's first map in a tiny window
// would otherwise leave its interface colours unset).
TEST_F(Topomap, PaletteIsLoadedEvenWhenNothingIsPainted)
{
    std::vector<Palette_Table> table(PALETTE_COLOURS);
    for (int i = 0; i < PALETTE_COLOURS; i++)
        table[i] = Palette_Table{i, 100 + i, 200};
    auto loaded = [](int cell) {
        int r, g, b;
        GrQueryColor(cell, &r, &g, &b);
        return r == cell && g == 100 + cell && b == 200;
    };
    auto reset = []() {
        for (int i = 0; i < PALETTE_COLOURS; i++)
            GrSetColor(i, 0, 0, 0);
    };
    Montage square = make_montage(2, 2, {0, 1, 2, 3});
    Montage column = make_montage(1, 4, {0, 1, 2, 3});
    const std::vector<float> values{1, 2, 3, 4};

    reset();
    Draw_Topographic_Map(values.data(), square, 5, 5, 0, 1.0f, OUTSIDE, table.data());
    EXPECT_TRUE(loaded(3) && loaded(33));
    reset();
    Draw_Topographic_Map(values.data(), column, 5, 5, 4, 1.0f, OUTSIDE, table.data());
    EXPECT_TRUE(loaded(3) && loaded(33));
    reset();
    Define_Window(0, 0, 200, 200, 1);
    Draw_Map_In_Window(values.data(), column, 0.5f, OUTSIDE, table.data());
    EXPECT_TRUE(loaded(3) && loaded(33));
    EXPECT_EQ(count_painted(0, 0, GrMaxX(), GrMaxY()), 0);
}

// Window (100, 100) ... (300, 200) with margins 0.1 across and 0.2 down: plot area 120 ... 280
// across, 120 ... 180 down. A 3 x 3 grid gets cells of min(60 / 2, 160 / 2) = 30 pixels from
// (120 + 51, 120 + 1): the map covers 171 ... 230 across and 121 ... 180 down.
TEST_F(Topomap, MapInWindowIsCentredInThePlotArea)
{
    Define_Window(100, 100, 300, 200, 2);
    Set_Margins(2, 0.1f, 0.2f, 0.1f, 0.2f);
    Montage m = make_montage(3, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    Draw_Map_In_Window(std::vector<float>(9, 0.0f).data(), m, 0.2f, OUTSIDE, nullptr);
    EXPECT_EQ(GrPixel(171, 121), 25);
    EXPECT_EQ(GrPixel(230, 180), 25);
    EXPECT_EQ(GrPixel(170, 121), 0);
    EXPECT_EQ(GrPixel(171, 120), 0);
    EXPECT_EQ(GrPixel(231, 180), 0);
    EXPECT_EQ(GrPixel(230, 181), 0);
    EXPECT_EQ(count_painted(0, 0, GrMaxX(), GrMaxY()), 60 * 60);
    // The outer viewport is selected again afterwards.
    int vp[4];
    Get_Viewport(vp);
    EXPECT_EQ(vp[0], 100);
    EXPECT_EQ(vp[1], 200);
    EXPECT_EQ(vp[2], 300);
    EXPECT_EQ(vp[3], 100);
}

// Fault: a flat frame (value step 0) gave an infinite scale and an undefined conversion.
TEST_F(Topomap, ValueStepZeroOrBelowDrawsTheMiddleColour)
{
    Define_Window(0, 0, 100, 100, 3);
    Montage m = make_montage(2, 2, {0, 1, 2, 3});
    const float steps[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float step : steps) {
        GrClearScreen(0);
        Draw_Map_In_Window(std::vector<float>{5, -5, 3, 1}.data(), m, step, OUTSIDE, nullptr);
        int painted = count_painted(0, 0, GrMaxX(), GrMaxY());
        EXPECT_GT(painted, 0);
        int middle = 0;
        for (int y = 0; y <= 100; y++)
            for (int x = 0; x <= 100; x++)
                middle += GrPixel(x, y) == 25;
        EXPECT_EQ(middle, painted) << "step " << step;
    }
}

// Fault: the out-of-memory end exited with status 0.
TEST(TopomapEnds, OutOfMemoryEndsWithStatusOne)
{
    zobe_test::Child_Result r = zobe_test::run_in_child(
        [] {
            setenv("GRX20DRV", "memory", 1);
            Montage m = make_montage(70000, 70000, {0});
            Draw_Topographic_Map(std::vector<float>{1}.data(), m, 0, 0, 1, 1.0f, 0, nullptr);
        },
        "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\nNot enough memory\a");
}

}  // namespace
