// Each processor workload at its runner count and at twice that count: the time must double,
// or the optimiser has folded work away.
#include <benchmark/benchmark.h>

#include "engine/engine.h"
#include "workloads/cpu/cpu.h"

namespace {
// Workload calls this ahead of its loop, so a count left in TestTable by an earlier benchmark is
// put back: BM_Dhrystone at scale 2 leaves 1000000 there, and the next benchmark starts from
// 500000 again.
void SetUpQuietEngine() {
    for (int32_t& type : RunOptions.OutputTypes)
        type = 0;
    TestTable[TestSieve].Number = 500;
    TestTable[TestDhrystone].Number = 500000;
}

// The registered argument, 1 or 2, reaches run as its multiplier k. The engine is set up before
// the loop and so stays out of the time.
template <typename Fn> void Workload(benchmark::State& state, Fn run) {
    SetUpQuietEngine();
    int32_t scale = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        run(scale);
    state.SetLabel(scale == 1 ? "runner count" : "twice");
}

void BM_FloatingPoint(benchmark::State& s) { Workload(s, [](int32_t k) { FloatingPointTest(8000 * k); }); }
void BM_Integer(benchmark::State& s) { Workload(s, [](int32_t k) { IntegerTest(700 * k); }); }
void BM_DataMovement(benchmark::State& s) { Workload(s, [](int32_t k) { DataMovementTest(5000 * k); }); }
void BM_Sieve(benchmark::State& s) { Workload(s, [](int32_t k) { SieveTest(500 * k); }); }
void BM_Dhrystone(benchmark::State& s) {
    Workload(s, [](int32_t k) {
        // DhrystoneTest takes no count, so the multiplier goes through the table: 500000 at scale
        // 1, 1000000 at scale 2. It must be stored before the call.
        TestTable[TestDhrystone].Number = 500000 * k;
        DhrystoneTest();
    });
}
// The fixed workloads run k times back to back.
void BM_Cycles(benchmark::State& s) {
    // CyclesTest has no count to scale, so twice the work means two calls within one timed
    // iteration.
    Workload(s, [](int32_t k) {
        for (int32_t i = 0; i < k; ++i)
            CyclesTest();
    });
}
void BM_MemoryAccess(benchmark::State& s) {
    Workload(s, [](int32_t k) {
        for (int32_t i = 0; i < k; ++i)
            MemoryAccessTest();
    });
}
} // namespace

// Each workload is registered at both scales; compare its two times.
BENCHMARK(BM_FloatingPoint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Integer)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataMovement)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sieve)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dhrystone)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cycles)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryAccess)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
