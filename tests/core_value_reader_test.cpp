// The block reader of values: the same bits as strtof, the same verdicts on bad tokens, tokens
// across block boundaries, and overlong tokens cut instead of read whole.
#include "core/value_reader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "core/textfile.h"
#include "test_files.h"

namespace {

// strtof's value of a whole token, or the verdict the readers give it.
int reference(const std::string &token, float *value)
{
    char *end = nullptr;
    float v = std::strtof(token.c_str(), &end);
    if (end == token.c_str() || *end != '\0' || std::isnan(v))
        return REAL_NOT_A_NUMBER;
    if (std::isinf(v))
        return REAL_OUT_OF_RANGE;
    *value = v;
    return RESULT_OK;
}

void expect_as_strtof(const std::string &token)
{
    float want = 0, got = 0;
    int verdict = reference(token, &want);
    EXPECT_EQ(Parse_Real(token.data(), token.size(), &got), verdict) << token;
    if (verdict == RESULT_OK) {
        EXPECT_EQ(std::memcmp(&want, &got, sizeof got), 0) << token;
    }
}

TEST(ValueReader, ParsesEveryTokenAsStrtofDoes)
{
    for (const char *token :
         {"1",     "-0",    "+1.5",  "0.000", "-12.345",      ".5",           "5.",
          "1e3",   "1E-3",  "1e-45", "1e-50", "3.4028235e38", "3.4028236e38", "1e39",
          "-1e39", "nan",   "NaN",   "-nan",  "inf",          "-inf",         "Infinity",
          "0x1p3", "0x1.8", "1e",    "e1",    "+-1",          "--1",          "+",
          "-",     "1.2.3", "12abc", "1,5",   "0007",         "1e+0",         "4.9e-324"})
        expect_as_strtof(token);
    // Values as the recordings write them, and at full precision.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> uniform(-200, 200);
    std::uniform_int_distribution<int> exponent(-44, 38);
    char text[64];
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(text, sizeof text, "%.3f", uniform(rng));
        expect_as_strtof(text);
        std::snprintf(text, sizeof text, "%.9g", uniform(rng) * std::pow(10.0f, exponent(rng)));
        expect_as_strtof(text);
    }
}

std::vector<std::string> read_tokens(const std::string &bytes, std::vector<int> *cut = nullptr)
{
    const std::string path = zobe_test::write_file("values.txt", bytes);
    FILE *f = Open_Text_File(path.c_str(), "r");
    EXPECT_NE(f, nullptr);
    Value_Reader r;
    Start_Value_Reader(&r, f);
    std::vector<std::string> tokens;
    while (Read_Value_Token(&r) > 0) {
        tokens.emplace_back(r.text, r.length);
        if (cut)
            cut->push_back(r.cut);
    }
    std::fclose(f);
    return tokens;
}

