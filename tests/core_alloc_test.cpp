// Zero-filled allocation and the out-of-memory check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/alloc.h"

TEST(Alloc, FloatsAndIntsAreZeroFilled)
{
    float *f = Alloc_Floats(3);
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(f[i], 0.0f);
    // The test releases each block with std::free, so the blocks come from the C allocator.
    std::free(f);
    int *n = Alloc_Ints(5);
    ASSERT_NE(n, nullptr);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(n[i], 0);
    std::free(n);
}

// Fault: a request for 0 elements looked like out of memory (calloc(0) may give nullptr).
TEST(Alloc, ZeroElementsGiveABlockAndNoSpuriousNotice)
{
    float *f = Alloc_Floats(0);
    int *n = Alloc_Ints(0);
    // Capture starts before the checks, so an "OUT OF MEMORY" notice would show up as output here.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Check_Allocation(f), 0);
    EXPECT_EQ(Check_Allocation(n), 0);
    // Empty output and both checks returning 0 mean a zero-element request passes as a real block.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::free(f);
    std::free(n);
}

TEST(Alloc, NegativeCountGivesNone)
{
    EXPECT_EQ(Alloc_Floats(-1), nullptr);
    EXPECT_EQ(Alloc_Ints(-1), nullptr);
}

TEST(Alloc, CheckOfNoBlockWritesTheNoticeOnStandardOutput)
{
    testing::internal::CaptureStdout();
    // Stderr is captured too, so the test shows the notice goes to standard output only.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Check_Allocation(nullptr), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OUT OF MEMORY\n");
}
