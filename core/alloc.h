// Zero-filled allocation of reals, integers and vectors, and the library's out-of-memory check.
//
// The blocks are plain heap blocks: the caller releases them with free(). A request for 0
// elements still gives a block (never a false "out of memory"); a negative count gives none.
// Check_Allocation only reports: the caller that gets 1 ends the process at once with status 1
// (no HALT wait), because the job was not done.
#ifndef ZOBE_CORE_ALLOC_H
#define ZOBE_CORE_ALLOC_H

#include <cstddef>
#include <exception>
#include <vector>

#include "core/exits.h"

// n zero-filled 4-byte reals, or nullptr.
float *Alloc_Floats(int n);
// n zero-filled int32, or nullptr.
int *Alloc_Ints(int n);
// 0 when p is a block; for nullptr writes "OUT OF MEMORY\n" to standard output and returns 1.
int Check_Allocation(const void *p);

// Gives the vector count value-initialised elements; when the memory is short ends the program
// with the out-of-memory notice naming what.
template <typename T>
void Allocate_Or_Exit(std::vector<T> *v, size_t count, const char *what)
{
    try {
        v->assign(count, T());
    } catch (const std::exception &) {  // bad_alloc, or length_error past max_size
        Exit_No_Memory_For(what);
    }
}

#endif
