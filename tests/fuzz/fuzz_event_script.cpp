// Fuzz target: the graphics kit's event-script parser (GRX20DRV "events FILE", graphics/kit).
//
// Input: an event script. The memory screen takes its events from it; every wait returns an
// event the script could give (a key of ours, a button down or up, a motion) or, once it is
// used up, Escape, so a script of n lines gives at most n events before the Escapes.
#include "graphics/kit/kit.h"

#include <cstdlib>
#include <string>

#include "fuzz_support.h"

using zobe_fuzz::expect;

namespace {

bool is_event(const GrMouseEvent &ev)
{
    switch (ev.flags) {
    case GR_EV_KEY: return ev.key >= 0 && ev.key <= GR_EXTENDED_KEY + 255;
    case GR_EV_MOTION: return ev.buttons == 0;
    case GR_EV_LEFT_DOWN: return ev.buttons == GR_BUTTON_LEFT;
    case GR_EV_RIGHT_DOWN: return ev.buttons == GR_BUTTON_RIGHT;
    case GR_EV_MIDDLE_DOWN: return ev.buttons == GR_BUTTON_MIDDLE;
    case GR_EV_LEFT_UP:
    case GR_EV_RIGHT_UP:
    case GR_EV_MIDDLE_UP: return ev.buttons == 0;
    default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zobe_fuzz::start_input();
    const char *path = zobe_fuzz::input_path(data, size);
    setenv("GRX20DRV", ("memory events " + std::string(path)).c_str(), 1);
    Reset_Kit();
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i)
        lines += data[i] == '\n';
    int escapes = 0;
    for (size_t i = 0; i <= lines && escapes < 2; ++i) {
        GrMouseEvent ev;
        GrMouseGetEventT(GR_EV_ANY, &ev, -1);
        expect(is_event(ev));
        expect(ev.x >= -100000 && ev.x <= 100000 && ev.y >= -100000 && ev.y <= 100000);
        escapes += ev.flags == GR_EV_KEY && ev.key == 27;
    }
    // The script is used up: only Escape is left.
    GrMouseEvent last;
    GrMouseGetEventT(GR_EV_ANY, &last, -1);
    expect(escapes == 2 || (last.flags == GR_EV_KEY && last.key == 27));
    setenv("GRX20DRV", "memory", 1);
    Reset_Kit();
    return 0;
}
