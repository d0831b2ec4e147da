// User Test 1: how long the user's own timed command takes, between an untimed setup and cleanup.
#include <string>
#include <vector>

#include "workloads/apps/apps.h"

namespace {
struct UserStep {
    int entry;           // the TestTable entry holding the command and its parameters
    const char* failure; // the message when it cannot be started
};
const UserStep kSetup = {TestUser, "\nUnable to start setup program"};
const UserStep kTimed = {TestUserTimed, "\nUnable to start time program"};
const UserStep kCleanup = {TestUserCleanup, "\nUnable to start cleanup program"};
constexpr int32_t kHaltPollMs = 10;       // how often the wait for a command looks for a halt
constexpr double kStopGraceSeconds = 0.2; // a halted command's time to end after SIGTERM

// return the termination queue, made now if the main window has not made it yet
pf::Queue* TerminationQueue() {
    pf::Queue* queue = pf::FindQueue(kTerminationQueueName);
    if (!queue && pf::CreateQueue(&queue, kTerminationQueueName) != pf::NO_ERROR)
        queue = pf::FindQueue(kTerminationQueueName);
    return queue;
}

// Run one command as a session and wait for its end; 0, or 1 after reporting the failure.
int RunUserCommand(const UserStep& step, pf::HWND focus) {
    const TestEntry& entry = TestTable[step.entry];
    std::string program = entry.Path;
    std::vector<std::string> args = {program};
    for (const std::string& word : pf::SplitArguments(entry.Arguments))
        args.push_back(word);
    if (focus)
        pf::SetFocus(focus);
    pf::Queue* queue = TerminationQueue();
    pf::PurgeQueue(queue);
    uint32_t session = 0;
    if (pf::StartSession(program, args, kTerminationQueueName, &session) != pf::NO_ERROR)
        return FailAppTest(TestUser, step.failure);
    // Only this session's notice ends the wait. A halt ends the command with its whole process
    // group (killed if it has not ended a moment after the request) and the test as halted.
    pf::QueueElement notice;
    bool halted = false;
    double killAt = 0;
    for (;;) {
        uint32_t rc = pf::ReadQueueTimed(queue, &notice, kHaltPollMs);
        if (rc == pf::NO_ERROR && notice.request == pf::kSessionEnded && notice.sessionId == session)
            break;
        if (rc != pf::NO_ERROR && rc != pf::ERROR_TIMEOUT)
            break;
        if (RunState.HaltRequested.load() == 0)
            continue;
        if (!halted) {
            halted = true;
            killAt = pf::MonotonicSeconds() + kStopGraceSeconds;
            pf::StopSession(session, false);
        } else if (killAt != 0 && pf::MonotonicSeconds() > killAt) {
            killAt = 0;
            pf::StopSession(session, true);
        }
    }
    return halted ? ReportAppHalted(TestUser) : 0;
}
} // namespace

int UserTest() {
    pf::HWND focus = pf::QueryFocus();
    if (TestTable[kSetup.entry].Path[0] != '\0' && RunUserCommand(kSetup, focus) != 0)
        return 1;
    if (RunState.HaltRequested.load() != 0)
        return ReportAppHalted(TestUser);
    TimerStart(1);
    if (TestTable[kTimed.entry].Path[0] != '\0' && RunUserCommand(kTimed, focus) != 0)
        return 1;
    TimerStop(1);
    ReportAppTime(TestUser);
    if (TestTable[kCleanup.entry].Path[0] != '\0' && RunUserCommand(kCleanup, focus) != 0)
        return 1;
    return 0;
}
