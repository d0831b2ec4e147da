// A window class that records the messages its windows receive, for message-sequence checks.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/win.h"

struct Received {
    pf::HWND window;
    uint32_t message;
    bool sent; // delivered by SendMsg (otherwise dispatched from the queue)
    pf::MParam param1;
    pf::MParam param2;
    pf::ThreadId thread;
};

// One entry of an expected sequence.
struct Expect {
    uint32_t message;
    bool sent;
    pf::MParam param1;
};

class Recorder {
  public:
    void Add(const Received& r);
    std::vector<Received> Take();               // everything so far, then forget it
    std::vector<Received> Of(uint32_t message); // without forgetting
    void Clear();

  private:
    std::mutex lock_;
    std::vector<Received> log_;
};

extern Recorder Log;
// The class "recorder": records every message, then answers by the table of
// recorder.cpp (WM_USER + 2 returns param1 * 2).
extern const char* const kRecorderClass;
void RegisterRecorder();
// Messages of `all` with these numbers, compared against `expected`; the failure names the row.
void ExpectSequence(const std::vector<Received>& all, const std::vector<Expect>& expected,
                    const std::vector<uint32_t>& numbers);
// Pump the main thread's queue until pred() holds or ms have passed.
bool PumpUntil(const std::function<bool()>& pred, int ms = 3000);
// The main thread waits for a semaphore or a thread while serving its queue, since other
// threads' windows need it (their widgets live on the main thread).
bool PumpWait(pf::EventSem* sem, int ms = 10000);
bool PumpJoin(pf::ThreadId tid, int ms = 10000);
