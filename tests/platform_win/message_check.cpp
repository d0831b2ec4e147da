// Message semantics across threads: post, send, get, quit, and sends served while waiting.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/os.h"
#include "platform/win.h"
#include "platform/win/win_internal.h"
#include "recorder.h"

namespace {

// Checks posting, sending and quitting within one thread and across threads. Worker creates a
// queue and a window, reports ready and then waits for go, so a test can queue messages before the
// thread first reads them; the usual order is Start, Go, a WM_QUIT, Join. Window procedures on
// either side answer with values that show who ran and how often, and the recorder logs the order.
// While the main thread waits for another thread it mostly pumps or serves sends, since workers
// call back into it. The last test measures appends to a shown editor.
constexpr uint32_t kDouble = pf::WM_USER + 2; // the recorder answers param1 * 2
constexpr uint32_t kSlow = pf::WM_USER + 10;
constexpr uint32_t kRelay = pf::WM_USER + 11;
constexpr uint32_t kPingPong = pf::WM_USER + 12;
constexpr uint32_t kCallMain = pf::WM_USER + 13;

// A worker thread with its own queue and one window; it runs GetMsg/DispatchMsg until WM_QUIT.
struct Worker {
    pf::EventSem* ready = nullptr;
    pf::EventSem* go = nullptr;
    pf::HWND window = nullptr;
    pf::ThreadId tid = 0;
    // Must be set before Start, because the thread creates its window at once.
    const char* className = kRecorderClass;
    bool loop = true;
    // Makes the thread leave without reading a message, so that a sender is still waiting when the
    // queue goes away.
    bool destroyQueueEarly = false;
    std::atomic<int> quitSeen{0};

