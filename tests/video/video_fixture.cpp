// The video checks' main program and stand-in main window.
#include "tests/video/video_fixture.h"

#include <atomic>

#include "runner/runner.h"
#include "runner/tests.h"
#include "shell/shell.h"
#include "ui/ui.h"

namespace kvideo {
namespace {

// Runs the video checks against the real graphics thread: main builds the windows, starts that
// thread, runs the tests and shuts everything down. RunRequest passes its message and workload to
// a worker thread through the two plain variables here, which is sound because they are written
// before the worker starts. The atomic flag reports completion back. All three are shared, so
// requests must run one after another.
std::atomic<int> requestDone{0};
uint32_t pendingMessage = 0;
pf::MParam pendingWorkload = 0;

pf::MResult StandInProc(pf::HWND window, uint32_t message, pf::MParam p1, pf::MParam p2) {
    return pf::DefWindowProc(window, message, p1, p2);
}

void Requester(void*) {
    GraphicsRequest(pendingMessage, pendingWorkload);
    requestDone.store(1);
}

} // namespace

bool RunRequest(uint32_t message, pf::MParam workload, const std::function<void()>& poll, int timeoutMs) {
    requestDone.store(0);
    pendingMessage = message;
    pendingWorkload = workload;
    pf::ThreadId tid = 0;
    pf::StartThread(Requester, nullptr, 65536, &tid);
    // Dividing by 1000.0 keeps fractions of a second: 1500 ms gives 1.5, where integer division
    // would give 1.
    double end = pf::MonotonicSeconds() + timeoutMs / 1000.0;
    while (requestDone.load() == 0) {
        // The worker does the blocking wait, so this thread stays free to serve window events and
        // to let poll act mid-test, for example by setting the halt flag.
        pf::ProcessPendingEvents();
        if (poll)
            poll();
        if (pf::MonotonicSeconds() > end)
            return false;
        pf::SleepMs(1);
    }
    pf::WaitThread(tid, 5000);
    pf::ProcessPendingEvents();
    return true;
}

void SetNotebookPos(int x, int y, int cx, int cy) {
    pf::SetWindowPos(Notebook, pf::HWND_TOP, x, y, cx, cy, pf::SWP_MOVE | pf::SWP_SIZE);
    pf::ProcessPendingEvents();
}

void ResetVideo() {
    RunOptions.GraphicsWindow = 1;
    for (int32_t& type : RunOptions.OutputTypes)
        type = 1;
    // HaltedBeforeDrawing leaves the halt flag set and HanoiHalted also leaves HanoiActive at 1;
    // uncleared, they would carry over into the next check.
    RunState.HaltRequested.store(0);
    RunState.CompositeActive.store(0);
    RunState.HanoiActive.store(0);
    for (TestEntry& entry : TestTable) {
        entry.Status = 0;
        entry.Result = 0.0;
    }
    TestTable[TestHanoi].Number = 12;
    TestTable[TestHanoi].Size = 14;
    // The metafile check points this at a temporary directory that it then deletes.
    VideoFilesDir = PictureDir();
    pf::SetScreenSizeForTesting(0, 0, 0, 0);
    SetNotebookPos(10, 40, 620, 400);
    ClearPane();
}

std::string PictureDir() {
    return KS_DATA_DIR;
}

pf::ThreadId GraphicsThreadId = 0;

} // namespace kvideo

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!pf::InitializeApplication(argc, argv) || !pf::CreateMsgQueue())
        return 1;
    ResetTestTable();
    pf::RegisterClass("bigGuy", kvideo::StandInProc, pf::CS_SIZEREDRAW);
    MainFrame = pf::CreateStdWindow(pf::DesktopWindow(), 0, pf::FCF_TITLEBAR | pf::FCF_SYSMENU, "bigGuy",
                                    "Kestrelon", 0, nullptr, 256, &MainClient);
    MainWindow = MainFrame;
    pf::SetWindowPos(MainFrame, pf::HWND_TOP, 20, 20, 640, 480, pf::SWP_SIZE | pf::SWP_MOVE | pf::SWP_SHOW);
    Notebook = pf::CreateWindow(MainClient, pf::WC_STATIC, "", pf::WS_VISIBLE | pf::SS_TEXT, 10, 40, 620, 400,
                                MainClient, 500);
    ResultsPane =
        pf::CreateWindow(MainClient, pf::WC_MLE, "", pf::MLS_READONLY, 0, 0, 10, 10, MainClient, 9999);
    StatusIndicator =
        pf::CreateWindow(MainClient, pf::WC_MLE, "", pf::MLS_READONLY, 0, 0, 10, 10, MainClient, IdStatus);
    pf::CreateEventSem(&RunEvent, false);
    pf::StartThread(GraphicsThread, nullptr, 8192, &kvideo::GraphicsThreadId);
    double end = pf::MonotonicSeconds() + 10;
    // The graphics thread sets GraphicsTestWindow when it can take requests. Events are served
    // meanwhile, for at most 10 seconds.
    while (!GraphicsTestWindow && pf::MonotonicSeconds() < end) {
        pf::ProcessPendingEvents();
        pf::SleepMs(1);
    }
    if (!GraphicsTestWindow)
        return 1;
    int rc = RUN_ALL_TESTS();
    // Keeps the handle in a local, since the graphics thread clears the global as it ends; the
    // loop below waits for that.
    pf::HWND window = GraphicsTestWindow;
    pf::PostMsg(window, pf::WM_CLOSE, 0, 0);
    end = pf::MonotonicSeconds() + 10;
    while (GraphicsTestWindow && pf::MonotonicSeconds() < end) {
        pf::ProcessPendingEvents();
        pf::SleepMs(1);
    }
    pf::WaitThread(kvideo::GraphicsThreadId, 5000);
    pf::DestroyWindow(MainFrame);
    pf::DestroyMsgQueue();
    pf::TerminateApplication();
    // The test result becomes the exit status.
    pf::EndProcess(rc);
}
