// Map-order matching of ZOBE_A: the ordering of a file's maps that fits the templates best.
//
// Owns nothing: works in the caller's Arrange_Buffers, one record per thread.
// An ordering's score is the mean over positions k of |mean product(template k, map at k)|,
// summed k = 0, 1, ... in a 4-byte real. Up to 9 maps every ordering is scored in the sequence
// of the base-n digit strings (trial_order[0] the least significant digit), so the earliest of
// equal scores wins and the unchanged order comes last; the products come from a table built
// once per call, which leaves every score bit for bit as a direct evaluation gives it.
// From 10 maps on n! is out of reach and an O(n^3) assignment solver gives the best ordering.
#include "programs/arrange/matching.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <vector>

#include "core/alloc.h"
#include "core/exits.h"
#include "core/mapstats.h"

namespace {

const char UNFIT_BUFFERS[] =
    "Map-order matching of %i maps of %i channels in work buffers for %i maps of %i channels";

// Largest solution searched through the orderings (9! = 362,880 of them).
constexpr int LARGEST_ENUMERATED = 9;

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

// Scores every ordering in the sequence of the digit strings. Reading trial_order from its last
// entry to its first gives the digits from the most significant one, so that sequence is the
// lexicographic order of the reversed array: it starts at n-1, ..., 1, 0 and ends with the
// unchanged order. Only a strictly higher score replaces the best.
void enumerate_orderings(Arrange_Buffers *buffers, int n)
{
    const float *products = buffers->products.data();
    int *trial_order = buffers->trial_order.data();
    int *best_order = buffers->best_order.data();
    for (int k = 0; k < n; k++)
        trial_order[k] = n - 1 - k;
    std::reverse_iterator<int *> first(trial_order + n);
    std::reverse_iterator<int *> last(trial_order);
    float best_score = 0.0f;
    do {
        float score = score_order(products, trial_order, n);
        if (score > best_score) {
            best_score = score;
            std::copy(trial_order, trial_order + n, best_order);
        }
    } while (std::next_permutation(first, last));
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
    char message[sizeof UNFIT_BUFFERS + 64];
    std::snprintf(message, sizeof message, UNFIT_BUFFERS, n, channels, buffers ? buffers->nmax : 0,
                  buffers ? buffers->channels : 0);
    Exit_With_Error(message);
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

    if (n <= LARGEST_ENUMERATED)
        enumerate_orderings(buffers, n);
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
