// The screen device's text: the built-in 8 x 8 font (code page 437 shapes for codes 0 ... 127;
// codes from 128 on and codes without a glyph draw nothing but still advance) drawn at the
// layer's current point in s x s pixel blocks (9s-pixel cells and lines), s the layer's
// `text_scale`, in its alignment, direction and colour, on its text box unless the background
// is -1.
//
// Owns nothing: the glyphs are the kit's font tables. Nothing fails; texts are read up to their
// terminating zero.
#ifndef ZOBE_GRAPHICS_SCREEN_FONT_H
#define ZOBE_GRAPHICS_SCREEN_FONT_H

enum { SCREEN_FONT_CODES = 128, SCREEN_FONT_CELL = 9 };

void Draw_Text_Screen(const char *text);
// The glyph rows of a code (8 bytes, top row first), or nullptr when it has none.
const unsigned char *Get_Screen_Glyph(int code);

#endif
