// Benchmark of the loading of EEG text files: ZOBE_M's loader (block reader, files side by
// side) against a character reader that takes every value with getc and strtof, as the suite's
// readers once did, on the same files. Prints the seconds and values a second of each and
// whether both read the same bits.
//
// Usage: load_bench [--threads=N] [folder [list [channels]]]
// By default the benchmark set of the shared test data (bench/bench.lst, 30 channels) with
// every frame kept. Not a test: it only measures.
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_setup.h"
#include "core/textfile.h"
#include "programs/common/listfile.h"
#include "programs/common/parallel.h"
#include "programs/model/eeg_load.h"

namespace {

// Every value of the files, a character at a time.
std::vector<float> read_by_characters(const File_Name_Table &names)
{
    std::vector<float> values;
    std::string token;
    for (const std::string &name : names) {
        FILE *f = Open_Text_File(name.c_str(), "r");
        if (!f)
            continue;
        for (;;) {
            int c = std::getc(f);
            while (c != EOF && std::isspace(c))
                c = std::getc(f);
            if (c == EOF)
                break;
            token.clear();
            while (c != EOF && !std::isspace(c)) {
                token.push_back((char)c);
                c = std::getc(f);
            }
            if (c != EOF)
                std::ungetc(c, f);
            values.push_back(std::strtof(token.c_str(), nullptr));
        }
        std::fclose(f);
    }
    return values;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv)
{
    Bench_Args args;
    if (Take_Bench_Args(argc, argv, "--threads=", &args) != 0)
        return 1;
    const int threads = args.threads;
    const int ch = args.third.empty() ? 30 : std::atoi(args.third.c_str());
    General_Info info;
    File_Name_Table names;
    Read_Bench_List(args.list, &info, &names);

    auto start = std::chrono::steady_clock::now();
    std::vector<float> slow = read_by_characters(names);
    const double slow_seconds = seconds_since(start);

    Set_Worker_Count(1);
    std::vector<float> one(ch);
    start = std::chrono::steady_clock::now();
    int n = Load_Eeg_Frames(names, (int)names.size(), ch, 1, &one);
    const double one_seconds = seconds_since(start);

    Set_Worker_Count(threads);
    std::vector<float> all(ch);
    start = std::chrono::steady_clock::now();
    Load_Eeg_Frames(names, (int)names.size(), ch, 1, &all);
    const double all_seconds = seconds_since(start);

    const double values = (double)n * ch;
    one.resize((size_t)n * ch);
    const bool same = slow.size() == one.size() &&
                      std::memcmp(slow.data(), one.data(), one.size() * sizeof(float)) == 0;
    std::printf("%zu files, %.1f million values\n", names.size(), values / 1e6);
    std::printf("  getc and strtof, one thread:   %.3f s  %6.1f million values/s\n", slow_seconds,
                values / slow_seconds / 1e6);
    std::printf("  block reader, one thread:      %.3f s  %6.1f million values/s  (%.1fx)\n",
                one_seconds, values / one_seconds / 1e6, slow_seconds / one_seconds);
    std::printf("  block reader, %2d threads:      %.3f s  %6.1f million values/s  (%.1fx)\n",
                Get_Worker_Count(), all_seconds, values / all_seconds / 1e6,
                slow_seconds / all_seconds);
    std::printf("  the same bits: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
