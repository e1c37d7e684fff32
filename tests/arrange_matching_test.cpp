// Map-order matching: the edge cases of the ordering search, the search against a literal
// search over all n^n digit strings and against the full enumeration of the n! orderings, the
// work buffers' check, and the assignment solver against exhaustive optima.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/mapstats.h"
#include "programs/arrange/matching.h"

namespace {

using Maps = std::vector<float>;

constexpr int CHANNELS = 5;

// A record of work buffers for up to nmax maps.
Arrange_Buffers buffers_for(int nmax, int channels)
{
    Arrange_Buffers buffers;
    Alloc_Arrange_Buffers(&buffers, nmax, channels);
    return buffers;
}

Maps random_maps(std::mt19937 &random, int n, int channels)
{
    std::normal_distribution<float> normal(0.0f, 1.0f);
    Maps maps(static_cast<size_t>(n) * channels);
    for (float &v : maps)
        v = normal(random);
    return maps;
}

// Puts map best[m] at position m, negated when its mean product with template m is below 0, as
// the matching does; the squared error and 1 when the order changed.
int arrange_by(const std::vector<int> &best, const float *templates, float *maps, int n,
               int channels, float *squared_error)
{
    *squared_error = 0.0f;
    bool unchanged = true;
    for (int k = 0; k < n; k++)
        unchanged = unchanged && best[k] == k;
    std::vector<float> copy(maps, maps + n * channels);
    for (int m = 0; m < n; m++) {
        const float *source = copy.data() + best[m] * channels;
        bool negate = Compute_Mean_Product(templates + m * channels, source, channels) < 0;
        for (int c = 0; c < channels; c++)
            maps[m * channels + c] = negate ? source[c] * -1.0f : source[c];
    }
    for (int i = 0; i < n * channels; i++)
        *squared_error += (templates[i] - maps[i]) * (templates[i] - maps[i]);
    return unchanged ? 0 : 1;
}

// The search in its plain form: every base-n digit string with digit 0 the
// least significant, strings with a repeated digit skipped, every product computed afresh,
// only a strictly higher score replacing the best, which starts at 0 and the unchanged order.
int literal_arrange(const float *templates, float *maps, int n, int channels, float *squared_error)
{
    std::vector<int> trial(n), best(n);
    for (int k = 0; k < n; k++)
        best[k] = k;
    long long strings = 1;
    for (int k = 0; k < n; k++)
        strings *= n;
    float best_score = 0.0f;
    for (long long j = 0; j < strings; j++) {
        long long rest = j;
        for (int k = 0; k < n; k++) {
            trial[k] = static_cast<int>(rest % n);
            rest /= n;
        }
        bool repeated = false;
        for (int a = 0; a < n && !repeated; a++)
            for (int b = a + 1; b < n; b++)
                if (trial[a] == trial[b]) {
                    repeated = true;
                    break;
                }
        if (repeated)
            continue;
        float sum = 0.0f;
        for (int k = 0; k < n; k++)
            sum += std::fabs(Compute_Mean_Product(templates + k * channels,
                                                  maps + trial[k] * channels, channels));
        float score = sum / n;
        if (score > best_score) {
            best_score = score;
            best = trial;
        }
    }
    return arrange_by(best, templates, maps, n, channels, squared_error);
}

// The full enumeration: every ordering scored from a table of the products, in the sequence
// of the digit strings (the lexicographic order of the reversed array, from n-1, ..., 0 to the
// unchanged order), only a strictly higher score replacing the best, which starts at 0 and the
// unchanged order.
int enumerated_arrange(const float *templates, float *maps, int n, int channels,
                       float *squared_error)
{
    std::vector<float> table(static_cast<size_t>(n) * n);
    for (int k = 0; k < n; k++)
        for (int i = 0; i < n; i++)
            table[k * n + i] = std::fabs(
                Compute_Mean_Product(templates + k * channels, maps + i * channels, channels));
    std::vector<int> trial(n), best(n);
    for (int k = 0; k < n; k++) {
        trial[k] = n - 1 - k;
        best[k] = k;
    }
    float best_score = 0.0f;
    do {
        float sum = 0.0f;
        for (int k = 0; k < n; k++)
            sum += table[k * n + trial[k]];
        float score = sum / n;
        if (score > best_score) {
            best_score = score;
            best = trial;
        }
    } while (std::next_permutation(trial.rbegin(), trial.rend()));
    return arrange_by(best, templates, maps, n, channels, squared_error);
}

// Sum over positions of |mean product(template k, arranged map k)|, in double.
double objective(const Maps &templates, const Maps &maps, int n, int channels)
{
    double sum = 0;
    for (int k = 0; k < n; k++)
        sum += std::fabs(
            Compute_Mean_Product(&templates[k * channels], &maps[k * channels], channels));
    return sum;
}

// Best total of an assignment over subsets of maps (exact, 2^n * n steps).
double best_objective(const Maps &templates, const Maps &maps, int n, int channels)
{
    std::vector<double> table(static_cast<size_t>(n) * n);
    for (int k = 0; k < n; k++)
        for (int i = 0; i < n; i++)
            table[k * n + i] = std::fabs(
                Compute_Mean_Product(&templates[k * channels], &maps[i * channels], channels));
    std::vector<double> best(size_t(1) << n, -1.0);
    best[0] = 0.0;
    for (unsigned mask = 1; mask < (1u << n); mask++) {
        int position = __builtin_popcount(mask) - 1;
        for (int i = 0; i < n; i++)
            if (mask & (1u << i))
                best[mask] =
                    std::max(best[mask], best[mask & ~(1u << i)] + table[position * n + i]);
    }
    return best[(size_t(1) << n) - 1];
}

// Every arranged map is plus or minus a different one of the original maps.
void expect_signed_permutation(const Maps &original, const Maps &arranged, int n, int channels)
{
    std::vector<bool> used(n, false);
    for (int m = 0; m < n; m++) {
        int found = -1;
        for (int i = 0; i < n && found < 0; i++) {
            bool plus = true, minus = true;
            for (int c = 0; c < channels; c++) {
                plus = plus && arranged[m * channels + c] == original[i * channels + c];
                minus = minus && arranged[m * channels + c] == -original[i * channels + c];
            }
            if ((plus || minus) && !used[i])
                found = i;
        }
        ASSERT_GE(found, 0) << "arranged map " << m;
        used[found] = true;
    }
}

TEST(ArrangeMaps, IdenticalMapsStayAndGiveThePlainDifference)
{
    Arrange_Buffers buffers = buffers_for(4, 3);
    Maps templates = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    Maps maps = {1.5f, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0.5f};
    Maps before = maps;
    float error = -1;
    EXPECT_EQ(Arrange_Maps(&buffers, templates.data(), maps.data(), 4, 3, &error), 0);
    EXPECT_EQ(maps, before);
    EXPECT_FLOAT_EQ(error, 0.25f + 0.25f);
}

TEST(ArrangeMaps, ReversedSignsAloneNegateExactlyThoseMaps)
{
    Arrange_Buffers buffers = buffers_for(3, 3);
    Maps templates = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Maps maps = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    float error = -1;
    EXPECT_EQ(Arrange_Maps(&buffers, templates.data(), maps.data(), 3, 3, &error), 0);
    EXPECT_EQ(maps, templates);
    EXPECT_EQ(error, 0.0f);
}

// Maps that are the templates shuffled, every other one negated, come back in the templates'
// order and sign with no error, through the search of the orderings (6 maps) and the
// assignment solver (20); arranged already, a second call keeps the order.
TEST(ArrangeMaps, RecoversAKnownPermutationWithSigns)
{
    struct Case {
        int n, channels;
        unsigned seed;
    } cases[] = {{6, CHANNELS, 7}, {20, 30, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        std::mt19937 random(c.seed);
        Maps templates = random_maps(random, c.n, c.channels);
        std::vector<int> source(c.n);  // file map i is template source[i]
        for (int i = 0; i < c.n; i++)
            source[i] = i;
        std::shuffle(source.begin(), source.end(), random);
        Maps maps(templates.size());
        for (int i = 0; i < c.n; i++)
            for (int k = 0; k < c.channels; k++)
                maps[i * c.channels + k] =
                    (i % 2 ? -1.0f : 1.0f) * templates[source[i] * c.channels + k];
        Arrange_Buffers buffers = buffers_for(c.n, c.channels);
        float error = -1;
        EXPECT_EQ(Arrange_Maps(&buffers, templates.data(), maps.data(), c.n, c.channels, &error),
                  1);
        EXPECT_EQ(maps, templates);
        EXPECT_EQ(error, 0.0f);
        EXPECT_EQ(Arrange_Maps(&buffers, templates.data(), maps.data(), c.n, c.channels, &error),
                  0);
        EXPECT_EQ(maps, templates);
    }
}

TEST(ArrangeMaps, TwoMapTieTakesTheSwappedOrderMetFirst)
{
    Arrange_Buffers buffers = buffers_for(2, 2);
    Maps templates = {1, 0, 0, 1};
    Maps maps = {1, 1, 1, -1};  // every product is +-0.5: both orders score 0.5
    float error = -1;
    EXPECT_EQ(Arrange_Maps(&buffers, templates.data(), maps.data(), 2, 2, &error), 1);
    EXPECT_EQ(maps, (Maps{1, -1, 1, 1}));
    EXPECT_FLOAT_EQ(error, 0 + 1 + 1 + 0);
}

TEST(ArrangeMaps, SingleMapIsNegatedOnlyWhenItsProductIsNegative)
{
    Arrange_Buffers buffers = buffers_for(1, 3);
    Maps templates = {1, 2, 3};
    Maps maps = {-1, -2, -2};
    float error = -1;
    EXPECT_EQ(Arrange_Maps(&buffers, templates.data(), maps.data(), 1, 3, &error), 0);
    EXPECT_EQ(maps, (Maps{1, 2, 2}));
    EXPECT_FLOAT_EQ(error, 1.0f);
    Maps orthogonal = {3, 0, -1};  // product exactly 0: sign kept
    EXPECT_EQ(Arrange_Maps(&buffers, templates.data(), orthogonal.data(), 1, 3, &error), 0);
    EXPECT_EQ(orthogonal, (Maps{3, 0, -1}));
}

// Fault: the best ordering was kept from one call to the next, so a call in which nothing
// scored above 0 reordered the maps by an earlier call's result.
TEST(ArrangeMaps, NothingAboveZeroKeepsTheMapsInPlaceAfterAnEarlierReorder)
{
    for (int n : {3, 12}) {
        Arrange_Buffers buffers = buffers_for(n, 2);
        Maps templates(2 * n, 0.0f), maps(2 * n, 0.0f);
        for (int k = 0; k < n; k++) {
            templates[2 * k] = static_cast<float>(k + 1);
            maps[2 * ((k + 1) % n)] = static_cast<float>(k + 1);  // a rotation
        }
        float error = -1;
        ASSERT_EQ(Arrange_Maps(&buffers, templates.data(), maps.data(), n, 2, &error), 1) << n;
        Maps zero_templates(2 * n, 0.0f);
        Maps distinct(2 * n);
        for (int i = 0; i < 2 * n; i++)
            distinct[i] = static_cast<float>(i + 1);
        Maps before = distinct;
        EXPECT_EQ(Arrange_Maps(&buffers, zero_templates.data(), distinct.data(), n, 2, &error), 0)
            << n;
        EXPECT_EQ(distinct, before) << n;
    }
}

// Fault: the search over n^n digit strings cannot finish for the sizes the suite allows; the
// search through the n! orderings must give the literal search's result bit for bit.
TEST(ArrangeMaps, OrderSearchMatchesTheLiteralSearchBitForBit)
{
    std::mt19937 random(2024);
    Arrange_Buffers buffers = buffers_for(6, CHANNELS);
    for (int n = 1; n <= 6; n++) {
        for (int trial = 0; trial < 12; trial++) {
            Maps templates = random_maps(random, n, CHANNELS);
            Maps maps = random_maps(random, n, CHANNELS);
            // Some trials with repeated and negated maps, so that scores tie exactly.
            if (trial % 3 == 1 && n > 1)
                for (int c = 0; c < CHANNELS; c++)
                    maps[(n - 1) * CHANNELS + c] = -maps[c];
            if (trial % 3 == 2 && n > 1)
                for (int c = 0; c < CHANNELS; c++)
                    templates[(n - 1) * CHANNELS + c] = templates[c];
            Maps expected = maps;
            float expected_error = -1, error = -2;
            int expected_result =
                literal_arrange(templates.data(), expected.data(), n, CHANNELS, &expected_error);
            int result = Arrange_Maps(&buffers, templates.data(), maps.data(), n, CHANNELS, &error);
            EXPECT_EQ(result, expected_result) << "n " << n << " trial " << trial;
            EXPECT_EQ(std::memcmp(maps.data(), expected.data(), maps.size() * sizeof(float)), 0)
                << "n " << n << " trial " << trial;
            EXPECT_EQ(std::memcmp(&error, &expected_error, sizeof error), 0)
                << "n " << n << " trial " << trial;
        }
    }
}

// Near-ties a few units in the last place apart, where the order of the additions and the
// rounding of sum / n decide which ordering wins.
TEST(ArrangeMaps, OrderSearchMatchesTheLiteralSearchOnNearTies)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> units(0, 6);
    Arrange_Buffers buffers = buffers_for(4, 1);
    for (int n = 3; n <= 4; n++) {
        for (int trial = 0; trial < 3000; trial++) {
            Maps templates(n), maps(n);
            for (int i = 0; i < n; i++) {
                templates[i] = 1.0f + units(random) * 0x1p-23f;
                maps[i] = (trial % 2 ? -1.0f : 1.0f) * (1.0f + units(random) * 0x1p-23f);
            }
            Maps expected = maps;
            float expected_error = -1, error = -2;
            int expected_result =
                literal_arrange(templates.data(), expected.data(), n, 1, &expected_error);
            int result = Arrange_Maps(&buffers, templates.data(), maps.data(), n, 1, &error);
            ASSERT_EQ(result, expected_result) << "n " << n << " trial " << trial;
            ASSERT_EQ(std::memcmp(maps.data(), expected.data(), maps.size() * sizeof(float)), 0)
                << "n " << n << " trial " << trial;
            ASSERT_EQ(std::memcmp(&error, &expected_error, sizeof error), 0);
        }
    }
}

// The kinds of case the pruned search must decide as the full enumeration does: random maps,
// maps that are the templates shuffled with signs and a little noise (most branches passed
// over), exact ties (repeated and negated maps, repeated templates, all maps alike) and
// near-ties a few units in the last place apart, where only a bound that allows for the
// rounding of the 4-byte sums keeps the ordering that rounding makes the best, ties among
// subnormal products, whose bound no margin can lift above the tied score, and products whose
// sums overflow.
enum Case_Kind { RANDOM, SHUFFLED, REPEATED, ALIKE, NEAR_TIES, SUBNORMAL, HUGE };

void make_case(Case_Kind kind, int n, std::mt19937 &random, Maps *templates, Maps *maps,
               int *channels)
{
    *channels = kind == NEAR_TIES || kind == SUBNORMAL || kind == HUGE ? 1 : CHANNELS;
    const int ch = *channels;
    *templates = random_maps(random, n, ch);
    *maps = random_maps(random, n, ch);
    if (kind == SHUFFLED) {
        std::vector<int> source(n);
        for (int i = 0; i < n; i++)
            source[i] = i;
        std::shuffle(source.begin(), source.end(), random);
        std::normal_distribution<float> noise(0.0f, 0.05f);
        for (int i = 0; i < n; i++)
            for (int c = 0; c < ch; c++)
                (*maps)[i * ch + c] =
                    (random() % 2 ? -1.0f : 1.0f) * (*templates)[source[i] * ch + c] +
                    noise(random);
    } else if (kind == REPEATED) {
        for (int c = 0; c < ch; c++) {
            (*maps)[(n - 1) * ch + c] = -(*maps)[c];
            (*templates)[(n - 1) * ch + c] = (*templates)[c];
        }
    } else if (kind == ALIKE) {
        for (int i = 1; i < n; i++)
            for (int c = 0; c < ch; c++)
                (*maps)[i * ch + c] = (*maps)[c];
    } else if (kind == NEAR_TIES) {
        std::uniform_int_distribution<int> units(0, 6);
        for (int i = 0; i < n; i++) {
            (*templates)[i] = 1.0f + units(random) * 0x1p-23f;
            (*maps)[i] = (random() % 2 ? -1.0f : 1.0f) * (1.0f + units(random) * 0x1p-23f);
        }
    } else if (kind == SUBNORMAL) {  // products of a few units of 2^-149
        std::uniform_int_distribution<int> units(1, 2);
        for (int i = 0; i < n; i++) {
            (*templates)[i] = units(random) * 0x1p-75f;
            (*maps)[i] = units(random) * 0x1p-74f;
        }
    } else if (kind == HUGE) {  // products near 2^126: sums of two or more may be infinite
        std::uniform_int_distribution<int> units(8, 12);
        for (int i = 0; i < n; i++) {
            (*templates)[i] = units(random) * 0x1p60f;
            (*maps)[i] = (random() % 2 ? -1.0f : 1.0f) * units(random) * 0x1p60f;
        }
    }
}

// Fault guarded: a search that passes over branches must still choose what scoring every
// ordering chooses (the first of the highest 4-byte score), so a bound that rounding can make
// too low, or a tie let go, changes the files' order.
TEST(ArrangeMaps, PrunedSearchMatchesTheFullEnumerationBitForBit)
{
    std::mt19937 random(31);
    Arrange_Buffers buffers = buffers_for(9, CHANNELS);
    for (int n = 2; n <= 9; n++) {
        const int trials = n <= 5 ? 200 : n == 6 ? 60 : n == 7 ? 12 : n == 8 ? 3 : 1;
        for (Case_Kind kind : {RANDOM, SHUFFLED, REPEATED, ALIKE, NEAR_TIES, SUBNORMAL, HUGE}) {
            for (int trial = 0; trial < trials; trial++) {
                Maps templates, maps;
                int ch = 0;
                make_case(kind, n, random, &templates, &maps, &ch);
                Maps expected = maps;
                float expected_error = -1, error = -2;
                int expected_result =
                    enumerated_arrange(templates.data(), expected.data(), n, ch, &expected_error);
                int result = Arrange_Maps(&buffers, templates.data(), maps.data(), n, ch, &error);
                ASSERT_EQ(result, expected_result)
                    << "n " << n << " kind " << kind << " trial " << trial;
                ASSERT_EQ(std::memcmp(maps.data(), expected.data(), maps.size() * sizeof(float)), 0)
                    << "n " << n << " kind " << kind << " trial " << trial;
                ASSERT_EQ(std::memcmp(&error, &expected_error, sizeof error), 0)
                    << "n " << n << " kind " << kind << " trial " << trial;
            }
        }
    }
}

// Fault guarded: the work buffers were per thread and set up by two separate calls, so a
// thread that had not set them up wrote through a null pointer, and more maps than they were
// sized for wrote past them. A record that does not fit the call now ends the program.
TEST(ArrangeMaps, WorkBuffersThatDoNotFitTheCallEndTheProgram)
{
    Arrange_Buffers never_allocated;
    Arrange_Buffers three_of_five = buffers_for(3, 5);
    struct Case {
        Arrange_Buffers *buffers;
        int n, channels;
        const char *message;
    } cases[] = {
        {&never_allocated, 2, 5,
         "Map-order matching of 2 maps of 5 channels in work buffers for 0 maps of 0 channels"},
        {&three_of_five, 4, 5,
         "Map-order matching of 4 maps of 5 channels in work buffers for 3 maps of 5 channels"},
        {&three_of_five, 3, 6,
         "Map-order matching of 3 maps of 6 channels in work buffers for 3 maps of 5 channels"},
        {nullptr, 2, 5,
         "Map-order matching of 2 maps of 5 channels in work buffers for 0 maps of 0 channels"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Maps templates(static_cast<size_t>(c.n) * c.channels, 1.0f), maps = templates;
        float error = 0;
        EXPECT_EXIT(Arrange_Maps(c.buffers, templates.data(), maps.data(), c.n, c.channels, &error),
                    ::testing::ExitedWithCode(1), c.message);
    }
}

TEST(ArrangeMaps, AssignmentSolverReachesTheExhaustiveOptimum)
{
    std::mt19937 random(99);
    for (int n : {10, 12, 20}) {
        Arrange_Buffers buffers = buffers_for(n, CHANNELS);
        for (int trial = 0; trial < 3; trial++) {
            Maps templates = random_maps(random, n, CHANNELS);
            Maps maps = random_maps(random, n, CHANNELS);
            double optimum = best_objective(templates, maps, n, CHANNELS);
            Maps original = maps;
            float error = -1;
            Arrange_Maps(&buffers, templates.data(), maps.data(), n, CHANNELS, &error);
            expect_signed_permutation(original, maps, n, CHANNELS);
            EXPECT_NEAR(objective(templates, maps, n, CHANNELS), optimum, 1e-5 * optimum)
                << "n " << n << " trial " << trial;
            for (int k = 0; k < n; k++)  // every map turned to agree with its template
                EXPECT_GE(
                    Compute_Mean_Product(&templates[k * CHANNELS], &maps[k * CHANNELS], CHANNELS),
                    0.0f);
        }
    }
}

}  // namespace
