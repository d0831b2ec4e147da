// Application Load: how long it takes to start a small program and see it end.
#include <string>
#include <vector>

#include "workloads/apps/apps.h"

namespace {
const char* const kExecFailed = "\nUnable to execute Application Load";
} // namespace

int AppLoadTest() {
    // The prepared program is checked (and made, the first time) before the timer starts.
    std::string program, problem;
    if (!AppsPreparedProgram(&program, &problem)) {
        WriteMessage(("\nUnable to prepare x$$$ks00.exe: " + problem).c_str(), Errors);
        return FailAppTest(TestAppLoad, kExecFailed);
    }
    // The program is given the name "k" and the one argument "k".
    const std::vector<std::string> args = {"k", "k"};
    TimerStart(1);
    uint32_t rc = RunTestProgram(program, args);
    if (rc == pf::ERROR_INTERRUPT)
        return ReportAppHalted(TestAppLoad);
    if (rc != pf::NO_ERROR)
        return FailAppTest(TestAppLoad, kExecFailed);
    TimerStop(1);
    ReportAppTime(TestAppLoad);
    return 0;
}
