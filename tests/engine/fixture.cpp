// The engine checks' main program and stand-in main window.
#include "tests/engine/fixture.h"
#include "runner/runner.h"

#include <cstring>
#include <cstdlib>
#include <mutex>

namespace kscheck {
namespace {

// StandInProc raises this once per finished run, and RunAndWait waits for it to pass the value it
// saw before starting.
std::atomic<int> runsFinished{0};
// Guards both statusHistory and boxes; the functions that read them hand out copies made under the
// lock.
std::mutex historyLock;
std::vector<std::string> statusHistory;
std::vector<std::string> boxes;
pf::ThreadId runnerThread = 0;

// Only the call counter is atomic. The times and the action are plain data, so UseFakeClock must
// not be called while a run is reading the clock.
std::vector<double> fakeTimes;
std::atomic<int> fakeCalls{0};
// Calls are counted from 0, so -1 matches none and the action stays off.
int fakeActionAt = -1;
std::function<void()> fakeAction;

pf::MResult StandInProc(pf::HWND window, uint32_t message, pf::MParam p1, pf::MParam p2) {
    if (message == RunFinished) {
        runsFinished.fetch_add(1);
        return 0;
    }
    if (message == pf::WM_CONTROL && pf::HighWord(p1) == pf::MLN_CHANGE &&
        reinterpret_cast<pf::HWND>(p2) == StatusIndicator) {
        std::string word = pf::QueryWindowText(StatusIndicator);
        std::lock_guard<std::mutex> guard(historyLock);
        // Empty texts and repeats are dropped: changes to A, to nothing and to A again leave a
        // single A.
        if (!word.empty() && (statusHistory.empty() || statusHistory.back() != word))
            statusHistory.push_back(word);
        return 0;
    }
    return pf::DefWindowProc(window, message, p1, p2);
}

double FakeClock() {
    int call = fakeCalls.fetch_add(1);
    if (call == fakeActionAt && fakeAction)
        fakeAction();
    // With an empty list, size() - 1 below would wrap to a huge index.
    if (fakeTimes.empty())
        return 0.0;
    return fakeTimes[static_cast<size_t>(call) < fakeTimes.size() ? call : fakeTimes.size() - 1];
}

} // namespace

std::string DisplayText(pf::HWND display) { return pf::QueryWindowText(display); }

std::vector<std::string> StatusHistory() {
    std::lock_guard<std::mutex> guard(historyLock);
    return statusHistory;
}

void ClearStatusHistory() {
    std::lock_guard<std::mutex> guard(historyLock);
    statusHistory.clear();
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// timeout of 0. Window messages are served between the tests, which lets StandInProc do its part
// while a test waits.
bool ServeUntil(const std::function<bool()>& pred, int timeoutMs) {
    double end = pf::MonotonicSeconds() + timeoutMs / 1000.0;
    while (!pred()) {
        if (pf::MonotonicSeconds() > end)
            return false;
        pf::ProcessPendingEvents();
        pf::SleepMs(1);
    }
    return true;
}

bool RunAndWait(int timeoutMs) {
    // The count has to be read before the event is posted; a very short run could otherwise finish
    // first, and the wait would look for a second one.
    int before = runsFinished.load();
    pf::PostEventSem(RunEvent);
    bool finished = ServeUntil([&] { return runsFinished.load() > before; }, timeoutMs);
    // Serves what is still queued after the finish message, so the test reads windows and
    // histories that are up to date.
    pf::ProcessPendingEvents();
    return finished;
}

std::vector<std::string> Boxes() {
    std::lock_guard<std::mutex> guard(historyLock);
    return boxes;
}

void ClearBoxes() {
    std::lock_guard<std::mutex> guard(historyLock);
    boxes.clear();
}

// Answers message boxes with OK at once and keeps them as "title|text"; file dialogs count as
// cancelled. No check has to wait for a user.
void InstallRecordingHandler() {
    pf::DialogHandler handler;
    handler.messageBox = [](const pf::MessageBoxRequest& request) {
        std::lock_guard<std::mutex> guard(historyLock);
        boxes.push_back(request.title + "|" + request.text);
        return pf::MBID_OK;
    };
    handler.fileDialog = [](const pf::FileDialogRequest&, std::string*) { return false; };
    pf::SetDialogHandler(handler);
}

void UseFakeClock(std::vector<double> times, int actionAtCall, std::function<void()> action) {
    fakeTimes = std::move(times);
    // Counting restarts with each new list, so the first reading after this call gets its first
    // time. The clock is installed last, when the list and the action are complete.
    fakeCalls.store(0);
    fakeActionAt = actionAtCall;
    fakeAction = std::move(action);
    SetTimerClock(FakeClock);
}

int FakeClockCalls() { return fakeCalls.load(); }

void ResetEngine() {
    checks::ResetEngineState();
    PauseCapMs = 20000;
    // Cleared after the engine's own reset, so that entries made during that reset go too.
    ClearStatusHistory();
    ClearBoxes();
}

} // namespace kscheck

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no windows or runner thread, so it ends before any are made.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // The disk writes of the full composite go to a drive of their own.
    char drive[] = "/tmp/ksengineXXXXXX";
    // mkdtemp writes the final name into the array, which is why drive is not a pointer to a
    // literal. The variables are set before the platform layer starts, and both drive letters lead
    // to the same directory.
    if (mkdtemp(drive)) {
        setenv("KSDRIVES", (std::string("C=") + drive + ";A=" + drive).c_str(), 1);
        setenv("XDG_STATE_HOME", (std::string(drive) + "/state").c_str(), 1);
        setenv("XDG_CACHE_HOME", (std::string(drive) + "/cache").c_str(), 1);
    }
    if (!pf::InitializeApplication(argc, argv) || !pf::CreateMsgQueue())
        return 2;
    // The class must be registered before the main window is created from it. The panes below are
    // owned by its client, so their change notices arrive in StandInProc.
    pf::RegisterClass("bigGuy", kscheck::StandInProc, 0);
    pf::HWND client = nullptr;
    MainWindow = pf::CreateStdWindow(pf::DesktopWindow(), 0, pf::FCF_TITLEBAR, "bigGuy", "", 0, nullptr, 1, &client);
    ResultsPane = pf::CreateWindow(client, pf::WC_MLE, "", pf::WS_VISIBLE | pf::MLS_READONLY, 0, 60, 600, 300,
                                   client, 9999);
    StatusIndicator = pf::CreateWindow(client, pf::WC_MLE, "", pf::WS_VISIBLE | pf::MLS_READONLY, 0, 0, 80,
                                       25, client, IdStatus);
    ScoreDisplays[0] = pf::CreateWindow(client, pf::WC_MLE, "", pf::WS_VISIBLE | pf::MLS_READONLY, 100, 0, 60,
                                        25, client, IdCpuScore);
    ScoreDisplays[1] = pf::CreateWindow(client, pf::WC_MLE, "", pf::WS_VISIBLE | pf::MLS_READONLY, 200, 0, 60,
                                        25, client, IdCompositeScore);
    kscheck::InstallRecordingHandler();
    // The event and all windows exist before the runner thread starts, since it is passed no
    // argument and shares them as globals.
    pf::CreateEventSem(&RunEvent, false);
    pf::StartThread(TestRunner, nullptr, 32767, &kscheck::runnerThread);
    kscheck::ResetEngine();
    int rc = RUN_ALL_TESTS();
    // Both flags are set before the event is posted, so the runner finds them when it wakes. The
    // wait is limited to five seconds, and the tests' result becomes the exit code.
    RunState.HaltRequested.store(1);
    RunState.ShutdownRequested.store(1);
    pf::PostEventSem(RunEvent);
    pf::WaitThread(kscheck::runnerThread, 5000);
    pf::EndProcess(rc);
}
