// CPU cycles: a memory-resident counter counted to 25 million.
#include "workloads/cpu/cpu.h"

namespace {
volatile int32_t counter;
}

int CyclesTest() {
    const int32_t k = InnerRepetitionsOf(TestCycles);
    TimerStart(1);
    for (int32_t pass = 0; pass < k; ++pass) {
        for (counter = 0; counter < 25000000; Step(counter)) {
        }
    }
    TimerStop(1);
    if (HaltPending())
        return ReportHalted(TestCycles);
    // The loop counts as kCyclesMillions million processor cycles; a zero time gives an infinite rate.
    if (k <= 1) {
        float rate = static_cast<float>(kCyclesMillions) * 1000000.0f / (TimerElapsed(1) * 1000000.0f);
        SetMessage(TestCycles, "Processing rate  %.3f million cycles/second\n", rate);
    } else {
        double t = TimerElapsed(1);
        SetMessage(TestCycles, "Processing rate  %.3f million cycles/second (%ld repetitions in %.3f seconds)\n",
                   static_cast<double>(kCyclesMillions) * k / t, static_cast<long>(k), t);
    }
    ReportTest(TestCycles, Results);
    return 0;
}
