// The test runner thread: waits for a run request, runs the selected tests or the composite
// scores with repetition, pause and halt, and tells the main window when the run is over.
//
// Invariants: RunEvent stays posted while a run goes on (it is reset only around a graphics
// request and at the end of the run), so a second Start during a run starts nothing.
#include <cstdio>

#include "runner/runner.h"
#include "engine/engine.h"
#include "runner/dispatch.h"
#include "runner/tests.h"

uint32_t PauseCapMs = 20000;
pf::EventSem* RunDoneEvent = nullptr;

namespace {
pf::EventSem* TimerEvent = nullptr;     // the runner's private pause semaphore
constexpr int32_t kShutdownPollMs = 10; // how often a pause looks for the program's end

void DiscardQueuedMessages() {
    pf::QMSG msg;
    while (pf::PeekMsg(&msg, pf::PM_REMOVE)) {
    }
}

// One execution of a test: flush check, status, pause, "Test starting", then the action.
void PrepareExecution() {
    if (RunState.ResultsCharCount.load() > 30000)
        FlushResultsToLog();
    SetStatusText("Running", 12);
    uint32_t pauseMs = static_cast<uint32_t>(static_cast<int64_t>(1000.0 * RunOptions.Pause));
    if (pauseMs != 0) {
        SetStatusText("Pausing", 2);
        pf::ResetEventSem(TimerEvent);
        pf::TimerHandle timer = 0;
        pf::AsyncTimer(pauseMs, TimerEvent, &timer);
        // A halt lets the pause run to its end; the program's end does not wait for it.
        double end = pf::MonotonicSeconds() + PauseCapMs / 1000.0;
        while (pf::WaitEventSem(TimerEvent, kShutdownPollMs) == pf::ERROR_TIMEOUT &&
               RunState.ShutdownRequested.load() == 0 && pf::MonotonicSeconds() < end) {
        }
        pf::StopTimer(timer);
        SetStatusText("Running", 12);
    }
}

void CallHook(RunHookEvent event, int testId = -1, int32_t repetition = 0) {
    RunHookFunction hook = RunHook.load();
    if (!hook)
        return;
    if (event != HookTestEnded)
        hook(event, testId, repetition, nullptr);
    else if (TestEnds[testId].Reported)
        hook(event, testId, repetition, &TestEnds[testId]);
}

void ClearTestEnd(int testId) {
    TestEnds[testId] = TestEndRecord{};
}

void AnnounceTest(int testId) {
    CopyField(TestTable[testId].Message, "Test starting");
    ReportTest(testId, Information);
}

// The processor tests and the CPU score run on the runner alone and are short: nothing of the
// window's is drawn while one runs. (The others draw, or last long enough not to mind.)
bool HoldsOutput(int testId) {
    return IsTunable(testId) && testId != TestFullComposite;
}

// Libraries the tests draw and measure with (fontconfig's font metrics, Qt's raster painting,
// GLib's slices) crash or abort when an allocation fails inside them. An execution starts only
// with this much address space free, so that a program short of memory (ulimit -v) ends between
// executions instead, with its one line and its run ended in the store. A test that draws needs
// more while it runs (its pictures, the SVG document, the font database Qt reads on the first
// text it lays out), so it starts only with more to spare.
constexpr size_t kExecutionAddressSpaceBytes = 32u << 20;
constexpr size_t kDrawingExecutionAddressSpaceBytes = 64u << 20;

// One execution: its announcement, the action and its record; warm-up ones are marked so.
void Execute(int testId, int32_t repetition, bool warmup) {
    const TestDescription* test = DescriptionOf(testId);
    size_t needed = test && test->draws ? kDrawingExecutionAddressSpaceBytes : kExecutionAddressSpaceBytes;
    if (!pf::HasAddressSpace(needed))
        pf::EndForShortage("not enough memory to run the tests");
    bool hold = HoldsOutput(testId);
    if (hold)
        HoldPaneOutput();
    AnnounceTest(testId);
    ClearTestEnd(testId);
    int32_t k = IsTunable(testId) ? InnerRepetitionsOf(testId) : 1;
    RunTestAction(testId);
    if (hold)
        ReleasePaneOutput();
    TestEnds[testId].InnerRepetitions = k;
    TestEnds[testId].Warmup = warmup ? 1 : 0;
    CallHook(HookTestEnded, testId, repetition);
}

int32_t WarmupCount() {
    int32_t n = RunTuning.Warmup.load();
    return n < 0 ? 0 : (n > 100 ? 100 : n);
}

// Warm-up executions say so in the pane before the first of them.
void AnnounceWarmup(int testId, int32_t count) {
    char line[128];
    std::snprintf(line, sizeof line, "\nWarm-up of %.24s: %d execution%s, not in the figures", TestTable[testId].Name,
                  static_cast<int>(count), count == 1 ? "" : "s");
    WriteMessage(line, Information);
}


// Progress words for the status line, between executions.
void ProgressBeginRun(int32_t tests) {
    RunProgress.TestId.store(-1);
    RunProgress.TestIndex.store(0);
    RunProgress.TestCount.store(tests);
    RunProgress.Repetition.store(0);
    RunProgress.Repetitions.store(RunOptions.Repeat > 0 ? RunOptions.Repeat : 0);
    RunProgress.Active.store(1);
}

// The elapsed time counts from a test's first repetition (from each execution in a composite run,
// where the two scores take turns).
void ProgressExecution(int testId, int32_t index, int32_t repetition) {
    if (repetition == 1 || RunProgress.TestId.load() != testId)
        RunProgress.TestStartMs.store(ProgressClockMs());
    RunProgress.TestIndex.store(index);
    RunProgress.TestId.store(testId);
    RunProgress.Repetition.store(repetition);
}

void PerTestRun() {
    int32_t tests = 0;
    for (int id = 0; id < kTestCount; ++id)
        tests += RunOptions.Selected[id].load() == 1 ? 1 : 0;
    ProgressBeginRun(tests);
    int32_t index = 0;
    for (int id = 0; id < kTestCount; ++id) {
        if (RunState.ShutdownRequested.load() == 1)
            break;
        if (RunState.HaltRequested.load() != 0 || RunOptions.Selected[id].load() != 1)
            continue;
        ++index;
        int32_t warmups = WarmupCount();
        if (warmups > 0)
            AnnounceWarmup(id, warmups);
        for (int32_t rep = 0; rep < warmups; ++rep) {
            if (RunState.HaltRequested.load() == 1)
                break;
            ProgressExecution(id, index, 1);
            PrepareExecution();
            Execute(id, rep, true);
        }
        for (int32_t rep = 0; rep < RunOptions.Repeat; ++rep) {
            if (RunState.HaltRequested.load() == 1)
                break;
            ProgressExecution(id, index, rep + 1);
            PrepareExecution();
            Execute(id, rep, false);
        }
    }
}

void CompositeRun() {
    bool cpu = RunOptions.Selected[TestCpuComposite].load() != 0;
    bool full = RunOptions.Selected[TestFullComposite].load() != 0;
    ProgressBeginRun((cpu ? 1 : 0) + (full ? 1 : 0));
    int32_t warmups = WarmupCount();
    if (warmups > 0)
        AnnounceWarmup(cpu ? TestCpuComposite : TestFullComposite, warmups);
    for (int32_t pass = 0; pass < warmups + RunOptions.Repeat; ++pass) {
        if (RunState.HaltRequested.load() == 1)
            break;
        bool warmup = pass < warmups;
        int32_t rep = warmup ? pass : pass - warmups;
        ProgressExecution(cpu ? TestCpuComposite : TestFullComposite, 1, warmup ? 1 : rep + 1);
        PrepareExecution();
        if (cpu)
            Execute(TestCpuComposite, rep, warmup);
        if (full) {
            if (cpu)
                ProgressExecution(TestFullComposite, 2, warmup ? 1 : rep + 1);
            Execute(TestFullComposite, rep, warmup);
        }
    }
}
} // namespace

