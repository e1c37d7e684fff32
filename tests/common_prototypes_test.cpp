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
    if (result == RESULT_OK && Read_Prototype_Values(stream, &first, 1) != 0)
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
        {"as written", headers(2, 4), 3, LINES, RESULT_OK, 3.5f},
        {"tokens as written", headers(2, 4), 3, TOKENS, RESULT_OK, 3.5f},
        {"no such size", headers(2, 4), 5, LINES, PROTOTYPE_NOT_FOUND, -1},
        {"no blank after the colon", "PROTOTYPES:3\n7\n", 3, LINES, RESULT_OK, 7},
        {"KELD needs the blank", "PROTOTYPES:3\n7\n", 3, TOKENS, PROTOTYPE_NOT_FOUND, -1},
        {"any case, word continued", "  prototypesX: 3\n7\n", 3, LINES, RESULT_OK, 7},
        {"a word under ten characters", "Prototype: 3\n7\n", 3, LINES, PROTOTYPE_NOT_FOUND, -1},
        {"header on a last line without line end", "PROTOTYPES: 3", 3, LINES, PROTOTYPE_NOT_FOUND,
         -1},
        {"size not a number", "PROTOTYPES: x\nPROTOTYPES: 3\n7\n", 3, LINES, PROTOTYPE_BAD_NUMBER,
         -1},
        {"token size not a number", "PROTOTYPES: x\nPROTOTYPES: 3\n7\n", 3, TOKENS,
         PROTOTYPE_BAD_NUMBER, -1},
        {"header without a colon", "PROTOTYPES 3\n7\n", 3, LINES, PROTOTYPE_NO_COLON, -1},
        {"hexadecimal size", "PROTOTYPES: 0x3\n7\n", 3, LINES, RESULT_OK, 7},
        {"20 headers pass the cap", headers(2, 21), 21, CAPPED, RESULT_OK, 21.5f},
        {"the 21st is refused though sought", headers(2, 22), 22, CAPPED, PROTOTYPE_TOO_MANY, -1},
        {"no cap without one", headers(2, 22), 22, LINES, RESULT_OK, 22.5f},
        {"repeated headers count", repeated(headers(2, 2), 20) + headers(3, 3), 3, CAPPED,
         PROTOTYPE_TOO_MANY, -1},
        {"the first header of the size wins", headers(2, 2) + "PROTOTYPES: 2\n9\n", 2, LINES,
         RESULT_OK, 2.5f},
    };
    for (const Case &c : cases) {
        std::pair<int, float> got = scan(c.bytes, c.n, c.rule);
        EXPECT_EQ(got.first, c.result) << c.what;
        EXPECT_FLOAT_EQ(got.second, c.first) << c.what;
    }
}

