// Application Load: how long it takes to start a small program and see it end.
#include <string>
#include <vector>

#include "workloads/apps/apps.h"

namespace {
const char* const kExecFailed = "\nUnable to execute Application Load";
const char* const kProgramName = "x$$$ks00.exe";
} // namespace

int AppLoadTest() {
    std::string program = JoinAppPath(AppsProgramDirectory(), kProgramName);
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
