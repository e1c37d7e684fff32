// The model-map window of the screens of ZOBE_M and ZOBE_A: a framed plot area titled
// "Prototype Maps: <list>", in which each program draws its rows of maps.
//
// Owns the title's text. Draws through the graphics library in Model_Palette's colours;
// nothing fails.
#ifndef ZOBE_PROGRAMS_COMMON_MAPS_WINDOW_H
#define ZOBE_PROGRAMS_COMMON_MAPS_WINDOW_H

// Fills window (already defined) and its plot area, frames it and writes the title naming
// list_name. Leaves window selected, its margins 0.05 all round.
void Draw_Maps_Window(int window, const char *list_name);

#endif
