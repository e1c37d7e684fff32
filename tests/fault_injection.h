// Test support: a writer fault-injected at every byte. A program (built, or its driver called
// in the child) runs in a child under a file-size limit of N bytes for N = 0, 1, 2, ... until it
// succeeds; every run before must end
// with status 1 and the writer's message, and leave the folder's files byte for byte as they
// were (no temporary beside them). The program's own handling is what is tested: the child
// keeps SIGXFSZ at its default action, so a program that does not ignore it dies of it.
//
// Header only (tests/*.cpp helpers would be linked into every test). Standard output and error
// go to one pipe, which the limit does not hold.
#ifndef ZOBE_TESTS_FAULT_INJECTION_H
#define ZOBE_TESTS_FAULT_INJECTION_H

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"

namespace zobe_test {

// Every file of the folder (hidden ones too) with its bytes.
inline std::map<std::string, std::string> folder_files(const std::string &dir)
{
    std::map<std::string, std::string> files;
    for (auto &e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file())
            files[e.path().filename().string()] = read_whole_file(e.path().string());
    return files;
}

// Runs body in a forked child in dir under a file-size limit of limit bytes; standard input
// gets input. body is expected to end the process (returning gives status 99). Returns the
// status and both output streams together.
inline Child_Result run_with_file_limit(const std::function<void()> &body, const std::string &dir,
                                        long limit, const std::string &input,
                                        const Environment &env)
{
    Child_Result result;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return result;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        for (const auto &e : env) {
            if (e.second.empty())
                unsetenv(e.first.c_str());
            else
                setenv(e.first.c_str(), e.second.c_str(), 1);
        }
        if (chdir(dir.c_str()) != 0)
            _exit(98);
        struct rlimit r = {(rlim_t)limit, (rlim_t)limit};
        setrlimit(RLIMIT_FSIZE, &r);
        body();
        fflush(stdout);
        _exit(99);
    }
    close(in[0]);
    close(out[1]);
    void (*old)(int) = signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {}
    close(in[1]);
    signal(SIGPIPE, old);
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        result.err.append(buffer, (size_t)n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// A body that runs the built program ZOBE_BIN_DIR/name with the arguments.
inline std::function<void()> built_program(const std::string &name,
                                           const std::vector<std::string> &args)
{
    return [name, args] {
        const std::string path = std::string(ZOBE_BIN_DIR) + "/" + name;
        std::vector<char *> argv = {const_cast<char *>(path.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(97);
    };
}

// Sweeps the limit over every byte from 0 until the program succeeds: every failing run must
// end with status 1 and message in its output and leave the folder as it was. A program that
// replaces several files one after the other passes final, the folder after a complete run:
// then each file must be as it was or as it ends, never anything between. Returns the limit
// of the first success, which is checked to be the size of the largest file the run wrote or
// grew (a run of one byte less failed); -1 when no run up to max_limit succeeded.
// name only labels the failures.
inline long sweep_file_limit(const std::string &name, const std::function<void()> &body,
                             const std::string &dir, const std::string &input,
                             const Environment &env, const std::string &message, long max_limit,
                             const std::map<std::string, std::string> *final = nullptr)
{
    const std::map<std::string, std::string> before = folder_files(dir);
    for (long limit = 0; limit <= max_limit; ++limit) {
        Child_Result r = run_with_file_limit(body, dir, limit, input, env);
        if (r.status == 0) {
            size_t largest = 0;
            for (const auto &f : folder_files(dir)) {
                auto old = before.find(f.first);
                if (old == before.end() || old->second != f.second)
                    largest = std::max(largest, f.second.size());
            }
            EXPECT_EQ((long)largest, limit) << name << ": the first run that succeeded";
            return limit;
        }
        EXPECT_EQ(r.status, 1) << name << " under a limit of " << limit << " bytes\n" << r.err;
        EXPECT_NE(r.err.find(message), std::string::npos)
            << name << " under a limit of " << limit << " bytes\n"
            << r.err;
        const std::map<std::string, std::string> after = folder_files(dir);
        if (!final) {
            EXPECT_EQ(after, before) << name << " under a limit of " << limit;
        } else {
            EXPECT_EQ(after.size(), before.size()) << name << ": a file left or gone at " << limit;
            for (const auto &f : after) {
                auto old = before.find(f.first), end = final->find(f.first);
                const bool as_before = old != before.end() && old->second == f.second;
                const bool as_final = end != final->end() && end->second == f.second;
                EXPECT_TRUE(as_before || as_final) << f.first << " under a limit of " << limit;
            }
        }
        if (::testing::Test::HasFailure())
            return -1;  // one failing limit says it all
    }
    return -1;
}

}  // namespace zobe_test

#endif
