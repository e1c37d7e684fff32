// Tests of ZOBE_M's driver: the index and optimal-number rules, the restart loop, the option
// words, the model-map file's bytes and its safe replacement of the list, the refusals of
// degenerate input, and whole runs of the program on the real recording.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "clustering_reference.h"
#include "core/console.h"
#include "core/textfile.h"
#include "fault_injection.h"
#include "heap_count.h"
#include "map_text.h"
#include "programs/common/listfile.h"
#include "programs/common/mapfit.h"
#include "programs/common/parallel.h"
#include "programs/model/clustering.h"
#include "programs/model/eeg_load.h"
#include "programs/model/model_driver.h"
#include "shared_data.h"
#include "test_alarm.h"

namespace {

using zobe_test::Child_Result;
using zobe_test::describe;
using zobe_test::read_whole_file;
using zobe_test::run_in_child;
using zobe_test::run_program;
using zobe_test::Temp_Dir;
using zobe_test::write_whole_file;

const std::string DATA = std::string(ZOBE_SHARED_DATA) + "/eeglab30";
const std::string LOCFILE = DATA + "/eeglab30.loc";
const float INF = std::numeric_limits<float>::infinity();

std::string list_text(int total_files, const std::string &maps_line,
                      const std::vector<std::string> &names)
{
    std::string s = "//GENERAL\n  TOTAL_FILES : " + std::to_string(total_files) + "\n" + maps_line +
                    "\n//FILES\n";
    for (const std::string &n : names)
        s += "  " + n + "\n";
    return s;
}

// A folder with seg01.eeg of the real recording (about 900 GFP peaks) and a list naming it.
void make_small_study(const Temp_Dir &dir, const std::string &list, int total_maps)
{
    write_whole_file(dir / "seg01.eeg", read_whole_file(DATA + "/small/seg01.eeg"));
    write_whole_file(dir / list,
                     list_text(1, "  TOTAL_MAPS  : " + std::to_string(total_maps), {"seg01.eeg"}));
}

// The values of the //GENERAL keys and the maps of solution k of a model-map file.
struct Model_File {
    std::string text;
    int value(const std::string &key) const
    {
        size_t at = text.find(key);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + text.find(':', at) + 1);
    }
    std::vector<float> solution(int k, int ch) const
    {
        return zobe_test::solution_maps(text, k, ch);
    }
};

// ---- rules -------------------------------------------------------------------------------

TEST(ModelDriver, IndexFormula)
{
    struct Case {
        float mean_gfp, best;
        int ch, k;
        float expected;
    } cases[] = {
        // 2 (100 - EV) ((ch - 2) / (ch - k - 1))^2 with EV = best / G x 100
        {10, 8, 30, 4, 2 * 20 * (28.0f / 25) * (28.0f / 25)},
        {10, 0, 30, 2, 2 * 100 * (28.0f / 27) * (28.0f / 27)},
        {4, 4, 19, 7, 0},
        {10, 9, 5, 6, 2 * 10 * (3.0f / -2) * (3.0f / -2)},
        {10, 8, 5, 4, INF},  // ch - k - 1 = 0
        {10, 8, 2, 3, INF},  // ch - 2 = 0
    };
    for (const Case &c : cases) {
        float cv = Compute_Cv_Index(c.mean_gfp, c.best, c.ch, c.k);
        if (std::isinf(c.expected))
            EXPECT_TRUE(std::isinf(cv) && cv > 0) << c.ch << " " << c.k;
        else
            EXPECT_NEAR(cv, c.expected, 1e-3f * (1 + c.expected)) << c.ch << " " << c.k;
    }
}

TEST(ModelDriver, OptimalNumberRule)
{
    struct Case {
        std::vector<float> cv;  // k = 2, 3, ...
        int expected;
    } cases[] = {
        {{50, 40, 30, 35, 20, 10}, 4},  // falling, falling, rising: 4 though it falls later
        {{50, 60, 10}, 2},              // no fall from 2 to 3
        {{50, 40, 30, 20}, 5},          // falls throughout
        {{50, 50, 10}, 2},              // equal is no fall
        {{50}, 2},                      // TOTAL_MAPS 2
        {{50, 40, INF, 1}, 3},          // an undefined index stops the rule
    };
    for (const Case &c : cases)
        EXPECT_EQ(Choose_Optimal_Maps(c.cv.data(), (int)c.cv.size() + 1), c.expected);
}

