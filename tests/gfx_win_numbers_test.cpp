// Number labels and automatic axis ranges: the pure arithmetic, table-driven.
#include "graphics/autorange.h"
#include "graphics/labels.h"
#include "graphics/safe_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

struct Label_Case {
    float value, lo, hi, step;
    int log_form;
    const char *text;
};

TEST(GfxWinFormatTickLabel, WritesTheTableOfExamples)
{
    const Label_Case cases[] = {
        {40, 0, 100, 20, 0, "40"},
        {0.4f, 0, 1, 0.2f, 0, "0.40"},
        {4, 0, 10, 2, 0, "4.0"},
        {-5, -10, 10, 5, 0, "-5.0"},
        {200000, 0, 500000, 100000, 0, "200000"},  // the frame axis of a long recording
        {3000000, 0, 5000000, 1000000, 0, "3.0M"},
        {1500000000, 0, 2000000000, 500000000, 0, "1.50B"},
        {0.01f, 0, 1, 1, 1, "0.01"},
        {1000000, -7, 3, 0.5f, 1, "1M"},
        {0, 5, 6, 0.1f, 1, "0.000000"},
        {2e-4f, 0, 1e-3f, 2e-4f, 0, "0.00020"},
        {1e-5f, 0, 5e-5f, 1e-5f, 0, "0.000010"},
        {100, 0, 1000, 100, 1, "100"},
        {-2.98e-8f, -1.2f, 1.2f, 0.4f, 0, "0.00"},  // a zero reached by rounding
        {-0.004f, -1, 1, 0.2f, 0, "0.00"},
        {-0.006f, -1, 1, 0.2f, 0, "-0.01"},
    };
    for (const Label_Case &c : cases) {
        char text[LABEL_TEXT_SIZE];
        Format_Tick_Label(c.value, c.lo, c.hi, c.step, c.log_form, text);
        EXPECT_STREQ(c.text, text) << "value " << c.value;
    }
}

// Fault guarded: a label outside the magnitudes -4 ... 11 could overrun the 32-character
// label buffers (a 1e15 log label has 15 decimals; negative ones are longer).
TEST(GfxWinFormatTickLabel, LongLabelsStayWithinTheBuffer)
{
    const float values[] = {1e15f, -1e15f, 1e20f, -3e38f, 1e-30f, -1e-30f};
    for (float v : values) {
        char text[LABEL_TEXT_SIZE + 8];
        std::memset(text, 'x', sizeof text);
        Format_Tick_Label(v, 0, 1, 1, 1, text);
        const size_t length = std::strlen(text);
        EXPECT_LT(length, static_cast<size_t>(LABEL_TEXT_SIZE)) << v;
        for (size_t i = LABEL_TEXT_SIZE; i < sizeof text; ++i)
            EXPECT_EQ('x', text[i]) << "written past the buffer for " << v;
    }
    // 1e15 in single precision is 999999986991104: 15 digits and 15 decimals just fit; the
    // negative one loses its last decimal, never an integer digit.
    char text15[LABEL_TEXT_SIZE];
    Format_Tick_Label(1e15f, 0, 1, 1, 1, text15);
    EXPECT_EQ(std::string("999999986991104.000000000000000"), text15);
    Format_Tick_Label(-1e15f, 0, 1, 1, 1, text15);
    EXPECT_EQ(std::string("-999999986991104.00000000000000"), text15);
    char text[LABEL_TEXT_SIZE];
    Format_Tick_Label(-3e38f, 0, 1, 1, 1, text);
    EXPECT_EQ(std::string("-3e+38"), text);  // no decimals fit: the short form
}

struct Range_Case {
    float lo, hi;
    float want_lo, want_hi, want_step;
};

