// The device registry: the screen device, always there, and the plotter slot.
//
// Owns the plotter slot (empty at the start: the hard copy fills it when one is opened). Which devices draw at a moment is the drawing
// layer's choice by its switches (Get_Active_Devices, draw_state.h). Nothing fails.
#include "graphics/device.h"

namespace {

const Draw_Device *plot_slot = nullptr;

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
