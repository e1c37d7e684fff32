// Map-order matching of ZOBE_A: the ordering of a file's maps that fits the templates best.
//
// Owns nothing: works in the caller's Arrange_Buffers, one record per thread.
// An ordering's score is the mean over positions k of |mean product(template k, map at k)|,
// summed k = 0, 1, ... in a 4-byte real. Up to 9 maps the answer is that of scoring every
// ordering in the sequence of the base-n digit strings (trial_order[0] the least significant
// digit), only a strictly higher score replacing the best: the first ordering of the highest
// score, or the unchanged order when none scores above 0. The search walks that sequence but
// passes over every branch in which even the largest products of the positions still open
// cannot give that answer (see passes_over); every ordering it reaches is scored as the full
// enumeration scores it, from a table built once per call that holds the same products bit for
// bit. From 10 maps on n! is out of reach and an O(n^3) assignment solver gives the best
// ordering.
#include "programs/arrange/matching.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/alloc.h"
#include "core/exits.h"
#include "core/mapstats.h"
#include "core/text_format.h"

namespace {

const char UNFIT_BUFFERS[] =
    "Map-order matching of %i maps of %i channels in work buffers for %i maps of %i channels";

// Largest solution whose orderings (9! = 362,880) are searched, passing over branches that
// cannot hold the answer; above it the assignment solver decides.
constexpr int LARGEST_SEARCHED = 9;

// A branch's bound on its orderings' 4-byte sums, relative to the exact sum of its largest
// products: 2^-18, about eight times what the rounding of 9 terms can add (passes_over).
constexpr double SUM_MARGIN = 1.0 + 0x1p-18;

// An ordering's score: its products added in position order, then divided by n,
// all in 4-byte reals. products is the n x n table of |mean product(template k, map i)|
// at k * n + i.
float score_order(const float *products, const int *order, int n)
{
    float sum = 0.0f;
    for (int k = 0; k < n; k++)
        sum += products[k * n + order[k]];
    return sum / n;
}

// The walk through the orderings: positions are placed from n-1 down to 0, each trying the
// free maps from 0 up, which visits the orderings in the sequence of the digit strings
// (trial[n-1] is the most significant digit).
struct Order_Walk {
    const float *products = nullptr;
    int n = 0;
    int *trial = nullptr;
    int *best = nullptr;
    float best_score = 0.0f;
    float floor = 0.0f;    // the score of an existing ordering: the answer scores at least this
    bool bounded = false;  // every product finite, so branches may be passed over
    bool used[LARGEST_SEARCHED] = {};
};

// The largest products that the open positions 0 ... position-1 can still take: per position
// the largest and second largest product with a free map, and the map of the largest, so that
// the bound of a branch can leave out the map that the branch places.
struct Open_Rows {
    float largest[LARGEST_SEARCHED];
    float second[LARGEST_SEARCHED];
    int largest_map[LARGEST_SEARCHED];
};

void find_open_rows(const Order_Walk &walk, int position, Open_Rows *rows)
{
    const int n = walk.n;
    for (int k = 0; k < position; k++) {
        float largest = 0.0f, second = 0.0f;
        int largest_map = -1;
        for (int map = 0; map < n; map++) {
            if (walk.used[map])
                continue;
            const float p = walk.products[k * n + map];
            if (p > largest) {
                second = largest;
                largest = p;
                largest_map = map;
            } else if (p > second) {
                second = p;
            }
        }
        rows->largest[k] = largest;
        rows->second[k] = second;
        rows->largest_map[k] = largest_map;
    }
}

// The exact sum of the largest products the open positions can take once map is placed.
double open_bound(const Open_Rows &rows, int position, int map)
{
    double sum = 0.0;
    for (int k = 0; k < position; k++)
        sum += rows.largest_map[k] == map ? rows.second[k] : rows.largest[k];
    return sum;
}

// True when no ordering of a branch can be the answer, given that the exact sum of its
// products is at most bound (every product is at least 0).
// Why that holds: adding at most 9 such terms in 4-byte reals rounds up by less than 2^-20 of
// their exact sum ((1 + 2^-24)^8 - 1), and the double sums that formed bound lost less than
// 2^-47 of it, so bound * SUM_MARGIN lies above every 4-byte sum of the branch. Its nearest
// float is still no smaller than any float below it, and dividing by n and rounding keep the
// order: highest_score bounds every score of the branch, computed as the scores are. When it is
// no higher than the best so far, no ordering of the branch replaces the best. When it is below
// floor, none has the highest score; the first ordering of the highest score is then reached
// and kept whatever else is passed over, so the answer stays the full enumeration's.
bool passes_over(const Order_Walk &walk, double bound)
{
    const double highest = bound * SUM_MARGIN;
    if (!(highest <= std::numeric_limits<float>::max()))
        return false;  // sums that may overflow are left to the scoring
    const float highest_sum = static_cast<float>(highest);
    const float highest_score = highest_sum / walk.n;
    return highest_score <= walk.best_score || highest_score < walk.floor;
}

// Places a free map at position, then the positions below it; placed is the exact sum of the
// products of the positions above.
void walk_orderings(Order_Walk *walk, int position, double placed)
{
    const int n = walk->n;
    Open_Rows rows;
    if (walk->bounded && position > 0)
        find_open_rows(*walk, position, &rows);
    for (int map = 0; map < n; map++) {
        if (walk->used[map])
            continue;
        walk->trial[position] = map;
        if (position == 0) {
            const float score = score_order(walk->products, walk->trial, n);
            if (score > walk->best_score) {
                walk->best_score = score;
                std::copy(walk->trial, walk->trial + n, walk->best);
            }
            continue;
        }
        const double with_map = placed + walk->products[position * n + map];
        if (walk->bounded && passes_over(*walk, with_map + open_bound(rows, position, map)))
            continue;
        walk->used[map] = true;
        walk_orderings(walk, position - 1, with_map);
        walk->used[map] = false;
    }
}

// Hungarian method with row and column potentials (rows: templates, columns: maps), minimising
// the negated products; O(n^3). Leaves the assignment in order.
void solve_assignment(const float *abs_products, int n, int *order)
{
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<double> row_potential(n + 1, 0.0), column_potential(n + 1, 0.0), slack(n + 1);
    std::vector<int> column_row(n + 1, 0), way(n + 1, 0);  // 1-based; row 0 is the free slot
    std::vector<char> used(n + 1);
    for (int row = 1; row <= n; row++) {
        column_row[0] = row;
        int column = 0;
        std::fill(slack.begin(), slack.end(), infinity);
        std::fill(used.begin(), used.end(), 0);
        do {
            used[column] = 1;
            int current_row = column_row[column];
            double delta = infinity;
            int next_column = 0;
            for (int j = 1; j <= n; j++) {
                if (used[j])
                    continue;
                double cost = -static_cast<double>(abs_products[(current_row - 1) * n + (j - 1)]);
                double reduced = cost - row_potential[current_row] - column_potential[j];
                if (reduced < slack[j]) {
                    slack[j] = reduced;
                    way[j] = column;
                }
                if (slack[j] < delta) {
                    delta = slack[j];
                    next_column = j;
                }
            }
            for (int j = 0; j <= n; j++) {
                if (used[j]) {
                    row_potential[column_row[j]] += delta;
                    column_potential[j] -= delta;
                } else {
                    slack[j] -= delta;
                }
            }
            column = next_column;
        } while (column_row[column] != 0);
        do {
            int previous = way[column];
            column_row[column] = column_row[previous];
            column = previous;
        } while (column != 0);
    }
    for (int j = 1; j <= n; j++)
        order[column_row[j] - 1] = j - 1;
}

bool is_ordering(const int *order, int n)
{
    std::vector<char> seen(n, 0);
    for (int k = 0; k < n; k++) {
        if (order[k] < 0 || order[k] >= n || seen[order[k]])
            return false;
        seen[order[k]] = 1;
    }
    return true;
}

// The answer of scoring every ordering, into best (which holds the unchanged order on entry).
// Branches are passed over only when every product is finite; the floor is the solver's
// ordering's score, which the best ordering reaches at least.
void search_orderings(Arrange_Buffers *buffers, int n)
{
    Order_Walk walk;
    walk.products = buffers->products.data();
    walk.n = n;
    walk.trial = buffers->trial_order.data();
    walk.best = buffers->best_order.data();
    walk.bounded = true;
    for (int i = 0; i < n * n; i++)
        walk.bounded = walk.bounded && std::isfinite(walk.products[i]);
    if (walk.bounded) {
        solve_assignment(walk.products, n, walk.trial);
        if (is_ordering(walk.trial, n))
            walk.floor = score_order(walk.products, walk.trial, n);
    }
    walk_orderings(&walk, n - 1, 0.0);
}

// The solver's ordering replaces the unchanged one (best_order on entry) only when it scores
// strictly better, so equally good orders (all products 0 among them) keep the maps in place.
void find_best_assignment(Arrange_Buffers *buffers, int n)
{
    const float *products = buffers->products.data();
    int *trial = buffers->trial_order.data();
    int *best = buffers->best_order.data();
    solve_assignment(products, n, trial);
    if (score_order(products, trial, n) > score_order(products, best, n))
        std::copy(trial, trial + n, best);
}

bool is_unchanged_order(const int *order, int n)
{
    for (int k = 0; k < n; k++)
        if (order[k] != k)
            return false;
    return true;
}

float squared_difference(const float *templates, const float *maps, int n, int channels)
{
    float error = 0.0f;
    for (int i = 0; i < n * channels; i++) {
        float difference = templates[i] - maps[i];
        error += difference * difference;
    }
    return error;
}

// A record that cannot hold n maps of `channels` values would be written past: a fault of the
// caller, ended here rather than left to corrupt memory.
void check_buffers(const Arrange_Buffers *buffers, int n, int channels)
{
    if (buffers && n >= 1 && channels >= 1 && n <= buffers->nmax && channels <= buffers->channels) {
        const size_t nmax = static_cast<size_t>(buffers->nmax);
        if (buffers->trial_order.size() >= nmax && buffers->best_order.size() >= nmax &&
            buffers->map_copy.size() >= nmax * static_cast<size_t>(buffers->channels) &&
            buffers->products.size() >= nmax * nmax)
            return;
    }
    Exit_With_Error(Format_Text(UNFIT_BUFFERS, n, channels, buffers ? buffers->nmax : 0,
                                buffers ? buffers->channels : 0)
                        .c_str());
}

}  // namespace

