// Benchmark of ZOBE_A's template computation: the common templates of 100 synthetic model-map
// files of 30 channels for every solution size 2 ... 8, as the driver computes them (maps
// scaled to unit length, 20 starts in a row without improvement). Prints per solution size the
// seconds, the starts, the iterations (each one matching of every file and one decomposition
// per template), the seconds per iteration and the starts that reached the iteration cap.
//
// Usage: arrange_bench [files [nmax]]. The files are made in memory: solution n of a file holds
// n of 8 fixed random maps in a shuffled order with random signs and noise, the same for every
// run (fixed seeds). Not a test: it only measures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

#include "core/pca.h"
#include "programs/arrange/templates.h"
#include "programs/common/random.h"

namespace {

const int CHANNELS = 30;
const float NOISE = 0.3f;  // per value, against maps of unit GFP: files agree only roughly

// The n maps of every file's solution n, each scaled to unit length.
std::vector<float> make_solution(const std::vector<float> &known, int files, int n,
                                 std::mt19937 *random)
{
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> maps;
    maps.reserve((size_t)files * n * CHANNELS);
    std::vector<int> order(n);
    for (int f = 0; f < files; ++f) {
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), *random);
        for (int k = 0; k < n; ++k) {
            const float sign = (*random)() % 2 ? -1.0f : 1.0f;
            for (int c = 0; c < CHANNELS; ++c)
                maps.push_back(sign * known[(size_t)order[k] * CHANNELS + c] +
                               NOISE * normal(*random));
            Normalize_Map_Length(&maps[maps.size() - CHANNELS], CHANNELS);
        }
    }
    return maps;
}

}  // namespace

int main(int argc, char **argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 100;
    const int nmax = argc > 2 ? std::atoi(argv[2]) : 8;
    if (files < 1 || nmax < 2 || nmax > 9) {
        std::fprintf(stderr, "usage: arrange_bench [files >= 1 [nmax 2 ... 9]]\n");
        return 1;
    }
    std::mt19937 random(1234);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> known((size_t)nmax * CHANNELS);
    for (float &v : known)
        v = normal(random);

    Pca_State pca;
    if (!Create_Pca(&pca, CHANNELS))
        return 1;
    std::vector<float> trial((size_t)nmax * CHANNELS), best((size_t)nmax * CHANNELS);
    Template_Setup setup;
    setup.pca = &pca;
    setup.trial_templates = trial.data();
    Set_Random_Seed(42);

    std::printf("template computation: %d files, %d channels, solutions 2 ... %d\n", files,
                CHANNELS, nmax);
    std::printf("%4s %10s %7s %11s %14s %7s\n", "n", "seconds", "starts", "iterations",
                "ms/iteration", "capped");
    double total = 0;
    for (int n = 2; n <= nmax; ++n) {
        std::vector<float> maps = make_solution(known, files, n, &random);
        auto start = std::chrono::steady_clock::now();
        Template_Result r =
            Compute_Template_Maps(setup, maps.data(), best.data(), files, CHANNELS, n);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total += seconds;
        std::printf("%4d %10.3f %7d %11lld %14.3f %7d\n", n, seconds, r.starts, r.iterations,
                    1000.0 * seconds / (double)std::max(1LL, r.iterations), r.capped_starts);
    }
    std::printf("total %.3f s\n", total);
    return 0;
}
