// The recording window class shared by the checks.
#include "recorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <algorithm>

// Keeps one log, shared by all recorder windows, of the messages they receive. RecorderProc adds
// to it under a lock, since windows may belong to several threads, and a check then takes the log
// and passes it to ExpectSequence. The Pump functions keep the calling thread's events moving
// meanwhile.
Recorder Log;
const char* const kRecorderClass = "recorder";

void Recorder::Add(const Received& r) {
    std::lock_guard<std::mutex> guard(lock_);
    log_.push_back(r);
}

std::vector<Received> Recorder::Take() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Received> all;
    all.swap(log_);
    return all;
}

std::vector<Received> Recorder::Of(uint32_t message) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Received> some;
    for (const Received& r : log_)
        if (r.message == message)
            some.push_back(r);
    return some;
}

void Recorder::Clear() {
    // Take locks for itself; holding lock_ here as well would deadlock, as std::mutex is not
    // recursive.
    Take();
}

namespace {
pf::MResult RecorderProc(pf::HWND window, uint32_t message, pf::MParam p1, pf::MParam p2) {
    Log.Add({window, message, pf::InSendMsg(), p1, p2, pf::CurrentThreadId()});
    switch (message) {
    case pf::WM_USER + 2:
        return p1 * 2;
    default:
        return pf::DefWindowProc(window, message, p1, p2);
    }
}
} // namespace

void RegisterRecorder() {
    pf::RegisterClass(kRecorderClass, RecorderProc, 0);
}

// Messages outside `numbers` are ignored, so an empty `expected` checks that none of those listed
// arrived. A wrong count ends only this function, not the calling test.
void ExpectSequence(const std::vector<Received>& all, const std::vector<Expect>& expected,
                    const std::vector<uint32_t>& numbers) {
    std::vector<Received> got;
    for (const Received& r : all)
        if (std::find(numbers.begin(), numbers.end(), r.message) != numbers.end())
            got.push_back(r);
    ASSERT_EQ(got.size(), expected.size()) << "number of messages";
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got[i].message, expected[i].message) << "row " << i;
        EXPECT_EQ(got[i].sent, expected[i].sent) << "row " << i << ": message " << got[i].message;
        EXPECT_EQ(got[i].param1, expected[i].param1) << "row " << i << ": message " << got[i].message;
    }
}

bool PumpUntil(const std::function<bool()>& pred, int ms) {
    QElapsedTimer timer;
    timer.start();
    // pred is tested before the time, so a condition met during the last round still counts.
    while (!pred()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pf::ProcessPendingEvents();
    }
    return true;
}

bool PumpWait(pf::EventSem* sem, int ms) {
    return PumpUntil([sem] { return pf::WaitEventSem(sem, 0) == pf::NO_ERROR; }, ms);
}

bool PumpJoin(pf::ThreadId tid, int ms) {
    // A successful wait uses up the thread id, and the loop stops at that first success. Any other
    // result, an invalid id included, keeps it pumping until ms have passed.
    return PumpUntil([tid] { return pf::WaitThread(tid, 0) == pf::NO_ERROR; }, ms);
}
