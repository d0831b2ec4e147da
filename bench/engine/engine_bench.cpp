// The cost of reporting from the runner's thread into the pane on the main thread, and of the
// runner's own work between two executions.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "engine/engine.h"
#include "runner/runner.h"

namespace {
std::atomic<int> runsFinished{0};
std::atomic<bool> benchmarksDone{false};

pf::MResult MainProc(pf::HWND window, uint32_t message, pf::MParam p1, pf::MParam p2) {
    if (message == RunFinished) {
        runsFinished.fetch_add(1);
        return 0;
    }
    return pf::DefWindowProc(window, message, p1, p2);
}

// A pane holding 30,000 characters, as before a flush.
void FillPane() {
    pf::SendMsg(ResultsPane, pf::MLM_DELETE, 0, 0x7FFFFFFF);
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "\n" + std::string(99, 'x');
    AppendToResultsPane(text.c_str());
    RunState.ResultsCharCount.store(30000);
}

// One result line: format, send to the pane, insert, count. Argument 1 shows the window, so the
// pane's repaints (one per frame) share the main thread with the appends.
void BM_ResultLineFromRunnerThread(benchmark::State& state) {
    pf::ShowWindow(MainWindow, state.range(0) != 0);
    FillPane();
    int n = 0;
    for (auto _ : state) {
        SetMessage(TestCycles, "Processing rate  %.3f million cycles/second\n", 1234.5 + n++);
        ReportTest(TestCycles, Results);
        if (RunState.ResultsCharCount.load() > 36000) {
            state.PauseTiming();
            FillPane();
            state.ResumeTiming();
        }
    }
}

// A run of executions that do nothing: what remains is the runner's own work per execution.
void BM_RunnerWorkBetweenExecutions(benchmark::State& state) {
    const int32_t executions = 200;
    RunOptions.Pause = 0.0;
    RunOptions.Repeat = executions;
    RunOptions.Selected[TestUserTimed].store(1);
    pf::ShowWindow(MainWindow, false);
    double total = 0.0;
    for (auto _ : state) {
        pf::SendMsg(ResultsPane, pf::MLM_DELETE, 0, 0x7FFFFFFF);
        RunState.ResultsCharCount.store(0);
        int before = runsFinished.load();
        double start = pf::MonotonicSeconds();
        pf::PostEventSem(RunEvent);
        while (runsFinished.load() == before)
            pf::SleepMs(0);
        total += pf::MonotonicSeconds() - start;
    }
    state.counters["per_execution_us"] = total * 1e6 / (static_cast<double>(state.iterations()) * executions);
    RunOptions.Selected[TestUserTimed].store(0);
}

BENCHMARK(BM_ResultLineFromRunnerThread)
    ->Unit(benchmark::kMicrosecond)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RunnerWorkBetweenExecutions)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int gArgc;
char** gArgv;
void RunBenchmarks(void*) {
    benchmark::Initialize(&gArgc, gArgv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchmarksDone.store(true);
}
} // namespace

int main(int argc, char** argv) {
    gArgc = argc;
    gArgv = argv;
    if (!pf::InitializeApplication(argc, argv) || !pf::CreateMsgQueue())
        return 2;
    for (int32_t& type : RunOptions.OutputTypes)
        type = 1;
    RunOptions.LogOff = 1;
    pf::RegisterClass("bigGuy", MainProc, 0);
    pf::HWND client = nullptr;
    MainWindow = pf::CreateStdWindow(pf::DesktopWindow(), 0, pf::FCF_TITLEBAR, "bigGuy", "", 0, nullptr, 1, &client);
    ResultsPane =
        pf::CreateWindow(client, pf::WC_MLE, "", pf::WS_VISIBLE | pf::MLS_READONLY | pf::MLS_VSCROLL, 0, 60,
                         600, 300, client, kNoId);
    StatusIndicator = pf::CreateWindow(client, pf::WC_MLE, "", pf::WS_VISIBLE | pf::MLS_READONLY, 0, 0, 80,
                                       25, client, IdStatus);
    pf::SetWindowPos(MainWindow, pf::HWND_TOP, 0, 0, 640, 400, pf::SWP_SIZE | pf::SWP_MOVE | pf::SWP_SHOW);
    pf::CreateEventSem(&RunEvent, false);
    pf::ThreadId runner = 0, benchThread = 0;
    pf::StartThread(TestRunner, nullptr, 32767, &runner);
    pf::StartThread(RunBenchmarks, nullptr, 1 << 20, &benchThread);
    // The main thread serves the pane with its real event loop until the benchmarks are done.
    while (!benchmarksDone.load())
        pf::ProcessPendingEvents();
    RunState.ShutdownRequested.store(1);
    pf::PostEventSem(RunEvent);
    pf::WaitThread(runner, 2000);
    pf::WaitThread(benchThread, 2000);
    return 0;
}