// The values of a block: words read whole up to the cap and taken only when they are wholly a
// finite number, and the block must end right after them (the file's end, the next header by
// either rule, the next section, or any word that is no number); the report says how far the
// reading got, which word stopped it and how many values a block that does not fit holds.
// Faults guarded: "%f" took "nan" and "inf" into the maps, and read a 300 MB word whole; the
// values of another montage's maps were read cut across the real ones (a block longer than
// asked for passed, one ended by the next header said only "Cannot read maps").
TEST(Prototypes, ValuesAndTheirReport)
{
    const int BAD = PROTOTYPE_VALUE_BAD;
    const int MISFIT = PROTOTYPE_BLOCK_MISFIT;
    const std::string seven_a_line = "1 2 3 4 5 6 7\n8 9\n1 2 3 4 5 6 7\n8 9\n";
    const struct {
        const char *what;
        std::string bytes;
        size_t count;
        int result;
        size_t read;
        std::string bad_word;
        size_t block_values;
    } cases[] = {
        {"a map a line", "1 2 3\n4 5 6\n", 6, 0, 6, "", 0},
        {"seven a line", seven_a_line, 18, 0, 18, "", 0},
        // Maps of 16 values as ZOBE_A writes them: 7, 7 and 2 a line, a blank line after each.
        // The whole map is one block of its channels, not the 7 or 14 of its first lines.
        {"a map over three lines of seven",
         "1 2 3 4 5 6 7\n8 9 1 2 3 4 5\n6 7\n\n1 2 3 4 5 6 7\n8 9 1 2 3 4 5\n6 32\n\n", 32, 0, 32,
         "", 0},
        {"one such map alone", "1 2 3 4 5 6 7\n8 9 1 2 3 4 5\n6 16\n\n", 16, 0, 16, "", 0},
        {"such a map read as 14 channels", "1 2 3 4 5 6 7\n8 9 1 2 3 4 5\n6 7\n\n", 14, MISFIT, 14,
         "", 16},
        {"all on one line", "1 2 3 4", 4, 0, 4, "", 0},
        {"ends at the next header", "1 2\n  PROTOTYPES: 3\n9 9 9\n", 2, 0, 2, "", 0},
        {"ends at a header of the line rule", "1 2\nprototypesX : 3\n9\n", 2, 0, 2, "", 0},
        {"ends at a header token", "1 2 PROTOTYPES: 3\n9\n", 2, 0, 2, "", 0},
        {"ends at the next section", "1 2\n//FILES\n a.eeg\n", 2, 0, 2, "", 0},
        {"file ends first", "1 2 3\n4", 6, MISFIT, 4, "", 4},
        {"next header first", "1 2 3\n  PROTOTYPES: 3\n9 9 9\n", 4, MISFIT, 3, "", 3},
        {"a header opens it", "PROTOTYPES: 3\n9 9 9\n", 2, MISFIT, 0, "", 0},
        {"empty file", "", 2, MISFIT, 0, "", 0},
        {"more values", "1 2 3\n4 5 6\n7\n", 3, MISFIT, 3, "", 7},
        {"more values, then a header", "1 2 3\n4 5 6\nPROTOTYPES: 3\n", 2, MISFIT, 2, "", 6},
        {"more values, then a section", "1 2 3\n4\n//X\n", 2, MISFIT, 2, "", 4},
        {"a word", "1 2 3\n4 x 6\n", 6, BAD, 4, "x", 0},
        // Fault guarded: a note after the last block ended the run ("Cannot read maps").
        {"a note line after the values", "1 2\r\n  note: run of 2024-01-02\r\n", 2, 0, 2, "", 0},
        {"a word right after the last value", "1 2 x 3\n", 2, 0, 2, "", 0},
        {"a date after the values", "1 2\n2024-01-02\n", 2, 0, 2, "", 0},
        {"more values, then a word", "1 2 3 x\n", 2, MISFIT, 2, "", 3},
        {"// inside a line", "1 //X\n", 2, BAD, 1, "//X", 0},
        {"a header word inside a line", "1 Prototypes : 3\n", 2, BAD, 1, "Prototypes", 0},
        {"nan", "1 nan 3\n", 3, BAD, 1, "nan", 0},
        {"infinity", "1 2 -inf\n", 3, BAD, 2, "-inf", 0},
        {"glued values", "1.5-2.5 3\n", 2, BAD, 0, "1.5-2.5", 0},
        {"word over the cap", "1 " + std::string(300, '7') + "\n", 2, BAD, 1,
         std::string(255, '7') + "...", 0},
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
        EXPECT_EQ(report.block_values, c.block_values) << c.what;
        if (c.result == 0) {
            EXPECT_FLOAT_EQ(values.back(), c.bytes == seven_a_line ? 9.0f : (float)c.count)
                << c.what;
        }
    }
}

// The block routines end the program with the caller's texts, the colon message with the line,
// and a block that does not hold n maps of the channels with the caller's text for values it
// cannot read, after a cause line with the file, the solution, both counts and LOCFILE. Fault
// guarded: that cause line took the place of the caller's text.
TEST(Prototypes, BlockFailuresEndWithTheProgramsTexts)
{
    static const List_Texts list = {"no %s in %s", "unused %s", "unused %s"};
    static const Prototype_Texts texts = {&list, "missing in %s", "number in %s", "many in %s",
                                          "values in %s"};
    struct Case {
        std::string bytes;
        int n, channels;
        const char *message;
    } cases[] = {
        {"//GENERAL\n", 2, 1, "\a\n\tERROR: no //MAPS in @\n"},
        {"//MAPS\n" + headers(3, 3), 2, 1, "\a\n\tmissing in @\n"},
        {"//MAPS\nPROTOTYPES: ?\n", 2, 1, "\a\n\tnumber in @\n"},
        {"//MAPS\n" + headers(2, 22), 22, 1, "\a\n\tmany in @\n"},
        {"//MAPS\nPROTOTYPES 2\n", 2, 1, "\a\n\tCannot find colon in string PROTOTYPES 2\n"},
        {"//MAPS\n" + headers(2, 2) + "x", 2, 1, "\a\n\tvalues in @\n"},
        {"//MAPS\nPROTOTYPES: 2\n1 2 3\n4 5 6\n", 2, 2,
         "\tThe solution of 2 maps in @ holds 2 maps of 3 values, but the montage in LOCFILE "
         "(m.loc) has 2 channels\n\a\n\tvalues in @\n"},
        {"//MAPS\nPROTOTYPES: 2\n1 2 3\nPROTOTYPES: 3\n1 2 3 4 5 6\n", 2, 2,
         "\tThe solution of 2 maps in @ holds 3 values, not 2 maps of 2, the channels of the "
         "montage in LOCFILE (m.loc)\n\a\n\tvalues in @\n"},
    };
    for (const Case &c : cases) {
        std::string path = zobe_test::write_file("block.txt", c.bytes);
        Child_Result r = run_in_child(
            [&] {
                FILE *stream = Open_Text_File(path.c_str(), "r");
                std::vector<float> values((size_t)c.n * c.channels);
                Seek_Prototype_Block(stream, path.c_str(), c.n, CAPPED, texts);
                Read_Prototype_Block(stream, path.c_str(), c.n, c.channels, values.data(), texts);
                std::exit(0);
            },
            "", {{"HALT", ""}, {"LOCFILE", "m.loc"}});
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, zobe_test::with_name(c.message, path));
    }
}

}  // namespace
