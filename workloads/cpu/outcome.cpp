// The outcomes every processor workload reports: halted, failed, or its time.
#include "workloads/cpu/cpu.h"

int ReportHalted(int testId) {
    TestTable[testId].Status = Halted;
    ReportTest(testId, Errors);
    return 1;
}

int ReportFailed(int testId, const char* errorText) {
    WriteMessage(errorText, Errors);
    TestTable[testId].Status = Error;
    ReportTest(testId, Errors);
    return 1;
}

void ReportTime(int testId, const char* format) {
    float t = TimerElapsed(1);
    SetMessage(testId, format, t);
    ReportTest(testId, Results);
    TestTable[testId].Result = t;
}
