// Timer slots: four start/elapsed pairs over the monotonic clock at its full resolution.
//
// Invariants: slots are written only by the thread that is running a test (the runner, or the
// graphics thread while the runner waits for it).
#include "engine/engine.h"

namespace {
struct TimerSlot {
    double start = 0.0;
    double elapsed = 0.0;
};
TimerSlot slots[4];
double (*timerClock)() = pf::MonotonicSeconds;

int ClampSlot(int slot) { return slot < 0 ? 0 : (slot > 3 ? 3 : slot); }
} // namespace

// The slots read the clock in seconds at full resolution, not in whole milliseconds: several
// workloads last only a few milliseconds on current processors, and rounding would distort them.
void TimerStart(int slot) { slots[ClampSlot(slot)].start = timerClock(); }

void TimerStop(int slot) {
    TimerSlot& s = slots[ClampSlot(slot)];
    s.elapsed = timerClock() - s.start;
}

float TimerElapsed(int slot) { return static_cast<float>(slots[ClampSlot(slot)].elapsed); }

double TimerElapsedExact(int slot) {
    return slots[ClampSlot(slot)].elapsed;
}

void SetTimerClock(double (*clock)()) { timerClock = clock ? clock : pf::MonotonicSeconds; }
