// Tests of ZOBE_M's clustering run: the run and the assignment kernel's tie rule against
// straightforward references at every kernel level, recovery of planted maps, polarity, and the
// mends that make every run end with a sound fit. An alarm ends a run that never ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "clustering_reference.h"
#include "core/pca.h"
#include "core/system.h"
#include "map_text.h"
#include "programs/common/mapfit.h"
#include "programs/common/random.h"
#include "programs/model/clustering.h"
#include "programs/model/clustering_internal.h"
#include "programs/model/model_driver.h"
#include "test_alarm.h"

namespace {

using Frames = std::vector<float>;

// What a driver gives a run: the polarity, the mean GFP of the frames, the frames laid out and
// a work area; no report (display off). The suite's generator gives the seeds.
struct Run_Setup {
    Clustering_Setup run;
    Clustering_Frames frames;
    Clustering_Work_Ptr work;
};

// data must outlive the setup.
Run_Setup make_setup(const Frames &data, int n, int ch, int polarity)
{
    Run_Setup s;
    float sum = 0;
    for (int t = 0; t < n; ++t)
        sum += Compute_Map_Fit(&data[(size_t)t * ch], &data[(size_t)t * ch], ch, polarity);
    s.run.polarity = polarity;
    s.run.mean_gfp = sum / ((float)ch * n);
    Prepare_Clustering_Frames(&s.frames, data.data(), n, ch);
    s.work = Create_Clustering_Work(s.frames, MAX_MAPS);
    return s;
}

Clustering_Result run(Run_Setup *s, Frames *maps, int k, std::vector<int> *labels,
                      std::vector<int> *old)
{
    return Run_Clustering(s->run, s->frames, s->work.get(), maps->data(), k, labels->data(),
                          old->data());
}

// Random maps of GFP 1.
Frames random_maps(int k, int ch, std::mt19937 *rng)
{
    std::normal_distribution<float> normal;
    Frames maps((size_t)k * ch);
    for (float &v : maps)
        v = normal(*rng);
    for (int j = 0; j < k; ++j)
        Normalize_Map_Gfp(&maps[(size_t)j * ch], ch);
    return maps;
}

// n frames, each a planted map (chosen in turn) times a random amplitude of random sign plus
// noise of the given standard deviation.
Frames planted_frames(const Frames &maps, int k, int ch, int n, float noise, std::mt19937 *rng)
{
    std::normal_distribution<float> normal;
    std::uniform_real_distribution<float> amplitude(1.0f, 3.0f);
    Frames data((size_t)n * ch);
    for (int t = 0; t < n; ++t) {
        float a = amplitude(*rng) * ((*rng)() % 2 ? 1.0f : -1.0f);
        const float *m = &maps[(size_t)(t % k) * ch];
        for (int c = 0; c < ch; ++c)
            data[(size_t)t * ch + c] = a * m[c] + noise * normal(*rng);
    }
    return data;
}

// The algorithm written plainly: every class accumulated with Add_Pca_Map and
// decomposed with Compute_First_Component in every iteration, the fit summed frame by frame.
float reference_run(const Frames &data, float *maps, int k, int ch, int n, int *labels)
{
    std::vector<int> old(n);
    std::vector<Pca_State> pca(k);
    for (Pca_State &p : pca)
        Create_Pca(&p, ch);
    float fit = 0;
restart:
    for (int t = 0; t < n; ++t) {
        old[t] = 255;
        labels[t] = 0;
    }
    for (int j = 0; j < k; ++j) {
        int t = Get_Random_Index(n);
        float g = Compute_Map_Gfp(&data[(size_t)t * ch], ch);
        for (int c = 0; c < ch; ++c)
            maps[j * ch + c] = data[(size_t)t * ch + c] / g;
    }
    while (zobe_test::Count_Changes(old.data(), labels, n) > 0) {
        for (Pca_State &p : pca)
            Clear_Pca(&p);
        float fit_sum = 0;
        for (int t = 0; t < n; ++t) {
            const float *x = &data[(size_t)t * ch];
            old[t] = labels[t];
            labels[t] = zobe_test::Find_Best_Map(x, maps, k, ch, 0);
            Add_Pca_Map(&pca[labels[t]], x);
            fit_sum += Compute_Map_Fit(x, maps + labels[t] * ch, ch, 0);
        }
        fit = fit_sum / (ch * n);
        for (int j = 0; j < k; ++j) {
            if (!Compute_First_Component(&pca[j]))
                goto restart;
            const float *v = pca[j].eigvec.data();
            float g = Compute_Map_Gfp(v, ch);
            for (int c = 0; c < ch; ++c)
                maps[j * ch + c] = v[c] / g;
        }
    }
    return fit;
}

// Best |r| per planted map over the matchings of result maps to planted maps (k <= 7).
std::vector<double> matched_correlations(const Frames &planted, const float *found, int k, int ch)
{
    std::vector<int> order(k);
    std::iota(order.begin(), order.end(), 0);
    std::vector<double> best;
    double best_total = -1;
    do {
        std::vector<double> r(k);
        double total = 0;
        for (int j = 0; j < k; ++j) {
            r[j] = std::fabs(
                zobe_test::map_correlation(&planted[(size_t)j * ch], found + order[j] * ch, ch));
            total += r[j];
        }
        if (total > best_total) {
            best_total = total;
            best = r;
        }
    } while (std::next_permutation(order.begin(), order.end()));
    return best;
}

// The explained variance of maps on data recomputed from scratch: GFP-weighted mean |r|.
double recomputed_fit(const Frames &data, const float *maps, int k, int ch, int n)
{
    double sum = 0;
    for (int t = 0; t < n; ++t) {
        const float *x = &data[(size_t)t * ch];
        sum += Compute_Map_Fit(x, maps + zobe_test::Find_Best_Map(x, maps, k, ch, 0) * ch, ch, 0);
    }
    return sum / ((double)ch * n);
}

// Uses the kernels of one instruction-set level for a scope, and the best level after it
// (failed assertions included), so that no later test runs on a forced level.
struct Kernel_Level {
    int in_use;
    explicit Kernel_Level(int level) : in_use(clustering_kernels::Use_Kernel_Level(level)) {}
    ~Kernel_Level() { clustering_kernels::Use_Kernel_Level(-1); }
};

// Every instruction-set level of the kernels this processor runs (a machine with AVX-512
// otherwise only ever tests that one).
TEST(ModelClustering, RunEqualsTheStraightforwardAlgorithmAtEveryKernelLevel)
{
    const int ch = 24, n = 900;
    for (int level = clustering_kernels::KERNEL_BASE;
         level <= clustering_kernels::Best_Kernel_Level(); ++level) {
        Kernel_Level forced(level);
        ASSERT_EQ(forced.in_use, level);
        std::mt19937 rng(7);
        // Every way the assignment splits the maps into blocks of 8, 4 and the rest (3, 2, 1).
        for (int k : {2, 7, 9, 15}) {
            Frames planted = random_maps(k, ch, &rng);
            Frames data = planted_frames(planted, k, ch, n, 0.4f, &rng);
            Run_Setup setup = make_setup(data, n, ch, 0);
            Frames fast((size_t)k * ch), slow((size_t)k * ch);
            std::vector<int> labels(n), old(n), reference_labels(n);
            for (unsigned seed = 1; seed <= 4; ++seed) {
                SCOPED_TRACE("level " + std::to_string(level) + " k " + std::to_string(k) +
                             " seed " + std::to_string(seed));
                Set_Random_Seed(seed);
                float fit = run(&setup, &fast, k, &labels, &old).fit;
                Set_Random_Seed(seed);
                float expected =
                    reference_run(data, slow.data(), k, ch, n, reference_labels.data());
                EXPECT_NEAR(fit, expected, 1e-4 * expected);
                EXPECT_EQ(labels, reference_labels);
                for (int j = 0; j < k; ++j) {
                    EXPECT_GT(
                        std::fabs(zobe_test::map_correlation(&fast[j * ch], &slow[j * ch], ch)),
                        0.9999);
                    EXPECT_NEAR(Compute_Map_Gfp(&fast[j * ch], ch), 1.0, 1e-4);
                }
            }
        }
    }
}

// Fault guarded: the assignment kernel must keep Find_Best_Map's rule that the lowest index
// wins a tie, which the random data of the test above never meet. Zero frames (kept with -a)
// tie against every map; repeated maps, some negated, tie every frame between their copies,
// within one block of maps and across blocks. Compared frame by frame at every level.
TEST(ModelClustering, AssignmentTiesGoToTheLowestIndexAtEveryKernelLevel)
{
    const int ch = 5, n = 37;  // three tiles of 16, the last one padded
    std::mt19937 rng(3);
    std::normal_distribution<float> normal;
    Frames data((size_t)n * ch);
    for (float &v : data)
        v = normal(rng);
    for (int t = 0; t < n; t += 4)
        std::fill(&data[(size_t)t * ch], &data[(size_t)(t + 1) * ch], 0.0f);
    Clustering_Frames frames;
    Prepare_Clustering_Frames(&frames, data.data(), n, ch);
    for (int level = clustering_kernels::KERNEL_BASE;
         level <= clustering_kernels::Best_Kernel_Level(); ++level) {
        Kernel_Level forced(level);
        ASSERT_EQ(forced.in_use, level);
        for (int polarity = 0; polarity <= 1; ++polarity) {
            for (int k : {1, 2, 3, 5, 8, 9, 13, 17, (int)MAX_MAPS}) {
                SCOPED_TRACE("level " + std::to_string(level) + " polarity " +
                             std::to_string(polarity) + " k " + std::to_string(k));
                // Map j repeats map j % distinct, negated in every other round.
                const int distinct = (k + 1) / 2;
                Frames base = random_maps(distinct, ch, &rng), maps((size_t)k * ch);
                std::vector<float> maps_t((size_t)ch * clustering_kernels::MAP_LANES, 0.0f);
                std::vector<float> gfp(k);
                for (int j = 0; j < k; ++j) {
                    const float sign = j / distinct % 2 ? -1.0f : 1.0f;
                    for (int c = 0; c < ch; ++c) {
                        maps[(size_t)j * ch + c] = sign * base[(size_t)(j % distinct) * ch + c];
                        maps_t[(size_t)c * clustering_kernels::MAP_LANES + j] =
                            maps[(size_t)j * ch + c];
                    }
                    gfp[j] = Compute_Map_Gfp(&maps[(size_t)j * ch], ch);
                }
                std::vector<int> labels(n, -1), old(n), moved(n);
                clustering_kernels::Assignment result;
                clustering_kernels::assign_frames(frames.tiles.data(), maps_t.data(), gfp.data(), n,
                                                  ch, k, polarity, labels.data(), old.data(),
                                                  moved.data(), &result);
                float fit_sum = 0;
                for (int t = 0; t < n; ++t) {
                    const float *x = &data[(size_t)t * ch];
                    const int best = zobe_test::Find_Best_Map(x, maps.data(), k, ch, polarity);
                    EXPECT_EQ(labels[t], best) << "frame " << t;
                    EXPECT_EQ(old[t], -1);
                    fit_sum += Compute_Map_Fit(x, &maps[(size_t)best * ch], ch, polarity);
                }
                EXPECT_EQ(result.changes, n);
                EXPECT_NEAR(result.fit_sum, fit_sum, 1e-4f * std::fabs(fit_sum) + 1e-5f);
            }
        }
    }
}

// The class's first component is the library's budgeted iteration (core/pca) with the kernel's
// half-matrix product handed in: at every level that product is the plain one up to rounding
// (rows of a padded stride, nothing below the diagonal's vector block read), and the iteration
// reaches the same component with either.
TEST(ModelClustering, ClassComponentIsTheLibraryIterationAtEveryKernelLevel)
{
    const int ch = 37, stride = 48;  // not a multiple of a vector; the kernel's padded rows
    std::mt19937 rng(5);
    std::normal_distribution<float> normal;
    std::vector<float> sum((size_t)ch * ch, 0.0f);
    for (int t = 0; t < 200; ++t) {
        std::vector<float> x(ch);
        for (int c = 0; c < ch; ++c)
            x[c] = normal(rng) + (t % 3 == 0 ? 2.0f * std::sin(0.2f * c) : 0.0f);
        for (int i = 0; i < ch; ++i)
            for (int l = 0; l < ch; ++l)
                sum[(size_t)i * ch + l] += x[i] * x[l];
    }
    std::vector<float> h((size_t)ch * stride, 0.0f);
    for (int i = 0; i < ch; ++i)
        for (int l = i; l < ch; ++l)
            h[(size_t)i * stride + l] =
                l == i ? 0.5f * sum[(size_t)i * ch + i] : sum[(size_t)i * ch + l];
    Half_Matrix plain;
    plain.h = h.data();
    plain.n = ch;
    plain.stride = stride;
    plain.multiply = Multiply_Half_Matrix;
    std::vector<float> v_plain(stride), w(stride);
    int passes = 0;
    ASSERT_EQ(Compute_Half_Matrix_Component(plain, v_plain.data(), w.data(), &passes), RESULT_OK);
    for (int level = clustering_kernels::KERNEL_BASE;
         level <= clustering_kernels::Best_Kernel_Level(); ++level) {
        Kernel_Level forced(level);
        SCOPED_TRACE("level " + std::to_string(level));
        Half_Matrix kernel = plain;
        kernel.multiply = clustering_kernels::multiply_half_matrix;
        std::vector<float> e(stride, 0.0f), by_kernel(stride), by_plain(stride);
        e[3] = 1;
        e[30] = -2;
        kernel.multiply(h.data(), e.data(), by_kernel.data(), ch, stride);
        Multiply_Half_Matrix(h.data(), e.data(), by_plain.data(), ch, stride);
        for (int c = 0; c < stride; ++c)
            EXPECT_NEAR(by_kernel[c], by_plain[c], 1e-5f * (std::fabs(by_plain[c]) + 1)) << c;
        std::vector<float> v(stride);
        int kernel_passes = 0;
        ASSERT_EQ(Compute_Half_Matrix_Component(kernel, v.data(), w.data(), &kernel_passes),
                  RESULT_OK);
        EXPECT_GT(std::fabs(zobe_test::map_correlation(v.data(), v_plain.data(), ch)), 0.99999);
    }
}

// A single run finds the planted maps only from some seeds (about a third for 5 maps); the
// search of 20 runs without improvement makes missing them unlikely (below 1e-4 for 5 maps).
TEST(ModelClustering, EverySolutionSizeRecoversPlantedMaps)
{
    std::mt19937 rng(11);
    const int ch = 32, n = 700;
    Set_Random_Seed(3);
    for (int k = 2; k <= 5; ++k) {
        Frames planted = random_maps(k, ch, &rng);
        Frames data = planted_frames(planted, k, ch, n, 0.5f, &rng);
        Run_Setup setup = make_setup(data, n, ch, 0);
        Frames maps((size_t)k * ch), best((size_t)k * ch);
        std::vector<int> labels(n), old(n);
        Solution_Search search;
        Start_Solution_Search(&search);
        float best_ev = 0;
        while (Search_Wants_Run(search)) {
            Clustering_Result r = run(&setup, &maps, k, &labels, &old);
            best_ev = std::max(best_ev, r.ev);
            if (Record_Run_Fit(&search, r.fit))
                best = maps;
        }
        for (double r : matched_correlations(planted, best.data(), k, ch))
            EXPECT_GT(r, 0.99) << "k " << k;
        for (int j = 0; j < k; ++j)
            EXPECT_NEAR(Compute_Map_Gfp(&best[j * ch], ch), 1.0, 1e-4);
        EXPECT_LE(best_ev, 100.0f);
        EXPECT_GT(best_ev, 70.0f);
    }
}

TEST(ModelClustering, FrameAndItsNegativeShareAClassOnlyWithoutP)
{
    // Maps (1, 1) and (1, -1) at 45 degrees to the axes; frames near (1, 0) and (-1, 0) lean to
    // the first, their negatives too without -p.
    const int ch = 2;
    Frames data;
    for (int i = 0; i < 50; ++i) {
        float e = 0.01f * i;
        for (float s : {1.0f, -1.0f}) {
            data.insert(data.end(), {s * 1, s * (1 + e)});
            data.insert(data.end(), {s * 1, s * (-1 - e)});
        }
    }
    const int n = (int)data.size() / ch;
    for (int polarity = 0; polarity <= 1; ++polarity) {
        Run_Setup setup = make_setup(data, n, ch, polarity);
        Frames maps(4 * ch);
        std::vector<int> labels(n), old(n);
        for (unsigned seed = 1; seed <= 5; ++seed) {
            Set_Random_Seed(seed);
            run(&setup, &maps, polarity ? 4 : 2, &labels, &old);
            int split = 0;
            for (int t = 0; t + 2 < n; t += 4)  // frames t, t + 1 and their negatives t + 2, t + 3
                split += labels[t] != labels[t + 2] || labels[t + 1] != labels[t + 3];
            if (polarity)
                EXPECT_GT(split, 0) << "seed " << seed;
            else
                EXPECT_EQ(split, 0) << "seed " << seed;
        }
    }
}

// Fault guarded: the fit sum accumulated over assignments and restarts, so that the explained
// variance exceeded 100 %. Duplicate frames make restarts (two seeds on one map) frequent.
TEST(ModelClustering, FitIsResetForEveryAssignmentAndRestart)
{
    const int ch = 3, k = 3, n = 300;
    const float base[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0.3f, 1}};
    Frames data;
    for (int t = 0; t < n; ++t)
        for (int c = 0; c < ch; ++c)
            data.push_back(base[t % 3][c]);
    Run_Setup setup = make_setup(data, n, ch, 0);
    Frames maps(k * ch);
    std::vector<int> labels(n), old(n);
    Reset_Clustering_Counters();
    for (unsigned seed = 1; seed <= 20; ++seed) {
        Set_Random_Seed(seed);
        Clustering_Result r = run(&setup, &maps, k, &labels, &old);
        EXPECT_NEAR(r.fit, recomputed_fit(data, maps.data(), k, ch, n), 1e-4 * r.fit);
        EXPECT_LE(r.ev, 100.001);
    }
    EXPECT_GT(Get_Clustering_Counters().restarts, 0);  // the case was exercised
}

