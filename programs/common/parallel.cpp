// Work spread over the cores the process may use: one thread per worker, started for each
// call, taking indices from a shared counter.
//
// Owns the worker count chosen by a test (0: none chosen).
#include "programs/common/parallel.h"

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "core/system.h"

namespace {

int chosen_workers = 0;

}  // namespace

int Get_Worker_Count()
{
    return chosen_workers > 0 ? chosen_workers : Count_Usable_Cores();
}

void Set_Worker_Count(int count)
{
    chosen_workers = count > 0 ? count : 0;
}

int Run_Parallel(int count, Parallel_Task task, void *context)
{
    if (count <= 0)
        return RESULT_OK;
    int workers = Get_Worker_Count();
    if (workers > count)
        workers = count;
    std::atomic<int> next(0), thrown(0);
    auto work = [&](int worker) {
        for (int index = next++; index < count; index = next++) {
            try {
                task(context, index, worker);
            } catch (const std::exception &) {
                thrown = 1;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(work, w);
        } catch (const std::system_error &) {
            break;  // the threads started so far and this one share the work
        }
    }
    work(0);
    for (std::thread &t : threads)
        t.join();
    return thrown ? RESULT_NO_MEMORY : RESULT_OK;
}
