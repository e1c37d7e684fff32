// List files: //GENERAL keys (prefixes, case, bases, absent keys, fatal texts per program),
// //FILES names (tokens, too few, too long), line pieces, and the shared LF and CR LF lists.
#include "programs/common/listfile.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "child_process.h"
#include "core/system.h"
#include "shared_data.h"

namespace {

using zobe_test::open_descriptors;
using zobe_test::Program_End;
using zobe_test::throw_program_end;

using zobe_test::Child_Result;
using zobe_test::NO_HALT;
using zobe_test::run_in_child;
using zobe_test::Temp_Dir;
using zobe_test::with_name;
using zobe_test::write_whole_file;

// The fatal texts the three list-reading programs pass in.
const List_Texts MODEL_TEXTS = {"Cannot find %s in %s", "Cannot read //GENERAL in %s",
                                "Cannot allocate Filenames of %s"};
const List_Texts ARRANGE_TEXTS = {"Cannot find section %s in file %s",
                                  "Cannot read //GENERAL section of %s",
                                  "Cannot allocate filenames of %s"};
const List_Texts STATS_TEXTS = {"Cannot find section %s in %s", "Cannot read //GENERAL in file %s",
                                "Cannot allocate filenames of %s"};

std::string small_list(const char *name)
{
    return std::string(ZOBE_SHARED_DATA) + "/eeglab30/small/" + name;
}

struct General_Case {
    const char *what;
    std::string text;
    General_Info want;
};

General_Info info_of(int frames, int files, int maps, int reruns, int opt)
{
    General_Info g;
    g.total_frames = frames;
    g.total_files = files;
    g.total_maps = maps;
    g.reruns = reruns;
    g.opt_maps = opt;
    return g;
}

TEST(ListFile, ReadGeneralTable)
{
    const General_Case cases[] = {
        {"input list: absent keys stay -1",
         "//GENERAL\n  TOTAL_FILES : 6\n  TOTAL_MAPS  : 8\n\n//FILES\n  a.eeg\n",
         info_of(-1, 6, 8, -1, -1)},
        {"lower case key, hexadecimal", "//GENERAL\n total_maps: 0x0C\n//FILES\n",
         info_of(-1, -1, 12, -1, -1)},
        {"octal", "//GENERAL\nTOTAL_MAPS : 012\n//FILES\n", info_of(-1, -1, 10, -1, -1)},
        {"a word that begins with a key sets it; a shorter one does not",
         "//GENERAL\nTOTAL_FRAMESX: 5\nTOTAL_MAPSX:7\nTOTAL_FRAME: 9\nOPT: 3\n//MAPS\n",
         info_of(5, -1, 7, -1, -1)},
        {"a key twice keeps its last value, anything after the number is ignored",
         "//GENERAL\nRERUNS: 3\nRERUNS: 20 runs\n//X\n", info_of(-1, -1, -1, 20, -1)},
        {"marker prefix in any case; text before the section ignored; blank lines",
         "junk\n//generalities here\n\n   \nOPT_MAPS:-4\n//FILES\n", info_of(-1, -1, -1, -1, -4)},
        {"model-map file as written by ZOBE_M",
         "//GENERAL\n  TOTAL_FRAMES: 5554\n  TOTAL_MAPS  : 3\n  TOTAL_FILES : 1\n"
         "  RERUNS      : 20\n  OPT_MAPS    : 3\n\n//FILES\n  a.eeg\n\n//MAPS\n"
         "  PROTOTYPES: 2\n  0.100 0.200 \n  ",
         info_of(5554, 1, 3, 20, 3)},
        {"CR LF line ends", "//GENERAL\r\nTOTAL_FILES : 2\r\nTOTAL_MAPS : 4\r\n//FILES\r\n",
         info_of(-1, 2, 4, -1, -1)},
        // Fault guarded: old Mac line ends (a lone CR) glued the lines into one.
        {"lone CR line ends", "//GENERAL\rTOTAL_FILES : 2\rTOTAL_MAPS : 4\r//FILES\r",
         info_of(-1, 2, 4, -1, -1)},
        // Lines are read in pieces of 79 characters: the second piece of a long line begins
        // with "//" and ends the section, so the later key is never read.
        {"a long line arrives in pieces",
         "//GENERAL\nTOTAL_MAPS: 5 " + std::string(65, 'x') + "//end\nTOTAL_FILES: 3\n//FILES\n",
         info_of(-1, -1, 5, -1, -1)},
    };
    Temp_Dir dir;
    for (const General_Case &c : cases) {
        const std::string path = dir / "list.lst";
        write_whole_file(path, c.text);
        General_Info got;
        got.total_files = 12345;
        Read_General(path.c_str(), &got, MODEL_TEXTS);
        EXPECT_EQ(got.total_frames, c.want.total_frames) << c.what;
        EXPECT_EQ(got.total_files, c.want.total_files) << c.what;
        EXPECT_EQ(got.total_maps, c.want.total_maps) << c.what;
        EXPECT_EQ(got.reruns, c.want.reruns) << c.what;
        EXPECT_EQ(got.opt_maps, c.want.opt_maps) << c.what;
    }
}

struct Fatal_Case {
    const char *what;
    const char *text;  // file content; nullptr: the file does not exist
    const List_Texts *texts;
    std::string want_err;  // "@" stands for the path
};

TEST(ListFile, ReadGeneralFatalEnds)
{
    const Fatal_Case cases[] = {
        {"no colon: the line as read, line end included", "//GENERAL\nTOTAL_MAPS 8\n//FILES\n",
         &MODEL_TEXTS, "\a\n\tCannot find colon in string TOTAL_MAPS 8\n"},
        {"value is a word", "//GENERAL\ntotal_maps: eight\n//FILES\n", &MODEL_TEXTS,
         "\a\n\tBad TOTAL_MAPS in //GENERAL of @\n"},
        {"value does not fit an int", "//GENERAL\nTOTAL_FILES: 99999999999\n//FILES\n",
         &MODEL_TEXTS, "\a\n\tBad TOTAL_FILES in //GENERAL of @\n"},
        {"//GENERAL is the last section (ZOBE_M)", "//GENERAL\nTOTAL_FILES: 1\nTOTAL_MAPS: 4\n",
         &MODEL_TEXTS, "\a\n\tCannot read //GENERAL in @\n"},
        {"//GENERAL is the last section (ZOBE_A)", "//GENERAL\nTOTAL_FILES: 1\n", &ARRANGE_TEXTS,
         "\a\n\tCannot read //GENERAL section of @\n"},
        {"marker on the last line without line end is not found (ZOBE_M)", "text\n//GENERAL",
         &MODEL_TEXTS, "\a\n\tERROR: Cannot find //GENERAL in @\n"},
        {"section missing (ZOBE_A)", "//FILES\n", &ARRANGE_TEXTS,
         "\a\n\tERROR: Cannot find section //GENERAL in file @\n"},
        {"file missing", nullptr, &MODEL_TEXTS, "\a\n\tERROR: Cannot open file @.\n"},
    };
    Temp_Dir dir;
    for (const Fatal_Case &c : cases) {
        const std::string path = dir / "bad.lst";
        std::remove(path.c_str());
        if (c.text)
            write_whole_file(path, c.text);
        const Child_Result r = run_in_child(
            [&] {
                General_Info info;
                Read_General(path.c_str(), &info, *c.texts);
            },
            "", NO_HALT);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, with_name(c.want_err, path)) << c.what;
    }
}