// Fault guarded: a seed frame of GFP 0 (possible with -a) gave a map of NaN.
TEST(ModelClustering, ZeroFramesAreNeverSeeds)
{
    const int ch = 4, k = 2;
    Frames data(400 * ch, 0.0f);  // 400 zero frames, then two maps
    for (float v : {1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f})
        data.push_back(v);
    const int n = (int)data.size() / ch;
    Run_Setup setup = make_setup(data, n, ch, 0);
    Frames maps(k * ch);
    std::vector<int> labels(n), old(n);
    float best_ev = 0;
    for (unsigned seed = 1; seed <= 10; ++seed) {
        Set_Random_Seed(seed);
        Clustering_Result r = run(&setup, &maps, k, &labels, &old);
        EXPECT_TRUE(std::isfinite(r.fit));
        for (float v : maps)
            EXPECT_TRUE(std::isfinite(v));
        best_ev = std::max(best_ev, r.ev);
    }
    EXPECT_NEAR(best_ev, 100.0, 1e-3);  // two maps explain both frames
}

// Fault guarded: every work area held the classes' sums of MAX_MAPS maps whatever the list's
// largest number of maps, so dense montages left cores idle. A work area sized for k maps
// gives a run of k maps the bits it gives in one sized for MAX_MAPS (a run of more maps than
// it holds: WorkAreaThatDoesNotFitTheRunEndsTheProgram).
TEST(ModelClustering, WorkAreaSizedForTheLargestNumberOfMaps)
{
    std::mt19937 rng(17);
    const int ch = 24, n = 300, k = 4;
    Frames planted = random_maps(k, ch, &rng);
    Frames data = planted_frames(planted, k, ch, n, 0.5f, &rng);
    Run_Setup setup = make_setup(data, n, ch, 0);
    Clustering_Work_Ptr sized = Create_Clustering_Work(setup.frames, k);
    Frames wide((size_t)k * ch), narrow((size_t)k * ch);
    std::vector<int> labels(n), old(n);
    for (unsigned seed : {2u, 3u, 4u}) {
        Set_Random_Seed(seed);
        Clustering_Result a = run(&setup, &wide, k, &labels, &old);
        Set_Random_Seed(seed);
        Clustering_Result b = Run_Clustering(setup.run, setup.frames, sized.get(), narrow.data(), k,
                                             labels.data(), old.data());
        ASSERT_EQ(a.done, 1);
        EXPECT_EQ(b.done, 1);
        EXPECT_EQ(std::memcmp(&a.fit, &b.fit, sizeof a.fit), 0) << seed;
        EXPECT_EQ(std::memcmp(wide.data(), narrow.data(), wide.size() * sizeof(float)), 0) << seed;
    }
}

