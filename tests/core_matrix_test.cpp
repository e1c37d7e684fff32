// Matrix and complex numerics: small hand cases, the singular cases and the printed layout;
// the symmetric eigenvalue solver against Jacobi's decomposition (core/pca) as its reference.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/matrix.h"
#include "core/pca.h"

namespace {

void expect_near_all(const std::vector<float> &got, const std::vector<float> &want, float tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR(got[i], want[i], tolerance) << "element " << i;
}

}  // namespace

TEST(Matrix, Utilities)
{
    int a = 3, b = -7;
    Swap_Ints(&a, &b);
    EXPECT_EQ(a, -7);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(Clamp_To_1e20(1e21f), 1e20f);
    EXPECT_EQ(Clamp_To_1e20(1e20f), 1e20f);
    EXPECT_EQ(Clamp_To_1e20(5.0f), 5.0f);
    EXPECT_EQ(Clamp_To_1e20(-1e30f), -1e30f);
}

TEST(Matrix, ProductSumScaleTranspose)
{
    const float a[6] = {1, 2, 3, 4, 5, 6};     // 2 x 3
    const float b[6] = {7, 8, 9, 10, 11, 12};  // 3 x 2
    std::vector<float> out(4);
    EXPECT_EQ(Multiply_Matrices(a, b, 2, 3, 2, out.data()), 2);
    EXPECT_EQ(out, (std::vector<float>{58, 64, 139, 154}));

    std::vector<float> t(6);
    EXPECT_EQ(Transpose_Matrix(a, 2, 3, t.data()), 2);
    EXPECT_EQ(t, (std::vector<float>{1, 4, 2, 5, 3, 6}));

    std::vector<float> s(a, a + 6);
    EXPECT_EQ(Scale_Matrix(s.data(), 0.5f, 2, 3, s.data()), 2);  // in place
    EXPECT_EQ(s, (std::vector<float>{0.5f, 1, 1.5f, 2, 2.5f, 3}));
    EXPECT_EQ(Add_Matrices(s.data(), a, 2, 3, s.data()), 2);  // into an input
    EXPECT_EQ(s, (std::vector<float>{1.5f, 3, 4.5f, 6, 7.5f, 9}));
}

TEST(Matrix, NormalizeColumns)
{
    std::vector<float> m = {1, -4, 0, 2, 2, 0, -2, 1, 0};
    EXPECT_EQ(Normalize_Matrix_Columns(m.data(), 3), 3);
    // Column 0: first of the equal maxima (2 before -2) wins; column 2 is all zero and stays.
    EXPECT_EQ(m, (std::vector<float>{0.5f, 1, 0, 1, -0.5f, 0, -1, -0.25f, 0}));
}

// Fault guarded: a singular matrix left the pivot row unset and read it anyway; its
// determinant is 0.
TEST(Matrix, DeterminantTable)
{
    struct Case {
        const char *what;
        std::vector<float> m;
        float det;
    } cases[] = {
        {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1},
        {"two rows swapped", {0, 1, 0, 1, 0, 0, 0, 0, 1}, -1},
        {"2 x 2", {2, 1, 4, 3}, 2},
        {"tridiagonal", {2, -1, 0, -1, 2, -1, 0, -1, 2}, 4},
        {"all zero", {0, 0, 0, 0}, 0},
        {"first column all zero", {0, 1, 0, 1}, 0},
        {"zero pivot found after elimination", {1, 2, 2, 4}, 0},
        {"rank one", {1, 2, 3, 2, 4, 6, 1, 1, 1}, 0},
    };
    for (Case &c : cases) {
        const int n = c.m.size() == 4 ? 2 : 3;
        EXPECT_FLOAT_EQ(Compute_Determinant(c.m.data(), n), c.det) << c.what;
    }
}

TEST(Matrix, InverseHandCases)
{
    float det = 0;
    std::vector<float> inv(4);

    const float exchange[4] = {0, 1, 1, 0};
    EXPECT_EQ(Invert_Matrix(exchange, 2, &det, inv.data()), 2);
    EXPECT_EQ(inv, (std::vector<float>{0, 1, 1, 0}));
    EXPECT_EQ(det, -1.0f);

    const float general[4] = {4, 7, 2, 6};
    EXPECT_EQ(Invert_Matrix(general, 2, &det, inv.data()), 2);
    expect_near_all(inv, {0.6f, -0.7f, -0.2f, 0.4f}, 1e-6f);
    EXPECT_FLOAT_EQ(det, 10.0f);

    const float big[4] = {1e15f, 0, 0, 1e15f};
    EXPECT_EQ(Invert_Matrix(big, 2, &det, inv.data()), 2);
    EXPECT_FLOAT_EQ(inv[0], 1e-15f);
    EXPECT_FLOAT_EQ(inv[3], 1e-15f);
    EXPECT_EQ(det, 1e20f);  // clamped

    const float mixed[4] = {-1e15f, 0, 0, 1e15f};
    EXPECT_EQ(Invert_Matrix(mixed, 2, &det, inv.data()), 2);
    EXPECT_FLOAT_EQ(inv[0], -1e-15f);
    EXPECT_FLOAT_EQ(det, -1e30f);  // negatives are never clamped
}

