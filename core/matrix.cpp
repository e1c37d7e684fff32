// Real and complex matrix numerics: products, sums, scaling, transposes, determinant (Gaussian
// elimination with partial pivoting), inverse (Gauss-Jordan with full pivoting), printing, and
// the eigenvalues of a symmetric matrix (Householder tridiagonal reduction and implicit QL).
//
// Stateless; scratch blocks are released before each routine returns. The matrix routines
// return the rows they processed (the determinant its value). A singular matrix is caught where
// no pivot other than 0 exists (determinant 0, an inverse MATRIX_SINGULAR); out of memory in
// the inverses prints the library's notice and ends the process with status 1, while the
// eigenvalue routine returns RESULT_OK or its cause (RESULT_BAD_CONTENT, RESULT_NO_MEMORY,
// MATRIX_NOT_SETTLED).
#include "core/matrix.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/exits.h"

namespace {

const char VALUE_FORMAT[] = "%10.3f  ";
const char COMPLEX_FORMAT[] = "[%7.2f %7.2fj]";

struct Free_Deleter {
    void operator()(void *p) const { std::free(p); }
};

float &at(float *m, int cols, int i, int j)
{
    return m[static_cast<size_t>(i) * cols + j];
}

void swap_rows(float *m, int cols, int r1, int r2)
{
    for (int k = 0; k < cols; k++)
        std::swap(at(m, cols, r1, k), at(m, cols, r2, k));
}

// QL steps allowed per eigenvalue, on average: two or three is the rule, so running out means
// values no iteration can settle.
const int QL_STEPS_PER_VALUE = 30;

// Householder reduction of the symmetric n x n matrix m (row-major, both triangles, destroyed)
// to a tridiagonal matrix of the same eigenvalues: diagonal d, off-diagonal e (e[i] couples i
// and i + 1; e[n - 1] = 0). v and q are scratch of n reals. Step k reflects the column below
// (k, k) onto its first element; row k holds that column, since m stays symmetric. The trailing
// block is taken whole, row by row, so that every loop runs over contiguous elements.
void reduce_to_tridiagonal(double *m, int n, double *d, double *e, double *v, double *q)
{
    for (int k = 0; k + 2 < n; ++k) {
        const int first = k + 1, size = n - first;
        const double *x = m + (size_t)k * n + first;
        d[k] = m[(size_t)k * n + k];
        double tail = 0;
        for (int j = 1; j < size; ++j)
            tail += x[j] * x[j];
        // Nothing below the first element: the column is reduced already.
        if (tail == 0) {
            e[k] = x[0];
            continue;
        }
        const double norm = std::sqrt(x[0] * x[0] + tail);
        const double alpha = x[0] > 0 ? -norm : norm;  // the sign that avoids cancellation
        v[0] = x[0] - alpha;
        for (int j = 1; j < size; ++j)
            v[j] = x[j];
        const double beta = 1.0 / (norm * (norm + std::fabs(x[0])));  // 2 / (v . v)
        e[k] = alpha;

        // q = beta B v for the trailing block B, as the rows of B scaled by v (B symmetric).
        for (int j = 0; j < size; ++j)
            q[j] = 0;
        for (int i = 0; i < size; ++i) {
            const double *__restrict row = m + (size_t)(first + i) * n + first;
            double *__restrict out = q;
            const double vi = v[i];
            for (int j = 0; j < size; ++j)
                out[j] += row[j] * vi;
        }
        double qv = 0;
        for (int j = 0; j < size; ++j) {
            q[j] *= beta;
            qv += q[j] * v[j];
        }
        // B - v w' - w v' with w = q - (beta q.v / 2) v is the reflected block.
        const double half = beta * qv / 2;
        for (int j = 0; j < size; ++j)
            q[j] -= half * v[j];
        for (int i = 0; i < size; ++i) {
            double *__restrict row = m + (size_t)(first + i) * n + first;
            const double *__restrict vv = v;
            const double *__restrict w = q;
            const double vi = v[i], wi = q[i];
            for (int j = 0; j < size; ++j)
                row[j] -= vi * w[j] + wi * vv[j];
        }
    }
    if (n >= 2) {
        d[n - 2] = m[(size_t)(n - 2) * n + n - 2];
        e[n - 2] = m[(size_t)(n - 2) * n + n - 1];
    }
    d[n - 1] = m[(size_t)n * n - 1];
    e[n - 1] = 0;
}

// The eigenvalues of the symmetric tridiagonal matrix (d, e) into d, by implicit QL steps with
// the shift of the leading 2 x 2 block (Wilkinson's), each chasing the bulge from the end of an
// unreduced block up to its start with plane rotations; e is destroyed. false when the steps
// run out.
bool solve_tridiagonal(double *d, double *e, int n)
{
    long long steps_left = (long long)QL_STEPS_PER_VALUE * n;
    for (int l = 0; l < n; ++l) {
        for (;;) {
            // The first negligible coupling from l on ends the block that l begins.
            int m = l;
            for (; m + 1 < n; ++m)
                if (std::fabs(e[m]) <= DBL_EPSILON * (std::fabs(d[m]) + std::fabs(d[m + 1])))
                    break;
            if (m == l)
                break;  // d[l] is an eigenvalue
            if (--steps_left < 0)
                return false;
            double g = (d[l + 1] - d[l]) / (2 * e[l]);
            double r = std::hypot(g, 1.0);
            g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
            double s = 1, c = 1, p = 0;
            int i = m - 1;
            for (; i >= l; --i) {
                const double f = s * e[i], b = c * e[i];
                r = std::hypot(f, g);
                e[i + 1] = r;
                // The rotation vanished (an underflow): the block splits here; step again.
                if (r == 0) {
                    d[i + 1] -= p;
                    e[m] = 0;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
            }
            if (r == 0 && i >= l)
                continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0;
        }
    }
    return true;
}

}  // namespace

void Swap_Ints(int *a, int *b)
{
    int t = *a;
    *a = *b;
    *b = t;
}

float Clamp_To_1e20(float x)
{
    return x > 1e20f ? 1e20f : x;
}

int Multiply_Matrices(const float *a, const float *b, int rows, int inner, int cols, float *out)
{
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            float sum = 0.0f;
            for (int k = 0; k < inner; k++)
                sum += a[static_cast<size_t>(i) * inner + k] * b[static_cast<size_t>(k) * cols + j];
            out[static_cast<size_t>(i) * cols + j] = sum;
        }
    return rows;
}

