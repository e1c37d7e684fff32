// The kit's bitmap fonts, generated at build time from the console fonts (code page 437
// shapes for every code 0 ... 255): one byte a glyph row, top row first, most significant
// bit leftmost. A code the source font lacks has an empty glyph and a 0 presence flag.
#ifndef ZOBE_GRAPHICS_KIT_FONTS_H
#define ZOBE_GRAPHICS_KIT_FONTS_H

extern const unsigned char kit_font_8x8[256 * 8];
extern const unsigned char kit_font_8x8_present[256];
extern const unsigned char kit_font_8x14[256 * 14];
extern const unsigned char kit_font_8x14_present[256];

#endif
