// Text of the drawing layer: text style and alignment, and text drawn at the current point
// on the devices that are on; on the screen (Draw_Text_Screen, the screen device's text) with
// the built-in 8 x 8 font in s x s pixel blocks (9s-pixel cells and lines).
//
// Owns the 8 x 8 screen font (code page 437 shapes for codes 0 ... 127; codes from 128 on
// and codes without a glyph draw nothing but still advance). Uses the text fields of
// `drawing_state`. Nothing fails; texts are read up to their terminating zero.
#ifndef ZOBE_GRAPHICS_SCREEN_TEXT_H
#define ZOBE_GRAPHICS_SCREEN_TEXT_H

enum { SCREEN_FONT_CODES = 128, SCREEN_FONT_CELL = 9 };

void Set_Text_Align(int horizontal, int vertical);
void Set_Text_Style(int font, int direction, int size, int hardcopy_size);
void Get_Text_Style(int *font, int *direction, int *size, int *hardcopy_size);
void Draw_Text(const char *text);
void Draw_Text_Screen(const char *text);
void Draw_Text_At(int x, int y, const char *text);
float Get_Text_Width_World(const char *text);

// The glyph rows of a code (8 bytes, top row first), or nullptr when it has none.
const unsigned char *Get_Screen_Glyph(int code);

#endif
