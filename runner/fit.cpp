// Counts fitted to this machine: for each test with a count field, the smallest count found by
// doubling whose run lasts at least the target, so that the figure is well above the clock's
// resolution and no "Did not run long enough" is printed.
//
// Invariants: FitCounts runs on the runner during a fitting request, with the pane's lines muted;
// it writes RunTuning.FitCounts and FitHalted, which the main thread reads after FitFinished.
#include "engine/engine.h"
#include "runner/runner.h"
#include "workloads/cpu/cpu.h"

namespace {

// One muted run of a fittable test with the count given; its measured seconds, or -1 after an
// error or a halt.
double TimedRun(int testId, int32_t count) {
    TestTable[testId].Status = Ok;
    if (testId == TestSieve) {
        SieveTest(count);
    } else {
        int32_t kept = TestTable[TestDhrystone].Number;
        TestTable[TestDhrystone].Number = count;
        DhrystoneTest();
        TestTable[TestDhrystone].Number = kept;
    }
    bool failed = TestTable[testId].Status != Ok;
    TestTable[testId].Status = Ok;
    return failed ? -1.0 : static_cast<double>(TimerElapsed(1));
}

} // namespace

void FitCounts() {
    RunTuning.FitHalted.store(0);
    for (int32_t& count : RunTuning.FitCounts)
        count = 0;
    RunTuning.ReportsMuted.store(1);
    for (const FittableTest& test : kFittableTests) {
        int64_t count = 1;
        while (true) {
            double seconds = TimedRun(test.testId, static_cast<int32_t>(count));
            if (RunState.HaltRequested.load() != 0) {
                RunTuning.FitHalted.store(1);
                break;
            }
            if (seconds < 0.0)
                break;
            if (seconds >= RunTuning.FitTargetSeconds || count == test.maxCount) {
                RunTuning.FitCounts[test.testId] = static_cast<int32_t>(count);
                break;
            }
            count = count * 2 > test.maxCount ? test.maxCount : count * 2;
        }
        if (RunTuning.FitHalted.load() != 0)
            break;
    }
    RunTuning.ReportsMuted.store(0);
    if (RunTuning.FitHalted.load() != 0)
        for (int32_t& count : RunTuning.FitCounts)
            count = 0;
}
