// CPU cycles: a memory-resident counter counted to 25 million.
#include "workloads/cpu/cpu.h"

namespace {
volatile int32_t counter;
}

int CyclesTest() {
    TimerStart(1);
    for (counter = 0; counter < 25000000; Step(counter)) {
    }
    TimerStop(1);
    if (HaltPending())
        return ReportHalted(TestCycles);
    // The loop counts as 150 million processor cycles; a zero time gives an infinite rate.
    float rate = 150000000.0f / (TimerElapsed(1) * 1000000.0f);
    SetMessage(TestCycles, "Processing rate  %.3f million cycles/second\n", rate);
    ReportTest(TestCycles, Results);
    return 0;
}
