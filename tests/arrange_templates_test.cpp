// ZOBE_A's template computation: known maps recovered from files that hold them shuffled, with
// random signs and noise; the start rules (the first start kept, an equal error a failed start,
// seeds from every map of every file); the iteration cap; degenerate maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "core/pca.h"
#include "programs/arrange/templates.h"
#include "programs/common/parallel.h"
#include "programs/common/random.h"
#include "test_alarm.h"

namespace {

struct Study {
    int n_files, n, ch;
    std::vector<float> known;  // n maps of unit length
    std::vector<float> maps;   // n_files x n maps: the known maps shuffled, signs flipped, noisy
};

Study make_study(int n_files, int n, int ch, float noise, unsigned seed)
{
    Study s{n_files, n, ch, std::vector<float>((size_t)n * ch), {}};
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (float &v : s.known)
        v = normal(random);
    for (int k = 0; k < n; ++k)
        Normalize_Map_Length(&s.known[(size_t)k * ch], ch);
    for (int f = 0; f < n_files; ++f) {
        std::vector<int> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        for (int k = 0; k < n; ++k) {
            const float sign = random() % 2 ? -1.0f : 1.0f;
            for (int c = 0; c < ch; ++c)
                s.maps.push_back(sign * s.known[(size_t)order[k] * ch + c] +
                                 noise * normal(random));
            Normalize_Map_Length(&s.maps[s.maps.size() - ch], ch);
        }
    }
    return s;
}

float dot(const float *a, const float *b, int ch)
{
    float sum = 0;
    for (int c = 0; c < ch; ++c)
        sum += a[c] * b[c];
    return sum;
}

struct Template_Run {
    Pca_State pca;
    std::vector<float> trial, best;
    Template_Setup setup;
    Template_Run(int n, int ch) : trial((size_t)n * ch), best((size_t)n * ch)
    {
        Create_Pca(&pca, ch);
        setup.pca = &pca;
        setup.trial_templates = trial.data();
    }
};

int bests_shown = 0;
void count_best(const float *, int)
{
    ++bests_shown;
}

// Every known map is one template (up to its sign): the files' maps are found whatever their
// order and signs.
TEST(ArrangeTemplates, RecoversKnownMaps)
{
    for (int n : {2, 4, 6}) {
        Study s = make_study(12, n, 30, 0.05f, 40u + n);
        Template_Run run(n, 30);
        Set_Random_Seed(5);
        Template_Result r =
            Compute_Template_Maps(run.setup, s.maps.data(), run.best.data(), 12, 30, n);
        EXPECT_GE(r.starts, TEMPLATE_FAILED_STARTS);
        EXPECT_EQ(r.capped_starts, 0);
        for (int k = 0; k < n; ++k) {
            float best = 0;
            for (int j = 0; j < n; ++j)
                best = std::max(best, std::fabs(dot(&run.best[k * 30], &s.known[j * 30], 30)));
            EXPECT_GT(best, 0.99f) << "n " << n << " template " << k;
            EXPECT_NEAR(dot(&run.best[k * 30], &run.best[k * 30], 30), 1.0f, 1e-5f);
        }
    }
}

// Files that hold exactly the unit maps e0, e1, e2: every start ends with the error 0, so the
// first start is kept and drawn and each later one, its error equal, is a failed start.
TEST(ArrangeTemplates, FirstStartKeptAndEqualErrorIsAFailedStart)
{
    const int n = 3, ch = 5;
    std::vector<float> maps;
    for (int f = 0; f < 4; ++f)
        for (int k : {2, 0, 1})
            for (int c = 0; c < ch; ++c)
                maps.push_back(c == k ? (f % 2 ? -1.0f : 1.0f) : 0.0f);
    Template_Run run(n, ch);
    run.setup.report.show_best = count_best;
    bests_shown = 0;
    Set_Random_Seed(11);
    Template_Result r = Compute_Template_Maps(run.setup, maps.data(), run.best.data(), 4, ch, n);
    EXPECT_EQ(r.error, 0.0f);
    EXPECT_EQ(r.starts, TEMPLATE_FAILED_STARTS + 1);
    EXPECT_EQ(bests_shown, 1);
}

// What the seeds of a computation were drawn from. A start's seeds are copies of maps at
// positions of the files' arrangement as the start found it (the one the last iteration left):
// the first decomposition of each template is handed its seed, and its position is the one
// holding those exact values.
struct Seed_Watch {
    const float *maps = nullptr;     // the files' maps, arranged in place
    std::vector<float> arrangement;  // as the next start finds them
    std::vector<int> drawn;          // times each position was a seed
    int channels = 0;
};
Seed_Watch seed_watch;

void note_arrangement(int)
{
    std::copy(seed_watch.maps, seed_watch.maps + seed_watch.arrangement.size(),
              seed_watch.arrangement.begin());
}

int note_seed(Pca_State *pca, const float *start)
{
    const size_t channels = (size_t)seed_watch.channels;
    for (size_t p = 0; p < seed_watch.drawn.size(); ++p)
        if (std::equal(start, start + channels, &seed_watch.arrangement[p * channels]))
            ++seed_watch.drawn[p];
    return Compute_Template_Component(pca, start);
}

// Fault guarded: seeds drawn from all maps but the last (or but the last file's) missed maps a
// start may need. Over the starts of a computation every map of every file seeds a template,
// the last map of the last file included.
TEST(ArrangeTemplates, SeedsAreAnyMapOfAnyFile)
{
    const int n_files = 3, n = 2, ch = 12;
    Study s = make_study(n_files, n, ch, 0.2f, 5);
    Template_Run run(n, ch);
    seed_watch.maps = s.maps.data();
    seed_watch.arrangement = s.maps;
    seed_watch.drawn.assign((size_t)n_files * n, 0);
    seed_watch.channels = ch;
    run.setup.decompose = note_seed;
    run.setup.report.show_progress = note_arrangement;
    Set_Random_Seed(4);
    Template_Result r =
        Compute_Template_Maps(run.setup, s.maps.data(), run.best.data(), n_files, ch, n);
    int seeds = 0;
    for (size_t p = 0; p < seed_watch.drawn.size(); ++p) {
        EXPECT_GT(seed_watch.drawn[p], 0) << "file " << p / n << " map " << p % n;
        seeds += seed_watch.drawn[p];
    }
    EXPECT_EQ(seeds, r.starts * n);  // every seed found where it was drawn
}

// Fault guarded: a start whose orders never settle ran forever. With a cap of one iteration a
// start that needs more ends at the cap with its last error, and the computation ends.
TEST(ArrangeTemplates, IterationCapEndsAStart)
{
    Study s = make_study(10, 4, 30, 0.3f, 9);
    Template_Run run(4, 30);
    run.setup.iteration_limit = 1;
    Set_Random_Seed(3);
    Template_Result r = Compute_Template_Maps(run.setup, s.maps.data(), run.best.data(), 10, 30, 4);
    EXPECT_GT(r.capped_starts, 0);
    EXPECT_EQ(r.iterations, r.starts);
    EXPECT_TRUE(std::isfinite(r.error));
    EXPECT_LT(r.error, TEMPLATE_START_ERROR);
}

// Faults guarded: an all-zero map was divided by its length 0 and turned the templates into
// NaN. Zero maps stay zero; the computation ends with finite templates.
TEST(ArrangeTemplates, ZeroMapsGiveNoNaN)
{
    std::vector<float> zero(30, 0.0f);
    Normalize_Map_Length(zero.data(), 30);
    for (float v : zero)
        EXPECT_EQ(v, 0.0f);

    Study s = make_study(6, 3, 30, 0.05f, 21);
    std::fill(s.maps.begin(), s.maps.begin() + 3 * 30, 0.0f);  // file 0: all maps zero
    Template_Run run(3, 30);
    Set_Random_Seed(8);
    Compute_Template_Maps(run.setup, s.maps.data(), run.best.data(), 6, 30, 3);
    for (float v : run.best)
        ASSERT_TRUE(std::isfinite(v));
    std::vector<float> all_zero(3 * 30 * 2, 0.0f);
    Compute_Template_Maps(run.setup, all_zero.data(), run.best.data(), 2, 30, 3);
    for (float v : run.best)
        ASSERT_TRUE(std::isfinite(v));
}

// A decomposition that fails on every other call and leaves garbage in its row 0.
int decompositions = 0;
int failing_decompose(Pca_State *pca, const float *)
{
    if (++decompositions % 2 == 0) {
        std::fill(pca->eigvec.begin(), pca->eigvec.end(), NAN);
        return TEMPLATE_NO_COMPONENT;
    }
    return Compute_Pca(pca) ? (int)RESULT_OK : (int)TEMPLATE_NO_COMPONENT;
}

// Fault guarded: the eigenvectors of a failed decomposition became a template. The template
// it would have replaced is kept instead; the known maps are still found.
TEST(ArrangeTemplates, FailedDecompositionKeepsTheTemplate)
{
    Study s = make_study(8, 3, 30, 0.05f, 77);
    Template_Run run(3, 30);
    run.setup.decompose = failing_decompose;
    decompositions = 0;
    Set_Random_Seed(2);
    Compute_Template_Maps(run.setup, s.maps.data(), run.best.data(), 8, 30, 3);
    EXPECT_GT(decompositions, 2);
    for (float v : run.best)
        ASSERT_TRUE(std::isfinite(v));
    for (int k = 0; k < 3; ++k) {
        float best = 0;
        for (int j = 0; j < 3; ++j)
            best = std::max(best, std::fabs(dot(&run.best[k * 30], &s.known[j * 30], 30)));
        EXPECT_GT(best, 0.99f) << "template " << k;
    }
}

}  // namespace

