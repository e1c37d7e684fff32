// The suite's random indices over the generator of the system layer.
//
// Owns nothing.
#include "programs/common/random.h"

#include "core/system.h"

int Get_Random_Index(int n)
{
    if (n < 1)
        return 0;
    return Random_Int() % n;
}

void Seed_Random()
{
    Set_Random_Seed(Clock_Seed());
}
