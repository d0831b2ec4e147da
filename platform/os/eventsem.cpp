// Event semaphores: posted until reset; a post before a wait is never lost.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/os.h"

namespace pf {

struct EventSem {
    std::mutex lock;
    std::condition_variable posted;
    uint32_t postCount = 0; // posts since the last reset; nonzero means posted
};

// CreateEventSem: a new semaphore, reset unless initiallyPosted.
uint32_t CreateEventSem(EventSem** sem, bool initiallyPosted) {
    if (!sem)
        return ERROR_INVALID_PARAMETER;
    *sem = new EventSem;
    (*sem)->postCount = initiallyPosted ? 1 : 0;
    return NO_ERROR;
}

// CloseEventSem: destroy the semaphore.
uint32_t CloseEventSem(EventSem* sem) {
    if (!sem)
        return ERROR_INVALID_HANDLE;
    delete sem;
    return NO_ERROR;
}

// PostEventSem: mark posted and release every waiter.
uint32_t PostEventSem(EventSem* sem) {
    if (!sem)
        return ERROR_INVALID_HANDLE;
    // The waiters are woken under the lock: a waiter that then closes the semaphore cannot do so
    // while this post still touches it.
    std::lock_guard<std::mutex> guard(sem->lock);
    uint32_t rc = sem->postCount > 0 ? ERROR_ALREADY_POSTED : NO_ERROR;
    ++sem->postCount;
    sem->posted.notify_all();
    return rc;
}

// ResetEventSem: back to reset; reports the posts since the last reset.
uint32_t ResetEventSem(EventSem* sem, uint32_t* postCount) {
    if (!sem)
        return ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(sem->lock);
    if (postCount)
        *postCount = sem->postCount;
    if (sem->postCount == 0)
        return ERROR_ALREADY_RESET;
    sem->postCount = 0;
    return NO_ERROR;
}

// WaitEventSem: wait while reset, at most timeoutMs (kWaitForever: no limit).
uint32_t WaitEventSem(EventSem* sem, int32_t timeoutMs) {
    if (!sem)
        return ERROR_INVALID_HANDLE;
    std::unique_lock<std::mutex> lock(sem->lock);
    if (timeoutMs < 0) {
        sem->posted.wait(lock, [&] { return sem->postCount > 0; });
        return NO_ERROR;
    }
    if (!sem->posted.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return sem->postCount > 0; }))
        return ERROR_TIMEOUT;
    return NO_ERROR;
}

} // namespace pf
