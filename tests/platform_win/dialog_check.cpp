// Message boxes and file dialogs: the replaceable handler, and the real box from a worker thread.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

#include "platform/os.h"
#include "platform/win.h"
#include "recorder.h"

namespace {

// Checks message boxes and file dialogs by two routes: a replaceable handler, and the real Qt box.
// A worker runs AskFromWorker, which takes its text from a shared BoxCall and stores the answer
// before it sets returned, so a test that sees returned at 1 can read result. Where a real box
// appears, a QTimer started beforehand finds it among the top-level widgets and clicks Ok, because
// the box keeps the main thread in its own loop. TearDown installs an empty handler, so one test's
// handler does not answer the next test's box.
struct BoxCall {
    // Created only by the handler test; the real-box test leaves it null and nothing waits on it
    // there.
    pf::EventSem* answer = nullptr;
    std::atomic<uint32_t> result{0};
    std::atomic<int> returned{0};
    std::string text;
};

void AskFromWorker(void* raw) {
    auto* call = static_cast<BoxCall*>(raw);
    pf::CreateMsgQueue();
    call->result.store(pf::MessageBox(pf::DesktopWindow(), pf::DesktopWindow(), call->text,
                                      "Kestrelon - Error Message", 1001,
                                      pf::MB_OK | pf::MB_ICONHAND | pf::MB_MOVEABLE));
    call->returned.store(1);
    pf::DestroyMsgQueue();
}

class DialogCheck : public testing::Test {
  protected:
    void SetUp() override { RegisterRecorder(); }
    void TearDown() override { pf::SetDialogHandler({}); }
};

TEST_F(DialogCheck, HandlerAnswersOnTheCallingWorkerWhileTheMainThreadRuns) {
    // Static, because the handler lambda captures nothing and can name only static locals. The
    // values therefore survive a repeated run and are reset below.
    static BoxCall call;
    call.text = "Unable to open log file. Check Log file name.";
    call.returned.store(0);
    call.result.store(0);
    pf::CreateEventSem(&call.answer);
    static std::atomic<int> seenOnWorker{0};
    static pf::MessageBoxRequest seen;
    pf::DialogHandler handler;
    handler.messageBox = [](const pf::MessageBoxRequest& r) -> uint32_t {
        seen = r;
        seenOnWorker.store(pf::IsMainThread() ? 0 : 1);
        // Holds the worker inside the handler until the main thread posts answer, so returned
        // cannot become 1 before then.
        pf::WaitEventSem(call.answer, pf::kWaitForever); // the user takes a while
        return pf::MBID_OK;
    };
    pf::SetDialogHandler(handler);
    pf::ThreadId tid;
    pf::StartThread(AskFromWorker, &call, 0, &tid);
    // While the worker's box is open the main thread keeps serving its own windows.
    pf::HWND w = pf::CreateWindow(pf::DesktopWindow(), kRecorderClass, "", 0, 0, 0, 5, 5, nullptr, 1);
    // Gives the worker time to reach the handler. The check of returned holds even if it is
    // slower, since nobody has posted answer yet.
    pf::SleepMs(20);
    EXPECT_EQ(pf::SendMsg(w, pf::WM_USER + 2, 21), 42);
    EXPECT_EQ(call.returned.load(), 0) << "the box returned before the user answered";
    pf::PostEventSem(call.answer);
    // seen is a plain struct written by the worker, so the join has to come before the reads
    // below.
    pf::WaitThread(tid, pf::kWaitForever);
    EXPECT_EQ(call.result.load(), pf::MBID_OK);
    EXPECT_EQ(seenOnWorker.load(), 1);
    EXPECT_EQ(seen.text, call.text);
    EXPECT_EQ(seen.title, "Kestrelon - Error Message");
    EXPECT_EQ(seen.helpId, 1001);
    EXPECT_EQ(seen.style, pf::MB_OK | pf::MB_ICONHAND | pf::MB_MOVEABLE);
    pf::DestroyWindow(w);
    pf::CloseEventSem(call.answer);
}

TEST_F(DialogCheck, RealBoxFromAWorkerIsShownOnTheMainThreadAndAnswered) {
    static BoxCall call;
    call.text = "Could Not Create Graphics Window";
    call.returned.store(0);
    pf::ThreadId tid;
    pf::StartThread(AskFromWorker, &call, 0, &tid);
    // The box runs its own loop on the main thread; a timer inside that loop plays the user.
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Stays -1 if the timer never meets a visible box, so the 0 expected later proves both that a
    // box was shown and that the worker was still waiting.
    int returnedWhileShown = -1;
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                text = box->text();
                title = box->windowTitle();
                icon = box->icon();
                returnedWhileShown = call.returned.load();
                // The click comes after the reads because it ends the box and lets the worker
                // return.
                box->button(QMessageBox::Ok)->click();
                user.stop();
            }
    });
    user.start();
    // The main thread has to pump here because it shows the box; WaitThread, which follows, is
    // called only when the worker has its answer.
    ASSERT_TRUE(PumpUntil([&] { return call.returned.load() == 1; }));
    EXPECT_EQ(text, QString::fromStdString(call.text));
    EXPECT_EQ(title, QStringLiteral("Kestrelon - Error Message"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(returnedWhileShown, 0) << "the worker did not wait for the box";
    pf::WaitThread(tid, pf::kWaitForever);
    EXPECT_EQ(call.result.load(), pf::MBID_OK);
}

// A box the main thread shows itself runs a nested loop that keeps dispatching: a worker's post
// to a main-thread window arrives while the box is open.
TEST_F(DialogCheck, MainThreadsOwnBoxKeepsDispatching) {
    static pf::HWND w;
    w = pf::CreateWindow(pf::DesktopWindow(), kRecorderClass, "", 0, 0, 0, 5, 5, nullptr, 1);
    Log.Clear();
    bool arrivedWhileShown = false;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                // Leaves the box open until the worker's post is in the log; the next tick, 5 ms
                // later, looks again.
                if (Log.Of(pf::WM_USER + 40).empty())
                    return;
                arrivedWhileShown = true;
                box->button(QMessageBox::Ok)->click();
                user.stop();
            }
    });
    user.start();
    pf::ThreadId tid;
    pf::StartThread([](void*) { pf::PostMsg(w, pf::WM_USER + 40, 1); }, nullptr, 0, &tid);
    // Blocks until the timer clicks Ok, so the timer and the posting thread are both started
    // before it.
    EXPECT_EQ(pf::MessageBox(pf::DesktopWindow(), pf::DesktopWindow(), "Error opening default printer",
                             "Kestrelon - Error Message", 1001,
                             pf::MB_OK | pf::MB_ICONHAND | pf::MB_MOVEABLE),
              pf::MBID_OK);
    EXPECT_TRUE(arrivedWhileShown);
    pf::WaitThread(tid, pf::kWaitForever);
    pf::DestroyWindow(w);
}

TEST_F(DialogCheck, FileDialogGoesThroughTheHandler) {
    pf::DialogHandler handler;
    handler.fileDialog = [](const pf::FileDialogRequest& r, std::string* path) {
        if (r.pattern != "*.ksm")
            return false;
        *path = "/tmp/chosen.ksm";
        return true;
    };
    pf::SetDialogHandler(handler);
    std::string path;
    pf::FileDialogRequest request{"Select Kestrelon Macro", "*.ksm", "", false};
    EXPECT_TRUE(pf::FileDialog(nullptr, request, &path));
    EXPECT_EQ(path, "/tmp/chosen.ksm");
    request.pattern = "*.log";
    // The handler returns false for this pattern before it touches path, so only the return value
    // is checked.
    EXPECT_FALSE(pf::FileDialog(nullptr, request, &path));
}

} // namespace
