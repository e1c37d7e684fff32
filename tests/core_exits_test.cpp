// Fatal exits and the banner, each run in a child process: exact standard error bytes, exit
// status, and the HALT wait with a key and with closed input.
#include "core/console.h"
#include "core/exits.h"
#include "core/system.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using zobe_test::NO_HALT;
using zobe_test::run_in_child;

namespace {

struct Exit_Case {
    const char *label;
    std::function<void()> body;
    std::string err;
};

TEST(ExitRoutines, MessagesAndStatus)
{
    const Exit_Case cases[] = {
        {"Exit_Program", [] { Exit_Program(3); }, ""},
        {"Exit_No_Memory", [] { Exit_No_Memory(); },
         "\a\n\tERROR: Cannot allocate enough memory.\n"},
        {"Exit_No_Memory_For", [] { Exit_No_Memory_For("maps"); },
         "\a\n\tERROR: Cannot allocate enough memory for maps.\n"},
        {"Exit_Cannot_Read", [] { Exit_Cannot_Read("a.eeg"); },
         "\a\n\tERROR: Cannot read file a.eeg.\n"},
        {"Exit_With_Error", [] { Exit_With_Error("Montage file bad."); },
         "\a\n\tERROR: Montage file bad..\n"},
        {"Exit_With_Message", [] { Exit_With_Message("Cannot find colon in string %s", "x\n"); },
         "\a\n\tCannot find colon in string x\n"},
        {"Exit_With_Error_Format",
         [] { Exit_With_Error_Format("Cannot find section %s in %s", "//MAPS", "m.lst"); },
         "\a\n\tERROR: Cannot find section //MAPS in m.lst\n"},
        {"Exit_Cannot_Open", [] { Exit_Cannot_Open("out.lst"); },
         "\a\n\tERROR: Cannot open file out.lst.\n"},
        // The one text of a file that could not be written whole, as every program printed it.
        {"Exit_Cannot_Write", [] { Exit_Cannot_Write("ZOBE_V.LOG"); },
         "\a\n\tERROR: Cannot write file ZOBE_V.LOG.\n"},
        {"argument of Exit_Cannot_Write with conversions", [] { Exit_Cannot_Write("%s.txt"); },
         "\a\n\tERROR: Cannot write file %s.txt.\n"},
        // Fault: outside text must never act as a format.
        {"outside text with conversions", [] { Exit_With_Error("100%s %n %d"); },
         "\a\n\tERROR: 100%s %n %d.\n"},
        {"argument with conversions", [] { Exit_Cannot_Open("%s%n.lst"); },
         "\a\n\tERROR: Cannot open file %s%n.lst.\n"},
        {"format with other conversions", [] { Exit_With_Message("%d %n 50%% of %s", "x"); },
         "\a\n\t%d %n 50% of x\n"},
    };
    for (const Exit_Case &c : cases) {
        auto r = run_in_child(c.body, "", NO_HALT);
        EXPECT_EQ(r.status, c.label == std::string("Exit_Program") ? 3 : 1) << c.label;
        EXPECT_EQ(r.err, c.err) << c.label;
        EXPECT_EQ(r.out, "") << c.label;
    }
}

struct Halt_Case {
    const char *halt;
    bool waits;
};

// A cleanup that reports the key left after the wait, proving what the wait consumed.
void report_next_key()
{
    fprintf(stderr, "next=%d\n", Read_Key_Or_End());
}

TEST(ExitProgram, HaltWaitsForOneKeyOnlyWhenItBeginsWithTrue)
{
    const Halt_Case cases[] = {
        {"TRUE", true}, {"true", true}, {"TRUEX", true},
        {"TRU", false}, {"YES", false}, {"", false},
    };
    for (const Halt_Case &c : cases) {
        auto r = run_in_child(
            [] {
                Add_Exit_Cleanup(report_next_key);
                Exit_With_Error("stop");
            },
            "xy", {{"HALT", c.halt}});
        EXPECT_EQ(r.status, 1) << c.halt;
        std::string expected = "\a\n\tERROR: stop.\n";
        expected += c.waits ? "\tHit any key to continue...\nnext=121\n" : "next=120\n";
        EXPECT_EQ(r.err, expected) << c.halt;
    }
}

TEST(ExitProgram, HaltWaitConsumesBothCodesOfAnExtendedKey)
{
    auto r = run_in_child(
        [] {
            Add_Exit_Cleanup(report_next_key);
            Exit_Program(1);
        },
        "\x1bOPz", {{"HALT", "true"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\tHit any key to continue...\nnext=122\n");
}

TEST(ExitProgram, HaltDoesNotWaitOnClosedInput)
{
    auto r = run_in_child([] { Exit_Cannot_Read("x.eeg"); }, "", {{"HALT", "TRUE"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\a\n\tERROR: Cannot read file x.eeg.\n\tHit any key to continue...\n");
}

// Fault guarded: with a window shown and standard input closed, the HALT wait polled the
// window for ever (a batch run that hit a fatal end under HALT=TRUE never ended).
TEST(ExitProgram, HaltDoesNotWaitOnAWindowWhenInputIsClosed)
{
    auto r = run_in_child(
        [] {
            Set_Window_Key_Source([] { return -1; });  // a window nobody types into
            Exit_Cannot_Read("x.eeg");
        },
        "", {{"HALT", "TRUE"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\a\n\tERROR: Cannot read file x.eeg.\n\tHit any key to continue...\n");
}

struct Taken_End {
    int code;
};

[[noreturn]] void take_end(int code)
{
    throw Taken_End{code};
}

int cleanups_run = 0;

void count_cleanup()
{
    ++cleanups_run;
}

// The test seam of the fuzz harnesses: every end (the exit routines and the end of the keys at
// a key read) runs the exit cleanups, then hands its status to the seam instead of exiting.
// Without the seam the same ends exit (the tests above). In a child: the ends start the console
// and run the cleanups, which would change what later tests of this process see.
TEST(ExitSeam, TakesEveryEndAfterTheCleanups)
{
    auto r = run_in_child(
        [] {
            const std::pair<const char *, std::function<void()>> ends[] = {
                {"Exit_With_Error", [] { Exit_With_Error("stop"); }},
                {"Exit_Without_Wait", [] { Exit_Without_Wait(4); }},
                {"Exit_Program", [] { Exit_Program(0); }},
                {"Read_Key", [] { Read_Key(); }},  // at the end of the keys
            };
            Set_Key_Script("");
            Set_Exit_Seam(take_end);
            for (const auto &end : ends) {
                cleanups_run = 0;
                Add_Exit_Cleanup(count_cleanup);
                int code = -1;
                try {
                    end.second();
                } catch (const Taken_End &taken) {
                    code = taken.code;
                }
                fprintf(stdout, "%s %d %d\n", end.first, code, cleanups_run);
            }
            Set_Exit_Seam(nullptr);
            exit(0);
        },
        "", NO_HALT);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Exit_With_Error 1 1\nExit_Without_Wait 4 1\nExit_Program 0 1\nRead_Key 1 1\n");
}

TEST(PrintBanner, TitleOnStandardErrorSecondLineOnStandardOutput)
{
    auto r = run_in_child(
        [] {
            Print_Banner("ZOBE_I --- Utility to make input files for the ZOBE package ---");
            exit(0);
        },
        "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "ZOBE_I --- Utility to make input files for the ZOBE package ---\n");
    EXPECT_EQ(r.out, "Ostrevan\n");
}

}  // namespace
