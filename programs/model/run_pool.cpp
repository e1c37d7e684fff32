// ZOBE_M's runs on every core.
//
// Owns the pool record. One mutex guards the allowances, the outcome slots and the flags; a run
// itself is made outside it. Outcome slots live in deques, whose elements stay in place as
// slots are added, so a worker fills its slot without the lock.
#include "programs/model/run_pool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/system.h"
#include "core/types.h"

namespace {

// How often a waiting thread looks at the flags again on its own, so that a clean-up on a
// terminating signal, which may not lock or wake anyone, still stops the workers soon.
const std::chrono::milliseconds WAIT_SLICE(50);

struct Slot {
    bool ready = false;
    Run_Outcome outcome;
};

struct Solution_Runs {
    int allowed = 0;     // runs 0 ... allowed - 1 may be made
    int dispatched = 0;  // runs handed to workers (slots 0 ... dispatched - 1 exist)
    bool finished = false;
    std::deque<Slot> slots;
};

struct Pool {
    std::mutex lock;
    std::condition_variable outcome_ready;
    std::condition_variable runs_allowed;
    std::vector<std::thread> threads;
    Run_Function run = nullptr;
    int k_first = 0, k_last = -1;
    Solution_Runs solutions[MAX_MAPS + 1];
    std::atomic<bool> stopping{false};
    bool cleanup_registered = false;
};
Pool pool;
std::atomic<int> stop_flags[MAX_MAPS + 1];

// The lowest number of maps with a run allowed and not yet handed out, or 0.
int next_solution()
{
    for (int k = pool.k_first; k <= pool.k_last; ++k) {
        const Solution_Runs &s = pool.solutions[k];
        if (!s.finished && s.dispatched < s.allowed)
            return k;
    }
    return 0;
}

void work(int worker)
{
    Block_Thread_Signals();
    std::unique_lock<std::mutex> hold(pool.lock);
    while (!pool.stopping) {
        const int k = next_solution();
        if (k == 0) {
            pool.runs_allowed.wait_for(hold, WAIT_SLICE);
            continue;
        }
        Solution_Runs &s = pool.solutions[k];
        const int r = s.dispatched++;
        s.slots.emplace_back();
        Slot &slot = s.slots.back();
        hold.unlock();
        try {
            pool.run(k, r, worker, &slot.outcome);
        } catch (const std::exception &) {
            slot.outcome = Run_Outcome();
            slot.outcome.failed = 1;  // out of memory: the driver ends the program
        }
        hold.lock();
        slot.ready = true;
        pool.outcome_ready.notify_all();
    }
}

// On a terminating signal the main thread may hold the lock: only the flags are set, and the
// process ends with the workers; on every other exit they are stopped and waited for.
void stop_at_exit()
{
    if (In_Terminating_Signal()) {
        pool.stopping = true;
        for (std::atomic<int> &flag : stop_flags)
            flag = 1;
        return;
    }
    Stop_Run_Pool();
}

}  // namespace

void Start_Run_Pool(int k_first, int k_last, Run_Function run, int workers)
{
    Stop_Run_Pool();
    if (k_first < 1)
        k_first = 1;
    if (k_last > MAX_MAPS)
        k_last = MAX_MAPS;
    pool.run = run;
    pool.k_first = k_first;
    pool.k_last = k_last;
    pool.stopping = false;
    for (int k = 0; k <= MAX_MAPS; ++k) {
        pool.solutions[k] = Solution_Runs();
        // The first RERUN_LIMIT runs of every number of maps are always due.
        pool.solutions[k].allowed = RERUN_LIMIT;
        stop_flags[k] = 0;
    }
    if (!pool.cleanup_registered) {
        Add_Exit_Cleanup(stop_at_exit);
        pool.cleanup_registered = true;
    }
    // The workers start on the lock, so none runs before the list of threads is complete: a
    // worker that ends the program stops the pool from that list.
    std::lock_guard<std::mutex> hold(pool.lock);
    for (int w = 0; w < (workers > 0 ? workers : 1); ++w) {
        try {
            pool.threads.emplace_back(work, w);
        } catch (const std::system_error &) {
            break;
        }
    }
    if (pool.threads.empty())
        pool.k_last = k_first - 1;  // no thread: Take_Pool_Run makes the runs itself
}

void Allow_Runs(int k, int limit)
{
    if (!Run_Pool_Covers(k))
        return;
    std::lock_guard<std::mutex> hold(pool.lock);
    Solution_Runs &s = pool.solutions[k];
    if (limit > s.allowed) {
        s.allowed = limit;
        pool.runs_allowed.notify_all();
    }
}

void Take_Pool_Run(int k, int r, Run_Outcome *out)
{
    if (!Run_Pool_Covers(k)) {  // no thread could be started: the run is made here
        if (pool.run)
            pool.run(k, r, 0, out);
        return;
    }
    Allow_Runs(k, r + 1);
    std::unique_lock<std::mutex> hold(pool.lock);
    Solution_Runs &s = pool.solutions[k];
    while (!(r < s.dispatched && s.slots[(size_t)r].ready))
        pool.outcome_ready.wait_for(hold, WAIT_SLICE);
    *out = std::move(s.slots[(size_t)r].outcome);
    s.slots[(size_t)r].outcome = Run_Outcome();
}

void Finish_Runs(int k)
{
    if (!Run_Pool_Covers(k))
        return;
    std::lock_guard<std::mutex> hold(pool.lock);
    pool.solutions[k].finished = true;
    stop_flags[k] = 1;
}

void Stop_Run_Pool()
{
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        if (pool.threads.empty())
            return;
        pool.stopping = true;
        for (std::atomic<int> &flag : stop_flags)
            flag = 1;
    }
    pool.runs_allowed.notify_all();
    // A program end on a worker (a run's misuse) stops the pool from that worker, which must
    // not wait for itself: it goes on to end the process. Another worker that comes to an end
    // meanwhile ends only itself (Begin_Program_End), so it is waited for too.
    for (std::thread &t : pool.threads) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
    pool.threads.clear();
    pool.k_last = pool.k_first - 1;
}

int Run_Pool_Covers(int k)
{
    return !pool.threads.empty() && k >= pool.k_first && k <= pool.k_last;
}

const std::atomic<int> *Run_Stop_Flag(int k)
{
    return k >= 0 && k <= MAX_MAPS ? &stop_flags[k] : nullptr;
}
