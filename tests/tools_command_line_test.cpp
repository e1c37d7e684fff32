// The command line of every program of the suite (the built programs): more parameters than a
// program takes end it with status 1 and its message before it does anything, every file as
// it was; ZOBE_S takes any number (its extra cells), and KELD passes over words after its two
// (it only adds a line to its log).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

using zobe_test::Child_Result;
using zobe_test::read_whole_file;
using zobe_test::Temp_Dir;
using zobe_test::write_whole_file;

// A small study on three channels in which every program can do its job: an EEG file with its
// list, a model-map file of it, and two model-map files with a list holding the templates.
const char MONTAGE[] = "//LAYOUT\nCHANNELS 3\nFORMAT 2 x 2\nASSIGN #0 #1 #2\n";
const char EEG_LIST[] = "//GENERAL\r\n  TOTAL_FILES : 1\r\n  TOTAL_MAPS  : 2\r\n\r\n//FILES\r\n"
                        "  peaks.eeg\r\n";
const char MODEL_MAPS[] = "//GENERAL\r\n  TOTAL_MAPS  : 2\r\n  TOTAL_FILES : 1\r\n"
                          "//FILES\r\n  peaks.eeg\r\n//MAPS\r\n"
                          "  PROTOTYPES: 2\r\n  1 -1 0\r\n  1 1 -2\r\n";
const char STUDY[] = "//GENERAL\r\n  TOTAL_FILES : 2\r\n  TOTAL_MAPS  : 2\r\n\r\n//FILES\r\n"
                     "  new1.mmp\r\n  new2.mmp\r\n\r\n//MAPS\r\n"
                     "  PROTOTYPES: 2\r\n  1 -1 0\r\n  1 1 -2\r\n";
// Maps in the other order and sign than the templates: arranging rewrites the file.
const char NEW_MAPS[] = "//GENERAL\r\n  TOTAL_MAPS  : 2\r\n\r\n//MAPS\r\n"
                        "  PROTOTYPES: 2\r\n  -1 -1 2\r\n  -1 1 0\r\n";

std::string twelve_frames()
{
    std::string s;
    for (int t = 0; t < 12; t++)
        s += t == 4 ? "5 -5 0\n" : t == 9 ? "5 5 -10\n" : t % 2 ? "1 -1 0\n" : "1 1 -2\n";
    return s;
}

void make_study(const Temp_Dir &dir)
{
    write_whole_file(dir / "montage.loc", MONTAGE);
    write_whole_file(dir / "peaks.eeg", twelve_frames());
    write_whole_file(dir / "e.lst", EEG_LIST);
    write_whole_file(dir / "m.lst", MODEL_MAPS);
    write_whole_file(dir / "study.lst", STUDY);
    write_whole_file(dir / "new1.mmp", NEW_MAPS);
    write_whole_file(dir / "new2.mmp", NEW_MAPS);
}

std::map<std::string, std::string> folder_bytes(const Temp_Dir &dir)
{
    std::map<std::string, std::string> files;
    for (auto &e : std::filesystem::directory_iterator(dir.path))
        files[e.path().filename().string()] = read_whole_file(e.path().string());
    return files;
}

Child_Result run(const Temp_Dir &dir, const std::string &program,
                 const std::vector<std::string> &args, const std::string &input = "")
{
    const zobe_test::Environment env = {
        {"LOCFILE", dir / "montage.loc"}, {"HALT", ""},    {"GRAPHICS", ""},
        {"GRX20DRV", "memory"},           {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    return zobe_test::run_program(program, args, dir.path, input, env);
}

// Fault: "zobe_a study.lst new1.mmp new2.mmp" arranged new1.mmp only, ignored new2.mmp and
// ended with status 0; zobe_m also took what it could and ignored the rest.
TEST(CommandLine, MoreParametersThanAProgramTakesEndItFirst)
{
    const struct {
        const char *program;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"zobe_i",
         {"*.eeg", "out.lst", "8", "extra"},
         "More than three parameters: the shell has expanded the input path. Put it in quotes, "
         "as in: zobe_i '*.eeg' out.lst 8"},
        {"zobe_m",
         {"e.lst", "-a", "-p", "extra"},
         "More than three parameters: zobe_m takes an input list and the options -a and -p, as "
         "in: zobe_m s01.lst -a -p (one run per list)"},
        {"zobe_m",
         {"e.lst", "e.lst", "e.lst", "e.lst"},
         "More than three parameters: zobe_m takes"},
        {"zobe_a",
         {"study.lst", "new1.mmp", "new2.mmp"},
         "More than two parameters: zobe_a takes an input list and at most one model-map file, "
         "as in: zobe_a study.lst s01.mmp (one run per file)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program + (" " + c.args.back()));
        Temp_Dir dir;
        make_study(dir);
        const std::map<std::string, std::string> before = folder_bytes(dir);
        Child_Result r = run(dir, c.program, c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("\a\n\tERROR: " + c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Enter"), std::string::npos) << r.err;    // nothing asked
        EXPECT_EQ(r.out.find("Locfile"), std::string::npos) << r.out;  // nothing read
        EXPECT_EQ(folder_bytes(dir), before);
    }
}

// The most each program takes still runs (zobe_s with extra cells: any number). keld passes
// over a word after its two: it shows the maps and logs the comment. Fault guarded: it stopped
// there, though nothing can be lost through it.
TEST(CommandLine, AsManyParametersAsAProgramTakesRun)
{
    const struct {
        const char *program;
        std::vector<std::string> args;
        const char *changed;  // the file the run writes
        const char *input;
    } cases[] = {
        {"zobe_a", {"study.lst", "new1.mmp"}, "new1.mmp", ""},
        {"zobe_s", {"m.lst", "2", "t.txt", "100", "a", "b", "c", "d", "e", "f"}, "t.txt", ""},
        {"keld", {"m.lst", "2", "x"}, "ZOBE_V.LOG", "seen\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        Temp_Dir dir;
        make_study(dir);
        std::map<std::string, std::string> before = folder_bytes(dir);
        Child_Result r = run(dir, c.program, c.args, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::string> after = folder_bytes(dir);
        EXPECT_NE(after[c.changed], before[c.changed]);
        after.erase(c.changed);
        before.erase(c.changed);
        EXPECT_EQ(after, before);
    }
}

}  // namespace