TEST(Matrix, InverseTimesMatrixIsIdentity)
{
    const float a[9] = {0, 2, 1, 3, -1, 2, 1, 1, 4};
    float det = 0;
    std::vector<float> inv(9), product(9);
    ASSERT_EQ(Invert_Matrix(a, 3, &det, inv.data()), 3);
    std::vector<float> copy(a, a + 9);
    EXPECT_FLOAT_EQ(det, Compute_Determinant(copy.data(), 3));
    Multiply_Matrices(a, inv.data(), 3, 3, 3, product.data());
    expect_near_all(product, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-5f);
}

// Fault: a singular matrix gave no sign of the failed inverse.
TEST(Matrix, SingularInverseIsReported)
{
    const float cases[][4] = {{0, 0, 0, 0}, {1, 2, 2, 4}, {0, 1, 0, 1}};
    for (const auto &m : cases) {
        float det = 5;
        std::vector<float> inv(4);
        EXPECT_EQ(Invert_Matrix(m, 2, &det, inv.data()), MATRIX_SINGULAR);
        EXPECT_EQ(det, 0.0f);
    }
}

TEST(Matrix, ComplexOperations)
{
    struct Case {
        float a_re, a_im;
        char op;
        float b_re, b_im;
        float re, im;
    } cases[] = {
        {1, 2, '/', 3, 4, 0.44f, 0.08f},  // (1 + 2i)(3 - 4i) / 25
        {3, 4, 'i', 0, 0, 0.6f, -0.8f},   // 1 / (3 + 4i)
        {1, 2, '*', 3, 4, -5, 10},       {1, 2, '+', 3, 4, 4, 6}, {1, 2, '-', 3, 5, -2, -3},
        {1, 2, '?', 3, 5, 7, 9},  // unknown op: the result untouched
    };
    for (const Case &c : cases) {
        float r[2] = {7, 9};
        Apply_Complex_Op(c.a_re, c.a_im, c.op, c.b_re, c.b_im, r);
        EXPECT_FLOAT_EQ(r[0], c.re) << c.op;
        EXPECT_FLOAT_EQ(r[1], c.im) << c.op;
    }
    const float z[2] = {3, 4};
    EXPECT_EQ(Compute_Complex_Abs(z), 5.0f);
}

TEST(Matrix, ComplexMatrices)
{
    const float a[4] = {1, 2, 3, -1};  // 1 x 2: (1 + 2i, 3 - i)
    const float b[4] = {0, 1, 2, 0};   // 2 x 1: (i, 2)
    float out[2];
    EXPECT_EQ(Multiply_Complex_Matrices(a, b, 1, 2, 1, out), 1);
    EXPECT_EQ(out[0], 4.0f);  // (1 + 2i) i + (3 - i) 2 = -2 + i + 6 - 2i
    EXPECT_EQ(out[1], -1.0f);

    std::vector<float> s(a, a + 4);
    EXPECT_EQ(Scale_Complex_Matrix(s.data(), 0, 1, 1, 2, s.data()), 1);  // times i, in place
    EXPECT_EQ(s, (std::vector<float>{-2, 1, 1, 3}));
    EXPECT_EQ(Add_Complex_Matrices(s.data(), a, 1, 2, s.data()), 1);
    EXPECT_EQ(s, (std::vector<float>{-1, 3, 4, 2}));

    std::vector<float> t(4);
    EXPECT_EQ(Transpose_Complex_Matrix(a, 1, 2, t.data()), 1);
    EXPECT_EQ(t, (std::vector<float>{1, 2, 3, -1}));  // no conjugation
}

TEST(Matrix, ComplexInverse)
{
    const float z[2] = {1, 1};
    float det = 0, inv[2];
    EXPECT_EQ(Invert_Complex_Matrix(z, 1, &det, inv), 1);
    EXPECT_FLOAT_EQ(inv[0], 0.5f);
    EXPECT_FLOAT_EQ(inv[1], -0.5f);
    EXPECT_FLOAT_EQ(det, 2.0f);  // the real embedding of 1 + i has determinant |z|^2

    const float m[8] = {1, 1, 2, 0, 0, -1, 3, 2};  // (1 + i, 2; -i, 3 + 2i)
    std::vector<float> mi(8), product(8);
    ASSERT_EQ(Invert_Complex_Matrix(m, 2, &det, mi.data()), 2);
    Multiply_Complex_Matrices(m, mi.data(), 2, 2, 2, product.data());
    expect_near_all(product, {1, 0, 0, 0, 0, 0, 1, 0}, 1e-5f);

    const float singular[8] = {1, 1, 2, 2, 1, 1, 2, 2};
    EXPECT_EQ(Invert_Complex_Matrix(singular, 2, &det, mi.data()), MATRIX_SINGULAR);
    EXPECT_EQ(det, 0.0f);
}