int Scale_Matrix(const float *src, float factor, int rows, int cols, float *dst)
{
    for (size_t e = 0; e < static_cast<size_t>(rows) * cols; e++)
        dst[e] = factor * src[e];
    return rows;
}

int Add_Matrices(const float *a, const float *b, int rows, int cols, float *out)
{
    for (size_t e = 0; e < static_cast<size_t>(rows) * cols; e++)
        out[e] = a[e] + b[e];
    return rows;
}

int Transpose_Matrix(const float *src, int rows, int cols, float *dst)
{
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            dst[static_cast<size_t>(j) * rows + i] = src[static_cast<size_t>(i) * cols + j];
    return rows;
}

int Normalize_Matrix_Columns(float *m, int n)
{
    for (int j = 0; j < n; j++) {
        float divisor = at(m, n, 0, j);
        for (int i = 1; i < n; i++)
            if (std::fabs(at(m, n, i, j)) > std::fabs(divisor))
                divisor = at(m, n, i, j);
        if (divisor == 0.0f)  // an all-zero column has no scale
            continue;
        for (int i = 0; i < n; i++)
            at(m, n, i, j) /= divisor;
    }
    return n;
}

float Compute_Determinant(float *a, int n)
{
    float sign = 1.0f;
    for (int i = 0; i < n; i++) {
        int chosen = -1;
        float largest = 0.0f;
        for (int j = i; j < n; j++)
            if (std::fabs(at(a, n, j, i)) > largest) {
                largest = std::fabs(at(a, n, j, i));
                chosen = j;
            }
        // No non-zero pivot left in this column: the matrix is singular.
        if (chosen < 0)
            return 0.0f;
        if (chosen != i) {
            sign = -sign;
            swap_rows(a, n, i, chosen);
        }
        float pivot = at(a, n, i, i);
        for (int j = i + 1; j < n; j++) {
            float factor = at(a, n, j, i) / pivot;
            for (int k = i; k < n; k++)
                at(a, n, j, k) = at(a, n, j, k) - factor * at(a, n, i, k);
        }
    }
    float product = 1.0f;
    for (int i = 0; i < n; i++)
        product *= at(a, n, i, i);
    return product * sign;
}

