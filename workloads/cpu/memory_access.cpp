// Memory access: a dependent walk through two 1 MB arrays over ranges of growing size.
#include "workloads/cpu/cpu.h"

namespace {
constexpr int32_t kElements = 262144;
constexpr int32_t kRanges[14] = {32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072, 262144};
static_assert(sizeof kRanges / sizeof kRanges[0] == kMemoryRanges, "one record slot per range");
// The halt flag is read once per this many steps: a few microseconds of walking.
constexpr int32_t kHaltSteps = 4096;
} // namespace

volatile int32_t MemoryAccessPosition;

void MemoryAccessWalk(volatile int32_t* counts, volatile int32_t* next) {
    // Every step reads and writes Counts[p], reads p and Next[p] and writes p, all in memory.
    // The count is indexed by the copy of p that the last step wrote, so counting a visit and
    // following the link overlap as in a plain loop.
    int32_t at = MemoryAccessPosition;
    for (int32_t step = 0; step < kMemoryAccessSteps && !HaltPending();) {
        int32_t end = step + kHaltSteps < kMemoryAccessSteps ? step + kHaltSteps : kMemoryAccessSteps;
        for (; step < end; ++step) {
            counts[at] = counts[at] + 1;
            at = next[MemoryAccessPosition];
            MemoryAccessPosition = at;
        }
    }
}

int MemoryAccessTest() {
    void* countsBlock = nullptr;
    void* nextBlock = nullptr;
    bool allocated = pf::AllocMem(&countsBlock, kElements * sizeof(int32_t)) == pf::NO_ERROR;
    allocated = pf::AllocMem(&nextBlock, kElements * sizeof(int32_t)) == pf::NO_ERROR && allocated;
    if (!allocated) {
        if (countsBlock)
            pf::FreeMem(countsBlock);
        if (nextBlock)
            pf::FreeMem(nextBlock);
        TestTable[TestMemoryAccess].Status = Error;
        ReportTest(TestMemoryAccess, Errors);
        return 1;
    }
    auto* counts = static_cast<volatile int32_t*>(countsBlock);
    auto* next = static_cast<volatile int32_t*>(nextBlock);
    for (int32_t i = 0; i < kElements && !HaltPending(); ++i) {
        counts[i] = 0;
        next[i] = 0;
    }
    for (int32_t i = 0; i < kElements && !HaltPending(); ++i) {
        counts[i] = 0;
        next[i] = (i + 4871347) % 83;
    }
    MemoryAccessPosition = 0;
    MemoryAccessWalk(counts, next);

    // The ranges of this execution only, also when the test runs again without the runner
    // clearing its record in between.
    TestEnds[TestMemoryAccess].RangeCount = 0;
    // With a repetition factor each range's walk runs k times in its interval, and the times
    // shown and kept are those of one walk.
    const int32_t k = InnerRepetitionsOf(TestMemoryAccess);
    float total = 0.0f;
    double wholeSeconds = 0.0;
    for (int32_t range : kRanges) {
        if (HaltPending())
            break;
        for (int32_t i = 0; i < kElements; ++i) {
            counts[i] = 0;
            next[i] = (i + 4871347) % range;
        }
        TimerStart(1);
        for (int32_t pass = 0; pass < k; ++pass)
            MemoryAccessWalk(counts, next);
        TimerStop(1);
        float t = TimerElapsed(1);
        total = total + t;
        wholeSeconds += TimerElapsedExact(1);
        TestEndRecord& end = TestEnds[TestMemoryAccess];
        end.RangeBytes[end.RangeCount] = static_cast<double>(range) * 8;
        end.RangeSeconds[end.RangeCount++] = TimerElapsedExact(1) / k;
        if (k <= 1)
            SetMessage(TestMemoryAccess, "Time %.3f, range size %ld", t, static_cast<long>(range) * 8);
        else
            SetMessage(TestMemoryAccess, "Time %.*f, range size %ld", PerRepetitionDigits(k), t / k,
                       static_cast<long>(range) * 8);
        ReportTest(TestMemoryAccess, Results);
    }
    if (k <= 1)
        SetMessage(TestMemoryAccess, "Total time %.3f seconds\n", total);
    else
        SetMessage(TestMemoryAccess, "Total time %.*f seconds per repetition (%ld repetitions in %.3f seconds)\n",
                   PerRepetitionDigits(k), total / k, static_cast<long>(k), total);
    ReportTest(TestMemoryAccess, Results);
    // The total of the record is the sum of the walks' whole intervals, not the slot's last walk.
    TestEnds[TestMemoryAccess].ElapsedSeconds = wholeSeconds;
    pf::FreeMem(countsBlock);
    pf::FreeMem(nextBlock);
    if (HaltPending())
        return ReportHalted(TestMemoryAccess);
    return 0;
}
