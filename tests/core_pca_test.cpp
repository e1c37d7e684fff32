// Principal components: single map, diagonal matrices, the exchange sort, the power-iteration
// budget and its half-matrix routine, the cov[0][0] = 0 route, the count-squared overflow, a real cluster of EEG frames, and
// Omega from the symmetric solver against Omega from Jacobi's decomposition.
#include "core/pca.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/mapfile.h"
#include "shared_data.h"

namespace {

float length_of(const float *v, int n)
{
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += double(v[i]) * v[i];
    return float(std::sqrt(s));
}

double dot(const float *a, const float *b, int n)
{
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += double(a[i]) * b[i];
    return s;
}

Pca_State state_with(int n, const std::vector<std::vector<float>> &maps)
{
    Pca_State p;
    EXPECT_EQ(Create_Pca(&p, n), 1);
    for (const auto &m : maps)
        Add_Pca_Map(&p, m.data());
    return p;
}

TEST(Pca, CreateClearsAndSizes)
{
    Pca_State p;
    ASSERT_EQ(Create_Pca(&p, 3), 1);
    EXPECT_EQ(p.n, 3);
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(p.cov, std::vector<float>(9, 0.0f));
    EXPECT_EQ(p.eigvec.size(), 9u);
    EXPECT_EQ(p.eigval.size(), 3u);
}

TEST(Pca, NoMapGivesZeroEverywhere)
{
    Pca_State p;
    ASSERT_EQ(Create_Pca(&p, 4), 1);
    EXPECT_EQ(Compute_First_Component(&p), 0);
    EXPECT_EQ(Compute_Pca(&p), 0);
    EXPECT_EQ(Compute_Omega_Complexity(&p), 0.0f);
}

// The vectorized accumulation equals the plain sums and stays exactly symmetric (n = 30 is not a
// multiple of the block of 8); Clear_Pca empties it.
TEST(Pca, AddMapMatchesPlainOuterProducts)
{
    const int n = 30;
    std::vector<std::vector<float>> maps(5, std::vector<float>(n));
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < n; ++i)
            maps[k][i] = std::sin(0.37f * (i + 1) * (k + 2)) * 10.0f;
    Pca_State p = state_with(n, maps);
    EXPECT_EQ(p.count, 5);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 5; ++k)
                s += maps[k][i] * maps[k][j];
            EXPECT_EQ(p.cov[i * n + j], s);
            EXPECT_EQ(p.cov[i * n + j], p.cov[j * n + i]);
        }
    Clear_Pca(&p);
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(p.cov, std::vector<float>(n * n, 0.0f));
}

TEST(Pca, SingleMapGivesItsDirectionAndOmegaOne)
{
    const std::vector<float> m = {3.0f, -1.0f, 2.0f, 0.5f, -4.0f};
    const int n = 5;
    const float len = length_of(m.data(), n);
    Pca_State p = state_with(n, {m});

    ASSERT_EQ(Compute_First_Component(&p), 1);
    const float sign = p.eigvec[0] * m[0] > 0 ? 1.0f : -1.0f;
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(p.eigvec[i], sign * m[i] / len, 1e-5);
    for (int i = n; i < n * n; ++i)
        EXPECT_EQ(p.eigvec[i], 0.0f);

    ASSERT_EQ(Compute_Pca(&p), 1);
    EXPECT_NEAR(p.eigval[0], len * len, 1e-4 * len * len);
    for (int k = 1; k < n; ++k)
        EXPECT_NEAR(p.eigval[k], 0.0f, 1e-4);
    EXPECT_NEAR(std::fabs(dot(p.eigvec.data(), m.data(), n)) / len, 1.0, 1e-5);

    EXPECT_NEAR(Compute_Omega_Complexity(&p), 1.0f, 1e-4);
}

TEST(Pca, EqualOrthogonalMapsGiveOmegaN)
{
    Pca_State p = state_with(4, {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 2}});
    EXPECT_NEAR(Compute_Omega_Complexity(&p), 4.0f, 1e-5);
}

