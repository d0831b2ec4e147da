// Message queues: post, send, get, peek, dispatch, the main loop and calls on the main thread.
//
// Invariants: messages the main thread posts to its own windows are Qt events for `dispatcher`;
// messages other threads post to main-thread windows, and every other thread's posted messages,
// are in the target's MsgQueue, guarded by the queue's lock; other threads wake the main thread
// through `wakeFd`, which its event loop (nested loops included) watches. A send to another thread's window
// is a SendRecord in the target queue's `sends`; the target runs it and marks it done under the
// *sender's* lock, so one condition variable per thread wakes a waiting sender both for its reply
// and for sends addressed to it meanwhile (no deadlock when two threads send to each other).
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/win/win_internal.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace pf {
namespace {

// Facts per message: whether a parameter points to the caller's memory (such a message cannot
// be posted, the memory may be gone when it is handled) and whether it is a paint message.
struct MessageFacts {
    uint32_t message;
    bool carriesPointer;
    bool isPaint;
};
constexpr MessageFacts kMessageFacts[] = {
    {WM_PAINT, false, true},       {MLM_INSERT, true, false},    {MLM_EXPORT, true, false},
    {MLM_SETTEXT, true, false},    {SPBM_SETARRAY, true, false}, {SPBM_QUERYVALUE, true, false},
    {BKM_SETTABTEXT, true, false},
};
const MessageFacts* FactsOf(uint32_t message) {
    for (const MessageFacts& f : kMessageFacts)
        if (f.message == message)
            return &f;
    return nullptr;
}

constexpr QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::User + 401);

struct PostedEvent : QEvent {
    explicit PostedEvent(const QMSG& m) : QEvent(kPostedEvent), msg(m) {}
    QMSG msg;
};

// One level of the main thread's loops: RunMessageLoop's QEventLoop or a GetMsg.
struct LoopLevel {
    QEventLoop* loop = nullptr;
    bool quit = false;
};
std::vector<LoopLevel*> mainLoops; // main thread only
int pendingQuits = 0;              // WM_QUIT that arrived while no loop ran (main thread only)

// The main thread's queue and its guard live until the process ends, never torn down while other
// threads may still reach them.
std::shared_ptr<MsgQueue>& mainQueue = *new std::shared_ptr<MsgQueue>;
std::mutex& mainQueueLock = *new std::mutex; // guards mainQueue (the pointer)
std::atomic<bool> wakePending{false};
void EndQueue(const std::shared_ptr<MsgQueue>& q);
// The queue of a thread other than the main thread; a thread that ends without destroying its
// queue ends it here, so nobody waits for ever on a thread that is gone.
struct QueueOwner {
    std::shared_ptr<MsgQueue> q;
    ~QueueOwner() {
        if (q)
            EndQueue(q);
    }
};
thread_local QueueOwner threadQueue;
thread_local int crossSendDepth = 0;
thread_local std::vector<bool> deliveries; // true: the running procedure serves a send

// Marks how the procedure that runs inside its scope was reached.
struct DeliveryScope {
    explicit DeliveryScope(bool sent) { deliveries.push_back(sent); }
    ~DeliveryScope() { deliveries.pop_back(); }
};

void DrainMainSends();
void DrainMainPosted();

// HandlePosted: one posted message of the main thread: WM_QUIT ends the innermost loop.
void HandlePosted(const QMSG& m) {
    if (m.message != WM_QUIT) {
        DispatchMsg(m);
        return;
    }
    if (mainLoops.empty()) {
        ++pendingQuits;
    } else {
        mainLoops.back()->quit = true;
        if (mainLoops.back()->loop)
            mainLoops.back()->loop->exit(0);
    }
}

// Receives the messages the main thread posts to its own windows, as Qt events.
class MainDispatcher : public QObject {
  public:
    bool event(QEvent* e) override {
        if (e->type() == kPostedEvent) {
            HandlePosted(static_cast<PostedEvent*>(e)->msg);
            return true;
        }
        return QObject::event(e);
    }
};
MainDispatcher* dispatcher = nullptr;
// Other threads wake the main thread through an eventfd that its event loop watches (also in
// nested loops and modal dialogs); what they hand over waits in the main queue under its lock, so
// no Qt object crosses threads.
int wakeFd = -1;
QSocketNotifier* wakeNotifier = nullptr;

#if defined(__SANITIZE_THREAD__)
char handOffMark; // the address ThreadSanitizer ties the hand-offs to
#endif

std::shared_ptr<MsgQueue> MainQueue() {
    std::lock_guard<std::mutex> guard(mainQueueLock);
    return mainQueue;
}

void WakeMain() {
    if (!wakePending.exchange(true) && wakeFd >= 0) {
        uint64_t one = 1;
        HandOff();
        ssize_t ignored = write(wakeFd, &one, sizeof one);
        (void)ignored;
    }
}

// Wake-up on the main thread: serve the sends, then the posted messages of other threads.
void OnWake() {
    uint64_t count = 0;
    ssize_t ignored = read(wakeFd, &count, sizeof count);
    (void)ignored;
    wakePending.store(false);
    TakeOver();
    DrainMainSends();
    DrainMainPosted();
}

// PostToMainQueue: a posted message for a main-thread window: a Qt event when the main thread
// posts it, otherwise through the main queue and a wake-up. False once the queue is destroyed.
bool PostToMainQueue(const QMSG& m) {
    if (IsMainThread()) {
        if (!dispatcher)
            return false;
        QCoreApplication::postEvent(dispatcher, new PostedEvent(m));
        return true;
    }
    std::shared_ptr<MsgQueue> q = MainQueue();
    if (!q)
        return false;
    {
        std::lock_guard<std::mutex> guard(q->lock);
        if (q->destroyed)
            return false;
        q->posted.push_back(m);
    }
    WakeMain();
    return true;
}

// Complete: hand the result back to the waiting sender.
void Complete(const std::shared_ptr<SendRecord>& record, MResult result) {
    std::shared_ptr<MsgQueue> sender = record->sender;
    if (!sender)
        return; // nobody waits for it (PostToMain)
    std::lock_guard<std::mutex> guard(sender->lock);
    record->result = result;
    record->done = true;
    sender->signal.notify_all();
}

// EndQueue: mark the queue destroyed and answer its waiting senders with 0.
void EndQueue(const std::shared_ptr<MsgQueue>& q) {
    std::deque<std::shared_ptr<SendRecord>> waiting;
    {
        std::lock_guard<std::mutex> guard(q->lock);
        q->destroyed = true;
        waiting.swap(q->sends);
        q->posted.clear();
    }
    for (auto& record : waiting)
        Complete(record, 0);
}

// Execute: run one send or call addressed to the calling thread.
void Execute(const std::shared_ptr<SendRecord>& record) {
    MResult result = 0;
    if (record->call)
        record->call();
    else if (Live(record->window)) {
        DeliveryScope scope(true);
        result = CallProc(record->window, record->message, record->param1, record->param2);
    }
    Complete(record, result);
}

// ServeOneSend: run the oldest send waiting in queue q; false when there is none.
bool ServeOneSend(const std::shared_ptr<MsgQueue>& q) {
    std::shared_ptr<SendRecord> record;
    {
        std::lock_guard<std::mutex> guard(q->lock);
        if (q->sends.empty())
            return false;
        record = q->sends.front();
        q->sends.pop_front();
    }
    Execute(record);
    return true;
}

void DrainMainSends() {
    std::shared_ptr<MsgQueue> q = MainQueue();
    if (q)
        while (ServeOneSend(q)) {
        }
}

// DrainMainPosted: dispatch, one at a time, what other threads posted to main-thread windows.
void DrainMainPosted() {
    std::shared_ptr<MsgQueue> q = MainQueue();
    if (!q)
        return;
    for (;;) {
        QMSG m;
        {
            std::lock_guard<std::mutex> guard(q->lock);
            if (q->posted.empty())
                return;
            m = q->posted.front();
            q->posted.pop_front();
        }
        HandlePosted(m);
    }
}

// Deliver: queue a send record for the target thread and wait for its reply, serving the sends
// made to the calling thread meanwhile. A destroyed target queue answers 0.
MResult Deliver(const std::shared_ptr<MsgQueue>& target, std::shared_ptr<SendRecord> record) {
    if (crossSendDepth >= kMaxSendDepth)
        return 0;
    std::shared_ptr<MsgQueue> self = CurrentQueue();
    record->sender = self;
    {
        std::lock_guard<std::mutex> guard(target->lock);
        if (target->destroyed)
            return 0;
        target->sends.push_back(record);
        target->signal.notify_all();
    }
    if (target->isMain)
        WakeMain();
    ++crossSendDepth;
    std::unique_lock<std::mutex> lock(self->lock);
    while (!record->done) {
        if (!self->sends.empty()) {
            std::shared_ptr<SendRecord> incoming = self->sends.front();
            self->sends.pop_front();
            lock.unlock();
            Execute(incoming);
            lock.lock();
            continue;
        }
        self->signal.wait(lock);
    }
    --crossSendDepth;
    return record->result;
}

} // namespace

