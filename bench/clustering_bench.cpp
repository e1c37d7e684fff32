// Benchmark of ZOBE_M's clustering: runs the real optimisation (runs until 20 in a row bring no
// improvement, for every number of maps of the list, on every thread as the program does) on a
// folder holding an input list and its EEG files, and prints per number of maps the runs taken
// and made, the assignments (iterations), the wait for them and the thread time they took, then
// the multiply-add rate (a thread's over the time the threads ran) against one core's peak
// (multiply-adds on registers only) and the peak memory.
//
// Usage: clustering_bench [--channels=N] [--threads=N] [--scale=N] [--all-frames]
//                         [folder [list [montage]]]
// By default the benchmark set of the shared test data (bench/bench.lst, 28,449 GFP peaks of 30
// channels, 8 maps). --channels=N projects the frames onto N channels by a fixed random mixing,
// as a stand-in for a dense montage; --threads=N runs on N threads (default: every core);
// --scale=N clusters N slightly scaled copies of the frames (a scale study); --all-frames keeps
// every frame (the program's -a). Not a test: it only measures. The random seed is fixed so
// that two builds do the same work.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_setup.h"
#include "core/montage.h"
#include "core/pca.h"
#include "core/system.h"
#include "programs/common/listfile.h"
#include "programs/common/parallel.h"
#include "programs/common/random.h"
#include "programs/model/clustering.h"
#include "programs/model/clustering_internal.h"
#include "programs/model/eeg_load.h"
#include "programs/model/model_driver.h"
#include "programs/model/run_pool.h"

namespace {

// What the runs of one number of maps cost, summed over the threads that made them.
struct Solution_Cost {
    std::atomic<int> runs{0};
    std::atomic<long long> iterations{0};
    std::atomic<long long> cpu_ns{0};
};
Solution_Cost costs[MAX_MAPS + 1];

long long thread_cpu_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The program's run, with its cost noted.
void measured_run(int k, int run, int worker, Run_Outcome *out)
{
    const long long start = thread_cpu_ns();
    Run_Current_Clustering(k, run, worker, out);
    costs[k].cpu_ns += thread_cpu_ns() - start;
    costs[k].iterations += (long long)out->marks.size();
    ++costs[k].runs;
}

// The multiply-add rate one core reaches with the widest vectors the kernels use: the peak the
// kernels are measured against. Sixteen independent chains of multiply-adds hide their latency,
// and the empty asm holds every accumulator in a register each round (a loop that kept them
// in memory would wait on its own stores and loads and measure a third of the peak).
#if defined(__x86_64__)
__attribute__((target("arch=x86-64-v4"))) double peak_rate_v4()
{
    typedef float V __attribute__((vector_size(64)));
    V x = {}, y = {};
    for (int i = 0; i < 16; ++i) {
        x[i] = 1.0f - 1e-7f * (i + 1);  // below 1: every chain settles at a normal number
        y[i] = 1e-7f;
    }
    V a0 = x + 0.0f, a1 = x + 1.0f, a2 = x + 2.0f, a3 = x + 3.0f, a4 = x + 4.0f, a5 = x + 5.0f,
      a6 = x + 6.0f, a7 = x + 7.0f, a8 = x + 8.0f, a9 = x + 9.0f, a10 = x + 10.0f, a11 = x + 11.0f,
      a12 = x + 12.0f, a13 = x + 13.0f, a14 = x + 14.0f, a15 = x + 15.0f;
    const long long rounds = 10000000;
    const long long start = thread_cpu_ns();
    for (long long r = 0; r < rounds; ++r) {
        a0 = a0 * x + y;
        a1 = a1 * x + y;
        a2 = a2 * x + y;
        a3 = a3 * x + y;
        a4 = a4 * x + y;
        a5 = a5 * x + y;
        a6 = a6 * x + y;
        a7 = a7 * x + y;
        a8 = a8 * x + y;
        a9 = a9 * x + y;
        a10 = a10 * x + y;
        a11 = a11 * x + y;
        a12 = a12 * x + y;
        a13 = a13 * x + y;
        a14 = a14 * x + y;
        a15 = a15 * x + y;
        __asm__ volatile(""
                         : "+v"(a0), "+v"(a1), "+v"(a2), "+v"(a3), "+v"(a4), "+v"(a5), "+v"(a6),
                           "+v"(a7));
        __asm__ volatile(""
                         : "+v"(a8), "+v"(a9), "+v"(a10), "+v"(a11), "+v"(a12), "+v"(a13),
                           "+v"(a14), "+v"(a15));
    }
    const double seconds = (thread_cpu_ns() - start) / 1e9;
    const V sum =
        a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13 + a14 + a15;
    if (sum[0] == 12345.0f)
        std::printf(" ");
    return rounds * 16.0 * 16.0 / seconds;
}
#endif

double peak_rate()
{
#if defined(__x86_64__)
    // The best of a few short tries, each over the thread's own time: a busy machine can slow
    // a try down but never speed one up.
    if (clustering_kernels::Best_Kernel_Level() >= clustering_kernels::KERNEL_AVX512) {
        double best = 0;
        for (int attempt = 0; attempt < 5; ++attempt)
            best = std::max(best, peak_rate_v4());
        return best;
    }
#endif
    return 0;  // not measured
}

// Adds copies - 1 copies of the frames, each value scaled by a small fixed factor of its copy,
// so that a scale study has proportionally more frames of the same kind.
void replicate_frames(std::vector<float> *frames, int n, int ch, int copies)
{
    frames->resize((size_t)n * ch * copies);
    for (int c = 1; c < copies; ++c)
        for (size_t i = 0; i < (size_t)n * ch; ++i)
            (*frames)[(size_t)c * n * ch + i] =
                (*frames)[i] * (1.0f + 1e-3f * (float)((c * 7 + i) % 13));
}

}  // namespace