// G, the mean GFP of the frames the driver keeps, on a recording small enough to add up by
// hand: four channels (no reference), five peaks of GFP 2, 3, 4, 5 and 2 between frames of
// GFP 0.5. By default only the peaks count: (2 + 3 + 4 + 5 + 2) / 5; with -a every frame:
// (16 + 6 x 0.5) / 11. Not the mean square (11.6) nor the GFP of the mean frame.
TEST(ModelDriver, MeanGfpOfTheKeptFrames)
{
    Temp_Dir dir;
    write_whole_file(dir / "grid.loc", "//LAYOUT CHANNELS 4 FORMAT 2 x 2 ASSIGN #0 #1 #2 #3\n");
    const char *const low = "0.5 0.5 0.5 0.5\n";
    write_whole_file(dir / "a.eeg", std::string(low) + "4 0 0 0\n" + low + "0 6 0 0\n" + low +
                                        "0 0 8 0\n" + low + "0 0 0 10\n" + low + "2 -2 2 -2\n" +
                                        low);
    const struct {
        const char *option;
        float mean_gfp;
    } cases[] = {{"", 16.0f / 5}, {"-a", 19.0f / 11}, {"-p", 16.0f / 5}};
    for (const auto &c : cases) {
        write_whole_file(dir / "run.lst", list_text(1, "  TOTAL_MAPS  : 3", {"a.eeg"}));
        Child_Result r = run_in_child(
            [&] {
                std::vector<char *> argv = {const_cast<char *>("zobe_m"),
                                            const_cast<char *>("run.lst")};
                if (*c.option)
                    argv.push_back(const_cast<char *>(c.option));
                const unsigned seed = 2;
                const int status = Run_Model_Program((int)argv.size(), argv.data(), &seed);
                std::printf("\nmean GFP %.9g\n", model_state.mean_gfp);
                std::fflush(stdout);
                std::exit(status);
            },
            "", {{"LOCFILE", dir / "grid.loc"}, {"GRAPHICS", ""}, {"HALT", ""}}, dir.path);
        ASSERT_EQ(r.status, 0) << c.option << r.err;
        const size_t at = r.out.rfind("\nmean GFP ");
        ASSERT_NE(at, std::string::npos) << c.option << r.out;
        EXPECT_NEAR(std::atof(r.out.c_str() + at + 10), c.mean_gfp, 1e-5) << c.option;
    }
}

// A scripted run: fit number `run` of the script (the last one repeats), and maps that tell
// the runs apart.
std::vector<float> script;

void scripted_run(int k, int run, int, Run_Outcome *out)
{
    out->done = 1;
    out->fit = run < (int)script.size() ? script[(size_t)run] : script.back();
    out->maps.assign((size_t)k * model_state.montage.channels, (float)(run + 1));
}

// The restart loop: equal is no improvement, 20 runs in a row without one end k, the best
// run's maps are kept, whatever the number of workers (runs are taken in order and those made
// beyond the end are dropped). Fault guarded: a k whose runs never improve (-p) wrote the maps
// and index of memory never set; now its maps are zero and its index that of a fit of 0.
TEST(ModelDriver, RestartLoopWithScriptedFits)
{
    struct Case {
        std::vector<float> fits;
        int runs;      // runs taken before k ends
        int best_run;  // run whose maps are stored (0: none)
        float best_fit;
    } cases[] = {
        {{0.5f}, 21, 1, 0.5f},           // the first run improves on 0
        {{1, 2, 2, 2, 3, 3}, 25, 5, 3},  // equal fits are no improvement
        {{1, 2, 1.5f, 2.5f, 2.5f}, 24, 4, 2.5f},
        {{-1.0f, 0}, 20, 0, 0},  // never improves (possible with -p)
    };
    Set_Key_Script("");  // no key can come
    for (int workers : {1, 3, 8}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(workers);
            model_state = Model_State();
            model_state.montage.channels = 30;
            model_state.total_maps = 3;
            model_state.mean_gfp = 10;
            model_state.store.assign(6 * 30, 0.0f);
            model_state.workers.resize((size_t)workers);
            Set_Worker_Count(workers);
            script = c.fits;
            EXPECT_EQ(Optimise_Solution(3, scripted_run), c.runs);
            const float *stored = &model_state.store[Solution_Offset(3) * 30];
            for (int i = 0; i < 3 * 30; ++i)
                ASSERT_EQ(stored[i], (float)c.best_run);
            EXPECT_EQ(model_state.stored[1], c.best_run > 0);
            EXPECT_FLOAT_EQ(model_state.cv_index[1], Compute_Cv_Index(10, c.best_fit, 30, 3));
            EXPECT_TRUE(std::isfinite(model_state.cv_index[1]));
        }
    }
    Set_Worker_Count(0);
    Clear_Key_Script();
}