TEST(ListFile, ReadFileNamesAsTokens)
{
    Temp_Dir dir;
    const std::string path = dir / "names.lst";
    write_whole_file(path,
                     "//GENERAL\nTOTAL_FILES: 3\n//FILES\n  a.eeg b.eeg\n\n\tc.eeg\n//MAPS\n");
    File_Name_Table names = {"old"};
    Read_File_Names(path.c_str(), 3, &names, MODEL_TEXTS);
    EXPECT_EQ(names, (File_Name_Table{"a.eeg", "b.eeg", "c.eeg"}));

    // A line that begins with "//" ends the section (fewer names end the program, see
    // ReadFileNamesFatalEnds); a name that merely begins with "//" within a line is a name.
    write_whole_file(path, "//FILES\n  //net/a.eeg b.eeg //c\n//MAPS\n");
    Read_File_Names(path.c_str(), 3, &names, MODEL_TEXTS);
    EXPECT_EQ(names, (File_Name_Table{"//net/a.eeg", "b.eeg", "//c"}));

    Read_File_Names(path.c_str(), 0, &names, MODEL_TEXTS);
    EXPECT_TRUE(names.empty());
}

// Fault guarded: //FILES names were copied into 80-byte slots unchecked. A name of 79
// characters fits; one of 80 ends the program with a message naming the list, never cut.
TEST(ListFile, NameTooLongForItsSlotIsRefused)
{
    Temp_Dir dir;
    const std::string path = dir / "long.lst";
    const std::string fits(79, 'f');
    write_whole_file(path, "//FILES\n" + fits + "\n");
    File_Name_Table names;
    Read_File_Names(path.c_str(), 1, &names, MODEL_TEXTS);
    EXPECT_EQ(names, File_Name_Table{fits});

    const std::string too_long(80, 'g');
    write_whole_file(path, "//FILES\nok.eeg " + too_long + "\n");
    const Child_Result r = run_in_child(
        [&] {
            File_Name_Table n;
            Read_File_Names(path.c_str(), 2, &n, MODEL_TEXTS);
        },
        "", NO_HALT);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\a\n\tERROR: File name \"" + std::string(79, 'g') + "...\" in " + path +
                         " is longer than 79 characters.\n");
}

