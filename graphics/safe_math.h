// Safe numeric functions of the axis and range code: a power, logarithms and the decade of a
// value that never fail, so no logarithmic axis divides by zero or leaves the float range.
//
// Owns nothing. Zero, negative and not-a-number logarithm arguments count as SAFE_LOG_FLOOR,
// values beyond the float range as FLT_MAX; nothing is reported.
#ifndef ZOBE_GRAPHICS_SAFE_MATH_H
#define ZOBE_GRAPHICS_SAFE_MATH_H

// The smallest argument of the logarithms and the smallest base of the power function.
constexpr float SAFE_LOG_FLOOR = 1e-16f;

// 0 when base < SAFE_LOG_FLOOR, else base ^ exponent.
float Compute_Safe_Pow(float base, float exponent);
// log10 of max(x, SAFE_LOG_FLOOR), rounded to single precision (0 gives -16).
float Compute_Safe_Log10(float x);
float Compute_Safe_Log(float x);
// floor(Compute_Safe_Log10(|x|)): 0.00001 is in decade -5, 0 in decade -16.
int Get_Decade(float x);

#endif
