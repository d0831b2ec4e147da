// Shared pieces of the processor and memory workloads.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/engine.h"

// ---- the tests ------------------------------------------------------------------------------------
// Each runs on the runner's thread and reports its own outcome; 0 on success, 1 after an error or
// a halt (Floating Point returns its sum, which the composite scores keep).
double FloatingPointTest(int32_t n);
int IntegerTest(int32_t n);
int DataMovementTest(int32_t n);
int MemoryAccessTest();
int CyclesTest();
int SieveTest(int32_t count);
int DhrystoneTest();

// The cycles loop counts as this many million processor cycles (its figure's constant too).
constexpr int32_t kCyclesMillions = 150;
// Sieve and Dhrystone say "Did not run long enough" at this many seconds or less, and their
// records are marked too short then.
constexpr double kShortestCountedRun = 0.03;

// ---- shared pieces --------------------------------------------------------------------------------

// KeepMemory: the optimiser must assume the memory behind p is read and written here, so the
// workload's stores really happen.
inline void KeepMemory(const void* p) { asm volatile("" : : "g"(p) : "memory"); }

// Step: count a memory-resident loop counter up by one.
template <typename T> inline void Step(volatile T& counter) { counter = counter + 1; }

inline bool HaltPending() { return RunState.HaltRequested.load(std::memory_order_relaxed) != 0; }

// Report a halt of testId and return 1.
int ReportHalted(int testId);
// Show errorText, report testId as ended in error and return 1.
int ReportFailed(int testId, const char* errorText);
// Report the time of timer slot 1 with format ("Time %.3f seconds\n") and keep it as the Result.
void ReportTime(int testId, const char* format) __attribute__((format(printf, 2, 0)));
// ReportRepeatedTime: as ReportTime for k = 1; for k > 1 the line gives the time of one repetition
// with the digits the interval's resolution allows, and the Result is that time.
void ReportRepeatedTime(int testId, const char* format, int32_t k) __attribute__((format(printf, 2, 0)));
// PerRepetitionDigits: the decimals of a time of one of k repetitions of an interval read to the
// millisecond (3 more for every factor of 10 in k, at most 9).
int PerRepetitionDigits(int32_t k);

// Known answers of the checked workloads; checks may change them to force a wrong answer.
extern int32_t IntegerExpectedAnswer;
extern double FloatingPointLowest;
extern double FloatingPointHighest;
// The memory access walk: kMemoryAccessSteps steps of Counts[p] = Counts[p] + 1, p = Next[p]
// from MemoryAccessPosition, which it leaves where the walk ended; a halt ends it early.
constexpr int32_t kMemoryAccessSteps = 2000000;
extern volatile int32_t MemoryAccessPosition;
void MemoryAccessWalk(volatile int32_t* counts, volatile int32_t* next);
// The primes the last sieve pass counted (computed, never reported).
extern volatile int32_t SievePrimes;
