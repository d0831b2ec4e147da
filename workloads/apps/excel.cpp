// Excel: how long the spreadsheet takes to run the prepared macro from its start-up directory.
#include <string>
#include <vector>

#include "workloads/apps/apps.h"

namespace {
const char* const kCopyFailed = "\nUnable to copy macro to xlstart";
const char* const kExecFailed = "\nUnable to execute Excel";
const char* const kDeleteFailed = "\nUnable to delete Kestrelon Excel macro";
const char* const kMacroName = "X$$$KS00.XLM";
} // namespace

int ExcelTest() {
    std::string directory = TestTable[TestExcel].Path;
    std::string source = JoinAppPath(AppsProgramDirectory(), kMacroName);
    std::string startup = JoinAppPath(directory, "xlstart");
    std::string macro = JoinAppPath(startup, kMacroName);
    std::string program = JoinAppPath(directory, "excel.exe");

    if (pf::CopyFile(source, macro, pf::DCPY_EXISTING) != pf::NO_ERROR)
        return FailAppTest(TestExcel, kCopyFailed);
    pf::RemoveIfProcessEndsEarly(macro);
    TimerStart(1);
    uint32_t rc = RunTestProgram(program, {program});
    if (rc != pf::NO_ERROR) {
        // A spreadsheet that never ran, or was halted, leaves no macro of ours behind in its
        // start-up directory.
        pf::DeleteFile(macro);
        return rc == pf::ERROR_INTERRUPT ? ReportAppHalted(TestExcel) : FailAppTest(TestExcel, kExecFailed);
    }
    TimerStop(1);
    ReportAppTime(TestExcel);
    if (pf::DeleteFile(macro) != pf::NO_ERROR)
        return FailAppTest(TestExcel, kDeleteFailed);
    return 0;
}
