// The halted report that every processor workload gives.
#include "tests/cpu/cpu.h"

int ReportHalted(int testId) {
    TestTable[testId].Status = Halted;
    ReportTest(testId, Errors);
    return 1;
}
