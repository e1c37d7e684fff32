// Work spread over the cores the process may use: worker threads kept for the run, woken for
// each call, taking its indices from one counter.
//
// Owns the pool record (the threads, the call in hand, the counts) behind one mutex, and the
// worker count chosen by a test. The counter carries the call's number beside the next index,
// so a worker that wakes late, or is still leaving a call, can take no index of a later one;
// the caller waits only until every index is done, never for a worker that took none. The
// threads are stopped and joined by an exit clean-up (on a terminating signal they are left to
// end with the process) and before a fork (a child would inherit waits still counting them;
// the next call starts them again). The record is never destroyed, so nothing at exit meets a
// thread still asleep in it.
#include "programs/common/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/system.h"

namespace {

struct Call {
    uint32_t number = 0;
    Parallel_Task task = nullptr;
    void *context = nullptr;
    int count = 0;
};

struct Pool {
    std::mutex lock;
    std::condition_variable posted;    // a call to work on, or the end
    std::condition_variable done;      // the last index of the call in hand is done
    std::vector<std::thread> threads;  // thread w - 1 runs worker w
    bool stopping = false;
    bool cleanup_added = false;
    bool fork_hook_added = false;
    Call call;        // the call in hand (or the last one)
    int workers = 0;  // workers 0 ... workers - 1 take part in it
    // The call's number in the high half, the next index to take in the low half.
    std::atomic<uint64_t> next{0};
    std::atomic<int> finished{0};  // indices of the call in hand that are done
    std::atomic<int> thrown{0};
    long long starts = 0;
};
Pool &pool = *new Pool;

// A worker whose task ended the process against the rule: its own thread can be neither joined
// nor destroyed; kept where a leak checker still reaches it.
std::vector<std::thread> &unjoined = *new std::vector<std::thread>;

int chosen_workers = 0;

// How long the caller, its own indices done, looks for the others' end before it sleeps.
const std::chrono::microseconds CALLER_SPIN(50);

// The next index of the call numbered `number`, or -1 when it has none left (or is over).
int take_index(uint32_t number, int count)
{
    uint64_t seen = pool.next.load();
    for (;;) {
        if ((uint32_t)(seen >> 32) != number || (int)(uint32_t)seen >= count)
            return -1;
        if (pool.next.compare_exchange_weak(seen, seen + 1))
            return (int)(uint32_t)seen;
    }
}

void run_indices(const Call &call, int worker)
{
    for (int index = take_index(call.number, call.count); index >= 0;
         index = take_index(call.number, call.count)) {
        try {
            call.task(call.context, index, worker);
        } catch (const std::exception &) {
            pool.thrown = 1;
        }
        if (++pool.finished == call.count) {
            // Under the lock, so that the caller cannot miss it between its look and its wait.
            std::lock_guard<std::mutex> hold(pool.lock);
            pool.done.notify_all();
        }
    }
}

void work(int worker)
{
    Block_Thread_Signals();
    uint32_t last = 0;  // the last call this worker took part in
    std::unique_lock<std::mutex> hold(pool.lock);
    for (;;) {
        pool.posted.wait(hold, [&] {
            return pool.stopping || (pool.call.number != last && worker < pool.workers);
        });
        if (pool.stopping)
            return;
        const Call call = pool.call;
        last = call.number;
        hold.unlock();
        run_indices(call, worker);
        hold.lock();
    }
}

void stop_workers()
{
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        if (pool.threads.empty())
            return;
        pool.stopping = true;
    }
    pool.posted.notify_all();
    for (std::thread &t : pool.threads) {
        if (t.get_id() == std::this_thread::get_id())
            unjoined.push_back(std::move(t));
        else
            t.join();
    }
    std::lock_guard<std::mutex> hold(pool.lock);
    pool.threads.clear();
    pool.stopping = false;
}

// A terminating signal ends the process right after the clean-ups, with the workers asleep:
// nothing to wait for, and no lock may be taken there.
void stop_at_exit()
{
    pool.cleanup_added = false;  // the exit clean-ups take each one off as it runs
    if (!In_Terminating_Signal())
        stop_workers();
}

// Starts threads (under the lock) until `wanted` workers besides the caller exist, or no more
// can be started: the threads that exist then share the work.
void start_workers(int wanted)
{
    if (!pool.fork_hook_added) {
        Add_Fork_Hook(stop_workers);
        pool.fork_hook_added = true;
    }
    while ((int)pool.threads.size() < wanted) {
        try {
            pool.threads.emplace_back(work, (int)pool.threads.size() + 1);
        } catch (const std::system_error &) {
            break;
        }
        ++pool.starts;
        if (!pool.cleanup_added) {
            Add_Exit_Cleanup(stop_at_exit);
            pool.cleanup_added = true;
        }
    }
}

}  // namespace

int Get_Worker_Count()
{
    return chosen_workers > 0 ? chosen_workers : Count_Usable_Cores();
}

void Set_Worker_Count(int count)
{
    chosen_workers = count > 0 ? count : 0;
}

int Run_Parallel(int count, int most_workers, Parallel_Task task, void *context)
{
    if (count <= 0)
        return RESULT_OK;
    const int workers = std::max(1, std::min({Get_Worker_Count(), count, most_workers}));
    if (workers == 1) {
        int thrown = 0;
        for (int index = 0; index < count; ++index) {
            try {
                task(context, index, 0);
            } catch (const std::exception &) {
                thrown = 1;
            }
        }
        return thrown ? RESULT_NO_MEMORY : RESULT_OK;
    }
    std::unique_lock<std::mutex> hold(pool.lock);
    start_workers(workers - 1);
    Call call;
    call.number = pool.call.number + 1 != 0 ? pool.call.number + 1 : 1;  // 0: none taken yet
    call.task = task;
    call.context = context;
    call.count = count;
    pool.call = call;
    pool.workers = std::min(workers, (int)pool.threads.size() + 1);
    pool.finished = 0;
    pool.thrown = 0;
    pool.next = (uint64_t)call.number << 32;
    hold.unlock();
    pool.posted.notify_all();
    run_indices(call, 0);
    // The last indices of a call are often done within microseconds; a caller that slept for
    // them would wait for a processor to wake it again, on a busy machine far longer.
    const auto until = std::chrono::steady_clock::now() + CALLER_SPIN;
    while (pool.finished != count && std::chrono::steady_clock::now() < until) {}
    hold.lock();
    pool.done.wait(hold, [&] { return pool.finished == count; });
    return pool.thrown ? RESULT_NO_MEMORY : RESULT_OK;
}

long long Count_Worker_Starts()
{
    std::lock_guard<std::mutex> hold(pool.lock);
    return pool.starts;
}
