// ZOBE_S end to end (the built program): the parameter rules as a table (viewer or not,
// prompts, extra cells), the fatal ends and what they leave of the result table, and bad values
// in the EEG files.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"
#include "core/system.h"
#include "fault_injection.h"
#include "programs/stats/stats_driver.h"
#include "test_files.h"

namespace {

using zobe_test::Program_End;
using zobe_test::throw_program_end;

using zobe_test::Child_Result;
using zobe_test::read_whole_file;
using zobe_test::Temp_Dir;
using zobe_test::to_crlf;
using zobe_test::write_whole_file;

// Three channels on a 2 x 2 grid; two model directions of mean 0.
const char MONTAGE[] = "//LAYOUT\nCHANNELS 3\nFORMAT 2 x 2\nASSIGN #0 #1 #2\n";
const char MODEL_MAPS[] = "//GENERAL\r\n  TOTAL_MAPS  : 3\r\n  TOTAL_FILES : 1\r\n"
                          "//FILES\r\n  peaks.eeg\r\n//MAPS\r\n"
                          "  PROTOTYPES: 2\r\n  1 -1 0\r\n  1 1 -2\r\n"
                          "  PROTOTYPES: 3\r\n  1 -1 0\r\n  1 1 -2\r\n  2 -1 -1\r\n";

// 12 frames of amplitude 1 along (1, -1, 0) but GFP peaks at frame 4 (that direction, 5) and
// frame 9 (along (1, 1, -2), 5): at 100 frames per second one segment of 6.5 frames of map 0
// and one of 5.5 frames of map 1.
std::string twelve_frames()
{
    std::string s;
    for (int t = 0; t < 12; t++)
        s += t == 4 ? "5 -5 0\n" : t == 9 ? "5 5 -10\n" : "1 -1 0\n";
    return s;
}

const std::string HEADER_2 = "Input\tCases\t%Var\tP:0\tP:1\tP:0-1\tC:0\tC:1\tO:0\tO:1\tO:0-1\t"
                             "L:0\tL:1\tL:0-1\tOmega:\r\n";
// Omega: eigenvalues 35 x 2 and 25 x 6 of the two orthogonal directions.
const std::string VALUES_2 = "1\t1.000\t8.333\t8.333\t16.667\t0.542\t0.458\t8.333\t8.333\t16.667\t"
                             "65.000\t55.000\t60.000\t1.869\t\r\n";

struct StatsProgram : testing::Test {
    Temp_Dir dir;
    std::string snaps;

    void SetUp() override
    {
        write_whole_file(dir / "montage.loc", MONTAGE);
        write_whole_file(dir / "m.lst", MODEL_MAPS);
        write_whole_file(dir / "peaks.eeg", twelve_frames());
        snaps = dir / "snap";
        ASSERT_EQ(mkdir(snaps.c_str(), 0700), 0);
    }

    zobe_test::Environment env() const
    {
        return {{"HALT", ""},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""},
                {"LOCFILE", dir / "montage.loc"},
                {"GRX20DRV", "memory snap " + snaps}};
    }

    Child_Result run(const std::vector<std::string> &args, const std::string &input = "")
    {
        return zobe_test::run_program("zobe_s", args, dir.path, input, env());
    }

    bool viewer_shown() const { return zobe_test::count_entries(snaps) > 0; }
    std::string table() const { return read_whole_file(dir / "t.txt"); }
    bool table_exists() const { return access((dir / "t.txt").c_str(), F_OK) == 0; }
};

