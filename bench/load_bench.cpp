// Benchmark of the loading of EEG text files: ZOBE_M's loader (block reader, files side by
// side), with -a and without, against a character reader that takes every value with getc and
// strtof, as the suite's readers once did, on the same files. Prints the seconds (on the clock
// and of processor time, all threads together) and values a second of each, and whether the
// loader kept the same bits: every frame with -a, and without it the frames at the strict
// local GFP maxima within each file of the character reader's values.
//
// Usage: load_bench [--threads=N] [folder [list [channels]]]
// By default the benchmark set of the shared test data (bench/bench.lst, 30 channels). Each
// loading runs once, as in a run of zobe_m. Not a test: it only measures.
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_setup.h"
#include "core/mapstats.h"
#include "core/textfile.h"
#include "programs/common/listfile.h"
#include "programs/common/parallel.h"
#include "programs/common/recording.h"
#include "programs/model/eeg_load.h"

namespace {

// Every value of a file, a character at a time.
std::vector<float> read_by_characters(const std::string &name)
{
    std::vector<float> values;
    std::string token;
    FILE *f = Open_Text_File(name.c_str(), "r");
    if (!f)
        return values;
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
    return values;
}

// The frames the loader must keep of one file's values: all, or the GFP peaks.
void append_wanted(const std::vector<float> &values, int ch, int all_frames,
                   std::vector<float> *wanted)
{
    const long long frames = (long long)(values.size() / (size_t)ch);
    if (all_frames) {
        wanted->insert(wanted->end(), values.begin(), values.begin() + frames * ch);
        return;
    }
    std::vector<float> gfp((size_t)frames);
    for (long long t = 0; t < frames; ++t)
        gfp[(size_t)t] = Compute_Global_Field_Power(values.data() + t * ch, ch);
    for (long long t = 1; t + 1 < frames; ++t)
        if (Is_Gfp_Peak(gfp.data(), t))
            wanted->insert(wanted->end(), values.begin() + t * ch, values.begin() + (t + 1) * ch);
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of the process so far, every thread's, user and system.
double processor_seconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
           (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

struct Load_Time {
    double seconds = 0, processor = 0;
    bool same = false;
};

// One loading of the files on `threads` workers, compared with the frames wanted.
Load_Time time_loading(const File_Name_Table &names, int ch, int all_frames, int threads,
                       const std::vector<float> &wanted)
{
    Set_Worker_Count(threads);
    std::vector<float> frames((size_t)ch);
    Load_Time t;
    const double processor = processor_seconds();
    const auto start = std::chrono::steady_clock::now();
    const int n = Load_Eeg_Frames(names, (int)names.size(), ch, all_frames, &frames);
    t.seconds = seconds_since(start);
    t.processor = processor_seconds() - processor;
    t.same = (size_t)n * ch == wanted.size() &&
             std::memcmp(frames.data(), wanted.data(), wanted.size() * sizeof(float)) == 0;
    return t;
}

void print_loading(const char *what, int threads, const Load_Time &t, double values,
                   double slow_seconds)
{
    std::printf("  %-4s %2d thread%s  %.3f s, %.3f s of processor  %6.1f million values per "
                "processor second  (%.1fx)\n",
                what, threads, threads == 1 ? ": " : "s:", t.seconds, t.processor,
                values / t.processor / 1e6, slow_seconds / t.seconds);
}

}  // namespace

int main(int argc, char **argv)
{
    Bench_Args args;
    if (Take_Bench_Args(argc, argv, "--threads=", &args) != 0)
        return 1;
    const int ch = args.third.empty() ? 30 : std::atoi(args.third.c_str());
    General_Info info;
    File_Name_Table names;
    Read_Bench_List(args.list, &info, &names);

    std::vector<float> every, peaks;
    double values = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string &name : names) {
        const std::vector<float> file = read_by_characters(name);
        values += (double)file.size();
        append_wanted(file, ch, 1, &every);
        append_wanted(file, ch, 0, &peaks);
    }
    const double slow_seconds = seconds_since(start);

    Set_Worker_Count(args.threads);
    const int threads = Get_Worker_Count();
    const Load_Time all_one = time_loading(names, ch, 1, 1, every);
    const Load_Time all_many = time_loading(names, ch, 1, threads, every);
    const Load_Time peaks_one = time_loading(names, ch, 0, 1, peaks);
    const Load_Time peaks_many = time_loading(names, ch, 0, threads, peaks);

    std::printf("%zu files, %.1f million values, %.1f million kept with -a, %.1f million "
                "without\n",
                names.size(), values / 1e6, (double)every.size() / 1e6, (double)peaks.size() / 1e6);
    std::printf("  getc and strtof, one thread:  %.3f s  %6.1f million values a second\n",
                slow_seconds, values / slow_seconds / 1e6);
    print_loading("-a", 1, all_one, values, slow_seconds);
    print_loading("-a", threads, all_many, values, slow_seconds);
    print_loading("", 1, peaks_one, values, slow_seconds);
    print_loading("", threads, peaks_many, values, slow_seconds);
    const bool same = all_one.same && all_many.same && peaks_one.same && peaks_many.same;
    std::printf("  the same bits: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
