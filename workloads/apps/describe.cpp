// DeScribe: how long the word processor takes to work through the prepared document.
#include <string>
#include <vector>

#include "workloads/apps/apps.h"

namespace {
const char* const kExecFailed = "\nUnable to execute Describe";
const char* const kDocumentName = "x$$$ks00.dml";
} // namespace

int DeScribeTest() {
    std::string program = JoinAppPath(TestTable[TestDeScribe].Path, "describe.exe");
    // The word processor gets "/m" and the document as its two arguments, so a program directory
    // with blanks in its name stays one argument.
    std::vector<std::string> args = {program, "/m", JoinAppPath(AppsProgramDirectory(), kDocumentName)};
    TimerStart(1);
    uint32_t rc = RunTestProgram(program, args);
    if (rc == pf::ERROR_INTERRUPT)
        return ReportAppHalted(TestDeScribe);
    if (rc != pf::NO_ERROR)
        return FailAppTest(TestDeScribe, kExecFailed);
    TimerStop(1);
    ReportAppTime(TestDeScribe);
    return 0;
}
