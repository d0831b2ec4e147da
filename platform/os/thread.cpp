// Threads of the platform layer: start with a stack size, identity, wait, yield and sleep.
//
// Invariants: every thread started here has an entry in the registry until someone has waited
// for it; identities are never reused within a process. A thread counts as ended only once it is
// gone, its thread-local clean-up (the C++ library's and Qt's) included: it is joined, by the
// first WaitThread that sees its function return or by ThreadsStillRunning.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/os.h"

namespace pf {
namespace {

constexpr size_t kStackGuardBytes = 64 * 1024;

struct ThreadRecord {
    ThreadFunc fn = nullptr;
    void* arg = nullptr;
    ThreadId id = 0;
    std::mutex lock;
    std::condition_variable endedSignal;
    pthread_t handle{};  // under lock: written by the thread itself before it runs fn
    bool ended = false;  // under lock: fn has returned
    std::mutex joinLock; // one joiner at a time
    bool joined = false; // under joinLock: the thread is gone
};

std::atomic<uint32_t> nextThreadId{2}; // 1 is the main thread
std::mutex registryLock;
std::map<ThreadId, std::shared_ptr<ThreadRecord>>& Registry() {
    static std::map<ThreadId, std::shared_ptr<ThreadRecord>> registry;
    return registry;
}
thread_local ThreadId currentId = 0;
// The first thread that asks for an identity before any thread was started is the main thread.
std::atomic<pthread_t> mainThread{pthread_self()};

void* ThreadStart(void* raw) {
    std::shared_ptr<ThreadRecord> record = *static_cast<std::shared_ptr<ThreadRecord>*>(raw);
    delete static_cast<std::shared_ptr<ThreadRecord>*>(raw);
    {
        std::lock_guard<std::mutex> guard(record->lock);
        record->handle = pthread_self();
    }
    currentId = record->id;
    // A thread that runs out of memory ends the process with its line, never with a core.
    try {
        record->fn(record->arg);
    } catch (...) {
        EndForCurrentException();
    }
    {
        std::lock_guard<std::mutex> guard(record->lock);
        record->ended = true;
    }
    record->endedSignal.notify_all();
    // The thread-local destructors run after this return: whoever waits joins the thread.
    return nullptr;
}

// Join: wait for a thread whose function has returned to finish its thread-local clean-up.
void Join(ThreadRecord& record) {
    std::lock_guard<std::mutex> joinGuard(record.joinLock);
    if (record.joined)
        return;
    pthread_t handle;
    {
        std::lock_guard<std::mutex> guard(record.lock);
        handle = record.handle;
    }
    pthread_join(handle, nullptr);
    record.joined = true;
}

// JoinEnded: join every thread whose function has returned; the number still running.
uint32_t JoinEnded() {
    std::vector<std::shared_ptr<ThreadRecord>> ended;
    uint32_t running = 0;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        for (auto& [id, record] : Registry()) {
            std::lock_guard<std::mutex> recordGuard(record->lock);
            if (record->ended)
                ended.push_back(record);
            else
                ++running;
        }
    }
    for (auto& record : ended)
        Join(*record);
    return running;
}

} // namespace

// StartThread: run fn(arg) on a new thread with at least kMinimumStackBytes of stack. Threads
// that ended unwaited are joined first, so they do not pile up.
uint32_t StartThread(ThreadFunc fn, void* arg, uint32_t stackBytes, ThreadId* tid) {
    if (!fn)
        return ERROR_INVALID_PARAMETER;
    JoinEnded();
    auto record = std::make_shared<ThreadRecord>();
    record->fn = fn;
    record->arg = arg;
    record->id = nextThreadId.fetch_add(1);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t stack = stackBytes < kMinimumStackBytes ? kMinimumStackBytes : stackBytes;
    pthread_attr_setstacksize(&attr, stack);
    // A call whose frame is larger than one page could step over a one-page guard into the
    // memory below; this guard is past any frame of the program and its libraries.
    pthread_attr_setguardsize(&attr, kStackGuardBytes);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    {
        std::lock_guard<std::mutex> guard(registryLock);
        Registry()[record->id] = record;
    }
    auto* handoff = new std::shared_ptr<ThreadRecord>(record);
    pthread_t handle;
    int rc = pthread_create(&handle, &attr, ThreadStart, handoff);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete handoff;
        std::lock_guard<std::mutex> guard(registryLock);
        Registry().erase(record->id);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (tid)
        *tid = record->id;
    return NO_ERROR;
}

// WaitThread: block until the thread has ended or the time-out has passed. Once its function has
// returned, only its thread-local clean-up is left, which is waited for whatever the time-out.
uint32_t WaitThread(ThreadId tid, int32_t timeoutMs) {
    std::shared_ptr<ThreadRecord> record;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        auto it = Registry().find(tid);
        if (it == Registry().end())
            return ERROR_INVALID_THREADID;
        record = it->second;
    }
    std::unique_lock<std::mutex> lock(record->lock);
    if (timeoutMs < 0) {
        record->endedSignal.wait(lock, [&] { return record->ended; });
    } else if (!record->endedSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                             [&] { return record->ended; })) {
        return ERROR_TIMEOUT;
    }
    lock.unlock();
    Join(*record);
    std::lock_guard<std::mutex> guard(registryLock);
    Registry().erase(tid);
    return NO_ERROR;
}

uint32_t ThreadsStillRunning() {
    return JoinEnded();
}

ThreadId CurrentThreadId() {
    if (currentId == 0)
        currentId = pthread_equal(pthread_self(), mainThread.load()) ? 1 : nextThreadId.fetch_add(1);
    return currentId;
}

bool IsMainThread() { return pthread_equal(pthread_self(), mainThread.load()) != 0; }

void YieldThread() { sched_yield(); }

void SleepMs(uint32_t ms) {
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {
    }
}

} // namespace pf