TEST_F(StatsProgram, ParameterRules)
{
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string input;
        bool viewer;
        std::string row;  // the table's row; "" none written (and no table)
        std::string err;  // a piece of standard error
    } cases[] = {
        {"all four: no viewer, no prompt",
         {"m.lst", "2", "t.txt", "100"},
         "",
         false,
         "m.lst\t" + VALUES_2,
         "\tEnter sampling rate: 100.000000\n"},
        {"three: viewer, then the rate prompt",
         {"m.lst", "2", "t.txt"},
         "q100\n",
         true,
         "m.lst\t" + VALUES_2,
         "ZOBE_S --- Do the microstate statistics ---\n\tEnter output file  : t.txt\n"
         "\tEnter sampling rate: \n"},
        {"all typed: the viewer takes its keys from the same input",
         {},
         "m.lst\n2\n\x1b[C,qt.txt\n100\n",
         true,
         "m.lst\t" + VALUES_2,
         "\tEnter output file  : \n\tEnter sampling rate: \n"},
        {"a fourth that is no rate: no viewer, the rate is asked",
         {"m.lst", "2", "t.txt", "abc"},
         "100\n",
         false,
         "m.lst\t" + VALUES_2,
         "\tEnter sampling rate: \n"},
        {"a rate of 0 is asked again",
         {"m.lst", "2", "t.txt", "0"},
         "-5\n100\n",
         false,
         "m.lst\t" + VALUES_2,
         "\tEnter sampling rate: \a"},
        // Fault: a refused rate was only cleared with a bell; the line says why first.
        {"a rate of 0 on the command line says why",
         {"m.lst", "2", "t.txt", "0"},
         "100\n",
         false,
         "m.lst\t" + VALUES_2,
         "\tParameter 4 on the command line, \"0\", is no sampling rate: it must be above 0, at "
         "least 0.000000000000001.\n\a\r"},
        // Fault: a rate so small that the row's times overflow wrote "inf" (and rates of 0).
        {"a rate too small for the row's times is asked again",
         {"m.lst", "2", "t.txt", "0.00000000000000000000000000000000000001"},
         "100\n",
         false,
         "m.lst\t" + VALUES_2,
         "is no sampling rate: it must be above 0, at least 0.000000000000001.\n\a\r"},
        {"extra cells verbatim",
         {"m.lst", "2", "t.txt", "100", "subject 1", "-3.5", "x"},
         "",
         false,
         "m.lst\tsubject 1\t-3.5\tx\t" + VALUES_2,
         ""},
        {"closed input at the rate prompt: status 1, no table",
         {"m.lst", "2", "t.txt", "0"},
         "",
         false,
         "",
         "Input ended while a key was expected"},
        {"closed input after the viewer: status 1, no table",
         {"m.lst", "2", "t.txt"},
         "",
         true,
         "",
         "Input ended while a key was expected"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove((dir / "t.txt").c_str());
        std::system(("rm -f '" + snaps + "'/*").c_str());
        Child_Result r = run(c.args, c.input);
        EXPECT_EQ(r.status, c.row.empty() ? 1 : 0) << r.err;
        EXPECT_EQ(viewer_shown(), c.viewer);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.row.empty()) {
            EXPECT_FALSE(table_exists());
            continue;
        }
        std::string header = "Input\t";
        for (int i = 0; i + 4 < static_cast<int>(c.args.size()); i++)
            header += "Par:" + std::to_string(i) + "\t";
        EXPECT_EQ(table(), header + HEADER_2.substr(6) + c.row);
        EXPECT_NE(r.out.find("1 files analyzed\n"), std::string::npos);
    }
    // A second run appends its row without a header.
    ASSERT_EQ(run({"m.lst", "2", "t.txt", "100"}).status, 0);
    ASSERT_EQ(run({"m.lst", "2", "t.txt", "100"}).status, 0);
    EXPECT_EQ(table(), HEADER_2 + "m.lst\t" + VALUES_2 + "m.lst\t" + VALUES_2);
}

// Names of any length: a LOCFILE path, a model-map file and a table name far beyond the 80
// characters of a DOS name buffer, the model-map name whole in the row.
TEST_F(StatsProgram, LongNamesAreTakenWhole)
{
    const std::string folder = dir / std::string(120, 'd');
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string locfile = folder + "/" + std::string(100, 'l') + ".loc";
    write_whole_file(locfile, MONTAGE);
    const std::string map_file = std::string(150, 'm') + ".lst";
    write_whole_file(dir / map_file, MODEL_MAPS);
    const std::string table_name = std::string(120, 'd') + "/" + std::string(130, 't') + ".txt";
    zobe_test::Environment e = env();
    e.push_back({"LOCFILE", locfile});
    Child_Result r =
        zobe_test::run_program("zobe_s", {map_file, "2", table_name, "100"}, dir.path, "", e);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\tLocfile is         : " + locfile + "\n"), std::string::npos);
    EXPECT_EQ(read_whole_file(dir / table_name), HEADER_2 + map_file + "\t" + VALUES_2);
}

TEST_F(StatsProgram, EscapeAtAPromptEndsWithStatusZero)
{
    for (const char *input : {"\x1b", "m.lst\n\x1b", "m.lst\n2\nq\x1b", "m.lst\n2\nqt.txt\n\x1b"}) {
        Child_Result r = run({}, input);
        EXPECT_EQ(r.status, 0) << input << r.err;
        EXPECT_FALSE(table_exists()) << input;
    }
}

