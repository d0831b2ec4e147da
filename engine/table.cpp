// The process-wide test table, run options and run state, and the helpers that fill their fields.
#include <cstdarg>
#include <cstdio>

#include "engine/engine.h"


// Defines the globals that the window code, the runner and the tests share, with handles and hooks
// starting as null, and two helpers that cut text to fit fixed character fields.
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

// A null text is stored as an empty string, and a size of 0 writes nothing.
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
