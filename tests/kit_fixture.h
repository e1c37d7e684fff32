// Test support for drawing tests: a fresh memory screen with or without the drawing layer and
// the window manager, pixel queries over the whole screen, and PNG reading for snapshots.
//
// Header only (tests/*.cpp helpers would be linked into every test). Needs the graphics
// library, so core_* tests must not include it.
#ifndef ZOBE_TESTS_KIT_FIXTURE_H
#define ZOBE_TESTS_KIT_FIXTURE_H

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/draw_state.h"
#include "graphics/kit/kit.h"
#include "graphics/screen.h"

namespace zobe_test {

// The kit alone on the memory driver (config is GRX20DRV), in its default graphics mode.
inline void start_memory_kit(const char *config = "memory")
{
    setenv("GRX20DRV", config, 1);
    Reset_Kit();
    GrSetMode(GR_default_graphics);
}

// The drawing layer from its start values, in graphics mode 18 on the memory driver.
inline void start_memory_drawing()
{
    setenv("GRX20DRV", "memory", 1);
    Reset_Kit();
    drawing_state = Drawing_State();
    Init_Graphics(18, "*.fon");
}

// The window manager's graphics on a cleared 640 x 480 memory screen.
inline void open_memory_screen()
{
    setenv("GRX20DRV", "memory gw 640 gh 480", 1);
    Reset_Kit();
    Open_Graphics(18, "*.fon", 0);
    GrClearScreen(0);
}

// Pixels of colour c on the whole screen.
inline int count_colour(int c)
{
    int n = 0;
    for (int y = 0; y <= GrMaxY(); ++y)
        for (int x = 0; x <= GrMaxX(); ++x)
            n += GrPixel(x, y) == c;
    return n;
}

// x positions in the row y (over the whole screen width) showing the colour.
inline std::vector<int> row_hits(int y, int colour)
{
    std::vector<int> hits;
    for (int x = 0; x < GrScreenX(); ++x)
        if (GrPixel(x, y) == colour)
            hits.push_back(x);
    return hits;
}

// y positions in the column x (over the whole screen height) showing the colour.
inline std::vector<int> column_hits(int x, int colour)
{
    std::vector<int> hits;
    for (int y = 0; y < GrScreenY(); ++y)
        if (GrPixel(x, y) == colour)
            hits.push_back(y);
    return hits;
}

// A PNG file as 8-bit RGB rows; false when it cannot be read.
inline bool read_png(const std::string &path, std::vector<unsigned char> *rgb, int *w, int *h)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    rgb->resize(PNG_IMAGE_SIZE(image));
    *w = (int)image.width;
    *h = (int)image.height;
    return png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
}

}  // namespace zobe_test

#endif
