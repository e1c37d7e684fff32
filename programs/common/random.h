// The suite's random numbers: one generator, seeded once per program.
//
// Owns the generator. Seed_Random takes its seed from the clock, so runs differ; a fixed seed
// (tests, benchmarks) makes a run repeatable. Nothing here fails.
#ifndef ZOBE_PROGRAMS_COMMON_RANDOM_H
#define ZOBE_PROGRAMS_COMMON_RANDOM_H

// Seeds the suite's generator from the clock (once per program).
void Seed_Random();
// Seeds it with a given value: the same seed gives the same sequence.
void Set_Random_Seed(unsigned seed);
// A pseudo-random number 0 ... 2^31 - 1.
int Random_Int();
// A pseudo-random index 0 ... n - 1 (0 when n < 1).
int Get_Random_Index(int n);

#endif
