// ZOBE_M's clustering run: k-means with first-principal-component maps (or, with polarity,
// the members' sums).
//
// Fast without changing the result beyond float rounding: the frames are laid out once in
// tiles of 16 (one vector per channel) for the assignment; a class whose members did not change
// keeps its sum and its map (both would come out the same); a class that gained or lost only a
// few frames has its sum (kept in double) corrected by those frames instead of summed anew.
// A corrected sum depends on the run's path in its last bits, so a run that settles with such
// sums rebuilds them from scratch (and every later sum of the run too) and assigns once more:
// its maps and fit then follow from its grouping (a class whose component needs the longer
// iteration, rare below a hundred channels, starts that iteration from its previous map). The vector kernels are in clustering_kernels.cpp. Owns the counters of all runs
// (guarded by a mutex); everything else belongs to the caller's work area.
#include "programs/model/clustering.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/alloc.h"
#include "core/exits.h"
#include "core/pca.h"
#include "core/text_format.h"
#include "core/types.h"
#include "programs/common/mapfit.h"
#include "programs/model/clustering_internal.h"

using namespace clustering_kernels;

// The work area of one thread. Float matrices use a row stride of ch_pad (ch rounded up to 16),
// double ones ch_pad_d (ch rounded up to 8), both zero padded, so every vector access stays
// inside its row.
struct Clustering_Work {
    int ch = 0, ch_pad = 0, ch_pad_d = 0, frames = 0, max_maps = 0;
    std::vector<float> maps_t;       // ch x MAP_LANES: model maps transposed, zero padded
    std::vector<float> map_gfp;      // GFP of each model map
    std::vector<float> gather;       // SUM_GROUP x ch_pad member frames
    std::vector<float> full_sum;     // ch_pad x ch_pad: one class's sum (upper triangle)
    std::vector<double> class_sums;  // max_maps x ch x ch_pad_d: the classes' sums (upper)
    std::vector<double> moved_d;     // MOVED_GROUP x ch_pad_d: moved frames in double
    std::vector<float> matrix;       // ch_pad x ch_pad: a class sum, upper half (iteration)
    std::vector<float> v, w;         // ch_pad each
    std::vector<int> members;        // frames ordered by class
    std::vector<int> moved;          // frames whose class changed in the last assignment
    Pca_State pca;                   // the full decomposition of one class
    int moved_count = 0;
    uint64_t moves_made = 0;         // the last assignment's moves, summed as (frame, from, to)
    uint64_t moves_undone = 0;       // the same summed as (frame, to, from)
    int class_start[MAX_MAPS] = {};  // first entry of each listed class in members
    int class_count[MAX_MAPS] = {};  // members of each class
    int moves[MAX_MAPS] = {};        // frames gained plus frames lost in the last assignment
    char dirty[MAX_MAPS] = {};       // membership changed since the last update
    char fresh[MAX_MAPS] = {};       // no sum yet, or one to rebuild: a full sum is due
    char corrected[MAX_MAPS] = {};   // the sum holds corrections: it depends on the run's path
    int full_sums_only = 0;          // after a rebuild: every sum from scratch until the end
    Clustering_Counters counters;    // of the run going on
};

