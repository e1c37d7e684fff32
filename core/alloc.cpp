// Zero-filled allocation and the library's out-of-memory notice.
//
// Owns nothing. A failed allocation is nullptr; Check_Allocation prints the notice and leaves
// ending the process to its caller.
#include "core/alloc.h"

#include <cstdio>
#include <cstdlib>

namespace {

// calloc(0) may legally return nullptr, which a caller would take for "out of memory";
// asking for one element keeps a request for none a real block.
void *alloc_zeroed(int n, size_t size)
{
    if (n < 0)
        return nullptr;
    return std::calloc(n > 0 ? static_cast<size_t>(n) : 1, size);
}

}  // namespace

float *Alloc_Floats(int n)
{
    return static_cast<float *>(alloc_zeroed(n, sizeof(float)));
}

int *Alloc_Ints(int n)
{
    return static_cast<int *>(alloc_zeroed(n, sizeof(int)));
}

int Check_Allocation(const void *p)
{
    if (p)
        return 0;
    std::fputs("OUT OF MEMORY\n", stdout);
    std::fflush(stdout);
    return 1;
}
