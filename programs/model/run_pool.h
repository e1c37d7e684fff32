// ZOBE_M's runs on every core: worker threads make clustering runs ahead of the driver, which
// takes them one by one in the order of the numbers of maps and of the runs.
//
// Run r of k depends only on (k, r) (its seeds come from a stream of its own), so the runs can
// be made on any thread in any order and the driver, taking them in order, gets the same
// result as from one run after the other. A worker takes the lowest number of maps that still
// has runs allowed, and there the next run; the driver allows runs as it learns how many are
// due, and gives a number of maps up once its search has ended (its runs still being made are
// stopped and dropped). Every later number of maps is allowed its first RERUN_LIMIT runs from
// the start, which are always due, so the workers rarely wait.
//
// Owns the pool record (threads, outcomes, allowances) behind one mutex. Workers block all
// signals, so the exit clean-up that stops them on a signal runs on the main thread. A run that
// runs out of memory comes back marked failed; the driver ends the program when it takes it. A
// run that ends the program itself (given a work area that does not fit it) ends it from its
// worker, whose exit clean-up stops the others.
#ifndef ZOBE_PROGRAMS_MODEL_RUN_POOL_H
#define ZOBE_PROGRAMS_MODEL_RUN_POOL_H

#include <atomic>
#include <vector>

#include "programs/model/model_state.h"

// What a run leaves for the driver, which takes the runs in order: its fit, explained
// variance and maps, and the marks of its assignments for the progress display.
struct Iteration_Mark {
    float ev;
    int changes;
};
struct Run_Outcome {
    int failed = 0;  // 1: memory ran out while the run was made
    int done = 0;    // 0: the run had nothing to cluster (its fit counts as 0)
    float fit = 0;
    float ev = 0;
    std::vector<float> maps;  // k x ch
    std::vector<Iteration_Mark> marks;
};

// Run number `run` for k maps on the thread of `worker`; called on any thread, so it may touch
// nothing shared but what it reads.
using Run_Function = void (*)(int k, int run, int worker, Run_Outcome *out);

// Starts `workers` threads making runs of k = k_first ... k_last with run(k, r, worker, out).
// A pool already running is stopped first.
void Start_Run_Pool(int k_first, int k_last, Run_Function run, int workers);
// Allows the runs of k up to (not including) run `limit` to be made.
void Allow_Runs(int k, int limit);
// Waits until run r of k is made (allowing it if it was not) and moves its outcome out.
void Take_Pool_Run(int k, int r, Run_Outcome *out);
// The search of k has ended: no more runs of k are made, the ones being made are stopped.
void Finish_Runs(int k);
// Stops the workers and waits for them (called on a worker, by a program end there, for the
// others); nothing happens when no pool runs.
void Stop_Run_Pool();
// 1 while a pool for k runs.
int Run_Pool_Covers(int k);

// Set while the runs of k are no longer wanted: a run reads it between assignments.
const std::atomic<int> *Run_Stop_Flag(int k);

#endif
