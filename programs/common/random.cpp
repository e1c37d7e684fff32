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

void Start_Random_Stream(Random_Stream *stream, unsigned base, int a, int b)
{
    std::seed_seq seeds{base, (unsigned)a, (unsigned)b};
    stream->engine.seed(seeds);
}

int Get_Random_Index(Random_Stream *stream, int n)
{
    if (n < 1)
        return 0;
    return (int)(stream->engine() >> 1) % n;
}
