// The two composite scores: a fixed mix of tests timed as a whole and turned into one number.
#include <cstdio>

#include "engine/engine.h"
#include "runner/runner.h"
#include "runner/tests.h"
#include "workloads/cpu/cpu.h"
#include "workloads/disk/disk.h"

namespace {
constexpr int kIterations = 50;

struct Sums {
    float intSum = 0.0f;
    float floatSum = 0.0f;
    float dataSum = 0.0f;
    int32_t errors = 0;
};

// Each addition is made in double and rounded to single, as the scores have always been kept.
void Accumulate(float& sum, double value) {
    sum = static_cast<float>(static_cast<double>(sum) + value);
}

bool MayCall(const Sums& sums) {
    return sums.errors == 0 && RunState.HaltRequested.load() == 0;
}

void DataStep(Sums& sums) {
    if (MayCall(sums))
        DataMovementTest(10);
    sums.errors += TestTable[TestDataMovement].Status;
    Accumulate(sums.dataSum, TestTable[TestDataMovement].Result);
}

void IntegerStep(Sums& sums) {
    if (MayCall(sums))
        IntegerTest(2);
    sums.errors += TestTable[TestInteger].Status;
    Accumulate(sums.intSum, TestTable[TestInteger].Result);
}

void FloatStep(Sums& sums) {
    if (MayCall(sums))
        FloatingPointTest(1);
    sums.errors += TestTable[TestFloatingPoint].Status;
    Accumulate(sums.floatSum, TestTable[TestFloatingPoint].Result);
}

// The eight guarded calls of one iteration of the mix.
void RunMix(Sums& sums) {
    DataStep(sums);
    IntegerStep(sums);
    DataStep(sums);
    IntegerStep(sums);
    FloatStep(sums);
    DataStep(sums);
    IntegerStep(sums);
    DataStep(sums);
}

void ExtraGraphics(Sums& sums, uint32_t message, pf::MParam workload, int testId) {
    if (GraphicsWindowReady())
        GraphicsRequest(message, workload);
    sums.errors += TestTable[testId].Status;
}

void ExtraDiskWrite(Sums& sums) {
    DiskWriteTest(25);
    sums.errors += TestTable[TestDiskWrite].Status;
}

// The extra test of the full composite after the mix of an iteration, if any.
void RunExtra(Sums& sums, int iteration) {
    switch (iteration) {
    case 10:
        ExtraGraphics(sums, kMsgText, 20, TestTextDisplay);
        break;
    case 15:
    case 29:
        ExtraDiskWrite(sums);
        break;
    case 19:
        ExtraGraphics(sums, kMsgBitBlt, 1, TestBitBlt);
        break;
    case 40:
        ExtraGraphics(sums, kMsgSimpleVectors, 1, TestSimpleVectors);
        break;
    default:
        break;
    }
}

int RunComposite(int ownId, bool full) {
    Sums sums;
    // The disk test inside the full score starts on a drive with nothing left to write back.
    if (full)
        SettleDiskDrive();
    // With a repetition factor the whole mix runs k times in the interval; the score is that of one.
    const int32_t k = InnerRepetitionsOf(ownId);
    TimerStart(0);
    RunState.CompositeActive.store(1);
    for (int32_t pass = 0; pass < k; ++pass) {
        for (int i = 0; i < kIterations; ++i) {
            if (RunState.HaltRequested.load() != 0 || sums.errors != 0)
                break;
            RunMix(sums);
            if (full)
                RunExtra(sums, i);
        }
    }
    RunState.CompositeActive.store(0);
    TimerStop(0);

    TestEntry& own = TestTable[ownId];
    if (RunState.HaltRequested.load() == 1) {
        own.Status = Halted;
        ReportTest(ownId, Errors);
        return 1;
    }
    if (sums.errors != 0) {
        WriteMessage(full ? "\nError running Kestrelon Composite" : "\nError running Kestrelon CPU", Errors);
        own.Status = Error;
        ReportTest(ownId, Errors);
        return 1;
    }
    if (RunState.DebugOutput.load() == 1) {
        char line[128];
        std::snprintf(line, sizeof line, "\n DEBUG int = %.3f, float = %.3f, data = %.3f", sums.intSum,
                      sums.floatSum, sums.dataSum);
        WriteMessage(line, Information);
        if (full) {
            std::snprintf(line, sizeof line, "\n DEBUG simple = %.3f, bitmap = %.3f",
                          TestTable[TestSimpleVectors].Result, TestTable[TestBitBlt].Result);
            WriteMessage(line, Information);
            std::snprintf(line, sizeof line, "\n DEBUG text = %.3f disk = %.3f",
                          TestTable[TestTextDisplay].Result, TestTable[TestDiskWrite].Result);
            WriteMessage(line, Information);
        }
    }
    TestEnds[ownId].Sums[0] = sums.intSum / k;
    TestEnds[ownId].Sums[1] = sums.floatSum / k;
    TestEnds[ownId].Sums[2] = sums.dataSum / k;
    double elapsed = TimerElapsed(0);
    // The reference time is the score figure's constant.
    double score = kTests[ownId].figure.constant * k / elapsed;
    own.Result = score;
    if (k <= 1)
        SetMessage(ownId, "Score = %.1f \n", score);
    else
        SetMessage(ownId, "Score = %.1f (%ld repetitions in %.3f seconds)\n", score, static_cast<long>(k), elapsed);
    ReportTest(ownId, Results);
    return 0;
}
} // namespace

int RunCpuComposite() {
    return RunComposite(TestCpuComposite, false);
}

int RunFullComposite() {
    return RunComposite(TestFullComposite, true);
}
