// Principal components of a set of maps, and the Omega complexity of the set.
//
// Owns nothing beyond the arrays of each caller's Pca_State. All sums and stored elements are
// 4-byte reals; only the rotation angle and the arguments of sqrt, log and exp pass through
// doubles (and the symmetric solver of core/matrix works in doubles on Omega's behalf).
// Failures are 0 results; nothing prints or exits.
#include "core/pca.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/matrix.h"

namespace {

const int JACOBI_SWEEP_LIMIT = 10000;
const float QUARTER_PI = 0.7853982f;
const double HALF_PI = 1.5707963267948966;

// Allocation that reports failure instead of throwing across the interface.
int resize_floats(std::vector<float> *v, size_t size)
{
    try {
        v->assign(size, 0.0f);
    } catch (const std::bad_alloc &) {
        return 0;
    } catch (const std::length_error &) {
        return 0;
    }
    return 1;
}

void release_floats(std::vector<float> *v)
{
    std::vector<float>().swap(*v);
}

// row[j] += scale * m[j] over n contiguous elements. The blocks of 8 and 4 have fixed trip counts
// so that even the cheap vectorizer of -O2 takes them; the restrict parameters spare the alias test.
void add_scaled_row(float *__restrict row, const float *__restrict m, float scale, int n)
{
    int j = 0;
    for (; j + 8 <= n; j += 8)
        for (int k = 0; k < 8; ++k)
            row[j + k] += scale * m[j + k];
    for (; j + 4 <= n; j += 4)
        for (int k = 0; k < 4; ++k)
            row[j + k] += scale * m[j + k];
    for (; j < n; ++j)
        row[j] += scale * m[j];
}

// b = cov / count^2, the matrix whose eigenvalues eigval holds. false when memory runs out.
bool scaled_covariance(const Pca_State &pca, std::vector<float> *b)
{
    const size_t nn = static_cast<size_t>(pca.n) * pca.n;
    try {
        b->resize(nn);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The squared count as a real: the int product overflows above 46,340 maps.
    const float count_sq =
        static_cast<float>(static_cast<double>(pca.count) * static_cast<double>(pca.count));
    for (size_t e = 0; e < nn; ++e)
        (*b)[e] = pca.cov[e] / count_sq;
    return true;
}

// Normalises v; returns the squared step from w (NaN when v is 0, which never settles).
float normalise_step(float *v, const float *w, int n)
{
    float sq = 0;
    for (int i = 0; i < n; ++i)
        sq += v[i] * v[i];
    const float norm = static_cast<float>(std::sqrt(static_cast<double>(sq)));
    float d = 0;
    for (int i = 0; i < n; ++i) {
        v[i] /= norm;
        const float e = v[i] - w[i];
        d += e * e;
    }
    return d;
}

// The squared norms of the columns of A = H + H^T into column_sq (stride floats, zeroed here).
void column_norms(const Half_Matrix &a, float *column_sq)
{
    std::fill(column_sq, column_sq + a.stride, 0.0f);
    for (int i = 0; i < a.n; ++i) {
        const float *row = a.h + static_cast<size_t>(i) * a.stride;
        float row_sq = 0;
        for (int l = i + 1; l < a.n; ++l) {
            column_sq[l] += row[l] * row[l];
            row_sq += row[l] * row[l];
        }
        column_sq[i] += row_sq + 4 * row[i] * row[i];
    }
}

// Element l of column s of A.
float column_element(const Half_Matrix &a, int s, int l)
{
    const size_t stride = static_cast<size_t>(a.stride);
    return l < s ? a.h[l * stride + s] : l > s ? a.h[s * stride + l] : 2 * a.h[s * stride + s];
}

}  // namespace

double Count_Pca_Bytes(int n)
{
    if (n < 0)
        return 0;
    const double nn = static_cast<double>(n) * n;
    // cov, eigvec and eigval, and the copy of scaled_covariance.
    return sizeof(float) * (nn + nn + n + nn);
}

int Create_Pca(Pca_State *pca, int n)
{
    if (n < 0)
        return 0;
    const size_t nn = static_cast<size_t>(n) * static_cast<size_t>(n);
    if (!resize_floats(&pca->cov, nn))
        return 0;
    if (!resize_floats(&pca->eigvec, nn)) {
        release_floats(&pca->cov);
        return 0;
    }
    if (!resize_floats(&pca->eigval, static_cast<size_t>(n))) {
        release_floats(&pca->cov);
        release_floats(&pca->eigvec);
        return 0;
    }
    pca->n = n;
    pca->count = 0;
    return 1;
}

void Clear_Pca(Pca_State *pca)
{
    std::fill(pca->cov.begin(), pca->cov.end(), 0.0f);
    pca->count = 0;
}

// ZOBE_A's template update adds every file's map of each class in every iteration (ZOBE_M's
// clustering sums its classes in kernels of its own): every row is updated over its full,
// contiguous length, which vectorizes. Elements (i, j) and (j, i) receive the same product, so the
// matrix stays exactly symmetric, as if one half were computed and mirrored.
void Add_Pca_Map(Pca_State *pca, const float *map)
{
    const int n = pca->n;
    float *cov = pca->cov.data();
    for (int i = 0; i < n; ++i)
        add_scaled_row(cov + static_cast<size_t>(i) * n, map, map[i], n);
    ++pca->count;
}

int Compute_First_Component(Pca_State *pca)
{
    // No map, or maps without channels: there is no component.
    if (pca->count == 0 || pca->n < 1)
        return 0;
    const int n = pca->n;
    const float count = static_cast<float>(pca->count);
    // A zero first diagonal element would make e0 a poor start; the full decomposition handles it.
    if (pca->cov[0] / count == 0.0f)
        return Compute_Pca(pca);

    std::vector<float> h;
    std::vector<float> spare;  // the work vector when eigvec has no row 1 (n = 1)
    const size_t nn = static_cast<size_t>(n) * n;
    try {
        h.assign(nn, 0.0f);
        if (n < 2)
            spare.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        const float *from = pca->cov.data() + static_cast<size_t>(i) * n;
        float *row = h.data() + static_cast<size_t>(i) * n;
        row[i] = 0.5f * (from[i] / count);
        for (int l = i + 1; l < n; ++l)
            row[l] = from[l] / count;
    }
    Half_Matrix a;
    a.h = h.data();
    a.n = a.stride = n;
    a.multiply = Multiply_Half_Matrix;
    float *v = pca->eigvec.data();
    float *w = n >= 2 ? pca->eigvec.data() + n : spare.data();
    int passes = 0;
    if (Compute_Half_Matrix_Component(a, v, w, &passes) != RESULT_OK)
        return 0;
    std::fill(pca->eigvec.begin() + n, pca->eigvec.end(), 0.0f);
    return 1;
}

void Multiply_Half_Matrix(const float *h, const float *w, float *v, int n, int stride)
{
    std::fill(v, v + stride, 0.0f);
    for (int i = 0; i < n; ++i) {
        const float *row = h + static_cast<size_t>(i) * stride;
        const float wi = w[i];
        float dot = 0.0f;
        for (int l = i; l < n; ++l) {
            dot += row[l] * w[l];
            v[l] += row[l] * wi;
        }
        v[i] += dot;
    }
}

int Iterate_Half_Matrix(const Half_Matrix &a, float *v, float *w, int steps, int *passes)
{
    const int n = a.n;
    for (int step = 0; step < steps; ++step) {
        a.multiply(a.h, w, v, n, a.stride);
        ++*passes;
        if (normalise_step(v, w, n) < PCA_POWER_SETTLED)
            return RESULT_OK;
        std::memcpy(w, v, sizeof(float) * n);
    }
    return PCA_NOT_SETTLED;
}

int Compute_Half_Matrix_Component(const Half_Matrix &a, float *v, float *w, int *passes)
{
    const int n = a.n;
    if (n < 1)
        return PCA_NOT_SETTLED;
    std::fill(w, w + a.stride, 0.0f);
    w[0] = 1;
    if (Iterate_Half_Matrix(a, v, w, PCA_POWER_BUDGET / n + 1, passes) == RESULT_OK)
        return RESULT_OK;
    float *column_sq = w;  // w is free now
    column_norms(a, column_sq);
    ++*passes;
    for (int s = 1; s < n; ++s) {
        const float norm = static_cast<float>(std::sqrt(static_cast<double>(column_sq[s])));
        if (!(norm > 0))
            continue;
        const float diagonal = column_element(a, s, s);
        if (2 - 2 * (diagonal / norm) < PCA_POWER_SETTLED) {
            for (int l = 0; l < n; ++l)
                v[l] = column_element(a, s, l) / norm;
            return RESULT_OK;
        }
    }
    return PCA_NOT_SETTLED;
}

int Compute_Pca(Pca_State *pca)
{
    if (pca->count == 0)
        return 0;
    const int n = pca->n;
    std::vector<float> b;
    if (!scaled_covariance(*pca, &b))
        return 0;

    int sweeps = JACOBI_SWEEP_LIMIT;
    char converged = 0;
    float *vec = pca->eigvec.data();
    float *val = pca->eigval.data();
    Compute_Jacobi_Eigen(b.data(), n, val, vec, &sweeps, &converged);

    // The rotations build the eigenvectors as columns; the callers read rows.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            Swap_Words(vec + i * n + j, vec + j * n + i);

    // Exchange sort, largest first, in exactly this pass order; it is not stable, so equal
    // eigenvalues can change places (see the tests).
    for (int j = 0; j < n - 1; ++j) {
        for (int c = j + 1; c < n; ++c) {
            if (val[c] > val[j]) {
                Swap_Words(val + c, val + j);
                for (int k = 0; k < n; ++k)
                    Swap_Words(vec + c * n + k, vec + j * n + k);
            }
        }
    }
    return converged ? 1 : 0;
}

// Only the eigenvalues count here, and a dense montage has a thousand channels: the O(n^3)
// solver takes them, where Jacobi's sweeps, which also build every eigenvector, grow as n^4.
float Compute_Omega_Complexity(Pca_State *pca)
{
    if (pca->count == 0)
        return 0.0f;
    std::vector<float> b;
    if (!scaled_covariance(*pca, &b) ||
        Compute_Symmetric_Eigenvalues(b.data(), pca->n, pca->eigval.data()) != RESULT_OK)
        return 0.0f;
    const int n = pca->n;
    float total = 0.0f;
    for (int i = 0; i < n; ++i)
        total += pca->eigval[i];
    // No variance at all: the entropy is undefined.
    if (total <= 0.0f)
        return 0.0f;
    float h = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float l = pca->eigval[i];
        if (l <= 0.0f)
            continue;
        const float p = l / total;
        h += p * static_cast<float>(std::log(static_cast<double>(p)));
    }
    return static_cast<float>(std::exp(-static_cast<double>(h)));
}

