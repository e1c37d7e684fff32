// The suite's random numbers: a seed fixes the sequence, values and indices stay in range.
#include "programs/common/random.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Random, SameSeedSameSequenceWithinRange)
{
    Set_Random_Seed(7);
    std::vector<int> a, b;
    for (int i = 0; i < 100; ++i)
        a.push_back(Random_Int());
    Set_Random_Seed(7);
    for (int i = 0; i < 100; ++i)
        b.push_back(Random_Int());
    EXPECT_EQ(a, b);
    for (int v : a)
        EXPECT_GE(v, 0);
    Set_Random_Seed(8);
    EXPECT_NE(Random_Int(), a[0]);
}

TEST(Random, IndicesStayInRange)
{
    EXPECT_EQ(Get_Random_Index(0), 0);  // never % 0
    EXPECT_EQ(Get_Random_Index(-3), 0);
    for (int i = 0; i < 100; ++i) {
        int r = Get_Random_Index(7);
        EXPECT_TRUE(r >= 0 && r < 7);
    }
}

}  // namespace