void HandOff() {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&handOffMark);
#endif
}

void TakeOver() {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&handOffMark);
#endif
}

// PostToMain: queue fn with the sends waiting for the main thread; nobody waits for it.
void PostToMain(std::function<void()> fn) {
    std::shared_ptr<MsgQueue> target = MainQueue();
    if (!target)
        return;
    auto record = std::make_shared<SendRecord>();
    record->call = std::move(fn);
    {
        std::lock_guard<std::mutex> guard(target->lock);
        if (target->destroyed)
            return;
        target->sends.push_back(record);
    }
    WakeMain();
}

// Return the calling thread's queue, creating it on first use.
std::shared_ptr<MsgQueue> CurrentQueue() {
    if (IsMainThread()) {
        std::lock_guard<std::mutex> guard(mainQueueLock);
        if (!mainQueue) {
            mainQueue = std::make_shared<MsgQueue>();
            mainQueue->isMain = true;
            mainQueue->thread = CurrentThreadId();
        }
        return mainQueue;
    }
    if (!threadQueue.q || threadQueue.q->destroyed) {
        threadQueue.q = std::make_shared<MsgQueue>();
        threadQueue.q->thread = CurrentThreadId();
    }
    return threadQueue.q;
}

std::shared_ptr<MsgQueue> MainThreadQueue() {
    return MainQueue();
}

