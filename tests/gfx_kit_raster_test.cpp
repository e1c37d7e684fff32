// The kit's rasteriser on the memory driver, checked pixel by pixel against small oracles:
// inclusive corners in any order, clipping (far-out end points draw the same pixels), dash
// patterns restarting per call, pattern tiling from the screen origin, pie slice quadrants,
// text cells and a glyph's picture, palette recolouring and colours outside the palette.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/kit/kit.h"
#include "kit_fixture.h"

namespace {

using zobe_test::count_colour;
using zobe_test::read_png;
using zobe_test::start_memory_kit;

// The screen as text rows, '.' for colour 0 and 'X' for anything else, over a rectangle.
std::string picture(int x0, int y0, int x1, int y1)
{
    std::string s;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x)
            s += GrPixel(x, y) ? 'X' : '.';
        s += '\n';
    }
    return s;
}

std::vector<unsigned char> screen_indices()
{
    std::vector<unsigned char> v;
    for (int y = 0; y <= GrMaxY(); ++y)
        for (int x = 0; x <= GrMaxX(); ++x)
            v.push_back((unsigned char)GrPixel(x, y));
    return v;
}

class KitRaster : public ::testing::Test {
protected:
    void SetUp() override { start_memory_kit(); }
};

TEST_F(KitRaster, BoxCornersAreInclusiveInAnyOrder)
{
    GrFilledBox(5, 4, 2, 2, 3);
    EXPECT_EQ(picture(0, 0, 7, 6), "........\n"
                                   "........\n"
                                   "..XXXX..\n"
                                   "..XXXX..\n"
                                   "..XXXX..\n"
                                   "........\n"
                                   "........\n");
    GrClearScreen(0);
    GrBox(6, 5, 1, 1, 3);
    EXPECT_EQ(picture(0, 0, 7, 6), "........\n"
                                   ".XXXXXX.\n"
                                   ".X....X.\n"
                                   ".X....X.\n"
                                   ".X....X.\n"
                                   ".XXXXXX.\n"
                                   "........\n");
    GrClearScreen(0);
    GrLine(6, 3, 1, 3, 3);
    GrLine(3, 5, 3, 5, 3);
    EXPECT_EQ(picture(0, 3, 7, 5), ".XXXXXX.\n........\n...X....\n");
}

TEST_F(KitRaster, DrawingIsClippedToTheClipBox)
{
    GrSetClipBox(12, 11, 3, 2);  // corners in any order
    int x0, y0, x1, y1;
    GrGetClipBox(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 3);
    EXPECT_EQ(y0, 2);
    EXPECT_EQ(x1, 12);
    EXPECT_EQ(y1, 11);
    GrFilledBox(0, 0, 100, 100, 1);
    GrFilledEllipse(3, 2, 50, 50, 1);
    GrTextXY(0, 0, "WWWW", 1, 1);
    GrPlot(2, 2, 1);
    GrClearContext(1);
    EXPECT_EQ(count_colour(1), 10 * 10);
    EXPECT_EQ(GrPixel(2, 2), 0);
    EXPECT_EQ(GrPixel(13, 11), 0);
    GrResetClipBox();
    GrPlot(GrMaxX(), GrMaxY(), 2);
    EXPECT_EQ(GrPixel(GrMaxX(), GrMaxY()), 2);
    GrPlot(-1, 0, 2);
    GrPlot(GrScreenX(), 0, 2);
    EXPECT_EQ(count_colour(2), 1);
}

TEST_F(KitRaster, FarEndPointsDrawTheSamePixelsAsNearOnes)
{
    // Both lines lie on y = x / 2 (halves rounding away from the start): the far one is clipped
    // mathematically and must leave exactly the pixels of the near one.
    GrLine(-2000000000, -1000000000, 2000000000, 1000000000, 5);
    std::vector<unsigned char> far = screen_indices();
    GrClearScreen(0);
    GrLine(-640, -320, 1280, 640, 5);
    EXPECT_EQ(far, screen_indices());
    EXPECT_EQ(count_colour(5), 640);
    // A clipped segment keeps the pixels the unclipped one has inside the box.
    GrClearScreen(0);
    GrLine(7, 3, 301, 97, 6);
    std::vector<unsigned char> whole = screen_indices();
    GrClearScreen(0);
    GrSetClipBox(100, 0, 200, 479);
    GrLine(7, 3, 301, 97, 6);
    std::vector<unsigned char> part = screen_indices();
    for (int y = 0; y < GrScreenY(); ++y)
        for (int x = 0; x < GrScreenX(); ++x) {
            size_t i = (size_t)y * GrScreenX() + x;
            ASSERT_EQ(part[i], x >= 100 && x <= 200 ? whole[i] : 0) << x << "," << y;
        }
}

