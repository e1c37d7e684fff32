// Test support: a writer fault-injected at every byte. A program runs under a file-size limit of
// N bytes for N = 0, 1, 2, ... until it succeeds; every run before must end with status 1 and
// the writer's message, and leave the folder's files byte for byte as they were (no temporary
// beside them). The program's own handling is what is tested: a run starts with SIGXFSZ at its
// default action, so a program that does not ignore it dies of it.
//
// A body that runs the program in the test's process (its driver, or a writer) is computed
// once: it runs in a child up to the first file it opens for writing (core/textfile's write
// seam), and there the child forks one run per limit that only writes, each limited from that
// point on. A built program (built_program) runs whole for every limit. check_file_limits runs
// a built program whole at a few limits, so the program as a user starts it is seen too.
//
// Header only (tests/*.cpp helpers would be linked into every test). Standard output and error
// go to one pipe, which the limit does not hold.
#ifndef ZOBE_TESTS_FAULT_INJECTION_H
#define ZOBE_TESTS_FAULT_INJECTION_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"
#include "core/textfile.h"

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

// The run of a built program ZOBE_BIN_DIR/name with the arguments: a type of its own, so that a
// sweep tells it from a body that runs in the test's process.
struct Built_Program {
    std::string name;
    std::vector<std::string> args;
    void operator()() const
    {
        const std::string path = std::string(ZOBE_BIN_DIR) + "/" + name;
        exec_program(path, args);
    }
};

inline std::function<void()> built_program(const std::string &name,
                                           const std::vector<std::string> &args)
{
    return Built_Program{name, args};
}

// Everything a pipe holds until its writer closes it.
inline std::string read_to_end(int fd)
{
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        all.append(buffer, (size_t)n);
    }
    return all;
}

