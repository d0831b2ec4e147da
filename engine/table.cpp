// The process-wide test table, run options and run state, and the helpers that fill their fields.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"


TestEntry TestTable[kTestCount];
TestEndRecord TestEnds[kTestCount];
pf::EventSem* RunEvent = nullptr;
std::atomic<RunHookFunction> RunHook{nullptr};
RunOptionsRecord RunOptions;
RunStateRecord RunState;

pf::HWND MainWindow = nullptr;
pf::HWND ResultsPane = nullptr;
pf::HWND StatusIndicator = nullptr;
pf::HWND ScoreDisplays[2] = {nullptr, nullptr};
std::atomic<pf::HWND> GraphicsTestWindow{nullptr};

void CopyField(char* field, size_t size, const char* text) {
    if (size == 0)
        return;
    std::snprintf(field, size, "%s", text ? text : "");
}

void SetMessage(int testId, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(TestTable[testId].Message, sizeof TestTable[testId].Message, format, args);
    va_end(args);
}

void ResetTestTable() {
    for (int id = 0; id < kTestCount; ++id) {
        TestEntry& entry = TestTable[id];
        std::memset(&entry, 0, sizeof entry);
        CopyField(entry.Name, kTestNames[id]);
    }
}

// The names are in place before any other code runs.
static const int kNamesFilled = (ResetTestTable(), 0);

int PageOfTest(int testId) {
    if (testId >= TestFloatingPoint && testId <= TestDhrystone)
        return PageCpu;
    if (testId >= TestDiskWrite && testId <= TestDisketteRandom)
        return PageDisks;
    if (testId >= TestMetafile && testId <= TestHanoi)
        return PageVideo;
    if (testId >= TestAppLoad && testId <= TestDeScribe)
        return PageAppls;
    if (testId >= TestUser && testId <= TestUserCleanup)
        return PageUser;
    return -1;
}
