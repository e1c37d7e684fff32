// The palette of the screens of ZOBE_M and ZOBE_A: 16 interface colours, then the map ramp.
//
// Owns Model_Palette, a constant table.
#ifndef ZOBE_PROGRAMS_COMMON_MODEL_PALETTE_H
#define ZOBE_PROGRAMS_COMMON_MODEL_PALETTE_H

#include "graphics/palette.h"

extern const Palette_Table Model_Palette[PALETTE_COLOURS];

#endif
