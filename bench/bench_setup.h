// What the benchmarks that run on a folder of EEG files share: their options, the folder they
// enter and the list they read. Header only: each benchmark is one source file.
#ifndef ZOBE_BENCH_BENCH_SETUP_H
#define ZOBE_BENCH_BENCH_SETUP_H

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "programs/common/listfile.h"

struct Bench_Args {
    int threads = 0;     // --threads=N (0: every core)
    int copies = 1;      // --scale=N
    int channels = 0;    // --channels=N (0: the files' own)
    int frames = 0;      // --frames=N: frames taken of each file (0: all)
    int all_frames = 0;  // --all-frames
    std::string folder;  // first word: the folder of the list (default: the shared benchmark set)
    std::string list;    // second: the input list in it
    std::string third;   // third: the benchmark's own (a montage, a channel count), or empty
};

// The folder of the benchmark set of the shared test data, beside the repository.
inline std::string Default_Bench_Folder()
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../../shared/data/eeglab30/bench";
}

// Takes the leading options named in accepted (e.g. "--threads= --scale="), then up to three
// words, and enters the folder. An option the benchmark does not take stops the options, as any
// other word does. Returns 0, or 1 with a message when the folder cannot be entered.
inline int Take_Bench_Args(int argc, char **argv, const char *accepted, Bench_Args *a)
{
    auto takes = [&](const char *option) {
        return std::strstr(accepted, option) &&
               std::strncmp(argv[1], option, std::strlen(option)) == 0;
    };
    for (; argc > 1; --argc, ++argv) {
        if (takes("--threads="))
            a->threads = std::atoi(argv[1] + 10);
        else if (takes("--scale="))
            a->copies = std::max(1, std::atoi(argv[1] + 8));
        else if (takes("--channels="))
            a->channels = std::atoi(argv[1] + 11);
        else if (takes("--frames="))
            a->frames = std::max(0, std::atoi(argv[1] + 9));
        else if (takes("--all-frames") && std::strcmp(argv[1], "--all-frames") == 0)
            a->all_frames = 1;
        else
            break;
    }
    a->folder = argc > 1 ? argv[1] : Default_Bench_Folder();
    a->list = argc > 2 ? argv[2] : "bench.lst";
    a->third = argc > 3 ? argv[3] : "";
    if (chdir(a->folder.c_str()) != 0) {
        std::fprintf(stderr, "cannot enter %s\n", a->folder.c_str());
        return 1;
    }
    return 0;
}

// The montage of the shared benchmark set, unless the third word names one.
inline std::string Bench_Montage(const Bench_Args &a)
{
    return a.third.empty() ? a.folder + "/../eeglab30.loc" : a.third;
}

const List_Texts BENCH_TEXTS = {"Cannot find %s in %s", "Cannot read //GENERAL in %s",
                                "Cannot allocate filenames of %s"};

// The list's //GENERAL and names; the list readers end the benchmark on a fault.
inline void Read_Bench_List(const std::string &list, General_Info *info, File_Name_Table *names)
{
    Read_General(list.c_str(), info, BENCH_TEXTS);
    Read_File_Names(list.c_str(), info->total_files, names, BENCH_TEXTS);
}

#endif