    static void Main(void* arg) {
        auto* self = static_cast<Worker*>(arg);
        pf::CreateMsgQueue();
        self->window =
            pf::CreateWindow(pf::DesktopWindow(), self->className, "", 0, 0, 0, 10, 10, nullptr, 7);
        pf::PostEventSem(self->ready);
        // Until Go, everything sent or posted to the window stays unread in the queue.
        pf::WaitEventSem(self->go, pf::kWaitForever);
        if (self->destroyQueueEarly) {
            // Time for the main thread to get into SendMsg. The window is not destroyed here, so
            // what the sender gets back comes from the end of the queue.
            pf::SleepMs(50);
            pf::DestroyMsgQueue();
            return;
        }
        pf::QMSG msg;
        while (self->loop && pf::GetMsg(&msg))
            pf::DispatchMsg(msg);
        self->quitSeen.store(1);
        pf::DestroyWindow(self->window);
        pf::DestroyMsgQueue();
    }
    // When it returns, window and tid are valid and the thread is held before its first GetMsg.
    void Start() {
        pf::CreateEventSem(&ready);
        pf::CreateEventSem(&go);
        pf::StartThread(Main, this, 0, &tid);
        EXPECT_TRUE(PumpWait(ready));
    }
    void Go() { pf::PostEventSem(go); }
    // The thread must already have a reason to end, a WM_QUIT or destroyQueueEarly. The semaphores
    // are closed only after it has ended, because it waits on one of them.
    void Join() {
        EXPECT_TRUE(PumpJoin(tid));
        pf::CloseEventSem(ready);
        pf::CloseEventSem(go);
    }
};

class MessageCheck : public testing::Test {
  protected:
    void SetUp() override {
        RegisterRecorder();
        Log.Clear();
    }
};

TEST_F(MessageCheck, MainThreadSequenceOfSendsAndPosts) {
    pf::HWND w = pf::CreateWindow(pf::DesktopWindow(), kRecorderClass, "", 0, 0, 0, 50, 50, nullptr, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(pf::PostMsg(w, pf::WM_USER + 1, 5));
    // A send runs the procedure at once while a post waits for the loop, so the 6 is logged before
    // the 5 that was posted earlier.
    EXPECT_EQ(pf::SendMsg(w, kDouble, 6), 12);
    EXPECT_TRUE(pf::PostMsg(w, pf::WM_USER + 3, 7));
    // Delivers both posts while the window still exists.
    pf::ProcessPendingEvents();
    pf::DestroyWindow(w);
    ExpectSequence(Log.Take(),
                   {{pf::WM_CREATE, true, 0},
                    {kDouble, true, 6},
                    {pf::WM_USER + 1, false, 5},
                    {pf::WM_USER + 3, false, 7},
                    {pf::WM_DESTROY, true, 0}},
                   {pf::WM_CREATE, kDouble, pf::WM_USER + 1, pf::WM_USER + 3, pf::WM_DESTROY});
    EXPECT_FALSE(pf::IsWindow(w));
    EXPECT_EQ(pf::SendMsg(w, kDouble, 1), 0) << "a destroyed window answers nothing";
    EXPECT_FALSE(pf::PostMsg(w, pf::WM_USER, 0));
}

TEST_F(MessageCheck, PostsBeforeGetAreKeptInOrderAndQuitEndsGetMsg) {
    Worker worker;
    worker.Start();
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(pf::PostMsg(worker.window, pf::WM_USER + 20, i));
    // The quit stands behind the three posts, so they are all dispatched before GetMsg returns
    // false.
    EXPECT_TRUE(pf::PostMsg(worker.window, pf::WM_QUIT));
    worker.Go();
    worker.Join();
    EXPECT_EQ(worker.quitSeen.load(), 1);
    std::vector<Received> all = Log.Take();
    ExpectSequence(all,
                   {{pf::WM_CREATE, true, 0},
                    {pf::WM_USER + 20, false, 1},
                    {pf::WM_USER + 20, false, 2},
                    {pf::WM_USER + 20, false, 3},
                    {pf::WM_DESTROY, true, 0}},
                   {pf::WM_CREATE, pf::WM_USER + 20, pf::WM_DESTROY});
    for (const Received& r : all)
        EXPECT_EQ(r.thread, worker.tid) << "message " << r.message << " ran on another thread";
}

TEST_F(MessageCheck, PostingAPointerMessageIsRefused) {
    pf::HWND w = pf::CreateWindow(pf::DesktopWindow(), kRecorderClass, "", 0, 0, 0, 5, 5, nullptr, 1);
    std::string text = "gone by the time it is handled";
    EXPECT_FALSE(pf::PostMsg(w, pf::MLM_INSERT, reinterpret_cast<pf::MParam>(text.c_str())));
    pf::DestroyWindow(w);
}

// The slow worker window: sleeps, then answers 42.
std::atomic<int> slowDone{0};
// Sets slowDone before it answers, so a sender that returns early would find it still 0.
pf::MResult SlowProc(pf::HWND window, uint32_t message, pf::MParam p1, pf::MParam p2) {
    if (message == kSlow) {
        pf::SleepMs(60);
        slowDone.store(1);
        return 42;
    }
    return pf::DefWindowProc(window, message, p1, p2);
}

TEST_F(MessageCheck, CrossThreadSendWaitsForTheResultServedInGetMsg) {
    pf::RegisterClass("slow", SlowProc, 0);
    Worker worker;
    worker.className = "slow";
    worker.Start();
    worker.Go();
    pf::SleepMs(20); // the worker now waits in GetMsg
    // Reset because the variable is global and may be 1 from an earlier run.
    slowDone.store(0);
    EXPECT_EQ(pf::SendMsg(worker.window, kSlow), 42);
    EXPECT_EQ(slowDone.load(), 1) << "SendMsg returned before the procedure had run";
    EXPECT_EQ(pf::WindowThread(worker.window), worker.tid);
    pf::PostMsg(worker.window, pf::WM_QUIT);
    worker.Join();
}

// The relay: a worker window that, while the main thread waits for it, sends to a main-thread
// window and calls RunOnMainThread. Neither may hang.
pf::HWND mainWindow = nullptr;
// Answers twice p1 plus 1 if the lambda ran on the main thread: for p1 = 10 that is 20 + 1 = 21.
// Both calls need the main thread, which is itself waiting in SendMsg for this answer.
pf::MResult RelayProc(pf::HWND window, uint32_t message, pf::MParam p1, pf::MParam p2) {
    if (message == kRelay) {
        pf::MResult fromMain = pf::SendMsg(mainWindow, kDouble, p1);
        int ranOnMain = 0;
        pf::RunOnMainThread([&] { ranOnMain = pf::IsMainThread() ? 1 : 0; });
        return fromMain + ranOnMain;
    }
    return pf::DefWindowProc(window, message, p1, p2);
}

TEST_F(MessageCheck, MainThreadServesTheWorkersSendsWhileWaitingForIt) {
    pf::RegisterClass("relay", RelayProc, 0);
    // RelayProc reads this global, so it is set before the worker gets its message.
    mainWindow = pf::CreateWindow(pf::DesktopWindow(), kRecorderClass, "", 0, 0, 0, 5, 5, nullptr, 1);
    Worker worker;
    worker.className = "relay";
    worker.Start();
    worker.Go();
    EXPECT_EQ(pf::SendMsg(worker.window, kRelay, 10), 21);
    auto doubled = Log.Of(kDouble);
    ASSERT_EQ(doubled.size(), 1u);
    EXPECT_TRUE(doubled[0].sent);
    EXPECT_TRUE(pf::IsMainThread()) << "sanity";
    pf::PostMsg(worker.window, pf::WM_QUIT);
    worker.Join();
    pf::DestroyWindow(mainWindow);
}

// Two windows on two threads sending to each other without end: the nesting cap stops it.
pf::HWND pingMain = nullptr, pingWorker = nullptr;
// Adds 1 to the other window's answer, so the final result counts the procedure calls. p1 grows
// with each hop but stops nothing; the end comes from SendMsg alone.
pf::MResult PingProc(pf::HWND window, uint32_t message, pf::MParam p1, pf::MParam p2) {
    if (message == kPingPong) {
        pf::HWND other = window == pingMain ? pingWorker : pingMain;
        return 1 + pf::SendMsg(other, kPingPong, p1 + 1);
    }
    return pf::DefWindowProc(window, message, p1, p2);
}

TEST_F(MessageCheck, EndlessCrossThreadSendsAreCapped) {
    pf::RegisterClass("ping", PingProc, 0);
    pingMain = pf::CreateWindow(pf::DesktopWindow(), "ping", "", 0, 0, 0, 5, 5, nullptr, 1);
    Worker worker;
    worker.className = "ping";
    worker.Start();
    // Must be known before the first send, because PingProc picks its partner by comparing with
    // pingMain and then sends to the other handle.
    pingWorker = worker.window;
    worker.Go();
    pf::MResult hops = pf::SendMsg(pingWorker, kPingPong, 0);
    EXPECT_GE(hops, pf::kMaxSendDepth);
    EXPECT_LE(hops, 2 * pf::kMaxSendDepth + 1);
    pf::PostMsg(worker.window, pf::WM_QUIT);
    worker.Join();
    pf::DestroyWindow(pingMain);
}

TEST_F(MessageCheck, DestroyedQueueAnswersWaitingSendersWithZero) {
    pf::RegisterClass("slow", SlowProc, 0);
    Worker worker;
    worker.className = "slow";
    worker.destroyQueueEarly = true;
    worker.Start();
    worker.Go();
    // SlowProc would have answered 42, so 0 shows that the waiting send was released without being
    // handled.
    EXPECT_EQ(pf::SendMsg(worker.window, kSlow), 0);
    worker.Join();
    EXPECT_EQ(pf::SendMsg(worker.window, kSlow), 0) << "and so are later senders";
    EXPECT_FALSE(pf::PostMsg(worker.window, kSlow));
}

// Many threads append to one main-thread editor at once, as the runner and a macro may.
TEST_F(MessageCheck, ConcurrentSendsToAMainThreadEditorLoseNothing) {
    pf::HWND owner = pf::CreateWindow(pf::DesktopWindow(), kRecorderClass, "", 0, 0, 0, 300, 200, nullptr, 1);
    // The owner is a recorder window, so the editor's notifications land in the Log and can be
    // counted.
    pf::HWND pane = pf::CreateWindow(owner, pf::WC_MLE, "", pf::MLS_READONLY, 0, 0, 300, 200, owner, 9999);
    constexpr int kThreads = 4, kLines = 50;
    struct Arg {
        pf::HWND pane;
        int index;
    } args[kThreads];
    pf::ThreadId tids[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        // Each thread gets its own element; the array lives in the test's frame, so the test must
        // not end before the threads do.
        args[t] = {pane, t};
        pf::StartThread(
            [](void* raw) {
                auto* a = static_cast<Arg*>(raw);
                for (int i = 0; i < kLines; ++i) {
                    std::string line =
                        "thread " + std::to_string(a->index) + " line " + std::to_string(i) + "\n";
                    // Selecting the end and inserting form one call on the main thread, so no
                    // other thread can insert between them. The call returns after the insert,
                    // which keeps line alive long enough.
                    pf::RunOnMainThread([&] {
                        // Both ends lie beyond any text used here, which puts an empty selection
                        // at the end and makes the insert an append.
                        pf::SendMsg(a->pane, pf::MLM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
                        pf::SendMsg(a->pane, pf::MLM_INSERT, reinterpret_cast<pf::MParam>(line.c_str()));
                    });
                }
            },
            &args[t], 0, &tids[t]);
    }
    std::atomic<int> finished{0};
    pf::ThreadId waiter;
    struct Join {
        pf::ThreadId* tids;
        std::atomic<int>* finished;
    } join{tids, &finished};
    // An extra thread does the blocking waits, because the appending threads need the main thread
    // to run their lambdas while it waits for them.
    pf::StartThread(
        [](void* raw) {
            auto* j = static_cast<Join*>(raw);
            for (int t = 0; t < kThreads; ++t)
                pf::WaitThread(j->tids[t], pf::kWaitForever);
            j->finished->store(1);
        },
        &join, 0, &waiter);
    ASSERT_TRUE(PumpUntil([&] { return finished.load() == 1; }, 20000));
    pf::WaitThread(waiter, pf::kWaitForever);
    std::string text;
    pf::SendMsg(pane, pf::MLM_EXPORT, reinterpret_cast<pf::MParam>(&text));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i) {
            // A line end inserted as one \n is exported as \r\n. Only whole lines are looked for,
            // since the order between threads is open.
            std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i) + "\r\n";
            EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line;
        }
    // 4 threads with 50 lines give 200 notifications; setting the selection adds none.
    EXPECT_EQ(Log.Of(pf::WM_CONTROL).size(), static_cast<size_t>(kThreads * kLines))
        << "one MLN_CHANGE per insert";
    pf::DestroyWindow(owner);
}

} // namespace

