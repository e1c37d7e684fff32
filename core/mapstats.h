// Measures of single maps and pairs of maps: mean square, root mean square, mean product,
// global field power (GFP), spatial correlation and dissimilarity.
//
// A map is n 4-byte reals, one per channel. No measure removes the mean. Every sum runs in
// index order in a 4-byte real (each product formed in double, the sum rounded back after each
// addition); divisions and square roots are taken in double. Stateless; nothing fails:
// n <= 0 gives 0 for every measure, and a map whose values are all 0 has correlation 0 with
// any map (so dissimilarity sqrt(2)).
#ifndef ZOBE_CORE_MAPSTATS_H
#define ZOBE_CORE_MAPSTATS_H

float Compute_Mean_Square(const float *v, int n);                   // (sum v_i^2) / n
float Compute_Root_Mean_Square(const float *v, int n);              // sqrt of the above
float Compute_Mean_Product(const float *a, const float *b, int n);  // (sum a_i b_i) / n
float Compute_Global_Field_Power(const float *map, int n);  // sqrt(mean product of map with itself)
float Compute_Map_Correlation(const float *a, const float *b, int n);  // cosine of the angle
float Compute_Map_Dissimilarity(const float *a, const float *b,
                                int n);  // sqrt(2 (1 - r)), 1 - r clamped at 0

#endif