int Invert_Matrix(const float *src, int n, float *det, float *dst)
{
    std::unique_ptr<int, Free_Deleter> pairs(Alloc_Ints(2 * n));
    if (Check_Allocation(pairs.get()))
        Exit_Without_Wait(1);
    std::unique_ptr<char, Free_Deleter> used(static_cast<char *>(std::calloc(n > 0 ? n : 1, 1)));
    if (Check_Allocation(used.get())) {
        pairs.reset();
        Exit_Without_Wait(1);
    }
    int *pair = pairs.get();
    char *is_used = used.get();

    *det = 1.0f;
    for (size_t e = 0; e < static_cast<size_t>(n) * n; e++)
        dst[e] = src[e];

    for (int step = 0; step < n; step++) {
        int row = -1, col = -1;
        float largest = 0.0f;
        for (int j = 0; j < n; j++) {
            if (is_used[j])
                continue;
            for (int k = 0; k < n; k++)
                if (!is_used[k] && std::fabs(at(dst, n, j, k)) > largest) {
                    largest = std::fabs(at(dst, n, j, k));
                    row = j;
                    col = k;
                }
        }
        // Only zeros remain among the candidates: the matrix is singular.
        if (row < 0) {
            *det = 0.0f;
            return MATRIX_SINGULAR;
        }
        is_used[col] = 1;
        pair[2 * step] = row;
        pair[2 * step + 1] = col;
        if (row != col) {
            *det = -*det;
            swap_rows(dst, n, row, col);
        }
        float pivot = at(dst, n, col, col);
        *det = Clamp_To_1e20(*det * pivot);
        at(dst, n, col, col) = 1.0f;
        for (int l = 0; l < n; l++)
            at(dst, n, col, l) /= pivot;
        for (int r = 0; r < n; r++) {
            if (r == col)
                continue;
            float factor = at(dst, n, r, col);
            at(dst, n, r, col) = 0.0f;
            for (int l = 0; l < n; l++)
                at(dst, n, r, l) -= factor * at(dst, n, col, l);
        }
    }
    for (int step = n - 1; step >= 0; step--) {
        int row = pair[2 * step], col = pair[2 * step + 1];
        if (row != col)
            for (int i = 0; i < n; i++)
                std::swap(at(dst, n, i, row), at(dst, n, i, col));
    }
    return n;
}

int Print_Matrix(const float *m, int rows, int cols, const char *title)
{
    std::printf("%s\n", title);
    std::printf("\n");
    for (int i = 0; i < rows; i++) {
        for (int j = 0; j < cols; j++)
            std::printf(VALUE_FORMAT, static_cast<double>(m[static_cast<size_t>(i) * cols + j]));
        std::printf("\n");
    }
    std::printf("\n");
    return rows;
}

float Compute_Complex_Abs(const float z[2])
{
    return static_cast<float>(
        std::sqrt(static_cast<double>(z[0]) * z[0] + static_cast<double>(z[1]) * z[1]));
}

void Apply_Complex_Op(float a_re, float a_im, char op, float b_re, float b_im, float result[2])
{
    switch (op) {
    case '+':
        result[0] = a_re + b_re;
        result[1] = a_im + b_im;
        break;
    case '-':
        result[0] = a_re - b_re;
        result[1] = a_im - b_im;
        break;
    case '*':
        result[0] = a_re * b_re - a_im * b_im;
        result[1] = a_re * b_im + a_im * b_re;
        break;
    case '/': {
        float d = b_re * b_re + b_im * b_im;
        result[0] = (a_re * b_re + a_im * b_im) / d;
        result[1] = (a_im * b_re - a_re * b_im) / d;
        break;
    }
    case 'i': {
        const float a[2] = {a_re, a_im};
        float m = Compute_Complex_Abs(a);
        result[0] = a_re / m;
        result[1] = -a_im / m;
        break;
    }
    default: break;
    }
}

int Multiply_Complex_Matrices(const float *a, const float *b, int rows, int inner, int cols,
                              float *out)
{
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            float sum[2] = {0.0f, 0.0f};
            for (int k = 0; k < inner; k++) {
                const float *x = a + 2 * (static_cast<size_t>(i) * inner + k);
                const float *y = b + 2 * (static_cast<size_t>(k) * cols + j);
                float product[2];
                Apply_Complex_Op(x[0], x[1], '*', y[0], y[1], product);
                Apply_Complex_Op(sum[0], sum[1], '+', product[0], product[1], sum);
            }
            float *o = out + 2 * (static_cast<size_t>(i) * cols + j);
            o[0] = sum[0];
            o[1] = sum[1];
        }
    return rows;
}

