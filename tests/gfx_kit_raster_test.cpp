// The kit's rasteriser on the memory driver, checked pixel by pixel against small oracles:
// inclusive corners in any order, clipping (far-out end points draw the same pixels), dash
// patterns restarting per call, pattern tiling from the screen origin, pie slice quadrants,
// text cells, palette recolouring and colours outside the palette.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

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
