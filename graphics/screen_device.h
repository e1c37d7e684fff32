// The screen device: the drawing layer's operations drawn on the graphics kit, the device that
// is always there and draws while `screen_on` is set (graphics/device.h chooses it).
//
// Owns no state: it draws with the layer's colour, line option and fill bitmap, and keeps the two
// screen fields of `drawing_state` (viewport origin, fill bitmap) up to date. Nothing fails.
#ifndef ZOBE_GRAPHICS_SCREEN_DEVICE_H
#define ZOBE_GRAPHICS_SCREEN_DEVICE_H

#include "graphics/output_device.h"

extern const Draw_Device screen_device;

#endif
