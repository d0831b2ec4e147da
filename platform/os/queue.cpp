// Named queues of the process: first-in first-out lists of termination notices.
//
// Invariants: the registry of names is guarded by registryLock; each queue's elements by its own
// lock. Queues are never freed, so a handle stays valid after CloseQueue (it is marked closed).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os.h"

namespace pf {

struct Queue {
    std::string name;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<QueueElement> elements; // guarded by lock
    bool closed = false;               // guarded by lock
};

namespace {
std::mutex registryLock;
// Guarded by registryLock; key: the name in capitals. Closed queues stay in the list of all
// queues, so every handle ever given out stays valid for the life of the process.
std::map<std::string, Queue*>& registry = *new std::map<std::string, Queue*>;
std::vector<Queue*>& allQueues = *new std::vector<Queue*>;

std::string Key(const char* name) {
    std::string key(name ? name : "");
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
    return key;
}
} // namespace

// CreateQueue: a new queue of that name; ERROR_QUE_DUPLICATE when the name is taken.
uint32_t CreateQueue(Queue** queue, const char* name) {
    if (!queue || !name || !*name)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(registryLock);
    std::string key = Key(name);
    if (registry.count(key)) {
        *queue = nullptr;
        return ERROR_QUE_DUPLICATE;
    }
    auto* created = new Queue;
    created->name = name;
    registry[key] = created;
    allQueues.push_back(created);
    *queue = created;
    return NO_ERROR;
}

// FindQueue: the open queue of that name, or nullptr.
Queue* FindQueue(const char* name) {
    std::lock_guard<std::mutex> guard(registryLock);
    auto found = registry.find(Key(name));
    return found == registry.end() ? nullptr : found->second;
}

// WriteQueue: add an element at the end and wake a waiting reader.
uint32_t WriteQueue(Queue* queue, const QueueElement& element) {
    if (!queue)
        return ERROR_QUE_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(queue->lock);
    if (queue->closed)
        return ERROR_QUE_INVALID_HANDLE;
    queue->elements.push_back(element);
    queue->changed.notify_all();
    return NO_ERROR;
}

// ReadQueue: remove and return the first element, waiting for one if asked to.
uint32_t ReadQueue(Queue* queue, QueueElement* element, bool wait) {
    if (!queue)
        return ERROR_QUE_INVALID_HANDLE;
    std::unique_lock<std::mutex> guard(queue->lock);
    if (wait)
        queue->changed.wait(guard, [queue] { return queue->closed || !queue->elements.empty(); });
    if (queue->closed)
        return ERROR_QUE_INVALID_HANDLE;
    if (queue->elements.empty())
        return ERROR_QUE_EMPTY;
    if (element)
        *element = queue->elements.front();
    queue->elements.pop_front();
    return NO_ERROR;
}

uint32_t ReadQueueTimed(Queue* queue, QueueElement* element, int32_t timeoutMs) {
    if (!queue)
        return ERROR_QUE_INVALID_HANDLE;
    {
        std::unique_lock<std::mutex> guard(queue->lock);
        if (!queue->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                     [queue] { return queue->closed || !queue->elements.empty(); }))
            return ERROR_TIMEOUT;
    }
    return ReadQueue(queue, element, false);
}

uint32_t PurgeQueue(Queue* queue) {
    if (!queue)
        return ERROR_QUE_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->elements.clear();
    return NO_ERROR;
}

// CloseQueue: remove the name and release waiting readers (ERROR_QUE_INVALID_HANDLE).
uint32_t CloseQueue(Queue* queue) {
    if (!queue)
        return ERROR_QUE_INVALID_HANDLE;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        auto found = registry.find(Key(queue->name.c_str()));
        if (found != registry.end() && found->second == queue)
            registry.erase(found);
    }
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->closed = true;
    queue->elements.clear();
    queue->changed.notify_all();
    return NO_ERROR;
}

} // namespace pf