namespace {

// A worker posts to a main-thread window while the main thread runs its loop; WM_QUIT posted
// after them ends the loop once they have all been dispatched, in their order.
struct Poster {
    pf::HWND target;
    // Only posts, so it needs no queue or window of its own. The quit goes to the same window as
    // the posts and so stays behind them.
    static void Main(void* raw) {
        auto* self = static_cast<Poster*>(raw);
        for (int i = 1; i <= 3; ++i)
            pf::PostMsg(self->target, pf::WM_USER + 30, i);
        pf::PostMsg(self->target, pf::WM_QUIT);
    }
};

TEST_F(MessageCheck, WorkerPostsReachTheMainLoopInOrderAndQuitEndsIt) {
    pf::HWND w = pf::CreateWindow(pf::DesktopWindow(), kRecorderClass, "", 0, 0, 0, 5, 5, nullptr, 1);
    // Drops the WM_CREATE of this window, so the sequence below starts with the worker's posts.
    Log.Clear();
    static Poster poster;
    poster.target = w;
    pf::ThreadId tid;
    pf::StartThread(Poster::Main, &poster, 0, &tid);
    // Blocks until the quit arrives. Posts made before the loop has started are kept, so the race
    // with the new thread does not matter.
    EXPECT_EQ(pf::RunMessageLoop(), 0);
    pf::WaitThread(tid, pf::kWaitForever);
    ExpectSequence(Log.Take(),
                   {{pf::WM_USER + 30, false, 1}, {pf::WM_USER + 30, false, 2}, {pf::WM_USER + 30, false, 3}},
                   {pf::WM_USER + 30});
    // A quit posted before the loop runs is not lost either.
    pf::PostQuitMessage();
    EXPECT_EQ(pf::RunMessageLoop(), 0);
    pf::DestroyWindow(w);
}

} // namespace

