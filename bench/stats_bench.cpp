// Benchmark of ZOBE_S's statistics pass: the files of a list, read side by side and streamed
// through a window of three frames, with four model maps, as the program runs it. Prints the
// seconds, the values read per second and the peak memory, which stays the same however many
// files or frames there are.
//
// Usage: stats_bench [--threads=N] [--scale=N] [folder [list [montage]]]
// By default the benchmark set of the shared test data (bench/bench.lst: 20 files of 7,680
// frames of 30 channels); --scale=N takes every file N times, --threads=N reads on N threads
// (default: every core). The model maps are four frames of the first file, scaled to unit GFP.
// Not a test: it only measures.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_setup.h"
#include "core/mapfile.h"
#include "core/montage.h"
#include "programs/common/listfile.h"
#include "programs/common/parallel.h"
#include "programs/stats/microstats.h"
#include "programs/stats/modelmaps.h"
#include "programs/stats/stats_state.h"

namespace {}  // namespace

int main(int argc, char **argv)
{
    Bench_Args args;
    if (Take_Bench_Args(argc, argv, "--threads= --scale=", &args) != 0)
        return 1;
    const int threads = args.threads, copies = args.copies;
    const std::string montage_path = Bench_Montage(args), list = args.list;
    Montage montage;
    if (Read_Montage(montage_path.c_str(), &montage) != 0) {
        std::fprintf(stderr, "cannot read montage %s\n", montage_path.c_str());
        return 1;
    }
    Set_Worker_Count(threads);
    Stats_State &s = stats_state;
    s.channels = montage.channels;
    General_Info info;
    File_Name_Table names;
    Read_Bench_List(list, &info, &names);
    for (int c = 0; c < copies; ++c)
        s.file_names.insert(s.file_names.end(), names.begin(), names.end());
    s.total_files = (int)s.file_names.size();
    int frames = 0;
    Map_Array first = Read_Eeg_File(s.file_names[0].c_str(), &frames);
    if (frames < 3101) {
        std::fprintf(stderr, "%s is too short for the model maps\n", s.file_names[0].c_str());
        return 1;
    }
    s.n_models = s.total_maps = 4;
    for (int j = 0; j < 4; ++j)
        s.model_maps[2].insert(s.model_maps[2].end(),
                               first.begin() + (size_t)(100 + 1000 * j) * s.channels,
                               first.begin() + (size_t)(101 + 1000 * j) * s.channels);
    Scale_Model_Maps();
    Map_Array().swap(first);
    s.occurrences.assign(4, 0);
    s.peak_count.assign(4, 0);
    s.duration_frames.assign(4, 0.0);
    s.totals.occurrences = s.occurrences.data();
    s.totals.peak_count = s.peak_count.data();
    s.totals.duration_frames = s.duration_frames.data();
    s.totals.covariance.assign((size_t)s.channels * s.channels, 0.0);

    auto start = std::chrono::steady_clock::now();
    std::fflush(stdout);
    Run_Statistics_Pass(&s.totals, 128.0f);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double values = (double)s.totals.frame_total * s.channels;
    std::printf("%d files, %lld frames of %d channels on %d threads: %.3f s, %.1f million values "
                "a second; peak memory %.1f MB\n",
                s.total_files, s.totals.frame_total, s.channels, Get_Worker_Count(), seconds,
                values / seconds / 1e6, usage.ru_maxrss / 1024.0);
    return 0;
}
