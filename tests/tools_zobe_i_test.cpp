// ZOBE_I end to end in a temporary folder: the exact bytes of the list (CR LF), prompts
// answered through a pipe, Escape, the guard against a shell-expanded pattern, no match, a
// pipe as the output, and another program's file written there while ZOBE_I ran.
#include "child_process.h"
#include "fault_injection.h"

#include "core/textfile.h"
#include "programs/tools/zobe_i.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using zobe_test::count_entries;
using zobe_test::NO_HALT;
using zobe_test::read_whole_file;
using zobe_test::run_in_child;
using zobe_test::run_program;
using zobe_test::Temp_Dir;
using zobe_test::write_whole_file;

namespace {

const std::string TITLE = "ZOBE_I --- Utility to make input files for the ZOBE package ---\n";
const std::string LIST_OF_THREE =
    "//GENERAL\r\n  TOTAL_FILES : 3\r\n  TOTAL_MAPS  : 8\r\n\r\n//FILES\r\n"
    "  b.EEG\r\n  s01.eeg\r\n  s02.eeg\r\n";

// The list ZOBE_I writes of the names with the number of maps.
std::string list_of(const std::vector<std::string> &names, int maps)
{
    std::string list = "//GENERAL\r\n  TOTAL_FILES : " + std::to_string(names.size()) +
                       "\r\n  TOTAL_MAPS  : " + std::to_string(maps) + "\r\n\r\n//FILES\r\n";
    for (const std::string &name : names)
        list += "  " + name + "\r\n";
    return list;
}

const std::string MODEL_MAP_FILE =
    "//GENERAL\r\n  TOTAL_FRAMES: 120\r\n  TOTAL_MAPS  : 2\r\n  TOTAL_FILES : 1\r\n\r\n"
    "//FILES\r\n  s01.eeg\r\n\r\n//MAPS\r\n  PROTOTYPES: 2\r\n  0.500 -0.500 \r\n"
    "  -0.500 0.500 \r\n  ";
const std::string BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Three matching files among others that must never be listed.
void fill_folder(const std::string &dir)
{
    for (const char *name : {"s02.eeg", "s01.eeg", "b.EEG", ".hidden.eeg", "notes.txt"})
        write_whole_file(dir + "/" + name, "1 2 3\n");
    mkdir((dir + "/dir.eeg").c_str(), 0755);
}

// The parameters on the command line, typed at the prompts, or first invalid there and then
// typed: the same list, byte for byte, over an older one.
TEST(ZobeI, ParametersGivenOrTypedWriteTheListByteForByte)
{
    struct Case {
        std::vector<std::string> args;
        std::string keys;
        std::string err;
    } cases[] = {
        {{"*.eeg", "out.lst", "8"},
         "",
         "\tInput path    : *.eeg\n\tOutput file   : out.lst\n\tNumber of maps: 8\n\n"},
        {{},
         "*.eeg\nout.lst\n8\n",
         "\tInput path    : \n\tOutput file   : \n\tNumber of maps: \n\n"},
        {{"*.eeg", "out.lst", "8x"},
         "8\n",
         "\tInput path    : *.eeg\n\tOutput file   : out.lst\n\tParameter 3 on the command line, "
         "\"8x\", is not a whole number (digits and '-' only).\n\a\r" +
             std::string(75, ' ') + "\r\tNumber of maps: \n\n"},
    };
    for (const Case &c : cases) {
        Temp_Dir d;
        fill_folder(d.path);
        write_whole_file(d / "out.lst", "//GENERAL\r\n  TOTAL_FILES : 1\r\n");  // an older list
        auto r = run_program("zobe_i", c.args, d.path, c.keys, NO_HALT);
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "Ostrevan\n3 files found\n");
        EXPECT_EQ(r.err, TITLE + c.err);
        EXPECT_EQ(read_whole_file(d / "out.lst"), LIST_OF_THREE);
        EXPECT_EQ(count_entries(d.path), 7);  // no temporary left behind
    }
}

