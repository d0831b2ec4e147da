// Dhrystone 1.1: the classic integer benchmark of procedure calls, records, arrays and strings.
#include <cstdlib>
#include <cstring>

#include "workloads/cpu/cpu.h"
#include "workloads/cpu/dhrystone.h"

namespace dhrystone {

// Runs a fixed chain of small procedures n times k passes and turns the elapsed time into a rate.
// The procedures pass data through these globals as well as their arguments, so order matters:
// Proc5 and Proc4 set the characters that Proc2 and the character loop read, and Proc8 sets
// IntGlob before Proc1 and Proc2 need it. PtrGlb and PtrGlbNext are two linked records that
// DhrystoneTest builds anew for an execution and Proc1 rewrites on each pass.
int IntGlob;
bool BoolGlob;
char Char1Glob;
char Char2Glob;
Array1Dim Array1Glob;
Array2Dim Array2Glob;
RecordPtr PtrGlb;
RecordPtr PtrGlbNext;

void Proc1(RecordPtr PtrParIn) {
    Record& NextRecord = *PtrParIn->PtrComp;
    // The whole-record copy also overwrites NextRecord's link and IntComp, so both are set again
    // below.
    NextRecord = *PtrGlb;
    PtrParIn->IntComp = 5;
    NextRecord.IntComp = PtrParIn->IntComp;
    NextRecord.PtrComp = PtrParIn->PtrComp;
    Proc3(NextRecord.PtrComp);
    if (NextRecord.Discr == Ident1) {
        NextRecord.IntComp = 6;
        Proc6(PtrParIn->EnumComp, &NextRecord.EnumComp);
        NextRecord.PtrComp = PtrGlb->PtrComp;
        // IntComp is 6 here, so this leaves 10 + (6 + 2) = 18 in the second record.
        Proc7(NextRecord.IntComp, 10, &NextRecord.IntComp);
    } else {
        *PtrParIn = NextRecord;
    }
}

// The loop ends only while Char1Glob is 'A', so Proc5 must have run first. With 3 coming in and
// IntGlob at 5, the result is 3 + 10 - 1 - 5 = 7.
void Proc2(OneToFifty* IntParIO) {
    OneToFifty IntLoc = *IntParIO + 10;
    Enumeration EnumLoc = Ident2;
    for (;;) {
        if (Char1Glob == 'A') {
            --IntLoc;
            *IntParIO = IntLoc - IntGlob;
            EnumLoc = Ident1;
        }
        if (EnumLoc == Ident1)
            break;
    }
}

// The record pointer is taken by value, as in version 1.1 of the benchmark.
void Proc3(RecordPtr PtrParOut) {
    if (PtrGlb != nullptr)
        PtrParOut = PtrGlb->PtrComp;
    else
        IntGlob = 100;
    (void)PtrParOut;
    // Proc8 has left IntGlob at 5, so PtrGlb->IntComp becomes 5 + (10 + 2) = 17.
    Proc7(10, IntGlob, &PtrGlb->IntComp);
}

void Proc4() {
    bool BoolLoc = Char1Glob == 'A';
    BoolLoc = BoolLoc || BoolGlob;
    (void)BoolLoc;
    Char2Glob = 'B';
}

void Proc5() {
    Char1Glob = 'A';
    BoolGlob = false;
}

} // namespace dhrystone

using namespace dhrystone;

int DhrystoneTest() {
    uint32_t n = static_cast<uint32_t>(TestTable[TestDhrystone].Number);
    OneToFifty IntLoc1 = 0, IntLoc2 = 0, IntLoc3 = 0;
    char CharIndex;
    Enumeration EnumLoc;
    String30 String1Loc;
    String30 String2Loc;

    // The records of the previous execution go; this execution's stay linked from PtrGlb after
    // it, holding the benchmark's end values as the published program prints them.
    std::free(PtrGlb);
    std::free(PtrGlbNext);
    PtrGlbNext = static_cast<RecordPtr>(std::calloc(1, sizeof(Record)));
    PtrGlb = static_cast<RecordPtr>(std::calloc(1, sizeof(Record)));
    PtrGlb->PtrComp = PtrGlbNext;
    PtrGlb->Discr = Ident1;
    PtrGlb->EnumComp = Ident3;
    PtrGlb->IntComp = 40;
    std::strcpy(PtrGlb->StringComp, "DHRYSTONE PROGRAM, SOME STRING");
    std::strcpy(String1Loc, "DHRYSTONE PROGRAM, 1'ST STRING");
    // Proc8 adds one to this element on each pass, so a full run ends with 10 + passes here; the
    // global keeps its value between executions and needs this reset.
    Array2Glob[8][7] = 10;

    int outcome = 0;
    const uint32_t k = static_cast<uint32_t>(InnerRepetitionsOf(TestDhrystone));
    // The product is formed in 64 bits, because n * k may not fit in 32.
    const uint64_t passes = static_cast<uint64_t>(n) * k;
    TimerStart(1);
    for (uint64_t pass = 0; pass < passes; ++pass) {
        if (HaltPending()) {
            outcome = ReportHalted(TestDhrystone);
            break;
        }
        Proc5();
        Proc4();
        IntLoc1 = 2;
        IntLoc2 = 3;
        std::strcpy(String2Loc, "DHRYSTONE PROGRAM, 2'ND STRING");
        EnumLoc = Ident2;
        BoolGlob = !Func2(String1Loc, String2Loc);
        // Runs once: 5 * 2 - 3 gives 7, Proc7 stores 3 + (2 + 2) = 7 again, and IntLoc1 becomes 3.
        while (IntLoc1 < IntLoc2) {
            IntLoc3 = 5 * IntLoc1 - IntLoc2;
            Proc7(IntLoc1, IntLoc2, &IntLoc3);
            ++IntLoc1;
        }
        Proc8(Array1Glob, Array2Glob, IntLoc1, IntLoc3);
        Proc1(PtrGlb);
        // Char2Glob is 'B', so only 'A' and 'B' are tried; both differ from 'C', Func1 gives
        // Ident1, and EnumLoc stays Ident2.
        for (CharIndex = 'A'; CharIndex <= Char2Glob; ++CharIndex) {
            if (EnumLoc == Func1(CharIndex, 'C'))
                Proc6(Ident1, &EnumLoc);
        }
        IntLoc3 = IntLoc2 * IntLoc1;
        IntLoc2 = IntLoc3 / IntLoc1;
        IntLoc2 = 7 * (IntLoc3 - IntLoc2) - IntLoc1;
        Proc2(&IntLoc1);
    }
    if (outcome == 0) {
        TimerStop(1);
        // This text stands unless the run lasted longer than kShortestCountedRun, when a rate
        // replaces it.
        CopyField(TestTable[TestDhrystone].Message, "Did not run long enough; increase iterations\n");
        double t = TimerElapsed(1);
        if (t > kShortestCountedRun && k <= 1)
            SetMessage(TestDhrystone, "%.0f Dhrystones per second (%ld iterations in %.2f seconds)\n", n / t,
                       static_cast<long>(n), t);
        else if (t > kShortestCountedRun)
            SetMessage(TestDhrystone, "%.0f Dhrystones per second (%ld iterations in %.*f seconds x %ld)\n",
                       static_cast<double>(passes) / t, static_cast<long>(n), PerRepetitionDigits(k) - 1, t / k,
                       static_cast<long>(k));
        ReportTest(TestDhrystone, Results);
    }
    return outcome;
}
