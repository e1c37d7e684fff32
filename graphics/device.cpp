// The devices of the drawing layer: the registry (the screen device, always there, and the
// plotter slot), the choice of the devices that draw by the layer's switches, and the viewport,
// switch-off and size that reach the devices.
//
// Owns the plotter slot (empty at the start: the hard copy fills it when one is opened).
// Nothing fails.
#include "graphics/device.h"

#include "graphics/draw_state.h"
#include "graphics/screen_device.h"

namespace {

const Draw_Device *plot_slot = nullptr;

// The page of a plotter at its reset values, 0.8 of the HP-GL page of 640 x 483 (rounded down):
// what the layer lays out on while neither the screen nor a hard copy is there.
const int RESET_PAGE_WIDTH = 512;
const int RESET_PAGE_HEIGHT = 386;

}  // namespace

const Draw_Device *Get_Screen_Device()
{
    return &screen_device;
}

void Register_Plot_Device(const Draw_Device *device)
{
    plot_slot = device;
}

const Draw_Device *Get_Plot_Device()
{
    return plot_slot;
}

int Get_Active_Devices(const Draw_Device *list[DEVICE_SLOTS])
{
    int count = 0;
    if (drawing_state.screen_on)
        list[count++] = Get_Screen_Device();
    const Draw_Device *plotter = Get_Plot_Device();
    if (drawing_state.hardcopy_on && plotter)
        list[count++] = plotter;
    return count;
}

void Set_Viewport(int x0, int y0, int x1, int y1)
{
    Drawing_State &s = drawing_state;
    Set_Rect(s.viewport, x0, y1, x1, y0);
    s.viewport_width = x1 - x0;
    s.viewport_height = y1 - y0;
    // The page counts y up from the device's bottom edge: plot y 0, the viewport's bottom row
    // y1, lies H - y1 above it, so every viewport prints where it lies on the device.
    int device_w = 0, device_h = 0;
    Get_Device_Size(&device_w, &device_h);
    s.hardcopy_dx = x0;
    s.hardcopy_dy = Add_Pixels(device_h, -(long long)y1);
    // The screen clips and moves its drawing origin; a plotter takes its clip and offsets.
    Run_On_Devices([&](const Draw_Device &d) {
        if (d.set_viewport)
            d.set_viewport(x0, y0, x1, y1);
    });
}

void Disable_Hardcopy()
{
    drawing_state.hardcopy_on = 0;
    // The plotter puts its pen away whether or not it was drawing.
    const Draw_Device *plotter = Get_Plot_Device();
    if (plotter && plotter->end)
        plotter->end();
}

void Get_Device_Size(int *width, int *height)
{
    const Draw_Device *d = drawing_state.screen_on ? Get_Screen_Device() : Get_Plot_Device();
    if (d && d->get_size) {
        d->get_size(width, height);
    } else {
        *width = RESET_PAGE_WIDTH;
        *height = RESET_PAGE_HEIGHT;
    }
}
