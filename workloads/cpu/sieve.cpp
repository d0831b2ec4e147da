// Sieve of Eratosthenes: the primes below 16,384 over 8,191 odd-number flags.
#include <cstdint>

#include "workloads/cpu/cpu.h"

namespace {
// Clears the odd multiples of each surviving number and counts the survivors, n times in each of k
// passes within one timed interval. Flag i stands for 2i + 3, so the flags span 3 to 16383 and the
// prime 2 is not counted.
constexpr int kFlags = 8191;
uint8_t flags[kFlags];
} // namespace

volatile int32_t SievePrimes;

int SieveTest(int32_t count) {
    // A count of 0 takes the number of iterations from the test table.
    int32_t n = count != 0 ? count : TestTable[TestSieve].Number;
    const int32_t k = InnerRepetitionsOf(TestSieve);
    TimerStart(1);
    for (int32_t pass = 0; pass < k; ++pass)
    for (int32_t iteration = 1; iteration <= n; ++iteration) {
        if (HaltPending())
            return ReportHalted(TestSieve);
        for (int i = 0; i < kFlags; ++i)
            flags[i] = 1;
        int32_t found = 0;
        for (int i = 0; i < kFlags; ++i) {
            if (flags[i]) {
                int prime = i + i + 3;
                // Starts at three times the prime and moves by twice the prime: i = 0 clears 9,
                // 15, 21. This k hides the repetition factor.
                for (int k = i + prime; k < kFlags; k += prime)
                    flags[k] = 0;
                ++found;
            }
        }
        SievePrimes = found;
        KeepMemory(flags);
    }
    if (HaltPending())
        return ReportHalted(TestSieve);
    TimerStop(1);
    // This text stays when t is too short to give a rate.
    CopyField(TestTable[TestSieve].Message, "Did not run long enough; increase iterations\n");
    double t = TimerElapsed(1);
    if (t > kShortestCountedRun && k <= 1)
        SetMessage(TestSieve, "%ld iterations in %.2f seconds (%.2f iterations per second)\n", static_cast<long>(n), t,
                   n / t);
    else if (t > kShortestCountedRun)
        SetMessage(TestSieve, "%ld iterations in %.*f seconds x %ld (%.2f iterations per second)\n",
                   static_cast<long>(n), PerRepetitionDigits(k) - 1, t / k, static_cast<long>(k),
                   static_cast<double>(n) * k / t);
    ReportTest(TestSieve, Results);
    return 0;
}
