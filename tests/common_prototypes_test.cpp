// The suite's one PROTOTYPES header scanner: the line rule of ZOBE_S and ZOBE_A, the token rule
// of KELD, ZOBE_A's cap of 20 headers, and the fatal ends of the block routines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/textfile.h"
#include "programs/common/prototypes.h"
#include "test_files.h"

namespace {

using zobe_test::Child_Result;
using zobe_test::run_in_child;

const Prototype_Scan LINES = {PROTOTYPE_LINES, 0};
const Prototype_Scan CAPPED = {PROTOTYPE_LINES, 20};
const Prototype_Scan TOKENS = {PROTOTYPE_TOKENS, 0};

// Headers 2 ... last as ZOBE_M writes them, one value line each.
std::string headers(int first, int last)
{
    std::string s;
    for (int k = first; k <= last; ++k)
        s += "  PROTOTYPES: " + std::to_string(k) + "\n  " + std::to_string(k) + ".5\n";
    return s;
}

std::string repeated(const std::string &text, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += text;
    return s;
}

// The scan's result for size n and, when found, the first value after the header (else -1).
std::pair<int, float> scan(const std::string &bytes, int n, const Prototype_Scan &rule)
{
    std::string path = zobe_test::write_file("prototypes.txt", bytes);
    FILE *stream = Open_Text_File(path.c_str(), "r");
    EXPECT_TRUE(stream);
    if (!stream)
        return {-99, -1.0f};
    int result = Find_Prototype_Header(stream, n, rule, nullptr);
    float first = -1.0f;
    if (result == PROTOTYPE_FOUND && Read_Prototype_Values(stream, &first, 1) != 0)
        first = -2.0f;
    std::fclose(stream);
    return {result, first};
}

TEST(Prototypes, HeaderRulesAndCap)
{
    struct Case {
        const char *what;
        std::string bytes;
        int n;
        Prototype_Scan rule;
        int result;
        float first;
    } cases[] = {
        {"as written", headers(2, 4), 3, LINES, PROTOTYPE_FOUND, 3.5f},
        {"tokens as written", headers(2, 4), 3, TOKENS, PROTOTYPE_FOUND, 3.5f},
        {"no such size", headers(2, 4), 5, LINES, PROTOTYPE_NOT_FOUND, -1},
        {"no blank after the colon", "PROTOTYPES:3\n7\n", 3, LINES, PROTOTYPE_FOUND, 7},
        {"KELD needs the blank", "PROTOTYPES:3\n7\n", 3, TOKENS, PROTOTYPE_NOT_FOUND, -1},
        {"any case, word continued", "  prototypesX: 3\n7\n", 3, LINES, PROTOTYPE_FOUND, 7},
        {"a word under ten characters", "Prototype: 3\n7\n", 3, LINES, PROTOTYPE_NOT_FOUND, -1},
        {"header on a last line without line end", "PROTOTYPES: 3", 3, LINES, PROTOTYPE_NOT_FOUND,
         -1},
        {"size not a number", "PROTOTYPES: x\nPROTOTYPES: 3\n7\n", 3, LINES, PROTOTYPE_BAD_NUMBER,
         -1},
        {"token size not a number", "PROTOTYPES: x\nPROTOTYPES: 3\n7\n", 3, TOKENS,
         PROTOTYPE_BAD_NUMBER, -1},
        {"header without a colon", "PROTOTYPES 3\n7\n", 3, LINES, PROTOTYPE_NO_COLON, -1},
        {"hexadecimal size", "PROTOTYPES: 0x3\n7\n", 3, LINES, PROTOTYPE_FOUND, 7},
        {"20 headers pass the cap", headers(2, 21), 21, CAPPED, PROTOTYPE_FOUND, 21.5f},
        {"the 21st is refused though sought", headers(2, 22), 22, CAPPED, PROTOTYPE_TOO_MANY, -1},
        {"no cap without one", headers(2, 22), 22, LINES, PROTOTYPE_FOUND, 22.5f},
        {"repeated headers count", repeated(headers(2, 2), 20) + headers(3, 3), 3, CAPPED,
         PROTOTYPE_TOO_MANY, -1},
        {"the first header of the size wins", headers(2, 2) + "PROTOTYPES: 2\n9\n", 2, LINES,
         PROTOTYPE_FOUND, 2.5f},
    };
    for (const Case &c : cases) {
        std::pair<int, float> got = scan(c.bytes, c.n, c.rule);
        EXPECT_EQ(got.first, c.result) << c.what;
        EXPECT_FLOAT_EQ(got.second, c.first) << c.what;
    }
}

// The values of a block: words read whole up to the cap and taken only when they are wholly a
// finite number; the report says how far the reading got, which word stopped it and how the
// first lines were laid out (the callers' montage check).
// Fault guarded: "%f" took "nan" and "inf" into the maps, and read a 300 MB word whole.
TEST(Prototypes, ValuesAndTheirReport)
{
    const struct {
        const char *what;
        std::string bytes;
        size_t count;
        int result;
        size_t read;
        std::string bad_word;
        int first_line, first_run;
    } cases[] = {
        {"a map a line", "1 2 3\n4 5 6\n", 6, 0, 6, "", 3, 6},
        {"seven a line", "1 2 3 4 5 6 7\n8 9\n1 2 3 4 5 6 7\n8 9\n", 18, 0, 18, "", 7, 9},
        // Maps of 16 values as ZOBE_A writes them: 7, 7 and 2 a line, a blank line after each.
        {"a map over three lines of seven",
         "1 2 3 4 5 6 7\n8 9 1 2 3 4 5\n6 7\n\n1 2 3 4 5 6 7\n8 9 1 2 3 4 5\n6 7\n\n", 32, 0, 32,
         "", 7, 16},
        {"one such map alone", "1 2 3 4 5 6 7\n8 9 1 2 3 4 5\n6 7\n\n", 16, 0, 16, "", 7, 16},
        {"all on one line", "1 2 3 4", 4, 0, 4, "", 4, 4},
        {"file ends", "1 2 3\n4", 6, -1, 4, "", 3, 3},
        {"a word", "1 2 3\n4 x 6\n", 6, -1, 4, "x", 3, 3},
        {"nan", "1 nan 3\n", 3, -1, 1, "nan", 0, 0},
        {"infinity", "1 2 -inf\n", 3, -1, 2, "-inf", 0, 0},
        {"glued values", "1.5-2.5 3\n", 2, -1, 0, "1.5-2.5", 0, 0},
        {"word over the cap", "1 " + std::string(300, '7') + "\n", 2, -1, 1,
         std::string(255, '7') + "...", 0, 0},
    };
    for (const auto &c : cases) {
        std::string path = zobe_test::write_file("values.txt", c.bytes);
        FILE *stream = Open_Text_File(path.c_str(), "r");
        ASSERT_TRUE(stream);
        std::vector<float> values(c.count);
        Prototype_Values_Report report;
        EXPECT_EQ(Read_Prototype_Values(stream, values.data(), c.count, &report), c.result)
            << c.what;
        std::fclose(stream);
        EXPECT_EQ(report.read, c.read) << c.what;
        EXPECT_EQ(report.bad_word, c.bad_word) << c.what;
        EXPECT_EQ(report.first_line, c.first_line) << c.what;
        EXPECT_EQ(report.first_run, c.first_run) << c.what;
        if (c.result == 0) {
            EXPECT_FLOAT_EQ(values.back(), c.bytes[c.bytes.find_last_of("0123456789")] - '0');
        }
    }
}

// The block routines end the program with the caller's texts, the colon message with the line.
TEST(Prototypes, BlockFailuresEndWithTheProgramsTexts)
{
    static const List_Texts list = {"no %s in %s", "unused %s", "unused %s"};
    static const Prototype_Texts texts = {&list, "missing in %s", "number in %s", "many in %s",
                                          "values in %s"};
    struct Case {
        std::string bytes;
        int n;
        const char *message;
    } cases[] = {
        {"//GENERAL\n", 2, "\a\n\tERROR: no //MAPS in @\n"},
        {"//MAPS\n" + headers(3, 3), 2, "\a\n\tmissing in @\n"},
        {"//MAPS\nPROTOTYPES: ?\n", 2, "\a\n\tnumber in @\n"},
        {"//MAPS\n" + headers(2, 22), 22, "\a\n\tmany in @\n"},
        {"//MAPS\nPROTOTYPES 2\n", 2, "\a\n\tCannot find colon in string PROTOTYPES 2\n"},
        {"//MAPS\n" + headers(2, 2) + "x", 2, "\a\n\tvalues in @\n"},
    };
    for (const Case &c : cases) {
        std::string path = zobe_test::write_file("block.txt", c.bytes);
        Child_Result r = run_in_child(
            [&] {
                FILE *stream = Open_Text_File(path.c_str(), "r");
                std::vector<float> values(2);
                Seek_Prototype_Block(stream, path.c_str(), c.n, CAPPED, texts);
                Read_Prototype_Block(stream, path.c_str(), values.data(), 2, texts);
                std::exit(0);
            },
            "", zobe_test::NO_HALT);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, zobe_test::with_name(c.message, path));
    }
}

}  // namespace