// Fault guarded: a name was read whole, so a name of 4 GB without a blank (here a sparse file
// of NUL bytes) grew until it failed, and a list that is /dev/zero was searched for ever. A
// name stops one character past its slot, and a NUL byte ends a list's text.
TEST(ListFile, OversizedNamesAndBinaryListsEndAtOnce)
{
    Temp_Dir dir;
    const std::string path = dir / "huge.lst";
    write_whole_file(path, "//FILES\nok.eeg x");
    ASSERT_EQ(truncate(path.c_str(), 4LL << 30), 0);
    Child_Result r = run_in_child(
        [&] {
            File_Name_Table n;
            Read_File_Names(path.c_str(), 2, &n, MODEL_TEXTS);
        },
        "", NO_HALT);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\a\n\tERROR: File name \"x" + std::string(78, '?') + "...\" in " + path +
                         " is longer than 79 characters.\n");

    r = run_in_child(
        [&] {
            General_Info info;
            Read_General("/dev/zero", &info, MODEL_TEXTS);
        },
        "", NO_HALT);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\a\n\tERROR: Cannot find //GENERAL in /dev/zero\n");
}

TEST(ListFile, ReadFileNamesFatalEnds)
{
    const Fatal_Case cases[] = {
        {"too few names", "//FILES\n a.eeg\n", &MODEL_TEXTS,
         "\t//FILES of @ holds fewer names than TOTAL_FILES: 1 of 2\n"
         "\a\n\tCannot read filenames in @\n"},
        // Fault guarded: the next section's marker was read as a name, and the program said
        // "Cannot open file //MAPS" when it opened it.
        {"too few names before the next section", "//FILES\n a.eeg\n\n//MAPS\n  PROTOTYPES: 2\n",
         &ARRANGE_TEXTS,
         "\t//FILES of @ holds fewer names than TOTAL_FILES: 1 of 2\n"
         "\a\n\tCannot read filenames in @\n"},
        {"no names before the next section", "//FILES\n//GENERAL\n", &STATS_TEXTS,
         "\t//FILES of @ holds fewer names than TOTAL_FILES: 0 of 2\n"
         "\a\n\tCannot read filenames in @\n"},
        {"no //FILES (ZOBE_M)", "//GENERAL\n//MAPS\n", &MODEL_TEXTS,
         "\a\n\tERROR: Cannot find //FILES in @\n"},
        {"no //FILES (ZOBE_S)", "//GENERAL\n", &STATS_TEXTS,
         "\a\n\tERROR: Cannot find section //FILES in @\n"},
    };
    Temp_Dir dir;
    for (const Fatal_Case &c : cases) {
        const std::string path = dir / "bad.lst";
        write_whole_file(path, c.text);
        const Child_Result r = run_in_child(
            [&] {
                File_Name_Table names;
                Read_File_Names(path.c_str(), 2, &names, *c.texts);
            },
            "", NO_HALT);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, with_name(c.want_err, path)) << c.what;
    }
    // A count the name table cannot hold.
    const std::string path = dir / "names.lst";
    write_whole_file(path, "//FILES\n a.eeg\n");
    const Child_Result r = run_in_child(
        [&] {
            File_Name_Table names;
            Read_File_Names(path.c_str(), -1, &names, ARRANGE_TEXTS);
        },
        "", NO_HALT);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\a\n\tCannot allocate filenames of " + path + "\n");
    // Fault: the largest count reserved its whole table up front (64 GB for a list of one name;
    // "Cannot allocate" where the memory is short, an abort under the sanitizers).
    const Child_Result huge = run_in_child(
        [&] {
            File_Name_Table names;
            Read_File_Names(path.c_str(), INT_MAX, &names, ARRANGE_TEXTS);
        },
        "", NO_HALT);
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.err, "\t//FILES of " + path +
                            " holds fewer names than TOTAL_FILES: 1 of 2147483647\n\a\n\tCannot "
                            "read filenames in " +
                            path + "\n");
}