TEST(GfxWinRoundNiceRange, GivesTheTableOfExamples)
{
    const Range_Case cases[] = {
        {0, 37, 0, 40, 1},         {0, 9, 0, 10, 0.2f},  {0, 99, 0, 110, 2},
        {0, 100, 0, 150, 2},       {0, 250, 0, 300, 5},  {-3.2f, 7.9f, -4, 9, 0.2f},
        {5, 5, 4.5f, 5.5f, 0.02f}, {-37, -2, -40, 0, 1}, {-120, -80, -150, -70, 1},
        {0, 0, 0, 0, 1e-18f},
    };
    for (const Range_Case &c : cases) {
        float lo = c.lo, hi = c.hi, step = -1;
        Round_Nice_Range(&lo, &hi, &step);
        EXPECT_FLOAT_EQ(c.want_lo, lo) << c.lo << " .. " << c.hi;
        EXPECT_FLOAT_EQ(c.want_hi, hi) << c.lo << " .. " << c.hi;
        EXPECT_FLOAT_EQ(c.want_step, step) << c.lo << " .. " << c.hi;
    }
}

// Fault guarded: the step table's first row ended below a span of exactly 9 units, which then
// took the step of the next row. Every row at both of its ends that a rounded range reaches
// (none spans 151 ... 154 or 191 ... 199 units); the unit is 1 for these data.
TEST(GfxWinRoundNiceRange, StepTableRowsAtTheirEnds)
{
    const Range_Case cases[] = {
        {-13, -7, -15, -6, 0.1f},     // span 9: 1
        {-98, -98, -100, -90, 0.2f},  // 10: 2
        {-23, -7, -25, -6, 0.2f},     // 19: 2
        {-99, -99, -110, -90, 0.5f},  // 20: 5
        {-42, -8, -45, -6, 0.5f},     // 39: 5
        {-99, -80, -110, -70, 1},     // 40: 10
        {-75, -5, -80, -1, 1},        // 79: 10
        {-99, -38, -110, -30, 2},     // 80: 20
        {-99, 28, -110, 40, 2},       // 150: 20
        {-99, 33, -110, 45, 5},       // 155: 50
        {-99, 61, -110, 80, 5},       // 190: 50
        {-99, 71, -110, 90, 10},      // 200: 100
    };
    for (const Range_Case &c : cases) {
        float lo = c.lo, hi = c.hi, step = -1;
        Round_Nice_Range(&lo, &hi, &step);
        EXPECT_FLOAT_EQ(c.want_lo, lo) << c.lo << " .. " << c.hi;
        EXPECT_FLOAT_EQ(c.want_hi, hi) << c.lo << " .. " << c.hi;
        EXPECT_FLOAT_EQ(c.want_step, step) << c.lo << " .. " << c.hi;
    }
}

TEST(GfxWinRoundNiceRange, NonFiniteExtremesGiveNoStep)
{
    float lo = 0, hi = INFINITY, step = 1;
    Round_Nice_Range(&lo, &hi, &step);
    EXPECT_EQ(0.0f, step);
}

TEST(GfxWinSafeNumerics, DecadesPowersAndLogarithms)
{
    EXPECT_EQ(-5, Get_Decade(0.00001f));
    EXPECT_EQ(2, Get_Decade(-250));
    EXPECT_EQ(-16, Get_Decade(0));
    EXPECT_EQ(3, Get_Decade(1000));
    EXPECT_EQ(0.0f, Compute_Safe_Pow(0, 2));
    EXPECT_EQ(0.0f, Compute_Safe_Pow(-10, 2));
    EXPECT_FLOAT_EQ(1e-17f, Compute_Safe_Pow(10, -17));
    EXPECT_FLOAT_EQ(-16.0f, Compute_Safe_Log10(0));
    EXPECT_FLOAT_EQ(-16.0f, Compute_Safe_Log10(-3));
    EXPECT_FLOAT_EQ(-16.0f, Compute_Safe_Log10(NAN));
    EXPECT_FLOAT_EQ(3.0f, Compute_Safe_Log10(1000));
    EXPECT_FLOAT_EQ(std::log(1e-16f), Compute_Safe_Log(0));
    EXPECT_TRUE(std::isfinite(Compute_Safe_Pow(10, 60)));
}

}  // namespace
