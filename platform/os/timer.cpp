// One-shot timers that post an event semaphore, served by one timer thread of the layer.
//
// Invariants: the timer thread owns the schedule; callers only add and cancel entries under the
// lock. A timer fires at most once.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/os.h"

namespace pf {
namespace {

using Clock = std::chrono::steady_clock;

struct TimerService {
    std::mutex lock;
    std::condition_variable changed;
    std::multimap<Clock::time_point, std::pair<TimerHandle, EventSem*>> schedule;
    TimerHandle nextHandle = 1;
    bool running = false;

    void Serve() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            if (schedule.empty()) {
                changed.wait(guard);
                continue;
            }
            auto first = schedule.begin();
            // The wait reads its deadline again once it wakes, when StopTimer may have removed
            // the entry: it gets a copy of its own.
            const Clock::time_point due = first->first;
            if (Clock::now() < due) {
                changed.wait_until(guard, due);
                continue;
            }
            // Posted under the service's lock, so that once StopTimer has returned the timer no
            // longer touches the semaphore and its owner may close it.
            EventSem* sem = first->second.second;
            schedule.erase(first);
            PostEventSem(sem);
        }
    }
};

// Return the process's timer service, starting its thread on first use.
TimerService& Service() {
    static TimerService* service = [] {
        auto* s = new TimerService;
        // The service may be started by a runner bound to one processor; it serves on any.
        std::thread([s] {
            UnpinCallingThread();
            s->Serve();
        }).detach();
        return s;
    }();
    return *service;
}

} // namespace

// AsyncTimer: post sem once after ms milliseconds.
uint32_t AsyncTimer(uint32_t ms, EventSem* sem, TimerHandle* handle) {
    if (!sem)
        return ERROR_INVALID_HANDLE;
    TimerService& service = Service();
    {
        std::lock_guard<std::mutex> guard(service.lock);
        TimerHandle h = service.nextHandle++;
        service.schedule.emplace(Clock::now() + std::chrono::milliseconds(ms), std::make_pair(h, sem));
        if (handle)
            *handle = h;
    }
    service.changed.notify_all();
    return NO_ERROR;
}

// StopTimer: cancel a pending timer; ERROR_INVALID_HANDLE when it already fired.
uint32_t StopTimer(TimerHandle handle) {
    TimerService& service = Service();
    std::lock_guard<std::mutex> guard(service.lock);
    for (auto it = service.schedule.begin(); it != service.schedule.end(); ++it) {
        if (it->second.first == handle) {
            service.schedule.erase(it);
            return NO_ERROR;
        }
    }
    return ERROR_INVALID_HANDLE;
}

} // namespace pf