// Create the object that receives the main thread's messages (called by InitializeApplication).
void CreateMainDispatcher() {
    if (!dispatcher)
        dispatcher = new MainDispatcher;
    if (wakeFd < 0) {
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd >= 0) {
            wakeNotifier = new QSocketNotifier(wakeFd, QSocketNotifier::Read, dispatcher);
            QObject::connect(wakeNotifier, &QSocketNotifier::activated, dispatcher, [] { OnWake(); });
        }
    }
    CurrentQueue();
}

// CreateMsgQueue: give the calling thread its queue.
bool CreateMsgQueue() {
    if (IsMainThread() && !QCoreApplication::instance())
        return false;
    CurrentQueue();
    return true;
}

// DestroyMsgQueue: end the calling thread's queue. Senders still waiting on it get 0.
bool DestroyMsgQueue() {
    std::shared_ptr<MsgQueue> q = IsMainThread() ? MainQueue() : threadQueue.q;
    if (!q)
        return false;
    EndQueue(q);
    if (!IsMainThread())
        threadQueue.q.reset();
    return true;
}

// GetMsg: the next posted message of the calling thread, serving sends while it waits.
// NOTE: on the main thread Qt dispatches posted messages as they arrive; GetMsg there runs the
// event loop and returns only when WM_QUIT arrives (false).
bool GetMsg(QMSG* msg) {
    if (IsMainThread()) {
        LoopLevel level;
        mainLoops.push_back(&level);
        if (pendingQuits > 0) {
            --pendingQuits;
            level.quit = true;
        }
        while (!level.quit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        mainLoops.pop_back();
        if (msg)
            *msg = QMSG{nullptr, WM_QUIT, 0, 0};
        return false;
    }
    std::shared_ptr<MsgQueue> q = CurrentQueue();
    std::unique_lock<std::mutex> lock(q->lock);
    for (;;) {
        if (!q->sends.empty()) {
            std::shared_ptr<SendRecord> incoming = q->sends.front();
            q->sends.pop_front();
            lock.unlock();
            Execute(incoming);
            lock.lock();
            continue;
        }
        if (!q->posted.empty()) {
            QMSG m = q->posted.front();
            q->posted.pop_front();
            if (msg)
                *msg = m;
            return m.message != WM_QUIT;
        }
        q->signal.wait(lock);
    }
}

// PeekMsg: serve waiting sends, then look at the next posted message without waiting.
// NOTE: on the main thread it dispatches whatever Qt has queued and returns false.
bool PeekMsg(QMSG* msg, uint32_t removeFlag) {
    if (IsMainThread()) {
        ProcessPendingEvents();
        return false;
    }
    std::shared_ptr<MsgQueue> q = CurrentQueue();
    while (ServeOneSend(q)) {
    }
    std::lock_guard<std::mutex> guard(q->lock);
    if (q->posted.empty())
        return false;
    if (msg)
        *msg = q->posted.front();
    if (removeFlag & PM_REMOVE)
        q->posted.pop_front();
    return true;
}

// DispatchMsg: run the procedure of the message's window.
MResult DispatchMsg(const QMSG& msg) {
    if (!msg.window || msg.message == WM_QUIT)
        return 0;
    DeliveryScope scope(false);
    return CallProc(msg.window, msg.message, msg.param1, msg.param2);
}

// RunMessageLoop: dispatch on the main thread until WM_QUIT.
int RunMessageLoop() {
    if (!IsMainThread()) {
        QMSG m;
        while (GetMsg(&m))
            DispatchMsg(m);
        return 0;
    }
    LoopLevel level;
    if (pendingQuits > 0) {
        --pendingQuits;
        return 0;
    }
    QEventLoop loop;
    level.loop = &loop;
    mainLoops.push_back(&level);
    loop.exec();
    mainLoops.pop_back();
    return 0;
}

// ProcessPendingEvents: dispatch what the main thread has queued now.
void ProcessPendingEvents() {
    if (!IsMainThread() || !QCoreApplication::instance())
        return;
    DrainMainSends();
    DrainMainPosted();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void DrawPendingPaints() {
    if (!IsMainThread() || !QCoreApplication::instance())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// PostMsg: queue a message for the window's thread.
// NOTE: a message whose parameter points to the caller's memory (MLM_INSERT, MLM_EXPORT, ...)
// is refused (false): it can only be sent. Repeated WM_PAINT posts collapse into one.
bool PostMsg(HWND window, uint32_t message, MParam param1, MParam param2) {
    Window* w = Live(window);
    if (!w)
        return false;
    const MessageFacts* facts = FactsOf(message);
    if (facts && facts->carriesPointer)
        return false;
    if (facts && facts->isPaint && w->paintPosted.exchange(true))
        return true;
    QMSG m{window, message, param1, param2};
    std::shared_ptr<MsgQueue> q = w->queue;
    if (q->isMain)
        return PostToMainQueue(m);
    std::lock_guard<std::mutex> guard(q->lock);
    if (q->destroyed)
        return false;
    q->posted.push_back(m);
    q->signal.notify_all();
    return true;
}

// PostQuitMessage: WM_QUIT into the calling thread's queue.
bool PostQuitMessage() {
    std::shared_ptr<MsgQueue> q = CurrentQueue();
    QMSG m{nullptr, WM_QUIT, 0, 0};
    if (q->isMain)
        return PostToMainQueue(m);
    std::lock_guard<std::mutex> guard(q->lock);
    q->posted.push_back(m);
    q->signal.notify_all();
    return true;
}

// PostQuitToThread: WM_QUIT into the queue of the thread that owns window (used for WM_CLOSE).
bool PostQuitToThread(HWND window) {
    Window* w = Live(window);
    if (!w)
        return false;
    QMSG m{nullptr, WM_QUIT, 0, 0};
    if (w->queue->isMain)
        return PostToMainQueue(m);
    std::lock_guard<std::mutex> guard(w->queue->lock);
    w->queue->posted.push_back(m);
    w->queue->signal.notify_all();
    return true;
}

// SendMsg: run the window's procedure on its thread and return the result.
MResult SendMsg(HWND window, uint32_t message, MParam param1, MParam param2) {
    Window* w = Live(window);
    if (!w)
        return 0;
    if (w->thread == CurrentThreadId()) {
        DeliveryScope scope(true);
        return CallProc(window, message, param1, param2);
    }
    auto record = std::make_shared<SendRecord>();
    record->window = window;
    record->message = message;
    record->param1 = param1;
    record->param2 = param2;
    return Deliver(w->queue, record);
}

bool InSendMsg() {
    return !deliveries.empty() && deliveries.back();
}

MResult SendDlgItemMsg(HWND parent, uint16_t id, uint32_t message, MParam param1, MParam param2) {
    HWND child = WindowFromID(parent, id);
    return child ? SendMsg(child, message, param1, param2) : 0;
}

// RunOnMainThread: run fn on the main thread and wait for it.
// NOTE: while it waits, the calling thread serves messages sent to its own windows.
void RunOnMainThread(const std::function<void()>& fn) {
    if (IsMainThread()) {
        fn();
        return;
    }
    std::shared_ptr<MsgQueue> target = MainQueue();
    if (!target)
        return;
    auto record = std::make_shared<SendRecord>();
    record->call = fn;
    int saved = crossSendDepth;
    crossSendDepth = 0; // a call on the main thread is not a nested send
    Deliver(target, record);
    crossSendDepth = saved;
}

} // namespace pf
