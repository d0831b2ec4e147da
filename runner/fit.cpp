// Counts and repetition factors fitted to this machine, so that every figure is well above the
// clock's resolution and no "Did not run long enough" is printed.
//
// For each tunable test a short probe gives the time of one unit of work (one iteration of the
// count, or one repetition of a test whose work is fixed); the work to reach the target with a
// margin is rounded up to the 1-2-5 series, so that two fittings on one machine agree; a run of
// the fitted work checks that it lasts the target, and steps up the series if it did not. A count
// fills its field up to the largest series value the field shows whole; the repetition factor
// carries the rest.
//
// Invariants: FitCounts runs on the runner during a fitting request, with the pane's lines muted;
// it writes RunTuning.FitCounts, FitRepetitions and FitHalted, which the main thread reads after
// FitFinished. The tests' own counts and factors are as they were when it returns.
#include "runner/dispatch.h"
#include "engine/engine.h"
#include "runner/runner.h"
#include "runner/tests.h"
#include "workloads/cpu/cpu.h"

namespace {

// A probe is long enough to time once it lasts this share of the target.
constexpr double kProbeShare = 0.1;
// Runs of the fitted work that may step it up before fitting gives up on a test.
constexpr int kChecks = 4;
// Timings of one probe, and of one check, whose fastest counts. Other programs only ever slow a
// run: the fastest of a few is the machine's own speed, and a single run that lost the processor
// for a while would otherwise fit far too little work for the runs after it.
constexpr int kProbeTimings = 3;
constexpr int kCheckTimings = 2;

bool IsComposite(int testId) {
    return testId == TestCpuComposite || testId == TestFullComposite;
}

// The largest 1-2-5 series value not above limit.
int64_t LargestSeriesValue(int64_t limit) {
    int64_t best = 1;
    for (int64_t v = 1; v <= limit; v = NextSeriesValue(static_cast<double>(v) + 1))
        best = v;
    return best;
}

// One muted execution of a test with a count (for the counted tests) and a repetition factor; the
// seconds of its whole interval, or -1 after an error or a halt.
double TimedRun(int testId, int32_t count, int32_t k) {
    TestEntry& entry = TestTable[testId];
    int32_t keptNumber = entry.Number;
    int32_t keptK = RunTuning.InnerRepetitions[testId];
    if (count > 0)
        entry.Number = count;
    RunTuning.InnerRepetitions[testId] = k;
    entry.Status = Ok;
    TestEnds[testId] = TestEndRecord{};
    RunTestAction(testId);
    entry.Number = keptNumber;
    RunTuning.InnerRepetitions[testId] = keptK;
    bool failed = entry.Status != Ok || RunState.HaltRequested.load() != 0;
    entry.Status = Ok;
    if (failed)
        return -1.0;
    // Memory Access times its walks one by one and keeps their sum; the composites use slot 0.
    if (testId == TestMemoryAccess)
        return TestEnds[testId].ElapsedSeconds;
    return TimerElapsedExact(IsComposite(testId) ? 0 : 1);
}

using Work = FittedWork;

// The work of units units of one test: the count up to the field's largest series value, the
// repetition factor for the rest.
Work WorkOf(const TunableTest& test, double units) {
    Work work{0, 1};
    if (test.maxCount <= 0) {
        work.k = NextSeriesValue(units);
    } else {
        int64_t largest = LargestSeriesValue(test.maxCount);
        work.count = NextSeriesValue(units);
        if (work.count > largest) {
            work.count = largest;
            work.k = NextSeriesValue(units / static_cast<double>(largest));
        }
    }
    if (work.k > kMaxInnerRepetitions)
        work.k = kMaxInnerRepetitions;
    return work;
}

// The next larger work of the series (the count while it has room, then the factor).
Work StepUp(const TunableTest& test, Work work) {
    if (test.maxCount > 0 && work.count < LargestSeriesValue(test.maxCount) && work.k == 1)
        work.count = NextSeriesValue(static_cast<double>(work.count) + 1);
    else
        work.k = NextSeriesValue(static_cast<double>(work.k) + 1);
    if (work.k > kMaxInnerRepetitions)
        work.k = kMaxInnerRepetitions;
    return work;
}

} // namespace

