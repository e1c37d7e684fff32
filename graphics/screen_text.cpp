// Text of the drawing layer: style and alignment (kept in the layer and handed to the devices
// that are on), text drawn through those devices (the screen's in screen_font.cpp), and the
// width of a text in world units.
//
// Owns nothing; nothing fails.
#include "graphics/screen_text.h"

#include <cstring>

#include "graphics/device.h"
#include "graphics/draw_state.h"
#include "graphics/kit/kit.h"
#include "graphics/primitives.h"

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
