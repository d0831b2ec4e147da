// What one blocking send from a worker thread to a main-thread window costs, and what appending a
// line to a results pane of 30,000 and more characters costs, while the main thread runs a real
// event loop. The benchmarks run on a worker; the main thread only serves it.
#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/os.h"
#include "platform/win.h"

namespace {

pf::HWND target = nullptr;
pf::HWND pane = nullptr;

pf::MResult EchoProc(pf::HWND window, uint32_t message, pf::MParam p1, pf::MParam p2) {
    if (message == pf::WM_USER)
        return p1 + 1;
    return pf::DefWindowProc(window, message, p1, p2);
}

void BM_SendFromWorkerToMainWindow(benchmark::State& state) {
    pf::MParam n = 0;
    for (auto _ : state) {
        n = pf::SendMsg(target, pf::WM_USER, n);
        benchmark::DoNotOptimize(n);
    }
    if (n != static_cast<pf::MParam>(state.iterations()))
        state.SkipWithError("a send was not answered");
}
BENCHMARK(BM_SendFromWorkerToMainWindow)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

void BM_RunOnMainThread(benchmark::State& state) {
    int calls = 0;
    for (auto _ : state)
        pf::RunOnMainThread([&] { ++calls; });
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_RunOnMainThread)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

// One append as the engine makes it (move to the end, insert) to a pane that already holds
// range(0) characters.
void BM_AppendToLargePane(benchmark::State& state) {
    pf::RunOnMainThread([] { pf::SendMsg(pane, pf::MLM_DELETE, 0, 0x7FFFFFFF); });
    std::string filler(99, 'x');
    filler += '\n';
    for (int64_t i = 0; i < state.range(0) / 100; ++i)
        pf::RunOnMainThread([&] {
            pf::SendMsg(pane, pf::MLM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
            pf::SendMsg(pane, pf::MLM_INSERT, reinterpret_cast<pf::MParam>(filler.c_str()));
        });
    const std::string line = "\n12:34:56 Dhrystone: Time 1.234 seconds\n";
    for (auto _ : state) {
        pf::RunOnMainThread([&] {
            pf::SendMsg(pane, pf::MLM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
            pf::SendMsg(pane, pf::MLM_INSERT, reinterpret_cast<pf::MParam>(line.c_str()));
        });
    }
}
BENCHMARK(BM_AppendToLargePane)
    ->Arg(30000)
    ->Arg(300000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The same append with the pane's window hidden: what the insertion costs without the repaints
// of a shown pane (one per frame).
void BM_AppendToLargeHiddenPane(benchmark::State& state) {
    pf::ShowWindow(pf::QueryWindow(pane, pf::QW_PARENT), false);
    BM_AppendToLargePane(state);
    pf::ShowWindow(pf::QueryWindow(pane, pf::QW_PARENT), true);
}
BENCHMARK(BM_AppendToLargeHiddenPane)
    ->Arg(30000)
    ->Arg(300000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

struct Run {
    int argc;
    char** argv;
    QEventLoop* loop;
};

void BenchThread(void* raw) {
    auto* run = static_cast<Run*>(raw);
    pf::CreateMsgQueue();
    benchmark::Initialize(&run->argc, run->argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pf::DestroyMsgQueue();
    QMetaObject::invokeMethod(run->loop, "quit", Qt::QueuedConnection);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!pf::InitializeApplication(argc, argv) || !pf::CreateMsgQueue())
        return 1;
    pf::RegisterClass("echo", EchoProc, 0);
    target = pf::CreateWindow(pf::DesktopWindow(), "echo", "", 0, 0, 0, 10, 10, nullptr, 1);
    pf::HWND host =
        pf::CreateWindow(pf::DesktopWindow(), "echo", "", pf::WS_VISIBLE, 0, 0, 640, 480, nullptr, 2);
    pane = pf::CreateWindow(host, pf::WC_MLE, "",
                            pf::WS_VISIBLE | pf::MLS_BORDER | pf::MLS_READONLY | pf::MLS_HSCROLL |
                                pf::MLS_VSCROLL,
                            10, 95, 515, 220, host, 9999);
    QEventLoop loop;
    Run run{argc, argv, &loop};
    pf::ThreadId tid = 0;
    pf::StartThread(BenchThread, &run, 0, &tid);
    loop.exec();
    pf::WaitThread(tid, pf::kWaitForever);
    pf::DestroyWindow(host);
    pf::DestroyWindow(target);
    return 0;
}
