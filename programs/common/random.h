// The suite's random numbers: one generator, seeded once per program.
//
// Owns the suite's generator; tasks that run side by side draw from streams of their own.
// Seed_Random takes its seed from the clock, so runs differ; a fixed seed
// (tests, benchmarks) makes a run repeatable. Nothing here fails.
#ifndef ZOBE_PROGRAMS_COMMON_RANDOM_H
#define ZOBE_PROGRAMS_COMMON_RANDOM_H

#include <random>

// Seeds the suite's generator from the clock (once per program).
void Seed_Random();
// Seeds it with a given value: the same seed gives the same sequence.
void Set_Random_Seed(unsigned seed);
// A pseudo-random number 0 ... 2^31 - 1.
int Random_Int();
// A pseudo-random index 0 ... n - 1 (0 when n < 1).
int Get_Random_Index(int n);

// A stream of its own for one task, derived from a base seed and two numbers of the task (for
// ZOBE_M: the number of maps and the run), so that tasks draw the same numbers in any order and
// on any thread. The streams of different tasks are independent.
struct Random_Stream {
    std::mt19937 engine;
};
void Start_Random_Stream(Random_Stream *stream, unsigned base, int a, int b);
// As Get_Random_Index, from the stream.
int Get_Random_Index(Random_Stream *stream, int n);

#endif
