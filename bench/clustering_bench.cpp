// Benchmark of ZOBE_M's clustering: runs the real optimisation (runs until 20 in a row bring no
// improvement, for every number of maps of the list) on a folder holding an input list and its
// EEG files, and prints per number of maps the runs, the assignments (iterations), the seconds
// per run and per iteration, and the multiply-add rate of the hot loops.
//
// Usage: clustering_bench [--channels=N] [folder [list [montage]]]; by default the benchmark set
// of the shared test data (bench/bench.lst, 28,449 GFP peaks of 30 channels, 8 maps).
// --channels=N projects the frames onto N channels by a fixed random mixing, as a stand-in for
// a dense montage. Not a test: it only measures. The random seed is fixed so that two builds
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
#include "programs/common/random.h"
#include "programs/model/clustering.h"
#include "programs/model/eeg_load.h"
#include "programs/model/model_driver.h"

namespace {

std::string default_folder()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../../shared/data/eeglab30/bench";
}

}  // namespace

int main(int argc, char **argv)
{
    int projected = 0;
    if (argc > 1 && std::strncmp(argv[1], "--channels=", 11) == 0) {
        projected = std::atoi(argv[1] + 11);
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
    m.window.assign(3 * file_ch, 0.0f);
    m.n_frames =
        Load_Eeg_Frames(m.names, m.info.total_files, file_ch, 0, &m.frames, m.window.data());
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
    for (int j = 0; j < m.total_maps; ++j)
        Create_Pca(&m.pca_table[j], ch);
    for (int i = 0; i < m.total_maps; ++i)
        m.map_counts[i] = (float)(i + 2);
    m.current_maps.assign((size_t)m.total_maps * ch, 0.0f);
    m.labels.assign(n, 0);
    m.old_labels.assign(n, 0);
    Set_Random_Seed(12345);

    std::printf("%d frames of %d channels, k = 2 ... %d\n", n, ch, m.total_maps);
    std::printf(" k  runs  iterations  s/run     ms/iteration  Gmadd/s  restarts  fallbacks"
                "  best EV %%\n");
    double total_seconds = 0, total_madds = 0;
    for (int k = 2; k <= m.total_maps; ++k) {
        clustering_counters = Clustering_Counters();
        m.best_ev[k - 2] = -100;
        Solution_Search search;
        Start_Solution_Search(&search);
        int runs = 0;
        auto start = std::chrono::steady_clock::now();
        while (Search_Wants_Run(search)) {
            Record_Run_Fit(&search, Run_Current_Clustering(k));
            ++runs;
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const Clustering_Counters &c = clustering_counters;
        std::printf("%2d  %4d  %10lld  %7.4f  %12.4f  %7.2f  %8lld  %9lld  %8.2f\n", k, runs,
                    c.iterations, seconds / runs, 1000 * seconds / c.iterations,
                    c.multiply_adds / seconds / 1e9, c.restarts, c.fallbacks, m.best_ev[k - 2]);
        total_seconds += seconds;
        total_madds += c.multiply_adds;
    }
    std::printf("total %.2f s, %.2f Gmadd/s\n", total_seconds, total_madds / total_seconds / 1e9);
    return 0;
}
