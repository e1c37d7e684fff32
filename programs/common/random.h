// The suite's random indices: one generator, seeded once per program.
//
// Seed_Random takes its seed from the clock, so runs differ; a fixed seed (tests, benchmarks)
// makes a run repeatable. Nothing here fails.
#ifndef ZOBE_PROGRAMS_COMMON_RANDOM_H
#define ZOBE_PROGRAMS_COMMON_RANDOM_H

// A pseudo-random index 0 ... n - 1 from the suite's generator (0 when n < 1).
int Get_Random_Index(int n);
// Seeds the suite's generator from the clock (once per program).
void Seed_Random();

#endif
