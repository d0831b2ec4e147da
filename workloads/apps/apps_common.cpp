// What the application and user tests share: where their files lie, the time line, failures.
//
// Invariants: the seam is set by checks before a test runs, never during one.
#include <string>
#include <vector>

#include "workloads/apps/apps.h"
#include "workloads/prepared/prepared_program.h"

// Resolves the directory the application tests take their files from, and gives them shared ways
// to start a program and report a time, a failure or a halt. A non-empty programDirectoryOverride
// redirects both path lookups. The outcome helpers fill in an entry's Status or Message before
// ReportTest, and the failure and halt helpers return 1, so a test can return their result
// directly.
const char* const kTerminationQueueName = "\\QUEUES\\TERMQ.QUE";

namespace {
const char* const kTimeFormat = "Time %.3f \n";
std::string programDirectoryOverride;
} // namespace

std::string AppsProgramDirectory() {
    return programDirectoryOverride.empty() ? pf::ProgramDataDirectory() : programDirectoryOverride;
}

bool AppsPreparedProgram(std::string* path, std::string* problem) {
    // With the override set, the path is only put together, not checked to exist, and *problem is
    // left untouched.
    if (!programDirectoryOverride.empty()) {
        *path = JoinAppPath(programDirectoryOverride, kPreparedProgramName);
        return true;
    }
    return PreparedProgram(path, problem);
}

std::string JoinAppPath(const std::string& directory, const char* name) {
    // The empty test comes first because back() on an empty string is undefined.
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

int FailAppTest(int testId, const char* message) {
    WriteMessage(message, Errors);
    TestTable[testId].Status = Error;
    ReportTest(testId, Errors);
    return 1;
}

void ReportAppTime(int testId) {
    SetMessage(testId, kTimeFormat, TimerElapsed(1));
    ReportTest(testId, Results);
}

uint32_t RunTestProgram(const std::string& program, const std::vector<std::string>& args) {
    return pf::ExecProgram(program, args, nullptr, &RunState.HaltRequested);
}

int ReportAppHalted(int testId) {
    TestTable[testId].Status = Halted;
    ReportTest(testId, Errors);
    return 1;
}

void SetAppsProgramDirectory(const std::string& directory) {
    programDirectoryOverride = directory;
}
