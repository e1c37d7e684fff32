// Map routines of the clustering programs.
//
// Owns nothing. Sums in 4-byte reals, as the stored results expect; only
// Count_Different_Maps works in double, so that x and c x compare equal whatever c's rounding.
#include "programs/common/mapfit.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/mapstats.h"

float Compute_Map_Gfp(const float *map, int n)
{
    return Compute_Global_Field_Power(map, n);
}

void Normalize_Map_Gfp(float *map, int n)
{
    const float gfp = Compute_Map_Gfp(map, n);
    // A map without field power has no direction to keep; it is left as it is.
    if (gfp == 0.0f)
        return;
    for (int i = 0; i < n; ++i)
        map[i] = map[i] / gfp;
}

float Compute_Map_Fit(const float *x, const float *m, int ch, int polarity)
{
    float g = Compute_Map_Gfp(m, ch);
    if (g == 0)
        return 0;
    float sum = 0;
    for (int c = 0; c < ch; ++c)
        sum += x[c] * m[c] / g;
    return polarity ? sum : std::fabs(sum);
}

float Compute_Map_Dot(const float *x, const float *y, int ch)
{
    float sum = 0;
    for (int c = 0; c < ch; ++c)
        sum += x[c] * y[c];
    return sum;
}

void Get_Map_Row(const float *array, float *map, int row, int ch)
{
    std::memcpy(map, array + (size_t)row * ch, sizeof(float) * ch);
}

void Put_Map_Row(float *array, const float *map, int row, int ch)
{
    std::memcpy(array + (size_t)row * ch, map, sizeof(float) * ch);
}

float Compute_Gfp_Correlation(const float *x, const float *y, int ch)
{
    float gx = Compute_Map_Gfp(x, ch), gy = Compute_Map_Gfp(y, ch);
    if (gx == 0 || gy == 0)
        return 0;
    float sum = 0;
    for (int c = 0; c < ch; ++c)
        sum += (x[c] / gx) * (y[c] / gy);
    return sum / ch;
}

int Count_Different_Maps(const float *data, int n_frames, int ch, int polarity, int limit)
{
    std::vector<double> found;
    std::vector<double> unit(ch);
    int count = 0;
    for (int t = 0; t < n_frames && count < limit; ++t) {
        const float *x = data + (size_t)t * ch;
        double sq = 0;
        for (int c = 0; c < ch; ++c)
            sq += (double)x[c] * x[c];
        if (!(sq > 0))
            continue;
        double norm = std::sqrt(sq);
        for (int c = 0; c < ch; ++c)
            unit[c] = x[c] / norm;
        bool same = false;
        for (int f = 0; f < count && !same; ++f) {
            double r = 0;
            for (int c = 0; c < ch; ++c)
                r += unit[c] * found[(size_t)f * ch + c];
            same = (polarity ? r : std::fabs(r)) > 1 - 1e-9;
        }
        if (!same) {
            found.insert(found.end(), unit.begin(), unit.end());
            ++count;
        }
    }
    return count;
}
