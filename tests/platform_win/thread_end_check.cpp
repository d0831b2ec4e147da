// The end of threads: a thread counts as ended only once its thread-local clean-up is done, and
// the process ends without running its exit handlers under a thread that is still running.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include <unistd.h>

#include "platform/os.h"
#include "platform/win.h"

namespace {

std::atomic<int> cleanedUp{0};

// A thread-local object whose destructor takes a while, as Qt's per-thread data can under load.
struct SlowCleanUp {
    bool used = false;
    ~SlowCleanUp() {
        if (!used)
            return;
        pf::SleepMs(100);
        cleanedUp.fetch_add(1);
    }
};
thread_local SlowCleanUp slowCleanUp;

void UseSlowCleanUp(void*) {
    slowCleanUp.used = true;
}

pf::EventSem* release = nullptr;
void UseSlowCleanUpOnRelease(void*) {
    slowCleanUp.used = true;
    pf::WaitEventSem(release, pf::kWaitForever);
}

// Waited for with and without a limit: the wait returns after the clean-up, not before it.
TEST(ThreadEnd, WaitThreadReturnsOnceTheThreadLocalCleanUpIsDone) {
    for (int32_t timeoutMs : {pf::kWaitForever, 5000}) {
        SCOPED_TRACE(timeoutMs);
        int before = cleanedUp.load();
        pf::ThreadId tid = 0;
        ASSERT_EQ(pf::StartThread(UseSlowCleanUp, nullptr, 0, &tid), pf::NO_ERROR);
        EXPECT_EQ(pf::WaitThread(tid, timeoutMs), pf::NO_ERROR);
        EXPECT_EQ(cleanedUp.load(), before + 1);
        EXPECT_EQ(pf::WaitThread(tid, 0), pf::ERROR_INVALID_THREADID) << "waited for once";
    }
}

// A thread nobody waits for counts as running until its function returns; once the count has
// dropped it is gone, clean-up included, and a later wait for it still succeeds.
TEST(ThreadEnd, ThreadsStillRunningCountsAndCollectsUnwaitedThreads) {
    uint32_t before = pf::ThreadsStillRunning();
    int cleaned = cleanedUp.load();
    pf::CreateEventSem(&release);
    pf::ThreadId tid = 0;
    ASSERT_EQ(pf::StartThread(UseSlowCleanUpOnRelease, nullptr, 0, &tid), pf::NO_ERROR);
    EXPECT_EQ(pf::ThreadsStillRunning(), before + 1);
    EXPECT_EQ(pf::WaitThread(tid, 20), pf::ERROR_TIMEOUT);
    pf::PostEventSem(release);
    double end = pf::MonotonicSeconds() + 10;
    while (pf::ThreadsStillRunning() > before && pf::MonotonicSeconds() < end)
        pf::SleepMs(1);
    EXPECT_EQ(pf::ThreadsStillRunning(), before);
    EXPECT_EQ(cleanedUp.load(), cleaned + 1);
    EXPECT_EQ(pf::WaitThread(tid, 0), pf::NO_ERROR);
    pf::CloseEventSem(release);
}

// The exit handlers report that they ran by the exit status they end with.
constexpr int kHandlersRan = 7;
void HandlersRan() {
    _exit(kHandlersRan);
}

void BlockForever(void*) {
    pf::EventSem* never = nullptr;
    pf::CreateEventSem(&never);
    pf::WaitEventSem(never, pf::kWaitForever);
}

// With every thread gone the process ends as from main, exit handlers and all; with a thread
// still running it ends at once with the status asked for.
TEST(ThreadEndDeathTest, EndProcessRunsExitHandlersOnlyWithoutRunningThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(HandlersRan);
            pf::ThreadId tid = 0;
            pf::StartThread(UseSlowCleanUp, nullptr, 0, &tid);
            pf::EndProcess(3, 10000);
        },
        testing::ExitedWithCode(kHandlersRan), "");
    EXPECT_EXIT(
        {
            std::atexit(HandlersRan);
            pf::ThreadId tid = 0;
            pf::StartThread(BlockForever, nullptr, 0, &tid);
            pf::EndProcess(3, 50);
        },
        testing::ExitedWithCode(3), "");
}

} // namespace
