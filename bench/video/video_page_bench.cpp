// The whole Video page at the default window size ("Semi-Proportional": the notebook's size):
// each of the eight tests as the runner asks for it, its own timed interval, and the share of
// that interval spent outside the drawing calls (queue draining, point computing, the test's
// own loop). Runs the real graphics thread over a stand-in main window.
//
// Usage: video_page_bench [repetitions [test name [window option 0-3]]]
//        (QT_QPA_PLATFORM=offscreen or a display)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "runner/tests.h"
#include "platform/gpi.h"
#include "runner/runner.h"
#include "ui/ui.h"
#include "workloads/video/video.h"

namespace {

std::atomic<int> done{0};
uint32_t requestMessage = 0;
pf::MParam requestWorkload = 0;

void Requester(void*) {
    GraphicsRequest(requestMessage, requestWorkload);
    done.store(1);
}

// Post one request as the runner does and serve the main thread until it has been answered.
void Run(uint32_t message, pf::MParam workload) {
    done.store(0);
    requestMessage = message;
    requestWorkload = workload;
    pf::ThreadId tid = 0;
    pf::StartThread(Requester, nullptr, 65536, &tid);
    while (done.load() == 0)
        pf::ProcessPendingEvents();
    pf::WaitThread(tid, 5000);
}

pf::MResult StandInProc(pf::HWND window, uint32_t message, pf::MParam p1, pf::MParam p2) {
    return pf::DefWindowProc(window, message, p1, p2);
}

struct Row {
    const char* name;
    uint32_t message;
    pf::MParam workload;
};
const Row kRows[] = {
    {"Metafile", kMsgMetafile, 0},
    {"Bitmap (BitBlt)", kMsgBitBlt, 10},
    {"Bitmap (Scale)", kMsgScale, 1},
    {"Text Display", kMsgText, 70},
    {"Simple Vectors", kMsgSimpleVectors, 5},
    {"Complex Vectors", kMsgComplexVectors, 0},
    {"Filled Vectors", kMsgFilledVectors, 0},
    {"Towers of Hanoi", kMsgHanoi, 0},
};

} // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::atoi(argv[1]) : 3;
    if (repetitions < 1)
        repetitions = 1;
    if (!pf::InitializeApplication(argc, argv) || !pf::CreateMsgQueue())
        return 1;
    ResetTestTable();
    TestTable[TestHanoi].Number = 12;
    TestTable[TestHanoi].Size = 14;
    RunOptions.GraphicsWindow = argc > 3 ? std::atoi(argv[3]) : 1;
    for (int32_t& type : RunOptions.OutputTypes)
        type = 1;
    pf::RegisterClass("bigGuy", StandInProc, pf::CS_SIZEREDRAW);
    MainFrame = pf::CreateStdWindow(pf::DesktopWindow(), 0, pf::FCF_TITLEBAR | pf::FCF_SYSMENU, "bigGuy",
                                    "Kestrelon", 0, nullptr, 256, &MainClient);
    MainWindow = MainFrame;
    // The notebook as the main window lays it out: 620 x 400 reference units scaled by the screen.
    const float scaleX = float(pf::QuerySysValue(pf::SV_CXFULLSCREEN)) / 1280.0f + 0.5f;
    const float scaleY = float(pf::QuerySysValue(pf::SV_CYFULLSCREEN)) / 926.0f + 0.5f;
    const int cx = int(620 * scaleX), cy = int(400 * scaleY);
    pf::SetWindowPos(MainFrame, pf::HWND_TOP, 10, 10, cx + 40, cy + 120,
                     pf::SWP_SIZE | pf::SWP_MOVE | pf::SWP_SHOW);
    Notebook = pf::CreateWindow(MainClient, pf::WC_STATIC, "", pf::WS_VISIBLE | pf::SS_TEXT, int(10 * scaleX),
                                0, cx, cy, MainClient, 500);
    ResultsPane =
        pf::CreateWindow(MainClient, pf::WC_MLE, "", pf::MLS_READONLY, 0, 0, 10, 10, MainClient, 9999);
    StatusIndicator =
        pf::CreateWindow(MainClient, pf::WC_MLE, "", pf::MLS_READONLY, 0, 0, 10, 10, MainClient, IdStatus);
    pf::CreateEventSem(&RunEvent, false);
    // The tests' timer slot at the clock's full resolution rather than whole milliseconds.
    SetTimerClock(pf::MonotonicSeconds);
    VideoFilesDir = KS_DATA_DIR;
    pf::ThreadId graphics = 0;
    pf::StartThread(GraphicsThread, nullptr, 8192, &graphics);
    while (!GraphicsTestWindow)
        pf::ProcessPendingEvents();

    std::printf("Video page, notebook %d x %d, %d repetitions (best of each)\n", cx, cy, repetitions);
    std::printf("%-18s %10s %10s %9s\n", "test", "time s", "drawing s", "outside");
    double total = 0, totalDrawing = 0;
    const char* only = argc > 2 && argv[2][0] ? argv[2] : nullptr;
    for (const Row& row : kRows) {
        if (only && std::strcmp(only, row.name) != 0)
            continue;
        double best = 1e9, bestDrawing = 0;
        for (int r = 0; r < repetitions; ++r) {
            pf::SetDrawTiming(true);
            Run(row.message, row.workload);
            double drawing = pf::DrawSeconds();
            pf::SetDrawTiming(false);
            double elapsed = TimerElapsed(1);
            if (elapsed < best) {
                best = elapsed;
                bestDrawing = drawing;
            }
        }
        total += best;
        totalDrawing += bestDrawing;
        double outside = best > 0 ? 100.0 * (1.0 - bestDrawing / best) : 0.0;
        std::printf("%-18s %10.3f %10.3f %8.1f%%\n", row.name, best, bestDrawing, outside);
    }
    std::printf("%-18s %10.3f %10.3f %8.1f%%\n", "whole page", total, totalDrawing,
                total > 0 ? 100.0 * (1.0 - totalDrawing / total) : 0.0);
    std::printf("(drawing also counts the first clear that some tests make before their timer starts,\n"
                " so a test that does almost nothing else can show a share just below 0)\n");
    pf::PostMsg(GraphicsTestWindow, pf::WM_CLOSE, 0, 0);
    while (GraphicsTestWindow)
        pf::ProcessPendingEvents();
    pf::WaitThread(graphics, 5000);
    pf::DestroyWindow(MainFrame);
    pf::DestroyMsgQueue();
    pf::TerminateApplication();
    return 0;
}
