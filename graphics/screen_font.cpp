// The screen device's text: the 8 x 8 bitmap text drawn at the layer's current point in s x s
// blocks.
//
// The glyphs come from the kit's generated font tables; only codes 0 ... 127 with a glyph are
// looked up, so no code reads outside the table. Owns nothing; nothing fails.
#include "graphics/screen_font.h"

#include "graphics/draw_state.h"
#include "graphics/kit/fonts.h"
#include "graphics/kit/kit.h"

namespace {

struct Text_Shape {
    int lines = 1;
    int longest = 0;
    long long length = 0;
};

Text_Shape measure(const char *text)
{
    Text_Shape t;
    long long run = 0, longest = 0;
    for (const char *p = text; *p; ++p) {
        ++t.length;
        if (*p == '\n') {
            ++t.lines;
            run = 0;
        } else if (++run > longest) {
            longest = run;
        }
    }
    // texts are screen labels; the cap only keeps the pixel arithmetic in range
    t.longest = (int)(longest > 1000000 ? 1000000 : longest);
    if (t.lines > 1000000)
        t.lines = 1000000;
    return t;
}

// A pixel coordinate into int range; the kit draws nothing that far out anyway.
int px(long long v)
{
    const long long limit = 1LL << 30;
    return (int)(v > limit ? limit : v < -limit ? -limit : v);
}

void plot_block(long long x, long long y, int s, int colour)
{
    for (int i = 0; i < s; ++i)
        for (int j = 0; j < s; ++j)
            GrPlot(px(x + i), px(y + j), colour);
}

}  // namespace

const unsigned char *Get_Screen_Glyph(int code)
{
    if (code < 0 || code >= SCREEN_FONT_CODES || !kit_font_8x8_present[code])
        return nullptr;
    return &kit_font_8x8[code * 8];
}

void Draw_Text_Screen(const char *text)
{
    if (!text)
        return;
    const Drawing_State &st = drawing_state;
    const long long s = st.text_scale > 64 ? 64 : st.text_scale;
    const long long cell = SCREEN_FONT_CELL * s;
    Text_Shape shape = measure(text);
    long long x = (long long)st.cur_x + st.viewport_origin_x;
    long long y = (long long)st.cur_y + st.viewport_origin_y;
    const long long pad = shape.length % 2 ? 4 : 0;
    const bool vertical = st.text_direction == 1;

    if (!vertical) {
        if (st.text_halign == 1)
            x -= (shape.longest / 2) * cell + pad;
        else if (st.text_halign == 2)
            x -= cell * shape.longest;
        if (st.text_valign == 1)
            y += 4 * s;
        else if (st.text_valign == 2)
            y += 8 * s;
        if (st.background != -1)
            GrFilledBox(px(x), px(y - cell), px(x + cell * shape.longest),
                        px(y + cell * (shape.lines - 1)), st.background);
    } else {
        // Reading upward, the glyphs' tops towards the anchor, their columns from 8s - 1 right
        // of it. Across the text the horizontal alignment shifts it 4s (1) or 8s (2) to the
        // left; along it that alignment mirrors horizontal text (1 centres, 2 ends at the
        // anchor). The box covers the glyph cells.
        if (st.text_halign == 1)
            x -= 4 * s;
        else if (st.text_halign == 2)
            x -= 8 * s;
        if (st.text_halign == 1)
            y += (shape.longest / 2) * cell + pad;
        else if (st.text_halign == 2)
            y += cell * shape.longest;
        if (st.background != -1)
            GrFilledBox(px(x + 8 * s - 2), px(y + s - cell * shape.longest),
                        px(x + 16 * s - 1 + cell * (shape.lines - 1)), px(y + s), st.background);
    }

    const long long line_x = x, line_y = y;
    for (const char *p = text; *p; ++p) {
        if (*p == '\n') {
            if (!vertical) {
                x = line_x;
                y += cell;
            } else {
                y = line_y;
                x += cell;
            }
            continue;
        }
        const unsigned char *glyph = Get_Screen_Glyph((unsigned char)*p);
        if (glyph) {
            for (int r = 0; r < 8; ++r)
                for (int k = 0; k < 8; ++k) {
                    if (!(glyph[r] & (0x80 >> k)))
                        continue;
                    if (!vertical)
                        plot_block(x + k * s, y + 1 - 8 * s + r * s, (int)s, st.colour);
                    else
                        plot_block(x - 1 + 8 * s + r * s, y - k * s, (int)s, st.colour);
                }
        }
        if (!vertical)
            x += cell;
        else
            y -= cell;
    }
}
