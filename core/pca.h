// Principal components of a set of maps, and the Omega complexity of the set.
//
// Maps are added one by one to a sum of outer products about the origin (no mean removed, so a
// map and its negative count alike). From that sum the module yields the first component by
// power iteration with a shared budget (which ZOBE_M also runs on its clustering's class sums),
// the full decomposition by cyclic Jacobi rotations, or the Omega complexity from the
// eigenvalues alone (the symmetric solver of core/matrix). Every sum and stored element is a
// 4-byte real. The caller owns the Pca_State; its arrays live as long as it does. Nothing here
// prints or exits. Create_Pca, Compute_First_Component and Compute_Pca report 1 success, 0
// failure, and Compute_Omega_Complexity 0 on failure, as the stored interface has them; the
// iteration's own routines follow core/result.h.
#ifndef ZOBE_CORE_PCA_H
#define ZOBE_CORE_PCA_H

#include <vector>

#include "core/result.h"

// The rules of the first-component power iteration: row products shared by all start vectors,
// and the squared step between unit iterates below which it has settled.
enum { PCA_POWER_BUDGET = 1000 };
constexpr double PCA_POWER_SETTLED = 0.0001;

struct Pca_State {
    std::vector<float> cov;     // n x n, row-major: element (i, j) = sum of v[i] v[j]; symmetric
    std::vector<float> eigvec;  // n x n, row-major: row k = component k (unit length)
    std::vector<float> eigval;  // n: eigenvalues of cov / count^2, largest first
    int n = 0;                  // dimension (the channel count)
    int count = 0;              // maps added since the last clear
};

// Allocates cov, eigvec and eigval; 1 on success, 0 when memory runs out (nothing kept then).
// Sets cov to 0, n to n and count to 0.
int Create_Pca(Pca_State *pca, int n);

// The bytes a state of dimension n takes at the most when it is used for Compute_Pca: the arrays
// Create_Pca allocates and the scaled copy of cov that Compute_Pca holds while it runs. For the
// callers that size their memory by it.
double Count_Pca_Bytes(int n);

// Sets cov and count to 0; eigvec and eigval are left as they are.
void Clear_Pca(Pca_State *pca);

// Adds map[i] * map[j] to cov (i, j) for every i, j (map holds n reals) and counts the map.
void Add_Pca_Map(Pca_State *pca, const float *map);

// First component of cov / count into row 0 of eigvec (rows 1 .. n-1 become 0); 1 success,
// 0 when no map was added, memory runs out or no start vector settles within the budget.
// On 0, row 0 must not be used. The sign is the one the iteration reaches. The iteration is
// Compute_Half_Matrix_Component's on the upper half of cov / count; a first diagonal element
// of 0 goes to Compute_Pca.
int Compute_First_Component(Pca_State *pca);

// The first-component power iteration itself, for any symmetric n x n matrix A held as H, its
// upper triangle with the diagonal halved (A = H + H^T): row i of H starts at h + i * stride
// and holds element l at l for l >= i; nothing below the diagonal is read here. The product
// v = A w is the caller's (ZOBE_M hands in its vector kernel, which reads H in its own way) or
// Multiply_Half_Matrix. v and w hold stride floats each; w is zero beyond n. A caller whose
// sums are no Pca_State (ZOBE_M's class sums, kept in doubles) lays them out so and iterates
// on them directly.
using Half_Product = void (*)(const float *h, const float *w, float *v, int n, int stride);
struct Half_Matrix {
    const float *h = nullptr;
    int n = 0;
    int stride = 0;  // at least n
    Half_Product multiply = nullptr;
};

// v = A w over the upper triangle, row by row (v zero beyond n).
void Multiply_Half_Matrix(const float *h, const float *w, float *v, int n, int stride);

enum {
    PCA_NOT_SETTLED = RESULT_OWN_CAUSES  // no step moved less than PCA_POWER_SETTLED
};

// Iterates from the unit start vector in w for at most `steps` products: RESULT_OK with the
// unit component in v when a step moved less than PCA_POWER_SETTLED (squared distance), else
// PCA_NOT_SETTLED. *passes counts the products made (added to it).
int Iterate_Half_Matrix(const Half_Matrix &a, float *v, float *w, int steps, int *passes);

// The first component by the shared budget: PCA_POWER_BUDGET / n + 1 steps from e0, then one
// step from each further unit vector e1, e2, ... in turn, decided at once from the column norms
// of A (the step from e_s is column s normalised, settled when 2 - 2 A_ss / |A_s| is below
// PCA_POWER_SETTLED). RESULT_OK with the unit component in v; PCA_NOT_SETTLED when no start
// settles (or n < 1). *passes counts the passes over the matrix (products and the column
// norms), added to it.
int Compute_Half_Matrix_Component(const Half_Matrix &a, float *v, float *w, int *passes);

// Full decomposition of cov / count^2: eigenvectors as rows of eigvec, eigenvalues in eigval,
// largest first. 1 when the rotations converged, 0 otherwise (no map, no memory, no convergence).
int Compute_Pca(Pca_State *pca);

// Omega = exp(-sum p ln p) over the normalised positive eigenvalues of cov / count^2, which it
// puts into eigval largest first, as Compute_Pca does (eigvec is left as it is: Omega needs no
// eigenvector). 1 when one component carries all variance, n when all are equal; 0 when no map
// was added, memory runs out or the eigenvalues cannot be had.
float Compute_Omega_Complexity(Pca_State *pca);

// Cyclic Jacobi decomposition of the symmetric n x n matrix a (destroyed). eigenvectors gets
// the eigenvectors as columns. *max_sweeps carries the sweep limit in and the sweeps done out;
// *converged is 1 or 0. Unless converged, eigenvalues are left as they were.
void Compute_Jacobi_Eigen(float *a, int n, float *eigenvalues, float *eigenvectors, int *max_sweeps,
                          char *converged);

// One rotation that zeroes a[p][q]; row_p and row_q point to rows p and q of a; v (n x n)
// accumulates the eigenvectors as columns.
void Rotate_Jacobi(float *a, int p, int q, float *row_p, float *row_q, float *v, int n);

// Exchanges two 4-byte values.
void Swap_Words(void *x, void *y);

// The power of two that brings magnitude (a sum's trace or largest diagonal element) into
// [0.5, 1) when it lies outside [2^low_exponent, 2^high_exponent], else 1 (also for 0 and for no
// finite number). A sum scaled by it has the same components and Omega, digit for digit, while
// its squares in 4-byte reals neither overflow nor underflow; within the range nothing changes.
double Get_Power_Of_Two_Scale(double magnitude, int low_exponent, int high_exponent);

#endif
