// A minimal window for the engine alone: the results pane and the status word.
#include <cstdio>
#include <string>

#include "engine/engine.h"

namespace {
// Puts the engine behind a plain frame window with two read-only text panes, and runs the tests on
// a second thread. RunKestrelon sets the run options, builds the window, starts TestRunner and
// pumps messages until the loop ends. StandInProc handles only the close message, which asks for a
// halt and ends that loop. RunKestrelon then wakes the runner and waits for it before it takes the
// window down.
pf::MResult StandInProc(pf::HWND window, uint32_t message, pf::MParam p1, pf::MParam p2) {
    switch (message) {
    case pf::WM_CLOSE:
        RunState.HaltRequested.store(1);
        FlushResultsToLog();
        pf::PostQuitMessage();
        return 0;
    default:
        return pf::DefWindowProc(window, message, p1, p2);
    }
}
} // namespace

int RunKestrelon(int argc, char** argv) {
    if (!pf::InitializeApplication(argc, argv) || !pf::CreateMsgQueue())
        return 1;
    RunOptions.Repeat = 1;
    RunOptions.KeepSelected = 1;
    RunOptions.BypassCache = 1;
    RunOptions.GraphicsWindow = 1;
    for (int32_t& type : RunOptions.OutputTypes)
        type = 1;
    RunOptions.LogOff = 1;
    // snprintf cuts a path that is too long for LogFileName and still ends it with a zero byte.
    std::snprintf(RunOptions.LogFileName, sizeof RunOptions.LogFileName, "%s/Output.Log",
                  pf::ProgramDirectory().c_str());
    pf::RegisterClass("bigGuy", StandInProc, pf::CS_SIZEREDRAW);
    pf::HWND client = nullptr;
    pf::HWND frame = pf::CreateStdWindow(pf::DesktopWindow(), 0, pf::FCF_TITLEBAR | pf::FCF_SYSMENU, "bigGuy",
                                         "Kestrelon", 0, nullptr, 1, &client);
    if (!frame)
        return 1;
    // The three window handles are stored before StartThread, so the runner finds them filled in.
    MainWindow = frame;
    ResultsPane = pf::CreateWindow(client, pf::WC_MLE, "",
                                   pf::WS_VISIBLE | pf::MLS_BORDER | pf::MLS_READONLY | pf::MLS_HSCROLL |
                                       pf::MLS_VSCROLL,
                                   10, 60, 600, 330, client, 9999);
    StatusIndicator =
        pf::CreateWindow(client, pf::WC_MLE, "", pf::WS_VISIBLE | pf::MLS_READONLY, 10, 10, 100, 30, client, 930);
    pf::SetWindowPos(frame, pf::HWND_TOP, 20, 20, 620, 420, pf::SWP_SIZE | pf::SWP_MOVE | pf::SWP_SHOW);
    pf::CreateEventSem(&RunEvent, false);
    pf::ThreadId runner = 0;
    pf::StartThread(TestRunner, nullptr, 32767, &runner);
    WriteLogHeader();
    SetStatusText("Idle", 1);
    int rc = pf::RunMessageLoop();
    // Both flags are stored before RunEvent is posted, so a runner woken by the event already sees
    // them.
    RunState.HaltRequested.store(1);
    RunState.ShutdownRequested.store(1);
    pf::PostEventSem(RunEvent);
    pf::WaitThread(runner, 2000);
    pf::DestroyWindow(frame);
    pf::DestroyMsgQueue();
    pf::TerminateApplication();
    return rc;
}