TEST(Matrix, PrintedLayout)
{
    const float m[2] = {1, -2.5f};
    testing::internal::CaptureStdout();
    EXPECT_EQ(Print_Matrix(m, 1, 2, "T"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "T\n\n     1.000      -2.500  \n\n");

    const float c[4] = {1, 2, -0.5f, 0};
    testing::internal::CaptureStdout();
    EXPECT_EQ(Print_Complex_Matrix(c, 1, 2, "C"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "C\n\n[   1.00    2.00j][  -0.50    0.00j]\n\n");
}

// Fault: the out-of-memory end of the inverses exited with 0 as if the job were done.
TEST(MatrixDeathTest, OutOfMemoryNoticeEndsWithStatusOne)
{
    unsetenv("HALT");
    float det = 0;
    // 4 n^2 reals for n = 40000 is past any int count; stdout is sent to stderr to see the notice.
    EXPECT_EXIT((dup2(2, 1), Invert_Complex_Matrix(nullptr, 40000, &det, nullptr)),
                testing::ExitedWithCode(1), "^OUT OF MEMORY\n$");
}

namespace {

// The reference: Jacobi's cyclic rotations, which also settle repeated and zero eigenvalues,
// sorted largest first.
std::vector<float> jacobi_eigenvalues(std::vector<float> a, int n)
{
    std::vector<float> values(n), vectors((size_t)n * n);
    int sweeps = 10000;
    char converged = 0;
    Compute_Jacobi_Eigen(a.data(), n, values.data(), vectors.data(), &sweeps, &converged);
    EXPECT_EQ(converged, 1);
    std::sort(values.begin(), values.end(), std::greater<float>());
    return values;
}

// Q D Q' for the eigenvalues D and an orthogonal Q made of three random reflections, in doubles
// and then rounded: a symmetric matrix whose eigenvalues are known.
std::vector<float> with_eigenvalues(const std::vector<double> &values, std::mt19937 *rng)
{
    const int n = (int)values.size();
    std::normal_distribution<double> normal;
    std::vector<double> q((size_t)n * n, 0.0);
    for (int i = 0; i < n; ++i)
        q[(size_t)i * n + i] = 1;
    for (int r = 0; r < 3; ++r) {
        std::vector<double> u(n);
        double uu = 0;
        for (double &x : u) {
            x = normal(*rng);
            uu += x * x;
        }
        for (int i = 0; i < n; ++i) {  // rows of q times (I - 2 u u' / u'u)
            double qu = 0;
            for (int j = 0; j < n; ++j)
                qu += q[(size_t)i * n + j] * u[j];
            for (int j = 0; j < n; ++j)
                q[(size_t)i * n + j] -= 2 * qu / uu * u[j];
        }
    }
    std::vector<float> a((size_t)n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double sum = 0;
            for (int k = 0; k < n; ++k)
                sum += q[(size_t)i * n + k] * values[k] * q[(size_t)j * n + k];
            a[(size_t)i * n + j] = (float)sum;
        }
    for (int i = 0; i < n; ++i)  // exactly symmetric, as the reference needs
        for (int j = 0; j < i; ++j)
            a[(size_t)i * n + j] = a[(size_t)j * n + i];
    return a;
}

std::vector<float> random_symmetric(int n, std::mt19937 *rng)
{
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> a((size_t)n * n);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j)
            a[(size_t)i * n + j] = a[(size_t)j * n + i] = uniform(*rng);
    return a;
}

// x x' + y y' for random x, y: rank 2, the other eigenvalues 0.
std::vector<float> rank_two(int n, std::mt19937 *rng)
{
    std::normal_distribution<float> normal;
    std::vector<float> x(n), y(n), a((size_t)n * n);
    for (int i = 0; i < n; ++i) {
        x[i] = normal(*rng);
        y[i] = normal(*rng);
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a[(size_t)i * n + j] = x[i] * x[j] + y[i] * y[j];
    return a;
}

}  // namespace

// Against the reference, and against the eigenvalues a matrix was made with where known. Both
// are good to a few rounding units of the largest eigenvalue. The reference fails on a matrix
// of tiny scale (its angle test is absolute, 1e-20): there the made eigenvalues decide alone.
TEST(SymmetricEigenvalues, MatchJacobiOnRandomAndDegenerateMatrices)
{
    std::mt19937 rng(20);
    struct Case {
        std::string what;
        std::vector<float> a;
        std::vector<double> made;  // the eigenvalues it was made with, largest first (or none)
        bool jacobi = true;        // the reference holds at this scale
    };
    auto made = [&](const std::vector<double> &values) {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end(), std::greater<double>());
        return Case{"", with_eigenvalues(values, &rng), sorted};
    };
    auto named = [](std::string what, Case c, bool jacobi = true) {
        c.what = what;
        c.jacobi = jacobi;
        return c;
    };
    std::vector<Case> cases = {
        {"1 x 1", {-2.5f}, {-2.5}},
        {"1 x 1 zero", {0.0f}, {0.0}},
        {"2 x 2", {2, 1, 1, 2}, {3, 1}},
        {"zero 6 x 6", std::vector<float>(36, 0.0f), std::vector<double>(6, 0.0)},
        {"diagonal, unsorted", {1, 0, 0, 0, 9, 0, 0, 0, 4}, {9, 4, 1}},
        {"already tridiagonal", {4, 1, 0, 0, 1, 3, 2, 0, 0, 2, 1, 5, 0, 0, 5, -1}, {}},
        named("triple and double eigenvalue", made({3, 1, 3, 1, 3})),
        named("all eigenvalues equal", made(std::vector<double>(8, 2.0))),
        named("indefinite with a repeated 0", made({5, 0, 0, -2, -2, 7})),
        {"rank 2 of 10", rank_two(10, &rng), {}},
        {"rank 2 of 40", rank_two(40, &rng), {}},
        named("tiny scale", made({3e-20, 2e-20, 1e-20, 0}), false),
    };
    for (int n : {2, 3, 7, 30, 64})
        cases.push_back({"random " + std::to_string(n), random_symmetric(n, &rng), {}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int n = (int)std::lround(std::sqrt((double)c.a.size()));
        std::vector<float> got(n, -99.0f);
        ASSERT_EQ(Compute_Symmetric_Eigenvalues(c.a.data(), n, got.data()), RESULT_OK);
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), std::greater<float>()));
        const std::vector<float> want = c.jacobi ? jacobi_eigenvalues(c.a, n) : got;
        float scale = 0;
        for (float v : got)
            scale = std::max(scale, std::fabs(v));
        const float tolerance = 1e-5f * scale;
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(got[k], want[k], tolerance) << "eigenvalue " << k << " against Jacobi";
            if (!c.made.empty()) {
                EXPECT_NEAR(got[k], c.made[k], tolerance) << "eigenvalue " << k << " as made";
            }
        }
    }
}

