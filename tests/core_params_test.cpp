// Parameter entry driven by scripted keys: command-line values, prompts, the line editor,
// number conversion (including out-of-range values), the help switch and the overwrite
// question.
#include "core/console.h"
#include "core/params.h"
#include "core/types.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zobe_test::write_file;

const std::string CLEAR =
    "\a\r                                                                           \r";

// The line that says why a command-line value is asked for again.
std::string refused(int index, const std::string &value, const std::string &why)
{
    return "\tParameter " + std::to_string(index) + " on the command line, \"" + value + "\", " +
           why + ".\n";
}
const char NOT_WHOLE[] = "is not a whole number (digits and '-' only)";
const char NOT_A_NUMBER[] = "is not a number (digits, '.' and '-' only)";
const char OUT_OF_RANGE[] = "is out of range";

// argv for a program name and its arguments; the strings live as long as the object.
struct Args {
    std::vector<std::string> words;
    std::vector<char *> argv;
    explicit Args(std::vector<std::string> w) : words(std::move(w))
    {
        words.insert(words.begin(), "prog");
        for (std::string &s : words)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
    }
    int argc() const { return (int)words.size(); }
    char **v() { return argv.data(); }
};

struct Int_Case {
    const char *argument;  // nullptr: no command-line argument
    const char *keys;      // typed after the prompt, if it comes
    int result;
    int value;
    std::string err;
};

TEST(GetIntArg, CommandLineAndTypedValues)
{
    const Int_Case cases[] = {
        {"12", "", 2, 12, "\tN: 12\n"},
        {"1-2", "", 3, 1, "\tN: 1\n"},
        {"-", "", 1, 0, "\tN: 0\n"},
        {"", "", 0, 0, "\tN: 0\n"},
        {"-2147483648", "", 11, -2147483647 - 1, "\tN: -2147483648\n"},
        {"12a", "7\r", 1, 7, refused(1, "12a", NOT_WHOLE) + CLEAR + "\tN: \n"},
        {"+5", "7\r", 1, 7, refused(1, "+5", NOT_WHOLE) + CLEAR + "\tN: \n"},
        // Fault: an over-long digit string overflowed the conversion; now it is invalid.
        {"99999999999999999999", "7\r", 1, 7,
         refused(1, "99999999999999999999", OUT_OF_RANGE) + CLEAR + "\tN: \n"},
        {"2147483648", "7\r", 1, 7, refused(1, "2147483648", OUT_OF_RANGE) + CLEAR + "\tN: \n"},
        {nullptr, "1.5\r3\r", 1, 3, "\tN: " + CLEAR + "\tN: \n"},
        {nullptr, "12\b\b\b9\r", 1, 9, "\tN: \b \b\b \b\n"},
        {nullptr,
         "1\x1b[A\x1bOP\x1b[3~"
         "2\r",
         2, 12, "\tN: \n"},
        {nullptr, "\r\r5\r", 1, 5, "\tN: \n"},
        {nullptr, "12\x1b", -1, -99, "\tN: "},
        {nullptr, "-\r", 1, 0, "\tN: \n"},
    };
    for (const Int_Case &c : cases) {
        Args a(c.argument ? std::vector<std::string>{c.argument} : std::vector<std::string>{});
        Set_Key_Script(c.keys);
        int value = -99;
        testing::internal::CaptureStderr();
        int result = Get_Int_Arg(&value, "N: ", a.v(), a.argc(), 1);
        std::string err = testing::internal::GetCapturedStderr();
        std::string label =
            std::string("argument ") + (c.argument ? c.argument : "(none)") + " keys " + c.keys;
        EXPECT_EQ(result, c.result) << label;
        EXPECT_EQ(value, c.value) << label;
        EXPECT_EQ(err, c.err) << label;
    }
}

// A refused argument is typed instead; the parameters after it still come from their own
// positions on the command line.
TEST(GetIntArg, RefusedArgumentLeavesLaterPositionsInPlace)
{
    Args a({"12a", "34", "x.lst"});
    Set_Key_Script("7\r");
    int first = 0, second = 0;
    std::string text;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Get_Int_Arg(&first, "A: ", a.v(), a.argc(), 1), 1);
    EXPECT_EQ(Get_Int_Arg(&second, "B: ", a.v(), a.argc(), 2), 2);
    EXPECT_EQ(Get_Text_Arg(&text, "C: ", a.v(), a.argc(), 3), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              refused(1, "12a", NOT_WHOLE) + CLEAR + "\tA: \n\tB: 34\n\tC: x.lst\n");
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 34);
    EXPECT_EQ(text, "x.lst");
}

