// The palette of the screens of ZOBE_M and ZOBE_A.
#include "programs/common/model_palette.h"

// clang-format off
const Palette_Table Model_Palette[PALETTE_COLOURS] = {
    {0, 0, 0},       {250, 250, 250}, {200, 200, 200}, {0, 200, 0},
    {120, 120, 120}, {80, 0, 0},      {96, 0, 0},      {112, 0, 0},
    {128, 0, 0},     {144, 0, 0},     {160, 0, 0},     {176, 0, 0},
    {80, 80, 80},    {255, 255, 0},   {255, 255, 255}, {0, 0, 0},
    // 16 ... 33: MAP_RAMP (graphics/palette.h), repeated so that the table is a constant.
    {23, 23, 271},   {46, 46, 278},   {71, 71, 281},   {98, 98, 280},
    {126, 126, 275}, {155, 155, 269}, {185, 185, 262}, {215, 215, 256},
    {220, 220, 253}, {254, 220, 220}, {259, 200, 200}, {266, 170, 170},
    {273, 141, 141}, {278, 112, 112}, {281, 84, 84},   {280, 58, 58},
    {275, 34, 34},   {265, 12, 12},
};
// clang-format on