bool GraphicsWindowReady() {
    if (GraphicsTestWindow)
        return true;
    if (!GraphicsReady)
        return false;
    while (pf::WaitEventSem(GraphicsReady, kShutdownPollMs) == pf::ERROR_TIMEOUT &&
           RunState.ShutdownRequested.load() == 0) {
    }
    return GraphicsTestWindow != nullptr;
}

void GraphicsRequest(uint32_t message, pf::MParam workload) {
    pf::ResetEventSem(RunEvent);
    pf::PostMsg(GraphicsTestWindow, message, workload, 0);
    pf::WaitEventSem(RunEvent, pf::kWaitForever);
}

void TestRunner(void*) {
    pf::CreateMsgQueue();
    pf::CreateEventSem(&TimerEvent, false);
    while (RunState.ShutdownRequested.load() == 0) {
        DiscardQueuedMessages();
        pf::WaitEventSem(RunEvent, pf::kWaitForever);
        if (RunState.ShutdownRequested.load() == 1)
            break;
        RunState.CompositeActive.store(0);
        RunState.HanoiActive.store(0);
        for (TestEntry& entry : TestTable) {
            entry.Status = Ok;
            entry.Result = 0.0;
        }
        PinRunThread();
        KeepOthersOffPinned();
        if (RunTuning.FitRequested.exchange(0) != 0) {
            FitCounts();
            LetOthersBack();
            UnpinRunThread();
            pf::ResetEventSem(RunEvent);
            pf::PostMsg(MainWindow, FitFinished, 0, 0);
            if (RunDoneEvent)
                pf::PostEventSem(RunDoneEvent);
            continue;
        }
        CallHook(HookRunStarted);
        if (RunOptions.Selected[TestCpuComposite].load() != 0 ||
            RunOptions.Selected[TestFullComposite].load() != 0)
            CompositeRun();
        else
            PerTestRun();
        LetOthersBack();
        UnpinRunThread();
        RunProgress.Active.store(0);
        CallHook(HookRunEnded);
        pf::ResetEventSem(RunEvent);
        pf::PostMsg(MainWindow, RunFinished, 0, 0);
        if (RunDoneEvent)
            pf::PostEventSem(RunDoneEvent);
    }
    DiscardQueuedMessages();
    pf::DestroyMsgQueue();
    pf::CloseEventSem(TimerEvent);
    TimerEvent = nullptr;
}