namespace {

void widen_to_four_workers(int)
{
    Set_Worker_Count(4);
}

// The files are matched side by side: the templates, the error and the arrangement must not
// depend on the number of threads. Fault guarded: the matching buffers were made for the
// workers counted at the start, and every iteration counted them again, so a process given
// more cores meanwhile (taskset -p) had workers without buffers (a count of 0 here: 1 at the
// start, 4 from the end of the first iteration on).
TEST(ArrangeTemplates, SameResultWhateverTheNumberOfThreads)
{
    const int n = 6, ch = 30, files = 40;
    Study first = make_study(files, n, ch, 0.3f, 77u);
    std::vector<float> want_best, want_maps;
    float want_error = 0;
    for (int workers : {1, 4, 0}) {
        Set_Worker_Count(workers == 0 ? 1 : workers);
        Study s = first;
        Template_Run run(n, ch);
        if (workers == 0)
            run.setup.report.show_progress = widen_to_four_workers;
        Set_Random_Seed(9);
        Template_Result r =
            Compute_Template_Maps(run.setup, s.maps.data(), run.best.data(), files, ch, n);
        if (workers == 1) {
            want_best = run.best;
            want_maps = s.maps;
            want_error = r.error;
            continue;
        }
        EXPECT_EQ(run.best, want_best);
        EXPECT_EQ(s.maps, want_maps);
        EXPECT_EQ(r.error, want_error);
    }
    Set_Worker_Count(0);
}

}  // namespace

