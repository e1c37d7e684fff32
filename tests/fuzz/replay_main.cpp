// Corpus replay: the main of fuzz_<reader>_replay, a harness linked without libFuzzer.
//
// Usage: fuzz_<reader>_replay PATH... Feeds every regular file of each folder (sorted by name)
// and every file named to LLVMFuzzerTestOneInput, each in a buffer of exactly its size as
// libFuzzer does, so the sanitizers see any read past the input. Ends 0 when every input ran;
// 1 when a path cannot be read or no input was found (an empty corpus tests nothing). A fault
// in the harness or the readers ends the process as it would end the fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

bool replay_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<uint8_t[]> input(new uint8_t[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), input.get());
    LLVMFuzzerTestOneInput(input.get(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        std::vector<std::string> files;
        if (fs::is_directory(argv[i], error)) {
            for (const fs::directory_entry &entry : fs::directory_iterator(argv[i], error))
                if (entry.is_regular_file())
                    files.push_back(entry.path().string());
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(argv[i]);
        }
        for (const std::string &file : files) {
            if (!replay_file(file)) {
                std::fprintf(stderr, "cannot read %s\n", file.c_str());
                return 1;
            }
            ++replayed;
        }
    }
    std::fprintf(stderr, "\nreplayed %d inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
