// The outcomes every processor workload reports: halted, failed, or its time.
#include "workloads/cpu/cpu.h"

// Turns the end of a test into a table entry and a report. The halted and failed paths return 1,
// so a test can return the call directly.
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

// Three decimals plus one for each started factor of ten in k, capped at 9: 10 gives 4, 11 gives
// 5.
int PerRepetitionDigits(int32_t k) {
    int digits = 3;
    for (int32_t rest = k; rest > 1 && digits < 9; rest = (rest + 9) / 10)
        ++digits;
    return digits;
}

void ReportRepeatedTime(int testId, const char* format, int32_t k) {
    if (k <= 1) {
        ReportTime(testId, format);
        return;
    }
    double t = TimerElapsed(1);
    double each = t / k;
    SetMessage(testId, "Time %.*f seconds per repetition (%ld repetitions in %.3f seconds)\n",
               PerRepetitionDigits(k), each, static_cast<long>(k), t);
    ReportTest(testId, Results);
    // Result keeps the time of one repetition, not of the whole interval.
    TestTable[testId].Result = each;
}

void ReportTime(int testId, const char* format) {
    float t = TimerElapsed(1);
    SetMessage(testId, format, t);
    ReportTest(testId, Results);
    TestTable[testId].Result = t;
}
