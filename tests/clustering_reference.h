// Test support: ZOBE_M's assignment written plainly, the oracle of its vector kernel. The best
// map of a frame and the count of label changes, one frame and one label at a time, exactly as
// the algorithm states them; the program itself assigns through clustering_kernels.
//
// Header only; needs programs/common/mapfit (any test that links the common code may use it).
#ifndef ZOBE_TESTS_CLUSTERING_REFERENCE_H
#define ZOBE_TESTS_CLUSTERING_REFERENCE_H

#include "programs/common/mapfit.h"

namespace zobe_test {

// The best map's starting score: any real score is above it.
constexpr float NO_SCORE = -1e32f;

// The map that fits frame x best: the largest (x . m)^2, or with polarity the largest x . m;
// a map is taken only when its score is strictly larger, so the lowest index wins a tie.
inline int Find_Best_Map(const float *x, const float *maps, int k, int ch, int polarity)
{
    float best = NO_SCORE;
    int index = 0;
    for (int j = 0; j < k; ++j) {
        const float dot = Compute_Map_Dot(x, maps + (size_t)j * ch, ch);
        const float score = polarity ? dot : dot * dot;
        if (score > best) {
            best = score;
            index = j;
        }
    }
    return index;
}

// The positions where two label arrays differ.
inline int Count_Changes(const int *a, const int *b, int n)
{
    int changes = 0;
    for (int i = 0; i < n; ++i)
        changes += a[i] != b[i];
    return changes;
}

}  // namespace zobe_test

#endif
