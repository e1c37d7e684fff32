// Fuzz support: what every harness in tests/fuzz shares.
//
// A harness defines LLVMFuzzerTestOneInput and is linked either with libFuzzer (fuzz_<reader>,
// clang, ZOBE_FUZZ=ON) or with replay_main.cpp (fuzz_<reader>_replay, any compiler, one CTest
// test that feeds it its corpus). The readers end the program on bad input; the harness sets
// the exit seam of core/system, so such an end runs the exit cleanups and then throws
// Program_End back to the harness, which goes on with the next input. The input reaches
// the readers as a memory file whose path opens like any file on disk. Header only: each
// harness links a different part of the suite. A broken contract traps (__builtin_trap).
#ifndef ZOBE_TESTS_FUZZ_FUZZ_SUPPORT_H
#define ZOBE_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "core/console.h"
#include "core/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace zobe_fuzz {

// A program end caught by the harness: the status the program would have exited with.
struct Program_End {
    int code;
};

[[noreturn]] inline void throw_program_end(int code)
{
    throw Program_End{code};
}

// Called first for every input. Once: no HALT wait and no window (a fatal end never waits for
// a key), program ends come back to the harness. Every input: no keys at all (a key read ends
// the program at once instead of reading the fuzzer's standard input).
inline void start_input()
{
    static const bool prepared = [] {
        unsetenv("HALT");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        Set_Exit_Seam(throw_program_end);
        return true;
    }();
    (void)prepared;
    Set_Key_Script("");
}

// Runs body; returns the status of a program end inside it, or -1 when body returned.
template <class Body>
int run_to_end(Body body)
{
    try {
        body();
    } catch (const Program_End &end) {
        return end.code;
    }
    return -1;
}

// The path of a memory file holding bytes[0 ... size); slot tells apart the files one input
// needs at the same time. The path stays the same for the process; its content is the last
// input's.
inline const char *input_path(const uint8_t *bytes, size_t size, int slot = 0)
{
    enum { SLOTS = 4 };
    static int fds[SLOTS] = {-1, -1, -1, -1};
    static std::string paths[SLOTS];
    if (slot < 0 || slot >= SLOTS)
        __builtin_trap();
    if (fds[slot] < 0) {
        fds[slot] = memfd_create("zobe_fuzz_input", 0);
        if (fds[slot] < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        paths[slot] = "/proc/self/fd/" + std::to_string(fds[slot]);
    }
    if (ftruncate(fds[slot], 0) != 0)
        std::abort();
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fds[slot], bytes + done, size - done, (off_t)done);
        if (n <= 0)
            std::abort();
        done += (size_t)n;
    }
    return paths[slot].c_str();
}

inline void expect(bool holds)
{
    if (!holds)
        __builtin_trap();
}

}  // namespace zobe_fuzz

#endif
