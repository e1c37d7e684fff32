// Work spread over the cores: every index runs once, on the worker numbers promised, and a task
// that throws (out of memory) on any worker, the calling thread or a started one, fails the run;
// the worker threads are started once for the run, only as many as the work has parts, and
// neither an exit nor a fork meets them where it cannot go on.
#include "programs/common/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "core/exits.h"

namespace {

const int WORKERS = 4;

// Fault guarded: a failure on a started worker thread was caught there and lost, so the run
// reported RESULT_OK with a task undone. Each task first waits until every worker holds one
// (or a minute has passed), so the four indices run on four different workers and the one that
// throws is the worker the case names.
TEST(Parallel, AThrowingTaskOnAnyWorkerFailsTheRun)
{
    Set_Worker_Count(WORKERS);
    const int none = -1, every = WORKERS;
    // Fault guarded too: a failure the pool kept failed the next call as well; a call after one
    // that failed is judged by its own tasks alone.
    for (int thrower : {none, 0, 1, none, WORKERS - 1, every, none}) {
        SCOPED_TRACE(thrower);
        std::atomic<int> arrived(0);
        std::vector<std::atomic<int>> runs(WORKERS), worker_of(WORKERS);
        const int result = Run_Parallel(WORKERS, [&](int index, int worker) {
            ++runs[index];
            worker_of[index] = worker;
            ++arrived;
            const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (arrived < WORKERS && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
            if (thrower == every || worker == thrower)
                throw std::bad_alloc();
        });
        EXPECT_EQ(result, thrower == none ? RESULT_OK : RESULT_NO_MEMORY);
        std::vector<int> seen(WORKERS, 0);
        for (int i = 0; i < WORKERS; ++i) {
            EXPECT_EQ(runs[i], 1) << "index " << i;  // the other tasks still ran
            ASSERT_GE(worker_of[i], 0);
            ASSERT_LT(worker_of[i], WORKERS);
            ++seen[worker_of[i]];
        }
        EXPECT_EQ(seen, std::vector<int>(WORKERS, 1));
    }
    Set_Worker_Count(0);
}

// Fault guarded: a call woke every worker the pool kept, beyond its count or its most_workers,
// so a worker could take an index with a number above the work areas its caller had made. The
// pool's threads exist (a call of WORKERS indices started them); each task holds its worker
// until every index of the call is taken or a fifth of a second has passed, so that every
// woken worker takes one: the worker numbers seen stay below the count and most_workers.
TEST(Parallel, ACallWakesNoMoreWorkersThanItMayUse)
{
    Set_Worker_Count(WORKERS);
    Run_Parallel(WORKERS, [](int, int) {});
    const struct {
        int count, most_workers;
    } cases[] = {{WORKERS, 2}, {WORKERS, 3}, {2, WORKERS}, {3, INT_MAX}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " indices, at most " +
                     std::to_string(c.most_workers) + " workers");
        std::atomic<int> taken(0), highest(0);
        Run_Parallel(c.count, c.most_workers, [&](int, int worker) {
            ++taken;
            int seen = highest;
            while (worker > seen && !highest.compare_exchange_weak(seen, worker)) {}
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (taken < c.count && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
        });
        EXPECT_LT(highest, std::min(c.count, c.most_workers));
    }
    Set_Worker_Count(0);
}

// Runs `calls` calls of count indices on at most most_workers workers; returns
// "once=1" when every index of every call ran once and "below=1" when every worker number was
// below both the count and most_workers, then the threads started meanwhile.
std::string spread_calls(int calls, int count, int most_workers)
{
    const long long starts = Count_Worker_Starts();
    int once = 1, below = 1;
    for (int c = 0; c < calls; ++c) {
        std::vector<std::atomic<int>> runs((size_t)count);
        std::atomic<int> above(0);
        Run_Parallel(count, most_workers, [&](int index, int worker) {
            ++runs[(size_t)index];
            if (worker < 0 || worker >= count || worker >= most_workers)
                above = 1;
        });
        for (const std::atomic<int> &r : runs)
            once = once && r == 1;
        below = below && !above;
    }
    return "once=" + std::to_string(once) + " below=" + std::to_string(below) +
           " starts=" + std::to_string(Count_Worker_Starts() - starts) + "\n";
}

// Fault guarded: every call started its threads anew (ZOBE_A: 2,517 thread starts on 20 files,
// one per worker for each iteration of its templates), which on a busy machine made a run on
// every core five times slower than on one. The threads are started once and kept; a call
// starts none where the work has fewer parts than workers, and never uses more workers than
// the call allows. Run in a child forked after this process has started its own threads: the
// child, which has none of them, starts its own.
TEST(Parallel, WorkersAreStartedOnceForTheRunAndOnlyAsManyAsTheWorkHasParts)
{
    Set_Worker_Count(WORKERS);
    spread_calls(3, 16, WORKERS);  // the parent's own threads
    zobe_test::Child_Result r = zobe_test::run_in_child(
        [] {
            std::string lines = spread_calls(1, 1, WORKERS);
            lines += spread_calls(50, 2, WORKERS);
            lines += spread_calls(500, 40, 3);
            lines += spread_calls(500, 40, WORKERS);
            lines += spread_calls(500, 3, WORKERS);
            std::fputs(lines.c_str(), stdout);
            std::fflush(stdout);
            std::exit(0);
        },
        "");
    Set_Worker_Count(0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "once=1 below=1 starts=0\n"
                     "once=1 below=1 starts=1\n"
                     "once=1 below=1 starts=1\n"
                     "once=1 below=1 starts=1\n"
                     "once=1 below=1 starts=0\n");
}

// The workers sleep between calls: an end of the program from the calling thread then, a fatal
// one or a return from main, neither hangs nor crashes (nor leaks, under the sanitizers).
TEST(Parallel, AnExitWhileTheWorkersSleepEndsTheProgram)
{
    const struct {
        const char *what;
        int status;
        std::string err;
    } cases[] = {{"fatal exit", 1, "\a\n\tERROR: Stopped while the workers sleep.\n"},
                 {"return from main", 0, ""}};
    for (const auto &c : cases) {
        zobe_test::Child_Result r = zobe_test::run_in_child(
            [&] {
                Set_Worker_Count(WORKERS);
                spread_calls(20, 16, WORKERS);
                if (c.status == 1)
                    Exit_With_Error("Stopped while the workers sleep");
                std::exit(0);
            },
            "", zobe_test::NO_HALT);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

}  // namespace
