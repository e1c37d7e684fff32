// The clustering's vector kernels, defined in clustering_kernels.cpp and run by clustering.cpp.
// No other program file includes this header: the clustering test does, to run every level, and
// the clustering benchmark, to read the best level.
//
// The kernels exist for the baseline, AVX2/FMA and (the assignment) AVX-512; the best level the
// processor runs is taken at start-up. They own nothing: every array is the caller's, laid out
// as described below, and nothing here fails.
#ifndef ZOBE_PROGRAMS_MODEL_CLUSTERING_INTERNAL_H
#define ZOBE_PROGRAMS_MODEL_CLUSTERING_INTERNAL_H

#include "core/types.h"

namespace clustering_kernels {

// Eight floats or four doubles in a vector; the assignment works on tiles of TILE frames.
enum { LANES = 8, LANES_D = 4, TILE = 16 };
// Row stride unit of the double sums: eight doubles, the widest vector of the kernels.
enum { DOUBLE_ROW = 8 };
// Row stride of the transposed maps: MAX_MAPS rounded up to LANES.
enum { MAP_LANES = (MAX_MAPS + LANES - 1) / LANES * LANES };
// Moved frames added to a class's sum together.
enum { MOVED_GROUP = 8 };

// The instruction-set levels of the kernels.
enum { KERNEL_BASE = 0, KERNEL_AVX2 = 1, KERNEL_AVX512 = 2 };
// The best level this processor runs (the one in use unless a test chose another).
int Best_Kernel_Level();
// Uses the variants of level (at most the best; -1 or a higher one gives the best) and returns
// the level now in use. A test seam: every level must give the same run up to rounding.
int Use_Kernel_Level(int level);

struct Assignment {
    double fit_sum = 0;  // sum of the frames' fits to their new maps
    int changes = 0;     // frames whose label changed, listed in moved
};

// One assignment of n frames to k maps: old_labels[t] = labels[t], labels[t] = the first map of
// strictly largest score ((x . m)^2, or x . m with polarity), so the lowest index wins a tie.
// tiles: the frames in tiles of TILE, channel by channel (tile[c][f]), the last tile padded
// with zero frames; maps_t: ch rows of MAP_LANES, the maps transposed and zero padded;
// map_gfp: the maps' GFP; moved receives the frames whose label changed.
void assign_frames(const float *tiles, const float *maps_t, const float *map_gfp, int n, int ch,
                   int k, int polarity, int *labels, int *old_labels, int *moved,
                   Assignment *result);

// Adds the gathered frames' outer products (count rows of ch_pad, zero padded) to the upper
// triangle of sum (ch_pad x ch_pad), the members in order. ch_pad is a multiple of 16.
void add_outer_products(float *sum, const float *gathered, int count, int ch_pad);

// Adds sum_p sign_p x_p x_p^T over count <= MOVED_GROUP frames to the upper triangle of sum
// (ch rows of ch_pad_d doubles, ch_pad_d a multiple of DOUBLE_ROW); the rows of moved are
// ch_pad_d long, zero padded; sign_p is +1 (joined) or -1 (left).
void add_moved_products(double *sum, const double *moved, const double *signs, int count, int ch,
                        int ch_pad_d);

// v = (H + H^T) w for the upper triangle H (rows of ch_pad); w and v are ch_pad long, w zero
// beyond ch. The product of core/pca's Half_Matrix iteration for the class sums.
void multiply_half_matrix(const float *h, const float *w, float *v, int ch, int ch_pad);

}  // namespace clustering_kernels

#endif
