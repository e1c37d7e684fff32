// Map statistics: mean square, root mean square, mean product, GFP, correlation and
// dissimilarity of maps given as 4-byte reals.
//
// Stateless. Sums are 4-byte reals accumulated in index order, each product formed in double
// and the sum rounded back after each addition, so results match across platforms. The
// degenerate inputs (n <= 0, an all-zero map) give defined values instead of a division by 0.
#include "core/mapstats.h"

#include <cmath>

namespace {

float add_product(float sum, float a, float b)
{
    return static_cast<float>(static_cast<double>(sum) + static_cast<double>(a) * b);
}

}  // namespace

float Compute_Mean_Square(const float *v, int n)
{
    if (n <= 0)  // no channels: nothing to average
        return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < n; i++)
        sum = add_product(sum, v[i], v[i]);
    return static_cast<float>(static_cast<double>(sum) / n);
}

float Compute_Root_Mean_Square(const float *v, int n)
{
    return static_cast<float>(std::sqrt(static_cast<double>(Compute_Mean_Square(v, n))));
}

float Compute_Mean_Product(const float *a, const float *b, int n)
{
    if (n <= 0)
        return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < n; i++)
        sum = add_product(sum, a[i], b[i]);
    return static_cast<float>(static_cast<double>(sum) / n);
}

float Compute_Global_Field_Power(const float *map, int n)
{
    return static_cast<float>(std::sqrt(static_cast<double>(Compute_Mean_Product(map, map, n))));
}

float Compute_Map_Correlation(const float *a, const float *b, int n)
{
    float sum_ab = 0.0f;
    float sum_aa = 0.0f;
    float sum_bb = 0.0f;
    for (int i = 0; i < n; i++) {
        sum_ab = add_product(sum_ab, a[i], b[i]);
        sum_aa = add_product(sum_aa, a[i], a[i]);
        sum_bb = add_product(sum_bb, b[i], b[i]);
    }
    // An all-zero map (or no channels) has no direction: call it uncorrelated.
    if (sum_aa == 0.0f || sum_bb == 0.0f)
        return 0.0f;
    double length_product = std::sqrt(static_cast<double>(sum_aa) * static_cast<double>(sum_bb));
    return static_cast<float>(static_cast<double>(sum_ab) / length_product);
}

float Compute_Map_Dissimilarity(const float *a, const float *b, int n)
{
    float r = Compute_Map_Correlation(a, b, n);
    float one_minus_r = static_cast<float>(1.0 - static_cast<double>(r));
    // Rounding can put r a hair above 1; the root of a negative would be NaN.
    if (one_minus_r < 0.0f)
        one_minus_r = 0.0f;
    return static_cast<float>(std::sqrt(2.0 * static_cast<double>(one_minus_r)));
}