bool FitWork(const TunableTest& test, double target, const std::function<double(int32_t, int32_t)>& timedRun,
             FittedWork* fitted) {
    // Probe: double the work from one unit until it lasts a share of the target.
    double probeTarget = target * kProbeShare;
    Work probe{test.maxCount > 0 ? 1 : 0, 1};
    double seconds = 0.0;
    // The fastest of up to timings runs of work, stopping early below least; -1 after an error.
    auto fastest = [&timedRun](const Work& work, int timings, double least) {
        double best = -1.0;
        for (int i = 0; i < timings; ++i) {
            double t = timedRun(static_cast<int32_t>(work.count), static_cast<int32_t>(work.k));
            if (t < 0.0)
                return -1.0;
            best = i == 0 || t < best ? t : best;
            if (best < least)
                break;
        }
        return best;
    };
    for (;;) {
        // Short probes are timed once; the one that seems long enough is timed again. One unit
        // that is long enough (a composite) is timed once, as a composite takes its time.
        bool oneUnit = probe.k == 1 && probe.count <= 1;
        seconds = fastest(probe, oneUnit ? 1 : kProbeTimings, probeTarget);
        if (seconds < 0.0)
            return false;
        bool atLimit = test.maxCount > 0 ? probe.count >= test.maxCount && probe.k >= kMaxInnerRepetitions
                                         : probe.k >= kMaxInnerRepetitions;
        if (seconds >= probeTarget || atLimit)
            break;
        if (test.maxCount > 0 && probe.count < test.maxCount)
            probe.count = probe.count * 2 > test.maxCount ? test.maxCount : probe.count * 2;
        else
            probe.k = probe.k * 2 > kMaxInnerRepetitions ? kMaxInnerRepetitions : probe.k * 2;
    }
    double probeUnits = static_cast<double>(test.maxCount > 0 ? probe.count : 1) * static_cast<double>(probe.k);
    double unitSeconds = seconds > 0.0 ? seconds / probeUnits : 0.0;
    Work work;
    // A probe of one unit that lasts the target with the margin is the fitted work itself (the
    // composites, on most machines): it is not run again.
    bool probed = probeUnits == 1.0 && seconds >= target * kFitMargin;
    if (probed) {
        work = WorkOf(test, 1.0);
    } else {
        double units = unitSeconds > 0.0 ? target * kFitMargin / unitSeconds : probeUnits * 2;
        work = WorkOf(test, units < probeUnits ? probeUnits : units);
    }
    // Check the fitted work; a run that fell short steps up the series.
    for (int check = 0; !probed && check < kChecks; ++check) {
        seconds = fastest(work, kCheckTimings, target);
        if (seconds < 0.0)
            return false;
        if (seconds >= target || work.k >= kMaxInnerRepetitions)
            break;
        work = StepUp(test, work);
    }
    *fitted = work;
    return true;
}

void FitCounts() {
    RunTuning.FitHalted.store(0);
    for (int id = 0; id < kTestCount; ++id)
        RunTuning.FitCounts[id] = RunTuning.FitRepetitions[id] = 0;
    RunTuning.ReportsMuted.store(1);
    for (const TunableTest& test : TunableTests()) {
        if (RunTuning.FitTests != 0 && (RunTuning.FitTests & (1u << test.testId)) == 0)
            continue;
        FittedWork work;
        auto run = [&test](int32_t count, int32_t k) { return TimedRun(test.testId, count, k); };
        if (FitWork(test, RunTuning.FitTargetSeconds, run, &work)) {
            if (test.maxCount > 0)
                RunTuning.FitCounts[test.testId] = static_cast<int32_t>(work.count);
            RunTuning.FitRepetitions[test.testId] = static_cast<int32_t>(work.k);
        }
        if (RunState.HaltRequested.load() != 0) {
            RunTuning.FitHalted.store(1);
            break;
        }
    }
    RunTuning.ReportsMuted.store(0);
    if (RunTuning.FitHalted.load() != 0)
        for (int id = 0; id < kTestCount; ++id)
            RunTuning.FitCounts[id] = RunTuning.FitRepetitions[id] = 0;
}
