// Map routines of the clustering programs.
//
// Owns the fit polarity flag. Sums in 4-byte reals, as the stored results expect; only
// Count_Different_Maps works in double, so that x and c x compare equal whatever c's rounding.
#include "programs/common/mapfit.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/mapstats.h"

namespace {

const float NO_SCORE = -1e32f;  // Find_Best_Map's starting score
int fit_polarity = 0;

}  // namespace

void Set_Fit_Polarity(int polarity)
{
    fit_polarity = polarity ? 1 : 0;
}

int Get_Fit_Polarity()
{
    return fit_polarity;
}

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

int Find_Best_Map(const float *x, const float *maps, int k, int ch)
{
    float best = NO_SCORE;
    int index = 0;
    for (int j = 0; j < k; ++j) {
        float dot = Compute_Map_Dot(x, maps + (size_t)j * ch, ch);
        float score = fit_polarity ? dot : dot * dot;
        if (score > best) {
            best = score;
            index = j;
        }
    }
    return index;
}

float Compute_Map_Fit(const float *x, const float *m, int ch)
{
    float g = Compute_Map_Gfp(m, ch);
    if (g == 0)
        return 0;
    float sum = 0;
    for (int c = 0; c < ch; ++c)
        sum += x[c] * m[c] / g;
    return fit_polarity ? sum : std::fabs(sum);
}

float Compute_Map_Dot(const float *x, const float *y, int ch)
{
    float sum = 0;
    for (int c = 0; c < ch; ++c)
        sum += x[c] * y[c];
    return sum;
}

int Count_Changes(const int *a, const int *b, int n)
{
    int changes = 0;
    for (int i = 0; i < n; ++i)
        changes += a[i] != b[i];
    return changes;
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
