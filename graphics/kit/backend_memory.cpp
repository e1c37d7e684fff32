// The memory driver: the framebuffer without a window. Nothing to show, no input; event waits
// are served by the session (script or Escape), so nothing here ever blocks.
#include "graphics/kit/kit_internal.h"

namespace {
int open_nothing(int, int, std::string *)
{
    return KIT_OK;
}
void do_nothing() {}
void wait_nothing(int) {}
}  // namespace

const Kit_Backend kit_memory_backend = {
    "memory", open_nothing, do_nothing, do_nothing, do_nothing, do_nothing, wait_nothing,
};