// Fault guarded: the workers' class sums were counted for MAX_MAPS maps whatever the list's
// TOTAL_MAPS, so on 1,024 channels the memory budget left 3 of 8 cores to the runs. Fault
// guarded too: four channels x channels matrices a worker were left out of the count, so
// 1,024 channels at TOTAL_MAPS 8 ran 7 workers and the process outgrew the budget.
TEST(ModelDriver, WorkersAreCountedForTheListsLargestNumberOfMaps)
{
    struct Case {
        int usable, frames, channels, max_maps, workers;
    } cases[] = {
        {8, 28449, 1024, 5, 8},                     // 61 MB a worker: every core
        {8, 28449, 1024, 8, 6},                     // 85 MB a worker
        {8, 28449, 1024, 20, 2},                    // 181 MB a worker: the budget decides
        {8, 28449, 30, 20, 8},   {8, 3, 30, 8, 3},  // at most one worker a frame
        {8, 0, 30, 8, 1},        {1, 28449, 1024, 20, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Count_Run_Workers(c.usable, c.frames, c.channels, c.max_maps), c.workers)
            << c.channels << " channels, " << c.max_maps << " maps";
}

// The frames of a worker measurement: random, and channel 0 zero in every frame, so that every
// class's component comes from the full decomposition, the largest a run allocates.
std::vector<float> frames_without_channel_0(int n, int ch)
{
    std::mt19937 rng(7);
    std::normal_distribution<float> normal;
    std::vector<float> frames((size_t)n * ch);
    for (int t = 0; t < n; ++t)
        for (int c = 1; c < ch; ++c)
            frames[(size_t)t * ch + c] = normal(rng);
    return frames;
}

// Gives model_state the frames and the workers of the runs (Prepare_Run_Workers with `workers`
// workers) and returns the bytes that took (-1: another number of workers); releases all that
// again first.
long long prepare_workers(const std::vector<float> &frames, int n, int ch, int total_maps,
                          int workers)
{
    model_state = Model_State();
    const long long before = zobe_test::heap_bytes();
    Model_State &m = model_state;
    m.montage.channels = ch;
    m.total_maps = total_maps;
    m.n_frames = n;
    m.frames = frames;
    m.mean_gfp = 1;
    m.run_seed = 11;
    Set_Worker_Count(workers);
    Prepare_Run_Workers();
    return (int)m.workers.size() == workers ? zobe_test::heap_bytes() - before : -1;
}

// What the first run made by measured_run held at its most beyond what was held before it.
long long run_bytes = -1;

// Run 0 is a run of the program (Run_Current_Clustering), measured; the later ones, which a
// pool makes ahead, are left undone.
void measured_run(int k, int run, int worker, Run_Outcome *out)
{
    if (run != 0)
        return;
    const long long before = zobe_test::heap_bytes();
    zobe_test::mark_heap_peak();
    Run_Current_Clustering(k, run, worker, out);
    run_bytes = zobe_test::heap_peak_bytes() - before;
}

// Fault guarded: the memory budget of the workers counted their class sums and frame lists
// only; the four channels x channels matrices of each worker (a class's sum, the iteration's
// matrix, the decomposition's covariance and eigenvectors) were left out, so on 1,024 channels
// the process outgrew the budget by a sixth. A worker is measured as the product makes it: the
// bytes a second worker adds to Prepare_Run_Workers, and the most a run of TOTAL_MAPS maps on
// it holds besides (every class through the full decomposition); Count_Worker_Bytes must
// cover that and exceed it by little. The run is made on a worker of the pool, the only thread
// that allocates meanwhile. On 1,024 channels no run is made (the decomposition
// takes minutes there): what only a run allocates, the decomposition's copy and the run's maps,
// is allowed for instead.
TEST(ModelDriver, WorkerBytesCoverWhatAWorkerAllocates)
{
    const struct {
        int n, ch, total_maps;
        bool run;
    } cases[] = {
        {300, 40, 4, true},
        {250, 70, 8, true},
        {120, 17, 20, true},
        {2801, 1024, 8, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.ch) + " channels, " + std::to_string(c.n) + " frames, " +
                     std::to_string(c.total_maps) + " maps");
        const std::vector<float> frames = frames_without_channel_0(c.n, c.ch);
        const long long one = prepare_workers(frames, c.n, c.ch, c.total_maps, 1);
        const long long two = prepare_workers(frames, c.n, c.ch, c.total_maps, 2);
        ASSERT_GE(one, 0);
        ASSERT_GE(two, 0);
        long long worker = two - one;
        size_t out_marks = 0;  // room for marks the run's outcome holds
        if (c.run) {
            run_bytes = -1;
            Start_Run_Pool(c.total_maps, c.total_maps, measured_run, 1);
            Run_Outcome out;
            Take_Pool_Run(c.total_maps, 0, &out);
            Stop_Run_Pool();
            ASSERT_EQ(out.done, 1);
            ASSERT_GE(run_bytes, 0);
            worker += run_bytes;
            out_marks = out.marks.capacity();
        }
        // Counted exactly but for the marks of the run's assignments, which are counted as
        // many as a start makes at most, and what only a run allocates where none was made.
        const long long marks = (long long)(out_marks * sizeof(Iteration_Mark));
        const double marks_counted = 2.0 * ITERATION_LIMIT * sizeof(Iteration_Mark);
        const long long run_only =
            c.run ? 0 : (long long)sizeof(float) * c.ch * (c.ch + c.total_maps);
        const double counted = Count_Worker_Bytes(c.n, c.ch, c.total_maps);
        EXPECT_GE(counted, (double)worker);
        EXPECT_GE(counted - marks_counted, (double)(worker - marks));
        EXPECT_LE(counted - marks_counted, (double)(worker - marks + run_only + 1024));
    }
    model_state = Model_State();
    Set_Worker_Count(0);
}

// A run made on a worker of the pool with a work area for fewer maps ends the program as it
// does on the driver's thread: its message and status 1. Faults guarded: the exit's clean-up,
// run on that worker, tried to wait for the worker itself, and its error came back as a run
// that ran out of memory; two workers ending at once aborted the process.
TEST(ModelDriver, UnfitWorkAreaOnAWorkerEndsTheProgramWithItsMessage)
{
    const int n = 50, ch = 8;
    const std::vector<float> frames = frames_without_channel_0(n, ch);
    EXPECT_EXIT(
        {
            ASSERT_GE(prepare_workers(frames, n, ch, 3, 4), 0);
            Start_Run_Pool(4, 4, Run_Current_Clustering, 4);
            Run_Outcome out;
            Take_Pool_Run(4, 0, &out);
        },
        ::testing::ExitedWithCode(1),
        "Clustering run of 4 maps on 50 frames of 8 channels in a work area for 3 maps on 50 "
        "frames of 8 channels");
}