int Scale_Complex_Matrix(const float *src, float re, float im, int rows, int cols, float *dst)
{
    for (size_t e = 0; e < static_cast<size_t>(rows) * cols; e++)
        Apply_Complex_Op(re, im, '*', src[2 * e], src[2 * e + 1], dst + 2 * e);
    return rows;
}

int Add_Complex_Matrices(const float *a, const float *b, int rows, int cols, float *out)
{
    for (size_t e = 0; e < static_cast<size_t>(rows) * cols; e++)
        Apply_Complex_Op(a[2 * e], a[2 * e + 1], '+', b[2 * e], b[2 * e + 1], out + 2 * e);
    return rows;
}

int Transpose_Complex_Matrix(const float *src, int rows, int cols, float *dst)
{
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            const float *s = src + 2 * (static_cast<size_t>(i) * cols + j);
            float *d = dst + 2 * (static_cast<size_t>(j) * rows + i);
            d[0] = s[0];
            d[1] = s[1];
        }
    return rows;
}

int Invert_Complex_Matrix(const float *src, int n, float *det, float *dst)
{
    // The embedding has 4 n^2 elements; a count past int is as unobtainable as no memory.
    if (n < 0 || 4LL * n * n > INT_MAX) {
        Check_Allocation(nullptr);
        Exit_Without_Wait(1);
    }
    const int size = 2 * n;
    std::unique_ptr<float, Free_Deleter> embedded(Alloc_Floats(size * size));
    if (Check_Allocation(embedded.get()))
        Exit_Without_Wait(1);
    std::unique_ptr<float, Free_Deleter> inverse(Alloc_Floats(size * size));
    if (Check_Allocation(inverse.get())) {
        embedded.reset();
        Exit_Without_Wait(1);
    }
    float *e = embedded.get();
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            float re = src[2 * (static_cast<size_t>(i) * n + j)];
            float im = src[2 * (static_cast<size_t>(i) * n + j) + 1];
            at(e, size, 2 * i, 2 * j) = re;
            at(e, size, 2 * i, 2 * j + 1) = -im;
            at(e, size, 2 * i + 1, 2 * j) = im;
            at(e, size, 2 * i + 1, 2 * j + 1) = re;
        }
    float *v = inverse.get();
    if (Invert_Matrix(e, size, det, v) < 0)
        return MATRIX_SINGULAR;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            dst[2 * (static_cast<size_t>(i) * n + j)] = at(v, size, 2 * i, 2 * j);
            dst[2 * (static_cast<size_t>(i) * n + j) + 1] = at(v, size, 2 * i + 1, 2 * j);
        }
    return n;
}

int Print_Complex_Matrix(const float *m, int rows, int cols, const char *title)
{
    std::printf("%s\n", title);
    std::printf("\n");
    for (int i = 0; i < rows; i++) {
        for (int j = 0; j < cols; j++) {
            const float *z = m + 2 * (static_cast<size_t>(i) * cols + j);
            std::printf(COMPLEX_FORMAT, static_cast<double>(z[0]), static_cast<double>(z[1]));
        }
        std::printf("\n");
    }
    std::printf("\n");
    return rows;
}

int Compute_Symmetric_Eigenvalues(const float *a, int n, float *eigenvalues)
{
    if (n < 1)
        return RESULT_BAD_CONTENT;
    // A value that is not finite spreads through every reflection: no eigenvalue has a meaning.
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j)
            if (!std::isfinite(a[(size_t)i * n + j]))
                return RESULT_BAD_CONTENT;
    std::vector<double> m, d, e, v, q;
    try {
        m.resize((size_t)n * n);
        d.resize((size_t)n);
        e.resize((size_t)n);
        v.resize((size_t)n);
        q.resize((size_t)n);
    } catch (const std::bad_alloc &) {
        return RESULT_NO_MEMORY;
    } catch (const std::length_error &) {
        return RESULT_NO_MEMORY;
    }
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j)
            m[(size_t)i * n + j] = m[(size_t)j * n + i] = a[(size_t)i * n + j];
    reduce_to_tridiagonal(m.data(), n, d.data(), e.data(), v.data(), q.data());
    if (!solve_tridiagonal(d.data(), e.data(), n))
        return MATRIX_NOT_SETTLED;
    std::sort(d.begin(), d.end(), std::greater<double>());
    for (int i = 0; i < n; ++i)
        eigenvalues[i] = (float)d[(size_t)i];
    return RESULT_OK;
}
