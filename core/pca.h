// Principal components of a set of maps, and the Omega complexity of the set.
//
// Maps are added one by one to a sum of outer products about the origin (no mean removed, so a
// map and its negative count alike). From that sum the module yields the first component by
// power iteration, the full decomposition by cyclic Jacobi rotations, or the Omega complexity
// from the eigenvalues alone (the symmetric solver of core/matrix). Every sum and stored
// element is a 4-byte real. The caller owns the Pca_State; its arrays live as long as it does.
// Nothing here prints or exits: every failure is a 0 result.
#ifndef ZOBE_CORE_PCA_H
#define ZOBE_CORE_PCA_H

#include <vector>

// The rules of the first-component power iteration: row products shared by all start vectors,
// and the squared step between unit iterates below which it has settled. ZOBE_M's clustering
// runs a second, allocation-free iteration on its own half-matrix class sums (several thousand
// a second), with these same rules so that both give the same components.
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

// Sets cov and count to 0; eigvec and eigval are left as they are.
void Clear_Pca(Pca_State *pca);

// Adds map[i] * map[j] to cov (i, j) for every i, j (map holds n reals) and counts the map.
void Add_Pca_Map(Pca_State *pca, const float *map);

// First component of cov / count into row 0 of eigvec (rows 1 .. n-1 become 0); 1 success,
// 0 when no map was added, memory runs out or no start vector settles within the budget.
// On 0, row 0 must not be used. The sign is the one the iteration reaches.
int Compute_First_Component(Pca_State *pca);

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

#endif