struct Real_Case {
    const char *argument;
    double value;
    bool valid;  // false: refused, the typed "1" is taken instead
};

TEST(GetDoubleAndFloatArg, ConversionTable)
{
    const std::string huge(400, '9');
    const std::string above_float = "4" + std::string(40, '0');
    const Real_Case doubles[] = {
        {"2.5", 2.5, true},       {"1.2.3", 1.2, true},
        {".", 0.0, true},         {"-", 0.0, true},
        {"-.5", -0.5, true},      {"1e5", 0, false},
        {"+5", 0, false},         {"1,5", 0, false},
        {huge.c_str(), 0, false}, {above_float.c_str(), 4e40, true},
    };
    for (const Real_Case &c : doubles) {
        Args a({c.argument});
        Set_Key_Script("1\r");
        double value = -99;
        testing::internal::CaptureStderr();
        Get_Double_Arg(&value, "V: ", a.v(), a.argc(), 1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_DOUBLE_EQ(value, c.valid ? c.value : 1.0) << c.argument;
        const std::string why = Is_Not_Real(c.argument) ? NOT_A_NUMBER : OUT_OF_RANGE;
        std::string shown = c.argument;
        if (shown.size() > 40)
            shown = shown.substr(0, 40) + "...";
        EXPECT_EQ(err.rfind(refused(1, shown, why) + CLEAR, 0) == 0, !c.valid) << c.argument;
    }
    // Out of range for a 4-byte real: refused.
    Args a({above_float});
    Set_Key_Script("1\r");
    float f = -99;
    testing::internal::CaptureStderr();
    Get_Float_Arg(&f, "V: ", a.v(), a.argc(), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(f, 1.0f);
}

int above_zero(float v)
{
    return v > 0.0f ? 1 : 0;
}

// A value the caller's rule refuses is invalid like a text that is no number: from the command
// line it is never taken (asking with the same index again would take it forever), and typed
// it is asked again.
TEST(GetCheckedFloatArg, RefusedValuesAreAskedAgain)
{
    const struct {
        const char *argument;
        const char *keys;
        float value;
        std::string err;
    } cases[] = {
        {"128", "", 128.0f, "\tR: 128.000000\n"},
        {"0", "-1\r0\r64\r", 64.0f,
         refused(1, "0", "is not above 0") + CLEAR + "\tR: " + CLEAR + "\tR: " + CLEAR + "\tR: \n"},
        {"-5", "2.5\r", 2.5f, refused(1, "-5", "is not above 0") + CLEAR + "\tR: \n"},
        {nullptr, "0\r7\r", 7.0f, "\tR: " + CLEAR + "\tR: \n"},
    };
    for (const auto &c : cases) {
        Args a(c.argument ? std::vector<std::string>{c.argument} : std::vector<std::string>{});
        Set_Key_Script(c.keys);
        float value = -99;
        testing::internal::CaptureStderr();
        EXPECT_GT(
            Get_Checked_Float_Arg(&value, "R: ", a.v(), a.argc(), 1, above_zero, "is not above 0"),
            0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.keys;
        EXPECT_EQ(value, c.value) << c.keys;
    }
    Clear_Key_Script();
}

// Fault: a refused command-line value was only cleared with a bell and asked for again, so
// the user could not tell what was wrong with it. One line now says which parameter, the
// value as given (control bytes shown as '?', a long one cut) and why; the prompt is as it was.
TEST(RefusedArgument, SaysWhyInOneLineBeforeThePrompt)
{
    const std::string long_value = "1" + std::string(60, '2') + "x";
    const struct {
        char type;  // 'i' int, 'f' float, 'd' double, 'r' checked rate
        std::string argument;
        std::string why_line;
    } cases[] = {
        {'i', "12a", refused(3, "12a", NOT_WHOLE)},
        {'i', "1.5", refused(3, "1.5", NOT_WHOLE)},
        {'i', "99999999999", refused(3, "99999999999", OUT_OF_RANGE)},
        {'f', "1e5", refused(3, "1e5", NOT_A_NUMBER)},
        {'f', "4" + std::string(40, '0'),
         refused(3, std::string("4") + std::string(39, '0') + "...", OUT_OF_RANGE)},
        {'d', "1,5", refused(3, "1,5", NOT_A_NUMBER)},
        {'d', "a\tb\nc", refused(3, "a?b?c", NOT_A_NUMBER)},
        {'i', long_value, refused(3, long_value.substr(0, 40) + "...", NOT_WHOLE)},
        {'r', "0", refused(3, "0", "is no sampling rate: it must be above 0")},
        {'r', "-5", refused(3, "-5", "is no sampling rate: it must be above 0")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument);
        Args a({"m.lst", "2", c.argument});
        Set_Key_Script("7\r");
        int i = 0;
        float f = 0;
        double d = 0;
        testing::internal::CaptureStderr();
        switch (c.type) {
        case 'i': Get_Int_Arg(&i, "N: ", a.v(), a.argc(), 3); break;
        case 'f': Get_Float_Arg(&f, "N: ", a.v(), a.argc(), 3); break;
        case 'd': Get_Double_Arg(&d, "N: ", a.v(), a.argc(), 3); break;
        default:
            Get_Checked_Float_Arg(&f, "N: ", a.v(), a.argc(), 3, above_zero,
                                  "is no sampling rate: it must be above 0");
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.why_line + CLEAR + "\tN: \n");
        EXPECT_EQ(std::count(c.why_line.begin(), c.why_line.end(), '\n'), 1);
        EXPECT_TRUE(i == 7 || f == 7.0f || d == 7.0);
    }
    // A typed value that is refused is still on the screen: the bell, no line.
    Args none({});
    Set_Key_Script("x\r7\r");
    int i = 0;
    testing::internal::CaptureStderr();
    Get_Int_Arg(&i, "N: ", none.v(), none.argc(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\tN: " + CLEAR + "\tN: \n");
}

TEST(GetDoubleArg, CommandLineEchoShowsSixDecimals)
{
    Args a({"1.2"});
    double value = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Get_Double_Arg(&value, "Rate: ", a.v(), a.argc(), 1), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\tRate: 1.200000\n");
}

TEST(GetTextArg, CommandLineTypedAndNeverCut)
{
    Args a({"*.eeg"});
    std::string text;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Get_Text_Arg(&text, "Input path    : ", a.v(), a.argc(), 1), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\tInput path    : *.eeg\n");
    EXPECT_EQ(text, "*.eeg");

    Set_Key_Script("\rout.lst\r");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Get_Text_Arg(&text, "Output file   : ", a.v(), a.argc(), 2), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\tOutput file   : \n");
    EXPECT_EQ(text, "out.lst");

    // Fault: a name longer than the caller's buffer was cut; now it is refused and asked again.
    Args long_name({std::string(NAME_SIZE, 'n')});
    char buffer[NAME_SIZE + 8];
    memset(buffer, '#', sizeof buffer);
    Set_Key_Script("ok\r");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Get_Text_Arg(buffer, "F: ", long_name.v(), long_name.argc(), 1), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              refused(1, std::string(40, 'n') + "...",
                      "is longer than the 79 characters a name may have here") +
                  CLEAR + "\tF: \n");
    EXPECT_STREQ(buffer, "ok");

    // Typing stops at the buffer's size; nothing is stored beyond it.
    Set_Key_Script(std::string(NAME_SIZE + 5, 'x') + "\r");
    memset(buffer, '#', sizeof buffer);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Get_Text_Arg(buffer, "F: ", long_name.v(), 0, 1), NAME_SIZE - 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(strlen(buffer), (size_t)NAME_SIZE - 1);
    EXPECT_EQ(buffer[NAME_SIZE], '#');
}

TEST(ReadKeyLine, ByteRangeAndBufferCap)
{
    char buffer[KEY_LINE_SIZE + 4];
    Set_Key_Script("\x80\xfe\xff\x01\r");
    EXPECT_EQ(Read_Key_Line(buffer), 2);
    EXPECT_STREQ(buffer, "\x80\xfe");

    memset(buffer, '#', sizeof buffer);
    Set_Key_Script(std::string(150, 'z') + "\r");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Read_Key_Line(buffer), KEY_LINE_SIZE - 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(buffer[KEY_LINE_SIZE - 1], 0);
    EXPECT_EQ(buffer[KEY_LINE_SIZE], '#');
}

TEST(Validators, Table)
{
    EXPECT_EQ(Is_Not_Integer(""), 0);
    EXPECT_EQ(Is_Not_Integer("-12-"), 0);
    EXPECT_EQ(Is_Not_Integer("1.5"), 1);
    EXPECT_EQ(Is_Not_Integer("+5"), 1);
    EXPECT_EQ(Is_Not_Real("1.2.3"), 0);
    EXPECT_EQ(Is_Not_Real("1e5"), 1);
    EXPECT_EQ(Is_Not_Real(" 1"), 1);
}

TEST(CheckHelpSwitch, Table)
{
    struct Case {
        std::vector<std::string> args;
        int expected;
    } cases[] = {{{}, 0}, {{"/H"}, 1}, {{"-help"}, 1}, {{"h"}, 0}, {{"-x"}, 0}, {{"-"}, 0}};
    for (auto &c : cases) {
        Args a(c.args);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Check_Help_Switch("usage %s\n", a.v()), c.expected);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected ? "usage %s\n" : "");
    }
}

// The position in argv is the module's own and only moves on, so the sequence runs in a child
// process: the test passes however often the binary runs it (--gtest_repeat). The child ends
// with status 0 only through the Escape at the fourth parameter, after three right values.
TEST(GetNextArg, TakesParametersInSequenceAndEndsOnEscape)
{
    Args a({"5", "name", "2.5"});
    EXPECT_EXIT(
        {
            int i = 0;
            char text[NAME_SIZE];
            double d = 0;
            if (Get_Next_Arg(&i, 'i', "I: ", a.v(), a.argc()) != 1 || i != 5)
                _exit(2);
            if (Get_Next_Arg(text, 't', "T: ", a.v(), a.argc()) != 4 || strcmp(text, "name") != 0)
                _exit(3);
            if (Get_Next_Arg(&d, 'd', "D: ", a.v(), a.argc()) != 3 || d != 2.5)
                _exit(4);
            Set_Key_Script("\x1b");
            Get_Next_Arg(&i, 'i', "I: ", a.v(), a.argc());
            _exit(5);
        },
        testing::ExitedWithCode(0), "\tI: 5\n\tT: name\n\tD: 2.500000\n\tI: ");
    int i = 0;
    EXPECT_EXIT(Get_Next_Arg(&i, 'x', "X: ", a.v(), a.argc()), testing::ExitedWithCode(1),
                "Undefined input type in function Get_Next_Arg");
}

TEST(Prompt, EndOfInputEndsTheProgramWithStatusOne)
{
    Args a({});
    int value = 0;
    EXPECT_EXIT(
        {
            Set_Key_Script("12");
            Get_Int_Arg(&value, "N: ", a.v(), a.argc(), 1);
        },
        testing::ExitedWithCode(1), "Input ended while a key was expected");
}

TEST(AskOverwrite, MissingFileWritesNothing)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(Ask_Overwrite("/nonexistent/dir/file.txt"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(AskOverwrite, WaitsForAnAnswer)
{
    std::string path = write_file("exists", "x");
    const std::string question = "WARNING: File " + path + " exists!   Overwrite, New, Exit?";
    const std::string cleared = "\r" + std::string(79, ' ') + "\r";
    struct {
        const char *keys;
        int answer;
    } cases[] = {
        {"xqo", 1},    {"O", 1},    {"n", 2}, {"zN", 2}, {"e", 3},
        {"E", 3},      {"\x1b", 3}, {"", 3},  // no key can ever come: exit wanted, never a hang
        {"\x1b[F", 1},                        // End has scan code 79, the code of O
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        Set_Key_Script(c.keys);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Ask_Overwrite(path.c_str()), c.answer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), question + cleared);
    }
}

}  // namespace