namespace {

// A template is the first component of its class: the power iteration from the old template
// agrees with the full decomposition to a fraction of a degree, also where the first two
// components carry almost the same variance, and it keeps the old template's sign.
TEST(ArrangeTemplates, TemplateComponentIsTheFirstComponent)
{
    const int ch = 30;
    std::mt19937 random(17);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (float second : {0.3f, 0.9f, 0.97f}) {
        SCOPED_TRACE(second);
        // Maps along two orthogonal directions with variances 1 and second^2, and noise.
        std::vector<float> a(ch), b(ch);
        for (int c = 0; c < ch; ++c) {
            a[c] = normal(random);
            b[c] = normal(random);
        }
        Normalize_Map_Length(a.data(), ch);
        float ab = dot(a.data(), b.data(), ch);
        for (int c = 0; c < ch; ++c)
            b[c] -= ab * a[c];
        Normalize_Map_Length(b.data(), ch);
        Pca_State pca, full;
        Create_Pca(&pca, ch);
        Create_Pca(&full, ch);
        for (int m = 0; m < 400; ++m) {
            std::vector<float> map(ch);
            const float x = normal(random), y = second * normal(random);
            for (int c = 0; c < ch; ++c)
                map[c] = x * a[c] + y * b[c] + 0.02f * normal(random);
            Add_Pca_Map(&pca, map.data());
            Add_Pca_Map(&full, map.data());
        }
        ASSERT_EQ(Compute_Pca(&full), 1);
        // Start from a map 60 degrees away from the first component, mostly along the second.
        std::vector<float> start(ch);
        for (int c = 0; c < ch; ++c)
            start[c] = -(0.5f * full.eigvec[c] + 0.866f * full.eigvec[ch + c]);
        ASSERT_EQ(Compute_Template_Component(&pca, start.data()), RESULT_OK);
        const float cosine = dot(pca.eigvec.data(), full.eigvec.data(), ch);
        EXPECT_GT(std::fabs(cosine), std::cos(0.5 * M_PI / 180));
        EXPECT_LT(cosine, 0.0f);  // the start's sign
    }
}

}  // namespace