int main(int argc, char **argv)
{
    Bench_Args args;
    if (Take_Bench_Args(argc, argv, "--channels= --threads= --scale= --all-frames", &args) != 0)
        return 1;
    const int projected = args.channels, threads = args.threads, copies = args.copies;
    const int all_frames = args.all_frames;
    const std::string montage_path = Bench_Montage(args), list = args.list;
    Model_State &m = model_state;
    if (Read_Montage(montage_path.c_str(), &m.montage) != 0) {
        std::fprintf(stderr, "cannot read montage %s\n", montage_path.c_str());
        return 1;
    }
    Set_Worker_Count(threads);
    const int file_ch = m.montage.channels;
    Read_Bench_List(list, &m.info, &m.names);
    m.total_maps = m.info.total_maps;
    m.frames.assign(file_ch, 0.0f);
    auto load_start = std::chrono::steady_clock::now();
    int n = Load_Eeg_Frames(m.names, m.info.total_files, file_ch, all_frames, &m.frames);
    double load_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - load_start).count();
    if (copies > 1) {
        replicate_frames(&m.frames, n, file_ch, copies);
        n *= copies;
    }
    int ch = file_ch;
    if (projected > 0) {
        std::mt19937 rng(1);
        std::normal_distribution<float> normal;
        std::vector<float> mixing((size_t)projected * file_ch);
        for (float &v : mixing)
            v = normal(rng);
        std::vector<float> dense((size_t)n * projected);
        for (int t = 0; t < n; ++t)
            for (int p = 0; p < projected; ++p) {
                float sum = 0;
                for (int c = 0; c < file_ch; ++c)
                    sum += mixing[(size_t)p * file_ch + c] * m.frames[(size_t)t * file_ch + c];
                dense[(size_t)t * projected + p] = sum;
            }
        m.frames.swap(dense);
        ch = projected;
        m.montage.channels = ch;  // the runs take the channel count from the montage
    }
    m.mean_gfp = Compute_Mean_Gfp(m.frames.data(), n, ch);
    for (int i = 0; i < m.total_maps; ++i)
        m.map_counts[i] = (float)(i + 2);
    m.store.assign((size_t)Store_Map_Count(m.total_maps) * ch, 0.0f);
    m.n_frames = n;
    Prepare_Run_Workers();
    Set_Random_Seed(12345);
    m.run_seed = (unsigned)Random_Int();
    const int workers = (int)m.workers.size();
    const double peak = peak_rate();

    std::printf("%d frames of %d channels%s, k = 2 ... %d, %d threads; files loaded in %.3f s\n", n,
                ch, all_frames ? " (all frames)" : " (GFP peaks)", m.total_maps, workers,
                load_seconds);
    std::printf(" k  runs  made  iterations  wait s  thread s  ms/iteration  best EV %%\n");
    // The runs of all numbers of maps are made ahead on every thread, as in the program, so the
    // wait for a number of maps is the time its runs took after the one before had been taken.
    Reset_Clustering_Counters();
    auto start = std::chrono::steady_clock::now(), last = start;
    Start_Run_Pool(2, m.total_maps, measured_run, workers);
    for (int k = 2; k <= m.total_maps; ++k) {
        int runs = Optimise_Solution(k, measured_run);
        auto now = std::chrono::steady_clock::now();
        double wait = std::chrono::duration<double>(now - last).count();
        last = now;
        const double thread_seconds = costs[k].cpu_ns / 1e9;
        std::printf("%2d  %4d  %4d  %10lld  %6.3f  %8.3f  %12.4f  %8.2f\n", k, runs,
                    costs[k].runs.load(), costs[k].iterations.load(), wait, thread_seconds,
                    1000 * thread_seconds / std::max(1LL, costs[k].iterations.load()),
                    m.best_ev[k - 2]);
    }
    Stop_Run_Pool();
    const double total = std::chrono::duration<double>(last - start).count();
    const Clustering_Counters c = Get_Clustering_Counters();
    const double rate = c.multiply_adds / total;
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // A thread's rate over the time the threads ran, so that other load on the machine does
    // not lower it.
    double thread_seconds = 0;
    for (int k = 2; k <= m.total_maps; ++k)
        thread_seconds += costs[k].cpu_ns / 1e9;
    const double thread_rate = c.multiply_adds / std::max(thread_seconds, 1e-9);
    std::printf("total %.2f s: %.2f Gmadd/s on %d threads (%.2f a thread", total, rate / 1e9,
                workers, thread_rate / 1e9);
    if (peak > 0)
        std::printf(", %.0f %% of one core's peak of %.1f Gmadd/s", 100 * thread_rate / peak,
                    peak / 1e9);
    std::printf("), %lld restarts, %lld fallbacks; peak memory %.1f MB\n", c.restarts, c.fallbacks,
                usage.ru_maxrss / 1024.0);
    return 0;
}