// Fault guarded: a run of more maps than its work area was made for returned "nothing done",
// which a driver takes for a run of fit 0 (and a work area for other frames would be written
// past). Such a call now ends the program, saying what the run and the work area are for.
TEST(ModelClustering, WorkAreaThatDoesNotFitTheRunEndsTheProgram)
{
    std::mt19937 rng(23);
    const int ch = 6, n = 40, k = 3;
    Frames planted = random_maps(k, ch, &rng);
    Frames data = planted_frames(planted, k, ch, n, 0.2f, &rng);
    Run_Setup setup = make_setup(data, n, ch, 0);
    Clustering_Work_Ptr three_maps = Create_Clustering_Work(setup.frames, k);
    Clustering_Frames fewer_frames, more_channels;
    Prepare_Clustering_Frames(&fewer_frames, data.data(), n / 2, ch);
    Prepare_Clustering_Frames(&more_channels, data.data(), n / 2, ch + 1);
    Clustering_Work_Ptr for_fewer_frames = Create_Clustering_Work(fewer_frames, k);
    Clustering_Work_Ptr for_more_channels = Create_Clustering_Work(more_channels, k);
    struct Case {
        Clustering_Work *work;
        int k;
        const char *message;
    } cases[] = {
        {three_maps.get(), k + 1,
         "Clustering run of 4 maps on 40 frames of 6 channels in a work area for 3 maps on 40 "
         "frames of 6 channels"},
        {for_fewer_frames.get(), k,
         "Clustering run of 3 maps on 40 frames of 6 channels in a work area for 3 maps on 20 "
         "frames of 6 channels"},
        {for_more_channels.get(), k,
         "Clustering run of 3 maps on 40 frames of 6 channels in a work area for 3 maps on 20 "
         "frames of 7 channels"},
        {nullptr, k,
         "Clustering run of 3 maps on 40 frames of 6 channels in a work area for 0 maps on 0 "
         "frames of 0 channels"},
    };
    Frames maps((size_t)(k + 1) * ch);
    std::vector<int> labels(n), old(n);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EXIT(Run_Clustering(setup.run, setup.frames, c.work, maps.data(), c.k, labels.data(),
                                   old.data()),
                    ::testing::ExitedWithCode(1), c.message);
    }
    // A work area for more frames than the run's fits it.
    Run_Setup fewer = make_setup(data, n / 2, ch, 0);
    EXPECT_EQ(Run_Clustering(fewer.run, fewer.frames, setup.work.get(), maps.data(), k,
                             labels.data(), old.data())
                  .done,
              1);
}

