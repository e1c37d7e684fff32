// Text of the drawing layer: text style and alignment, and text drawn at the current point on
// the devices that are on (on the screen with the built-in 8 x 8 font, screen_font.h).
//
// Owns nothing: uses the text fields of `drawing_state`. Nothing fails; texts are read up to
// their terminating zero.
#ifndef ZOBE_GRAPHICS_SCREEN_TEXT_H
#define ZOBE_GRAPHICS_SCREEN_TEXT_H

void Set_Text_Align(int horizontal, int vertical);
void Set_Text_Style(int font, int direction, int size, int hardcopy_size);
void Get_Text_Style(int *font, int *direction, int *size, int *hardcopy_size);
void Draw_Text(const char *text);
void Draw_Text_At(int x, int y, const char *text);
float Get_Text_Width_World(const char *text);

#endif
