// Window timers (StartWindowTimer, StopWindowTimer): periodic WM_TIMER messages for windows of
// the main thread.
//
// Invariants: the timers live on the main thread and are created, restarted and deleted only
// there; a timer whose window is destroyed stops at its next tick.
#include <QTimer>

#include <map>
#include <utility>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

// The running timers by window and id (main thread only).
std::map<std::pair<HWND, uint16_t>, QTimer*>& Timers() {
    static std::map<std::pair<HWND, uint16_t>, QTimer*> timers;
    return timers;
}

bool StopOnMainThread(HWND window, uint16_t id) {
    auto it = Timers().find({window, id});
    if (it == Timers().end())
        return false;
    it->second->stop();
    it->second->deleteLater();
    Timers().erase(it);
    return true;
}

} // namespace

// StartWindowTimer: start (or restart) a periodic timer that posts WM_TIMER to the window.
bool StartWindowTimer(HWND window, uint16_t id, uint32_t intervalMs) {
    Window* w = Live(window);
    if (!w || !w->queue || !w->queue->isMain)
        return false;
    RunOnMainThread([window, id, intervalMs] {
        StopOnMainThread(window, id);
        auto* timer = new QTimer;
        timer->setInterval(static_cast<int>(intervalMs));
        QObject::connect(timer, &QTimer::timeout, [window, id] {
            if (!Live(window)) {
                StopOnMainThread(window, id);
                return;
            }
            PostMsg(window, WM_TIMER, id, 0);
        });
        Timers()[{window, id}] = timer;
        timer->start();
    });
    return true;
}

// StopWindowTimer: stop a timer started with StartWindowTimer; false when none runs.
bool StopWindowTimer(HWND window, uint16_t id) {
    bool stopped = false;
    RunOnMainThread([&] { stopped = StopOnMainThread(window, id); });
    return stopped;
}

} // namespace pf
