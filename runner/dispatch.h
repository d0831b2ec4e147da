// What the runner does for one execution of each test.
#pragma once

// RunTestAction: run the routine of testId on the runner's thread, or hand a video test to the
// graphics window and wait for it.
void RunTestAction(int testId);
