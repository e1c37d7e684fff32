// Safe power, logarithms and decades of the axis and range code.
//
// Owns nothing. Arguments below SAFE_LOG_FLOOR are floored, results beyond the float range are
// held at FLT_MAX; nothing fails.
#include "graphics/safe_math.h"

#include <cfloat>
#include <cmath>

float Compute_Safe_Pow(float base, float exponent)
{
    if (!(base >= SAFE_LOG_FLOOR))
        return 0.0f;
    const double p = std::pow(static_cast<double>(base), static_cast<double>(exponent));
    // Decades run past the float range only for the largest values; stay finite there.
    if (!(p <= FLT_MAX))
        return FLT_MAX;
    return static_cast<float>(p);
}

float Compute_Safe_Log10(float x)
{
    if (!(x >= SAFE_LOG_FLOOR))
        x = SAFE_LOG_FLOOR;
    if (x > FLT_MAX)
        x = FLT_MAX;
    // Rounded to float on purpose: a power of ten held in float then lands in its own decade.
    return static_cast<float>(std::log10(static_cast<double>(x)));
}

float Compute_Safe_Log(float x)
{
    if (!(x >= SAFE_LOG_FLOOR))
        x = SAFE_LOG_FLOOR;
    if (x > FLT_MAX)
        x = FLT_MAX;
    return static_cast<float>(std::log(static_cast<double>(x)));
}

int Get_Decade(float x)
{
    return static_cast<int>(std::floor(Compute_Safe_Log10(std::fabs(x))));
}
