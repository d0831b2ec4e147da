// Start-up and shutdown of Kestrelon: the program directory, the start-up dialog, the main frame
// and its notebook, the settings, help, the deferred start-up of the first paint, the message
// loop and the order in which everything ends.
//
// Invariants: main thread only. ProgramDir is set once before anything else reads it; the
// thread identities are written by the deferred start-up and read by the shutdown.
#include <string>

#include "engine/engine.h"
#include "macro/macro.h"
#include "resources/resources.h"
#include "ui/ui.h"
#include "ui/ui_private.h"

#include "runner/runner.h"
#include "settings/settings.h"
#include "workloads/video/video.h"

using namespace pf;

namespace {
const char* const kClientClass = "bigGuy";
// The main window's title: the desktop would show the executable's name for an empty one.
const char* const kMainTitle = "Kestrelon";
const char* const kTerminationQueue = "\\QUEUES\\TERMQ.QUE";

int FirstPaint = 1;
HWND StartupDialog = nullptr;
ThreadId RunnerThread = 0;
ThreadId GraphicsThreadId = 0;
Queue* TerminationQueue = nullptr;
// How long the shutdown lets the runner and the graphics thread end the test they are in (every
// test ends within a few milliseconds of a halt) before the process ends without them.
constexpr int32_t kThreadExitWaitMs = 350;
// The address space a run needs beyond what the program has when it starts.
constexpr size_t kStartAddressSpaceBytes = 24u << 20;
// A check of the first frames on a display names a file in this variable: the start-up dialog
// then stays up until that file exists (at most kStartupHoldSeconds), so that the check's screen
// grabs see it however busy the machine is. Without the variable the dialog is up only while the
// main window is being built.
const char* const kStartupHoldVariable = "KESTRELON_HOLD_STARTUP_UNTIL";
constexpr double kStartupHoldSeconds = 30;
// Whether both ended in that time; the signal that ends the program, or 0.
bool threadsEnded = true;
int terminationSignal = 0;

// A termination signal ends the program as a close does; the exit status tells which signal.
void TerminationSignal(int signal) {
    if (terminationSignal != 0)
        return;
    terminationSignal = signal;
    if (MainFrame)
        SendMsg(MainFrame, WM_CLOSE, 0, 0);
    else
        PostQuitMessage();
}

// A thread the program cannot do without.
void StartNeededThread(ThreadFunc fn, uint32_t stackBytes, ThreadId* tid) {
    if (StartThread(fn, nullptr, stackBytes, tid) != NO_ERROR)
        EndForShortage("not enough memory to start a thread");
}

void HoldStartupDialog() {
    std::string until;
    if (ScanEnv(kStartupHoldVariable, &until) != NO_ERROR || until.empty())
        return;
    double end = MonotonicSeconds() + kStartupHoldSeconds;
    while (QueryPathInfo(until) != NO_ERROR && MonotonicSeconds() < end) {
        ProcessPendingEvents();
        SleepMs(10);
    }
}

// Frame position and size in double precision, truncated toward zero.
void PlaceFrame() {
    double sx = QuerySysValue(SV_CXFULLSCREEN) / 1280.0 + 0.5;
    double sy = QuerySysValue(SV_CYFULLSCREEN) / 926.0 + 0.5;
    SetWindowPos(MainFrame, HWND_TOP, static_cast<int>(5 * sx), static_cast<int>(10 * sy),
                 static_cast<int>(630 * sx), static_cast<int>(460 * sy),
                 SWP_MOVE | SWP_SIZE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
}
} // namespace

bool StartupComplete() {
    return FirstPaint == 0;
}

int TerminationSignalNumber() {
    return terminationSignal;
}

void DeferredStartup() {
    if (!FirstPaint)
        return;
    BuildFocusLists();
    CreateEventSem(&MacroWaitEvent);
    CreateEventSem(&RunEvent);
    StartNeededThread(TestRunner, 32767, &RunnerThread);
    CreateEventSem(&GraphicsReady);
    StartNeededThread(GraphicsThread, 8192, &GraphicsThreadId);
    WriteLogHeader();
    SetStatusText("Idle", CLR_BLUE);
    SetControlsIdle();
    StartProgressLine();
    FirstPaint = 0;
    SetFocus(WindowFromID(PageWindows[PageResults], CmdStartCpu));
    for (uint16_t id : {CmdMacroSaveAs, CmdMacroSave, CmdMacroCancel})
        EnableControl(PageMacro, id, false);
    CreateQueue(&TerminationQueue, kTerminationQueue);
    UnattendedStartupComplete();
}

int StartKestrelon(int& argc, char** argv) {
    // The directory of the running executable, of any length, whatever the start path says.
    ProgramDir = ProgramDirectory();
    WatchShortages();
    if (!InitializeApplication(argc, argv))
        return 1;
    WatchTerminationSignals(TerminationSignal);
    if (!CreateMsgQueue()) {
        TerminateApplication();
        return 1;
    }
    StartupDialog = LoadStartupDialog();
    SetWaitPointer();
    ProcessPendingEvents();
    // The dialog shows its text and pictures at once, not only when the message loop runs.
    UpdateWindow(StartupDialog);
    HoldStartupDialog();

    if (!RegisterClass(kClientClass, MainWindowProc, CS_SIZEREDRAW)) {
        ShowErrorMessage("Error starting up Kestrelon");
        return 1;
    }
    MainFrame = CreateStdWindow(DesktopWindow(), 0,
                                FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_MINBUTTON | FCF_DLGBORDER |
                                    FCF_TASKLIST | FCF_ICON | FCF_ACCELTABLE,
                                kClientClass, kMainTitle, 0, &kMainFrameResources, kMainFrameId, &MainClient);
    if (!MainFrame) {
        ShowErrorMessage("Could Not Create Main Window");
        return 1;
    }
    MainWindow = MainFrame;

    BuildNotebook();
    SetDefaults();
    LoadSettings();
    SetPinnedProcessor(RunTuning.PinProcessor.load()); // the menu shows the profile's choice
    ShowSettings();
    InitHelp();

    PlaceFrame();
    DestroyWindow(StartupDialog);
    StartupDialog = nullptr;
    SetArrowPointer();
    return 0;
}

void ShutdownKestrelon() {
    RunState.HaltRequested.store(1);
    RunState.ShutdownRequested.store(1);
    if (RunEvent)
        PostEventSem(RunEvent);
    YieldThread();
    if (GraphicsTestWindow)
        PostMsg(GraphicsTestWindow, WM_QUIT, 0, 0);
    YieldThread();
    // The runner leaves its loop once its current test has seen the halt, and the graphics thread
    // once it has destroyed its window; both may still be sending to the main thread, so they get
    // a short while, with their sends served, before the windows go.
    double end = MonotonicSeconds() + kThreadExitWaitMs / 1000.0;
    for (ThreadId* thread : {&RunnerThread, &GraphicsThreadId}) {
        uint32_t rc = *thread ? ERROR_TIMEOUT : NO_ERROR;
        while (rc == ERROR_TIMEOUT && MonotonicSeconds() < end) {
            rc = WaitThread(*thread, 2);
            if (rc == ERROR_TIMEOUT)
                ProcessPendingEvents();
        }
        if (rc == ERROR_TIMEOUT)
            threadsEnded = false;
        *thread = 0;
    }
    // What the halted test wrote after the close's flush (its "was Halted" line) reaches the log.
    FlushLateResultsToLog();
    DestroyHelp();
    MainWindow = nullptr;
    ResultsPane = nullptr;
    StatusIndicator = nullptr;
    ScoreDisplays[0] = ScoreDisplays[1] = nullptr;
    DestroyWindow(MainFrame);
    MainFrame = MainClient = nullptr;
    DestroyMsgQueue();
    TerminateApplication();
}

int RunKestrelon(int argc, char** argv) {
    int status = PrepareStart();
    if (status != -1)
        return status;
    // Below this much free address space Qt, fontconfig and the interpreter fail in ways of their
    // own (some wait for ever); the program ends at once instead.
    if (!HasAddressSpace(kStartAddressSpaceBytes))
        EndForShortage("not enough memory to start (ulimit -v too small)");
    try {
        status = StartKestrelon(argc, argv);
        if (status != 0)
            return status;
        RunMessageLoop();
        ShutdownKestrelon();
    } catch (...) {
        EndForCurrentException();
    }
    status = UnattendedExitStatus(terminationSignal ? 128 + terminationSignal : 0);
    // A thread that is still in a test (or a macro) must not meet the process's destructors: the
    // process ends at once, its test file deleted and its child programs ended.
    if (!threadsEnded || MacroThreadId.load() != 0)
        EndProcessNow(status);
    return status;
}