namespace {

const char MAP_SPACE_LABEL[] = "Map space";  // what a clustering run allocates
const char UNFIT_WORK_AREA[] = "Clustering run of %i maps on %i frames of %i channels in a work "
                               "area for %i maps on %i frames of %i channels";

const int UNASSIGNED = 255;        // old label of every frame at the start of a run
const int LONG_ITERATIONS = 2000;  // the longer iteration of a class that missed the budget
const int SUM_GROUP = 32;          // members gathered at a time for a class's full sum
// A class's sum is updated by its moved frames when they are fewer than this fraction of its
// members (a moved frame costs about this many members of a full sum).
const int MOVES_PER_MEMBER = 4;

std::mutex counters_lock;
Clustering_Counters all_counters;

int round_up(int x, int to)
{
    return (x + to - 1) / to * to;
}

// A well-mixed 64-bit value of one move (frame t from class `from` to class `to`), so that a
// sum of moves names the set of moves whatever their order.
uint64_t move_key(int t, int from, int to)
{
    uint64_t z = ((uint64_t)(unsigned)t << 16 | (uint64_t)(from & 255) << 8 | (uint64_t)to) +
                 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// ---- assignment --------------------------------------------------------------------------

void run_assignment(const Clustering_Frames &frames, Clustering_Work &work, int k, int polarity,
                    int *labels, int *old_labels, int first, Assignment *result)
{
    const int n = frames.n, ch = frames.ch;
    assign_frames(frames.tiles.data(), work.maps_t.data(), work.map_gfp.data(), n, ch, k, polarity,
                  labels, old_labels, work.moved.data(), result);
    work.counters.multiply_adds += (double)n * k * ch;
    work.moved_count = result->changes;
    for (int j = 0; j < k; ++j)
        work.moves[j] = 0;
    work.moves_made = work.moves_undone = 0;
    if (first) {
        for (int j = 0; j < k; ++j) {
            work.class_count[j] = 0;
            work.dirty[j] = 1;
        }
        for (int t = 0; t < n; ++t)
            ++work.class_count[labels[t]];
        return;
    }
    for (int i = 0; i < result->changes; ++i) {
        int t = work.moved[i];
        int old = old_labels[t];
        if (old >= 0 && old < k) {
            ++work.moves[old];
            --work.class_count[old];
            work.dirty[old] = 1;
        }
        ++work.moves[labels[t]];
        ++work.class_count[labels[t]];
        work.dirty[labels[t]] = 1;
        work.moves_made += move_key(t, old, labels[t]);
        work.moves_undone += move_key(t, labels[t], old);
    }
}

// Transposes the model maps into the work area and notes their GFP.
void load_maps(Clustering_Work &work, const float *maps, int k, int ch)
{
    float *maps_t = work.maps_t.data();
    const int stride = MAP_LANES;
    for (int j = 0; j < k; ++j) {
        const float *m = maps + (size_t)j * ch;
        for (int c = 0; c < ch; ++c)
            maps_t[(size_t)c * stride + j] = m[c];
        work.map_gfp[j] = Compute_Map_Gfp(m, ch);
    }
    for (int c = 0; c < ch; ++c)
        for (int j = k; j < stride; ++j)
            maps_t[(size_t)c * stride + j] = 0;
}

// ---- class sums --------------------------------------------------------------------------

// Lists the members of the classes marked in `listed`, each in frame order.
void list_members(Clustering_Work &work, const int *labels, int n, int k, const char *listed)
{
    int next[MAX_MAPS];
    int start = 0;
    for (int j = 0; j < k; ++j) {
        work.class_start[j] = next[j] = start;
        if (listed[j])
            start += work.class_count[j];
    }
    if (start == 0)
        return;
    int *members = work.members.data();
    for (int t = 0; t < n; ++t)
        if (listed[labels[t]])
            members[next[labels[t]]++] = t;
}

double *class_sum(Clustering_Work &work, int j)
{
    return work.class_sums.data() + (size_t)j * work.ch * work.ch_pad_d;
}

// The class's sum of outer products from scratch, its members in frame order.
void sum_class_fully(Clustering_Work &work, const float *data, int ch, int j)
{
    const int ch_pad = work.ch_pad;
    float *sum = work.full_sum.data();
    std::fill(work.full_sum.begin(), work.full_sum.end(), 0.0f);
    const int *list = work.members.data() + work.class_start[j];
    const int count = work.class_count[j];
    float *gathered = work.gather.data();
    for (int p0 = 0; p0 < count; p0 += SUM_GROUP) {
        int g = count - p0 < SUM_GROUP ? count - p0 : SUM_GROUP;
        for (int p = 0; p < g; ++p) {
            const float *x = data + (size_t)list[p0 + p] * ch;
            float *to = gathered + (size_t)p * ch_pad;
            for (int c = 0; c < ch; ++c)
                to[c] = x[c];
        }
        add_outer_products(sum, gathered, g, ch_pad);
    }
    double *sum_d = class_sum(work, j);
    for (int i = 0; i < ch; ++i)
        for (int l = i; l < ch; ++l)
            sum_d[(size_t)i * work.ch_pad_d + l] = sum[(size_t)i * ch_pad + l];
    work.counters.multiply_adds += (double)count * ch * (ch + 1) / 2;
}

// Brings the sums of the classes marked `moving` up to date with the last assignment's moved
// frames: added to the class they joined, taken from the class they left.
void sum_moved_frames(Clustering_Work &work, const float *data, int ch, int k, const int *labels,
                      const int *old_labels, const char *moving)
{
    const int stride = work.ch_pad_d;
    double *moved = work.moved_d.data();
    double signs[MOVED_GROUP];
    for (int j = 0; j < k; ++j) {
        if (!moving[j])
            continue;
        int count = 0;
        for (int i = 0; i < work.moved_count; ++i) {
            int t = work.moved[i];
            double sign = labels[t] == j ? 1.0 : old_labels[t] == j ? -1.0 : 0.0;
            if (sign == 0)
                continue;
            const float *f = data + (size_t)t * ch;
            double *x = moved + (size_t)count * stride;
            for (int c = 0; c < ch; ++c)
                x[c] = f[c];
            signs[count] = sign;
            if (++count == MOVED_GROUP) {
                add_moved_products(class_sum(work, j), moved, signs, count, ch, stride);
                count = 0;
            }
        }
        if (count > 0)
            add_moved_products(class_sum(work, j), moved, signs, count, ch, stride);
        work.counters.multiply_adds += (double)work.moves[j] * ch * (ch + 1) / 2;
    }
}

// The class's sum times scale into the work area's Pca_State as the full symmetric float matrix
// (only for the full decomposition, which wants it so).
void store_class_sum(Clustering_Work &work, int ch, int j, double scale)
{
    const double *sum = class_sum(work, j);
    float *cov = work.pca.cov.data();
    for (int i = 0; i < ch; ++i)
        for (int l = i; l < ch; ++l)
            cov[i * ch + l] = cov[l * ch + i] = (float)(sum[(size_t)i * work.ch_pad_d + l] * scale);
    work.pca.count = work.class_count[j];
}

// Polarity mode: the plain sum of class j's members, in frame order, into v.
void sum_class_frames(Clustering_Work &work, const float *data, int ch, int j, float *v)
{
    std::fill(v, v + ch, 0.0f);
    const int *list = work.members.data() + work.class_start[j];
    const int count = work.class_count[j];
    for (int p = 0; p < count; ++p) {
        const float *x = data + (size_t)list[p] * ch;
        for (int c = 0; c < ch; ++c)
            v[c] += x[c];
    }
    work.counters.multiply_adds += (double)count * ch;
}

// ---- first component ---------------------------------------------------------------------
//
// The library's first-component iteration (core/pca, the one Compute_First_Component runs) on
// the class's sum itself, with the vector kernel as its product: dividing by the count scales
// every step alike and the steps are normalised, so the iterates are the same. The sum is held
// as its upper triangle with the diagonal halved (H), so that A w = H w + H^T w in one pass
// over the rows.

// The power of two by which class j's sum is taken when its trace lies outside [2^-40, 2^48],
// else 1. The component does not depend on the sum's scale, but the iteration squares the
// sum's products in 4-byte reals (|A w|^2 is at most the trace squared, and at least the
// square of trace / channels once settled): far above the range they overflow and the maps
// come out as single channels, far below it they underflow and the run grinds through the full
// decomposition. A power of two changes no digit of the iterates, and within the range, where
// the sums of every sound recording lie, nothing is changed.
double component_scale(Clustering_Work &work, int j, int ch)
{
    const double *sum = class_sum(work, j);
    double trace = 0;
    for (int i = 0; i < ch; ++i)
        trace += sum[(size_t)i * work.ch_pad_d + i];
    return Get_Power_Of_Two_Scale(trace, -40, 48);
}

// H from the class's double sum times scale: row i holds l = i ... ch - 1 (diagonal halved),
// zero elsewhere from the row's vector boundary on.
void load_half_matrix(Clustering_Work &work, int j, int ch, double scale)
{
    const int ch_pad = work.ch_pad;
    const double *sum = class_sum(work, j);
    float *h = work.matrix.data();
    for (int i = 0; i < ch; ++i) {
        float *row = h + (size_t)i * ch_pad;
        const double *from = sum + (size_t)i * work.ch_pad_d;
        for (int l = i / LANES * LANES; l < i; ++l)
            row[l] = 0;
        row[i] = (float)(0.5 * from[i] * scale);
        for (int l = i + 1; l < ch; ++l)
            row[l] = (float)(from[l] * scale);
        for (int l = ch; l < ch_pad; ++l)
            row[l] = 0;
    }
}

// H as the core's power iteration takes it, with the kernel's product.
Half_Matrix class_matrix(const Clustering_Work &work, int ch)
{
    Half_Matrix a;
    a.h = work.matrix.data();
    a.n = ch;
    a.stride = work.ch_pad;
    a.multiply = multiply_half_matrix;
    return a;
}

// The start of the longer iteration: the class's current map as a unit vector (e0 for a map of
// GFP 0).
void long_iteration_start(Clustering_Work &work, const float *current_map, int ch)
{
    float *w = work.w.data();
    float sq = 0;
    for (int c = 0; c < ch; ++c)
        sq += current_map[c] * current_map[c];
    float norm = (float)std::sqrt((double)sq);
    std::fill(work.w.begin(), work.w.end(), 0.0f);
    for (int c = 0; c < ch; ++c)
        w[c] = norm > 0 ? current_map[c] / norm : (c == 0 ? 1.0f : 0.0f);
}

// The first component of class j (with members) into v. The budgeted iteration decides
// wherever it settles; otherwise a longer iteration from the class's current map, and as the
// last resort the full decomposition (its row 0, or the last iterate if even that fails).
void class_component(Clustering_Work &work, int j, const float *current_map, int ch)
{
    float *v = work.v.data();
    const double scale = component_scale(work, j, ch);
    if (class_sum(work, j)[0] == 0) {
        // A first channel that is 0 in every member: the decomposition decides.
        store_class_sum(work, ch, j, scale);
        if (Compute_Pca(&work.pca)) {
            std::memcpy(v, work.pca.eigvec.data(), sizeof(float) * ch);
            return;
        }
    }
    load_half_matrix(work, j, ch, scale);
    const Half_Matrix a = class_matrix(work, ch);
    int passes = 0;
    int settled = Compute_Half_Matrix_Component(a, v, work.w.data(), &passes);
    if (settled != RESULT_OK) {
        ++work.counters.fallbacks;
        long_iteration_start(work, current_map, ch);
        settled = Iterate_Half_Matrix(a, v, work.w.data(), LONG_ITERATIONS, &passes);
    }
    work.counters.multiply_adds += (double)passes * ch * ch;
    if (settled == RESULT_OK)
        return;
    store_class_sum(work, ch, j, scale);
    if (Compute_Pca(&work.pca))
        std::memcpy(v, work.pca.eigvec.data(), sizeof(float) * ch);
}

// ---- seeds -------------------------------------------------------------------------------

int random_index(Random_Stream *random, int n)
{
    return random ? Get_Random_Index(random, n) : Get_Random_Index(n);
}

// A random frame of nonzero GFP (a frame of GFP 0 cannot be scaled to a map); -1 when there is
// none.
int draw_seed_frame(Random_Stream *random, const float *data, int n, int ch)
{
    int t = random_index(random, n);
    for (int tries = 0; tries < 64; ++tries) {
        if (Compute_Map_Gfp(data + (size_t)t * ch, ch) > 0)
            return t;
        t = random_index(random, n);
    }
    for (int i = 0; i < n; ++i) {
        int u = (t + i) % n;
        if (Compute_Map_Gfp(data + (size_t)u * ch, ch) > 0)
            return u;
    }
    return -1;
}

// Scales v to GFP 1 into map; a v of GFP 0 leaves the map as it was.
void set_map(float *map, const float *v, int ch)
{
    float g = Compute_Map_Gfp(v, ch);
    if (g > 0)
        for (int c = 0; c < ch; ++c)
            map[c] = v[c] / g;
}

// Seeds: map j = a random frame scaled to GFP 1 (the same frame may seed two classes).
int seed_maps(Random_Stream *random, const float *data, float *maps, int k, int ch, int n)
{
    for (int j = 0; j < k; ++j) {
        int t = draw_seed_frame(random, data, n, ch);
        if (t < 0)
            return 0;
        set_map(maps + (size_t)j * ch, data + (size_t)t * ch, ch);
    }
    return 1;
}

// Updates the maps of the classes whose membership changed (a class that kept its members
// would get the same map again) and of the classes marked fresh. Returns 0 when an empty class
// (without -p) calls for a new start.
int update_maps(Clustering_Work &work, const Clustering_Frames &frames, float *maps, int k,
                int polarity, const int *labels, const int *old_labels, int allow_empty)
{
    const float *data = frames.data;
    const int ch = frames.ch;
    char full[MAX_MAPS] = {}, moving[MAX_MAPS] = {};
    for (int j = 0; j < k; ++j) {
        if (!work.dirty[j])
            continue;
        if (work.class_count[j] == 0 && !polarity && !allow_empty)
            return 0;
        if (!polarity && !work.fresh[j] && !work.full_sums_only &&
            work.moves[j] * MOVES_PER_MEMBER < work.class_count[j])
            moving[j] = 1;
        else
            full[j] = 1;
        work.fresh[j] = 0;
    }
    list_members(work, labels, frames.n, k, full);
    if (polarity) {
        for (int j = 0; j < k; ++j) {
            if (!work.dirty[j])
                continue;
            work.dirty[j] = 0;
            sum_class_frames(work, data, ch, j, work.v.data());
            set_map(maps + (size_t)j * ch, work.v.data(), ch);  // an empty class keeps its map
        }
        return 1;
    }
    for (int j = 0; j < k; ++j)
        if (full[j])
            sum_class_fully(work, data, ch, j);
    sum_moved_frames(work, data, ch, k, labels, old_labels, moving);
    for (int j = 0; j < k; ++j) {
        if (!work.dirty[j])
            continue;
        work.dirty[j] = 0;
        work.corrected[j] = moving[j];
        if (work.class_count[j] == 0)
            continue;  // only after RESTART_LIMIT: keeps its map (and has no sum to rebuild)
        float *map = maps + (size_t)j * ch;
        class_component(work, j, map, ch);
        set_map(map, work.v.data(), ch);
    }
    return 1;
}

int any_dirty_class(const Clustering_Work &work, int k)
{
    for (int j = 0; j < k; ++j)
        if (work.dirty[j])
            return 1;
    return 0;
}

// Marks the classes whose sums hold corrections for a rebuild from scratch, and every later
// update of the start for full sums (so that a start rebuilds at most once); 0 when there is
// none (every sum already follows from the grouping alone).
int mark_corrected_classes(Clustering_Work &work, int k)
{
    int any = 0;
    for (int j = 0; j < k; ++j) {
        if (!work.corrected[j])
            continue;
        work.dirty[j] = 1;
        work.fresh[j] = 1;
        any = 1;
    }
    if (any)
        work.full_sums_only = 1;
    return any;
}

// The element counts of a work area's arrays, for Create_Clustering_Work to allocate and
// Count_Clustering_Work_Bytes to add up.
struct Work_Sizes {
    int ch = 0, ch_pad = 0, ch_pad_d = 0, max_maps = 0;
    size_t maps_t = 0, map_gfp = 0, gather = 0;
    size_t square = 0;      // full_sum and matrix each
    size_t class_sums = 0;  // doubles
    size_t moved_d = 0;     // doubles
    size_t vector = 0;      // v and w each
    size_t frame_list = 0;  // members and moved each (ints)
};

Work_Sizes work_sizes(int n, int ch, int max_maps)
{
    Work_Sizes s;
    n = n > 0 ? n : 0;
    s.ch = ch > 0 ? ch : 0;
    s.ch_pad = round_up(s.ch, 16);
    s.ch_pad_d = round_up(s.ch, DOUBLE_ROW);
    s.max_maps = std::max(1, std::min(max_maps, (int)MAX_MAPS));
    s.maps_t = (size_t)s.ch * MAP_LANES;
    s.map_gfp = MAX_MAPS;
    s.gather = (size_t)SUM_GROUP * s.ch_pad;
    s.square = (size_t)s.ch_pad * s.ch_pad;
    s.class_sums = (size_t)s.max_maps * s.ch * s.ch_pad_d;
    s.moved_d = (size_t)MOVED_GROUP * s.ch_pad_d;
    s.vector = (size_t)s.ch_pad;
    s.frame_list = (size_t)n;
    return s;
}

// A work area that was not made for these frames or holds fewer maps would be written past: a
// fault of the caller, ended here rather than taken for a run that found nothing.
void check_work_area(const Clustering_Work *work, const Clustering_Frames &frames, int k)
{
    if (work && k <= work->max_maps && frames.ch == work->ch && frames.n <= work->frames)
        return;
    Exit_With_Error(Format_Text(UNFIT_WORK_AREA, k, frames.n, frames.ch, work ? work->max_maps : 0,
                                work ? work->frames : 0, work ? work->ch : 0)
                        .c_str());
}

void add_to_all_counters(const Clustering_Counters &c)
{
    std::lock_guard<std::mutex> hold(counters_lock);
    all_counters.multiply_adds += c.multiply_adds;
    all_counters.iterations += c.iterations;
    all_counters.restarts += c.restarts;
    all_counters.fallbacks += c.fallbacks;
}

}  // namespace

// ---- frames and work areas ---------------------------------------------------------------

// The frames in tiles of TILE frames, channel by channel (tile[c][f]), so that one vector
// holds one channel of TILE frames; the last tile is padded with zero frames.
void Prepare_Clustering_Frames(Clustering_Frames *frames, const float *data, int n, int ch)
{
    frames->data = data;
    frames->n = n > 0 ? n : 0;
    frames->ch = ch > 0 ? ch : 0;
    const int padded = round_up(frames->n, TILE);
    Allocate_Or_Exit(&frames->tiles, (size_t)padded * frames->ch, MAP_SPACE_LABEL);
    float *tiles = frames->tiles.data();
    for (int t0 = 0; t0 < padded; t0 += TILE) {
        float *tile = tiles + (size_t)t0 * ch;
        for (int f = 0; f < TILE; ++f) {
            int t = t0 + f;
            for (int c = 0; c < frames->ch; ++c)
                tile[c * TILE + f] = t < n ? data[(size_t)t * ch + c] : 0.0f;
        }
    }
}

void Clustering_Work_Deleter::operator()(Clustering_Work *work) const
{
    delete work;
}

Clustering_Work_Ptr Create_Clustering_Work(const Clustering_Frames &frames, int max_maps)
{
    Clustering_Work_Ptr work(new (std::nothrow) Clustering_Work);
    if (!work)
        Exit_No_Memory_For(MAP_SPACE_LABEL);
    const int ch = frames.ch, n = frames.n;
    const Work_Sizes size = work_sizes(n, ch, max_maps);
    Clustering_Work &w = *work;
    w.ch = ch;
    w.ch_pad = size.ch_pad;
    w.ch_pad_d = size.ch_pad_d;
    w.frames = n;
    w.max_maps = size.max_maps;
    Allocate_Or_Exit(&w.maps_t, size.maps_t, MAP_SPACE_LABEL);
    Allocate_Or_Exit(&w.map_gfp, size.map_gfp, MAP_SPACE_LABEL);
    Allocate_Or_Exit(&w.gather, size.gather, MAP_SPACE_LABEL);
    Allocate_Or_Exit(&w.full_sum, size.square, MAP_SPACE_LABEL);
    Allocate_Or_Exit(&w.class_sums, size.class_sums, MAP_SPACE_LABEL);
    Allocate_Or_Exit(&w.moved_d, size.moved_d, MAP_SPACE_LABEL);
    Allocate_Or_Exit(&w.matrix, size.square, MAP_SPACE_LABEL);
    Allocate_Or_Exit(&w.v, size.vector, MAP_SPACE_LABEL);
    Allocate_Or_Exit(&w.w, size.vector, MAP_SPACE_LABEL);
    Allocate_Or_Exit(&w.members, size.frame_list, MAP_SPACE_LABEL);
    Allocate_Or_Exit(&w.moved, size.frame_list, MAP_SPACE_LABEL);
    if (!Create_Pca(&w.pca, ch))
        Exit_No_Memory_For(MAP_SPACE_LABEL);
    return work;
}

double Count_Clustering_Work_Bytes(int n_frames, int channels, int max_maps)
{
    const Work_Sizes size = work_sizes(n_frames, channels, max_maps);
    const double floats =
        (double)size.maps_t + size.map_gfp + size.gather + 2.0 * size.square + 2.0 * size.vector;
    const double doubles = (double)size.class_sums + size.moved_d;
    const double ints = 2.0 * size.frame_list;
    return sizeof(Clustering_Work) + sizeof(float) * floats + sizeof(double) * doubles +
           sizeof(int) * ints + Count_Pca_Bytes(size.ch);
}

// ---- the run -----------------------------------------------------------------------------

Clustering_Result Run_Clustering(const Clustering_Setup &setup, const Clustering_Frames &frames,
                                 Clustering_Work *work_area, float *maps, int k, int *labels,
                                 int *old_labels)
{
    Clustering_Result result;
    check_work_area(work_area, frames, k);
    const int n = frames.n, ch = frames.ch;
    if (n < 1 || k < 1 || ch < 1)
        return result;  // nothing to cluster; the driver refuses such input before any run
    Clustering_Work &work = *work_area;
    work.counters = Clustering_Counters();
    const int polarity = setup.polarity;
    const float mean_gfp = setup.mean_gfp;
    float fit = 0, ev = 0;
    int restarts = 0;
    for (;;) {
        for (int t = 0; t < n; ++t) {
            old_labels[t] = UNASSIGNED;
            labels[t] = 0;
        }
        if (!seed_maps(setup.random, frames.data, maps, k, ch, n)) {
            add_to_all_counters(work.counters);
            return result;
        }
        for (int j = 0; j < k; ++j) {
            work.fresh[j] = 1;  // the first assignment marks every class dirty
            work.corrected[j] = 0;
        }
        work.full_sums_only = 0;
        int changes = n;  // every label differs from UNASSIGNED
        int restart = 0;
        uint64_t last_moves = 0;
        int undoing = 0;  // assignments in a row that undid the one before
        for (int iteration = 0; iteration < ITERATION_LIMIT; ++iteration) {
            if (setup.stop && setup.stop->load(std::memory_order_relaxed)) {
                add_to_all_counters(work.counters);
                return result;
            }
            load_maps(work, maps, k, ch);
            Assignment a;
            run_assignment(frames, work, k, polarity, labels, old_labels, iteration == 0, &a);
            ++work.counters.iterations;
            fit = (float)(a.fit_sum / ((double)ch * n));
            ev = mean_gfp > 0 ? fit / mean_gfp * 100 : 0;
            if (setup.report_iteration)
                setup.report_iteration(setup.report_context, k, ev, changes, n);
            // Rounding can leave a few frames that tie two maps swapping back and forth while
            // nothing improves: two assignments in a row that each undo the one before have
            // brought the grouping back twice, and the start ends there.
            const int undone = iteration > 1 && a.changes > 0 && a.changes == changes &&
                               work.moves_undone == last_moves;
            undoing = undone ? undoing + 1 : 0;
            last_moves = work.moves_made;
            changes = a.changes;
            if (undoing == 2)
                break;
            // Settled (no frame moved and no class waits for its first map): done when the
            // sums follow from the grouping alone, else the corrected classes are rebuilt and
            // the frames assigned once more.
            if (changes == 0 && !any_dirty_class(work, k) && !mark_corrected_classes(work, k))
                break;
            if (!update_maps(work, frames, maps, k, polarity, labels, old_labels,
                             restarts >= RESTART_LIMIT)) {
                restart = 1;
                break;
            }
        }
        if (!restart)
            break;
        ++restarts;
        ++work.counters.restarts;
    }
    add_to_all_counters(work.counters);
    result.done = 1;
    result.fit = fit;
    result.ev = ev;
    return result;
}

Clustering_Counters Get_Clustering_Counters()
{
    std::lock_guard<std::mutex> hold(counters_lock);
    return all_counters;
}

void Reset_Clustering_Counters()
{
    std::lock_guard<std::mutex> hold(counters_lock);
    all_counters = Clustering_Counters();
}