void Compute_Jacobi_Eigen(float *a, int n, float *eigenvalues, float *eigenvectors, int *max_sweeps,
                          char *converged)
{
    const int limit = *max_sweeps;
    *max_sweeps = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            eigenvectors[i * n + j] = i == j ? 1.0f : 0.0f;

    do {
        ++*max_sweeps;
        float diag_sq = 0.0f;
        for (int i = 0; i < n; ++i)
            diag_sq += a[i * n + i] * a[i * n + i];
        *converged = 1;
        for (int i = 0; i < n - 1; ++i) {
            for (int j = i + 1; j < n; ++j) {
                // The element itself, not its square, against the fixed sum of this sweep.
                if (std::fabs(a[i * n + j]) / diag_sq > 1e-8) {
                    *converged = 0;
                    Rotate_Jacobi(a, i, j, a + i * n, a + j * n, eigenvectors, n);
                }
            }
        }
    } while (!*converged && *max_sweeps <= limit);

    if (*converged)
        for (int i = 0; i < n; ++i)
            eigenvalues[i] = a[i * n + i];
}

void Rotate_Jacobi(float *a, int p, int q, float *row_p, float *row_q, float *v, int n)
{
    const float app = a[p * n + p];
    const float aqq = a[q * n + q];
    const float apq = a[p * n + q];
    float theta;
    const float diff = app - aqq;
    if (std::fabs(diff) > 1e-20) {
        const float ratio = 2.0f * apq / diff;
        theta = static_cast<float>(std::atan(static_cast<double>(ratio)) / 2.0);
        if (theta > QUARTER_PI)
            theta = static_cast<float>(theta - HALF_PI);
    } else {
        theta = apq > 0.0f ? QUARTER_PI : -QUARTER_PI;
    }
    const float c = static_cast<float>(std::cos(static_cast<double>(theta)));
    const float s = static_cast<float>(std::sin(static_cast<double>(theta)));
    const float c2 = c * c;
    const float s2 = s * s;
    const float b = 2.0f * apq * (c * s);

    a[p * n + p] = app * c2 + b + aqq * s2;
    a[q * n + q] = app * s2 - b + aqq * c2;
    a[p * n + q] = 0.0f;
    a[q * n + p] = 0.0f;
    for (int i = 0; i < n; ++i) {
        if (i == p || i == q)
            continue;
        const float x = row_p[i];
        const float y = row_q[i];
        const float new_p = c * x + s * y;
        const float new_q = c * y - s * x;
        row_p[i] = new_p;
        a[i * n + p] = new_p;
        row_q[i] = new_q;
        a[i * n + q] = new_q;
    }
    for (int i = 0; i < n; ++i) {
        const float l = v[i * n + p];
        const float m = v[i * n + q];
        v[i * n + p] = c * l + s * m;
        v[i * n + q] = -s * l + c * m;
    }
}

double Get_Power_Of_Two_Scale(double magnitude, int low_exponent, int high_exponent)
{
    if (!(magnitude > 0) || !std::isfinite(magnitude) ||
        (magnitude >= std::ldexp(1.0, low_exponent) && magnitude <= std::ldexp(1.0, high_exponent)))
        return 1;
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    return std::ldexp(1.0, -exponent);
}

void Swap_Words(void *x, void *y)
{
    unsigned char tx[4];
    std::memcpy(tx, x, 4);
    std::memmove(x, y, 4);
    std::memcpy(y, tx, 4);
}
