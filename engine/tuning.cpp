// Steadier figures and fitted counts: the run's tuning words and the binding of the run's threads
// to one processor.
//
// Invariants: the main thread writes PinProcessor and the fitting request before it posts
// RunEvent; the runner and the graphics thread only read them during the run.
#include <cstdint>

#include "engine/engine.h"

RunTuningRecord RunTuning;

int32_t InnerRepetitionsOf(int testId) {
    if (testId < 0 || testId >= kTestCount)
        return 1;
    bool composite = testId == TestCpuComposite || testId == TestFullComposite;
    if (!composite && RunState.CompositeActive.load() != 0)
        return 1;
    int32_t k = RunTuning.InnerRepetitions[testId];
    return k < 1 ? 1 : (k > kMaxInnerRepetitions ? kMaxInnerRepetitions : k);
}

int64_t NextSeriesValue(double value) {
    int64_t decade = 1;
    for (;;) {
        for (int64_t step : {1, 2, 5})
            if (static_cast<double>(step * decade) >= value)
                return step * decade;
        if (decade > INT64_MAX / 100)
            return INT64_MAX;
        decade *= 10;
    }
}

namespace {
thread_local bool ThreadPinned = false; // this thread was bound by PinRunThread
bool OthersKeptOff = false;             // the runner moved the other threads (runner only)
} // namespace

void PinRunThread() {
    int processor = RunTuning.PinProcessor.load();
    if (processor >= 0)
        ThreadPinned = pf::PinCallingThread(processor);
}

void KeepOthersOffPinned() {
    int processor = RunTuning.PinProcessor.load();
    if (processor >= 0)
        OthersKeptOff = pf::KeepOtherThreadsOff(processor);
}

void LetOthersBack() {
    if (OthersKeptOff)
        pf::ReleaseOtherThreads();
    OthersKeptOff = false;
}

// The thread is released even when the choice was changed during the run.
void UnpinRunThread() {
    if (ThreadPinned)
        pf::UnpinCallingThread();
    ThreadPinned = false;
}