// Fault guarded: names the list format cannot carry were listed, so ZOBE_M read shifted names
// (a blank splits a name), refused the list, or (a name with a Ctrl-Z, where every reader stops)
// could not read it back. Each is left out with a warning naming it.
TEST(ZobeI, NamesTheListCannotCarryAreLeftOutWithAWarning)
{
    Temp_Dir d;
    fill_folder(d.path);
    const std::string long_name = std::string(76, 'l') + ".eeg";  // 80 characters
    const std::string fits = std::string(75, 'f') + ".eeg";       // 79 characters
    for (const std::string &name : {std::string("with blank.eeg"), std::string("tab\t.eeg"),
                                    std::string("ctrl\x1az.eeg"), long_name, fits})
        write_whole_file(d / name, "1 2 3\n");
    auto r = run_program("zobe_i", {"*.eeg", "out.lst", "8"}, d.path, "", NO_HALT);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Ostrevan\n4 files found\n");
    const std::string why = "\" is left out: a list cannot carry a name with a blank or a "
                            "Ctrl-Z, or of 80 characters or more.\n";
    EXPECT_EQ(r.err, TITLE +
                         "\tInput path    : *.eeg\n\tOutput file   : out.lst\n"
                         "\tNumber of maps: 8\n\n\tWARNING: \"ctrl\x1az.eeg" +
                         why + "\tWARNING: \"" + long_name + why + "\tWARNING: \"tab\t.eeg" + why +
                         "\tWARNING: \"with blank.eeg" + why);
    EXPECT_EQ(read_whole_file(d / "out.lst"),
              "//GENERAL\r\n  TOTAL_FILES : 4\r\n  TOTAL_MAPS  : 8\r\n\r\n//FILES\r\n"
              "  b.EEG\r\n  " +
                  fits + "\r\n  s01.eeg\r\n  s02.eeg\r\n");
}

// The last case guards a fault: a piped Escape followed by a byte was taken for an Alt key and
// dropped with the byte, so "out\x1b.lst" wrote the list outlst.
TEST(ZobeI, EscapeAtAPromptEndsWithStatusZeroWritingNothing)
{
    for (const char *keys :
         {"\x1b", "*.eeg\n\x1b", "*.eeg\nout.lst\n12\x1b", "*.eeg\nout\x1b.lst\n4\n"}) {
        Temp_Dir d;
        fill_folder(d.path);
        auto r = run_program("zobe_i", {}, d.path, keys, NO_HALT);
        EXPECT_EQ(r.status, 0) << keys;
        EXPECT_EQ(r.out, "Ostrevan\n") << keys;
        EXPECT_EQ(count_entries(d.path), 6) << keys;
    }
}

// Fault: the shell expands an unquoted pattern, so a matching file became the output and was
// replaced by a list. More than three parameters end the program before anything is read or
// written: five (zobe_i *.eeg out.lst 8 over three recordings) and exactly four (zobe_i *.lst 8
// over three lists, where the second list would become the output and the number be typed).
TEST(ZobeI, ShellExpandedPatternNeverOverwritesAFile)
{
    const std::string list = "//GENERAL\r\n  TOTAL_FILES : 1\r\n";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> kept;  // files whose bytes must stay
        std::string keep;
    } cases[] = {
        {{"b.EEG", "s01.eeg", "s02.eeg", "out.lst", "8"},
         {"b.EEG", "s01.eeg", "s02.eeg"},
         "1 2 3\n"},
        {{"a.lst", "b.lst", "c.lst", "8"}, {"a.lst", "b.lst", "c.lst"}, list},
    };
    for (const Case &c : cases) {
        Temp_Dir d;
        fill_folder(d.path);
        for (const char *name : {"a.lst", "b.lst", "c.lst"})
            write_whole_file(d / name, list);
        auto r = run_program("zobe_i", c.args, d.path, "8\n", NO_HALT);
        SCOPED_TRACE(c.args.size());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Ostrevan\n");
        EXPECT_EQ(r.err, TITLE + "\a\n\tERROR: More than three parameters: the shell has expanded "
                                 "the input path. Put it in quotes, as in: zobe_i '*.eeg' out.lst "
                                 "8.\n");
        for (const std::string &name : c.kept)
            EXPECT_EQ(read_whole_file(d / name), c.keep) << name;
        EXPECT_EQ(count_entries(d.path), 9);
    }
}

