// Map-order matching of ZOBE_A: the ordering of a file's maps that fits the templates best.
//
// Owns the work buffers trial_order, best_order and map_copy, one set per thread (files are
// matched side by side), allocated once per thread and never freed.
// An ordering's score is the mean over positions k of |mean product(template k, map at k)|,
// summed k = 0, 1, ... in a 4-byte real. Up to 9 maps every ordering is scored in the sequence
// of the base-n digit strings (trial_order[0] the least significant digit), so the earliest of
// equal scores wins and the unchanged order comes last; the products come from a table built
// once per call, which leaves every score bit for bit as a direct evaluation gives it.
// From 10 maps on n! is out of reach and an O(n^3) assignment solver gives the best ordering.
#include "programs/arrange/matching.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <vector>

#include "core/exits.h"
#include "core/mapstats.h"

namespace {

// The sizes Alloc_Arrange_Buffers asked for, and the work buffers of this thread.
int buffer_maps = 0;
int buffer_channels = 0;
thread_local std::vector<int> trial_order_buffer;  // entry k: the file map put at template k
thread_local std::vector<int> best_order_buffer;   // the best ordering of the current call
thread_local std::vector<float> map_copy_buffer;   // the file's maps while they are reordered
thread_local int *trial_order = nullptr;
thread_local int *best_order = nullptr;
thread_local float *map_copy = nullptr;

// Largest solution scored by trying every ordering (9! = 362,880 orderings).
constexpr int LARGEST_ENUMERATED = 9;

// An ordering's score: its products added in position order, then divided by n,
// all in 4-byte reals. abs_products is the n x n table of |mean product(template k, map i)|
// at k * n + i.
float score_order(const float *abs_products, const int *order, int n)
{
    float sum = 0.0f;
    for (int k = 0; k < n; k++)
        sum += abs_products[k * n + order[k]];
    return sum / n;
}

// Scores every ordering in the sequence of the digit strings. Reading trial_order from its last
// entry to its first gives the digits from the most significant one, so that sequence is the
// lexicographic order of the reversed array: it starts at n-1, ..., 1, 0 and ends with the
// unchanged order. Only a strictly higher score replaces the best.
void enumerate_orderings(const float *abs_products, int n)
{
    for (int k = 0; k < n; k++)
        trial_order[k] = n - 1 - k;
    std::reverse_iterator<int *> first(trial_order + n);
    std::reverse_iterator<int *> last(trial_order);
    float best_score = 0.0f;
    do {
        float score = score_order(abs_products, trial_order, n);
        if (score > best_score) {
            best_score = score;
            std::copy(trial_order, trial_order + n, best_order);
        }
    } while (std::next_permutation(first, last));
}

// Hungarian method with row and column potentials (rows: templates, columns: maps), minimising
// the negated products; O(n^3). Leaves the assignment in trial_order.
void solve_assignment(const float *abs_products, int n)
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
        trial_order[column_row[j] - 1] = j - 1;
}

// The solver's ordering replaces the unchanged one (best_order on entry) only when it scores
// strictly better, so equally good orders (all products 0 among them) keep the maps in place.
void find_best_assignment(const float *abs_products, int n)
{
    solve_assignment(abs_products, n);
    if (score_order(abs_products, trial_order, n) > score_order(abs_products, best_order, n))
        std::copy(trial_order, trial_order + n, best_order);
}

bool is_unchanged_order(int n)
{
    for (int k = 0; k < n; k++)
        if (best_order[k] != k)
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

template <typename T>
T *allocate_or_exit(std::vector<T> *buffer, size_t count, const char *label)
{
    try {
        buffer->assign(count > 0 ? count : 1, T());
    } catch (const std::exception &) {
        Exit_No_Memory_For(label);
    }
    return buffer->data();
}

}  // namespace

void Alloc_Arrange_Buffers(int nmax, int channels)
{
    buffer_maps = nmax > 0 ? nmax : 0;
    buffer_channels = channels > 0 ? channels : 0;
    size_t maps = static_cast<size_t>(buffer_maps);
    size_t values = maps * static_cast<size_t>(buffer_channels);
    trial_order = allocate_or_exit(&trial_order_buffer, maps, "P");
    best_order = allocate_or_exit(&best_order_buffer, maps, "PO");
    map_copy = allocate_or_exit(&map_copy_buffer, values, "Temporary map array");
}

int Prepare_Arrange_Thread()
{
    if (trial_order && trial_order_buffer.size() >= (size_t)std::max(buffer_maps, 1) &&
        map_copy_buffer.size() >= (size_t)buffer_maps * buffer_channels)
        return RESULT_OK;
    try {
        size_t maps = static_cast<size_t>(std::max(buffer_maps, 1));
        trial_order_buffer.assign(maps, 0);
        best_order_buffer.assign(maps, 0);
        map_copy_buffer.assign(std::max<size_t>(maps * buffer_channels, 1), 0.0f);
    } catch (const std::exception &) {
        return RESULT_NO_MEMORY;
    }
    trial_order = trial_order_buffer.data();
    best_order = best_order_buffer.data();
    map_copy = map_copy_buffer.data();
    return RESULT_OK;
}

int Arrange_Maps(const float *templates, float *maps, int n, int channels, float *squared_error)
{
    // Every call starts from the unchanged order, so a call in which no ordering scores above
    // 0 keeps the maps in place instead of inheriting an earlier call's ordering.
    for (int k = 0; k < n; k++)
        best_order[k] = k;

    std::vector<float> abs_products(static_cast<size_t>(n) * n);
    for (int k = 0; k < n; k++)
        for (int i = 0; i < n; i++)
            abs_products[k * n + i] = std::fabs(
                Compute_Mean_Product(templates + k * channels, maps + i * channels, channels));

    if (n <= LARGEST_ENUMERATED)
        enumerate_orderings(abs_products.data(), n);
    else
        find_best_assignment(abs_products.data(), n);

    std::copy(maps, maps + n * channels, map_copy);
    for (int m = 0; m < n; m++) {
        const float *source = map_copy + best_order[m] * channels;
        bool negate = Compute_Mean_Product(templates + m * channels, source, channels) < 0.0f;
        for (int c = 0; c < channels; c++)
            maps[m * channels + c] = negate ? -source[c] : source[c];
    }
    *squared_error = squared_difference(templates, maps, n, channels);
    return is_unchanged_order(n) ? 0 : 1;
}