TEST(ModelDriver, SolutionOffsets)
{
    EXPECT_EQ(Solution_Offset(2), 0);
    EXPECT_EQ(Solution_Offset(3), 2);
    EXPECT_EQ(Solution_Offset(4), 5);
    EXPECT_EQ(Solution_Offset(20), 189);
}

TEST(ModelDriver, OptionWords)
{
    struct Case {
        std::vector<const char *> args;
        int all_frames, polarity;
    } cases[] = {
        {{"zobe_m", "x.lst"}, 0, 0},
        {{"zobe_m", "x.lst", "-a"}, 1, 0},
        {{"zobe_m", "x.lst", "-p", "-a"}, 1, 1},
        {{"zobe_m", "x.lst", "-all"}, 1, 0},            // only the second character counts
        {{"zobe_m", "x.lst", "-a", "-a", "-x"}, 1, 0},  // position 4 is not read
    };
    for (const Case &c : cases) {
        int all = 0, polarity = 0;
        std::vector<char *> argv;
        for (const char *a : c.args)
            argv.push_back(const_cast<char *>(a));
        Read_Model_Options((int)argv.size(), argv.data(), &all, &polarity);
        EXPECT_EQ(all, c.all_frames) << c.args.size();
        EXPECT_EQ(polarity, c.polarity) << c.args.size();
    }
    // A word without '-' is passed over, unless it names a file. Faults guarded: "zobe_m l1.lst
    // l2.lst" ran on l1.lst alone and ended with status 0; then every word without '-' was
    // refused, so "zobe_m l1.lst $OPTIONS" with OPTIONS="" ended with status 1.
    Temp_Dir dir;
    write_whole_file(dir / "l2.lst", "second list");
    const struct {
        const char *word;
        bool refused;
    } words[] = {{"-x", true}, {"-", true},  {"-P", true},        {"l2.lst", true},
                 {"", false},  {"p", false}, {"none.lst", false}, {"x", false}};
    for (const auto &w : words) {
        Child_Result r = run_in_child(
            [&] {
                const char *args[] = {"zobe_m", "x.lst", w.word, "-p"};
                int all = 0, polarity = 0;
                Read_Model_Options(4, const_cast<char **>(args), &all, &polarity);
                std::exit(all == 0 && polarity == 1 ? 0 : 2);
            },
            "", {{"HALT", ""}}, dir.path);
        EXPECT_EQ(r.status, w.refused ? 1 : 0) << w.word;
        // Fault guarded: the message hid which word and which options there are.
        EXPECT_EQ(r.err, !w.refused ? std::string()
                                    : std::string("\t\"") + w.word +
                                          "\" is no option: the options are -a (every frame) and "
                                          "-p (polarity counts)\n\a\n\tERROR: Invalid argument.\n")
            << w.word;
    }
    EXPECT_EQ(read_whole_file(dir / "l2.lst"), "second list");
}

// ---- the model-map file ------------------------------------------------------------------

void set_small_model()
{
    model_state = Model_State();
    Model_State &m = model_state;
    m.montage.channels = 2;
    m.total_maps = 3;
    m.info.total_files = 2;
    m.names = {"a.eeg", "b.eeg"};
    m.n_frames = 7;
    m.opt_maps = 2;
    m.store = {1, -0.5f, 0.25f, 2, 0.0004f, -1.2344f, 3, 4, -0.0001f, 10.5f, 0, 0};
    m.list_name = "";
}

const char SMALL_MODEL_BYTES[] = "//GENERAL\r\n"
                                 "  TOTAL_FRAMES: 7\r\n"
                                 "  TOTAL_MAPS  : 3\r\n"
                                 "  TOTAL_FILES : 2\r\n"
                                 "  RERUNS      : 20\r\n"
                                 "  OPT_MAPS    : 2\r\n"
                                 "\r\n"
                                 "//FILES\r\n"
                                 "  a.eeg\r\n"
                                 "  b.eeg\r\n"
                                 "\r\n"
                                 "//MAPS\r\n"
                                 "  PROTOTYPES: 2\r\n"
                                 "  1.000 -0.500 \r\n"
                                 "  0.250 2.000 \r\n"
                                 "  \r\n"
                                 "  PROTOTYPES: 3\r\n"
                                 "  0.000 -1.234 \r\n"
                                 "  3.000 4.000 \r\n"
                                 "  -0.000 10.500 \r\n"
                                 "  ";

TEST(ModelDriver, ModelMapFileBytesReplaceTheList)
{
    Temp_Dir dir;
    set_small_model();
    model_state.list_name = dir / "run.lst";
    write_whole_file(model_state.list_name, "the old list\n");
    Write_Model_Map_File();
    EXPECT_EQ(read_whole_file(model_state.list_name), SMALL_MODEL_BYTES);
    int entries = 0;
    for (auto &e : std::filesystem::directory_iterator(dir.path))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);  // no temporary file left beside it
}

