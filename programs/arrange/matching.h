// Map-order matching of ZOBE_A: puts the n maps of one solution into the order and polarity of n
// template maps.
//
// Owns nothing: the work buffers (trial order, best order, map copy, product table) live in the
// caller's Arrange_Buffers record, one per thread that matches, sized by Alloc_Arrange_Buffers
// for the largest solution size. A failed allocation ends the program (status 1); a call with a
// record not sized for it ends the program too (status 1), so a record that was never allocated
// or is too small cannot be written past. Arrange_Maps cannot fail otherwise.
#ifndef ZOBE_PROGRAMS_ARRANGE_MATCHING_H
#define ZOBE_PROGRAMS_ARRANGE_MATCHING_H

#include <vector>

// One thread's work buffers; default-constructed it holds none.
struct Arrange_Buffers {
    int nmax = 0;                  // the largest number of maps it takes (0: not allocated)
    int channels = 0;              // the largest channel count it takes
    std::vector<int> trial_order;  // nmax: entry k is the file map put at template k
    std::vector<int> best_order;   // nmax: the best ordering of the current call
    std::vector<float> map_copy;   // nmax x channels: the file's maps while they are reordered
    std::vector<float> products;   // nmax x nmax: |mean product(template k, map i)| at k * n + i
};

// Sizes the record for up to nmax maps of the given channel count; no memory ends the program
// with "Cannot allocate enough memory for P", "PO" or "Temporary map array".
void Alloc_Arrange_Buffers(Arrange_Buffers *buffers, int nmax, int channels);

// Reorders and sign-flips the n maps in place so that they fit the n templates best: the
// ordering with the largest mean absolute mean product between template k and the map put at
// position k. Each map is then negated when its mean product with its template is below 0.
// squared_error gets the sum of (template - arranged map)^2 over all values. Returns 1 when the
// order changed, 0 when it stayed (sign changes alone give 0; when no ordering scores above 0
// the maps stay in place). Up to 9 maps the result is that of scoring every ordering, the
// earliest of equal scores winning; from 10 maps on an exact assignment solver finds the best
// ordering, and the unchanged order is kept when it scores as well.
// buffers: allocated for at least n maps of `channels` values, used by this thread alone; n at
// least 1. Any other record ends the program.
int Arrange_Maps(Arrange_Buffers *buffers, const float *templates, float *maps, int n, int channels,
                 float *squared_error);

#endif
