// The graphics test window: its thread, its procedure, its placement, and the frame every
// video test follows.
//
// Invariants: GraphicsFrame and GraphicsClient are written by the graphics thread only;
// GraphicsTestWindow is set once the window exists and cleared before it is destroyed, so a
// request can never be posted to a window that will not answer it.
#include <cstdlib>

#include "engine/engine.h"
#include "shell/shell.h"
#include "workloads/video/video.h"

pf::HWND GraphicsFrame = nullptr;
pf::HWND GraphicsClient = nullptr;
std::string VideoFilesDir;

namespace {

pf::QMSG graphicsMsg;  // the one message record of the thread's loop and the drains
bool quitSeen = false; // a WM_QUIT taken out of the queue by a drain

const char* const kOptionNames[4] = {"Fixed", "Semi-Proportionate", "Proportionate", "Full Screen"};

int RunMetafile(int32_t) {
    return MetafileTest();
}
int RunBitBlt(int32_t n) {
    return BitmapTest(n, TestBitBlt);
}
int RunScale(int32_t n) {
    return BitmapTest(n, TestBitmapScale);
}
int RunText(int32_t n) {
    return TextDisplayTest(n);
}
int RunSimple(int32_t n) {
    return SimpleVectorsTest(n);
}
int RunComplex(int32_t) {
    return ComplexVectorsTest();
}
int RunFilled(int32_t) {
    return FilledVectorsTest();
}
int RunHanoi(int32_t) {
    return HanoiTest();
}

struct Request {
    uint32_t message;
    int (*run)(int32_t workload);
};
const Request kRequests[] = {
    {kMsgMetafile, RunMetafile},    {kMsgBitBlt, RunBitBlt},
    {kMsgScale, RunScale},          {kMsgText, RunText},
    {kMsgSimpleVectors, RunSimple}, {kMsgComplexVectors, RunComplex},
    {kMsgFilledVectors, RunFilled}, {kMsgHanoi, RunHanoi},
};

} // namespace

// GraphicsWindowProc: serve the window's messages and run the requested tests.
pf::MResult GraphicsWindowProc(pf::HWND window, uint32_t message, pf::MParam p1, pf::MParam p2) {
    switch (message) {
    case pf::WM_CREATE:
    case pf::WM_COMMAND:
        return 0;
    case pf::WM_PAINT:
        if (RunState.HanoiActive.load() == 1) {
            HanoiPaint(window);
        } else {
            pf::HPS ps = pf::BeginPaint(window, nullptr);
            pf::EndPaint(ps);
        }
        return 0;
    case pf::WM_CLOSE:
        pf::PostMsg(window, pf::WM_QUIT, 0, 0);
        return 0;
    default:
        for (const Request& request : kRequests)
            if (request.message == message) {
                // A run bound to one processor draws there too.
                PinRunThread();
                request.run(static_cast<int32_t>(p1));
                UnpinRunThread();
                pf::PostEventSem(RunEvent);
                return 0;
            }
        return pf::DefWindowProc(window, message, p1, p2);
    }
}

// GraphicsThread: create the hidden window and serve its queue until the program ends.
void GraphicsThread(void*) {
    pf::CreateMsgQueue();
    pf::RegisterClass("littleGuy", GraphicsWindowProc, pf::CS_SIZEREDRAW);
    pf::HWND client = nullptr;
    pf::HWND frame = pf::CreateStdWindow(MainFrame, 0, pf::FCF_BORDER, "littleGuy", "", 0, nullptr,
                                         kGraphicsFrameId, &client);
    if (!frame) {
        ShowErrorMessage("Could Not Create Graphics Window");
        // Nothing has been measured or written yet: end at once, without running the other
        // threads' exit handlers under them.
        std::_Exit(1);
    }
    GraphicsFrame = frame;
    GraphicsClient = client;
    pf::SetWindowPos(frame, pf::HWND_TOP, 0, 0, 0, 0, pf::SWP_HIDE | pf::SWP_DEACTIVATE);
    GraphicsTestWindow = client;
    if (GraphicsReady)
        pf::PostEventSem(GraphicsReady);
    quitSeen = false;
    // A shutdown that began before the window existed found no window to send its WM_QUIT to;
    // it has set the flag before looking, so the flag is seen here before the first wait.
    while (!quitSeen && RunState.ShutdownRequested.load() == 0 && pf::GetMsg(&graphicsMsg) &&
           RunState.ShutdownRequested.load() == 0)
        pf::DispatchMsg(graphicsMsg);
    GraphicsTestWindow = nullptr;
    pf::DestroyWindow(frame);
    GraphicsFrame = GraphicsClient = nullptr;
    pf::DestroyMsgQueue();
}