// Fault: with two matching files an unquoted pattern still leaves three parameters or fewer,
// and the second file lands in the output's place. An existing file that is not a list is
// never replaced; an empty one or a list is. A list begins with "//": a file whose first
// character is a single '/' is no list.
TEST(ZobeI, ExpandedNameInTheOutputsPlaceIsNotReplaced)
{
    struct Case {
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {{"s01.eeg", "s02.eeg", "8"}, ""},  // zobe_i *.eeg 8
        {{"s01.eeg", "s02.eeg"}, "8\n"},    // zobe_i *.eeg, the number typed
    };
    for (const Case &c : cases) {
        Temp_Dir d;
        fill_folder(d.path);
        auto r = run_program("zobe_i", c.args, d.path, c.input, NO_HALT);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("\a\n\tERROR: File s02.eeg exists and is not an input list: it is "
                             "not replaced. If the shell has expanded the input path, put it in "
                             "quotes, as in: zobe_i '*.eeg' out.lst 8\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_whole_file(d / "s02.eeg"), "1 2 3\n");
        EXPECT_EQ(count_entries(d.path), 6);
    }
    struct Output_Case {
        std::string bytes;
        bool replaced;
    } outputs[] = {
        {"", true},
        {" \r\n\t//FILES\r\n", true},
        {"/data/s01.eeg\r\n", false},
        {"/", false},
        {"1 2 3\n", false},
        // Fault guarded: a list an editor saved with a byte-order mark was taken for no list.
        {BYTE_ORDER_MARK + "//GENERAL\r\n  TOTAL_FILES : 1\r\n", true},
        {BYTE_ORDER_MARK + "1 2 3\n", false},
        // Fault guarded: a recording whose header line begins with "//" was taken for a list
        // and replaced (zobe_i *.eeg 8 over two recordings). A list begins with a line that is
        // a section marker alone, blanks and case aside.
        {"// exported at 128 Hz\n1 2 3\n", false},
        {"//Maps of subject 3, exported\r\n1 2 3\r\n", false},
        {"//GENERAL info\r\n1 2 3\r\n", false},
        {" //general \r\n  TOTAL_FILES : 1\r\n", true},
    };
    for (const Output_Case &o : outputs) {
        Temp_Dir d;
        fill_folder(d.path);
        write_whole_file(d / "old.lst", o.bytes);
        auto r = run_program("zobe_i", {"*.eeg", "old.lst", "8"}, d.path, "", NO_HALT);
        SCOPED_TRACE(o.bytes);
        EXPECT_EQ(r.status, o.replaced ? 0 : 1) << r.err;
        EXPECT_EQ(read_whole_file(d / "old.lst"), o.replaced ? LIST_OF_THREE : o.bytes);
    }
}

// Fault guarded: "zobe_i *.mmp study.lst" (the quotes forgotten) made the second model-map
// file the output and replaced it with an input list, status 0: every model map of it gone.
// A list that holds model maps (a line beginning with //MAPS, as the readers find the section:
// a model-map file, a template list) is refused where the expansion shows: the input path has
// no wildcard and names a list itself. Fault guarded too: every list with model maps was
// refused, so running "zobe_i s01.eeg s01.mmp 6" again and remaking the study list with
// "zobe_i '*.mmp' study.lst 6" failed; such a file, named on purpose, is replaced, and so is a
// list without model maps in any case.
TEST(ZobeI, ListWithModelMapsInTheOutputsPlaceIsNotReplaced)
{
    const std::string refused = "\a\n\tERROR: File @ holds model maps (a //MAPS section): it is "
                                "not replaced. If the shell has expanded the input path, put it "
                                "in quotes, as in: zobe_i '*.eeg' out.lst 8\n";
    // zobe_i *.mmp study.lst: the pattern a.mmp, the output b.mmp, and "study.lst" no number.
    Temp_Dir d;
    write_whole_file(d / "a.mmp", MODEL_MAP_FILE);
    write_whole_file(d / "b.mmp", MODEL_MAP_FILE);
    auto r = run_program("zobe_i", {"a.mmp", "b.mmp", "study.lst"}, d.path, "8\n", NO_HALT);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(zobe_test::with_name(refused, "b.mmp")), std::string::npos) << r.err;
    EXPECT_EQ(read_whole_file(d / "b.mmp"), MODEL_MAP_FILE);
    EXPECT_EQ(count_entries(d.path), 2);

    const std::string template_list =
        "//GENERAL\n  INPUT_LIST  : study.lst (1 files)\n  TOTAL_FILES : 1\n  TOTAL_MAPS  : "
        "2\n\n//FILES\n  a.mmp\n\n//maps\n\n  PROTOTYPES: 2\n  0.5  -0.5\n";
    struct Output_Case {
        std::vector<std::string> args;  // the output is args[1]
        std::string bytes;
        std::string list;  // the list written over it, "" when it is kept
    } outputs[] = {
        {{"a.mmp", "b.mmp", "8"}, MODEL_MAP_FILE, ""},                    // zobe_i *.mmp 8
        {{"a.mmp", "b.mmp", "8"}, BYTE_ORDER_MARK + MODEL_MAP_FILE, ""},  // the same, a mark
        {{"plain.lst", "study.lst", "8"}, template_list, ""},             // zobe_i *.lst 8
        {{"s01.eeg", "s01.mmp", "6"}, MODEL_MAP_FILE, list_of({"s01.eeg"}, 6)},
        {{"*.mmp", "study.lst", "6"}, template_list, list_of({"a.mmp"}, 6)},
        {{"*.mmp", "study.lst", "6"}, BYTE_ORDER_MARK + template_list, list_of({"a.mmp"}, 6)},
        {{"a.mmp", "b.lst", "8"},
         "//GENERAL\n  TOTAL_FILES : 1\n//FILES\n  a.mmp\n  //MAPS is not at a line's start\n",
         list_of({"a.mmp"}, 8)},
        // The input path names a list when its readers find one there (a //GENERAL line),
        // whatever comes first. Faults guarded: a recording whose header line begins with "//"
        // counted as a list there (zobe_i h01.eeg h01.mmp 6 refused), and a model-map file
        // with a note line first could count as none (zobe_i *.lst 8 replacing the second).
        {{"h01.eeg", "h01.mmp", "6"}, MODEL_MAP_FILE, list_of({"h01.eeg"}, 6)},
        {{"noted.lst", "b.lst", "8"}, MODEL_MAP_FILE, ""},
        {{"marked.lst", "b.lst", "8"}, MODEL_MAP_FILE, ""},  // a byte-order mark before it
    };
    for (const Output_Case &o : outputs) {
        Temp_Dir e;
        write_whole_file(e / "s01.eeg", "1 2 3\n");
        write_whole_file(e / "h01.eeg", "// exported at 128 Hz\n1 2 3\n");
        write_whole_file(e / "a.mmp", MODEL_MAP_FILE);
        write_whole_file(e / "noted.lst", "// subject 3, second session\r\n" + MODEL_MAP_FILE);
        write_whole_file(e / "marked.lst", BYTE_ORDER_MARK + MODEL_MAP_FILE);
        write_whole_file(e / "plain.lst", "//GENERAL\r\n  TOTAL_FILES : 1\r\n");
        const std::string output = o.args[1];
        write_whole_file(e / output, o.bytes);
        auto run = run_program("zobe_i", o.args, e.path, "", NO_HALT);
        SCOPED_TRACE(o.args[0] + " " + output + ": " + o.bytes);
        EXPECT_EQ(run.status, o.list.empty() ? 1 : 0) << run.err;
        EXPECT_EQ(read_whole_file(e / output), o.list.empty() ? o.bytes : o.list);
        if (o.list.empty()) {
            EXPECT_NE(run.err.find(zobe_test::with_name(refused, output)), std::string::npos)
                << run.err;
        }
        EXPECT_EQ(count_entries(e.path), 7);
    }
}

