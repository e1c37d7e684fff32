// Map statistics against hand values, and the degenerate inputs.
#include <gtest/gtest.h>

#include <cmath>

#include "core/mapstats.h"

TEST(MapStats, HandValues)
{
    const float v[3] = {1, 2, 3};
    const float w[3] = {4, 5, 6};
    // Mean square of {1, 2, 3} is (1 + 4 + 9) / 3 = 14 / 3, and the root mean square is its square
    // root.
    EXPECT_FLOAT_EQ(Compute_Mean_Square(v, 3), 14.0f / 3.0f);
    EXPECT_FLOAT_EQ(Compute_Root_Mean_Square(v, 3), std::sqrt(14.0f / 3.0f));
    // (1·4 + 2·5 + 3·6) / 3 = 32 / 3.
    EXPECT_FLOAT_EQ(Compute_Mean_Product(v, w, 3), 32.0f / 3.0f);
    // No mean is removed, so global field power is the root mean square of the raw values.
    EXPECT_FLOAT_EQ(Compute_Global_Field_Power(v, 3), Compute_Root_Mean_Square(v, 3));
    // Correlation is the dot product over the product of the norms: 32 / sqrt(14 · 77), with 16 +
    // 25 + 36 = 77.
    EXPECT_FLOAT_EQ(Compute_Map_Correlation(v, w, 3),
                    static_cast<float>(32.0 / std::sqrt(14.0 * 77.0)));

    const float x[2] = {1, 0};
    const float y[2] = {1, 1};
    // x·y = 1, |x| = 1 and |y| = sqrt 2, so r = 1 / sqrt 2.
    EXPECT_FLOAT_EQ(Compute_Map_Correlation(x, y, 2), 0.70710677f);
    // The hand values fit sqrt(2 (1 - r)): 2 (1 - 0.70711) = 0.58579, whose root is 0.76537; r =
    // -1 gives 2 and r = 0 gives sqrt 2 further down.
    EXPECT_FLOAT_EQ(Compute_Map_Dissimilarity(x, y, 2), 0.76536686f);
}

TEST(MapStats, NoMeanIsRemoved)
{
    const float alternating[4] = {1, -1, 1, -1};
    EXPECT_EQ(Compute_Global_Field_Power(alternating, 4), 1.0f);
    const float shifted[4] = {2, 0, 2, 0};
    // Mean square (4 + 0 + 4 + 0) / 4 = 2; removing the mean 1 first would give 1 instead.
    EXPECT_FLOAT_EQ(Compute_Global_Field_Power(shifted, 4), std::sqrt(2.0f));
    // Dot product 4 over the norms 2 and sqrt 8 is 1 / sqrt 2; with means removed, shifted would
    // equal alternating and r would be 1.
    EXPECT_FLOAT_EQ(Compute_Map_Correlation(alternating, shifted, 4), 0.70710677f);
}

TEST(MapStats, SelfAndNegative)
{
    const float a[4] = {0.3f, -1.2f, 2.5f, 0.7f};
    const float neg[4] = {-0.3f, 1.2f, -2.5f, -0.7f};
    EXPECT_EQ(Compute_Map_Correlation(a, a, 4), 1.0f);
    EXPECT_EQ(Compute_Map_Correlation(a, neg, 4), -1.0f);
    EXPECT_EQ(Compute_Map_Dissimilarity(a, a, 4), 0.0f);
    EXPECT_EQ(Compute_Map_Dissimilarity(a, neg, 4), 2.0f);
}

TEST(MapStats, CorrelationIgnoresScaleMeanProductDoesNot)
{
    const float a[3] = {1, 2, -1};
    const float b[3] = {0.5f, -1, 3};
    const float b3[3] = {1.5f, -3, 9};
    // Scaling b by 3 scales the dot product and one norm alike, so r and the dissimilarity do not
    // change.
    EXPECT_FLOAT_EQ(Compute_Map_Correlation(a, b3, 3), Compute_Map_Correlation(a, b, 3));
    EXPECT_FLOAT_EQ(Compute_Map_Dissimilarity(a, b3, 3), Compute_Map_Dissimilarity(a, b, 3));
    EXPECT_FLOAT_EQ(Compute_Mean_Product(a, b3, 3), 3 * Compute_Mean_Product(a, b, 3));
}

// The sums live in 4-byte reals, rounded after every addition: 2^24 + 1 + 1 stays 2^24.
TEST(MapStats, SumsAreFourByteReals)
{
    const float big[3] = {16777216.0f, 1, 1};
    const float ones[3] = {1, 1, 1};
    // Summed in float, 2^24 + 1 rounds back to 2^24 both times, so the result is 2^24 / 3 and not
    // (2^24 + 2) / 3.
    EXPECT_EQ(Compute_Mean_Product(big, ones, 3), static_cast<float>(16777216.0 / 3.0));
}

// Each product is formed in double: 4097^2 is not a 4-byte real, but -2^24 + 4097^2 = 8193 is.
TEST(MapStats, ProductsAreFormedInDouble)
{
    const float a[2] = {-4096, 4097};
    const float b[2] = {4096, 4097};
    // (-16777216 + 16785409) / 2 = 4096.5; a float product 4097^2 would round to an even neighbour
    // and move the mean by 0.5.
    EXPECT_EQ(Compute_Mean_Product(a, b, 2), 4096.5f);
}

// Fault: a zero map or n = 0 divided by zero; correlation is now 0 and nothing is NaN.
TEST(MapStats, ZeroMapAndNoChannelsGiveDefinedValues)
{
    const float zero[3] = {0, 0, 0};
    const float a[3] = {1, 2, 3};
    // A zero norm on either side gives 0, not 0 / 0.
    EXPECT_EQ(Compute_Map_Correlation(zero, a, 3), 0.0f);
    EXPECT_EQ(Compute_Map_Correlation(a, zero, 3), 0.0f);
    EXPECT_EQ(Compute_Map_Correlation(zero, zero, 3), 0.0f);
    // With r = 0, the dissimilarity is sqrt 2.
    EXPECT_FLOAT_EQ(Compute_Map_Dissimilarity(zero, a, 3), std::sqrt(2.0f));
    EXPECT_EQ(Compute_Global_Field_Power(zero, 3), 0.0f);

    // With n = 0, each mean gives 0 instead of dividing by zero.
    EXPECT_EQ(Compute_Mean_Square(a, 0), 0.0f);
    EXPECT_EQ(Compute_Root_Mean_Square(a, 0), 0.0f);
    EXPECT_EQ(Compute_Mean_Product(a, a, 0), 0.0f);
    EXPECT_EQ(Compute_Global_Field_Power(a, 0), 0.0f);
    EXPECT_EQ(Compute_Map_Correlation(a, a, 0), 0.0f);
    EXPECT_FALSE(std::isnan(Compute_Map_Dissimilarity(a, a, 0)));
}

// Fault: a correlation rounded above 1 gave the root of a negative (NaN); 1 - r is clamped.
TEST(MapStats, DissimilarityOfCorrelationAboveOneIsZero)
{
    const float a[3] = {0x1.2607a4p-1f, 0x1.d9d4ep-4f, 0x1.b561f8p-2f};
    const float b[3] = {0x1.3bc07p+0f, 0x1.fcd626p-3f, 0x1.d5b1e8p-1f};
    // ASSERT stops the test if these inputs ever round to 1 or less, because the clamp below would
    // then go untested.
    ASSERT_GT(Compute_Map_Correlation(a, b, 3), 1.0f);
    EXPECT_EQ(Compute_Map_Dissimilarity(a, b, 3), 0.0f);
}
