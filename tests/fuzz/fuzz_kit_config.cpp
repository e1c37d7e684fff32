// Fuzz target: the graphics kit's configuration parser (GRX20DRV, graphics/kit).
//
// Input: a GRX20DRV value (up to its first NUL byte). The kit configures itself from any value:
// a driver it knows, a screen size and colour count within their bounds. The screen is never
// entered, so no window opens and no snapshot is written wherever the value points.
#include "graphics/kit/kit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"

using zobe_fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zobe_fuzz::start_input();
    // One buffer for every value: setenv would keep each value it was ever given.
    static char setting[16384] = "GRX20DRV=";
    const size_t prefix = std::strlen("GRX20DRV=");
    const size_t length = strnlen((const char *)data, std::min(size, sizeof setting - prefix - 1));
    std::memcpy(setting + prefix, data, length);
    setting[prefix + length] = '\0';
    putenv(setting);
    Reset_Kit();
    const std::string driver = Get_Kit_Driver();
    expect(driver == "memory" || driver == "sdl");
    expect(GrScreenX() >= 8 && GrScreenX() <= 4096 && GrScreenY() >= 8 && GrScreenY() <= 4096);
    expect(GrMaxX() == GrScreenX() - 1 && GrMaxY() == GrScreenY() - 1);
    expect(GrNumColors() >= 2 && GrNumColors() <= 256);
    expect(GrCurrentMode() == 3);
    // Back to a plain memory screen: no snapshot folder or script is left configured.
    setenv("GRX20DRV", "memory", 1);
    Reset_Kit();
    return 0;
}
