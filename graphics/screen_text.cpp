// Text of the drawing layer: style and alignment (kept in the layer and handed to the devices
// that are on), text drawn through those devices, and the screen device's rendering of it, the
// 8 x 8 bitmap text drawn at the current point in s x s blocks.
//
// The glyphs come from the kit's generated font tables; only codes 0 ... 127 with a glyph are
// looked up, so no code reads outside the table. Nothing fails.
#include "graphics/screen_text.h"

#include <cstring>

#include "graphics/device.h"
#include "graphics/draw_state.h"
#include "graphics/kit/fonts.h"
#include "graphics/primitives.h"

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

void Set_Text_Align(int horizontal, int vertical)
{
    drawing_state.text_halign = horizontal;
    drawing_state.text_valign = vertical;
    Run_On_Devices([&](const Draw_Device &d) {
        if (d.set_text_align)
            d.set_text_align(horizontal, vertical);
    });
}

void Set_Text_Style(int font, int direction, int size, int hardcopy_size)
{
    Drawing_State &s = drawing_state;
    s.text_size = size < 1 ? 1 : size;
    s.text_direction = direction;
    s.text_font = font;
    s.text_hardcopy_size = hardcopy_size;
    s.text_scale = s.text_size / 8 < 1 ? 1 : s.text_size / 8;
    Run_On_Devices([&](const Draw_Device &d) {
        if (d.set_text_style)
            d.set_text_style(font, direction, size, hardcopy_size);
    });
}

void Get_Text_Style(int *font, int *direction, int *size, int *hardcopy_size)
{
    *font = drawing_state.text_font;
    *direction = drawing_state.text_direction;
    *size = drawing_state.text_size;
    *hardcopy_size = drawing_state.text_hardcopy_size;
}

const unsigned char *Get_Screen_Glyph(int code)
{
    if (code < 0 || code >= SCREEN_FONT_CODES || !kit_font_8x8_present[code])
        return nullptr;
    return &kit_font_8x8[code * 8];
}

void Draw_Text(const char *text)
{
    if (!text)
        return;
    Run_On_Devices([&](const Draw_Device &d) {
        if (d.text)
            d.text(text);
    });
}

void Draw_Text_At(int x, int y, const char *text)
{
    Move_To_Plot((float)x, (float)y);
    Draw_Text(text);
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

float Get_Text_Width_World(const char *text)
{
    const Drawing_State &s = drawing_state;
    if (!text || s.viewport_width == 0)
        return 0;  // no viewport: no world width
    int length = (int)std::strlen(text);
    int pixels = s.font_header.proportional ? GrFontStringWidth(GrDefaultFont(), text, length, 0)
                                            : length * s.font_header.width;
    return (float)pixels / (float)s.viewport_width * s.world_dx;
}
