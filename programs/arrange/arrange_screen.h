// ZOBE_A's arrangement screen: the templates computed so far (one row per solution size), the
// "Runs done" bar of the starts without improvement and the about panel, in Model_Palette's
// colours (programs/common/model_palette.h).
//
// Reads arrange_state (arrange_state.h): the list name, nmax and the montage. Nothing here
// fails (the graphics layer ends the program when a screen mode cannot be set); the key wait
// at the end returns at once when no key can ever come.
#ifndef ZOBE_PROGRAMS_ARRANGE_ARRANGE_SCREEN_H
#define ZOBE_PROGRAMS_ARRANGE_ARRANGE_SCREEN_H

// Opens the graphics screen, loads palette entries 0 ... n_colours - 1 and draws the empty
// layout: template display (window 1), run bar (window 4), about panel (window 6).
void Init_Arrange_Screen(int n_colours);
// The run bar's background over its whole height (clears the progress).
void Draw_Run_Bar_Background();
// The run bar up to (failed_starts + 1) / 20 of its height.
void Draw_Run_Progress(int failed_starts);
// The n templates of solution size n in row n - 2 of the template display.
void Draw_Template_Row(const float *templates, int n);
// The look wait with the bell (Wait_To_Look_At_Screen: only with a window and a terminal), then back to
// text.
void End_Arrange_Screen();

#endif
