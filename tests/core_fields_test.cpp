// The stream field readers: the scanf-style field reader, the "%i" integer reader, the word
// reader and the skip to the end.
#include "core/fields.h"
#include "core/textfile.h"
#include "core/value_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A read stream over a piece of text.
FILE *text_stream(const std::string &text)
{
    FILE *f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

// An int and a float read with the format; fields that do not convert are left as they were.
TEST(Fields, ReadFields)
{
    struct Case {
        const char *text;
        const char *format;
        int result;
        int i;
        float x;
    } cases[] = {
        {";;  12 x 3.5", "%i %*s %f", 2, 12, 3.5f},
        {"", "%i", -1, -9, -9},
        // Only blanks, line ends and semicolons count as leading filler: a stream of them ends.
        {"\r\n; ;\n", "%i", -1, -9, -9},
        {"7 abc", "%i %f", 1, 7, -9},  // a word that does not convert adds 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        FILE *f = text_stream(c.text);
        int i = -9;
        float x = -9;
        EXPECT_EQ(Read_Fields(f, c.format, &i, &x), c.result);
        EXPECT_EQ(i, c.i);
        EXPECT_EQ(x, c.x);
        std::fclose(f);
    }
}

// Fault: conversion words lived in a 32-byte buffer; a longer word is applied whole.
TEST(Fields, ReadFieldsTakesLongConversionWordsWhole)
{
    FILE *words = text_stream("name_of_forty_characters_and_some_more_x 5");
    char name[48] = {};
    int i = 0;
    EXPECT_EQ(Read_Fields(words, "%47[abcdefghijklmnopqrstuvwxyz_] %i", name, &i), 2);
    EXPECT_STREQ(name, "name_of_forty_characters_and_some_more_x");
    EXPECT_EQ(i, 5);
    std::fclose(words);
}

TEST(Fields, ReadIntField)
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
        {"abc", FIELD_NOT_A_NUMBER, -9, "abc"},
        {"99999999999 z", FIELD_NOT_A_NUMBER, -9, " z"},
        {"-2147483648", 1, -2147483647 - 1, ""},
        {"\n \t", 0, -9, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        FILE *f = text_stream(c.text);
        int value = -9;
        EXPECT_EQ(Read_Int_Field(f, &value), c.result);
        EXPECT_EQ(value, c.value);
        std::string rest;
        for (int ch; (ch = std::getc(f)) != EOF;)
            rest += static_cast<char>(ch);
        EXPECT_EQ(rest, c.rest);
        std::fclose(f);
    }
}

TEST(Fields, ReadWordFieldAndSkipToEnd)
{
    FILE *f = text_stream("  alpha\tbeta\n" + std::string(200, 'w') + " tail");
    std::string word;
    EXPECT_EQ(Read_Word_Field(f, &word), 1);
    EXPECT_EQ(word, "alpha");
    EXPECT_EQ(Read_Word_Field(f, &word), 1);
    EXPECT_EQ(word, "beta");
    EXPECT_EQ(Read_Word_Field(f, &word), 1);
    EXPECT_EQ(word.size(), 200u);
    Skip_To_End(f);
    EXPECT_EQ(std::getc(f), EOF);
    EXPECT_EQ(Read_Word_Field(f, &word), 0);
    std::fclose(f);
}

// Fault guarded: a word was read whole, so a 300 MB token ended in std::bad_alloc and a file
// without blanks (/dev/zero) was read for ever. A word over the cap is reported, not followed.
TEST(Fields, WordOverTheCapIsReportedAndLineEndsAreSeen)
{
    FILE *f = text_stream("a\n " + std::string(MAX_VALUE_TOKEN, 'w') + " b " +
                          std::string(MAX_VALUE_TOKEN + 1, 'x') + " c");
    std::string word;
    int line_ended = -1;
    EXPECT_EQ(Read_Word_Field(f, &word, &line_ended), 1);
    EXPECT_EQ(line_ended, 0);
    EXPECT_EQ(Read_Word_Field(f, &word, &line_ended), 1);
    EXPECT_EQ(line_ended, 1);
    EXPECT_EQ(word.size(), (size_t)MAX_VALUE_TOKEN);
    EXPECT_EQ(Read_Word_Field(f, &word, &line_ended), 1);
    EXPECT_EQ(line_ended, 0);
    EXPECT_EQ(Read_Word_Field(f, &word), FIELD_LONG_WORD);
    EXPECT_EQ(word, std::string(MAX_VALUE_TOKEN, 'x'));
    std::fclose(f);

    FILE *zero = Open_Text_File("/dev/zero", "r");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(Read_Word_Field(zero, &word), FIELD_LONG_WORD);
    std::fclose(zero);
}

}  // namespace
