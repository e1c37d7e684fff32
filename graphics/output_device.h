// What an output device of the drawing layer provides: the operations the layer hands its drawing
// to. Two devices draw at most: the screen (screen_device.h, over the kit) and the plotter the
// layer's slot holds (device.h); the layer (draw_state.h, primitives.h, screen_text.h) keeps the
// state and calls the devices that are on, and a device keeps only what is its own (a plotter its
// pen and page).
//
// Coordinates: plot coordinates are relative to the viewport, y up, one unit a pixel, and reach
// the devices unrounded; a device adds its own offsets. Viewport pixels are device pixels less
// the viewport origin, y down, rounded by the layer with Round_To_Int (draw_state.h). Any
// operation may be nullptr: the device has no use for it and the layer skips it.
// Header only: it declares no code. Devices report no failure.
#ifndef ZOBE_GRAPHICS_OUTPUT_DEVICE_H
#define ZOBE_GRAPHICS_OUTPUT_DEVICE_H

enum { DEVICE_SLOTS = 2 };  // the screen and the plotter

// One pen step of a move or line, in both forms the devices take: the screen draws between
// viewport pixels (the layer holds its current point in them), a plotter moves its own pen to
// the end in plot coordinates, or by them when relative is 1.
struct Device_Step {
    int x0_px, y0_px;      // start, viewport pixels (mostly the layer's current point)
    int x1_px, y1_px;      // end, viewport pixels
    float x_plot, y_plot;  // end, or offset from the pen when relative, unrounded
    int relative;
    // 1: a line that starts at (x0_px, y0_px) wherever a plotter's pen is (pixel moves do not
    // reach the pen, and Draw_Line_To_Plot_Int leaves the current point behind it).
    int from_current;
};

struct Draw_Device {
    const char *name;
    // Graphics start and end (Init_Graphics, Close_Graphics_Device; for the plotter also
    // Disable_Hardcopy, which puts its pen away); mode -1 keeps the mode.
    void (*begin)(int mode);
    void (*end)();
    // Drawing area in device units: the screen in pixels, a plotter its page.
    void (*get_size)(int *width, int *height);
    // The new viewport, device rectangle with (x0, y0) top left, corners inclusive; called after
    // the layer has stored it (viewport size, hardcopy_dx, hardcopy_dy).
    void (*set_viewport)(int x0, int y0, int x1, int y1);
    // Styles, after the layer has stored them. The getters answer for the layer while the
    // device is the first one on (the screen's answers are the layer's own fields).
    void (*set_colour)(int colour);
    int (*get_colour)();
    void (*set_line_style)(int style, int width);  // style already limited to 0 ... 3
    void (*set_fill_style)(int pattern, int colour);
    void (*get_fill_style)(int *pattern, int *colour);
    void (*set_text_align)(int horizontal, int vertical);
    void (*set_text_style)(int font, int direction, int size, int hardcopy_size);
    // Pen steps, before the layer moves its current point to the end.
    void (*move)(const Device_Step *step);
    void (*line)(const Device_Step *step);
    // Areas in plot coordinates; angles in degrees, counter-clockwise from the x axis.
    void (*fill_rect)(float x0, float y0, float x1, float y1);  // fill, then outline
    void (*draw_rect)(float x0, float y0, float x1, float y1);
    void (*fill_polygon)(const float *x, const float *y, int n);  // n >= 1, closed by the caller
    void (*pie)(float x, float y, float start, float end, float radius, float aspect);
    // Text at the current point in the layer's text style; the point does not move.
    void (*text)(const char *text);
    // Clears the viewport.
    void (*clear)();
    // Open_Graphics' window layout is the screen's own set-up: from hold(1) to hold(0) a
    // plotter keeps what it is sent off its page.
    void (*hold)(int held);
};

#endif
