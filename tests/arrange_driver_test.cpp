// Tests of ZOBE_A's driver: whole runs on synthetic model-map files with known maps in shuffled
// order and random signs (recompute, stored templates, one named file), the arrangement
// screen's snapshot, the answers at the Y/n question, the failures that must leave every file
// as it was, and the real recording arranged and checked against a literal search.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/system.h"
#include "core/textfile.h"
#include "fault_injection.h"
#include "kit_fixture.h"
#include "map_text.h"
#include "programs/arrange/arrange_driver.h"
#include "programs/arrange/templates.h"
#include "programs/common/model_palette.h"
#include "programs/common/modelmap_file.h"
#include "programs/common/parallel.h"
#include "shared_data.h"

namespace {

using zobe_test::Child_Result;
using zobe_test::read_whole_file;
using zobe_test::Temp_Dir;
using zobe_test::write_whole_file;

const int CH = 14;
const int KNOWN = 5;
const char MONTAGE_14[] = "//LAYOUT\nCHANNELS 14\nFORMAT 4 x 4\n"
                          "ASSIGN #0 #1 #2 #3 #4 #5 #6 #7 #8 #9 #10 #11 #12 #13\n";
const std::vector<std::string> FILES = {"f1.mmp", "f2.mmp", "f3.mmp", "f4.mmp", "f5.mmp"};

std::vector<float> known_maps()
{
    std::mt19937 random(2024);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> maps(KNOWN * CH);
    for (float &v : maps)
        v = normal(random);
    return maps;
}

// A model-map file as ZOBE_M writes it: solution n holds the known maps 0 ... n - 1 in a
// shuffled order, each with a random sign, a little noise and a GFP near 1.
void write_model_file(const std::string &path, int total_maps, int opt_maps, unsigned seed)
{
    static const std::vector<float> known = known_maps();
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> store((size_t)Store_Map_Count(total_maps) * CH);
    for (int n = 2; n <= total_maps; ++n) {
        std::vector<int> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        for (int k = 0; k < n; ++k) {
            const float sign = random() % 2 ? -1.0f : 1.0f;
            for (int c = 0; c < CH; ++c)
                store[(Solution_Offset(n) + k) * CH + c] =
                    sign * known[order[k] * CH + c] + 0.05f * normal(random);
        }
    }
    General_Info keys;
    keys.total_frames = 400 + (int)seed;
    keys.total_maps = total_maps;
    keys.total_files = 1;
    keys.reruns = 20;
    keys.opt_maps = opt_maps;
    ASSERT_EQ(Replace_Model_Map_File(path.c_str(), keys, {"x.eeg"}, store.data(), CH), 0);
}

std::string list_text(const std::string &maps_line, const std::vector<std::string> &names)
{
    std::string s = "//GENERAL\n  TOTAL_FILES : " + std::to_string(names.size()) + "\n" +
                    maps_line + "\n//FILES\n";
    for (const std::string &n : names)
        s += "  " + n + "\n";
    return s;
}

// The study: five model-map files (f2 with a sixth solution and OPT_MAPS 5) and a list of them.
void make_study(const Temp_Dir &dir, const std::string &maps_line = "  TOTAL_MAPS  : 4\n")
{
    write_whole_file(dir / "test.loc", MONTAGE_14);
    for (size_t i = 0; i < FILES.size(); ++i)
        write_model_file(dir / FILES[i], i == 1 ? 5 : 4, i == 1 ? 5 : 3, 10 + (unsigned)i);
    write_whole_file(dir / "study.lst", list_text(maps_line, FILES));
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> folder_bytes(const Temp_Dir &dir)
{
    std::map<std::string, std::string> files;
    for (auto &e : std::filesystem::directory_iterator(dir.path))
        files[e.path().filename().string()] = read_whole_file(e.path().string());
    return files;
}

// Runs the driver in-process in a child in the folder, with the memory driver.
Child_Result run_arrange(const Temp_Dir &dir, const std::vector<std::string> &args,
                         const std::string &input, const zobe_test::Environment &extra = {},
                         long file_size_limit = 0, const struct rlimit *open_files = nullptr,
                         int workers = 0)
{
    zobe_test::Environment env = {{"LOCFILE", dir / "test.loc"},
                                  {"HALT", ""},
                                  {"GRX20DRV", "memory"},
                                  {"DISPLAY", ""},
                                  {"WAYLAND_DISPLAY", ""}};
    env.insert(env.end(), extra.begin(), extra.end());
    return zobe_test::run_in_child(
        [&] {
            if (file_size_limit > 0) {
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit = {(rlim_t)file_size_limit, (rlim_t)file_size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (open_files)
                setrlimit(RLIMIT_NOFILE, open_files);
            std::vector<char *> argv = {const_cast<char *>("zobe_a")};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            const unsigned seed = 7;
            if (workers > 0)
                Set_Worker_Count(workers);
            int status = Run_Arrange_Program((int)argv.size(), argv.data(), &seed);
            if (workers > 0)
                std::printf("worker starts: %lld\n", Count_Worker_Starts());
            std::fflush(stdout);
            std::exit(status);
        },
        input, env, dir.path);
}

// Map k of every file is the same known map, in the sign of template k.
void expect_arranged(const std::string &list, const std::map<std::string, std::string> &files,
                     int nmax)
{
    for (int n = 2; n <= nmax; ++n) {
        std::vector<float> templates = zobe_test::solution_maps(list, n, CH);
        ASSERT_EQ(templates.size(), (size_t)n * CH) << n;
        for (const std::string &name : FILES) {
            std::vector<float> maps = zobe_test::solution_maps(files.at(name), n, CH);
            ASSERT_EQ(maps.size(), (size_t)n * CH) << name << " " << n;
            for (int k = 0; k < n; ++k)
                EXPECT_GT(zobe_test::map_correlation(&maps[k * CH], &templates[k * CH], CH), 0.98)
                    << name << " solution " << n << " map " << k;
        }
    }
}

// ---- whole runs --------------------------------------------------------------------------

// The templates are computed ('y'), stored in the list, and every file is rewritten in their
// order and signs; then the stored templates ('n') and the one named file arrange the original
// files to the same bytes. Solutions above nmax are dropped, keys kept as they were.
TEST(ArrangeDriver, RecomputeStoredTemplatesAndOneNamedFileAgree)
{
    Temp_Dir dir;
    make_study(dir);
    const std::map<std::string, std::string> original = folder_bytes(dir);
    Child_Result r = run_arrange(dir, {"study.lst"}, "y");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\n\tModel maps already exist, recompute? [Y/n]"), std::string::npos);
    EXPECT_NE(r.err.find("\n\n\rRearranging f1.mmp  \rRearranging f2.mmp  "), std::string::npos);
    // Without a window the screen is not shown: said once, on a line of its own after the
    // question (it was glued onto "[Y/n]"), and no bell or key wait at its end.
    EXPECT_NE(r.err.find("\n\tNo window: the graphics screen is not shown;"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\a'), std::string::npos);
    EXPECT_EQ(r.err.back(), '\n');  // the last progress line ended
    EXPECT_EQ(r.out, "Ostrevan\n\tLocfile is       : " + (dir / "test.loc") + "\n");
    const std::map<std::string, std::string> arranged = folder_bytes(dir);
    const std::string &list = arranged.at("study.lst");
    EXPECT_EQ(list.substr(0, list.find("//MAPS")),
              "//GENERAL\r\n  INPUT_LIST  : study.lst (5 files)\r\n  TOTAL_FILES : 5\r\n"
              "  TOTAL_MAPS  : 4\r\n\r\n//FILES\r\n  f1.mmp\r\n  f2.mmp\r\n  f3.mmp\r\n"
              "  f4.mmp\r\n  f5.mmp\r\n\r\n");
    expect_arranged(list, arranged, 4);
    const std::string &f2 = arranged.at("f2.mmp");
    EXPECT_EQ(f2.substr(0, f2.find("//FILES")),
              "//GENERAL\r\n  TOTAL_FRAMES: 411\r\n  TOTAL_MAPS  : 4\r\n  TOTAL_FILES : 1\r\n"
              "  RERUNS      : 20\r\n  OPT_MAPS    : 5\r\n\r\n");
    EXPECT_EQ(f2.find("PROTOTYPES: 5"), std::string::npos);
    EXPECT_EQ(arranged.size(), original.size());  // no temporary file left

    // The stored templates, from the original files.
    for (const std::string &name : FILES)
        write_whole_file(dir / name, original.at(name));
    r = run_arrange(dir, {"study.lst"}, "n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder_bytes(dir), arranged);

    // One named file: only it is rewritten; the list is only read.
    for (const std::string &name : FILES)
        write_whole_file(dir / name, original.at(name));
    r = run_arrange(dir, {"study.lst", "f3.mmp"}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> expected = original;
    expected["study.lst"] = list;
    expected["f3.mmp"] = arranged.at("f3.mmp");
    EXPECT_EQ(folder_bytes(dir), expected);

    // A note after the last block, in the files and in the list of stored templates, is read
    // past: the files are arranged as without it (the list is only read). Fault guarded: the
    // note ended the run ("Cannot read maps").
    const std::string note = "\r\n  note: run of 2024-01-02\r\n";
    for (const std::string &name : FILES)
        write_whole_file(dir / name, original.at(name) + note);
    write_whole_file(dir / "study.lst", list + note);
    r = run_arrange(dir, {"study.lst"}, "n");
    ASSERT_EQ(r.status, 0) << r.err;
    expected = arranged;
    expected["study.lst"] = list + note;
    EXPECT_EQ(folder_bytes(dir), expected);
}

// Fault guarded: the threads that match the files side by side were started anew for every
// iteration of the templates (2,517 thread starts on 20 files), which on a busy machine made
// a run on every core five times slower than on one. A run on four workers starts three, once,
// and writes the same bytes as a run on one (the seed fixed): solutions of 5 maps, the first
// matched side by side, files enough for four workers; a run of a few files starts none.
TEST(ArrangeDriver, FourWorkersStartOnceAndWriteWhatOneWrites)
{
    std::vector<std::string> names;
    for (int f = 0; f < 4 * TEMPLATE_FILES_PER_WORKER; ++f)
        names.push_back("g" + std::to_string(100 + f) + ".mmp");
    const std::vector<std::string> few(names.begin(), names.begin() + 5);
    const struct {
        const std::vector<std::string> &files;
        int workers, starts;
    } cases[] = {{names, 1, 0}, {names, 4, 3}, {few, 4, 0}};
    std::map<std::string, std::string> written[3];
    for (int i = 0; i < 3; ++i) {
        Temp_Dir dir;
        write_whole_file(dir / "test.loc", MONTAGE_14);
        for (size_t f = 0; f < cases[i].files.size(); ++f)
            write_model_file(dir / cases[i].files[f], 5, 4, 30 + (unsigned)f);
        write_whole_file(dir / "study.lst", list_text("  TOTAL_MAPS  : 5\n", cases[i].files));
        Child_Result r = run_arrange(dir, {"study.lst"}, "y", {}, 0, nullptr, cases[i].workers);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string starts = "worker starts: " + std::to_string(cases[i].starts) + "\n";
        ASSERT_GE(r.out.size(), starts.size());
        EXPECT_EQ(r.out.substr(r.out.size() - starts.size()), starts) << i;
        written[i] = folder_bytes(dir);
    }
    EXPECT_EQ(written[1], written[0]);
}

// Fault guarded: the templates were computed from the maps as the files hold them, not scaled to
// unit length, so a file whose maps are larger weighed more. Two studies of the same maps, one
// with each map scaled by a power of two of its own (exact in the files and in the scaling),
// give the same templates. The maps are whole numbers: known maps plus noise of their file.
TEST(ArrangeDriver, TemplatesDoNotDependOnTheScaleOfTheMaps)
{
    std::mt19937 random(99);
    std::vector<float> known((size_t)KNOWN * CH);
    for (float &v : known)
        v = (float)((int)(random() % 17) - 8);
    const float scales[] = {0.25f, 0.5f, 1, 2, 4, 8};
    std::string templates[2];
    for (int scaled = 0; scaled < 2; ++scaled) {
        Temp_Dir dir;
        write_whole_file(dir / "test.loc", MONTAGE_14);
        std::mt19937 files_random(5);  // the same maps in both studies
        for (const std::string &name : FILES) {
            std::vector<float> store((size_t)Store_Map_Count(4) * CH);
            for (int n = 2; n <= 4; ++n)
                for (int k = 0; k < n; ++k) {
                    const int which = (int)(files_random() % n);
                    const float sign = files_random() % 2 ? -1.0f : 1.0f;
                    const float scale = scales[files_random() % 6];
                    for (int c = 0; c < CH; ++c) {
                        const float noise = (float)((int)(files_random() % 5) - 2);
                        store[(Solution_Offset(n) + k) * CH + c] =
                            (scaled ? scale : 1.0f) * (sign * known[which * CH + c] + noise);
                    }
                }
            General_Info keys;
            keys.total_frames = 400;
            keys.total_maps = 4;
            keys.total_files = 1;
            keys.reruns = 20;
            keys.opt_maps = 3;
            ASSERT_EQ(
                Replace_Model_Map_File((dir / name).c_str(), keys, {"x.eeg"}, store.data(), CH), 0);
        }
        write_whole_file(dir / "study.lst", list_text("", FILES));
        Child_Result r = run_arrange(dir, {"study.lst"}, "");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string list = read_whole_file(dir / "study.lst");
        templates[scaled] = list.substr(list.find("//MAPS"));
    }
    EXPECT_EQ(templates[1], templates[0]);
}

// The arrangement screen as the user sees it at the final key wait: the "Runs done" bar full
// (green) and the templates drawn in the map colours.
TEST(ArrangeDriver, ArrangementScreenSnapshot)
{
    Temp_Dir dir, snaps;
    make_study(dir, "");
    Child_Result r =
        run_arrange(dir, {"study.lst"}, "", {{"GRX20DRV", "memory snap " + snaps.path}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("recompute?"), std::string::npos);  // no TOTAL_MAPS: no question
    std::vector<unsigned char> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(zobe_test::read_png(snaps / "snap-0001.png", &rgb, &w, &h));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    auto pixel_is = [&](int x, int y, const Palette_Table &colour) {
        const unsigned char *p = &rgb[(y * w + x) * 3];
        return p[0] == colour.red && p[1] == colour.green && p[2] == colour.blue;
    };
    EXPECT_TRUE(pixel_is(544, 240, Model_Palette[3]));  // the run bar
    int map_pixels = 0;                                 // template display: the map ramp
    for (int y = 0; y < 380; ++y)
        for (int x = 0; x < 445; ++x)
            for (int c = MAP_COLOUR_BASE + 1; c < PALETTE_COLOURS; ++c)
                map_pixels += pixel_is(x, y, Model_Palette[c]);
    EXPECT_GT(map_pixels, 2000);
}

// The Y/n question is the only key that decides: Enter, an extended key and other letters are
// passed over ('n' then takes the stored templates), and the end of input ends the program.
// Piped into the built program, 'y' completes: the key wait at the end does not wait.
TEST(ArrangeDriver, QuestionKeysAndPipedInput)
{
    Temp_Dir dir;
    make_study(dir);
    zobe_test::Environment env = {{"LOCFILE", dir / "test.loc"},
                                  {"HALT", "TRUE"},
                                  {"GRX20DRV", "memory"},
                                  {"DISPLAY", ""},
                                  {"WAYLAND_DISPLAY", ""}};
    Child_Result r = zobe_test::run_program("zobe_a", {"study.lst"}, dir.path, "y", env);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, std::string> computed = folder_bytes(dir);
    expect_arranged(computed.at("study.lst"), computed, 4);

    r = zobe_test::run_program("zobe_a", {"study.lst"}, dir.path, "\r\x1b[Axn", env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder_bytes(dir).at("study.lst"), computed.at("study.lst"));  // not recomputed

    r = zobe_test::run_program("zobe_a", {"study.lst"}, dir.path, "q", env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(r.err.rfind("[Y/n]")),
              "[Y/n]\a\n\tERROR: Input ended while a key was expected.\n");
    EXPECT_EQ(folder_bytes(dir), computed);
}

// Faults guarded: a bad file in the middle of the list was found only after the files before it
// were rewritten; a TOTAL_MAPS of 1 rewrote every file without its maps; a failed write lost
// the file. Each case now ends with status 1 and its message, every file byte-identical.
TEST(ArrangeDriver, FailuresLeaveEveryFileAsItWas)
{
    // A list with templates from a good run, for the cases that take them.
    Temp_Dir good;
    make_study(good);
    ASSERT_EQ(run_arrange(good, {"study.lst"}, "y").status, 0);
    const std::string stored_list = read_whole_file(good / "study.lst");
    std::string six_files = stored_list;  // TOTAL_FILES one above the names it lists
    six_files.replace(six_files.find("TOTAL_FILES : 5"), 15, "TOTAL_FILES : 6");
    // The list with templates, naming one more file after its model-map files.
    const auto stored_naming = [&](const std::string &name) {
        std::string s = six_files;
        const std::string last = "  f5.mmp\r\n";
        s.insert(s.find(last) + last.size(), "  " + name + "\r\n");
        return s;
    };
    std::vector<std::string> with_other = FILES;
    with_other.push_back("other.lst");

    struct Case {
        const char *what;
        std::string list;  // "" the study's own list, "stored" the list with templates
        std::vector<std::string> args;
        std::string input;
        std::string broken_file, broken_text;  // a file replaced before the run
        long file_size_limit;
        std::string message;    // the end of standard error, @ the file's name
        std::string link = "";  // a symbolic link made to the list
    } cases[] = {
        {"bad file in the middle, recompute",
         "",
         {"study.lst"},
         "y",
         "f3.mmp",
         "",
         0,
         "\a\n\tCannot find maps in file f3.mmp\n"},
        {"bad file in the middle, stored templates",
         "stored",
         {"study.lst"},
         "n",
         "f3.mmp",
         "",
         0,
         "\a\n\tCannot find maps in file f3.mmp\n"},
        {"TOTAL_MAPS 1 in the list",
         list_text("  TOTAL_MAPS  : 1\n", FILES),
         {"study.lst", "f1.mmp"},
         "",
         "",
         "",
         0,
         "\a\n\tTOTAL_MAPS not between 2 and 20 in file study.lst\n"},
        {"TOTAL_MAPS 21 in the list",
         list_text("  TOTAL_MAPS  : 21\n", FILES),
         {"study.lst"},
         "n",
         "",
         "",
         0,
         "\a\n\tTOTAL_MAPS not between 2 and 20 in file study.lst\n"},
        {"TOTAL_MAPS 1 in a file",
         list_text("", FILES),
         {"study.lst"},
         "",
         "f4.mmp",
         "//GENERAL\n  TOTAL_MAPS  : 1\n  TOTAL_FILES : 1\n\n//FILES\n  x.eeg\n\n//MAPS\n",
         0,
         "\a\n\tTOTAL_MAPS not between 2 and 20 in file f4.mmp\n"},
        {"no TOTAL_MAPS with a named file",
         list_text("", FILES),
         {"study.lst", "f1.mmp"},
         "",
         "",
         "",
         0,
         "\a\n\tDon't know what to do with f1.mmp\n"},
        // Fault guarded: the template list named as the one file was rewritten as a model-map
        // file, its INPUT_LIST line gone, with status 0.
        {"the list named as the one file",
         "stored",
         {"study.lst", "study.lst"},
         "",
         "",
         "",
         0,
         "\a\n\tstudy.lst is the list itself: name one of its model-map files to arrange it to "
         "the templates\n"},
        // Fault guarded: the //MAPS marker was read as the sixth name ("Cannot open file
        // //MAPS").
        {"TOTAL_FILES above the names of the list",
         six_files,
         {"study.lst"},
         "n",
         "",
         "",
         0,
         "\t//FILES of study.lst holds fewer names than TOTAL_FILES: 5 of 6\n"
         "\a\n\tCannot read filenames in study.lst\n"},
        {"list without templates answered n",
         "",
         {"study.lst"},
         "n",
         "",
         "",
         0,
         "\a\n\tERROR: Cannot find section //MAPS in file study.lst\n"},
        // Fault guarded too: "Cannot write file" came without a word of why.
        {"list write fails",
         "",
         {"study.lst"},
         "y",
         "",
         "",
         400,
         "\tstudy.lst could not be written (File too large)\n"
         "\a\n\tERROR: Cannot write file study.lst.\n"},
        {"model-map file write fails",
         "stored",
         {"study.lst"},
         "n",
         "",
         "",
         400,
         "\tf1.mmp could not be written (File too large)\n"
         "\a\n\tERROR: Cannot write file f1.mmp.\n"},
        // Fault guarded: another study's template list named as the one file had its templates
        // put in this study's order and lost its INPUT_LIST line, so its own files no longer
        // matched it (status 0).
        {"another study's template list named as the one file",
         "stored",
         {"study.lst", "other.lst"},
         "",
         "other.lst",
         stored_list,
         0,
         "\a\n\tother.lst is a template list (it has INPUT_LIST), not a model-map file: name a "
         "model-map file to arrange it to the templates\n"},
        // Fault guarded: a template list among the files of a whole-list run lost its
        // INPUT_LIST line and had its templates put in this study's order, while its own
        // files kept the old one (status 0); the list among its own files was arranged as one
        // more recording. Refused as the one named file is, by file, not by name. Fault guarded
        // too: the refusal advised naming a model-map file, the one-file form's advice, where
        // taking the file out of the list is what helps.
        {"another study's template list among the files, recompute",
         list_text("  TOTAL_MAPS  : 4\n", with_other),
         {"study.lst"},
         "y",
         "other.lst",
         stored_list,
         0,
         "\a\n\tother.lst is a template list (it has INPUT_LIST), not a model-map file: take it "
         "out of the list\n"},
        {"another study's template list among the files, stored templates",
         stored_naming("other.lst"),
         {"study.lst"},
         "n",
         "other.lst",
         stored_list,
         0,
         "\a\n\tother.lst is a template list (it has INPUT_LIST), not a model-map file: take it "
         "out of the list\n"},
        {"the list among its files as ./study.lst, recompute",
         stored_naming("./study.lst"),
         {"study.lst"},
         "y",
         "",
         "",
         0,
         "\a\n\t./study.lst is the list itself: take it out of the list\n"},
        {"the list among its files through a link, recompute",
         stored_naming("self.lst"),
         {"study.lst"},
         "y",
         "",
         "",
         0,
         "\a\n\tself.lst is the list itself: take it out of the list\n",
         "self.lst"},
        {"the list among its files through a link, stored templates",
         stored_naming("self.lst"),
         {"study.lst"},
         "n",
         "",
         "",
         0,
         "\a\n\tself.lst is the list itself: take it out of the list\n",
         "self.lst"},
    };
    for (const Case &c : cases) {
        Temp_Dir dir;
        make_study(dir);
        if (c.list == "stored")
            write_whole_file(dir / "study.lst", stored_list);
        else if (!c.list.empty())
            write_whole_file(dir / "study.lst", c.list);
        if (!c.broken_file.empty()) {
            std::string text = c.broken_text;
            if (text.empty()) {  // the file without its solution 3
                text = read_whole_file(dir / c.broken_file);
                text.replace(text.find("PROTOTYPES: 3"), 13, "PROTOTYPES: 9");
            }
            write_whole_file(dir / c.broken_file, text);
        }
        if (!c.link.empty())
            std::filesystem::create_symlink("study.lst", dir / c.link);
        const std::map<std::string, std::string> before = folder_bytes(dir);
        Child_Result r = run_arrange(dir, c.args, c.input, {}, c.file_size_limit);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
        ASSERT_GE(r.err.size(), c.message.size()) << c.what;
        EXPECT_EQ(r.err.substr(r.err.size() - c.message.size()), c.message) << c.what;
        EXPECT_EQ(folder_bytes(dir), before) << c.what;
    }
}

// A rename that fails though every file was written (EIO: the file system gone; no permission
// makes one fail for root).
int rename_failing_at_f3(const char *from, const char *to)
{
    if (std::filesystem::path(to).filename() == "f3.mmp") {
        errno = EIO;
        return -1;
    }
    return rename(from, to);
}

// Only a rename that fails can split a rewrite. Fault guarded: the rewrite went on past it,
// left temporaries behind, or named another file. The files take their new content in the
// list's order, the list last: those before the one that failed are rewritten, it, the files
// after it and the list stay as they were, no temporary is left, and the run ends naming it.
TEST(ArrangeDriver, ARenameThatFailsEndsTheRewriteThereAndNamesTheFile)
{
    Temp_Dir dir;
    make_study(dir);
    const std::map<std::string, std::string> before = folder_bytes(dir);
    Set_Rename_Seam(rename_failing_at_f3);  // the run's child inherits it
    Child_Result r = run_arrange(dir, {"study.lst"}, "y");
    Set_Rename_Seam(nullptr);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string message =
        "\tf3.mmp could not be written (Input/output error)\n\a\n\tERROR: Cannot write file "
        "f3.mmp.\n";
    ASSERT_GE(r.err.size(), message.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message);
    const std::map<std::string, std::string> after = folder_bytes(dir);
    EXPECT_EQ(after.size(), before.size());  // no temporary left
    for (const auto &file : before) {
        const bool renamed = file.first == "f1.mmp" || file.first == "f2.mmp";
        EXPECT_EQ(after.count(file.first) && after.at(file.first) != file.second, renamed)
            << file.first;
    }
}

// Fault guarded: the list and its files are held open together as they take their places, so
// a study of more files than the soft open-file limit ended with "Cannot write file" after the
// whole computation (200 files under 64, as 1,100 under the usual 1,024). The soft limit is
// raised to the hard one; a hard limit too low even then is refused before the computation,
// naming the limit, every file as it was. Under a hard limit of 64 every number of files
// either completes or is refused so: none fails at the rewrite.
TEST(ArrangeDriver, StudiesAboveTheOpenFileLimit)
{
    const std::string refused = "the limit is 64 (ulimit -Hn).\n";
    enum Outcome { COMPLETES, REFUSED, EITHER };
    struct Case {
        rlim_t soft, hard;
        int files;
        Outcome outcome;  // REFUSED: before the computation
    } cases[] = {{32, 1024, 100, COMPLETES}, {64, 64, 200, REFUSED}, {64, 64, 24, EITHER},
                 {64, 64, 32, EITHER},       {64, 64, 40, EITHER},   {64, 64, 48, EITHER}};
    int completed = 0, refusals = 0;  // of the EITHER cases
    for (const Case &c : cases) {
        const std::string what = std::to_string(c.files) + " files under " +
                                 std::to_string(c.soft) + "/" + std::to_string(c.hard);
        Temp_Dir dir;
        write_whole_file(dir / "test.loc", MONTAGE_14);
        std::vector<std::string> names;
        for (int i = 0; i < c.files; ++i) {
            names.push_back("g" + std::to_string(1000 + i) + ".mmp");
            write_model_file(dir / names.back(), 4, 3, 100 + (unsigned)i);
        }
        write_whole_file(dir / "study.lst", list_text("  TOTAL_MAPS  : 4\n", names));
        const std::map<std::string, std::string> before = folder_bytes(dir);
        const struct rlimit limit = {c.soft, c.hard};
        Child_Result r = run_arrange(dir, {"study.lst"}, "y", {}, 0, &limit);
        const std::map<std::string, std::string> after = folder_bytes(dir);
        const bool completes = c.outcome == COMPLETES || (c.outcome == EITHER && r.status == 0);
        if (c.outcome == EITHER)
            ++(completes ? completed : refusals);
        if (completes) {
            EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
            EXPECT_EQ(after.size(), before.size()) << what;  // no temporary left
            EXPECT_NE(after.at("study.lst"), before.at("study.lst")) << what;
            for (const std::string &name : names)
                EXPECT_NE(after.at(name), before.at(name)) << what << " " << name;
            continue;
        }
        EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
        // Right after the question: nothing was computed.
        const std::string message = "recompute? [Y/n]\a\n\tERROR: Cannot replace " +
                                    std::to_string(c.files + 1) + " files together";
        EXPECT_NE(r.err.find(message), std::string::npos) << what << "\n" << r.err;
        ASSERT_GE(r.err.size(), refused.size()) << what;
        EXPECT_EQ(r.err.substr(r.err.size() - refused.size()), refused) << what;
        EXPECT_EQ(after, before) << what;
    }
    EXPECT_GT(completed, 0);
    EXPECT_GT(refusals, 0);
}

// ---- runs side by side --------------------------------------------------------------------

// A built program running beside the test: its standard input stays open until closed, its
// standard error is read as it comes. An alarm ends a child that hangs, so a read never
// waits for ever.
struct Running_Program {
    pid_t pid = -1;
    int input = -1;
    int errors = -1;
    std::string err;  // standard error read so far

    Running_Program(const std::string &name, const std::vector<std::string> &args,
                    const std::string &dir, const zobe_test::Environment &env)
    {
        int in[2], er[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(er, O_CLOEXEC) != 0)
            return;
        const std::string path = std::string(ZOBE_BIN_DIR) + "/" + name;
        pid = fork();
        if (pid == 0) {
            alarm(zobe_test::CHILD_ALARM_SECONDS);
            dup2(in[0], 0);
            dup2(er[1], 2);
            const int out = open("/dev/null", O_WRONLY);
            dup2(out, 1);
            zobe_test::apply_environment(env);
            if (chdir(dir.c_str()) != 0)
                _exit(98);
            zobe_test::exec_program(path, args);
        }
        close(in[0]);
        close(er[1]);
        input = in[1];
        errors = er[0];
    }
    ~Running_Program() { finish(); }

    // Reads standard error until it holds text (true) or ends (false: the program ended).
    bool read_error_until(const std::string &text)
    {
        char buffer[4096];
        while (err.find(text) == std::string::npos) {
            const ssize_t got = errors < 0 ? 0 : read(errors, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            err.append(buffer, (size_t)got);
        }
        return true;
    }
    void send(const std::string &keys)
    {
        void (*old)(int) = signal(SIGPIPE, SIG_IGN);
        EXPECT_EQ(write(input, keys.data(), keys.size()), (ssize_t)keys.size());
        signal(SIGPIPE, old);
    }
    void close_input()
    {
        if (input >= 0)
            close(input);
        input = -1;
    }
    // Closes its input, reads its standard error to the end and returns its exit status.
    int finish()
    {
        if (pid <= 0)
            return -1;
        close_input();
        read_error_until(std::string(1, '\0'));  // to the end: no message holds a NUL
        close(errors);
        errors = -1;
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

zobe_test::Environment program_environment(const Temp_Dir &dir)
{
    return {{"LOCFILE", dir / "test.loc"},
            {"HALT", ""},
            {"GRX20DRV", "memory"},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""}};
}

const char WAITING[] = "\tWaiting for another run to finish with study.lst.\n";

// Fault guarded: two ZOBE_A on one list ran at once, both with status 0, and files ended up
// arranged to templates the list no longer held. A run holds the list for its whole run; a
// second one says once that it waits, reads nothing until the first has ended, and then works
// on what the first one left, as if started after it.
TEST(ArrangeDriver, TwoRunsOnOneListTakeTurns)
{
    Temp_Dir dir;
    make_study(dir);
    const zobe_test::Environment env = program_environment(dir);
    Running_Program first("zobe_a", {"study.lst"}, dir.path, env);
    // At its question the first run has read the list: it holds it until it ends.
    ASSERT_TRUE(first.read_error_until("recompute? [Y/n]")) << first.err;
    const std::map<std::string, std::string> before = folder_bytes(dir);

    Running_Program second("zobe_a", {"study.lst"}, dir.path, env);
    second.send("y");
    second.close_input();
    ASSERT_TRUE(second.read_error_until(WAITING)) << "the second run did not wait:\n" << second.err;
    first.send("y");
    EXPECT_EQ(first.finish(), 0) << first.err;
    EXPECT_EQ(second.finish(), 0) << second.err;
    EXPECT_EQ(first.err.find("Waiting"), std::string::npos);
    // The second read the list only after its wait, and asked its question then.
    EXPECT_LT(second.err.find(WAITING), second.err.find("recompute? [Y/n]"));
    EXPECT_EQ(second.err.find(WAITING, second.err.find(WAITING) + 1), std::string::npos);
    const std::map<std::string, std::string> after = folder_bytes(dir);
    EXPECT_NE(after, before);
    EXPECT_EQ(after.size(), before.size());  // no temporary left
    expect_arranged(after.at("study.lst"), after, 4);
}

// A run that only reads the list (one named file) shares it with others of its kind and waits
// for a run that may rewrite it; here the test itself holds the list as the other run would.
TEST(ArrangeDriver, OneNamedFileSharesTheListWithReaders)
{
    Temp_Dir good;
    make_study(good);
    ASSERT_EQ(run_arrange(good, {"study.lst"}, "y").status, 0);
    Temp_Dir dir;
    make_study(dir);
    write_whole_file(dir / "study.lst", read_whole_file(good / "study.lst"));
    const std::string list = dir / "study.lst";
    const zobe_test::Environment env = program_environment(dir);

    File_Lock reader;
    ASSERT_EQ(Lock_File(&reader, list.c_str(), FILE_LOCK_SHARED, FILE_LOCK_TRY), RESULT_OK);
    Child_Result r = zobe_test::run_program("zobe_a", {"study.lst", "f1.mmp"}, dir.path, "", env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Waiting"), std::string::npos) << r.err;
    Unlock_File(&reader);

    File_Lock writer;
    ASSERT_EQ(Lock_File(&writer, list.c_str(), FILE_LOCK_EXCLUSIVE, FILE_LOCK_TRY), RESULT_OK);
    const std::string f2 = read_whole_file(dir / "f2.mmp");
    Running_Program named("zobe_a", {"study.lst", "f2.mmp"}, dir.path, env);
    named.close_input();
    ASSERT_TRUE(named.read_error_until(WAITING)) << named.err;
    EXPECT_EQ(read_whole_file(dir / "f2.mmp"), f2);
    Unlock_File(&writer);
    EXPECT_EQ(named.finish(), 0) << named.err;
    EXPECT_NE(read_whole_file(dir / "f2.mmp"), f2);
}

// Fault guarded: the smallest TOTAL_MAPS of one file limited the whole run and the higher
// solutions of every other file were dropped without a word. A warning names the file (or the
// list, whose stored templates set the limit) and the solutions dropped, before anything is
// written (here: before the arrangement screen opens and the list is rewritten); the run goes
// on as before.
TEST(ArrangeDriver, DroppedSolutionsAreNamedBeforeAnyWrite)
{
    Temp_Dir good;
    make_study(good);
    ASSERT_EQ(run_arrange(good, {"study.lst"}, "y").status, 0);
    const std::string stored_list = read_whole_file(good / "study.lst");
    const struct {
        const char *what;
        bool stored;
        int f4_maps;  // TOTAL_MAPS of f4.mmp (f2.mmp holds 5, the others 4)
        std::vector<std::string> args;
        std::string input;
        std::string warning;  // "" none
    } cases[] = {
        {"one solution dropped",
         false,
         4,
         {"study.lst"},
         "y",
         "\tWARNING: f1.mmp holds solutions up to 4 maps only: solution 5 is dropped (1 of 5 "
         "files hold it).\n"},
        {"two solutions dropped",
         false,
         3,
         {"study.lst"},
         "y",
         "\tWARNING: f4.mmp holds solutions up to 3 maps only: solutions 4 to 5 are dropped (4 "
         "of 5 files hold them).\n"},
        {"the stored templates limit",
         true,
         4,
         {"study.lst"},
         "n",
         "\tWARNING: study.lst holds solutions up to 4 maps only: solution 5 is dropped (1 of 5 "
         "files hold it).\n"},
        {"one named file",
         true,
         4,
         {"study.lst", "f2.mmp"},
         "",
         "\tWARNING: study.lst holds solutions up to 4 maps only: solution 5 is dropped (1 of 1 "
         "files hold it).\n"},
        {"nothing dropped", true, 4, {"study.lst", "f3.mmp"}, "", ""},
    };
    for (const auto &c : cases) {
        Temp_Dir dir;
        make_study(dir);
        if (c.stored)
            write_whole_file(dir / "study.lst", stored_list);
        if (c.f4_maps != 4)
            write_model_file(dir / "f4.mmp", c.f4_maps, 3, 13);
        Child_Result r = run_arrange(dir, c.args, c.input);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
        const size_t at = r.err.find("WARNING");
        if (c.warning.empty()) {
            EXPECT_EQ(at, std::string::npos) << c.what << "\n" << r.err;
            continue;
        }
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err[at - 2], '\n') << c.what << "\n" << r.err;  // on a line of its own
        EXPECT_EQ(r.err.find("WARNING", at + 1), std::string::npos) << c.what;  // said once
        EXPECT_LT(at, std::min(r.err.find("No window"), r.err.find("Rearranging"))) << c.what;
        EXPECT_EQ(read_whole_file(dir / "f2.mmp").find("PROTOTYPES: 5"), std::string::npos)
            << c.what;  // and dropped as before
    }
}

// A montage of channels electrodes on a 5 x 5 grid.
std::string montage_text(int channels)
{
    std::string s = "//LAYOUT\nCHANNELS " + std::to_string(channels) + "\nFORMAT 5 x 5\nASSIGN";
    for (int c = 0; c < channels; ++c)
        s += " #" + std::to_string(c);
    return s + "\n";
}

// Fault guarded: a montage of 10 channels on files of 14-channel maps rewrote the list and every
// file with 10-value "maps" cut across the real ones (status 0, no word); a montage of more
// channels said only "Cannot read maps". Every solution block read must hold its maps of the
// montage's channels: in every mode the run ends, before anything is written, with "Cannot read
// maps in" after a line naming the file, the solution, both counts and LOCFILE. Fault guarded
// too: that line took the place of "Cannot read maps in".
TEST(ArrangeDriver, MontageThatDoesNotFitTheFilesEndsTheRunBeforeAnyWrite)
{
    Temp_Dir good;
    make_study(good);
    ASSERT_EQ(run_arrange(good, {"study.lst"}, "y").status, 0);
    const std::string stored_list = read_whole_file(good / "study.lst");
    const std::string fewer = "holds 2 maps of 14 values, but the montage in LOCFILE (@) has 10 "
                              "channels\n";
    const std::string more = "holds 2 maps of 14 values, but the montage in LOCFILE (@) has 20 "
                             "channels\n";
    const struct {
        const char *what;
        int channels;
        bool stored;
        std::vector<std::string> args;
        std::string input;
        std::string message;  // after "\tThe solution of 2 maps in ", the file first
    } cases[] = {
        {"fewer channels, templates computed", 10, false, {"study.lst"}, "y", "f1.mmp " + fewer},
        {"fewer channels, stored templates", 10, true, {"study.lst"}, "n", "study.lst " + fewer},
        {"fewer channels, one named file",
         10,
         true,
         {"study.lst", "f3.mmp"},
         "",
         "study.lst " + fewer},
        {"more channels, templates computed", 20, false, {"study.lst"}, "y", "f1.mmp " + more},
        {"more channels, one named file",
         20,
         true,
         {"study.lst", "f3.mmp"},
         "",
         "study.lst " + more},
    };
    for (const auto &c : cases) {
        Temp_Dir dir;
        make_study(dir);
        if (c.stored)
            write_whole_file(dir / "study.lst", stored_list);
        write_whole_file(dir / "test.loc", montage_text(c.channels));
        const std::map<std::string, std::string> before = folder_bytes(dir);
        Child_Result r = run_arrange(dir, c.args, c.input);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
        const std::string file = c.message.substr(0, c.message.find(' '));
        const std::string tail = zobe_test::with_name(
            "\tThe solution of 2 maps in " + c.message + "\a\n\tCannot read maps in " + file + "\n",
            dir / "test.loc");
        ASSERT_GE(r.err.size(), tail.size()) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << c.what;
        EXPECT_EQ(folder_bytes(dir), before) << c.what;
    }

    // The named file alone does not fit: its own maps are of another montage, or one value is
    // missing from a map.
    const struct {
        const char *what;
        const char *values;  // added at the end of the first map; "": its first value removed
        const char *block;
    } file_cases[] = {
        {"a 15th value", " 0.125", "29 values"},
        {"one value short", "", "27 values"},
    };
    for (const auto &c : file_cases) {
        Temp_Dir dir;
        make_study(dir);
        write_whole_file(dir / "study.lst", stored_list);
        std::string other = read_whole_file(dir / "f3.mmp");
        const size_t first_map = other.find("PROTOTYPES: 2") + 17;
        const size_t first_value = other.find_first_not_of(" \r\n", first_map);
        const size_t second_value = other.find_first_not_of(" ", other.find(' ', first_value));
        if (*c.values)
            other.insert(other.find("\r\n", first_map), c.values);
        else
            other.erase(first_value, second_value - first_value);
        write_whole_file(dir / "f3.mmp", other);
        const std::map<std::string, std::string> before = folder_bytes(dir);
        Child_Result r = run_arrange(dir, {"study.lst", "f3.mmp"}, "");
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
        const std::string tail = "\tThe solution of 2 maps in f3.mmp holds " +
                                 std::string(c.block) +
                                 ", not 2 maps of 14, the channels of the montage in LOCFILE (" +
                                 dir / "test.loc" + ")\n\a\n\tCannot read maps in f3.mmp\n";
        ASSERT_GE(r.err.size(), tail.size()) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << c.what;
        EXPECT_EQ(folder_bytes(dir), before) << c.what;
    }
}

// ZOBE_A's rewrites fault-injected at every byte (a file-size limit, SIGXFSZ left to the
// program): status 1 with the message, and every file, the list included, byte for byte as it
// was, with no temporary left, until the limit holds the largest file. Fault guarded: the
// files were replaced one after the other (the list first), so a full disk left those before
// the one that failed, and the list's templates, in the new class order and the rest in the
// old. With the stored templates ('n': the files only) the built program at a few limits; with
// the templates computed ('y': the list too) every byte.
TEST(ArrangeDriver, EveryByteOfTheRewritesFailsCleanly)
{
    // A small study, so that the sweep stays short: four channels, two files of 2 and 3 maps.
    // The second file, the last written, is the largest, so that a limit can fail it after
    // the list and the first went through.
    auto make_small_study = [](const Temp_Dir &dir) {
        write_whole_file(dir / "test.loc", "//LAYOUT CHANNELS 4 FORMAT 2 x 2 ASSIGN #0 #1 #2 #3\n");
        const float maps[2][20] = {
            {1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 0, -1, 0, 1, -1, 0, 0, 0, 1, -1},
            {0, -1, 1, 0, -1, 1, 0, 0, 0, 1, 0, -1, -1, 0, 0, 1, 0.5f, 0.5f, -1, 0}};
        const File_Name_Table names[2] = {
            {"x.eeg"},
            {"x.eeg", "session-two.eeg", "session-three.eeg", "session-four.eeg", "session-5.eeg"}};
        for (int f = 0; f < 2; ++f) {
            General_Info keys;
            keys.total_maps = 3;
            keys.total_files = (int)names[f].size();
            ASSERT_EQ(Replace_Model_Map_File((dir / ("s" + std::to_string(f) + ".mmp")).c_str(),
                                             keys, names[f], maps[f], 4),
                      0);
        }
        write_whole_file(dir / "study.lst", list_text("  TOTAL_MAPS  : 3\n", {"s0.mmp", "s1.mmp"}));
    };
    Temp_Dir good;
    make_small_study(good);
    ASSERT_EQ(run_arrange(good, {"study.lst"}, "y").status, 0);
    const std::string stored_list = read_whole_file(good / "study.lst");
    auto env = [](const Temp_Dir &dir) {
        return zobe_test::Environment{{"LOCFILE", dir / "test.loc"},
                                      {"HALT", ""},
                                      {"GRX20DRV", "memory"},
                                      {"DISPLAY", ""},
                                      {"WAYLAND_DISPLAY", ""}};
    };
    auto in_process = [] {
        char prog[] = "zobe_a", list[] = "study.lst";
        char *argv[] = {prog, list, nullptr};
        std::exit(Run_Arrange_Program(2, argv, nullptr));
    };
    const std::string message = "ERROR: Cannot write file ";

    // The stored templates: the same files at every run, so the first success is known.
    Temp_Dir done, dir;
    for (const Temp_Dir *d : {&done, &dir}) {
        make_small_study(*d);
        write_whole_file(*d / "study.lst", stored_list);
    }
    ASSERT_EQ(zobe_test::run_program("zobe_a", {"study.lst"}, done.path, "n", env(done)).status, 0);
    const std::map<std::string, std::string> final = zobe_test::folder_files(done.path);
    ASSERT_NE(final, zobe_test::folder_files(dir.path));
    const std::map<std::string, std::string> before = zobe_test::folder_files(dir.path);
    long largest = 0;  // of the files rewritten
    for (const auto &f : final)
        if (before.at(f.first) != f.second)
            largest = std::max(largest, (long)f.second.size());
    zobe_test::check_file_limits("zobe_a", zobe_test::built_program("zobe_a", {"study.lst"}),
                                 dir.path, "n", env(dir), message, {0, largest / 2, largest - 1});
    ASSERT_EQ(zobe_test::run_program("zobe_a", {"study.lst"}, dir.path, "n", env(dir)).status, 0);
    EXPECT_EQ(zobe_test::folder_files(dir.path), final);

    // Templates computed, the list rewritten with the files: every byte.
    Temp_Dir computed;
    make_small_study(computed);
    const std::map<std::string, std::string> unarranged = zobe_test::folder_files(computed.path);
    EXPECT_GT(zobe_test::sweep_file_limit("zobe_a, y", in_process, computed.path, "y",
                                          env(computed), message, 2000),
              0);
    const std::map<std::string, std::string> arranged = zobe_test::folder_files(computed.path);
    ASSERT_EQ(arranged.size(), unarranged.size());
    for (const char *name : {"study.lst", "s0.mmp", "s1.mmp"})
        EXPECT_NE(arranged.at(name), unarranged.at(name)) << name;
}

// A recording of CH channels, 75 frames: the known maps 0 ... 4 taking turns, each at a GFP
// peak every third frame (a little noise keeps the peaks strict).
std::string recording_of_known_maps()
{
    const std::vector<float> known = known_maps();
    std::string eeg;
    for (int t = 0; t < 75; ++t) {
        const float *map = &known[((t / 3) % KNOWN) * CH];
        const float amplitude = t % 3 == 1 ? 3.0f + 0.1f * (float)(t % 7) : 1.0f;
        for (int c = 0; c < CH; ++c)
            eeg += std::to_string(amplitude * map[c] + 0.01f * (float)((t * 7 + c * 3) % 5)) + " ";
        eeg += "\n";
    }
    return eeg;
}

// The other program of a lost-update case, run once by ZOBE_A's write seam: as ZOBE_A opens
// its first file for writing, with everything read and computed.
struct Other_Program {
    const char *name = nullptr;
    std::vector<std::string> args;
    std::string dir;
    zobe_test::Environment env;
    int status = -1;
} other_at_write;

void run_other_at_write()
{
    Set_Write_Open_Seam(nullptr);
    Other_Program &o = other_at_write;
    const Child_Result r = zobe_test::run_program(o.name, o.args, o.dir, "", o.env);
    std::fprintf(stderr, "\n[%s ended with status %d]\n", o.name, r.status);
}

// Fault guarded: ZOBE_A read the list and its files at its start and wrote them back from
// memory at its end, so what another program wrote meanwhile was lost, every program ending
// with status 0: a list that ZOBE_I rewrote with a file added while ZOBE_A waited at its
// question (holding the list for its run, through a pipe that stays open), a model-map file
// that ZOBE_M recomputed after ZOBE_A had read it. The other program completes (it is not kept
// waiting by ZOBE_A's lock); ZOBE_A then replaces nothing, names the file that changed and
// ends with status 1, leaving every file as the other program left it.
TEST(ArrangeDriver, AFileChangedByAnotherProgramMeanwhileIsNeverWrittenOver)
{
    const struct {
        const char *what;
        bool at_question;  // else as ZOBE_A opens its first file for writing
        const char *program;
        std::vector<std::string> args;
        const char *changed;
    } cases[] = {
        {"the list rewritten by ZOBE_I at the question",
         true,
         "zobe_i",
         {"*.mmp", "study.lst", "4"},
         "study.lst"},
        {"the list rewritten by ZOBE_I before the rewrite",
         false,
         "zobe_i",
         {"*.mmp", "study.lst", "4"},
         "study.lst"},
        {"a model-map file recomputed by ZOBE_M before the rewrite",
         false,
         "zobe_m",
         {"f3.mmp"},
         "f3.mmp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Temp_Dir dir;
        make_study(dir);
        write_whole_file(dir / "x.eeg", recording_of_known_maps());  // the file of every .mmp
        write_model_file(dir / "f6.mmp", 4, 3, 16);                  // one more for the list
        const zobe_test::Environment env = program_environment(dir);
        const std::map<std::string, std::string> before = folder_bytes(dir);
        int status;
        std::string err;
        if (c.at_question) {
            Running_Program arrange("zobe_a", {"study.lst"}, dir.path, env);
            ASSERT_TRUE(arrange.read_error_until("recompute? [Y/n]")) << arrange.err;
            Child_Result other = zobe_test::run_program(c.program, c.args, dir.path, "", env);
            ASSERT_EQ(other.status, 0) << other.err;
            ASSERT_NE(read_whole_file(dir / c.changed), before.at(c.changed));
            arrange.send("y");
            status = arrange.finish();
            err = arrange.err;
        } else {
            other_at_write = {c.program, c.args, dir.path, env};
            Child_Result r = zobe_test::run_in_child(
                [&] {
                    Set_Write_Open_Seam(run_other_at_write);
                    char prog[] = "zobe_a", list[] = "study.lst";
                    char *argv[] = {prog, list, nullptr};
                    const unsigned seed = 7;
                    std::exit(Run_Arrange_Program(2, argv, &seed));
                },
                "y", env, dir.path);
            ASSERT_NE(r.err.find(std::string("[") + c.program + " ended with status 0]"),
                      std::string::npos)
                << r.err;
            status = r.status;
            err = r.err;
        }
        const std::map<std::string, std::string> changed = folder_bytes(dir);
        ASSERT_NE(changed.at(c.changed), before.at(c.changed));
        EXPECT_EQ(status, 1) << err;
        const std::string tail =
            zobe_test::with_name("\t@ was changed or removed by another program after ZOBE_A "
                                 "read it\n\a\n\tERROR: No file is rewritten: run ZOBE_A again "
                                 "on the files as they are now.\n",
                                 c.changed);
        ASSERT_GE(err.size(), tail.size()) << err;
        EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
        // Nothing but the other program's file changed, and no temporary is left.
        for (const auto &f : before) {
            if (f.first != c.changed) {
                EXPECT_EQ(changed.at(f.first), f.second) << f.first;
            }
        }
        EXPECT_EQ(changed.size(), before.size());
    }
}

// Fault guarded: SIGTERM during the rewrite left the list's templates (or the files before the
// one being written) in the new class order and the rest in the old. A run to its end first
// shows how long the rewrite takes here, from the moment the first file is being rewritten;
// then 20 runs (half with the templates computed) are ended by SIGTERM from that moment on,
// at once or after a random part of that time. Each leaves the list and every file all as they
// were or all arranged, never a mix, and no temporary.
TEST(ArrangeDriver, SigtermAtAnyMomentOfTheRewriteLeavesAllOldOrAllNew)
{
    Temp_Dir good;
    make_study(good);
    ASSERT_EQ(run_arrange(good, {"study.lst"}, "y").status, 0);
    const std::string stored_list = read_whole_file(good / "study.lst");
    auto prepare = [&](const Temp_Dir &dir, bool compute) {
        make_study(dir);
        if (!compute)
            write_whole_file(dir / "study.lst", stored_list);
    };
    // A run of the study: its answer sent, ended by SIGTERM after delay_us (-1: not ended).
    // Returns the time from the first "Rearranging" to its end.
    auto run_study = [&](const Temp_Dir &dir, bool compute, long delay_us, int *status) {
        Running_Program arrange("zobe_a", {"study.lst"}, dir.path, program_environment(dir));
        arrange.send(compute ? "y" : "n");
        arrange.close_input();
        if (!arrange.read_error_until("Rearranging"))
            return 0L;
        const auto from = std::chrono::steady_clock::now();
        if (delay_us >= 0) {
            usleep((useconds_t)delay_us);
            kill(arrange.pid, SIGTERM);
        }
        *status = arrange.finish();
        return (long)std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - from)
            .count();
    };
    long rewrite_us[2];
    for (bool compute : {false, true}) {
        Temp_Dir dir;
        prepare(dir, compute);
        int status = -1;
        rewrite_us[compute] = run_study(dir, compute, -1, &status);
        ASSERT_EQ(status, 0);
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("delays drawn with seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int killed = 0;
    for (int run = 0; run < 20; ++run) {
        const bool compute = run % 2 == 1;
        const long delay =
            run % 4 < 2 ? 0 : std::uniform_int_distribution<long>(0, rewrite_us[compute])(random);
        Temp_Dir dir;
        prepare(dir, compute);
        const std::map<std::string, std::string> before = folder_bytes(dir);
        int status = -1;
        run_study(dir, compute, delay, &status);
        killed += status == 128 + SIGTERM;
        EXPECT_TRUE(status == 0 || status == 128 + SIGTERM) << status;
        const std::map<std::string, std::string> after = folder_bytes(dir);
        ASSERT_EQ(after.size(), before.size()) << "a temporary left";
        int arranged = 0;
        for (const std::string &name : FILES)
            arranged += after.at(name) != before.at(name);
        const bool list_new = after.at("study.lst") != before.at("study.lst");
        const bool all_old = arranged == 0 && !list_new;
        const bool all_new = arranged == (int)FILES.size() && list_new == compute;
        EXPECT_TRUE(all_old || all_new)
            << "run " << run << " after " << delay << " us: " << arranged << " of " << FILES.size()
            << " files arranged, the list " << (list_new ? "new" : "old");
        if (status == 0) {
            EXPECT_TRUE(all_new) << "run " << run;
        }
        if (all_new) {
            expect_arranged(after.at("study.lst"), after, 4);
        }
    }
    EXPECT_GT(killed, 0);  // the signal did come during some runs (those ended at once)
}

// ---- the real recording ------------------------------------------------------------------

// The score of an order as the matching defines it: the mean absolute mean product.
double order_score(const std::vector<float> &templates, const std::vector<float> &maps,
                   const std::vector<int> &order, int ch)
{
    double sum = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        double product = 0;
        for (int c = 0; c < ch; ++c)
            product += (double)templates[k * ch + c] * maps[order[k] * ch + c];
        sum += std::fabs(product / ch);
    }
    return sum / (double)order.size();
}

// Six one-recording model-map files of the real recording, arranged: in every file and
// solution the stored order is the best of all orders against the stored templates (a literal
// search over every permutation) and every map has its template's sign.
TEST(ArrangeDriver, RealRecordingsInTheBestOrder)
{
    REQUIRE_SHARED_DATA();
    const std::string data = zobe_test::shared_data("/eeglab30");
    const int ch = 30, nmax = 6;
    Temp_Dir dir;
    write_whole_file(dir / "test.loc", read_whole_file(data + "/eeglab30.loc"));
    std::vector<std::string> names;
    for (int i = 1; i <= 6; ++i) {
        const std::string seg = "seg0" + std::to_string(i);
        write_whole_file(dir / (seg + ".eeg"), read_whole_file(data + "/small/" + seg + ".eeg"));
        write_whole_file(dir / (seg + ".mmp"),
                         "//GENERAL\n  TOTAL_FILES : 1\n  TOTAL_MAPS  : 6\n\n//FILES\n  " + seg +
                             ".eeg\n");
        Child_Result m =
            zobe_test::run_program("zobe_m", {seg + ".mmp"}, dir.path, "",
                                   {{"LOCFILE", dir / "test.loc"}, {"GRAPHICS", ""}, {"HALT", ""}});
        ASSERT_EQ(m.status, 0) << m.err;
        names.push_back(seg + ".mmp");
    }
    write_whole_file(dir / "study.lst", list_text("", names));
    Child_Result r = run_arrange(dir, {"study.lst"}, "");
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string list = read_whole_file(dir / "study.lst");
    for (const std::string &name : names) {
        const std::string file = read_whole_file(dir / name);
        for (int n = 2; n <= nmax; ++n) {
            std::vector<float> templates = zobe_test::solution_maps(list, n, ch),
                               maps = zobe_test::solution_maps(file, n, ch);
            ASSERT_EQ(templates.size(), (size_t)n * ch);
            ASSERT_EQ(maps.size(), (size_t)n * ch) << name << " " << n;
            std::vector<int> order(n), identity(n);
            std::iota(order.begin(), order.end(), 0);
            std::iota(identity.begin(), identity.end(), 0);
            const double stored = order_score(templates, maps, identity, ch);
            double best = 0;
            do {
                best = std::max(best, order_score(templates, maps, order, ch));
            } while (std::next_permutation(order.begin(), order.end()));
            EXPECT_GE(stored, best - 1e-4 * best) << name << " solution " << n;
            for (int k = 0; k < n; ++k)
                EXPECT_GT(zobe_test::map_correlation(&maps[k * ch], &templates[k * ch], ch), -1e-3)
                    << name << " solution " << n << " map " << k;
        }
    }
}

}  // namespace
