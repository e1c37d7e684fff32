// Map-order matching of ZOBE_A: puts the n maps of one solution into the order and polarity of n
// template maps.
//
// Owns three work buffers (trial order, best order, map copy) per thread, sized by
// Alloc_Arrange_Buffers for the largest solution size and kept until the program ends.
// A failed allocation ends the program (status 1); Arrange_Maps cannot fail.
#ifndef ZOBE_PROGRAMS_ARRANGE_MATCHING_H
#define ZOBE_PROGRAMS_ARRANGE_MATCHING_H

#include "core/result.h"

// Allocates the work buffers for up to nmax maps of the given channel count; no memory ends the
// program with "Cannot allocate enough memory for P", "PO" or "Temporary map array".
void Alloc_Arrange_Buffers(int nmax, int channels);

// Gives the calling thread (another than the one that called Alloc_Arrange_Buffers) its own
// work buffers of the same size: RESULT_OK, or RESULT_NO_MEMORY (the caller ends the program).
int Prepare_Arrange_Thread();

// Reorders and sign-flips the n maps in place so that they fit the n templates best: the
// ordering with the largest mean absolute mean product between template k and the map put at
// position k. Each map is then negated when its mean product with its template is below 0.
// squared_error gets the sum of (template - arranged map)^2 over all values. Returns 1 when the
// order changed, 0 when it stayed (sign changes alone give 0; when no ordering scores above 0
// the maps stay in place). Up to 9 maps every ordering is scored, the earliest of equal scores
// winning; from 10 maps on an exact assignment solver finds the best ordering, and the unchanged
// order is kept when it scores as well.
// Needs Alloc_Arrange_Buffers with nmax >= n before; n at least 1.
int Arrange_Maps(const float *templates, float *maps, int n, int channels, float *squared_error);

#endif