// An oracle of its own: the tridiagonal (-1, 2, -1) of size n has the eigenvalues
// 2 - 2 cos(k pi / (n + 1)), all distinct but crowding at both ends.
TEST(SymmetricEigenvalues, SecondDifferenceMatrixGivesItsClosedForm)
{
    const int n = 100;
    std::vector<float> a((size_t)n * n, 0.0f);
    for (int i = 0; i < n; ++i) {
        a[(size_t)i * n + i] = 2;
        if (i + 1 < n)
            a[(size_t)i * n + i + 1] = a[(size_t)(i + 1) * n + i] = -1;
    }
    std::vector<float> got(n);
    ASSERT_EQ(Compute_Symmetric_Eigenvalues(a.data(), n, got.data()), RESULT_OK);
    const double pi = std::acos(-1.0);
    for (int k = 1; k <= n; ++k)  // largest first: k = n first
        EXPECT_NEAR(got[n - k], 2 - 2 * std::cos(k * pi / (n + 1)), 1e-6) << k;
}

// Only the upper triangle is read; a matrix without a value that is no number, or without any
// row, has no eigenvalues, and the output is left as it was.
TEST(SymmetricEigenvalues, ReadsTheUpperTriangleAndRefusesWhatHasNoEigenvalues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> upper = {2, 1, nan, 2};  // the NaN lies below the diagonal
    std::vector<float> got(2);
    ASSERT_EQ(Compute_Symmetric_Eigenvalues(upper.data(), 2, got.data()), RESULT_OK);
    EXPECT_NEAR(got[0], 3.0f, 1e-6);
    EXPECT_NEAR(got[1], 1.0f, 1e-6);

    for (float bad : {nan, inf, -inf}) {
        const std::vector<float> a = {1, bad, bad, 1};
        std::vector<float> untouched = {-7, -7};
        EXPECT_EQ(Compute_Symmetric_Eigenvalues(a.data(), 2, untouched.data()), RESULT_BAD_CONTENT);
        EXPECT_EQ(untouched, (std::vector<float>{-7, -7}));
    }
    float none = -7;
    EXPECT_EQ(Compute_Symmetric_Eigenvalues(upper.data(), 0, &none), RESULT_BAD_CONTENT);
    EXPECT_EQ(none, -7);
}
