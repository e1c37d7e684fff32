// The suite's random numbers.
//
// Owns the generator (a Mersenne twister; its sequence for a seed is fixed by the standard, so
// a seeded run gives the same maps on every platform).
#include "programs/common/random.h"

#include <random>

#include "core/system.h"

namespace {

std::mt19937 generator(1u);

}  // namespace

void Seed_Random()
{
    Set_Random_Seed(Clock_Seed());
}

void Set_Random_Seed(unsigned seed)
{
    generator.seed(seed);
}

int Random_Int()
{
    return (int)(generator() >> 1);
}

int Get_Random_Index(int n)
{
    if (n < 1)
        return 0;
    return Random_Int() % n;
}