// A file system that reports a lost write only at the close (a full quota, NFS).
int close_over_quota(int fd)
{
    close(fd);
    errno = EDQUOT;
    return -1;
}

// Fault guarded: the list was opened for writing in place, so a failed write (disk full)
// lost the user's list. The file-size limit makes every write beyond 200 bytes fail (the
// messages stay below it). Fault guarded too: "Cannot write file" came without a word of why;
// a cause line says it. Fault guarded too: a close that failed was taken for a whole file and
// the list replaced by it.
TEST(ModelDriver, FailedWriteLeavesTheListIntact)
{
    const struct {
        const char *what;
        void (*fail)();
        const char *cause;
    } cases[] = {
        {"a write beyond the file-size limit",
         [] {
             signal(SIGXFSZ, SIG_IGN);
             struct rlimit limit = {200, 200};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         "File too large"},
        {"a close that fails", [] { Set_Close_Seam(close_over_quota); }, "Disk quota exceeded"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Temp_Dir dir;
        const std::string list = dir / "run.lst";
        const std::string old = list_text(2, "  TOTAL_MAPS  : 3", {"a.eeg", "b.eeg"});
        write_whole_file(list, old);
        Child_Result r = run_in_child(
            [&] {
                set_small_model();
                for (int i = 0; i < 6; ++i)
                    model_state.names.push_back("a-rather-long-name-to-pass-the-limit.eeg");
                model_state.info.total_files = 8;
                model_state.list_name = list;
                c.fail();
                Write_Model_Map_File();
                std::exit(0);
            },
            "", {{"HALT", ""}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "\t" + list + " could not be written (" + c.cause +
                             ")\n\a\n\tERROR: Cannot write file " + list + ".\n");
        EXPECT_EQ(read_whole_file(list), old);
        int entries = 0;
        for (auto &e : std::filesystem::directory_iterator(dir.path))
            entries += e.is_regular_file();
        EXPECT_EQ(entries, 1);
    }
}

// Fault guarded: ZOBE_M read its list, computed for minutes, then renamed its model-map file
// over whatever stood there by then, so a list that ZOBE_I remade meanwhile was lost and both
// programs ended with status 0. Another program writes or removes the list as ZOBE_M opens its
// model-map file, after the computation: ZOBE_M writes nothing, names the list and ends with
// status 1, and the other program's file stays as it left it. With nothing written meanwhile
// the model-map file replaces the list as before.
std::function<void(const std::string &)> other_writer;
std::string other_writer_target;

void run_other_writer()
{
    Set_Write_Open_Seam(nullptr);
    other_writer(other_writer_target);
}

TEST(ModelDriver, AListAnotherProgramWritesDuringTheRunIsKept)
{
    const std::string old_list = list_text(1, "  TOTAL_MAPS  : 3", {"a.eeg"});
    const std::string new_list = list_text(2, "  TOTAL_MAPS  : 4", {"a.eeg", "b.eeg"});
    const struct {
        const char *what;
        std::function<void(const std::string &)> write;  // nullptr: nobody writes meanwhile
        bool removed;
    } cases[] = {
        {"a list replaced by rename",
         [&](const std::string &t) {
             write_whole_file(t + ".new", new_list);
             ASSERT_EQ(std::rename((t + ".new").c_str(), t.c_str()), 0);
         },
         false},
        {"a list written in place", [&](const std::string &t) { write_whole_file(t, new_list); },
         false},
        {"a list removed", [](const std::string &t) { std::remove(t.c_str()); }, true},
        {"nothing meanwhile", nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Temp_Dir dir;
        write_whole_file(dir / "grid.loc", "//LAYOUT CHANNELS 4 FORMAT 2 x 2 ASSIGN #0 #1 #2 #3\n");
        write_whole_file(dir / "a.eeg", zobe_test::three_map_recording());
        write_whole_file(dir / "run.lst", old_list);
        other_writer = c.write;
        other_writer_target = dir / "run.lst";
        Child_Result r = run_in_child(
            [&] {
                if (c.write)
                    Set_Write_Open_Seam(run_other_writer);
                char prog[] = "zobe_m", name[] = "run.lst";
                char *argv[] = {prog, name, nullptr};
                const unsigned seed = 5;
                std::exit(Run_Model_Program(2, argv, &seed));
            },
            "", {{"LOCFILE", dir / "grid.loc"}, {"GRAPHICS", ""}, {"HALT", ""}}, dir.path);
        int entries = 0;
        for (auto &e : std::filesystem::directory_iterator(dir.path))
            entries += e.is_regular_file();
        if (!c.write) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(read_whole_file(dir / "run.lst").find("PROTOTYPES: 3"), std::string::npos);
            EXPECT_EQ(entries, 3);
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string tail =
            "\trun.lst was written or removed by another program after ZOBE_M read it\n\a\n"
            "\tERROR: No model-map file is written: the list is kept as the other program left "
            "it.\n";
        EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), tail.size())), tail);
        if (c.removed) {
            EXPECT_FALSE(std::filesystem::exists(dir / "run.lst"));
        } else {
            EXPECT_EQ(read_whole_file(dir / "run.lst"), new_list);
        }
        // No temporary left: the montage, the recording and the other program's list.
        EXPECT_EQ(entries, c.removed ? 2 : 3);
    }
}

