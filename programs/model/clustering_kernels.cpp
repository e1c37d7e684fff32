// The clustering's vector kernels: the assignment of frames to maps, the outer-product sums of
// a class and the half-matrix product of the power iteration.
//
// Explicit vectors (GCC vector extensions) that the compiler maps onto one AVX register or two
// SSE registers; the hot loops are compiled for the baseline and for AVX2/FMA, the assignment
// also for AVX-512, and the best version the processor runs is taken at load. Owns nothing.
#include <cstring>

#include "programs/model/clustering_internal.h"

namespace clustering_kernels {
namespace {

#if defined(__GNUC__) && defined(__x86_64__)
#define HOT_LOOP __attribute__((target_clones("arch=x86-64-v3", "default")))
#define X86_LEVELS 1
#else
#define HOT_LOOP
#endif
#define ALWAYS_INLINE inline __attribute__((always_inline))

#pragma GCC diagnostic ignored "-Wpsabi"  // the vector helpers are always inlined

// A scalar operand of a vector operation is broadcast.
typedef float Lanes __attribute__((vector_size(32)));
typedef double Lanes_D __attribute__((vector_size(32)));
// One tile of frames: one AVX-512 register, two AVX ones.
typedef float Tile_Lanes __attribute__((vector_size(64)));
typedef int Tile_Index __attribute__((vector_size(64)));

const float NO_SCORE = -1e32f;  // the starting score, as in Find_Best_Map
// Maps scored together: their tile accumulators stay in registers and are enough independent
// chains to hide the multiply-add latency (8 with AVX-512's 32 registers, else 4).
const int MAP_BLOCK = 4, WIDE_MAP_BLOCK = 8;

template <typename V, typename T>
inline V load_lanes(const T *p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V, typename T>
inline void store_lanes(T *p, const V &v)
{
    std::memcpy(p, &v, sizeof v);
}

// The best map so far of each frame of a tile.
struct Choice {
    Tile_Lanes score, dot, gfp;
    Tile_Index index;
};

// Scores maps j0 ... j0 + B - 1 against a tile and keeps, per frame, the first map of strictly
// largest score (so the lowest index wins a tie, as in Find_Best_Map).
template <int B>
ALWAYS_INLINE void score_maps(const float *tile, const float *maps_t, int j0, int ch, int polarity,
                              const float *gfp, Choice *choice)
{
    Tile_Lanes acc[B] = {};
    for (int c = 0; c < ch; ++c) {
        Tile_Lanes x = load_lanes<Tile_Lanes>(tile + c * TILE);
        const float *m = maps_t + (size_t)c * MAP_LANES + j0;
        for (int b = 0; b < B; ++b)
            acc[b] += x * m[b];
    }
    for (int b = 0; b < B; ++b) {
        Tile_Lanes d = acc[b];
        Tile_Lanes score = polarity ? d : d * d;
        Tile_Index better = score > choice->score;
        choice->score = better ? score : choice->score;
        choice->dot = better ? d : choice->dot;
        choice->gfp = better ? Tile_Lanes{} + gfp[j0 + b] : choice->gfp;
        choice->index = better ? Tile_Index{} + (j0 + b) : choice->index;
    }
}

template <int BLOCK>
ALWAYS_INLINE void assign_tiles(const float *tiles, const float *maps_t, const float *gfp, int n,
                                int ch, int k, int polarity, int *labels, int *old_labels,
                                int *moved, Assignment *result)
{
    int changes = 0;
    Tile_Lanes fits = {};
    for (int t0 = 0; t0 < n; t0 += TILE) {
        const float *tile = tiles + (size_t)t0 * ch;
        Choice choice;
        choice.score = Tile_Lanes{} + NO_SCORE;
        choice.dot = choice.gfp = Tile_Lanes{};
        choice.index = Tile_Index{};
        int j0 = 0;
        for (; j0 + BLOCK <= k; j0 += BLOCK)
            score_maps<BLOCK>(tile, maps_t, j0, ch, polarity, gfp, &choice);
        if (BLOCK > 4 && k - j0 >= 4) {
            score_maps<4>(tile, maps_t, j0, ch, polarity, gfp, &choice);
            j0 += 4;
        }
        switch (k - j0) {
        case 3: score_maps<3>(tile, maps_t, j0, ch, polarity, gfp, &choice); break;
        case 2: score_maps<2>(tile, maps_t, j0, ch, polarity, gfp, &choice); break;
        case 1: score_maps<1>(tile, maps_t, j0, ch, polarity, gfp, &choice); break;
        default: break;
        }
        // Padding frames score 0 against every map: their fit is 0.
        Tile_Lanes g = choice.gfp;
        Tile_Lanes fit = choice.dot / (g > 0 ? g : Tile_Lanes{} + 1.0f);
        fit = g > 0 ? fit : Tile_Lanes{};
        fits += polarity ? fit : (fit < 0 ? -fit : fit);
        int frames = n - t0 < TILE ? n - t0 : TILE;
        for (int f = 0; f < frames; ++f) {
            int t = t0 + f;
            int index = choice.index[f];
            int old = labels[t];
            old_labels[t] = old;
            labels[t] = index;
            if (old != index)
                moved[changes++] = t;
        }
    }
    float fit_sum = 0;
    for (int f = 0; f < TILE; ++f)
        fit_sum += fits[f];
    result->fit_sum = fit_sum;
    result->changes = changes;
}

#ifdef X86_LEVELS
__attribute__((target("arch=x86-64-v4"))) void assign_v4(const float *tiles, const float *maps_t,
                                                         const float *gfp, int n, int ch, int k,
                                                         int polarity, int *labels, int *old_labels,
                                                         int *moved, Assignment *a)
{
    assign_tiles<WIDE_MAP_BLOCK>(tiles, maps_t, gfp, n, ch, k, polarity, labels, old_labels, moved,
                                 a);
}

__attribute__((target("arch=x86-64-v3"))) void assign_v3(const float *tiles, const float *maps_t,
                                                         const float *gfp, int n, int ch, int k,
                                                         int polarity, int *labels, int *old_labels,
                                                         int *moved, Assignment *a)
{
    assign_tiles<MAP_BLOCK>(tiles, maps_t, gfp, n, ch, k, polarity, labels, old_labels, moved, a);
}
#endif

void assign_base(const float *tiles, const float *maps_t, const float *gfp, int n, int ch, int k,
                 int polarity, int *labels, int *old_labels, int *moved, Assignment *a)
{
    assign_tiles<MAP_BLOCK>(tiles, maps_t, gfp, n, ch, k, polarity, labels, old_labels, moved, a);
}

using Assign_Function = void (*)(const float *, const float *, const float *, int, int, int, int,
                                 int *, int *, int *, Assignment *);

Assign_Function choose_assignment()
{
#ifdef X86_LEVELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx2") &&
        __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2"))
        return assign_v4;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
        __builtin_cpu_supports("bmi2"))
        return assign_v3;
#endif
    return assign_base;
}

const Assign_Function assign_best = choose_assignment();

}  // namespace

void assign_frames(const float *tiles, const float *maps_t, const float *map_gfp, int n, int ch,
                   int k, int polarity, int *labels, int *old_labels, int *moved,
                   Assignment *result)
{
    assign_best(tiles, maps_t, map_gfp, n, ch, k, polarity, labels, old_labels, moved, result);
}

// Blocks of 4 rows x 16 columns held in registers.
HOT_LOOP void add_outer_products(float *sum, const float *gathered, int count, int ch_pad)
{
    for (int i0 = 0; i0 < ch_pad; i0 += 4) {
        for (int l0 = i0 / 16 * 16; l0 < ch_pad; l0 += 16) {
            Lanes acc[4][2];
            for (int r = 0; r < 4; ++r) {
                acc[r][0] = load_lanes<Lanes>(sum + (size_t)(i0 + r) * ch_pad + l0);
                acc[r][1] = load_lanes<Lanes>(sum + (size_t)(i0 + r) * ch_pad + l0 + LANES);
            }
            for (int p = 0; p < count; ++p) {
                const float *x = gathered + (size_t)p * ch_pad;
                Lanes a = load_lanes<Lanes>(x + l0), b = load_lanes<Lanes>(x + l0 + LANES);
                for (int r = 0; r < 4; ++r) {
                    float xi = x[i0 + r];
                    acc[r][0] += a * xi;
                    acc[r][1] += b * xi;
                }
            }
            for (int r = 0; r < 4; ++r) {
                store_lanes(sum + (size_t)(i0 + r) * ch_pad + l0, acc[r][0]);
                store_lanes(sum + (size_t)(i0 + r) * ch_pad + l0 + LANES, acc[r][1]);
            }
        }
    }
}

HOT_LOOP void add_moved_products(double *sum, const double *moved, const double *signs, int count,
                                 int ch, int ch_pad_d)
{
    for (int i = 0; i < ch; ++i) {
        double *row = sum + (size_t)i * ch_pad_d;
        double s[MOVED_GROUP];
        for (int p = 0; p < MOVED_GROUP; ++p)
            s[p] = p < count ? signs[p] * moved[(size_t)p * ch_pad_d + i] : 0.0;
        for (int l = i / LANES_D * LANES_D; l < ch_pad_d; l += LANES_D) {
            Lanes_D acc = load_lanes<Lanes_D>(row + l);
            for (int p = 0; p < MOVED_GROUP; ++p)
                acc += load_lanes<Lanes_D>(moved + (size_t)p * ch_pad_d + l) * s[p];
            store_lanes(row + l, acc);
        }
    }
}

HOT_LOOP void multiply_half_matrix(const float *h, const float *w, float *v, int ch, int ch_pad)
{
    for (int l = 0; l < ch_pad; ++l)
        v[l] = 0;
    for (int i = 0; i < ch; ++i) {
        const float *row = h + (size_t)i * ch_pad;
        const float wi = w[i];
        Lanes dot = {};
        for (int l = i / LANES * LANES; l < ch_pad; l += LANES) {
            Lanes r = load_lanes<Lanes>(row + l);
            dot += r * load_lanes<Lanes>(w + l);
            store_lanes(v + l, load_lanes<Lanes>(v + l) + r * wi);
        }
        float sum = 0;
        for (int q = 0; q < LANES; ++q)
            sum += dot[q];
        v[i] += sum;
    }
}

}  // namespace clustering_kernels
