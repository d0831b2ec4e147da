// Benchmarks of the History window and the reports: the window opening over a store of 100,000
// records (the list of runs, this machine's trend and the memory picture of the newest run), its
// list query alone, and the report of a run of 1,000 records.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "history/report.h"
#include "history/source.h"
#include "history/window.h"
#include "results/machine.h"
#include "tests/history/fixture.h"

namespace {

// Made by the first Prepare and shared by the benchmarks below. The directory holds both stores,
// so it must outlive each of them.
QTemporaryDir* work = nullptr;
QString largeStore, reportStore;

// Each benchmark calls this before its loop, so building the stores is not timed. The library may
// enter a benchmark function several times while it settles the iteration count; the early return
// keeps the stores from being built again.
void Prepare() {
    if (work)
        return;
    work = new QTemporaryDir;
    QJsonObject stamp = results::TakeMachineStamp(results::DisplayFacts(), {});
    QString error;
    largeStore = work->path() + "/large.db";
    // 2,000 runs of 50 records on three machines: 100,000 records.
    if (!history_fixture::WriteLargeStore(largeStore, stamp, 2000, 50, 3, &error))
        qFatal("%s", qPrintable(error));
    reportStore = work->path() + "/report.db";
    // One run of 1,000 records on one machine, with the same stamp as the large store.
    if (!history_fixture::WriteLargeStore(reportStore, stamp, 1, 1000, 1, &error))
        qFatal("%s", qPrintable(error));
}

void BM_OpenHistoryWindow(benchmark::State& state) {
    Prepare();
    // The window is made and destroyed inside the loop, so each iteration times construction,
    // opening the store, showing and teardown.
    for (auto _ : state) {
        history::HistoryWindow window;
        QString error;
        if (!window.open(largeStore, &error))
            state.SkipWithError(qPrintable(error));
        window.show();
        // No event loop runs here, so the events that show() left pending are handled by this call
        // and count in the time.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.runsView()->model()->rowCount());
    }
}
BENCHMARK(BM_OpenHistoryWindow)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ListOfRuns(benchmark::State& state) {
    Prepare();
    history::Source source;
    QString error;
    // Opened once before the loop, so the figure is the query without the connection.
    if (!source.open(largeStore, &error))
        state.SkipWithError(qPrintable(error));
    for (auto _ : state)
        benchmark::DoNotOptimize(source.runs(QString(), QString(), &error).size());
}
BENCHMARK(BM_ListOfRuns)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_Trend(benchmark::State& state) {
    Prepare();
    history::Source source;
    QString error;
    if (!source.open(largeStore, &error))
        state.SkipWithError(qPrintable(error));
    for (auto _ : state)
        benchmark::DoNotOptimize(source.trend("SIEVE", QString(), &error).machines.size());
}
BENCHMARK(BM_Trend)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_ReportOf1000Records(benchmark::State& state) {
    Prepare();
    history::Source source;
    QString error;
    if (!source.open(reportStore, &error))
        state.SkipWithError(qPrintable(error));
    // The run's id is looked up once, outside the timing.
    QString id = source.findRun("last", &error);
    QString out = work->path() + "/report.html";
    for (auto _ : state) {
        results::Run run;
        // Loading is inside the loop, so the figure covers reading the 1,000 records as well as
        // writing the report.
        source.loadRun(id, &run, &error);
        if (!history::WriteReport(run, &run, out, &error))
            state.SkipWithError(qPrintable(error));
    }
}
BENCHMARK(BM_ReportOf1000Records)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Deleting the QTemporaryDir removes the directory and both stores, so it waits until the
    // benchmarks are done. If none ran, the pointer is null and this does nothing.
    delete work;
    return 0;
}
