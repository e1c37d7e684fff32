// The output devices the drawing layer draws on: the screen device, always there, which draws
// while `screen_on` is set, and the plotter slot, which draws while `hardcopy_on` is set. The
// slot starts empty: the hard copy (graphics/hardcopy, a library of its own that only its users
// link) fills it when one is opened, and tests may register their own device there. Here are
// the registry, the choice of the devices that draw now, and the layer's operations that act on
// the devices themselves rather than draw: the viewport, the plotter's switch-off, the size.
//
// Owns the plotter slot. Uses the switches and fields of `drawing_state` (draw_state.h); what a
// device provides is output_device.h. Nothing here fails.
#ifndef ZOBE_GRAPHICS_DEVICE_H
#define ZOBE_GRAPHICS_DEVICE_H

#include "graphics/output_device.h"

const Draw_Device *Get_Screen_Device();
// Fills the plotter slot (nullptr empties it, as at the start); the device must outlive its
// registration.
void Register_Plot_Device(const Draw_Device *device);
// The registered plotter, or nullptr.
const Draw_Device *Get_Plot_Device();

// The devices that draw now, screen first: the screen device while `screen_on`, the registered
// plotter while `hardcopy_on`. Returns how many it wrote to list.
int Get_Active_Devices(const Draw_Device *list[DEVICE_SLOTS]);
// Calls op(const Draw_Device &) for each of them, in that order.
template <class Op>
void Run_On_Devices(Op op)
{
    const Draw_Device *list[DEVICE_SLOTS];
    const int count = Get_Active_Devices(list);
    for (int i = 0; i < count; ++i)
        op(*list[i]);
}

// The viewport: device rectangle, corners inclusive, (x0, y0) top left. Stores it in the layer
// with the hard-copy offsets from the device size (Get_Device_Size, W x H): hardcopy_dx = x0,
// hardcopy_dy = H - y1; then the devices that are on take it (the screen its clip box and
// drawing origin, a plotter its clip). The world window is not changed.
void Set_Viewport(int x0, int y0, int x1, int y1);
// Clears `hardcopy_on` and tells the registered plotter to put its pen away (device end),
// whatever the switch held.
void Disable_Hardcopy();
// The drawing area: the screen's size while the screen output is on; with it off the
// registered plotter's page, whatever `hardcopy_on` holds; without a plotter the page of one at
// its reset values, 512 x 386.
void Get_Device_Size(int *width, int *height);

#endif
