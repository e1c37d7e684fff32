// Zero-filled allocation of reals and integers, and the library's out-of-memory check.
//
// The blocks are plain heap blocks: the caller releases them with free(). A request for 0
// elements still gives a block (never a false "out of memory"); a negative count gives none.
// Check_Allocation only reports: the caller that gets 1 ends the process at once with status 1
// (no HALT wait), because the job was not done.
#ifndef ZOBE_CORE_ALLOC_H
#define ZOBE_CORE_ALLOC_H

// n zero-filled 4-byte reals, or nullptr.
float *Alloc_Floats(int n);
// n zero-filled int32, or nullptr.
int *Alloc_Ints(int n);
// 0 when p is a block; for nullptr writes "OUT OF MEMORY\n" to standard output and returns 1.
int Check_Allocation(const void *p);

#endif