// Fault guarded: ZOBE_I looked at its output, scanned the folder twice, then renamed its list
// over whatever stood there by then, so a model-map file that ZOBE_M wrote in that time was
// lost and both programs ended with status 0. Another program writes the output as ZOBE_I
// opens its list, after the look and both scans: ZOBE_I writes nothing, names the file and
// ends with status 1, and the other program's file stays as it left it (a file made where
// there was none counts too). With nothing written meanwhile the list is written.
std::function<void(const std::string &)> other_writer;
std::string other_writer_target;

void run_other_writer()
{
    Set_Write_Open_Seam(nullptr);
    other_writer(other_writer_target);
}

TEST(ZobeI, AFileAnotherProgramWritesAfterTheLookIsKept)
{
    const std::string old_list = "//GENERAL\r\n  TOTAL_FILES : 1\r\n";
    // As ZOBE_M writes its model-map file: a new file renamed over the list.
    const auto replace_with_model_maps = [](const std::string &t) {
        write_whole_file(t + ".new", MODEL_MAP_FILE);
        ASSERT_EQ(std::rename((t + ".new").c_str(), t.c_str()), 0);
    };
    const struct {
        const char *what;
        bool existed;
        std::function<void(const std::string &)> write;  // nullptr: nobody writes meanwhile
        const char *after;                               // the file the other program left
    } cases[] = {
        {"a list replaced by a model-map file", true, replace_with_model_maps,
         MODEL_MAP_FILE.c_str()},
        {"a model-map file made where none was", false, replace_with_model_maps,
         MODEL_MAP_FILE.c_str()},
        {"a list written in place", true,
         [](const std::string &t) { write_whole_file(t, MODEL_MAP_FILE); }, MODEL_MAP_FILE.c_str()},
        {"a list removed", true, [](const std::string &t) { std::remove(t.c_str()); }, nullptr},
        {"nothing meanwhile", true, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Temp_Dir d;
        fill_folder(d.path);
        if (c.existed)
            write_whole_file(d / "out.lst", old_list);
        other_writer = c.write;
        other_writer_target = d / "out.lst";
        auto r = run_in_child(
            [&] {
                if (c.write)
                    Set_Write_Open_Seam(run_other_writer);
                char prog[] = "zobe_i", pattern[] = "*.eeg", output[] = "out.lst", maps[] = "8";
                char *argv[] = {prog, pattern, output, maps, nullptr};
                std::exit(Run_Zobe_I_Program(4, argv));
            },
            "", NO_HALT, d.path);
        if (!c.write) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(read_whole_file(d / "out.lst"), LIST_OF_THREE);
            EXPECT_EQ(count_entries(d.path), 7);
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "Ostrevan\n3 files found\n");
        const std::string tail =
            "\tout.lst was written or removed by another program after ZOBE_I looked at it\n\a\n"
            "\tERROR: No list is written: the file is kept as the other program left it.\n";
        EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), tail.size())), tail);
        if (c.after) {
            EXPECT_EQ(read_whole_file(d / "out.lst"), c.after);
        }
        // No temporary left: the six files of the folder and the other program's file.
        EXPECT_EQ(count_entries(d.path), c.after ? 7 : 6);
    }
}

