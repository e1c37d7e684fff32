// Work spread over the cores the process may use.
//
// Run_Parallel runs a task for every index on a few threads (the calling one among them) and
// returns when all are done; each thread has a worker number, so a caller can keep one work
// area per worker. The number of workers is the count of CPUs in the process's affinity mask
// (so `taskset` limits it), at least 1, and never more than the call has indices. The worker
// threads are started when a call first needs them and kept, asleep between calls, until the
// process ends (or forks: they are ended before, and started again by the next call), so a
// program that spreads many small pieces of work pays for each thread once.
// Owns those threads and the worker count. Tasks must not end the process: a task that throws
// (out of memory) is counted and the caller, back on its own thread, ends the program. If no
// thread can be started, the calling thread runs every index itself. Calls come from one thread
// at a time and do not nest (a task calls no Run_Parallel).
#ifndef ZOBE_PROGRAMS_COMMON_PARALLEL_H
#define ZOBE_PROGRAMS_COMMON_PARALLEL_H

#include <climits>
#include <type_traits>

#include "core/result.h"

int Get_Worker_Count();
// A test seam: the workers to use from now on (0: the affinity's count again).
void Set_Worker_Count(int count);

// task(context, index, worker) for index = 0 ... count - 1, each once, in no fixed order;
// worker is 0 ... Get_Worker_Count() - 1, below count and below most_workers (the work areas
// the caller has made), and one thread's for all the indices it runs; worker 0 is the calling
// thread. Returns RESULT_OK, or RESULT_NO_MEMORY when a task threw (the other tasks still ran).
using Parallel_Task = void (*)(void *context, int index, int worker);
int Run_Parallel(int count, int most_workers, Parallel_Task task, void *context);

// The same with any callable f(index, worker), on as many workers as the call may use, or on at
// most most_workers.
template <typename F>
int Run_Parallel(int count, int most_workers, F &&f)
{
    using Callable = typename std::remove_reference<F>::type;
    return Run_Parallel(
        count, most_workers,
        [](void *context, int index, int worker) {
            (*static_cast<Callable *>(context))(index, worker);
        },
        static_cast<void *>(&f));
}
template <typename F>
int Run_Parallel(int count, F &&f)
{
    return Run_Parallel(count, INT_MAX, static_cast<F &&>(f));
}

// The worker threads started so far in this process (a test seam: they live for the run).
long long Count_Worker_Starts();

#endif
