// Benchmarks of the user-interface shell, one measurement per process:
//   ui_bench startup      time from process start to the idle main window (first paint done,
//                         "Idle" shown) and resident memory then;
//   ui_bench responsive   lateness of a 10 ms timer on the main thread while all CPU tests run.
//   ui_bench progress [N]  the CPU tests x 10 with the status line shown and hidden, N pairs.
// Results are printed as "name value unit" lines; run_ui_bench.sh repeats and summarises them.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/engine.h"
#include "platform/win.h"
#include "platform/win/win_internal.h"
#include "ui/ui.h"
#include "bench/median.h"

namespace {
std::string Status() {
    std::string text;
    if (StatusIndicator)
        pf::SendMsg(StatusIndicator, pf::MLM_EXPORT, reinterpret_cast<pf::MParam>(&text), 0);
    return text;
}

long ResidentKilobytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

bool RunUntil(bool (*done)(), int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

bool Idle() {
    return StartupComplete() && Status() == "Idle" &&
           pf::IsWindowEnabled(pf::WindowFromID(PageWindows[PageResults], CmdStartSelected));
}

// Work for a thread of its own while the main thread runs its event loop, as the runner and the
// macro thread do.
struct Worker {
    void (*work)(Worker*);
    QEventLoop* loop;
    std::vector<double> figures;
};

void RunWorker(void* raw) {
    auto* worker = static_cast<Worker*>(raw);
    worker->work(worker);
    QMetaObject::invokeMethod(worker->loop, "quit", Qt::QueuedConnection);
}

std::vector<double> OnWorker(void (*work)(Worker*)) {
    QEventLoop loop;
    Worker worker{work, &loop, {}};
    pf::ThreadId tid = 0;
    pf::StartThread(RunWorker, &worker, 1 << 20, &tid);
    loop.exec();
    pf::WaitThread(tid, pf::kWaitForever);
    return worker.figures;
}

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

// Mean time of one result line (format, send, insert) in each of seven runs of 1,000 lines.
void ResultLines(Worker* worker) {
    for (int run = 0; run < 7; ++run) {
        FillPane();
        const double start = NowSeconds();
        for (int n = 0; n < 1000; ++n) {
            SetMessage(TestCycles, "Processing rate  %.3f million cycles/second\n", 1234.5 + n);
            ReportTest(TestCycles, Results);
        }
        worker->figures.push_back((NowSeconds() - start) * 1e6 / 1000);
    }
}

// 2,000 lines of 1,000 characters as a macro writes them (a line end, then the text), three times.
void LongLines(Worker* worker) {
    const std::string line(1000, 'x');
    for (int run = 0; run < 3; ++run) {
        pf::SendMsg(ResultsPane, pf::MLM_DELETE, 0, 0x7FFFFFFF);
        const double start = NowSeconds();
        for (int n = 0; n < 2000; ++n) {
            WriteMessage("\n", Always);
            WriteMessage(line.c_str(), Always);
        }
        worker->figures.push_back(NowSeconds() - start);
    }
}
} // namespace

int main(int argc, char** argv) {
    auto start = std::chrono::steady_clock::now();
    std::string mode = argc > 1 ? argv[1] : "startup";
    std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("ks-ui-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(work / "c");
    std::filesystem::current_path(work);
    setenv("KSDRIVES", ("C=" + (work / "c").string()).c_str(), 1);
    pf::DialogHandler handler;
    handler.messageBox = [](const pf::MessageBoxRequest& r) {
        std::fprintf(stderr, "box: %s\n", r.text.c_str());
        return pf::MBID_OK;
    };
    pf::SetDialogHandler(handler);
    HelpLibraryPath = KS_HELP_LIBRARY;
    int one = 1;
    if (StartKestrelon(one, argv) != 0 || !RunUntil(Idle, 20000)) {
        std::fprintf(stderr, "Kestrelon did not reach Idle\n");
        return 1;
    }
    double startupMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    int status = 0;
    if (mode == "startup") {
        long long realtimeNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
        std::printf("idle_at_realtime_ns %lld\nmain_to_idle %.1f ms\nresident_at_idle %.1f MB\n", realtimeNs,
                    startupMs, ResidentKilobytes() / 1024.0);
    } else if (mode == "responsive") {
        for (int test = 0; test <= 6; ++test)
            RunOptions.Selected[test].store(1);
        // Ten repetitions, so that the run lasts long enough for a few hundred timer ticks.
        pf::SendMsg(pf::WindowFromID(PageWindows[PageOptions], IdRepeat), pf::SPBM_SETCURRENTVALUE, 9, 0);
        std::vector<double> lateness;
        QElapsedTimer clock;
        clock.start();
        qint64 expected = 0;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            qint64 now = clock.nsecsElapsed();
            if (expected)
                lateness.push_back(std::max<qint64>(0, now - expected) / 1e6);
            expected = now + 10'000'000;
        });
        pf::PostMsg(MainFrame, pf::WM_COMMAND, CmdStartSelected, 0);
        timer.start(10);
        RunUntil([] { return Status() == "Running"; }, 10000);
        bool finished = RunUntil(Idle, 300000);
        timer.stop();
        std::sort(lateness.begin(), lateness.end());
        auto pct = [&](double p) {
            return lateness.empty() ? -1.0
                                    : lateness[std::min(lateness.size() - 1, size_t(p * lateness.size()))];
        };
        std::printf("timer_ticks %zu\ntimer_lateness_p50 %.2f ms\ntimer_lateness_p99 %.2f "
                    "ms\ntimer_lateness_max %.2f ms\n",
                    lateness.size(), pct(0.5), pct(0.99), lateness.empty() ? -1.0 : lateness.back());
        std::printf("cpu_run_seconds %.1f s\n", clock.elapsed() / 1000.0);
        status = finished ? 0 : 1;
    } else if (mode == "pane") {
        // The Results page on top, so the pane is shown; then the CPU page on top, so it is not.
        RunOptions.LogOff = 1;
        pf::SendMsg(MainFrame, pf::WM_COMMAND, PageCommand(PageResults), 0);
        const double shown = bench::Median(OnWorker(ResultLines));
        const double longLines = bench::Median(OnWorker(LongLines));
        pf::SendMsg(MainFrame, pf::WM_COMMAND, PageCommand(PageCpu), 0);
        const double hidden = bench::Median(OnWorker(ResultLines));
        std::printf(
            "result_line_shown %.1f us\nresult_line_hidden %.1f us\n2000_lines_of_1000_shown %.3f s\n", shown,
            hidden, longLines);
    } else if (mode == "progress") {
        // The seven CPU tests x 10 with the status line redrawn (shown) and with its timer stopped
        // (hidden), interleaved in pairs; the run's wall time of each, and the median ratio.
        int pairs = argc > 2 ? std::atoi(argv[2]) : 5;
        for (int test = 0; test <= 6; ++test)
            RunOptions.Selected[test].store(1);
        pf::SendMsg(pf::WindowFromID(PageWindows[PageOptions], IdRepeat), pf::SPBM_SETCURRENTVALUE, 9, 0);
        auto runOnce = [](bool shown) {
            if (shown)
                StartProgressLine();
            else
                pf::StopWindowTimer(MainClient, kProgressTimerId);
            QElapsedTimer clock;
            clock.start();
            pf::PostMsg(MainFrame, pf::WM_COMMAND, CmdStartSelected, 0);
            RunUntil([] { return Status() != "Idle"; }, 10000);
            RunUntil(Idle, 300000);
            return clock.nsecsElapsed() / 1e9;
        };
        std::vector<double> ratios;
        for (int pair = 0; pair < pairs; ++pair) {
            double shown = runOnce(true);
            double hidden = runOnce(false);
            ratios.push_back(shown / hidden);
            std::printf("pair %d: shown %.3f s, hidden %.3f s, ratio %.4f\n", pair + 1, shown, hidden, shown / hidden);
        }
        StartProgressLine();
        std::sort(ratios.begin(), ratios.end());
        std::printf("progress_line_ratio_median %.4f\n", ratios[ratios.size() / 2]);
    }
    std::fflush(nullptr);
    std::error_code ignored;
    std::filesystem::current_path("/");
    std::filesystem::remove_all(work, ignored);
    std::_Exit(status);
}