// The program fault-injected at every byte of its model-map file (a file-size limit, SIGXFSZ
// left to the program): status 1 with the message, the list byte for byte as it was and no
// temporary beside it, until the limit holds the whole file. The sweep computes the model once;
// the built program fails alike from its start at the first, a middle and a last byte.
// Fault guarded: the limit killed the program by SIGXFSZ with its hidden temporary left.
TEST(ModelDriver, EveryByteOfTheModelMapFileFailsCleanly)
{
    Temp_Dir dir;
    write_whole_file(dir / "grid.loc", "//LAYOUT CHANNELS 4 FORMAT 2 x 2 ASSIGN #0 #1 #2 #3\n");
    write_whole_file(dir / "a.eeg", zobe_test::three_map_recording());
    const std::string list = list_text(1, "  TOTAL_MAPS  : 3", {"a.eeg"});
    write_whole_file(dir / "run.lst", list);
    auto body = [] {
        char prog[] = "zobe_m", name[] = "run.lst";
        char *argv[] = {prog, name, nullptr};
        const unsigned seed = 5;
        std::exit(Run_Model_Program(2, argv, &seed));
    };
    const zobe_test::Environment env = {
        {"LOCFILE", dir / "grid.loc"}, {"GRAPHICS", ""}, {"HALT", ""}};
    const std::string message = "ERROR: Cannot write file run.lst.";
    const long size = zobe_test::sweep_file_limit("zobe_m", body, dir.path, "", env, message, 2000);
    EXPECT_GT(size, 100);
    EXPECT_NE(read_whole_file(dir / "run.lst").find("PROTOTYPES: 3"), std::string::npos);

    // The built program seeds from the clock, which may flip the sign of a map and so move
    // the end by up to 20 bytes (five maps of four values): the last limit stays below that.
    write_whole_file(dir / "run.lst", list);
    zobe_test::check_file_limits("zobe_m", zobe_test::built_program("zobe_m", {"run.lst"}),
                                 dir.path, "", env, message, {0, size / 2, size - 24});
}

// ---- whole runs --------------------------------------------------------------------------

// Runs the program in-process in a child (it changes the working folder and may exit).
// workers: the threads of the runs (0: every core of the process).
Child_Result run_driver(const Temp_Dir &dir, const std::vector<std::string> &args, unsigned seed,
                        const zobe_test::Environment &env = {}, int workers = 0)
{
    zobe_test::Environment full = {{"LOCFILE", LOCFILE}, {"GRAPHICS", ""}, {"HALT", ""}};
    full.insert(full.end(), env.begin(), env.end());
    return run_in_child(
        [&] {
            std::vector<char *> argv = {const_cast<char *>("zobe_m")};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            Set_Worker_Count(workers);
            int status = Run_Model_Program((int)argv.size(), argv.data(), &seed);
            std::fflush(stdout);
            std::exit(status);
        },
        "", full, dir.path);
}

// The runs are spread over the cores: the file must not depend on how many there are.
TEST(ModelDriver, SameSeedGivesTheSameFileWhateverTheNumberOfThreads)
{
    REQUIRE_SHARED_DATA();
    for (const char *option : {"", "-p"}) {
        SCOPED_TRACE(option);
        std::string first;
        for (int workers : {1, 3, 8}) {
            Temp_Dir dir;
            make_small_study(dir, "run.lst", 4);
            std::vector<std::string> args = {"run.lst"};
            if (*option)
                args.push_back(option);
            ASSERT_EQ(run_driver(dir, args, 77, {}, workers).status, 0);
            std::string file = read_whole_file(dir / "run.lst");
            if (first.empty())
                first = file;
            EXPECT_EQ(file, first) << workers << " threads";
        }
        EXPECT_NE(first.find("PROTOTYPES: 4"), std::string::npos);
    }
}

// The program on its own output: the model-map file is an input list like any other and every
// solution is computed again. The list name and LOCFILE are longer than 80 characters.
TEST(ModelDriver, OwnOutputIsRecomputed)
{
    REQUIRE_SHARED_DATA();
    Temp_Dir dir;
    const std::string folder = dir / std::string(90, 'd');
    std::filesystem::create_directory(folder);
    const std::string locfile = folder + "/" + std::string(90, 'm') + ".loc";
    write_whole_file(locfile, read_whole_file(LOCFILE));
    const std::string list = std::string(100, 'l') + ".lst";
    Temp_Dir study;
    make_small_study(study, list, 3);
    zobe_test::Environment env = {{"LOCFILE", locfile}, {"GRAPHICS", ""}, {"HALT", ""}};
    Child_Result first = run_program("zobe_m", {list}, study.path, "", env);
    ASSERT_EQ(first.status, 0) << first.err;
    Model_File once{read_whole_file(study / list)};
    Child_Result second = run_program("zobe_m", {list}, study.path, "", env);
    ASSERT_EQ(second.status, 0) << second.err;
    Model_File twice{read_whole_file(study / list)};
    EXPECT_EQ(twice.value("TOTAL_FRAMES"), once.value("TOTAL_FRAMES"));
    EXPECT_GT(once.value("TOTAL_FRAMES"), 500);
    EXPECT_EQ(twice.value("TOTAL_FILES"), 1);
    EXPECT_EQ(twice.value("RERUNS"), 20);
    EXPECT_EQ(twice.solution(3, 30).size(), 90u);
    EXPECT_EQ(twice.text.find("PROTOTYPES: 4"), std::string::npos);
    EXPECT_EQ(twice.text.find("//MAPS"), twice.text.rfind("//MAPS"));  // not carried over
}

