// The store's insert rate and the machine stamp's cost: records per second into SQLite and, when
// KS_BENCH_DATABASE names one, PostgreSQL; each record in a transaction of its own (as a run records them,
// one after each test) and a whole run of 1,000 records in one transaction (as push sends a spooled run).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

#include "results/machine.h"
#include "results/record.h"
#include "results/store.h"

using namespace results;

namespace {

Run MakeRun(int records) {
    Run run;
    run.runId = NewRunId();
    run.startedUtc = NowUtc();
    run.machine["host_name"] = "bench";
    run.machine["fingerprint"] = "00000000000000b1";
    for (int i = 0; i < records; ++i) {
        Record r;
        r.test = "SIEVE";
        r.repetition = i + 1;
        r.status = "ok";
        r.value = r.elapsedSeconds = 0.25 + i * 1e-6;
        r.unit = "seconds";
        r.better = "lower";
        r.params["count"] = 20000;
        r.text = "23:00:00 Sieve: 20000 iterations in 0.25 seconds (80000.00 iterations per second)";
        r.timeUtc = NowUtc();
        run.records.push_back(r);
    }
    return run;
}

bool Open(Store& store, benchmark::State& state, bool postgres) {
    static QTemporaryDir dir;
    StoreTarget target;
    QString error;
    if (postgres) {
        const char* url = std::getenv("KS_BENCH_DATABASE");
        if (!url || !ParseTarget(url, &target, &error)) {
            state.SkipWithError("KS_BENCH_DATABASE names no PostgreSQL database");
            return false;
        }
    } else {
        target.kind = StoreTarget::Sqlite;
        target.path = dir.filePath("bench.db");
    }
    if (!store.open(target, &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return false;
    }
    return true;
}

// One record per transaction, as the recorder writes between tests.
void RecordEach(benchmark::State& state, bool postgres) {
    Store store;
    if (!Open(store, state, postgres))
        return;
    Run run = MakeRun(1);
    QString error;
    store.writeRunHead(run, &error);
    for (auto _ : state) {
        size_t from = run.records.size() - 1;
        if (!store.writeRecords(run, from, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        Record next = run.records.back();
        next.repetition++;
        run.records.push_back(next);
    }
    state.SetItemsProcessed(state.iterations());
}

// A run of 1,000 records in one transaction.
void RunAtOnce(benchmark::State& state, bool postgres) {
    Store store;
    if (!Open(store, state, postgres))
        return;
    QString error;
    for (auto _ : state) {
        state.PauseTiming();
        Run run = MakeRun(1000);
        state.ResumeTiming();
        if (!store.writeRun(run, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// The machine's stamp, taken once at the start of each run.
void MachineStamp(benchmark::State& state) {
    DisplayFacts display;
    std::vector<DriveFacts> drives = {{"C:", QDir::tempPath()}};
    for (auto _ : state)
        benchmark::DoNotOptimize(TakeMachineStamp(display, drives));
}

void SqliteEach(benchmark::State& state) {
    RecordEach(state, false);
}
void SqliteRun(benchmark::State& state) {
    RunAtOnce(state, false);
}
void PostgresEach(benchmark::State& state) {
    RecordEach(state, true);
}
void PostgresRun(benchmark::State& state) {
    RunAtOnce(state, true);
}

BENCHMARK(MachineStamp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SqliteEach)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(SqliteRun)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(PostgresEach)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(PostgresRun)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