// Fault guarded: with dense montages the first-component budget fails on most classes, and
// every failure restarted the run, so runs never ended. Now a class with members takes its
// component from a longer iteration; the result is the class's true first component.
TEST(ModelClustering, DenseMontageRunEndsWithTrueComponents)
{
    std::mt19937 rng(5);
    const int ch = 256, k = 2, n = 400;
    Frames planted = random_maps(2 * k, ch, &rng);
    // Each class spans two directions with comparable energy: slow power iteration.
    std::normal_distribution<float> normal;
    Frames data((size_t)n * ch);
    for (int t = 0; t < n; ++t) {
        int cls = t % k;
        float a = 3 * normal(rng), b = 2.2f * normal(rng);
        for (int c = 0; c < ch; ++c)
            data[(size_t)t * ch + c] = a * planted[(size_t)(2 * cls) * ch + c] +
                                       b * planted[(size_t)(2 * cls + 1) * ch + c] +
                                       0.05f * normal(rng);
    }
    Run_Setup setup = make_setup(data, n, ch, 0);
    Frames maps(k * ch);
    std::vector<int> labels(n), old(n);
    Reset_Clustering_Counters();
    Set_Random_Seed(9);
    run(&setup, &maps, k, &labels, &old);
    EXPECT_GT(Get_Clustering_Counters().fallbacks, 0);
    for (int j = 0; j < k; ++j) {
        Pca_State p;
        Create_Pca(&p, ch);
        for (int t = 0; t < n; ++t)
            if (labels[t] == j)
                Add_Pca_Map(&p, &data[(size_t)t * ch]);
        ASSERT_EQ(Compute_Pca(&p), 1);
        EXPECT_GT(std::fabs(zobe_test::map_correlation(p.eigvec.data(), &maps[j * ch], ch)), 0.999);
    }
}

