// The about panel of the screens of ZOBE_M and ZOBE_A: the suite's name in large letters, the
// module's version line and a line on what it does, in Model_Palette's colours.
//
// Owns the suite's lines. Draws through the graphics library; nothing fails.
#ifndef ZOBE_PROGRAMS_COMMON_ABOUT_PANEL_H
#define ZOBE_PROGRAMS_COMMON_ABOUT_PANEL_H

// Fills window (its viewport, framed) with the panel; version and credits are the module's
// lines. Leaves the text style at size 8.
void Draw_About_Panel(int window, const char *version, const char *credits);

#endif
