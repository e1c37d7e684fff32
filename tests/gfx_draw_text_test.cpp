// Screen text: cell boxes and alignment (measured on the background box, not on glyph
// shapes), one glyph's picture, the style's scale, the current point, and the mended fault that
// codes from 128 on never index past the 128-glyph table.
#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/device.h"
#include "graphics/draw_state.h"
#include "graphics/primitives.h"
#include "graphics/screen_font.h"
#include "graphics/screen_text.h"
#include "kit_fixture.h"

namespace {

const int BOX = 3, INK = 15;

struct Extent {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

// The bounding box of the pixels holding colour c.
Extent extent_of(int c)
{
    Extent e;
    for (int y = 0; y <= GrMaxY(); ++y)
        for (int x = 0; x <= GrMaxX(); ++x)
            if (GrPixel(x, y) == c) {
                e.x0 = std::min(e.x0, x);
                e.y0 = std::min(e.y0, y);
                e.x1 = std::max(e.x1, x);
                e.y1 = std::max(e.y1, y);
            }
    return e;
}

class ScreenText : public ::testing::Test {
protected:
    void SetUp() override
    {
        zobe_test::start_memory_drawing();
        Set_Viewport(0, 0, 639, 479);
        Set_Colour(INK);
        Set_Background(BOX);
    }
    // anchor at device pixel (200, 100)
    void draw(const char *text, int h, int v, int size = 10)
    {
        GrClearScreen(0);
        Set_Text_Style(0, 0, size, 10);
        Set_Text_Align(h, v);
        Move_To_Pixel(200, 100);
        Draw_Text(text);
    }
};

TEST_F(ScreenText, HorizontalAlignmentShiftsTheBox)
{
    struct {
        const char *text;
        int h, size;
        int left;
    } cases[] = {
        {"ab", 1, 10, 200 - 9},    // centred, even: 1 cell
        {"abc", 1, 10, 200 - 13},  // centred, odd: 1 cell + pad 4
        {"abc", 1, 16, 200 - 22},  // scale 2: 18 + 4
        {"abc", 2, 10, 200 - 27},  // right: 3 cells
        {"abc", 0, 10, 200},       // left
        {"abc", 5, 10, 200},       // unknown: no shift
    };
    for (auto &c : cases) {
        draw(c.text, c.h, 0, c.size);
        Extent e = extent_of(BOX);
        EXPECT_EQ(e.x0, c.left) << c.text << " " << c.h << " " << c.size;
        int s = c.size / 8 < 1 ? 1 : c.size / 8;
        EXPECT_EQ(e.x1 - e.x0, 9 * s * 3 - (c.text[2] ? 0 : 9 * s)) << c.text;
    }
}

TEST_F(ScreenText, VerticalAlignmentAndGlyphRows)
{
    struct {
        int v, size;
        int baseline;
    } cases[] = {
        {0, 10, 100}, {1, 10, 104}, {2, 10, 108}, {1, 16, 108}, {2, 16, 116}, {9, 10, 100},
    };
    for (auto &c : cases) {
        draw("HH", 0, c.v, c.size);
        int s = c.size / 8 < 1 ? 1 : c.size / 8;
        Extent box = extent_of(BOX), ink = extent_of(INK);
        EXPECT_EQ(box.y0, c.baseline - 9 * s) << c.v;
        EXPECT_EQ(box.y1, c.baseline) << c.v;
        // glyphs sit in the 8s rows ending at the baseline, the left 8s columns of a cell
        EXPECT_GE(ink.y0, c.baseline + 1 - 8 * s);
        EXPECT_LE(ink.y1, c.baseline);
        EXPECT_GE(ink.x0, 200);
        EXPECT_LE(ink.x1, 200 + 9 * s + 8 * s - 1);
    }
}

TEST_F(ScreenText, MultiLineBoxFollowsTheLongestLine)
{
    draw("ab\ncdef", 0, 0);
    Extent box = extent_of(BOX), ink = extent_of(INK);
    EXPECT_EQ(box.x0, 200);
    EXPECT_EQ(box.x1, 200 + 36);
    EXPECT_EQ(box.y0, 100 - 9);
    EXPECT_EQ(box.y1, 100 + 9);
    EXPECT_GT(ink.y1, 100);  // the second line is 9 pixels lower
    EXPECT_LE(ink.y1, 109);
}

TEST_F(ScreenText, EmptyTextDrawsADegenerateColumn)
{
    draw("", 0, 0);
    Extent box = extent_of(BOX);
    EXPECT_EQ(box.x0, 200);
    EXPECT_EQ(box.x1, 200);
    EXPECT_EQ(box.y0, 91);
    EXPECT_EQ(box.y1, 100);
}

TEST_F(ScreenText, NoBackgroundDrawsNoBox)
{
    GrClearScreen(0);
    Set_Background(-1);
    GrFilledBox(150, 50, 300, 150, 6);
    Move_To_Pixel(200, 100);
    Draw_Text("MM");
    Extent ink = extent_of(INK);
    EXPECT_GE(ink.x0, 200);
    EXPECT_EQ(extent_of(BOX).x1, -1);
    EXPECT_EQ(GrPixel(150, 50), 6);
    EXPECT_EQ(GrPixel(201, 95) == INK || GrPixel(201, 95) == 6, true);
}

TEST_F(ScreenText, StyleScaleAndCurrentPoint)
{
    Set_Text_Style(1, 0, 16, 16);
    EXPECT_EQ(drawing_state.text_scale, 2);
    Set_Text_Style(0, 0, 0, 0);
    EXPECT_EQ(drawing_state.text_size, 1);
    EXPECT_EQ(drawing_state.text_scale, 1);
    Set_Text_Style(2, 1, 20, 33);
    int f, d, s, h;
    Get_Text_Style(&f, &d, &s, &h);
    EXPECT_EQ(f * 1000 + d * 100 + s, 2120);
    EXPECT_EQ(h, 33);
    // 2 x 2 blocks, 18-pixel advance
    draw("II", 0, 0, 16);
    Extent box = extent_of(BOX);
    EXPECT_EQ(box.x1 - box.x0, 36);
    EXPECT_EQ(box.y1 - box.y0, 18);
    // Draw_Text leaves the point; Draw_Text_At moves it in plot coordinates
    EXPECT_EQ(drawing_state.cur_x, 200);
    EXPECT_EQ(drawing_state.cur_y, 100);
    Draw_Text_At(10, 20, "x");
    EXPECT_EQ(drawing_state.cur_x, 10);
    EXPECT_EQ(drawing_state.cur_y, 479 - 20);
}

// Fault: codes from 128 on were looked up past the end of the 128-glyph table.
TEST_F(ScreenText, HighCodesDrawNothingButAdvance)
{
    EXPECT_EQ(Get_Screen_Glyph(128), nullptr);
    EXPECT_EQ(Get_Screen_Glyph(255), nullptr);
    EXPECT_EQ(Get_Screen_Glyph(-1), nullptr);
    EXPECT_NE(Get_Screen_Glyph('A'), nullptr);
    draw("\x80\xff\xc4", 0, 0);
    EXPECT_EQ(extent_of(INK).x1, -1);
    EXPECT_EQ(extent_of(BOX).x1, 200 + 27);
    draw("\xe9"
         "A",
         0, 0);
    EXPECT_GE(extent_of(INK).x0, 209);  // the A sits in the second cell
}

// The ink of the 9 x 9 cell whose bottom left corner is at (x, y), as text rows.
std::string cell_picture(int x, int y)
{
    std::string s;
    for (int row = y - 8; row <= y; ++row) {
        for (int col = x; col <= x + 8; ++col)
            s += GrPixel(col, row) == INK ? 'X' : '.';
        s += '\n';
    }
    return s;
}

// Fault guarded: the glyph bits were read in the other order (least significant bit leftmost),
// which mirrors every label and leaves its box and ink extent as they were.
TEST_F(ScreenText, GlyphsReadLeftToRight)
{
    Set_Background(-1);
    draw("F", 0, 0);
    EXPECT_EQ(cell_picture(200, 100), ".........\n"
                                      "XXXXXXX..\n"
                                      ".XX...X..\n"
                                      ".XX.X....\n"
                                      ".XXXX....\n"
                                      ".XX.X....\n"
                                      ".XX......\n"
                                      "XXXX.....\n"
                                      ".........\n");
}

TEST_F(ScreenText, VerticalTextReadsUpward)
{
    GrClearScreen(0);
    Set_Background(-1);
    Set_Text_Style(0, 1, 10, 10);
    Set_Text_Align(0, 0);
    Move_To_Pixel(200, 100);
    Draw_Text("II");
    Extent ink = extent_of(INK);
    EXPECT_GE(ink.x0, 200 + 7);  // glyph rows from 8s - 1 right of the anchor
    EXPECT_LE(ink.x1, 200 + 14);
    EXPECT_LE(ink.y1, 100);
    EXPECT_GE(ink.y0, 100 - 17);  // two cells upward
    EXPECT_LT(ink.y0, 100 - 9);
}

// Fault guarded: vertical text was shifted across by its vertical alignment and a fixed
// 2 - 16s, where the horizontal alignment moves it 4s (centred) or 8s (right) to the left.
TEST_F(ScreenText, VerticalTextShiftsAcrossByTheHorizontalAlignment)
{
    Set_Background(-1);
    struct {
        int h, v, size, shift;
    } cases[] = {
        {0, 1, 10, 0},  {0, 2, 10, 0},  {1, 0, 10, -4},
        {2, 1, 10, -8}, {1, 1, 16, -8}, {2, 0, 16, -16},
    };
    for (auto &c : cases) {
        GrClearScreen(0);
        Set_Text_Style(0, 1, c.size, 10);
        Set_Text_Align(0, 0);
        Move_To_Pixel(200, 300);
        Draw_Text("II");
        const Extent plain = extent_of(INK);
        GrClearScreen(0);
        Set_Text_Align(c.h, c.v);
        Draw_Text("II");
        const Extent ink = extent_of(INK);
        EXPECT_EQ(plain.x0 + c.shift, ink.x0) << c.h << " " << c.v << " size " << c.size;
        EXPECT_EQ(plain.x1 + c.shift, ink.x1) << c.h << " " << c.v << " size " << c.size;
    }
}

}  // namespace