// Fault guarded: the minor-axis steps were rounded down instead of to the nearest pixel, which
// drew pixels up to a whole pixel off the line (and as many of them). Oracle: in every octant,
// one pixel per step along the major axis, each within half a pixel of the exact line, both
// end points drawn.
TEST_F(KitRaster, LinePixelsAreTheNearestToTheLine)
{
    const int ends[][4] = {
        {10, 10, 40, 19},  {10, 10, 19, 40}, {40, 10, 10, 19}, {19, 10, 10, 40},
        {10, 40, 40, 31},  {10, 40, 19, 10}, {40, 40, 10, 31}, {19, 40, 10, 10},
        {5, 50, 200, 123}, {50, 5, 61, 300}, {3, 7, 3, 7},
    };
    for (const auto &e : ends) {
        const int x0 = e[0], y0 = e[1], x1 = e[2], y1 = e[3];
        SCOPED_TRACE(std::to_string(x0) + "," + std::to_string(y0) + " - " + std::to_string(x1) +
                     "," + std::to_string(y1));
        GrClearScreen(0);
        GrLine(x0, y0, x1, y1, 1);
        const bool x_major = std::abs(x1 - x0) >= std::abs(y1 - y0);
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        int drawn = 0;
        std::string off_line;  // the pixels farther than half a pixel from the line
        for (int y = 0; y <= GrMaxY(); ++y)
            for (int x = 0; x <= GrMaxX(); ++x) {
                if (!GrPixel(x, y))
                    continue;
                ++drawn;
                const double along = x_major ? x - x0 : y - y0;
                const double exact = steps == 0 ? 0
                                     : x_major  ? along * (y1 - y0) / (x1 - x0)
                                                : along * (x1 - x0) / (y1 - y0);
                const double minor = x_major ? y - y0 : x - x0;
                if (std::fabs(minor - exact) > 0.5)
                    off_line += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
        EXPECT_EQ(off_line, "");
        EXPECT_EQ(drawn, steps + 1);
        EXPECT_NE(GrPixel(x0, y0), 0);
        EXPECT_NE(GrPixel(x1, y1), 0);
    }
}

TEST_F(KitRaster, DashPatternsRestartAtEveryCall)
{
    GrLineOption o = {7, 1, 4, {3, 2, 1, 2}};
    GrCustomLine(0, 0, 19, 0, &o);
    GrCustomLine(0, 1, 5, 1, &o);
    GrCustomLine(5, 2, 0, 2, &o);  // runs count from the first end point
    o.dash_count = 0;
    GrCustomLine(0, 3, 9, 3, &o);
    EXPECT_EQ(picture(0, 0, 19, 3), "XXX..X..XXX..X..XXX.\n"
                                    "XXX..X..............\n"
                                    "X..XXX..............\n"
                                    "XXXXXXXXXX..........\n");
}

TEST_F(KitRaster, PatternsTileFromTheScreenOrigin)
{
    GrPattern p = {8, {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88}, 4, 1};
    GrPatternFilledBox(3, 5, 40, 30, &p);
    for (int y = 5; y <= 30; ++y)
        for (int x = 3; x <= 40; ++x) {
            int bit = (p.rows[y % 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ(GrPixel(x, y), bit ? 4 : 1) << x << "," << y;
        }
    // a clear bit in a background outside the palette leaves the screen alone
    GrClearScreen(0);
    p.bg = -1;
    GrPatternFilledBox(0, 0, 7, 7, &p);
    EXPECT_EQ(count_colour(4), 16);
    EXPECT_EQ(count_colour(0), GrScreenX() * GrScreenY() - 16);
    // a pattern without rows draws nothing
    p.height = 0;
    GrPatternFilledBox(10, 10, 20, 20, &p);
    EXPECT_EQ(count_colour(4), 16);
}

TEST_F(KitRaster, PieSlicesFillTheirQuadrant)
{
    struct Case {
        int start, end;
        int sx, sy;
    } cases[] = {
        {0, 900, 1, -1},
        {900, 1800, -1, -1},
        {1800, 2700, -1, 1},
        {2700, 3600, 1, 1},
    };
    const int xc = 100, yc = 100, r = 20;
    for (const Case &c : cases) {
        GrClearScreen(0);
        GrFilledEllipseArc(xc, yc, r, r, c.start, c.end, GR_ARC_STYLE_CLOSE_CENTER, 9);
        for (int y = yc - r - 1; y <= yc + r + 1; ++y)
            for (int x = xc - r - 1; x <= xc + r + 1; ++x) {
                int dx = x - xc, dy = y - yc;
                bool in_ellipse = dx * dx + dy * dy <= r * r;
                bool in_quadrant = dx * c.sx >= 0 && dy * c.sy >= 0;
                ASSERT_EQ(GrPixel(x, y) == 9, in_ellipse && in_quadrant)
                    << c.start << " " << x << "," << y;
            }
    }
    // a full turn is the whole ellipse, flattened by ry
    GrClearScreen(0);
    GrFilledEllipseArc(xc, yc, 10, 0, 0, 3600, 2, 9);
    EXPECT_EQ(count_colour(9), 21);
}

TEST_F(KitRaster, PolygonsIncludeTheirEdges)
{
    const int tri[3][2] = {{2, 1}, {8, 1}, {2, 7}};
    GrFilledPolygon(3, tri, 3);
    EXPECT_EQ(picture(0, 0, 9, 8), "..........\n"
                                   "..XXXXXXX.\n"
                                   "..XXXXXX..\n"
                                   "..XXXXX...\n"
                                   "..XXXX....\n"
                                   "..XXX.....\n"
                                   "..XX......\n"
                                   "..X.......\n"
                                   "..........\n");
}

TEST_F(KitRaster, TextFillsWholeCells)
{
    GrTextXY(10, 20, "AB", 15, 1);
    int cell = 0, other = 0;
    for (int y = 18; y <= 36; ++y)
        for (int x = 8; x <= 28; ++x) {
            bool inside = x >= 10 && x < 26 && y >= 20 && y < 34;
            int c = GrPixel(x, y);
            if (inside)
                cell += c == 15 || c == 1;
            else
                other += c != 0;
        }
    EXPECT_EQ(cell, 16 * 14);
    EXPECT_EQ(other, 0);
    EXPECT_GT(count_colour(15), 10);
    EXPECT_EQ(GrFontStringWidth(GrDefaultFont(), "AB", 2, 0), 16);
    EXPECT_EQ(GrDefaultFont()->h.proportional, 0);
    EXPECT_EQ(GrDefaultFont()->h.width, 8);
}

// Fault guarded: the glyph bits were read in the other order (least significant bit leftmost),
// which mirrors every letter and leaves the cells' counts as they were.
TEST_F(KitRaster, TextGlyphsReadLeftToRight)
{
    GrTextXY(0, 0, "F", 15, 0);
    EXPECT_EQ(picture(0, 0, 7, 13), "........\n"
                                    "........\n"
                                    "XXXXXXX.\n"
                                    ".XX..XX.\n"
                                    ".XX.....\n"
                                    ".XX.....\n"
                                    ".XXXXX..\n"
                                    ".XX.....\n"
                                    ".XX.....\n"
                                    ".XX.....\n"
                                    "XXXX....\n"
                                    "........\n"
                                    "........\n"
                                    "........\n");
}

TEST(KitPalette, ColoursOutsideThePaletteAreNotDrawn)
{
    start_memory_kit("memory nc 34");
    EXPECT_EQ(GrNumColors(), 34);
    GrPlot(1, 1, 34);
    GrPlot(1, 1, -1);
    GrFilledBox(0, 0, 3, 3, 200);
    EXPECT_EQ(count_colour(0), GrScreenX() * GrScreenY());
    GrSetColor(34, 1, 2, 3);  // ignored: outside
    int r, g, b;
    GrQueryColor(34, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0);
}

TEST(KitPalette, ChangingACellRecoloursTheScreen)
{
    start_memory_kit();
    GrFilledBox(0, 0, 9, 9, 20);
    GrSetColor(20, 300, -5, 128);  // components limited to 0 ... 255
    std::string path = testing::TempDir() + "kit_palette_" + std::to_string(getpid()) + ".png";
    ASSERT_EQ(Write_Screen_Png(path.c_str()), KIT_OK);
    std::vector<unsigned char> rgb;
    int w, h;
    ASSERT_TRUE(read_png(path, &rgb, &w, &h));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 128);
    GrSetColor(20, 1, 2, 3);
    ASSERT_EQ(Write_Screen_Png(path.c_str()), KIT_OK);
    ASSERT_TRUE(read_png(path, &rgb, &w, &h));
    size_t at = (9 * 640 + 9) * 3;
    EXPECT_EQ(rgb[at], 1);
    EXPECT_EQ(rgb[at + 1], 2);
    EXPECT_EQ(rgb[at + 2], 3);
    EXPECT_EQ(rgb[at + 3], 0);  // (10, 9): black
    std::remove(path.c_str());
    // entering graphics clears the screen and resets palette and clip box
    GrSetClipBox(0, 0, 1, 1);
    GrSetMode(GR_default_graphics);
    int r, g, b;
    GrQueryColor(20, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0);
    GrQueryColor(15, &r, &g, &b);
    EXPECT_EQ(r + g + b, 3 * 255);
    EXPECT_EQ(count_colour(0), 640 * 480);
    int x0, y0, x1, y1;
    GrGetClipBox(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x1, 639);
    EXPECT_EQ(y1, 479);
}

}  // namespace
