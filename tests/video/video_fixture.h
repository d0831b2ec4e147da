// A stand-in main window for the video checks: a main frame with a notebook-sized window and a
// results pane, the real graphics thread, and a way to post requests as the runner does.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/engine.h"
#include "platform/gpi.h"
#include "tests/common/engine_state.h"
#include "workloads/video/video.h"

namespace kvideo {

using checks::ClearPane;
using checks::PaneText;
// RunRequest: reset RunEvent, post the request and wait for RunEvent on a worker thread, as the
// runner does, while the main thread serves its events; poll runs on the main thread meanwhile.
// False on a time-out.
bool RunRequest(uint32_t message, pf::MParam workload, const std::function<void()>& poll = {},
                int timeoutMs = 120000);
// SetNotebookSize: move and size the stand-in notebook (application coordinates of the client).
void SetNotebookPos(int x, int y, int cx, int cy);
// Quiet defaults: option "Semi-Proportional", all message types on, no halt, no composite, the
// default notebook place, empty pane, the Hanoi defaults 12 and 14.
void ResetVideo();
// The program directory with the generated pictures.
std::string PictureDir();
// The graphics thread the checks run against (a check that ends it starts the next one here).
extern pf::ThreadId GraphicsThreadId;

} // namespace kvideo