// A list naming the one EEG file given instead of peaks.eeg.
std::string list_naming(const std::string &name)
{
    std::string text = MODEL_MAPS;
    return text.replace(text.find("peaks.eeg"), 9, name);
}

// Fatal ends before the row: status 1, a message, and the table as it was (an existing one
// byte for byte; none when it did not exist). Fault guarded: a run that ended in the pass left
// a table it had created with its header.
TEST_F(StatsProgram, FatalEndsLeaveTheTableAsItWas)
{
    write_whole_file(dir / "nan.eeg", "1 -1 0\n1 nan 0\n");
    write_whole_file(dir / "nan.lst", list_naming("nan.eeg"));
    write_whole_file(dir / "absent.lst", list_naming("gone.eeg"));
    write_whole_file(dir / "long.eeg", "1 -1 0\n" + std::string(300, '7') + "\n");
    write_whole_file(dir / "long.lst", list_naming("long.eeg"));
    write_whole_file(dir / "zero.lst", list_naming("/dev/zero"));
    const struct {
        const char *what;
        std::vector<std::string> args;
        zobe_test::Environment env_change;
        std::string err;
    } cases[] = {
        // Fault: n-models outside the solutions of the file was taken without a test.
        {"n-models 1", {"m.lst", "1", "t.txt", "100"}, {}, "n-models 1 is outside 2 ... 3"},
        {"n-models 4", {"m.lst", "4", "t.txt", "100"}, {}, "n-models 4 is outside 2 ... 3"},
        {"n-models 4 with the viewer", {"m.lst", "4", "t.txt"}, {}, "outside 2 ... 3"},
        // Fault: a tab or line end in a cell split the row.
        {"tab in a cell",
         {"m.lst", "2", "t.txt", "100", "a\tb"},
         {},
         "A tab or line end in \"a\tb\" would split the row"},
        {"line end in a cell", {"m.lst", "2", "t.txt", "100", "a\nb"}, {}, "would split"},
        {"LOCFILE unset",
         {"m.lst", "2", "t.txt", "100"},
         {{"LOCFILE", ""}},
         "ERROR: LOCFILE not defined."},
        {"model-map file missing",
         {"none.lst", "2", "t.txt", "100"},
         {},
         "Cannot open file none.lst."},
        // Fault: a nan channel shifted every later value of the file.
        {"nan in an EEG file",
         {"nan.lst", "2", "t.txt", "100"},
         {},
         "ERROR: Not a number in EEG file nan.eeg (line 2, frame 1, value 1): \"nan\"."},
        // Fault guarded: the message did not say where a name of the list was looked for.
        {"EEG file missing",
         {"absent.lst", "2", "t.txt", "100"},
         {},
         "\tNo file gone.eeg in the folder " + dir.path +
             " (names are taken relative to the folder the program runs in)\n"
             "\a\n\tERROR: Cannot open file gone.eeg."},
        // Fault guarded: a run without blanks was read whole (300 MB: std::bad_alloc), and a
        // list naming /dev/zero never ended. Both end at once as a value that is no number.
        {"oversized word in an EEG file",
         {"long.lst", "2", "t.txt", "100"},
         {},
         "ERROR: Not a number in EEG file long.eeg (line 2, frame 1, value 0): \"" +
             std::string(40, '7') + "...\"."},
        {"/dev/zero in the list",
         {"zero.lst", "2", "t.txt", "100"},
         {},
         "ERROR: Not a number in EEG file /dev/zero (line 1, frame 0, value 0): \"" +
             std::string(40, '?') + "...\"."},
    };
    // A table of another run's kind (three maps, one extra cell): its header is taken as it is.
    const std::string existing =
        "Input\tPar:0\tCases\t%Var\tP:0\tP:1\tP:2\tP:0-2\tC:0\tC:1\tC:2\t"
        "O:0\tO:1\tO:2\tO:0-2\tL:0\tL:1\tL:2\tL:0-2\tOmega:\r\nold\trow\r\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool exists : {true, false}) {
            std::remove((dir / "t.txt").c_str());
            if (exists)
                write_whole_file(dir / "t.txt", existing);
            zobe_test::Environment e = env();
            e.insert(e.end(), c.env_change.begin(), c.env_change.end());
            Child_Result r = zobe_test::run_program("zobe_s", c.args, dir.path, "q", e);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
            EXPECT_FALSE(viewer_shown());
            if (exists)
                EXPECT_EQ(table(), existing);
            else
                EXPECT_FALSE(table_exists());
        }
    }
}

