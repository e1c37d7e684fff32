// Work spread over the cores: every index runs once, on the worker numbers promised, and a task
// that throws (out of memory) on any worker, the calling thread or a started one, fails the run.
#include "programs/common/parallel.h"

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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
    for (int thrower : {none, 0, 1, WORKERS - 1, every}) {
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

}  // namespace