// Fault guarded: 32 copies of 1,000 frames, each copy scaled by its own factors, leave frames
// that tie two maps up to rounding; with these seeds 40 of them swapped back and forth until the
// iteration limit (5,000 assignments). The start now ends once two assignments in a row undo
// the one before, with the maps of its last assignment.
TEST(ModelClustering, SwappingFramesEndTheStart)
{
    const int ch = 30, planted_maps = 6, n0 = 1000, copies = 32, k = 4;
    std::mt19937 rng(7);
    std::normal_distribution<float> normal;
    Frames planted((size_t)planted_maps * ch);
    for (float &v : planted)
        v = normal(rng);
    Frames data((size_t)n0 * ch * copies);
    for (int t = 0; t < n0; ++t) {
        const float a = normal(rng);
        for (int c = 0; c < ch; ++c)
            data[(size_t)t * ch + c] =
                a * planted[(size_t)(t % planted_maps) * ch + c] + normal(rng);
    }
    for (int copy = 1; copy < copies; ++copy)
        for (size_t i = 0; i < (size_t)n0 * ch; ++i)
            data[(size_t)copy * n0 * ch + i] =
                data[i] * (1.0f + 1e-3f * (float)((copy * 7 + i) % 13));
    const int n = n0 * copies;
    Run_Setup setup = make_setup(data, n, ch, 0);
    Random_Stream seeds;
    Start_Random_Stream(&seeds, 12345, k, 1);
    setup.run.random = &seeds;
    Frames maps(k * ch);
    std::vector<int> labels(n), old(n);
    Reset_Clustering_Counters();
    Clustering_Result r = run(&setup, &maps, k, &labels, &old);
    ASSERT_TRUE(r.done);
    EXPECT_LT(Get_Clustering_Counters().iterations, 1000);
    EXPECT_NEAR(recomputed_fit(data, maps.data(), k, ch, n), r.fit, 1e-5 * r.fit);
}