// Every list reader of the suite finds its sections through Find_Section: a marker is a line
// prefix in any case, found from the top whatever was read before. Fault guarded: a missing
// section ended the program with the reader's stream open, a descriptor per input for a fuzz
// harness that takes the end back; Find_Section closes it before the fatal end.
TEST(ListFile, FindSectionFromTheTopOrCloseAndEnd)
{
    Temp_Dir dir;
    const std::string path = dir / "sections.lst";
    write_whole_file(path, "text\n//Generalities\nkeys\n//FILES\nnames\n");
    FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_TRUE(f);
    std::string line;
    EXPECT_EQ(Find_Section("//FILES", f, path.c_str(), STATS_TEXTS), 0);
    ASSERT_EQ(Read_List_Line(f, &line), 1);
    EXPECT_EQ(line, "names\n");
    EXPECT_EQ(Find_Section("//GENERAL", f, path.c_str(), STATS_TEXTS), 0);
    ASSERT_EQ(Read_List_Line(f, &line), 1);
    EXPECT_EQ(line, "keys\n");

    unsetenv("HALT");
    Set_Exit_Seam(throw_program_end);
    const int open_before = open_descriptors();
    int code = -1;
    testing::internal::CaptureStderr();
    try {
        Find_Section("//MAPS", f, path.c_str(), ARRANGE_TEXTS);
    } catch (const Program_End &end) {
        code = end.code;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    Set_Exit_Seam(nullptr);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, "\a\n\tERROR: Cannot find section //MAPS in file " + path + "\n");
    EXPECT_EQ(open_descriptors(), open_before - 1) << "the stream is closed";
}

TEST(ListFile, FindAfterColonAndIntegers)
{
    EXPECT_STREQ(Find_After_Colon("KEY : 5 : 6\n"), " 5 : 6\n");
    struct Int_Case {
        const char *text;
        int ok;
        int value;
    };
    for (const Int_Case c :
         {Int_Case{" 12", 1, 12}, Int_Case{"0x0C", 1, 12}, Int_Case{"012", 1, 10},
          Int_Case{"-7 rest", 1, -7}, Int_Case{"+0", 1, 0}, Int_Case{"", 0, 0},
          Int_Case{" x1", 0, 0}, Int_Case{"2147483648", 0, 0}}) {
        int value = 0;
        EXPECT_EQ(Parse_List_Int(c.text, &value), c.ok ? (int)RESULT_OK : (int)LIST_NOT_A_NUMBER)
            << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// The shared lists, with LF and with CR LF line ends, read alike.
TEST(ListFile, SharedSmallListsLfAndCrLf)
{
    REQUIRE_SHARED_DATA();
    for (const char *name : {"small.lst", "smalldos.lst"}) {
        const std::string path = small_list(name);
        General_Info info;
        Read_General(path.c_str(), &info, MODEL_TEXTS);
        EXPECT_EQ(info.total_files, 6) << name;
        EXPECT_EQ(info.total_maps, 8) << name;
        EXPECT_EQ(info.total_frames, -1) << name;
        EXPECT_EQ(info.reruns, -1) << name;
        EXPECT_EQ(info.opt_maps, -1) << name;
        File_Name_Table names;
        Read_File_Names(path.c_str(), info.total_files, &names, MODEL_TEXTS);
        EXPECT_EQ(names, (File_Name_Table{"seg01.eeg", "seg02.eeg", "seg03.eeg", "seg04.eeg",
                                          "seg05.eeg", "seg06.eeg"}))
            << name;
    }
}

TEST(ListFile, ReadListLinePieces)
{
    Temp_Dir dir;
    const std::string path = dir / "lines.txt";
    write_whole_file(path, std::string(78, 'a') + "\n" + std::string(80, 'b') + "\nlast");
    FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_TRUE(f);
    std::string line;
    ASSERT_EQ(Read_List_Line(f, &line), 1);
    EXPECT_EQ(line, std::string(78, 'a') + "\n");
    ASSERT_EQ(Read_List_Line(f, &line), 1);
    EXPECT_EQ(line, std::string(79, 'b'));
    ASSERT_EQ(Read_List_Line(f, &line), 1);
    EXPECT_EQ(line, "b\n");
    EXPECT_EQ(Read_List_Line(f, &line), 0);  // a last line without line end is end of file
    std::fclose(f);
}

}  // namespace