void DrainQueue() {
    while (pf::PeekMsg(&graphicsMsg, pf::PM_REMOVE)) {
        if (graphicsMsg.message == pf::WM_QUIT) {
            quitSeen = true;
            continue;
        }
        pf::DispatchMsg(graphicsMsg);
    }
}

// PlaceGraphicsWindow: over the notebook, at a fixed or proportional size, or full screen. A run
// without the main window places it where the notebook would stand, on the desktop.
void PlaceGraphicsWindow() {
    pf::WindowPos notebook;
    if (Notebook)
        pf::QueryWindowPos(Notebook, &notebook);
    else
        notebook = NotebookPlace();
    pf::HWND parent = MainFrame ? MainFrame : pf::DesktopWindow();
    int x = notebook.x, y = notebook.y, cx = notebook.cx, cy = notebook.cy;
    int32_t option = RunOptions.GraphicsWindow;
    if (RunState.CompositeActive.load() == 1 || option == 0) {
        cx = 500;
        cy = 300;
    } else if (option == 2) {
        cx = static_cast<int>(pf::QuerySysValue(pf::SV_CXSCREEN) / 640.0 * 500.0);
        cy = static_cast<int>(pf::QuerySysValue(pf::SV_CYSCREEN) / 480.0 * 300.0);
    } else if (option == 3) {
        cx = pf::QuerySysValue(pf::SV_CXSCREEN);
        cy = pf::QuerySysValue(pf::SV_CYSCREEN);
        x = y = 0;
        parent = pf::DesktopWindow();
    }
    pf::SetParent(GraphicsFrame, parent, false);
    pf::SetWindowPos(GraphicsFrame, pf::HWND_TOP, x, y, cx, cy,
                     pf::SWP_SIZE | pf::SWP_MOVE | pf::SWP_ZORDER | pf::SWP_SHOW | pf::SWP_ACTIVATE);
    if (!MainFrame)
        return;
    pf::WindowPos main;
    pf::QueryWindowPos(MainFrame, &main);
    pf::SetPointerPos(main.x + 5, main.cy - 5);
}

void WriteWindowOption() {
    WriteMessage("\nGraphics Window Option: ", Information);
    int32_t option = RunOptions.GraphicsWindow;
    if (option >= 0 && option < 4)
        WriteMessage(kOptionNames[option], Information);
}

VideoSession BeginVideoTest() {
    WriteWindowOption();
    PlaceGraphicsWindow();
    VideoSession session;
    session.ps = pf::GetPS(GraphicsClient);
    pf::Rect rect;
    pf::QueryWindowRect(GraphicsClient, &rect);
    session.width = rect.xRight;
    session.height = rect.yTop;
    return session;
}

void HideGraphicsWindow() {
    pf::SetWindowPos(GraphicsFrame, pf::HWND_TOP, 0, 0, 0, 0, pf::SWP_HIDE | pf::SWP_DEACTIVATE);
}

void EndVideoTest(VideoSession& session) {
    HideGraphicsWindow();
    pf::ReleasePS(session.ps);
    session.ps = nullptr;
    DrainQueue();
}

bool ClearWindow(const VideoSession& session) {
    return pf::FillRect(session.ps, pf::Rect{0, 0, session.width, session.height}, pf::SYSCLR_WINDOW);
}

void ReportVideoTest(int testId, bool failed, const char* errorText, bool storeResult) {
    TestEntry& entry = TestTable[testId];
    if (RunState.HaltRequested.load() == 1) {
        entry.Status = Halted;
        ReportTest(testId, Errors);
    } else if (failed) {
        WriteMessage(errorText, Errors);
        entry.Status = Error;
        ReportTest(testId, Errors);
    } else {
        float elapsed = TimerElapsed(1);
        SetMessage(testId, "Time %.3f seconds\n", elapsed);
        ReportTest(testId, Results);
        if (storeResult)
            entry.Result = elapsed;
    }
}
