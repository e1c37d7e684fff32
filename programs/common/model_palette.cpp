// The palette of the screens of ZOBE_M and ZOBE_A.
#include "programs/common/model_palette.h"

// clang-format off
const Palette_Table Model_Palette[PALETTE_COLOURS] = {
    {0, 0, 0},       {250, 250, 250}, {200, 200, 200}, {0, 200, 0},
    {120, 120, 120}, {80, 0, 0},      {96, 0, 0},      {112, 0, 0},
    {128, 0, 0},     {144, 0, 0},     {160, 0, 0},     {176, 0, 0},
    {80, 80, 80},    {255, 255, 0},   {255, 255, 255}, {0, 0, 0},
    // 16 ... 33: the map ramp.
    MAP_RAMP[0],     MAP_RAMP[1],     MAP_RAMP[2],     MAP_RAMP[3],
    MAP_RAMP[4],     MAP_RAMP[5],     MAP_RAMP[6],     MAP_RAMP[7],
    MAP_RAMP[8],     MAP_RAMP[9],     MAP_RAMP[10],    MAP_RAMP[11],
    MAP_RAMP[12],    MAP_RAMP[13],    MAP_RAMP[14],    MAP_RAMP[15],
    MAP_RAMP[16],    MAP_RAMP[17],
};
// clang-format on