void Alloc_Arrange_Buffers(Arrange_Buffers *buffers, int nmax, int channels)
{
    buffers->nmax = nmax > 0 ? nmax : 0;
    buffers->channels = channels > 0 ? channels : 0;
    const size_t maps = static_cast<size_t>(buffers->nmax);
    Allocate_Or_Exit(&buffers->trial_order, maps, "P");
    Allocate_Or_Exit(&buffers->best_order, maps, "PO");
    Allocate_Or_Exit(&buffers->map_copy, maps * static_cast<size_t>(buffers->channels),
                     "Temporary map array");
    Allocate_Or_Exit(&buffers->products, maps * maps, "Temporary map array");
}

int Arrange_Maps(Arrange_Buffers *buffers, const float *templates, float *maps, int n, int channels,
                 float *squared_error)
{
    check_buffers(buffers, n, channels);
    int *best_order = buffers->best_order.data();
    float *products = buffers->products.data();
    float *map_copy = buffers->map_copy.data();
    // Every call starts from the unchanged order, so a call in which no ordering scores above
    // 0 keeps the maps in place instead of inheriting an earlier call's ordering.
    for (int k = 0; k < n; k++)
        best_order[k] = k;

    for (int k = 0; k < n; k++)
        for (int i = 0; i < n; i++)
            products[k * n + i] = std::fabs(
                Compute_Mean_Product(templates + k * channels, maps + i * channels, channels));

    if (n <= LARGEST_SEARCHED)
        search_orderings(buffers, n);
    else
        find_best_assignment(buffers, n);

    std::copy(maps, maps + n * channels, map_copy);
    for (int m = 0; m < n; m++) {
        const float *source = map_copy + best_order[m] * channels;
        bool negate = Compute_Mean_Product(templates + m * channels, source, channels) < 0.0f;
        for (int c = 0; c < channels; c++)
            maps[m * channels + c] = negate ? -source[c] : source[c];
    }
    *squared_error = squared_difference(templates, maps, n, channels);
    return is_unchanged_order(best_order, n) ? 0 : 1;
}