// Fault: "zobe_s m.lst 2 peaks.eeg 100" appended a row to the EEG file and ended with status
// 0. A file that is no table (a recording, a list) is refused before the statistics pass, byte
// for byte as it was; an empty file is a new table, and a table whose last line has no line end
// gets one before the row (the row was glued onto that line). Fault guarded: any first line but
// the header this program writes was refused, though the row loses nothing after it; a row
// went after a final Ctrl-Z, where readers never see it.
TEST_F(StatsProgram, FileThatIsNoResultTableIsRefused)
{
    const std::string eeg = read_whole_file(dir / "peaks.eeg");
    const struct {
        const char *what;
        std::string table;  // the file given as the table, or "" for t.txt
        std::string before;
        std::string after;  // "" refused
    } cases[] = {
        {"an EEG file", "peaks.eeg", eeg, ""},
        {"an EEG file after a blank line", "", "\r\n" + eeg, ""},
        {"the model-map file", "m.lst", MODEL_MAPS, ""},
        {"a text", "", "Results of the first study\r\n",
         "Results of the first study\r\nm.lst\t" + VALUES_2},
        {"a header of another kind", "", "Input\tCases\tOmega:\r\n",
         "Input\tCases\tOmega:\r\nm.lst\t" + VALUES_2},
        {"a comment line above the header", "", "study A\r\n" + HEADER_2,
         "study A\r\n" + HEADER_2 + "m.lst\t" + VALUES_2},
        {"an empty file", "", "", HEADER_2 + "m.lst\t" + VALUES_2},
        {"no line end after the last row", "",
         HEADER_2 + "old\t" + VALUES_2.substr(0, VALUES_2.size() - 2),
         HEADER_2 + "old\t" + VALUES_2 + "m.lst\t" + VALUES_2},
        {"a final Ctrl-Z", "", HEADER_2 + "old\t" + VALUES_2 + "\x1a",
         HEADER_2 + "old\t" + VALUES_2 + "m.lst\t" + VALUES_2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = c.table.empty() ? "t.txt" : c.table;
        write_whole_file(dir / name, c.before);
        Child_Result r = run({"m.lst", "2", name, "100"});
        if (c.after.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(
                r.err.find("ERROR: " + name +
                           " is not a result table: its first line of text holds numbers only "
                           "(a recording), begins with \"//\" (a list or a model-map file) "
                           "or holds control bytes (a binary file). It is left as it was.\n"),
                std::string::npos)
                << r.err;
            EXPECT_EQ(r.out.find("files analyzed"), std::string::npos) << r.out;
            EXPECT_EQ(read_whole_file(dir / name), c.before);
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(read_whole_file(dir / name), c.after);
        }
    }
    // Two tables joined with cat, the first ending in a Ctrl-Z: a row at the end would not be
    // read, so the table is refused before the pass, as it was.
    const std::string joined = HEADER_2 + "a\t" + VALUES_2 + "\x1a" + HEADER_2 + "b\t" + VALUES_2;
    write_whole_file(dir / "t.txt", joined);
    Child_Result r = run({"m.lst", "2", "t.txt", "100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: t.txt goes on after a Ctrl-Z, which ends the data of a text "
                         "file: a row added at its end would not be read. It is left as it "
                         "was.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("files analyzed"), std::string::npos) << r.out;
    EXPECT_EQ(read_whole_file(dir / "t.txt"), joined);
}

// A table that cannot be made or written ends the run at once, before the pass and its count,
// with nothing made, after the line saying why that every program gives. Faults guarded: a
// table in a missing folder failed only after the pass; "Cannot open file" came without a cause.
TEST_F(StatsProgram, TableThatCannotBeWrittenEndsBeforeThePass)
{
    const struct {
        const char *table, *cause;
    } cases[] = {
        {"no/t.txt", "No such file or directory"},
        {"peaks.eeg/t.txt", "Not a directory"},
        {"snap", "Is a directory"},
    };
    for (const auto &c : cases) {
        const std::string table = c.table;
        SCOPED_TRACE(table);
        Child_Result r = run({"m.lst", "2", table, "100"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("\t" + table + " may not be written (" + c.cause +
                             ")\n\a\n\tERROR: Cannot open file " + table + ".\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("peaks.eeg   "), std::string::npos) << r.err;  // no progress line
        EXPECT_EQ(r.out.find("files analyzed"), std::string::npos) << r.out;
    }
    EXPECT_EQ(read_whole_file(dir / "peaks.eeg"), twelve_frames());
}

// A pipe as the table takes the row alone, as the shell hands it: the example of a table
// collected through a process substitution. Fault guarded: a pipe was refused with status 1.
TEST_F(StatsProgram, PipeAsTheTableTakesTheRow)
{
    write_whole_file(dir / "all.txt", HEADER_2);
    const std::string zobe_s = std::string(ZOBE_BIN_DIR) + "/zobe_s";
    Child_Result r = zobe_test::run_in_child(
        [&] {
            execl("/bin/bash", "bash", "-c",
                  "\"$0\" m.lst 2 >(cat >> all.txt) 100; s=$?; wait $!; exit $s", zobe_s.c_str(),
                  static_cast<char *>(nullptr));
            _exit(97);
        },
        "", env(), dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_whole_file(dir / "all.txt"), HEADER_2 + "m.lst\t" + VALUES_2);
}

// EEG text is read by one rule: text lines before the first value are a header; after it a
// word whose skip would lose data (here one before a whole frame's values) ends the run naming
// the file, the line (from 1) and the word; a file whose first line is a section marker alone
// is a list or a model-map file, refused as such; an empty file (or one of text only, as a
// UTF-16 file reads) is no recording. Faults guarded: ZOBE_S read the model-map files of a
// list that ZOBE_A had rewritten as recordings and wrote a plausible row with status 0; a
// labelled frame among the frames was skipped without a word; an empty, UTF-16 or binary
// file counted as a case ("Cases 2" for one recording); and a file whose values are no whole
// number of frames of the montage was reported as "Cannot open file". Nothing is written.
TEST_F(StatsProgram, RecordingsThatBreakTheRuleEndTheRunNamingTheCause)
{
    std::string with_word = twelve_frames();
    with_word.insert(with_word.find("1 -1 0\n", 20), "PROTOTYPES: 3 1 -1\n");  // before frame 3
    write_whole_file(dir / "word.eeg", "Fp1 Fp2 Cz\n" + with_word);
    write_whole_file(dir / "empty.eeg", "");
    write_whole_file(dir / "u16.eeg", std::string("\xff\xfe"
                                                  "1\0 \0"
                                                  "-1\0 \0"
                                                  "0\0\n\0",
                                                  16));
    write_whole_file(dir / "binary.eeg", std::string("\x7f"
                                                     "ELF\x02\x01\x01\0\0\0 1 2 3\n",
                                                     17));
    std::string four;  // 13 frames of four channels: 52 values, one left over for three
    for (int t = 0; t < 13; t++)
        four += "1 -1 0 0\n";
    write_whole_file(dir / "four.eeg", four);
    write_whole_file(dir / "flat.eeg", "1 -1 0\n1 -1 0\n1 -1 0\n");
    std::string spike = twelve_frames();
    spike.replace(spike.find("1 -1 0\n", 40), 6, "1e20 -1 0");  // frame 6
    write_whole_file(dir / "spike.eeg", spike);
    write_whole_file(dir / "tiny.eeg", "1e-30 -1e-30 0\n5e-30 -5e-30 0\n1e-30 -1e-30 0\n");
    const std::string locfile = dir / "montage.loc";
    const struct {
        const char *what;
        std::string files;  // the //FILES names
        int count;
        std::string err;
    } cases[] = {
        {"a model-map file named as a recording", "m.lst", 1,
         "ERROR: m.lst begins with \"//\": it is an input list or a model-map file, not an EEG "
         "recording."},
        {"a word before a whole frame", "peaks.eeg word.eeg", 2,
         "ERROR: Not a number in EEG file word.eeg (line 5, frame 3, value 0): \"PROTOTYPES:\"."},
        {"an empty file among recordings", "peaks.eeg empty.eeg peaks.eeg", 3,
         "ERROR: EEG file empty.eeg holds 0 frames; the statistics need at least 3 (a GFP peak "
         "has a frame on each side)."},
        {"a UTF-16 file", "peaks.eeg u16.eeg", 2,
         "ERROR: Not a number in EEG file u16.eeg (line 1, frame 0, value 0): \"\xff\xfe"
         "1?\"."},
        {"a binary file", "peaks.eeg binary.eeg", 2,
         "ERROR: Not a number in EEG file binary.eeg (line 1, frame 0, value 0): \"?ELF??????\"."},
        // Fault guarded: no GFP peak, one sample of 1e20, or values whose squares all
        // underflow gave a row of 0.000 and "---" with status 0, where ZOBE_M refuses.
        {"a recording without a GFP peak", "peaks.eeg flat.eeg", 2,
         "ERROR: EEG file flat.eeg holds no GFP peak (no frame whose GFP is above both its "
         "neighbours'), so it is no case of the statistics."},
        {"a corrupt sample", "peaks.eeg spike.eeg", 2,
         "ERROR: Values too large in EEG file spike.eeg (frame 6): their squares exceed the range "
         "of 4-byte reals."},
        {"values too small", "tiny.eeg", 1,
         "ERROR: Values too small in EEG file tiny.eeg: the squares of the values of every frame "
         "fall below the range of 4-byte reals."},
        {"values that are no whole number of frames", "four.eeg", 1,
         "\tWARNING: The first data line of four.eeg holds 4 values, but the montage in LOCFILE (" +
             locfile +
             ") has 3 channels.\n\tThe 52 values of four.eeg are no whole number of "
             "frames of the 3 channels of the montage in LOCFILE (" +
             locfile + "): 1 left over\n\a\n\tChannel number mismatch in four.eeg\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = MODEL_MAPS;
        text.replace(text.find("TOTAL_FILES : 1"), 15, "TOTAL_FILES : " + std::to_string(c.count));
        write_whole_file(dir / "study.lst", text.replace(text.find("peaks.eeg"), 9, c.files));
        std::remove((dir / "t.txt").c_str());
        Child_Result r = run({"study.lst", "2", "t.txt", "100"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_FALSE(table_exists());
    }
    // Channel names before the values are a header: the row is that of the file without them.
    write_whole_file(dir / "named.eeg", "Fp1 Fp2 Cz\n\n" + twelve_frames());
    write_whole_file(dir / "named.lst", list_naming("named.eeg"));
    Child_Result r = run({"named.lst", "2", "t.txt", "100"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(table(), HEADER_2 + "named.lst\t" + VALUES_2);
}

// What loses no value reads as the frames alone, and the row is theirs. Faults guarded, of
// mends broader than their fault: a line of words between frames ended the run, and so did a
// note of fewer values than a frame at a frame boundary ("boundary 384" on its own line,
// "% note 5" after a frame on its line) and a long word in a header line; a first line
// "// exported at 100 Hz" or "//Maps of subject 3, exported" was refused as a list; a
// byte-order mark turned the first data line into a header, losing a frame without a word. Data after a Ctrl-Z (two files joined with
// cat) are not read, as before, but warned about once, naming the file (fault guarded: not a
// word was said).
TEST_F(StatsProgram, RecordingsThatLoseNothingGiveTheRowOfTheirFrames)
{
    const std::string frames = twelve_frames();
    std::string marked = frames;
    marked.insert(marked.find("1 -1 0\n", 20), "boundary marker\n");
    std::string noted = frames;  // notes after frames 2 and 4, on their own line and after one
    noted.insert(noted.find("1 -1 0\n", 20), "boundary 384\n");
    noted.insert(noted.find("5 -5 0\n") + 6, " % note 5");
    const std::string after_ctrl_z =
        "\tWARNING: EEG file v.eeg goes on after a Ctrl-Z, which ends the data of a text file: "
        "what follows it is not read.\n";
    const struct {
        const char *what;
        std::string text;
        std::string warning;
    } cases[] = {
        {"a line of words between frames", marked, ""},
        {"a first line of slashes", "// exported at 100 Hz\n" + frames, ""},
        {"notes at frame boundaries", noted, ""},
        {"a long word in a header line",
         "# exported from /data/" + std::string(300, 'p') + "/s01.edf\n" + frames, ""},
        {"a first line that begins like a section name", "//Maps of subject 3, exported\n" + frames,
         ""},
        {"a byte-order mark", "\xEF\xBB\xBF" + to_crlf(frames), ""},
        {"a Ctrl-Z and padding", to_crlf(frames) + "\x1a\x1a\r\n", ""},
        {"a second recording after a Ctrl-Z", to_crlf(frames) + "\x1a" + to_crlf(frames),
         after_ctrl_z},
    };
    write_whole_file(dir / "v.lst", list_naming("v.eeg"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_whole_file(dir / "v.eeg", c.text);
        std::remove((dir / "t.txt").c_str());
        Child_Result r = run({"v.lst", "2", "t.txt", "100"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(table(), HEADER_2 + "v.lst\t" + VALUES_2);
        EXPECT_EQ(r.err.find("WARNING") == std::string::npos, c.warning.empty()) << r.err;
        if (!c.warning.empty()) {
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("WARNING"), r.err.rfind("WARNING")) << r.err;
        }
    }
}

// Fault guarded: model maps with a common part (made from recordings that are not
// average-referenced) biased the fit without a word. One warning names the file, the class and
// the ratio; the fit is made as before and the row written.
TEST_F(StatsProgram, ModelMapsWithACommonPartAreWarnedAbout)
{
    std::string text = MODEL_MAPS;
    write_whole_file(dir / "biased.lst", text.replace(text.find("1 -1 0"), 6, "2 0 1"));
    Child_Result r = run({"biased.lst", "2", "t.txt", "100"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string warning =
        "\tWARNING: Class 0 of the 2 model maps in biased.lst has a mean over the channels of "
        "0.77 times its root mean square: maps made from recordings that are not "
        "average-referenced bias the fit (give average-referenced recordings).\n";
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("WARNING"), r.err.rfind("WARNING")) << r.err;
    EXPECT_EQ(table().substr(0, HEADER_2.size() + 11), HEADER_2 + "biased.lst\t");
    // Maps of mean 0: no warning.
    r = run({"m.lst", "2", "t.txt", "100"});
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
}

// ZOBE_S names its montage before it reads it, so a montage that cannot be read is named.
TEST_F(StatsProgram, MontageIsNamedBeforeItIsRead)
{
    zobe_test::Environment e = env();
    e.push_back({"LOCFILE", dir / "none.loc"});
    Child_Result r =
        zobe_test::run_program("zobe_s", {"m.lst", "2", "t.txt", "100"}, dir.path, "", e);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\tLocfile is         : " + dir / "none.loc" + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("ERROR: Cannot read montage.."), std::string::npos) << r.err;
}

// Fault: a failed append could leave half a row and end as a success. Under a file-size limit
// the row cannot be written: status 1, and the table is byte for byte what it was.
// Fault guarded: a montage that does not fit the files ran to the end without a word when the
// counts divide. A first data line that holds more values than the montage has channels and no
// whole number of frames is warned about once per file, naming the file, both counts and
// LOCFILE; the row is written. Frames may span lines and share them, so two whole frames on a
// line or a frame over two lines are no sign (fault guarded: those were warned about too).
TEST_F(StatsProgram, MontageThatDoesNotFitTheDataIsWarnedAbout)
{
    const std::string frames = twelve_frames();
    std::string two_a_line;
    for (size_t at = 0, line = 0; at < frames.size(); ++at)
        two_a_line += frames[at] == '\n' && line++ % 2 == 0 ? ' ' : frames[at];
    std::string spanning = frames;
    spanning.replace(spanning.find(' '), 1, "\n");
    const std::string four_values = "1 -1 0 1\n-1 0\n" + frames.substr(14);
    const struct {
        const char *what;
        std::string text;
        int warned_values;  // 0: no warning
    } cases[] = {
        {"two frames a line", two_a_line, 0},
        {"a frame over two lines", spanning, 0},
        {"a frame and a value on the first line", four_values, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_whole_file(dir / "peaks.eeg", "Fp1 Fp2 Cz\n" + c.text);
        std::remove((dir / "t.txt").c_str());
        Child_Result r = run({"m.lst", "2", "t.txt", "100"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(table(), HEADER_2 + "m.lst\t" + VALUES_2);
        if (c.warned_values == 0) {
            EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
            continue;
        }
        const std::string warning =
            "\tWARNING: The first data line of peaks.eeg holds " + std::to_string(c.warned_values) +
            " values, but the montage in LOCFILE (" + dir / "montage.loc" + ") has 3 channels.\n";
        EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("WARNING"), r.err.rfind("WARNING")) << r.err;
    }
}

// The row fault-injected at every byte (a file-size limit, SIGXFSZ left to the program) and on
// /dev/full: status 1 with the message, the table byte for byte as it was. The sweep computes
// the run once; the built program fails alike from its start at the first, a middle and the
// last byte of the row.
TEST_F(StatsProgram, EveryByteOfTheRowFailsCleanly)
{
    const std::string existing = HEADER_2 + "old\t" + VALUES_2;
    write_whole_file(dir / "t.txt", existing);
    const std::string grown = existing + "m.lst\t" + VALUES_2;
    const std::vector<std::string> args = {"m.lst", "2", "t.txt", "100"};
    const std::string message = "ERROR: Cannot write file t.txt.";
    const long row = (long)existing.size(), end = (long)grown.size();
    zobe_test::check_file_limits("zobe_s", zobe_test::built_program("zobe_s", args), dir.path, "",
                                 env(), message, {0, row, (row + end) / 2, end - 1});
    auto in_process = [&] {
        std::vector<char *> argv = {const_cast<char *>("zobe_s")};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        std::exit(Run_Stats_Program((int)argv.size(), argv.data()));
    };
    const long size =
        zobe_test::sweep_file_limit("zobe_s", in_process, dir.path, "", env(), message, end);
    EXPECT_EQ(size, end);
    EXPECT_EQ(table(), grown);

    ASSERT_EQ(symlink("/dev/full", (dir / "full.txt").c_str()), 0);
    Child_Result r = run({"m.lst", "2", "full.txt", "100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: Cannot write file full.txt."), std::string::npos) << r.err;
}

TEST_F(StatsProgram, FailedAppendEndsWithStatusOneAndAnIntactTable)
{
    // Longer than what the program writes to its standard error, which the limit holds too.
    std::string existing = HEADER_2;
    for (int i = 0; i < 20; i++)
        existing += "old\t" + VALUES_2;
    write_whole_file(dir / "t.txt", existing);
    const std::string path = std::string(ZOBE_BIN_DIR) + "/zobe_s";
    auto body = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(existing.size() + 30);
        setrlimit(RLIMIT_FSIZE, &limit);
        execl(path.c_str(), path.c_str(), "m.lst", "2", "t.txt", "100",
              static_cast<char *>(nullptr));
        _exit(97);
    };
    Child_Result r = zobe_test::run_in_child(body, "", env(), dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: Cannot write file t.txt."), std::string::npos) << r.err;
    EXPECT_EQ(table(), existing);
}

// A program end taken back by the exit seam, as a fuzz harness takes it.
// Whether this process holds a descriptor of the file at path.
bool holds_open(const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file = fs::canonical(path, error);
    if (error)
        return false;  // no such file
    for (const auto &entry : fs::directory_iterator("/proc/self/fd", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target == file)
            return true;
    }
    return false;
}

// Fault: a fatal end during the pass left the table's stream open, a 16-byte leak of its text
// stream that LeakSanitizer reported at every such end (status 1 all the same), and a
// descriptor still held when a harness takes the end back. Both for a new and an old table.
TEST_F(StatsProgram, FatalEndDuringThePassClosesTheTable)
{
    write_whole_file(dir / "nan.eeg", "1 -1 0\n1 nan 0\n");
    std::string list = MODEL_MAPS;
    write_whole_file(dir / "nan.lst", list.replace(list.find("peaks"), 5, "nan"));
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "old table" : "new table");
        std::remove((dir / "t.txt").c_str());
        if (exists)
            write_whole_file(dir / "t.txt", HEADER_2);
        Child_Result r = run({"nan.lst", "2", "t.txt", "100"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;

        const std::string table_path = dir / "t.txt";
        auto body = [&] {
            Set_Exit_Seam(throw_program_end);
            char *argv[] = {(char *)"zobe_s", (char *)"nan.lst", (char *)"2",
                            (char *)"t.txt",  (char *)"100",     nullptr};
            int code = -1;
            try {
                Run_Stats_Program(5, argv);
            } catch (const Program_End &end) {
                code = end.code;
            }
            _exit(code != 1 ? 2 : holds_open(table_path) ? 3 : 0);
        };
        r = zobe_test::run_in_child(body, "", env(), dir.path);
        EXPECT_EQ(r.status, 0) << "2: no fatal end, 3: the table is still open\n" << r.err;
        if (exists)
            EXPECT_EQ(table(), HEADER_2);
        else
            EXPECT_FALSE(table_exists());
    }
}

}  // namespace
