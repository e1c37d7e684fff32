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

#include "core/textfile.h"
#include "programs/common/listfile.h"
#include "programs/common/parallel.h"
#include "programs/model/eeg_load.h"

namespace {

const List_Texts BENCH_TEXTS = {"Cannot find %s in %s", "Cannot read //GENERAL in %s",
                                "Cannot allocate filenames of %s"};

std::string default_folder()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../../shared/data/eeglab30/bench";
}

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
    int threads = 0;
    for (;;) {
        if (argc > 1 && std::strncmp(argv[1], "--threads=", 10) == 0)
            threads = std::atoi(argv[1] + 10);
        else
            break;
        --argc;
        ++argv;
    }
    std::string folder = argc > 1 ? argv[1] : default_folder();
    std::string list = argc > 2 ? argv[2] : "bench.lst";
    const int ch = argc > 3 ? std::atoi(argv[3]) : 30;
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "cannot enter %s\n", folder.c_str());
        return 1;
    }
    General_Info info;
    Read_General(list.c_str(), &info, BENCH_TEXTS);
    File_Name_Table names;
    Read_File_Names(list.c_str(), info.total_files, &names, BENCH_TEXTS);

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
