// The test runner over the workloads: the runner thread, the dispatch of each test to its routine
// or to the graphics window, the composite scores and the fitting of counts.
#pragma once

#include <cstdint>

#include "engine/engine.h"

// TestRunner: the runner thread's body (argument unused).
void TestRunner(void* unused);
// Pause cap in milliseconds (20000); a check may lower it.
extern uint32_t PauseCapMs;
// GraphicsRequest: reset RunEvent, post the request to the graphics window, wait for RunEvent.
void GraphicsRequest(uint32_t message, pf::MParam workload);

// The composite scores.
int RunCpuComposite();
int RunFullComposite();

// FitCounts: on the runner, double each fittable test's count from 1 until one run lasts at least
// the target (or the field's largest count is reached); FitCounts[id] gets the result, 0 when halted.
void FitCounts();