// The classes of every assignment of a run, as its report sees them (a new start begins the
// record again).
struct Assignment_Record {
    const int *labels = nullptr;
    int n = 0;
    std::vector<std::vector<int>> classes;
};

void record_assignment(void *context, int, float, int changes, int n_frames)
{
    Assignment_Record *record = static_cast<Assignment_Record *>(context);
    if (changes == n_frames)
        record->classes.clear();  // the first assignment of a start
    record->classes.emplace_back(record->labels, record->labels + record->n);
}

// Assignment i brought back the classes of assignment i - 2.
bool undoes_the_one_before(const std::vector<std::vector<int>> &classes, size_t i)
{
    return i >= 2 && classes[i] == classes[i - 2] && classes[i] != classes[i - 1];
}

// Fault guarded: a start ended at the first assignment that undid the one before, with frames
// still moving. A class whose component needs the longer iteration (dense montages) starts it
// from its previous map, so classes that come back once get other maps and the start settles
// from there; only a second undo in a row is the cycle that ends a start. Every run ends
// settled (its last assignment moved nothing) or right after two undos in a row, and some runs
// here swap a frame back once and go on, at every kernel level. Fault guarded too: undos were
// counted over the whole start, not in a row, so a start that undid once, went on and undid
// once more ended there (seed 1506: undos at assignments 6 and 8, settled at 11).
TEST(ModelClustering, AStartThatSwapsBackOnceStillSettles)
{
    const int ch = 128, k = 2, n = 400, directions = 4;
    std::mt19937 rng(59);
    std::normal_distribution<float> normal;
    // Each class spans two directions of comparable energy (slow power iterations), with noise
    // that puts a few frames near the border of the classes.
    Frames planted((size_t)directions * ch);
    for (float &v : planted)
        v = normal(rng);
    const float root = std::sqrt((float)ch);
    Frames data((size_t)n * ch);
    for (int t = 0; t < n; ++t) {
        const float *first = &planted[(size_t)(t % directions) * ch];
        const float *second = &planted[(size_t)((t + 1) % directions) * ch];
        const float a = 3 * normal(rng), b = 2.19f * normal(rng);
        for (int c = 0; c < ch; ++c)
            data[(size_t)t * ch + c] =
                a * first[c] / root + b * second[c] / root + 0.05f * normal(rng);
    }
    Run_Setup setup = make_setup(data, n, ch, 0);
    Assignment_Record record;
    std::vector<int> labels(n), old(n);
    record.labels = labels.data();
    record.n = n;
    setup.run.report_iteration = record_assignment;
    setup.run.report_context = &record;
    Frames maps((size_t)k * ch);
    for (int level = clustering_kernels::KERNEL_BASE;
         level <= clustering_kernels::Best_Kernel_Level(); ++level) {
        Kernel_Level forced(level);
        int went_on = 0;        // runs that swapped back once and settled later
        int went_on_again = 0;  // runs that did so twice, apart
        std::vector<unsigned> run_seeds(40);
        std::iota(run_seeds.begin(), run_seeds.end(), 1u);
        run_seeds.push_back(1506);
        for (unsigned seed : run_seeds) {
            SCOPED_TRACE("level " + std::to_string(level) + " seed " + std::to_string(seed));
            Random_Stream seeds;
            Start_Random_Stream(&seeds, seed, k, 1);
            setup.run.random = &seeds;
            ASSERT_TRUE(run(&setup, &maps, k, &labels, &old).done);
            const size_t last = record.classes.size() - 1;
            const bool settled = labels == old;
            EXPECT_TRUE(settled || (undoes_the_one_before(record.classes, last) &&
                                    undoes_the_one_before(record.classes, last - 1)))
                << "ended after " << record.classes.size() << " assignments";
            int undos = 0;
            for (size_t i = 0; i < last; ++i)
                undos += undoes_the_one_before(record.classes, i);
            went_on += settled ? undos : 0;
            went_on_again += settled && undos >= 2;
        }
        EXPECT_GT(went_on, 0) << "level " << level;  // the cases were exercised
        EXPECT_GT(went_on_again, 0) << "level " << level;
    }
}

