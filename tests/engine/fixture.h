// A small stand-in main window for the engine checks: a results pane, a status word, score
// displays, a running test runner, and a recording of what reaches the main window.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/common/engine_state.h"

namespace kscheck {

using checks::PaneText;
// The words the status display showed, in order, since the last ClearStatusHistory.
std::vector<std::string> StatusHistory();
void ClearStatusHistory();
std::string DisplayText(pf::HWND display);
// Run the selected tests and serve the main thread until the runner's RunFinished arrives.
// Returns false on a time-out.
bool RunAndWait(int timeoutMs = 60000);
// Serve the main thread until pred() holds or the time-out passes.
bool ServeUntil(const std::function<bool()>& pred, int timeoutMs);
// Message boxes shown since the last ClearBoxes (answered at once with OK).
std::vector<std::string> Boxes();
void ClearBoxes();
// Answer every box at once with OK and record it (the checks' usual handler).
void InstallRecordingHandler();
// Back to a quiet default: nothing selected, all message types on, log off, repeat 1, no pause,
// empty pane, real clock, no halt.
void ResetEngine();
// A fake clock: a list of times handed out one per call (the last one repeats), and an action
// run at a given call number.
void UseFakeClock(std::vector<double> times, int actionAtCall = -1, std::function<void()> action = {});
int FakeClockCalls();

} // namespace kscheck
