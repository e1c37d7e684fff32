// The drawing layer's state: output switches, current point, colours and styles, viewport,
// world window and the four coordinate systems.
//
// Owns `drawing_state` (one record, start values below) and the constant tables of fill
// patterns and dash styles. Device pixels: screen, y down. Viewport pixels: device pixels
// less the viewport origin, y down. Plot coordinates: relative to the viewport, y up, one
// unit a pixel. World coordinates: the Set_World rectangle over the viewport. Nothing here
// fails: NaN and huge values saturate, a zero span or viewport maps to 0 instead of dividing.
// The operations reach the devices of device.h: the screen while `screen_on`, a registered
// plotter while `hardcopy_on`; those that act on the devices themselves (Set_Viewport,
// Disable_Hardcopy, Get_Device_Size) are declared there. The graphics mode starts and ends in
// screen.h.
#ifndef ZOBE_GRAPHICS_DRAW_STATE_H
#define ZOBE_GRAPHICS_DRAW_STATE_H

#include "graphics/kit/kit.h"

enum { FILL_PATTERN_COUNT = 12, LINE_STYLE_COUNT = 4, MAX_PLOT_COORD = 5000 };

struct Drawing_State {
    unsigned char screen_on = 1;
    unsigned char hardcopy_on = 0;
    unsigned char hardcopy_clip = 1;
    int hardcopy_open = 0;
    int hardcopy_seen = 0;
    int cur_x = 0, cur_y = 0;  // current point, viewport pixels
    int colour = 1;
    int background = 0;  // -1: no text box
    int fill_pattern = 0, fill_colour = 0;
    GrPattern fill_bitmap = {0, {0, 0, 0, 0, 0, 0, 0, 0}, 1, 0};
    GrLineOption line_option = {1, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    int text_halign = 0, text_valign = 1;
    int text_direction = 0;
    int text_size = 0;
    int text_scale = 1;
    int text_font = 0;
    int text_hardcopy_size = 0;
    int viewport[4] = {0, 0, 0, 0};  // x0, y1, x1, y0
    int viewport_origin_x = 0, viewport_origin_y = 0;
    int viewport_width = 0, viewport_height = 0;
    int hardcopy_dx = 0, hardcopy_dy = 0;  // plot to page: x0 and H - y1 of the viewport
    float world_x0 = 0, world_y0 = 0;
    float world_dx = 0, world_dy = 0;
    float world_scale_x = 0, world_scale_y = 0;
    GrFontHeader font_header = {nullptr, 0, 0, 0, 0, 0};
};
extern Drawing_State drawing_state;

// 8 row bytes per pattern, top row first, most significant bit leftmost.
extern const unsigned char fill_patterns[FILL_PATTERN_COUNT][8];

// Rounding and conversion. Results are finite: NaN gives 0 (or lo for Clamp_Float), values
// beyond the int range saturate.
int Round_To_Int(float x);
// Truncation towards zero held within the whole int range (window and cursor arithmetic).
int Truncate_To_Int(float x);
float Convert_Int_To_Float(int i);
// A sum of pixel coordinates held within +-2^30, so that a sum of two results stays an int.
int Add_Pixels(long long a, long long b);
// The viewport pixel row of a plot y: viewport_height - Round_To_Int(y), held as Add_Pixels.
int Convert_Plot_To_Row(float y);
float Clamp_Float(float x, float lo, float hi);
float Convert_World_To_Plot_X(float x);
float Convert_World_To_Plot_Y(float y);
float Convert_World_Dist_X(float dx);
float Convert_World_Dist_Y(float dy);
void Convert_World_To_Plot(float x, float y, int *px, int *py);
void Convert_Pixel_To_World(int x, int y, float *wx, float *wy);
// A device pixel: the viewport origin is subtracted, then as Convert_Pixel_To_World.
void Convert_Device_To_World(int x, int y, float *wx, float *wy);
void Get_Position_World(float *wx, float *wy);

// Viewport and world (the viewport is set with Set_Viewport, device.h).
void Get_Viewport(int rect[4]);
void Get_Viewport_Origin(int *x0, int *y0);
void Set_World(float x0, float y0, float x1, float y1);
void Set_Rect(int rect[4], int a, int b, int c, int d);

// Switches.
int Is_Screen_On();
int Is_Hardcopy_On();
void Enable_Screen();
void Disable_Screen();
void Enable_Hardcopy();
// (Disable_Hardcopy, which also reaches the plotter, is in device.h.)
void Enable_Hardcopy_Clip();
void Disable_Hardcopy_Clip();

#endif
