// The hard-copy bridge: the drawing layer's second output device, which sends what the layer
// draws to the hard-copy device (plotter_ops.h) while `hardcopy_on` is set, and the operations
// that open, fit, page and end a hard copy. The hard copy is a library of its own
// (zobe_hardcopy, this folder), linked only by what opens one: the drawing layer knows none
// of it until Open_Hardcopy puts `hardcopy_device` into its plotter slot (graphics/device.h).
//
// `hardcopy_device` takes the layer's plot coordinates unrounded plus (`hardcopy_dx`,
// `hardcopy_dy`), the page offsets that Set_Viewport stores from the device size: with H the
// device height (the screen's, or the page's while the screen is off), a viewport
// (x0, y0)-(x1, y1) lands at dx = x0, dy = H - y1, so every viewport prints where it lies on the
// screen, and clips to (x0, H - y1, x1, H - y0) while `hardcopy_clip` is set (on the HP-GL
// plotter mapped into its window in plotter units). Colours become pens, fill patterns fill
// types, text labels. Pixel lines (Draw_Line_To_Pixel, Draw_Line_To_Plot_Int) start at the
// layer's current point. Polygons, pixel polylines and clearing have no hard copy.
//
// Use: Open_Hardcopy_File, Open_Hardcopy, then Open_Graphics with output 1 or 2 for the first
// hard copy of a run (Open_Hardcopy switches later ones on itself), drawing, Eject_Hardcopy_Page
// per page, End_Hardcopy, Close_Hardcopy_File. Owns `hardcopy_device`; keeps `hardcopy_open`
// and `hardcopy_seen` of `drawing_state`. Failure (core/result.h): the file operations return
// RESULT_CANNOT_OPEN or RESULT_CANNOT_WRITE when the file cannot be created or written,
// Open_Hardcopy HARDCOPY_NO_PAGE_AREA when the page area has no size.
#ifndef ZOBE_GRAPHICS_HARDCOPY_HARDCOPY_H
#define ZOBE_GRAPHICS_HARDCOPY_HARDCOPY_H

#include "core/result.h"
#include "graphics/device.h"

// The bridge as a device of the drawing layer; Open_Hardcopy registers it.
extern const Draw_Device hardcopy_device;

enum {
    HARDCOPY_HPGL = 0,          // type: HP-GL plotter
    HARDCOPY_POSTSCRIPT = 1,    // EPS
    HARDCOPY_HPGL2_PRINTER = 2  // PCL printer in HP-GL/2 mode
};

enum {
    HARDCOPY_NO_PAGE_AREA = RESULT_OWN_CAUSES  // the page area has no size on the page
};

// Starts a hard copy of the type on the page area (fractions of the page from its lower left
// corner), turned when rotate is nonzero, with `hardcopy_device` in the drawing layer's plotter
// slot. A hard copy still open is ended first, its ending written into its own file only (never
// into a file opened after it). Returns RESULT_OK; HARDCOPY_NO_PAGE_AREA when the area has no
// size on the page (Is_Page_Area_Usable): then nothing is sent or changed, and the file open for
// it is not kept (Close_Hardcopy_File returns RESULT_CANNOT_WRITE, the old file as it was).
int Open_Hardcopy(int port, int type, float fx1, float fy1, float fx2, float fy2, int rotate);
// Switches the hard copy off, leaves the printer mode, closes the PostScript saves. The file
// stays open.
void End_Hardcopy();
// destination 0 serial line, 1 file, 2 both. The file replaces the one at path when it is
// closed complete (plotter.h). Returns RESULT_OK, or RESULT_CANNOT_OPEN when the file cannot be
// created.
int Open_Hardcopy_File(const char *path, int destination);
// Returns RESULT_OK, or RESULT_CANNOT_WRITE when a write failed, the hard copy was refused or no
// file was open; then the file at path is as it was.
int Close_Hardcopy_File();
void Eject_Hardcopy_Page();
// One user unit per device pixel over the page: the device size onto the page.
void Fit_Hardcopy_To_Device();

#endif
