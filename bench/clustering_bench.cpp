// Benchmark of ZOBE_M's clustering: runs the real optimisation (runs until 20 in a row bring no
// improvement, for every number of maps of the list) on a folder holding an input list and its
// EEG files, and prints per number of maps the runs, the assignments (iterations), the seconds
// per run and per iteration, and the multiply-add rate of the hot loops.
//
// Usage: clustering_bench [--channels=N] [--threads=N] [folder [list [montage]]]; by default the
// benchmark set of the shared test data (bench/bench.lst, 28,449 GFP peaks of 30 channels, 8
// maps). --channels=N projects the frames onto N channels by a fixed random mixing, as a
// stand-in for a dense montage; --threads=N runs on N threads (default: every core). Not a test: it only measures. The random seed is fixed so that two builds
// do the same work.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/montage.h"
#include "core/pca.h"
#include "core/system.h"
#include "programs/common/listfile.h"
#include "programs/common/mapfit.h"
#include "programs/common/parallel.h"
#include "programs/common/random.h"
#include "programs/model/clustering.h"
#include "programs/model/eeg_load.h"
#include "programs/model/model_driver.h"
#include "programs/model/run_pool.h"

namespace {

std::string default_folder()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../../shared/data/eeglab30/bench";
}

}  // namespace

int main(int argc, char **argv)
{
    int projected = 0, threads = 0;
    for (;;) {
        if (argc > 1 && std::strncmp(argv[1], "--channels=", 11) == 0)
            projected = std::atoi(argv[1] + 11);
        else if (argc > 1 && std::strncmp(argv[1], "--threads=", 10) == 0)
            threads = std::atoi(argv[1] + 10);
        else
            break;
        --argc;
        ++argv;
    }
    std::string folder = argc > 1 ? argv[1] : default_folder();
    std::string list = argc > 2 ? argv[2] : "bench.lst";
    std::string montage_path = argc > 3 ? argv[3] : folder + "/../eeglab30.loc";
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "cannot enter %s\n", folder.c_str());
        return 1;
    }
    Model_State &m = model_state;
    if (Read_Montage(montage_path.c_str(), &m.montage) != 0) {
        std::fprintf(stderr, "cannot read montage %s\n", montage_path.c_str());
        return 1;
    }
    const int file_ch = m.montage.channels;
    Read_General(list.c_str(), &m.info, MODEL_LIST_TEXTS);
    Read_File_Names(list.c_str(), m.info.total_files, &m.names, MODEL_LIST_TEXTS);
    m.total_maps = m.info.total_maps;
    m.frames.assign(file_ch, 0.0f);
    m.n_frames = Load_Eeg_Frames(m.names, m.info.total_files, file_ch, 0, &m.frames);
    const int n = m.n_frames;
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
    float sum = 0;
    for (int t = 0; t < n; ++t)
        sum += Compute_Map_Fit(&m.frames[(size_t)t * ch], &m.frames[(size_t)t * ch], ch);
    m.mean_gfp = sum / ((float)ch * n);
    for (int i = 0; i < m.total_maps; ++i)
        m.map_counts[i] = (float)(i + 2);
    m.store.assign((size_t)Store_Map_Count(m.total_maps) * ch, 0.0f);
    m.n_frames = n;
    Set_Worker_Count(threads);
    Prepare_Run_Workers();
    Set_Random_Seed(12345);
    m.run_seed = (unsigned)Random_Int();

    std::printf("%d frames of %d channels, k = 2 ... %d, %d threads\n", n, ch, m.total_maps,
                (int)m.workers.size());
    std::printf(" k  runs  s/k      best EV %%\n");
    // The runs of all numbers of maps are made ahead on every thread, as in the program, so the
    // time of a number of maps is the wait for its runs after the one before.
    Reset_Clustering_Counters();
    Clustering_Counters before = Get_Clustering_Counters();
    auto start = std::chrono::steady_clock::now(), last = start;
    Start_Run_Pool(2, m.total_maps, Run_Current_Clustering, (int)m.workers.size());
    for (int k = 2; k <= m.total_maps; ++k) {
        int runs = Optimise_Solution(k, Run_Current_Clustering);
        auto now = std::chrono::steady_clock::now();
        double seconds = std::chrono::duration<double>(now - last).count();
        last = now;
        std::printf("%2d  %4d  %7.4f  %8.2f\n", k, runs, seconds, m.best_ev[k - 2]);
    }
    Stop_Run_Pool();
    double total = std::chrono::duration<double>(last - start).count();
    const Clustering_Counters c = Get_Clustering_Counters();
    std::printf("total %.2f s: %lld iterations (%.4f ms each on one thread), %.2f Gmadd/s, "
                "%lld restarts, %lld fallbacks\n",
                total, c.iterations - before.iterations,
                1000 * total * (int)m.workers.size() / (double)(c.iterations - before.iterations),
                c.multiply_adds / total / 1e9, c.restarts, c.fallbacks);
    return 0;
}