// The end of a child: its exit status, or 128 + the signal that ended it.
inline int child_status(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Forks a run whose standard input holds input and whose standard output and error go to one
// pipe, with writes limited to limit bytes a file. Returns true in the run (the caller goes on
// as the program); in the parent false, with the run's status and output in *r.
inline bool fork_limited_run(long limit, const std::string &input, Child_Result *r)
{
    int in[2], out[2];
    if (pipe(in) != 0)
        return false;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(CHILD_ALARM_SECONDS);
        signal(SIGPIPE, SIG_DFL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        struct rlimit size = {(rlim_t)limit, (rlim_t)limit};
        setrlimit(RLIMIT_FSIZE, &size);
        return true;
    }
    close(in[0]);
    close(out[1]);
    void (*old)(int) = signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {}
    close(in[1]);
    signal(SIGPIPE, old);
    r->err = read_to_end(out[0]);
    close(out[0]);
    r->status = pid < 0 ? -1 : child_status(pid);
    return false;
}

// Runs body in a forked child in dir under a file-size limit of limit bytes, with SIGXFSZ at
// its default action; standard input gets input. body is expected to end the process
// (returning gives status 99). Returns the status and both output streams together.
inline Child_Result run_with_file_limit(const std::function<void()> &body, const std::string &dir,
                                        long limit, const std::string &input,
                                        const Environment &env)
{
    Child_Result result;
    if (fork_limited_run(limit, input, &result)) {
        signal(SIGXFSZ, SIG_DFL);
        zobe_test::apply_environment(env);
        if (chdir(dir.c_str()) != 0)
            _exit(98);
        body();
        std::fflush(stdout);
        _exit(99);
    }
    return result;
}

// What a run under a limit must leave: the folder as it was before, or with final given (a
// program that replaces several files one after the other), each file as it was or as it ends.
struct Limit_Checks {
    std::string name, dir, message;
    std::map<std::string, std::string> before;
    const std::map<std::string, std::string> *final;
};

// "" when the failed run under limit ended as it must; else what went wrong, with its output.
inline std::string failed_run_faults(const Limit_Checks &c, long limit, const Child_Result &r)
{
    std::ostringstream faults;
    const std::string run = c.name + " under a limit of " + std::to_string(limit) + " bytes: ";
    if (r.status != 1)
        faults << run << "status " << r.status << ", not 1\n";
    if (r.err.find(c.message) == std::string::npos)
        faults << run << "no \"" << c.message << "\"\n";
    const std::map<std::string, std::string> after = folder_files(c.dir);
    for (const auto &f : after) {
        auto old = c.before.find(f.first);
        const bool as_before = old != c.before.end() && old->second == f.second;
        auto end = c.final ? c.final->find(f.first) : after.end();
        const bool as_final = c.final && end != c.final->end() && end->second == f.second;
        if (!as_before && !as_final)
            faults << run << f.first << (old == c.before.end() ? " left behind\n" : " changed\n");
    }
    for (const auto &f : c.before)
        if (!after.count(f.first))
            faults << run << f.first << " gone\n";
    if (!faults.str().empty())
        faults << "its output:\n" << r.err;
    return faults.str();
}

// The size of the largest file that a successful run wrote or grew.
inline long largest_written(const Limit_Checks &c)
{
    size_t largest = 0;
    for (const auto &f : folder_files(c.dir)) {
        auto old = c.before.find(f.first);
        if (old == c.before.end() || old->second != f.second)
            largest = std::max(largest, f.second.size());
    }
    return (long)largest;
}

// The outcome of a sweep: the limit of the first success (-1: none up to the last limit), the
// largest file it wrote, or the faults of the first run that failed wrongly.
struct Sweep_Outcome {
    long success = -1, largest = -1;
    std::string faults;
};

// The sweeping child's part: at the program's first opening of a file for writing, one run
// per limit is forked from there; this child never writes itself.
struct Sweep_Server {
    Limit_Checks checks;
    long max_limit;
    std::string report;  // the file the outcome goes to
};
inline Sweep_Server *sweep_server = nullptr;

inline void serve_sweep()
{
    Set_Write_Open_Seam(nullptr);
    const Sweep_Server &s = *sweep_server;
    // Each run gets what the program has not read yet of its input.
    const std::string rest = read_to_end(0);
    Sweep_Outcome o;
    for (long limit = 0; limit <= s.max_limit; ++limit) {
        // The alarm guards against a run that never ends, not a long sweep: a sweep of a few
        // thousand runs on a busy machine may take longer than one child's alarm.
        alarm(CHILD_ALARM_SECONDS);
        Child_Result r;
        if (fork_limited_run(limit, rest, &r))
            return;  // the run: the program goes on to open the file and write
        if (r.status == 0) {
            o.success = limit;
            o.largest = largest_written(s.checks);
            break;
        }
        o.faults = failed_run_faults(s.checks, limit, r);
        if (!o.faults.empty())
            break;  // one failing limit says it all
    }
    std::ofstream(s.report, std::ios::binary) << o.success << " " << o.largest << "\n" << o.faults;
    _exit(0);
}

inline Sweep_Outcome sweep_from_first_write(const std::function<void()> &body,
                                            const Limit_Checks &checks, const std::string &input,
                                            const Environment &env, long max_limit)
{
    Temp_Dir report;
    Sweep_Server server{checks, max_limit, report / "outcome"};
    Child_Result c = run_in_child(
        [&] {
            signal(SIGXFSZ, SIG_DFL);
            sweep_server = &server;
            Set_Write_Open_Seam(serve_sweep);
            body();
        },
        input, env, checks.dir);
    Sweep_Outcome o;
    std::istringstream text(read_whole_file(server.report));
    if (!(text >> o.success >> o.largest)) {
        o.faults = checks.name + " ended before it opened a file for writing (status " +
                   std::to_string(c.status) +
                   "; a body that starts a built program is given as built_program(...))\n" +
                   c.out + c.err;
        return o;
    }
    text.get();
    o.faults.assign(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
    return o;
}

inline Sweep_Outcome sweep_whole_runs(const std::function<void()> &body, const Limit_Checks &checks,
                                      const std::string &input, const Environment &env,
                                      long max_limit)
{
    Sweep_Outcome o;
    for (long limit = 0; limit <= max_limit; ++limit) {
        Child_Result r = run_with_file_limit(body, checks.dir, limit, input, env);
        if (r.status == 0) {
            o.success = limit;
            o.largest = largest_written(checks);
            break;
        }
        o.faults = failed_run_faults(checks, limit, r);
        if (!o.faults.empty())
            break;
    }
    return o;
}

// Sweeps the limit over every byte from 0 until the program succeeds: every failing run must
// end with status 1 and message in its output and leave the folder as it was (with final, the
// folder after a complete run: each file as it was or as it ends, never anything between).
// Returns the limit of the first success, which is checked to be the size of the largest file
// the run wrote or grew (a run of one byte less failed); -1 when no run up to max_limit
// succeeded. name only labels the failures.
inline long sweep_file_limit(const std::string &name, const std::function<void()> &body,
                             const std::string &dir, const std::string &input,
                             const Environment &env, const std::string &message, long max_limit,
                             const std::map<std::string, std::string> *final = nullptr)
{
    const Limit_Checks checks{name, dir, message, folder_files(dir), final};
    const Sweep_Outcome o = body.target<Built_Program>()
                                ? sweep_whole_runs(body, checks, input, env, max_limit)
                                : sweep_from_first_write(body, checks, input, env, max_limit);
    if (!o.faults.empty()) {
        ADD_FAILURE() << o.faults;
        return -1;
    }
    if (o.success >= 0) {
        EXPECT_EQ(o.largest, o.success) << name << ": the first run that succeeded";
    }
    return o.success;
}

// The program run whole (from its start) under each of the limits, every one too small for
// what it writes: each must fail as in the sweep. For the first, a middle and the last byte
// of a sweep made from the first write.
inline void check_file_limits(const std::string &name, const std::function<void()> &body,
                              const std::string &dir, const std::string &input,
                              const Environment &env, const std::string &message,
                              const std::vector<long> &limits,
                              const std::map<std::string, std::string> *final = nullptr)
{
    const Limit_Checks checks{name, dir, message, folder_files(dir), final};
    for (long limit : limits) {
        const std::string faults =
            failed_run_faults(checks, limit, run_with_file_limit(body, dir, limit, input, env));
        EXPECT_TRUE(faults.empty()) << faults;
    }
}

}  // namespace zobe_test

#endif