// Fault guarded: ZOBE_I read its output first to see whether it was a list, so a FIFO with its
// reader waiting (mkfifo o; cat o > got &) or a pipe (zobe_i s01.eeg >(cat > got) 6, a name
// under /dev/fd) made it wait for ever. Either takes the list in place, unread; a ZOBE_I that
// still waits is ended by the child's alarm.
TEST(ZobeI, AFifoOrAPipeAsTheOutputTakesTheList)
{
    Temp_Dir d;
    write_whole_file(d / "s01.eeg", "1 2 3\n");
    ASSERT_EQ(mkfifo((d / "o").c_str(), 0600), 0);
    std::string got_fifo;
    std::thread reader([&] {
        const int fd = open((d / "o").c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
            got_fifo.append(buffer, (size_t)n);
        if (fd >= 0)
            close(fd);
    });
    auto r = run_program("zobe_i", {"s01.eeg", "o", "6"}, d.path, "", NO_HALT);
    // A reader still waiting for a writer (the list never came) is let go.
    const int release = open((d / "o").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (release >= 0)
        close(release);
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Ostrevan\n1 files found\n");
    EXPECT_EQ(got_fifo, list_of({"s01.eeg"}, 6));

    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);  // both ends go to the child, as the shell's >(...) does
    r = run_program("zobe_i", {"s01.eeg", "/dev/fd/" + std::to_string(pipe_ends[1]), "6"}, d.path,
                    "", NO_HALT);
    close(pipe_ends[1]);
    std::string got_pipe;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        got_pipe.append(buffer, (size_t)n);
    close(pipe_ends[0]);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(got_pipe, list_of({"s01.eeg"}, 6));
    EXPECT_EQ(count_entries(d.path), 2);
}

// Fault: "no match" ended with status 0 although no list was written; now status 1.
TEST(ZobeI, NoMatchKeepsItsMessageAndEndsWithStatusOne)
{
    Temp_Dir d;
    fill_folder(d.path);
    write_whole_file(d / "out.lst", "//FILES\nkeep");
    auto r = run_program("zobe_i", {"*.zz", "out.lst", "8"}, d.path, "", NO_HALT);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Ostrevan\n");
    EXPECT_EQ(r.err, TITLE + "\tInput path    : *.zz\n\tOutput file   : out.lst\n"
                             "\tNumber of maps: 8\n\nERROR: No math found\n");
    EXPECT_EQ(read_whole_file(d / "out.lst"), "//FILES\nkeep");
}

// Fault: a write that failed part way (disk full) must not pass for a finished list. The list
// of 200 names outgrows a 4 KiB file-size limit; the status is 1, the message names the
// user's file after a cause line saying why, the older list stays as it was and no temporary
// is left.
TEST(ZobeI, FailedWriteEndsWithStatusOneAndKeepsTheOldList)
{
    Temp_Dir d;
    for (int i = 0; i < 200; ++i)
        write_whole_file(d / ("recording_number_" + std::to_string(1000 + i) + ".eeg"), "1\n");
    const std::string old_list = "//GENERAL\r\n  TOTAL_FILES : 1\r\n";
    write_whole_file(d / "out.lst", old_list);
    const std::string path = std::string(ZOBE_BIN_DIR) + "/zobe_i";
    auto r = run_in_child(
        [&] {
            struct rlimit limit = {4096, 4096};
            signal(SIGXFSZ, SIG_IGN);  // kept across exec: the write fails instead of killing
            setrlimit(RLIMIT_FSIZE, &limit);
            const char *argv[] = {path.c_str(), "*.eeg", "out.lst", "8", nullptr};
            execv(path.c_str(), const_cast<char *const *>(argv));
            _exit(97);
        },
        "", NO_HALT, d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Ostrevan\n200 files found\n");
    const std::string tail = "\tout.lst could not be written (File too large)\n\a\n\tERROR: Cannot "
                             "write file out.lst.\n";
    ASSERT_GE(r.err.size(), tail.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
    EXPECT_EQ(read_whole_file(d / "out.lst"), old_list);
    EXPECT_EQ(count_entries(d.path), 201);
}

// Fault guarded: a file-size limit killed the program by SIGXFSZ, with no message and its
// hidden temporary left. At every byte of the list the write fails cleanly: status 1, the
// message, the older list and the folder as they were; the list itself as a symbolic link
// is written through it.
TEST(ZobeI, EveryByteOfTheListFailsCleanly)
{
    Temp_Dir d;
    fill_folder(d.path);
    write_whole_file(d / "out.lst", "//GENERAL\r\n  TOTAL_FILES : 1\r\n");
    const long size = zobe_test::sweep_file_limit(
        "zobe_i", zobe_test::built_program("zobe_i", {"*.eeg", "out.lst", "8"}), d.path, "",
        NO_HALT, "ERROR: Cannot write file out.lst.", (long)LIST_OF_THREE.size());
    EXPECT_EQ(size, (long)LIST_OF_THREE.size());
    EXPECT_EQ(read_whole_file(d / "out.lst"), LIST_OF_THREE);
}

TEST(ZobeI, ClosedInputNeverHangs)
{
    Temp_Dir d;
    fill_folder(d.path);
    auto r = run_program("zobe_i", {"*.eeg", "out.lst"}, d.path, "", {{"HALT", "TRUE"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Input ended while a key was expected"), std::string::npos);
    EXPECT_EQ(count_entries(d.path), 6);
}

// The names carry no folder, and the programs that read the list look for them in their own:
// one warning says so.
TEST(ZobeI, PatternWithAFolderListsBareNamesAndMapsAsEntered)
{
    Temp_Dir d;
    mkdir((d / "sub").c_str(), 0755);
    fill_folder(d / "sub");
    auto r = run_program("zobe_i", {"sub/s0?.EEG", "out.lst", "-3"}, d.path, "", NO_HALT);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, TITLE +
                         "\tInput path    : sub/s0?.EEG\n\tOutput file   : out.lst\n"
                         "\tNumber of maps: -3\n\n\tWARNING: The list names the files without "
                         "their folder sub/: run the programs that read it from that folder.\n");
    EXPECT_EQ(read_whole_file(d / "out.lst"),
              "//GENERAL\r\n  TOTAL_FILES : 2\r\n  TOTAL_MAPS  : -3\r\n\r\n//FILES\r\n"
              "  s01.eeg\r\n  s02.eeg\r\n");
}

// Fault guarded: "Cannot open file" came without the cause line that the other programs give.
TEST(ZobeI, OutputThatCannotBeCreatedEndsThroughCannotOpen)
{
    Temp_Dir d;
    fill_folder(d.path);
    auto r = run_program("zobe_i", {"*.eeg", "missing/out.lst", "8"}, d.path, "", NO_HALT);
    EXPECT_EQ(r.status, 1);
    const std::string tail = "\tmissing/out.lst may not be written (No such file or directory)\n"
                             "\a\n\tERROR: Cannot open file missing/out.lst.\n";
    ASSERT_GE(r.err.size(), tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
    EXPECT_EQ(count_entries(d.path), 6);
}

}  // namespace