// Faults guarded: degenerate input divided by zero or never ended, TOTAL_MAPS beyond the
// tables overran them, LOCFILE unset ended with status 0. Each ends with its message and
// status 1 before the list is touched.
TEST(ModelDriver, DegenerateInputEndsWithItsMessageAndLeavesTheList)
{
    REQUIRE_SHARED_DATA();
    const std::string flat = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 "
                             "25 26 27 28 29 30\n";
    std::string flat_file, one_map_file;
    for (int i = 0; i < 20; ++i)
        flat_file += flat;  // constant GFP: no peak
    for (int i = 1; i <= 20; ++i) {
        std::string line;  // multiples of one map and of its negative: one map
        for (int c = 1; c <= 30; ++c)
            line += std::to_string((i % 2 ? i : -i) * c) + " ";
        one_map_file += line + "\n";
    }
    struct Case {
        const char *what;
        std::string list;
        std::vector<std::string> options;
        zobe_test::Environment env;
        int status;
        std::string message;  // expected at the end of standard error (or output)
    } cases[] = {
        {"TOTAL_MAPS 1",
         list_text(1, "  TOTAL_MAPS  : 1", {"flat.eeg"}),
         {},
         {},
         1,
         "\a\n\tTOTAL_MAPS not between 2 and 20 in file run.lst\n"},
        {"TOTAL_MAPS 21",
         list_text(1, "  TOTAL_MAPS  : 21", {"flat.eeg"}),
         {},
         {},
         1,
         "\a\n\tTOTAL_MAPS not between 2 and 20 in file run.lst\n"},
        {"no TOTAL_MAPS",
         list_text(1, "", {"flat.eeg"}),
         {},
         {},
         1,
         "\a\n\tTOTAL_MAPS not between 2 and 20 in file run.lst\n"},
        {"no peak",
         list_text(1, "  TOTAL_MAPS  : 3", {"flat.eeg"}),
         {},
         {},
         1,
         "\a\n\tNo frames selected from the files of run.lst\n"},
        // With -a a file without a frame is passed over with a warning; none left is no run.
        {"no frame in any file, -a",
         list_text(2, "  TOTAL_MAPS  : 2", {"empty.eeg", "empty.eeg"}),
         {"-a"},
         {},
         1,
         "\tWARNING: empty.eeg holds no frame: the run goes on without it.\n"
         "\a\n\tNo frames selected from the files of run.lst\n"},
        {"one map",
         list_text(1, "  TOTAL_MAPS  : 2", {"one.eeg"}),
         {"-a"},
         {},
         1,
         "\a\n\tFewer than TOTAL_MAPS different maps in the frames of run.lst\n"},
        {"a second list (any file) where an option stands",
         list_text(1, "  TOTAL_MAPS  : 3", {"flat.eeg"}),
         {"-a", "one.eeg"},
         {},
         1,
         "\a\n\tERROR: Invalid argument.\n"},
        {"no LOCFILE",
         list_text(1, "  TOTAL_MAPS  : 3", {"flat.eeg"}),
         {},
         {{"LOCFILE", ""}},
         1,
         "\nERROR: LOCFILE not defined\n"},
    };
    for (const Case &c : cases) {
        Temp_Dir dir;
        write_whole_file(dir / "flat.eeg", flat_file);
        write_whole_file(dir / "one.eeg", one_map_file);
        write_whole_file(dir / "empty.eeg", "");
        write_whole_file(dir / "run.lst", c.list);
        std::vector<std::string> args = {"run.lst"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        zobe_test::Environment env = {{"LOCFILE", LOCFILE}, {"GRAPHICS", ""}, {"HALT", ""}};
        env.insert(env.end(), c.env.begin(), c.env.end());
        Child_Result r = run_program("zobe_m", args, dir.path, "", env);
        EXPECT_EQ(r.status, c.status) << c.what;
        const std::string &stream = c.env.empty() ? r.err : r.out;
        ASSERT_GE(stream.size(), c.message.size()) << c.what;
        EXPECT_EQ(stream.substr(stream.size() - c.message.size()), c.message) << c.what;
        EXPECT_EQ(read_whole_file(dir / "run.lst"), c.list) << c.what;
    }
}

// Fault guarded: TOTAL_MAPS 20, the largest the per-solution tables hold, was refused as too
// many. A whole run on a synthetic recording of 30 channels: 24 random maps, each at a GFP peak
// five times, give every solution 2 ... 20 its maps.
TEST(ModelDriver, TwentyMapsTheLargestTotalMapsAreComputed)
{
    const int ch = 30, maps = 24;
    std::string montage = "//LAYOUT CHANNELS 30 FORMAT 6 x 5 ASSIGN";
    for (int c = 0; c < ch; ++c)
        montage += " #" + std::to_string(c);
    std::string eeg;
    unsigned state = 12345;  // a fixed sequence, so the recording is the same in every run
    std::vector<float> known((size_t)maps * ch);
    for (float &v : known) {
        state = state * 1103515245u + 12345u;
        v = (float)((state >> 16) % 2001) / 1000.0f - 1.0f;
    }
    for (int t = 0; t < maps * 5 * 3; ++t) {
        const float *map = &known[(size_t)(t / 3 % maps) * ch];
        const float amplitude = t % 3 == 1 ? 3.0f : 1.0f;
        for (int c = 0; c < ch; ++c)
            eeg += std::to_string(amplitude * map[c]) + " ";
        eeg += "\n";
    }
    Temp_Dir dir;
    write_whole_file(dir / "grid.loc", montage + "\n");
    write_whole_file(dir / "a.eeg", eeg);
    write_whole_file(dir / "run.lst", list_text(1, "  TOTAL_MAPS  : 20", {"a.eeg"}));
    Child_Result r = run_program("zobe_m", {"run.lst"}, dir.path, "",
                                 {{"LOCFILE", dir / "grid.loc"}, {"GRAPHICS", ""}, {"HALT", ""}});
    ASSERT_EQ(r.status, 0) << r.err;
    const Model_File file{read_whole_file(dir / "run.lst")};
    EXPECT_EQ(file.value("TOTAL_MAPS"), 20);
    for (int k = 2; k <= 20; ++k)
        EXPECT_EQ(file.solution(k, ch).size(), (size_t)k * ch) << k;
    EXPECT_EQ(file.text.find("PROTOTYPES: 21"), std::string::npos);
}

// Escape during the optimisation ends with status 0 and the list untouched; a closed input is
// never taken for a key (the run completes).
TEST(ModelDriver, EscapeDuringTheOptimisationLeavesTheList)
{
    REQUIRE_SHARED_DATA();
    Temp_Dir dir;
    make_small_study(dir, "run.lst", 3);
    const std::string list = read_whole_file(dir / "run.lst");
    zobe_test::Environment env = {{"LOCFILE", LOCFILE}, {"GRAPHICS", ""}, {"HALT", ""}};
    // The user's Escape (a key script stands in for the keyboard).
    Child_Result r = zobe_test::run_in_child(
        [] {
            Set_Key_Script("\x1b");
            char name[] = "run.lst", prog[] = "zobe_m";
            char *argv[] = {prog, name, nullptr};
            const unsigned seed = 1;
            Run_Model_Program(2, argv, &seed);
        },
        "", env, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_whole_file(dir / "run.lst"), list);
    EXPECT_EQ(r.err.find(" 3:"), std::string::npos);  // ended during k = 2

    // An Escape byte in piped input is no user at the keyboard: the batch run goes on.
    r = run_program("zobe_m", {"run.lst"}, dir.path, "\x1b", env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_whole_file(dir / "run.lst").find("PROTOTYPES: 3"), std::string::npos);
}

// The real recording: the 4-map solution explains at least 80 % of the GFP peaks (the
// GFP-weighted mean absolute correlation) and the optimal number lies between 3 and 6.
TEST(ModelDriver, RealRecordingEndToEnd)
{
    REQUIRE_SHARED_DATA();
    Temp_Dir dir;
    for (const char *name : {"small.lst", "seg01.eeg", "seg02.eeg", "seg03.eeg", "seg04.eeg",
                             "seg05.eeg", "seg06.eeg"})
        write_whole_file(dir / name, read_whole_file(DATA + "/small/" + name));
    zobe_test::Environment env = {{"LOCFILE", LOCFILE}, {"GRAPHICS", ""}, {"HALT", ""}};
    Child_Result r = run_program("zobe_m", {"small.lst"}, dir.path, "", env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nTotal 5554 frames ok, starting optimization\n"), std::string::npos);
    Model_File file{read_whole_file(dir / "small.lst")};
    EXPECT_EQ(file.value("TOTAL_FRAMES"), 5554);
    int opt = file.value("OPT_MAPS");
    EXPECT_GE(opt, 3);
    EXPECT_LE(opt, 6);
    // Explained variance of the 4-map solution on the peaks, recomputed from the file.
    const int ch = 30;
    std::vector<float> maps = file.solution(4, ch);
    ASSERT_EQ(maps.size(), 4u * ch);
    File_Name_Table names;
    for (int i = 1; i <= 6; ++i)
        names.push_back(dir / ("seg0" + std::to_string(i) + ".eeg"));
    std::vector<float> frames(ch);
    int n = Load_Eeg_Frames(names, 6, ch, 0, &frames);
    model_state = Model_State();
    double fit = 0, gfp = 0;
    for (int t = 0; t < n; ++t) {
        const float *x = &frames[(size_t)t * ch];
        fit += Compute_Map_Fit(x, &maps[zobe_test::Find_Best_Map(x, maps.data(), 4, ch, 0) * ch],
                               ch, 0);
        gfp += ch * Compute_Map_Gfp(x, ch);
    }
    EXPECT_GE(fit / gfp * 100, 80.0);
}

}  // namespace
