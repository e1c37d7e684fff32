// Real and complex matrix numerics: products, sums, scaling, transposes, determinant,
// inverses, printing, the eigenvalues of a symmetric matrix, and two small utilities.
//
// A real matrix of r rows and c columns is r * c 4-byte reals, row-major. A complex number is a
// pair (re, im) of 4-byte reals; a complex matrix is a row-major array of pairs. Outputs must
// not overlap inputs unless a routine says so. Stateless. A singular matrix gives determinant
// 0 and a failed inverse (MATRIX_SINGULAR); out of memory in the inverses prints
// "OUT OF MEMORY\n" on standard output and ends the process with status 1.
#ifndef ZOBE_CORE_MATRIX_H
#define ZOBE_CORE_MATRIX_H

#include "core/result.h"

enum {
    MATRIX_SINGULAR = RESULT_OWN_CAUSES,        // an inverse: the matrix has none
    MATRIX_NOT_SETTLED = RESULT_OWN_CAUSES - 1  // eigenvalues: the iteration did not settle
};

void Swap_Ints(int *a, int *b);
float Clamp_To_1e20(float x);  // 1e20 when x is above it; negative values are never clamped

// Each returns the number of rows it processed.
int Multiply_Matrices(const float *a, const float *b, int rows, int inner, int cols, float *out);
int Scale_Matrix(const float *src, float factor, int rows, int cols, float *dst);  // dst may be src
int Add_Matrices(const float *a, const float *b, int rows, int cols,
                 float *out);  // out may be a or b
int Transpose_Matrix(const float *src, int rows, int cols, float *dst);
int Normalize_Matrix_Columns(float *m, int n);  // an all-zero column is left as it is
// Destroys a. 0 for a singular matrix.
float Compute_Determinant(float *a, int n);
// Returns n, or MATRIX_SINGULAR (then *det is 0 and dst holds no inverse).
int Invert_Matrix(const float *src, int n, float *det, float *dst);
int Print_Matrix(const float *m, int rows, int cols, const char *title);

// Eigenvalues of the symmetric n x n matrix a (only its upper triangle is read), largest first,
// into eigenvalues (n reals): Householder reduction to tridiagonal form, then implicit QL with
// Wilkinson shifts, in 8-byte reals; O(n^3) against the O(n^4) of Jacobi's sweeps (core/pca).
// RESULT_OK, or (eigenvalues untouched) RESULT_BAD_CONTENT when n < 1 or a value is not finite,
// RESULT_NO_MEMORY, or MATRIX_NOT_SETTLED (which theory does not expect).
int Compute_Symmetric_Eigenvalues(const float *a, int n, float *eigenvalues);

float Compute_Complex_Abs(const float z[2]);
// op '+', '-', '*', '/', or 'i' (conjugate of a scaled to modulus 1); any other op leaves
// result untouched.
void Apply_Complex_Op(float a_re, float a_im, char op, float b_re, float b_im, float result[2]);
int Multiply_Complex_Matrices(const float *a, const float *b, int rows, int inner, int cols,
                              float *out);
int Scale_Complex_Matrix(const float *src, float re, float im, int rows, int cols,
                         float *dst);  // dst may be src
int Add_Complex_Matrices(const float *a, const float *b, int rows, int cols,
                         float *out);  // out may be a or b
int Transpose_Complex_Matrix(const float *src, int rows, int cols, float *dst);
// *det is the determinant of the real embedding. Returns n, or MATRIX_SINGULAR.
int Invert_Complex_Matrix(const float *src, int n, float *det, float *dst);
int Print_Complex_Matrix(const float *m, int rows, int cols, const char *title);

#endif
