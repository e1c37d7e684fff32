// Environment switches, the overwrite question, the montage channel count and the stream
// field readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/envutil.h"
#include "core/system.h"

#include "test_files.h"

namespace {

using zobe_test::write_file;

// A read stream over a piece of text.
FILE *text_stream(const std::string &text)
{
    // std::tmpfile gives an anonymous file that is removed when it is closed. The text is written
    // into it and then rewound, so reads start at its first byte.
    FILE *f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

}  // namespace

// Only "ON" in any letter case turns the switch on. A trailing blank, extra letters, "yes" or
// empty text leave it off, and so does removing the variable after the loop.
TEST(EnvUtil, GraphicsSwitch)
{
    struct {
        const char *value;
        int enabled;
    } cases[] = {{"ON", 1},  {"on", 1},  {"On", 1},  {"yes", 0},
                 {"ON ", 0}, {"ONE", 0}, {"ON2", 0}, {"", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // An overwrite flag of 1 replaces the value left by the previous case, so each case sees
        // only its own text.
        setenv("GRAPHICS", c.value, 1);
        EXPECT_EQ(Is_Graphics_Enabled(), c.enabled);
    }
    unsetenv("GRAPHICS");
    EXPECT_EQ(Is_Graphics_Enabled(), 0);
}

TEST(EnvUtil, OpenOrDieOpensATextFile)
{
    // The file holds CR LF line ends. A read of exactly 4 bytes, "a\nb\n", shows that the stream
    // gives each CR LF as a single LF.
    std::string path = write_file("open_me", "a\r\nb\r\n");
    FILE *f = Open_Or_Die(path.c_str(), "r");
    char buf[8] = {};
    ASSERT_EQ(std::fread(buf, 1, sizeof buf - 1, f), 4u);
    EXPECT_STREQ(buf, "a\nb\n");
    std::fclose(f);
}

TEST(EnvUtilDeathTest, OpenOrDieEndsWithCannotOpen)
{
    // HALT is unset so that the fatal end exits at once, without the key wait that HALT can ask
    // for.
    unsetenv("HALT");
    // The expected text is a regular expression, hence the escaped dot after the path.
    EXPECT_EXIT(Open_Or_Die("/nonexistent/dir/file.txt", "r"), testing::ExitedWithCode(1),
                "\tERROR: Cannot open file /nonexistent/dir/file.txt\\.\n");
}

TEST(EnvUtil, AskOverwriteOnMissingFileWritesNothing)
{
    testing::internal::CaptureStderr();
    // A file that is not there needs no question, so the answer is 0 and nothing is printed.
    EXPECT_EQ(Ask_Overwrite("/nonexistent/dir/file.txt"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(EnvUtil, AskOverwriteWaitsForAnAnswer)
{
    std::string path = write_file("exists", "x");
    const std::string question = "WARNING: File " + path + " exists!   Overwrite, New, Exit?";
    // After an answer the question is erased: a carriage return, 79 blanks, then another carriage
    // return.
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
        // The scripted keys stand in for typed ones. Keys other than O, N or E are skipped, so
        // "xqo" answers 1. Escape or running out of keys answers 3.
        Set_Key_Script(c.keys);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Ask_Overwrite(path.c_str()), c.answer);
        // The printed text is the same for every answer, so the answer shows only in the return
        // value.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), question + cleared);
    }
}

// The first CHANNELS line wins, so "before_layout" gives 12, not 30. The keyword ignores letter
// case and the number is read like %i, so 0x1e is 30. A missing, unreadable or over-int value, or
// an unopenable file, gives -3; an unset LOCFILE gives -1.
TEST(EnvUtil, LocfileChannels)
{
    struct {
        const char *name;
        const char *text;
        int channels;
    } cases[] = {
        {"before_layout", "CHANNELS 12\n//LAYOUT\nCHANNELS 30\n", 12},
        {"lower_case_hex", "comment\nchannels 0x1e\n", 30},
        {"crlf", "//LAYOUT\r\nCHANNELS 7\r\n", 7},
        {"not_a_number", "//LAYOUT CHANNELS abc\n", -3},
        {"no_channels", "//LAYOUT FORMAT 9 x 9\n", -3},
        {"beyond_int", "CHANNELS 99999999999\n", -3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write_file(c.name, c.text);
        setenv("LOCFILE", path.c_str(), 1);
        // Each case writes its own file and points LOCFILE at it before the call.
        EXPECT_EQ(Get_Locfile_Channels(), c.channels);
    }
    // A montage file from the shared data directory must read as 30 channels.
    setenv("LOCFILE", (std::string(ZOBE_SHARED_DATA) + "/eeglab30/eeg30dos.loc").c_str(), 1);
    EXPECT_EQ(Get_Locfile_Channels(), 30);
    setenv("LOCFILE", "/nonexistent/dir/montage.loc", 1);
    EXPECT_EQ(Get_Locfile_Channels(), -3);
    unsetenv("LOCFILE");
    EXPECT_EQ(Get_Locfile_Channels(), -1);
}

// Fault: the LOCFILE path lived in an 80-byte buffer.
TEST(EnvUtil, LocfilePathOfAnyLength)
{
    // The 155-character file name alone makes the path longer than 80 bytes.
    std::string name = "long_" + std::string(150, 'n');
    std::string path = write_file(name, "CHANNELS 5\n");
    setenv("LOCFILE", path.c_str(), 1);
    EXPECT_EQ(Get_Locfile_Channels(), 5);
    unsetenv("LOCFILE");
}

TEST(EnvUtil, ReadFields)
{
    // The leading semicolons and blanks are skipped before the format applies. %*s consumes "x"
    // without counting it, so the result is 2: the int 12 and the float 3.5.
    FILE *f = text_stream(";;  12 x 3.5");
    int i = 0;
    float x = 0;
    EXPECT_EQ(Read_Fields(f, "%i %*s %f", &i, &x), 2);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(x, 3.5f);
    std::fclose(f);

    FILE *empty = text_stream("");
    // An empty stream gives -1, the end-of-stream result, not 0.
    EXPECT_EQ(Read_Fields(empty, "%i", &i), -1);
    std::fclose(empty);

    // Only blanks, line ends and semicolons count as leading filler: a stream of them ends.
    FILE *filler = text_stream("\r\n; ;\n");
    EXPECT_EQ(Read_Fields(filler, "%i", &i), -1);
    std::fclose(filler);

    // Fault: conversion words lived in a 32-byte buffer; a longer word is applied whole.
    FILE *words = text_stream("name_of_forty_characters_and_some_more_x 5");
    char name[48] = {};
    // The conversion word "%47[...]" is 32 characters: %, 47, the bracket, 26 letters, the
    // underscore and the closing bracket. With its terminator it needs 33 bytes.
    EXPECT_EQ(Read_Fields(words, "%47[abcdefghijklmnopqrstuvwxyz_] %i", name, &i), 2);
    EXPECT_STREQ(name, "name_of_forty_characters_and_some_more_x");
    EXPECT_EQ(i, 5);
    std::fclose(words);

    // A word that does not convert adds 0.
    FILE *partial = text_stream("7 abc");
    int j = 0;
    // "abc" fails the second %i, so only i is stored and the count is 1.
    EXPECT_EQ(Read_Fields(partial, "%i %i", &i, &j), 1);
    EXPECT_EQ(i, 7);
    std::fclose(partial);
}

// The %i rules read 0x as hex and a leading 0 as octal, so "017" is 15 and "08" stops after the 0,
// leaving "8". A non-number gives 0 and keeps the value. An overflow also gives 0 but consumes its
// digits. Blanks alone give -1.
TEST(EnvUtil, ReadIntField)
{
    struct {
        const char *text;
        int result;
        int value;
        const char *rest;
    } cases[] = {
        {"  12 x", 1, 12, " x"},
        {"0x1F;", 1, 31, ";"},
        {"017", 1, 15, ""},
        {"-5", 1, -5, ""},
        {"+0", 1, 0, ""},
        {"08", 1, 0, "8"},
        {"abc", 0, -9, "abc"},
        {"99999999999 z", 0, -9, " z"},
        {"-2147483648", 1, -2147483647 - 1, ""},
        {"\n \t", -1, -9, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        FILE *f = text_stream(c.text);
        int value = -9;
        EXPECT_EQ(Read_Int_Field(f, &value), c.result);
        EXPECT_EQ(value, c.value);
        std::string rest;
        // Whatever is left in the stream shows where each read stopped.
        for (int ch; (ch = std::getc(f)) != EOF;)
            rest += static_cast<char>(ch);
        EXPECT_EQ(rest, c.rest);
        std::fclose(f);
    }
}

TEST(EnvUtil, ReadWordFieldAndSkipToEnd)
{
    // The third word is 200 'w' characters and must come back whole.
    FILE *f = text_stream("  alpha\tbeta\n" + std::string(200, 'w') + " tail");
    std::string word;
    EXPECT_EQ(Read_Word_Field(f, &word), 1);
    EXPECT_EQ(word, "alpha");
    EXPECT_EQ(Read_Word_Field(f, &word), 1);
    EXPECT_EQ(word, "beta");
    EXPECT_EQ(Read_Word_Field(f, &word), 1);
    EXPECT_EQ(word.size(), 200u);
    // Once Skip_To_End has run, getc sees EOF and a further word read reports -1.
    Skip_To_End(f);
    EXPECT_EQ(std::getc(f), EOF);
    EXPECT_EQ(Read_Word_Field(f, &word), -1);
    std::fclose(f);
}
