// Benchmark of ZOBE_S's statistics pass: the files of a list, read side by side and streamed
// through a window of three frames, with four model maps, as the program runs it, and then the
// values of the row, Omega's decomposition of the channels' covariance among them. Prints the
// seconds of each, the values read per second and the peak memory, which stays the same however
// many files or frames there are.
//
// Usage: stats_bench [--channels=N] [--frames=N] [--threads=N] [--scale=N]
//                    [folder [list [montage]]]
// By default the benchmark set of the shared test data (bench/bench.lst: 20 files of 7,680
// frames of 30 channels); --scale=N takes every file N times, --threads=N reads on N threads
// (default: every core). --channels=N projects every frame onto N channels by a fixed random
// mixing and adds a tenth of its spread as noise of each channel's own, as a stand-in for a
// dense montage whose covariance has full rank (Omega's decomposition of it grows with the cube
// of the channels), and --frames=N keeps the first N frames of each file; either writes the files so
// made to a temporary folder, removed at the end, and reads those. The model maps are four
// frames of the first file, scaled to unit GFP. Not a test: it only measures.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_setup.h"
#include "core/mapfile.h"
#include "core/montage.h"
#include "programs/common/listfile.h"
#include "programs/common/mapfit.h"
#include "programs/common/parallel.h"
#include "programs/stats/microstats.h"

namespace {

// The frames of one file (file_ch channels each) projected onto ch channels by mixing, with
// noise of each channel's own: noise times a normal variate added to every value.
Map_Array project(const Map_Array &frames, int file_ch, const std::vector<float> &mixing, int ch,
                  float noise, std::mt19937 *rng)
{
    std::normal_distribution<float> normal;
    const size_t n = frames.size() / file_ch;
    Map_Array dense(n * ch);
    for (size_t t = 0; t < n; ++t)
        for (int p = 0; p < ch; ++p) {
            float sum = 0;
            for (int c = 0; c < file_ch; ++c)
                sum += mixing[(size_t)p * file_ch + c] * frames[t * file_ch + c];
            dense[t * ch + p] = sum + noise * normal(*rng);
        }
    return dense;
}

float root_mean_square(const Map_Array &values)
{
    double sum = 0;
    for (float v : values)
        sum += (double)v * v;
    return values.empty() ? 0.0f : (float)std::sqrt(sum / (double)values.size());
}

// Writes the files of the list (file_ch channels) projected onto ch channels and cut to
// max_frames frames (0: all) into folder, and names them there instead. The model maps come
// from the whole first file. Returns 0, or 1 with a message.
int make_dense_files(const std::string &folder, int file_ch, int ch, int max_frames,
                     std::vector<std::string> *names, Map_Array *first)
{
    std::mt19937 rng(1);
    std::normal_distribution<float> normal;
    std::vector<float> mixing((size_t)ch * file_ch);
    for (float &v : mixing)
        v = normal(rng);
    float noise = 0;
    for (size_t f = 0; f < names->size(); ++f) {
        int frames = 0;
        const Map_Array read = Read_Eeg_File((*names)[f].c_str(), file_ch, &frames);
        if (f == 0)
            noise = 0.1f * root_mean_square(project(read, file_ch, mixing, ch, 0, &rng));
        Map_Array dense = project(read, file_ch, mixing, ch, noise, &rng);
        if (f == 0)
            *first = dense;
        if (max_frames > 0 && frames > max_frames)
            frames = max_frames;
        const std::string path = folder + "/" + std::to_string(f) + ".eeg";
        if (!Write_Map_File(path.c_str(), dense.data(), frames, ch, 0)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        (*names)[f] = path;
    }
    return 0;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv)
{
    Bench_Args args;
    if (Take_Bench_Args(argc, argv, "--channels= --frames= --threads= --scale=", &args) != 0)
        return 1;
    const int threads = args.threads, copies = args.copies;
    const std::string montage_path = Bench_Montage(args), list = args.list;
    Montage montage;
    if (Read_Montage(montage_path.c_str(), &montage) != 0) {
        std::fprintf(stderr, "cannot read montage %s\n", montage_path.c_str());
        return 1;
    }
    Set_Worker_Count(threads);
    int channels = montage.channels;
    General_Info info;
    File_Name_Table names;
    Read_Bench_List(list, &info, &names);

    std::string dense_folder;
    Map_Array first;
    int frames = 0;
    if (args.channels > 0 || args.frames > 0) {
        char folder[] = "/tmp/stats_bench.XXXXXX";
        if (!mkdtemp(folder)) {
            std::perror("mkdtemp");
            return 1;
        }
        dense_folder = folder;
        channels = args.channels > 0 ? args.channels : montage.channels;
        if (make_dense_files(dense_folder, montage.channels, channels, args.frames, &names,
                             &first) != 0)
            return 1;
        frames = (int)(first.size() / channels);
    } else {
        first = Read_Eeg_File(names[0].c_str(), channels, &frames);
    }
    File_Name_Table file_names;
    for (int c = 0; c < copies; ++c)
        file_names.insert(file_names.end(), names.begin(), names.end());
    if (frames < 3101) {
        std::fprintf(stderr, "%s is too short for the model maps\n", file_names[0].c_str());
        return 1;
    }
    const int n_models = 4;
    Map_Array maps;
    for (int j = 0; j < n_models; ++j) {
        maps.insert(maps.end(), first.begin() + (size_t)(100 + 1000 * j) * channels,
                    first.begin() + (size_t)(101 + 1000 * j) * channels);
        Normalize_Map_Gfp(&maps[(size_t)j * channels], channels);
    }
    Map_Array().swap(first);
    Statistics_Setup setup;
    setup.model_maps = &maps;
    setup.n_models = n_models;
    setup.channels = channels;
    setup.sampling_rate = 128.0f;
    setup.file_names = &file_names;
    Microstate_Totals totals;
    totals.occurrences.assign(n_models, 0);
    totals.peak_count.assign(n_models, 0);
    totals.duration_frames.assign(n_models, 0.0);
    totals.covariance.assign((size_t)channels * channels, 0.0);

    std::fflush(stdout);
    auto start = std::chrono::steady_clock::now();
    Run_Statistics_Pass(setup, &totals);
    const double pass_seconds = seconds_since(start);
    auto row_start = std::chrono::steady_clock::now();
    Microstate_Row row;
    Compute_Row_Values(setup, totals, &row);
    const double row_seconds = seconds_since(row_start);
    const double seconds = pass_seconds + row_seconds;
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double values = (double)totals.frame_total * channels;
    std::printf("%d files, %lld frames of %d channels on %d threads: %.3f s (pass %.3f s, row "
                "with Omega %.3f s), %.1f million values a second; Omega %.4f; peak memory "
                "%.1f MB\n",
                (int)file_names.size(), totals.frame_total, channels, Get_Worker_Count(), seconds,
                pass_seconds, row_seconds, values / seconds / 1e6, row.omega.value,
                usage.ru_maxrss / 1024.0);
    if (!dense_folder.empty()) {
        for (const std::string &name : names)
            std::remove(name.c_str());
        rmdir(dense_folder.c_str());
    }
    return 0;
}
