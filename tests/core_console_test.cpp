// The console's key sources: scripted keys (extended keys as two reads, swallowed sequences,
// the end of input), a closed standard-input pipe, and the one "hit any key" wait.
#include "core/console.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <string>

using zobe_test::run_in_child;

namespace {

TEST(ScriptedKeys, ExtendedKeysComeAsTwoReadsAndLoneEscapeIs27)
{
    Set_Key_Script("a\x1b[A\r\x1bOP\x1b");
    const int expected[] = {'a', 0, 72, KEY_ENTER, 0, 59, KEY_ESCAPE};
    for (int k : expected) {
        EXPECT_EQ(Key_Pressed(), 1);
        EXPECT_EQ(Read_Key(), k);
    }
    EXPECT_EQ(Key_Pressed(), 0);
    EXPECT_EQ(Read_Key_Or_End(), -1);
    EXPECT_EQ(Has_Key_Source(), 0);
}

// Fault: a swallowed sequence (Alt key, NUL, unknown escape) was taken for "nothing waiting",
// so the key-pressed test missed the key right behind it.
TEST(ScriptedKeys, KeyBehindASwallowedSequenceIsPressed)
{
    const std::string cases[] = {std::string("\x1bx") + "a", std::string(1, '\0') + "a",
                                 "\x1b[99~a", "\x1bx\x1b[99~a"};
    for (const std::string &keys : cases) {
        Set_Key_Script(keys);
        EXPECT_EQ(Key_Pressed(), 1) << keys.size() << " bytes";
        EXPECT_EQ(Read_Key(), 'a') << keys.size() << " bytes";
        EXPECT_EQ(Key_Pressed(), 0);
    }
    Set_Key_Script("\x1bx");
    EXPECT_EQ(Key_Pressed(), 0);
}

TEST(ScriptedKeys, ReadKeyAtEndOfInputEndsWithStatusOne)
{
    auto r = run_in_child(
        [] {
            Set_Key_Script("");
            Read_Key();
        },
        "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\a\n\tERROR: Input ended while a key was expected.\n");
}

TEST(StandardInputKeys, ClosedPipeNeverWaits)
{
    // Standard input is a pipe that ends: bytes first, then the end of input.
    auto r = run_in_child(
        [] {
            Clear_Key_Script();
            int a = Read_Key();
            int b = Read_Key();
            int pressed = Key_Pressed();
            int end = Read_Key_Or_End();
            fprintf(stdout, "%d %d %d %d", a, b, pressed, end);
            exit(0);
        },
        "x\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "120 13 0 -1");
}

TEST(WaitForAnyKey, ReadsAnExtendedKeyWholeAndReturnsAtTheEnd)
{
    Set_Key_Script("\x1b[Dx\x1bOQ");
    EXPECT_EQ(Wait_For_Any_Key(), KEY_EXTENDED + SCAN_LEFT);
    EXPECT_EQ(Wait_For_Any_Key(), 'x');
    EXPECT_EQ(Wait_For_Any_Key(), KEY_EXTENDED + SCAN_F2);
    EXPECT_EQ(Wait_For_Any_Key(), -1);  // no key can ever come: no wait
}

}  // namespace