// Fault guarded: the class component's 4-byte iteration squares the products of the class's
// sum, so the maps of recordings of very large or very small values were lost: at 2^30 times
// these frames every map came out as one channel alone, at 2^-50 times the run ground through
// the full decomposition for minutes to hours. A run gives the same maps and classes whatever
// the scale of its frames.
TEST(ModelClustering, MapsDoNotDependOnTheScaleOfTheFrames)
{
    const int ch = 30, n = 400, k = 4;
    std::mt19937 rng(7);
    const Frames planted = random_maps(k, ch, &rng);
    const Frames data = planted_frames(planted, k, ch, n, 0.5f, &rng);
    std::vector<int> labels(n), old(n);
    const auto maps_at = [&](float scale) {
        Frames scaled = data;
        for (float &v : scaled)
            v *= scale;
        Run_Setup setup = make_setup(scaled, n, ch, 0);
        Random_Stream seeds;
        Start_Random_Stream(&seeds, 321, k, 1);
        setup.run.random = &seeds;
        Frames maps((size_t)k * ch);
        EXPECT_TRUE(run(&setup, &maps, k, &labels, &old).done) << scale;
        return maps;
    };
    const Frames maps = maps_at(1.0f);
    const std::vector<int> classes = labels;
    for (float scale : {0x1p30f, 0x1p-50f}) {
        ASSERT_EQ(maps_at(scale), maps) << scale;
        ASSERT_EQ(labels, classes) << scale;
    }
}

// Fault guarded: when the seeds fall on one map again and again (here 1 frame of another map
// among 200,000), the run restarted forever. After RESTART_LIMIT restarts an empty class keeps
// its map and the run ends.
TEST(ModelClustering, RestartsAreCapped)
{
    const int ch = 2, k = 2, n = 200000;
    Frames data((size_t)n * ch);
    for (int t = 0; t < n; ++t) {
        data[(size_t)t * ch] = 1;
        data[(size_t)t * ch + 1] = 0;
    }
    data[(size_t)(n / 2) * ch] = 0;
    data[(size_t)(n / 2) * ch + 1] = 1;
    Run_Setup setup = make_setup(data, n, ch, 0);
    Frames maps(k * ch);
    std::vector<int> labels(n), old(n);
    Reset_Clustering_Counters();
    Set_Random_Seed(1);
    Clustering_Result r = run(&setup, &maps, k, &labels, &old);
    EXPECT_EQ(Get_Clustering_Counters().restarts, RESTART_LIMIT);
    EXPECT_TRUE(std::isfinite(r.fit));
}

}  // namespace
