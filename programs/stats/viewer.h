// ZOBE_S's segmentation viewer: one EEG file of the model-map file at a time on the graphics
// screen, with the GFP and fit curves and a line at every GFP peak (row 0), the absolute
// correlation of every frame with its model map (row 1), and one row per model map with the
// map and a band wherever it is the active microstate. A vertical cursor picks a frame; on
// request the frame's map and its residual after its model map are drawn beside rows 0 and 1.
//
// Keys: PgUp next file, PgDn previous file, Left/Right one frame, Home/End ten frames, comma or
// < and full stop or > one frame and the cursor maps, Enter the cursor maps, Q, q or Escape
// leave (closing the window acts as Escape). A button pressed inside the curve column moves
// the cursor to that frame.
// Owns Stats_Palette and the viewer's texts; works on stats_state (stats_state.h), whose
// Viewer_State keeps the place and the display arrays of the file shown. A file that cannot be
// read or holds a value that is no number ends the program (status 1); the exit cleanups close
// the window and give the terminal back.
#ifndef ZOBE_PROGRAMS_STATS_VIEWER_H
#define ZOBE_PROGRAMS_STATS_VIEWER_H

#include "graphics/palette.h"

// The viewer's palette: 16 interface colours, then MAP_RAMP.
extern const Palette_Table Stats_Palette[PALETTE_COLOURS];

// The display classes of a file of n frames: every frame first takes its own best-fitting
// map (gfp and fit of every frame filled too); then, from the GFP peaks (strict local maxima
// of frames 1 ... n - 2), every frame up to the first peak takes the first peak's class,
// between two peaks p and q the frames p ... (p + q) / 2 - 1 take p's and (p + q) / 2 ... q
// take q's, and every frame after the last peak takes the last peak's class. A file without
// a peak keeps the frames' own classes; a frame of GFP 0 fits map 0. Arrays of n entries.
void Classify_Display_Frames(const float *frames, int n, int channels, const float *maps,
                             int n_models, int *classes, float *gfp, float *fit);

// Opens the graphics screen, shows file stats_state.viewer.file_index and handles events until
// the user leaves; then closes the screen and prints the banner of the statistics. Needs the
// montage (colour range set), the scaled model maps, n_models and the residual map of
// stats_state.
void Run_Segmentation_Viewer();

#endif
