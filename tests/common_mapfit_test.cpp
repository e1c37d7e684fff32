// The shared map routines: fit with and without polarity, GFP scaling, row copies, different
// maps; and the plain best-map and change-count references of the tests with their tie rule.
#include "programs/common/mapfit.h"

#include <vector>

#include <gtest/gtest.h>

#include "clustering_reference.h"

namespace {

TEST(MapFit, FindBestMapTakesTheLowestIndexOnATie)
{
    const float maps[] = {1, 0, 0, 1, 1, 0, -1, 0};  // 4 maps of 2 channels; 0 and 2 equal
    const float x[] = {2, 0.5f};
    EXPECT_EQ(zobe_test::Find_Best_Map(x, maps, 4, 2, 0), 0);
    const float y[] = {-2, 0};  // maps 0, 2 and 3 score alike without polarity
    EXPECT_EQ(zobe_test::Find_Best_Map(y, maps, 4, 2, 0), 0);
    EXPECT_EQ(zobe_test::Find_Best_Map(y, maps, 4, 2, 1), 3);
    const float z[] = {0, -1};  // every score 0 or below: -1e32 start, map 1 scores -1
    EXPECT_EQ(zobe_test::Find_Best_Map(z, maps, 4, 2, 1), 0);
}

// The polarity of a fit is the caller's argument: there is no flag that one caller sets and
// another inherits, so the answers do not depend on the order of the calls.
TEST(MapFit, FitTakesItsPolarityFromTheCaller)
{
    const float m[] = {2, 0, 0, 0};  // GFP 1
    const float x[] = {-3, 1, 2, 0};
    const float zero[] = {0, 0, 0, 0};
    const struct {
        const float *map;
        int polarity;
        float fit;
    } cases[] = {
        {m, 0, 6}, {m, 1, -6}, {m, 0, 6}, {zero, 1, 0}, {zero, 0, 0}, {m, 1, -6},
    };
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(Compute_Map_Fit(x, c.map, 4, c.polarity), c.fit) << c.polarity;
}

TEST(MapFit, MapRoutines)
{
    const float m[] = {2, 0, 0, 0};  // GFP 1
    const float x[] = {-3, 1, 2, 0};
    EXPECT_FLOAT_EQ(Compute_Map_Dot(x, m, 4), -6);
    const float zero[] = {0, 0, 0, 0};
    EXPECT_EQ(Compute_Gfp_Correlation(x, zero, 4), 0);
    EXPECT_NEAR(Compute_Gfp_Correlation(x, x, 4), 1.0, 1e-6);
    const int a[] = {1, 2, 3, 4}, b[] = {1, 0, 3, 0};
    EXPECT_EQ(zobe_test::Count_Changes(a, b, 4), 2);
    float array[6] = {};
    Put_Map_Row(array, m, 1, 3);
    float row[3];
    Get_Map_Row(array, row, 1, 3);
    EXPECT_EQ(row[0], 2);
    EXPECT_EQ(array[3], 2);
}

TEST(MapFit, GfpAndItsUnitScaling)
{
    // GFP is the root mean square over the channels: (3, -4, 0, 0) has sqrt(25 / 4) = 2.5.
    std::vector<float> v = {3, -4, 0, 0};
    EXPECT_FLOAT_EQ(Compute_Map_Gfp(v.data(), 4), 2.5f);
    Normalize_Map_Gfp(v.data(), 4);
    EXPECT_EQ(v, (std::vector<float>{1.2f, -1.6f, 0, 0}));
    std::vector<float> z = {0, 0};  // no field power: left as it is, never divided by 0
    Normalize_Map_Gfp(z.data(), 2);
    EXPECT_EQ(z, (std::vector<float>{0, 0}));
}

TEST(MapFit, CountDifferentMapsIgnoresScaleZeroFramesAndSignWithoutPolarity)
{
    // x, 3x, -x, a zero frame and one other map.
    const std::vector<float> data = {1, 2, 3, 3, 6, 9, -1, -2, -3, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(Count_Different_Maps(data.data(), 5, 3, 0, 20), 2);
    EXPECT_EQ(Count_Different_Maps(data.data(), 5, 3, 1, 20), 3);
    EXPECT_EQ(Count_Different_Maps(data.data(), 5, 3, 1, 2), 2);  // stops at the limit
    EXPECT_EQ(Count_Different_Maps(data.data(), 0, 3, 0, 20), 0);
}

}  // namespace