namespace {

// A thread that ends without destroying its queue: senders to its windows get 0, not a hang.
TEST_F(MessageCheck, AThreadThatEndsWithoutDestroyingItsQueueAnswersZero) {
    // Static so that the thread's lambda, which captures nothing, can fill it.
    static pf::HWND orphan;
    pf::ThreadId tid;
    pf::StartThread(
        [](void*) {
            pf::CreateMsgQueue();
            orphan = pf::CreateWindow(pf::DesktopWindow(), kRecorderClass, "", 0, 0, 0, 5, 5, nullptr, 1);
        },
        nullptr, 0, &tid);
    ASSERT_TRUE(PumpJoin(tid));
    ASSERT_NE(orphan, nullptr);
    // The recorder would answer 4 with 8, so 0 means that no procedure ran.
    EXPECT_EQ(pf::SendMsg(orphan, pf::WM_USER + 2, 4), 0);
    EXPECT_FALSE(pf::PostMsg(orphan, pf::WM_USER));
}

} // namespace

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QPlainTextEdit>

#include "host.h"

namespace {

using ShownPaneCheck = HostCheck;

// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    // Returns false so that the event goes on to the widget; counting must not stop it from
    // painting.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A worker appends to a shown results pane as the runner and a macro do, one line end and one
// long line at a time. Every append is in the pane's text when its call returns, in order, while
// the pane repaints at most once per frame and ends scrolled to its last line.
TEST_F(ShownPaneCheck, AppendsFromAWorkerAreCompleteAtOnceAndRepaintOncePerFrame) {
    pf::HWND pane =
        Make(pf::WC_MLE, "", pf::MLS_BORDER | pf::MLS_READONLY | pf::MLS_VSCROLL | pf::MLS_HSCROLL, 10, 95,
             515, 220, 9999);
    auto* edit = qobject_cast<QPlainTextEdit*>(pf::WidgetOf(pane));
    ASSERT_NE(edit, nullptr);
    pf::SendMsg(pane, pf::MLM_INSERT, reinterpret_cast<pf::MParam>("Results\n"));
    // The condition is never true, so this simply pumps for 50 ms and lets the first paints pass
    // before counting starts.
    PumpUntil([] { return false; }, 50);
    PaintCounter counter;
    // A QPlainTextEdit paints its text on the viewport, so the filter belongs there and not on the
    // editor.
    edit->viewport()->installEventFilter(&counter);
    Log.Clear();

    constexpr int kLines = 300;
    struct Arg {
        pf::HWND pane;
        // The text as exported, starting with the line inserted before the thread runs. The worker
        // extends it after each append; the main thread reads it only after the join.
        std::string expected = "Results\r\n";
        int incomplete = 0; // appends not (or not exactly) in the text when their call returned
        QEventLoop* loop = nullptr;
    } arg;
    arg.pane = pane;
    // The main thread runs a real event loop, as the program does, until the worker is through.
    QEventLoop loop;
    // The worker needs the pointer to end the loop, so it is set before the thread starts.
    arg.loop = &loop;
    QElapsedTimer clock;
    clock.start();
    pf::ThreadId tid = 0;
    pf::StartThread(
        [](void* raw) {
            auto* a = static_cast<Arg*>(raw);
            for (int i = 0; i < kLines; ++i) {
                // The run of x varies from 300 to 306 characters, so that neighbouring lines
                // differ in length.
                std::string line = "line " + std::to_string(i) + " " + std::string(300 + i % 7, 'x');
                // The line end goes in before its line, so the text has an empty line after the
                // first one and finishes without a line end.
                for (const std::string& text : {std::string("\n"), line}) {
                    pf::RunOnMainThread([&] {
                        pf::SendMsg(a->pane, pf::MLM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
                        pf::SendMsg(a->pane, pf::MLM_INSERT, reinterpret_cast<pf::MParam>(text.c_str()));
                    });
                    a->expected += text == "\n" ? "\r\n" : text;
                    if (i % 50 == 49 && text != "\n") {
                        std::string now;
                        pf::SendMsg(a->pane, pf::MLM_EXPORT, reinterpret_cast<pf::MParam>(&now));
                        // The comparison counts as 1 when the texts differ, so incomplete ends as
                        // the number of failed comparisons.
                        a->incomplete += now != a->expected;
                    }
                }
            }
            // The loop belongs to the main thread, so quit is queued to it. It can take effect
            // only inside exec, even if the worker is done early.
            QMetaObject::invokeMethod(a->loop, "quit", Qt::QueuedConnection);
        },
        &arg, 0, &tid);
    loop.exec();
    const qint64 elapsedMs = clock.elapsed();
    EXPECT_TRUE(PumpJoin(tid));
    EXPECT_EQ(arg.incomplete, 0);
    // The frame's end paints the last state: the pane scrolled to its end.
    PumpUntil([] { return false; }, 100);
    const int paints = counter.paints;
    edit->viewport()->removeEventFilter(&counter);
    EXPECT_GT(paints, 0);
    // Allows one paint per 12 ms and four more: a run of 600 ms may paint 54 times for its 600
    // appends.
    EXPECT_LE(paints, elapsedMs / 12 + 4) << kLines * 2 << " appends in " << elapsedMs << " ms";
    EXPECT_TRUE(edit->viewport()->rect().contains(edit->cursorRect())) << "the last line is not shown";
    // A first visible character above 0 means that the pane has scrolled away from its start.
    EXPECT_GT(pf::SendMsg(pane, pf::MLM_QUERYFIRSTCHAR), 0);
    std::string text;
    EXPECT_EQ(pf::SendMsg(pane, pf::MLM_EXPORT, reinterpret_cast<pf::MParam>(&text)),
              static_cast<pf::MResult>(arg.expected.size()));
    EXPECT_TRUE(text == arg.expected) << "export differs, " << text.size() << " bytes";
    // The length counts a line end as one character while the export uses two. There are 301 line
    // ends, one from the first insert and 300 from the worker, hence kLines + 1 less.
    EXPECT_EQ(pf::SendMsg(pane, pf::MLM_QUERYTEXTLENGTH),
              static_cast<pf::MResult>(arg.expected.size() - kLines - 1));
    // 300 line ends and 300 lines make 600; the first insert came before the log was cleared.
    EXPECT_EQ(Log.Of(pf::WM_CONTROL).size(), static_cast<size_t>(2 * kLines)) << "one MLN_CHANGE per insert";
}

} // namespace
