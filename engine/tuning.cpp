// Steadier figures and fitted counts: the run's tuning words and the binding of the run's threads
// to one processor.
//
// Invariants: the main thread writes PinProcessor and the fitting request before it posts
// RunEvent; the runner and the graphics thread only read them during the run.
#include "engine/engine.h"

RunTuningRecord RunTuning;

// The Sieve count field holds five digits, the Dhrystone field ten (a 32-bit count).
const FittableTest kFittableTests[2] = {{TestSieve, 99999}, {TestDhrystone, 2147483647}};

namespace {
thread_local bool ThreadPinned = false; // this thread was bound by PinRunThread
} // namespace

void PinRunThread() {
    int processor = RunTuning.PinProcessor.load();
    if (processor >= 0)
        ThreadPinned = pf::PinCallingThread(processor);
}

// The thread is released even when the choice was changed during the run.
void UnpinRunThread() {
    if (ThreadPinned)
        pf::UnpinCallingThread();
    ThreadPinned = false;
}