TEST(Pca, DiagonalMatrixNeedsNoRotation)
{
    std::vector<float> a = {1, 0, 0, 0, 9, 0, 0, 0, 4};
    std::vector<float> values(3, -7.0f), vectors(9, -7.0f);
    int sweeps = 10;
    char converged = 0;
    Compute_Jacobi_Eigen(a.data(), 3, values.data(), vectors.data(), &sweeps, &converged);
    EXPECT_EQ(sweeps, 1);
    EXPECT_EQ(converged, 1);
    EXPECT_EQ(values, (std::vector<float>{1, 9, 4}));
    EXPECT_EQ(vectors, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

// Compute_Pca sorts by exchanges in the pass order j < c, which is not a stable sort: with the
// diagonal 2, 2, 1, 3 the two equal eigenvalues come out in reverse order (e1 before e0).
TEST(Pca, ExchangeSortAsWrittenIsNotStable)
{
    // Maps scaled so that cov = 16 * diag(2, 2, 1, 3) with count 4: eigval = diag / count.
    const float r2 = std::sqrt(32.0f), r1 = 4.0f, r3 = std::sqrt(48.0f);
    Pca_State p = state_with(4, {{r2, 0, 0, 0}, {0, r2, 0, 0}, {0, 0, r1, 0}, {0, 0, 0, r3}});
    ASSERT_EQ(Compute_Pca(&p), 1);
    EXPECT_NEAR(p.eigval[0], 3.0f, 1e-5);
    EXPECT_NEAR(p.eigval[1], 2.0f, 1e-5);
    EXPECT_NEAR(p.eigval[2], 2.0f, 1e-5);
    EXPECT_NEAR(p.eigval[3], 1.0f, 1e-5);
    const std::vector<float> rows = {0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(p.eigvec, rows);
}

TEST(Pca, RotationOfEqualDiagonalIsQuarterTurnBySignOfElement)
{
    struct Case {
        float apq;
        float pp;
        float qq;
    };
    for (const Case c : {Case{2.0f, 3.0f, -1.0f}, Case{-2.0f, 3.0f, -1.0f}}) {
        std::vector<float> a = {1.0f, c.apq, c.apq, 1.0f};
        std::vector<float> v = {1, 0, 0, 1};
        Rotate_Jacobi(a.data(), 0, 1, a.data(), a.data() + 2, v.data(), 2);
        EXPECT_NEAR(a[0], c.pp, 1e-6);
        EXPECT_NEAR(a[3], c.qq, 1e-6);
        EXPECT_EQ(a[1], 0.0f);
        EXPECT_EQ(a[2], 0.0f);
        EXPECT_NEAR(v[1], c.apq > 0 ? -0.7071068f : 0.7071068f, 1e-6);  // v[0][1] = -s
    }
}

TEST(Pca, SwapWordsExchangesFourBytes)
{
    float x = 1.5f, y = -2.0f;
    Swap_Words(&x, &y);
    EXPECT_EQ(x, -2.0f);
    EXPECT_EQ(y, 1.5f);
}

// The first channel is 0 in every map: the first component comes from the full decomposition.
TEST(Pca, ZeroFirstDiagonalUsesFullDecomposition)
{
    const std::vector<std::vector<float>> maps = {
        {0, 1, 2, 3}, {0, 2, 1, 0}, {0, -1, 1, 2}, {0, 3, 3, 1}};
    Pca_State p = state_with(4, maps);
    ASSERT_EQ(Compute_First_Component(&p), 1);
    const std::vector<float> first(p.eigvec.begin(), p.eigvec.begin() + 4);
    EXPECT_NEAR(length_of(first.data(), 4), 1.0f, 1e-5);
    EXPECT_NEAR(first[0], 0.0f, 1e-6);

    Pca_State q = state_with(4, maps);
    ASSERT_EQ(Compute_Pca(&q), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(first[i], q.eigvec[i]);
}

// cov / count^2 with the count squared as a real: 50,000 maps would overflow an int32 product
// (above 46,340) and turn the eigenvalues negative.
TEST(Pca, CountSquaredDoesNotOverflowAboveInt32)
{
    Pca_State p;
    ASSERT_EQ(Create_Pca(&p, 4), 1);
    const float m[4] = {1, 2, 2, 0};
    for (int k = 0; k < 50000; ++k)
        Add_Pca_Map(&p, m);
    ASSERT_EQ(Compute_Pca(&p), 1);
    EXPECT_NEAR(p.eigval[0], 9.0f / 50000.0f, 1e-9);
    EXPECT_NEAR(Compute_Omega_Complexity(&p), 1.0f, 1e-4);
}

// The power-iteration budget of n = 10: the start vector e0 gets at most 101 iterations (1000
// row products shared by all start vectors), every later one exactly one. cov is set directly:
// in channels 0 and 1 a block with eigenvalues 1 and -r, whose iteration from e0 alternates and
// settles after about 99 iterations for r = 0.947 and 104 for r = 0.950 (the sharp edge lies
// between 101 and 102); channel 1 is no eigenvector, and channels 2 ... 9 are eigenvectors
// whose sign decides whether their single iteration settles.
Pca_State budget_state(float r, int positive_channel)
{
    const int n = 10;
    Pca_State p;
    EXPECT_EQ(Create_Pca(&p, n), 1);
    p.cov[0] = p.cov[n + 1] = (1.0f - r) / 2.0f;
    p.cov[1] = p.cov[n] = (1.0f + r) / 2.0f;
    for (int i = 2; i < n; ++i)
        p.cov[i * n + i] = i == positive_channel ? 0.3f : -0.5f;
    p.count = 1;
    return p;
}

TEST(Pca, FirstStartVectorSettlesWithinItsBudget)
{
    Pca_State p = budget_state(0.947f, 2);
    ASSERT_EQ(Compute_First_Component(&p), 1);
    EXPECT_NEAR(p.eigvec[0], 0.7071f, 0.01f);
    EXPECT_NEAR(p.eigvec[1], 0.7071f, 0.01f);
    for (int i = 2; i < 100; ++i)
        EXPECT_EQ(p.eigvec[i], 0.0f);
}

TEST(Pca, LaterStartVectorsGetOneIterationEach)
{
    for (int channel : {2, 5, 9}) {
        Pca_State p = budget_state(0.950f, channel);
        ASSERT_EQ(Compute_First_Component(&p), 1) << channel;
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(p.eigvec[i], i == channel ? 1.0f : 0.0f) << channel;
    }
}

TEST(Pca, FailsAfterTheLastStartVector)
{
    Pca_State p = budget_state(0.950f, -1);
    EXPECT_EQ(Compute_First_Component(&p), 0);
}

// The budgeted iteration is one routine: Compute_First_Component is the half-matrix iteration
// on cov / count (the same bits), whose passes over the matrix follow the budget: the start e0
// gets PCA_POWER_BUDGET / n + 1 products, then one pass of column norms decides every later
// start. The clustering hands the same routine its vector product (model_clustering_test).
TEST(Pca, FirstComponentIsTheSharedHalfMatrixIteration)
{
    const struct {
        const char *what;
        float r;
        int positive_channel;
        int settles;
        int passes;  // products and the pass of column norms
    } cases[] = {
        {"e0 settles within its budget", 0.947f, 2, 1, -1},
        {"a later start settles", 0.950f, 5, 1, 101 + 1},
        {"no start settles", 0.950f, -1, 0, 101 + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Pca_State p = budget_state(c.r, c.positive_channel);
        const int n = p.n;
        std::vector<float> h((size_t)n * n, -7.0f);  // below the diagonal: never read
        for (int i = 0; i < n; ++i)
            for (int l = i; l < n; ++l)
                h[(size_t)i * n + l] =
                    l == i ? 0.5f * (p.cov[i * n + i] / p.count) : p.cov[i * n + l] / p.count;
        Half_Matrix a;
        a.h = h.data();
        a.n = a.stride = n;
        a.multiply = Multiply_Half_Matrix;
        std::vector<float> v(n), w(n);
        int passes = 0;
        ASSERT_EQ(Compute_Half_Matrix_Component(a, v.data(), w.data(), &passes),
                  c.settles ? (int)RESULT_OK : (int)PCA_NOT_SETTLED);
        if (c.passes > 0) {
            EXPECT_EQ(passes, c.passes);
        } else {
            EXPECT_LE(passes, PCA_POWER_BUDGET / n + 1);
        }
        ASSERT_EQ(Compute_First_Component(&p), c.settles);
        if (c.settles) {
            EXPECT_EQ(std::vector<float>(p.eigvec.begin(), p.eigvec.begin() + n), v);
        }
    }
}

// A real cluster: frames of the recording that correlate with frame 0 by more than 0.5 (either
// sign). The power iteration must agree with the full decomposition.
TEST(Pca, FirstComponentOfRealClusterMatchesFullDecomposition)
{
    REQUIRE_SHARED_DATA();
    const int ch = 30;
    int n_maps = 0;
    const std::string path = std::string(ZOBE_SHARED_DATA) + "/eeglab30/small/seg01.eeg";
    Map_Array frames = Read_Map_File(path.c_str(), &n_maps, ch, 0);
    ASSERT_GT(n_maps, 1000);
    Pca_State power, full;
    ASSERT_EQ(Create_Pca(&power, ch), 1);
    ASSERT_EQ(Create_Pca(&full, ch), 1);
    const float *seed = frames.data();
    for (int t = 0; t < n_maps; ++t) {
        const float *x = frames.data() + t * ch;
        const double r = dot(x, seed, ch) / (length_of(x, ch) * length_of(seed, ch));
        if (std::fabs(r) <= 0.5)
            continue;
        Add_Pca_Map(&power, x);
        Add_Pca_Map(&full, x);
    }
    ASSERT_GT(power.count, 100);
    ASSERT_EQ(Compute_First_Component(&power), 1);
    ASSERT_EQ(Compute_Pca(&full), 1);
    const double r = dot(power.eigvec.data(), full.eigvec.data(), ch) /
                     (length_of(power.eigvec.data(), ch) * length_of(full.eigvec.data(), ch));
    EXPECT_GT(std::fabs(r), 0.999);
    for (int k = 1; k < ch; ++k)
        EXPECT_GE(full.eigval[k - 1], full.eigval[k]);
}

}  // namespace

namespace {

// Omega as Jacobi's decomposition gives it: the reference of the symmetric solver's Omega, with
// the same sums. 0 when the decomposition fails.
float jacobi_omega(Pca_State p)
{
    if (!Compute_Pca(&p))
        return 0.0f;
    float total = 0.0f;
    for (float l : p.eigval)
        total += l;
    if (total <= 0.0f)
        return 0.0f;
    float h = 0.0f;
    for (float l : p.eigval)
        if (l > 0.0f)
            h += (l / total) * static_cast<float>(std::log(static_cast<double>(l / total)));
    return static_cast<float>(std::exp(-static_cast<double>(h)));
}

// count maps of n channels: a few strong directions, noise of its own in every channel (none
// when noise is 0, so that fewer maps than channels leave the sum rank-deficient).
Pca_State random_set(int n, int count, float noise, float unit, std::mt19937 *rng)
{
    std::normal_distribution<float> normal;
    const int sources = std::min(n, 4);
    std::vector<float> mixing((size_t)n * sources);
    for (float &v : mixing)
        v = normal(*rng);
    Pca_State p;
    EXPECT_EQ(Create_Pca(&p, n), 1);
    std::vector<float> map(n);
    for (int t = 0; t < count; ++t) {
        std::vector<float> s(sources);
        for (int k = 0; k < sources; ++k)
            s[k] = normal(*rng) * (float)(sources - k);
        for (int i = 0; i < n; ++i) {
            float sum = 0;
            for (int k = 0; k < sources; ++k)
                sum += mixing[(size_t)i * sources + k] * s[k];
            map[i] = unit * (sum + noise * normal(*rng));
        }
        Add_Pca_Map(&p, map.data());
    }
    return p;
}

}  // namespace

// Omega now comes from the eigenvalues alone (Householder and QL in core/matrix); it must be
// the Omega of Jacobi's decomposition, and eigval must hold the same eigenvalues, largest first.
TEST(Pca, OmegaMatchesJacobisDecomposition)
{
    std::mt19937 rng(4);
    const struct {
        const char *what;
        int n, count;
        float noise;
    } cases[] = {
        {"one channel", 1, 10, 0.5f},
        {"one map, rank 1", 8, 1, 0.0f},
        {"three maps of 12 channels, rank 3", 12, 3, 0.0f},
        {"four sources, no noise: rank 4 of 20", 20, 200, 0.0f},
        {"30 channels with noise", 30, 500, 0.3f},
        {"64 channels with noise", 64, 1000, 0.1f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Pca_State p = random_set(c.n, c.count, c.noise, 1.0f, &rng);
        const float want = jacobi_omega(p);
        Pca_State full = p;
        ASSERT_EQ(Compute_Pca(&full), 1);
        ASSERT_GT(want, 0.0f);
        EXPECT_NEAR(Compute_Omega_Complexity(&p), want, 1e-5f * want);
        const float largest = full.eigval[0];
        for (int k = 0; k < c.n; ++k)
            EXPECT_NEAR(p.eigval[k], full.eigval[k], 1e-5f * largest) << k;
    }
    Pca_State zero;
    ASSERT_EQ(Create_Pca(&zero, 5), 1);
    const float nothing[5] = {0, 0, 0, 0, 0};
    Add_Pca_Map(&zero, nothing);
    EXPECT_EQ(Compute_Omega_Complexity(&zero), 0.0f);  // no variance: no Omega
    EXPECT_EQ(jacobi_omega(zero), 0.0f);
}

// Fault: Jacobi's rotation angle tests the diagonal difference against 1e-20 absolutely, so
// covariances of tiny scale (values in volts, a long recording: cov / count^2 near 1e-20) were
// rotated by quarter turns that do not diagonalise, and Omega depended on the unit of the data.
TEST(Pca, OmegaDoesNotDependOnTheUnit)
{
    for (float unit : {1e-6f, 1e-9f}) {
        SCOPED_TRACE(unit);
        std::mt19937 rng(9), same(9);
        Pca_State plain = random_set(10, 400, 0.2f, 1.0f, &rng);
        Pca_State small = random_set(10, 400, 0.2f, unit, &same);
        const float want = Compute_Omega_Complexity(&plain);
        EXPECT_NEAR(Compute_Omega_Complexity(&small), want, 1e-4f * want);
    }
}