TEST(ValueReader, TokensAcrossBlocksLineEndsAndCtrlZ)
{
    // Tokens of 7 characters and a blank, so that some straddle the block boundaries.
    std::string bytes;
    std::vector<std::string> want;
    for (int i = 0; i < 100000; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%07d", i);
        want.push_back(text);
        bytes += text;
        bytes += i % 10 == 9 ? "\r\n" : " ";
    }
    EXPECT_EQ(read_tokens(bytes), want);
    EXPECT_EQ(read_tokens("1 2\r\n3\x1a 4 5"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(read_tokens(" \r\n\t").empty());
}

// Tokens of six characters and one blank or line end: 7 divides no block size of a power of
// two, so over seven blocks and more a block boundary falls at every position of a token and
// of what follows it. Blanks follow the tokens of the first half, line ends those of the
// second, each half over eight blocks of up to 256 KiB; every token and line end must come
// through whole.
TEST(ValueReader, TokensOfSevenBytesStraddleEveryBoundaryPosition)
{
    const int count = 600000, half = count / 2;  // 4.2 MB
    std::string bytes;
    bytes.reserve((size_t)count * 7);
    for (int i = 0; i < count; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%06d", i);
        bytes += text;
        bytes += i < half ? ' ' : '\n';
    }
    const std::string path = zobe_test::write_file("sevens.txt", bytes);
    FILE *f = Open_Text_File(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    Value_Reader r;
    Start_Value_Reader(&r, f);
    int read = 0, wrong = 0;
    for (; Read_Value_Token(&r) > 0 && wrong < 5; ++read) {
        char want[16];
        std::snprintf(want, sizeof want, "%06d", read);
        const int line_ended = read > half;
        if (std::string(r.text, r.length) != want || r.line_ended != line_ended || r.cut) {
            ADD_FAILURE() << "token " << read << ": \"" << std::string(r.text, r.length)
                          << "\" with line end " << r.line_ended << ", not \"" << want << "\"";
            ++wrong;
        }
    }
    std::fclose(f);
    EXPECT_EQ(read, count);
    EXPECT_FALSE(r.read_failed);
}

// Fault guarded: a run of characters without a blank was read whole into memory, and a stream
// without blanks (/dev/zero) was followed for ever. A cut token is the last one read.
TEST(ValueReader, OverlongTokenIsCutAndEndsTheReading)
{
    for (size_t size : {(size_t)MAX_VALUE_TOKEN + 1, (size_t)1 << 20}) {
        std::vector<int> cut;
        const std::string big(size, '7');
        std::vector<std::string> tokens = read_tokens("1 " + big + " 2", &cut);
        ASSERT_EQ(tokens.size(), 2u) << size;
        EXPECT_EQ(tokens[1], big.substr(0, MAX_VALUE_TOKEN));
        EXPECT_EQ(cut, (std::vector<int>{0, 1}));
    }
    EXPECT_EQ(read_tokens(std::string(MAX_VALUE_TOKEN, '7') + " 2").size(), 2u);  // not cut

    FILE *zero = Open_Text_File("/dev/zero", "r");
    ASSERT_NE(zero, nullptr);
    Value_Reader r;
    Start_Value_Reader(&r, zero);
    ASSERT_EQ(Read_Value_Token(&r), 1);
    EXPECT_TRUE(r.cut);
    EXPECT_EQ(Read_Value_Token(&r), 0);
    std::fclose(zero);
}

// A cut word of a line of text is skipped whole, within a block and across blocks, and the
// reading goes on after it (fault guarded: a long word of a header line ended the reading); a
// rest that holds a byte no text holds is not followed (/dev/zero, a binary stream).
TEST(ValueReader, RestOfACutTokenIsSkipped)
{
    const auto tokens_skipping = [](const std::string &bytes, std::vector<int> *skips) {
        const std::string path = zobe_test::write_file("skipped.txt", bytes);
        FILE *f = Open_Text_File(path.c_str(), "r");
        EXPECT_NE(f, nullptr);
        Value_Reader r;
        Start_Value_Reader(&r, f);
        std::vector<std::string> tokens;
        while (Read_Value_Token(&r) > 0) {
            tokens.emplace_back(r.text, r.length);
            if (r.cut)
                skips->push_back(Skip_Token_Rest(&r));
        }
        std::fclose(f);
        return tokens;
    };
    for (size_t size : {(size_t)MAX_VALUE_TOKEN + 1, (size_t)300, (size_t)1 << 20}) {
        const std::string word(size, 'w');
        std::vector<int> skips;
        EXPECT_EQ(tokens_skipping("1 " + word + "\n2 " + word, &skips),
                  (std::vector<std::string>{"1", word.substr(0, MAX_VALUE_TOKEN), "2",
                                            word.substr(0, MAX_VALUE_TOKEN)}))
            << size;
        EXPECT_EQ(skips, (std::vector<int>{1, 1})) << size;
        skips.clear();
        EXPECT_EQ(tokens_skipping(word + "\x01w 3", &skips).size(), 1u) << size;
        EXPECT_EQ(skips, (std::vector<int>{0})) << size;
    }

    FILE *zero = Open_Text_File("/dev/zero", "r");
    ASSERT_NE(zero, nullptr);
    Value_Reader r;
    Start_Value_Reader(&r, zero);
    ASSERT_EQ(Read_Value_Token(&r), 1);
    EXPECT_EQ(Skip_Token_Rest(&r), 0);
    EXPECT_EQ(Read_Value_Token(&r), 0);
    std::fclose(zero);
}

// Fault guarded: a stream whose reading failed (here a folder, which reads as EISDIR) gave the
// result of its end, so a caller that did not look at read_failed took the data as complete.
// The failure is its own result, also at every later call.
TEST(ValueReader, AReadErrorIsNoEnd)
{
    zobe_test::Temp_Dir d;
    FILE *folder = std::fopen(d.path.c_str(), "r");
    ASSERT_NE(folder, nullptr);
    Value_Reader r;
    Start_Value_Reader(&r, folder);
    EXPECT_EQ(Read_Value_Token(&r), RESULT_CANNOT_READ);
    EXPECT_TRUE(r.read_failed);
    EXPECT_EQ(Read_Value_Token(&r), RESULT_CANNOT_READ);
    std::fclose(folder);
}

}  // namespace
