// The test runner over the workloads: the runner thread, the dispatch of each test to its routine
// or to the graphics window, the composite scores and the fitting of counts.
#pragma once

#include <functional>

#include <cstdint>

#include "engine/engine.h"

// TestRunner: the runner thread's body (argument unused).
void TestRunner(void* unused);
// RunDoneEvent: posted by the runner once a run or a fitting has ended and RunEvent is reset, so
// that a host without the main window (which gets RunFinished and FitFinished) may start the
// next; nullptr: nobody waits for it.
extern pf::EventSem* RunDoneEvent;
// Pause cap in milliseconds (20000); a check may lower it.
extern uint32_t PauseCapMs;
// GraphicsWindowReady: whether the graphics window takes requests: at once when it exists, else
// once its thread has made it (waiting, unless the program ends); false when no graphics thread
// was started (GraphicsReady is nullptr), so that a request is passed over.
bool GraphicsWindowReady();
// GraphicsRequest: reset RunEvent, post the request to the graphics window, wait for RunEvent.
void GraphicsRequest(uint32_t message, pf::MParam workload);

// The composite scores.
int RunCpuComposite();
int RunFullComposite();

// FitCounts: on the runner, choose each tunable test's count and repetition factor so that every
// execution lasts at least the target, from short probes, with a margin, rounded up to the 1-2-5
// series; FitCounts and FitRepetitions get the result, 0 when halted.
void FitCounts();
// FitWork: the fitting of one test: timedRun(count, k) gives the seconds of one execution with
// that count (0 for a test whose work is fixed) and repetition factor, or a negative number after
// an error or a halt (then false). The work chosen lasted the target in its last run.
struct FittedWork {
    int64_t count; // 0 for a test whose work is fixed
    int64_t k;
};
bool FitWork(const TunableTest& test, double target, const std::function<double(int32_t, int32_t)>& timedRun,
             FittedWork* fitted);
// FitTargetMargin: fitting aims this much above the target, so that a run slower than the probes
// still lasts the target.
constexpr double kFitMargin = 1.3;
