// Run progress: the words the runner leaves between executions and their text for the status line.
//
// Invariants: only the runner writes RunProgress, and only between executions; any thread may
// read it. The words are read one by one, so a reader may see a test's number with the previous
// test's repetition for one tick; the text is redrawn at the next.
#include <cstdio>
#include <cstring>

#include "engine/engine.h"

RunProgressRecord RunProgress;

namespace {
const double kProgressEpoch = pf::MonotonicSeconds();
} // namespace

int32_t ProgressClockMs() {
    return static_cast<int32_t>((pf::MonotonicSeconds() - kProgressEpoch) * 1000.0);
}

void FormatRunProgress(char* out, size_t size, int32_t nowMs, int* done, int* total) {
    if (size == 0)
        return;
    out[0] = '\0';
    int testIndex = RunProgress.TestIndex.load();
    int testCount = RunProgress.TestCount.load();
    int repetition = RunProgress.Repetition.load();
    int repetitions = RunProgress.Repetitions.load();
    int id = RunProgress.TestId.load();
    if (done)
        *done = 0;
    if (total)
        *total = 0;
    if (RunProgress.Active.load() == 0 || id < 0 || id >= kTestCount || testIndex < 1)
        return;
    const char* name = TestTable[id].Name;
    int nameLength = static_cast<int>(std::strlen(name));
    while (nameLength > 0 && name[nameLength - 1] == ' ')
        --nameLength;
    int32_t elapsedMs = nowMs - RunProgress.TestStartMs.load();
    int seconds = elapsedMs > 0 ? elapsedMs / 1000 : 0;
    if (repetitions > 1)
        std::snprintf(out, size, "Test %d of %d: %.*s, repetition %d of %d, elapsed %d:%02d", testIndex,
                      testCount, nameLength, name, repetition, repetitions, seconds / 60, seconds % 60);
    else
        std::snprintf(out, size, "Test %d of %d: %.*s, elapsed %d:%02d", testIndex, testCount, nameLength,
                      name, seconds / 60, seconds % 60);
    // A run bound to one processor names it.
    int pinned = RunTuning.PinProcessor.load();
    size_t used = std::strlen(out);
    if (pinned >= 0 && used < size)
        std::snprintf(out + used, size - used, ", on processor %d", pinned);
    if (done)
        *done = (testIndex - 1) * repetitions + (repetition - 1);
    if (total)
        *total = testCount * repetitions;
}
