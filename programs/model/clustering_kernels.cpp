// The clustering's vector kernels: the assignment of frames to maps, the outer-product sums of
// a class and the half-matrix product of the power iteration.
//
// Explicit vectors (GCC and clang vector extensions) that the compiler maps onto AVX-512, AVX or
// SSE registers. Each kernel is compiled for the baseline, for AVX2/FMA and (the assignment) for
// AVX-512; the best level the processor runs is taken at start-up, and tests may force a lower
// one. No vector is ever passed or returned by value: the kernel bodies are inlined into the
// variant of each level, and memory is viewed as vectors through references, so code built for
// different instruction sets never disagrees on how a vector crosses a call. Owns nothing but
// the table of the chosen variants.
#include <cstddef>

#include "programs/model/clustering_internal.h"

namespace clustering_kernels {
namespace {

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define X86_LEVELS 1
#define TARGET_V3 __attribute__((target("arch=x86-64-v3")))
#define TARGET_V4 __attribute__((target("arch=x86-64-v4")))
#endif
#define ALWAYS_INLINE inline __attribute__((always_inline))

// A scalar operand of a vector operation is broadcast.
typedef float Lanes __attribute__((vector_size(32)));
typedef double Lanes_D __attribute__((vector_size(32)));
// One tile of frames: one AVX-512 register, two AVX ones.
typedef float Tile_Lanes __attribute__((vector_size(64)));
typedef int Tile_Index __attribute__((vector_size(64)));
// The same vectors as unaligned views of memory that may alias its floats and doubles.
typedef float Lanes_At __attribute__((vector_size(32), aligned(4), may_alias));
typedef double Lanes_D_At __attribute__((vector_size(32), aligned(8), may_alias));
typedef float Tile_Lanes_At __attribute__((vector_size(64), aligned(4), may_alias));
// Eight doubles: one AVX-512 register.
typedef double Wide_Lanes_D __attribute__((vector_size(64)));
typedef double Wide_Lanes_D_At __attribute__((vector_size(64), aligned(8), may_alias));

const float NO_SCORE = -1e32f;  // the starting score of the best-map rule: below any score
// Maps scored together: their tile accumulators stay in registers and are enough independent
// chains to hide the multiply-add latency (8 with AVX-512's 32 registers, else 4).
const int MAP_BLOCK = 4, WIDE_MAP_BLOCK = 8;

// The vector at p, read or written in place through the pointer (a reference or a template
// argument would lose the view's alignment in one compiler or the other).
ALWAYS_INLINE Lanes_At *lanes_at(float *p)
{
    return reinterpret_cast<Lanes_At *>(p);
}

ALWAYS_INLINE const Lanes_At *lanes_at(const float *p)
{
    return reinterpret_cast<const Lanes_At *>(p);
}

ALWAYS_INLINE Lanes_D_At *lanes_at(double *p)
{
    return reinterpret_cast<Lanes_D_At *>(p);
}

ALWAYS_INLINE const Lanes_D_At *lanes_at(const double *p)
{
    return reinterpret_cast<const Lanes_D_At *>(p);
}

ALWAYS_INLINE const Tile_Lanes_At *tile_at(const float *p)
{
    return reinterpret_cast<const Tile_Lanes_At *>(p);
}

ALWAYS_INLINE Tile_Lanes_At *tile_at(float *p)
{
    return reinterpret_cast<Tile_Lanes_At *>(p);
}

ALWAYS_INLINE Wide_Lanes_D_At *wide_at(double *p)
{
    return reinterpret_cast<Wide_Lanes_D_At *>(p);
}

ALWAYS_INLINE const Wide_Lanes_D_At *wide_at(const double *p)
{
    return reinterpret_cast<const Wide_Lanes_D_At *>(p);
}

// The best map so far of each frame of a tile.
struct Choice {
    Tile_Lanes score, dot, gfp;
    Tile_Index index;
};

// Scores maps j0 ... j0 + B - 1 against a tile and keeps, per frame, the first map of strictly
// largest score (so the lowest index wins a tie).
template <int B>
ALWAYS_INLINE void score_maps(const float *tile, const float *maps_t, int j0, int ch, int polarity,
                              const float *gfp, Choice *choice)
{
    Tile_Lanes acc[B] = {};
    for (int c = 0; c < ch; ++c) {
        Tile_Lanes x = *tile_at(tile + c * TILE);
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
    // The fits add up in doubles: a lane of 4-byte reals stalls once it holds millions of
    // frames' fits (a long recording with every frame kept).
    Wide_Lanes_D fits_low = {}, fits_high = {};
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
        fit = polarity ? fit : (fit < 0 ? -fit : fit);
        Lanes low, high;
        __builtin_memcpy(&low, &fit, sizeof low);
        __builtin_memcpy(&high, reinterpret_cast<const char *>(&fit) + sizeof low, sizeof high);
        fits_low += __builtin_convertvector(low, Wide_Lanes_D);
        fits_high += __builtin_convertvector(high, Wide_Lanes_D);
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
    double fit_sum = 0;
    for (int f = 0; f < TILE / 2; ++f)
        fit_sum += fits_low[f] + fits_high[f];
    result->fit_sum = fit_sum;
    result->changes = changes;
}

// Blocks of 4 rows x 16 columns held in registers.
ALWAYS_INLINE void outer_products(float *sum, const float *gathered, int count, int ch_pad)
{
    for (int i0 = 0; i0 < ch_pad; i0 += 4) {
        for (int l0 = i0 / 16 * 16; l0 < ch_pad; l0 += 16) {
            Lanes acc[4][2];
            for (int r = 0; r < 4; ++r) {
                acc[r][0] = *lanes_at(sum + (size_t)(i0 + r) * ch_pad + l0);
                acc[r][1] = *lanes_at(sum + (size_t)(i0 + r) * ch_pad + l0 + LANES);
            }
            for (int p = 0; p < count; ++p) {
                const float *x = gathered + (size_t)p * ch_pad;
                Lanes a = *lanes_at(x + l0), b = *lanes_at(x + l0 + LANES);
                for (int r = 0; r < 4; ++r) {
                    float xi = x[i0 + r];
                    acc[r][0] += a * xi;
                    acc[r][1] += b * xi;
                }
            }
            for (int r = 0; r < 4; ++r) {
                *lanes_at(sum + (size_t)(i0 + r) * ch_pad + l0) = acc[r][0];
                *lanes_at(sum + (size_t)(i0 + r) * ch_pad + l0 + LANES) = acc[r][1];
            }
        }
    }
}

// The same sums with one 16-lane register a row, 8 rows at a time. Every element still adds the
// members one after the other, so the sums are those of the narrower blocks to the bit.
ALWAYS_INLINE void outer_products_wide(float *sum, const float *gathered, int count, int ch_pad)
{
    for (int i0 = 0; i0 < ch_pad; i0 += 8) {
        for (int l0 = i0 / 16 * 16; l0 < ch_pad; l0 += 16) {
            Tile_Lanes acc[8];
            for (int r = 0; r < 8; ++r)
                acc[r] = *tile_at(sum + (size_t)(i0 + r) * ch_pad + l0);
            for (int p = 0; p < count; ++p) {
                const float *x = gathered + (size_t)p * ch_pad;
                Tile_Lanes a = *tile_at(x + l0);
                for (int r = 0; r < 8; ++r)
                    acc[r] += a * x[i0 + r];
            }
            for (int r = 0; r < 8; ++r)
                *tile_at(sum + (size_t)(i0 + r) * ch_pad + l0) = acc[r];
        }
    }
}

ALWAYS_INLINE void moved_products(double *sum, const double *moved, const double *signs, int count,
                                  int ch, int ch_pad_d)
{
    for (int i = 0; i < ch; ++i) {
        double *row = sum + (size_t)i * ch_pad_d;
        double s[MOVED_GROUP];
        for (int p = 0; p < MOVED_GROUP; ++p)
            s[p] = p < count ? signs[p] * moved[(size_t)p * ch_pad_d + i] : 0.0;
        for (int l = i / LANES_D * LANES_D; l < ch_pad_d; l += LANES_D) {
            Lanes_D acc = *lanes_at(row + l);
            for (int p = 0; p < MOVED_GROUP; ++p)
                acc += *lanes_at(moved + (size_t)p * ch_pad_d + l) * s[p];
            *lanes_at(row + l) = acc;
        }
    }
}

// The same with eight doubles a register (ch_pad_d a multiple of 8); the same sums to the bit.
ALWAYS_INLINE void moved_products_wide(double *sum, const double *moved, const double *signs,
                                       int count, int ch, int ch_pad_d)
{
    for (int i = 0; i < ch; ++i) {
        double *row = sum + (size_t)i * ch_pad_d;
        double s[MOVED_GROUP];
        for (int p = 0; p < MOVED_GROUP; ++p)
            s[p] = p < count ? signs[p] * moved[(size_t)p * ch_pad_d + i] : 0.0;
        for (int l = i / 8 * 8; l < ch_pad_d; l += 8) {
            Wide_Lanes_D acc = *wide_at(row + l);
            for (int p = 0; p < MOVED_GROUP; ++p)
                acc += *wide_at(moved + (size_t)p * ch_pad_d + l) * s[p];
            *wide_at(row + l) = acc;
        }
    }
}

ALWAYS_INLINE void half_matrix_product(const float *h, const float *w, float *v, int ch, int ch_pad)
{
    for (int l = 0; l < ch_pad; ++l)
        v[l] = 0;
    for (int i = 0; i < ch; ++i) {
        const float *row = h + (size_t)i * ch_pad;
        const float wi = w[i];
        Lanes dot = {};
        for (int l = i / LANES * LANES; l < ch_pad; l += LANES) {
            Lanes r = *lanes_at(row + l);
            dot += r * *lanes_at(w + l);
            *lanes_at(v + l) = *lanes_at(v + l) + r * wi;
        }
        float sum = 0;
        for (int q = 0; q < LANES; ++q)
            sum += dot[q];
        v[i] += sum;
    }
}

// ---- the variants of each level --------------------------------------------------------

using Assign_Function = void (*)(const float *, const float *, const float *, int, int, int, int,
                                 int *, int *, int *, Assignment *);
using Outer_Function = void (*)(float *, const float *, int, int);
using Moved_Function = void (*)(double *, const double *, const double *, int, int, int);
using Half_Function = void (*)(const float *, const float *, float *, int, int);

struct Kernel_Table {
    Assign_Function assign;
    Outer_Function outer;
    Moved_Function moved;
    Half_Function half;
};

// The assignment of one level, and the sums and the matrix product of one level, each function
// attributed for its level.
#define ASSIGN_LEVEL(suffix, attribute, block)                                                     \
    attribute void assign_##suffix(const float *tiles, const float *maps_t, const float *gfp,      \
                                   int n, int ch, int k, int polarity, int *labels,                \
                                   int *old_labels, int *moved, Assignment *a)                     \
    {                                                                                              \
        assign_tiles<block>(tiles, maps_t, gfp, n, ch, k, polarity, labels, old_labels, moved, a); \
    }
#define SUMS_LEVEL(suffix, attribute)                                                              \
    attribute void outer_##suffix(float *sum, const float *gathered, int count, int ch_pad)        \
    {                                                                                              \
        outer_products(sum, gathered, count, ch_pad);                                              \
    }                                                                                              \
    attribute void moved_##suffix(double *sum, const double *moved, const double *signs,           \
                                  int count, int ch, int ch_pad_d)                                 \
    {                                                                                              \
        moved_products(sum, moved, signs, count, ch, ch_pad_d);                                    \
    }                                                                                              \
    attribute void half_##suffix(const float *h, const float *w, float *v, int ch, int ch_pad)     \
    {                                                                                              \
        half_matrix_product(h, w, v, ch, ch_pad);                                                  \
    }

ASSIGN_LEVEL(base, , MAP_BLOCK)
SUMS_LEVEL(base, )
#ifdef X86_LEVELS
ASSIGN_LEVEL(v3, TARGET_V3, MAP_BLOCK)
SUMS_LEVEL(v3, TARGET_V3)
ASSIGN_LEVEL(v4, TARGET_V4, WIDE_MAP_BLOCK)
TARGET_V4 void outer_v4(float *sum, const float *gathered, int count, int ch_pad)
{
    outer_products_wide(sum, gathered, count, ch_pad);
}
TARGET_V4 void moved_v4(double *sum, const double *moved, const double *signs, int count, int ch,
                        int ch_pad_d)
{
    moved_products_wide(sum, moved, signs, count, ch, ch_pad_d);
}
#endif

// AVX-512 keeps AVX2's matrix product: its dot products would add up in another order.
const Kernel_Table LEVEL_TABLES[] = {
    {assign_base, outer_base, moved_base, half_base},
#ifdef X86_LEVELS
    {assign_v3, outer_v3, moved_v3, half_v3},
    {assign_v4, outer_v4, moved_v4, half_v3},
#endif
};
const int LEVELS = sizeof LEVEL_TABLES / sizeof LEVEL_TABLES[0];

int detect_level()
{
#ifdef X86_LEVELS
    __builtin_cpu_init();
    const bool v3 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                    __builtin_cpu_supports("bmi2");
    if (v3 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512cd"))
        return KERNEL_AVX512;
    if (v3)
        return KERNEL_AVX2;
#endif
    return KERNEL_BASE;
}

const int best_level = detect_level();
const Kernel_Table *kernels = &LEVEL_TABLES[best_level < LEVELS ? best_level : LEVELS - 1];

}  // namespace

int Best_Kernel_Level()
{
    return best_level;
}

int Use_Kernel_Level(int level)
{
    if (level < 0 || level > best_level)
        level = best_level;
    kernels = &LEVEL_TABLES[level];
    return level;
}

void assign_frames(const float *tiles, const float *maps_t, const float *map_gfp, int n, int ch,
                   int k, int polarity, int *labels, int *old_labels, int *moved,
                   Assignment *result)
{
    kernels->assign(tiles, maps_t, map_gfp, n, ch, k, polarity, labels, old_labels, moved, result);
}

void add_outer_products(float *sum, const float *gathered, int count, int ch_pad)
{
    kernels->outer(sum, gathered, count, ch_pad);
}

void add_moved_products(double *sum, const double *moved, const double *signs, int count, int ch,
                        int ch_pad_d)
{
    kernels->moved(sum, moved, signs, count, ch, ch_pad_d);
}

void multiply_half_matrix(const float *h, const float *w, float *v, int ch, int ch_pad)
{
    kernels->half(h, w, v, ch, ch_pad);
}

}  // namespace clustering_kernels
