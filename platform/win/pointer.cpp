// The pointer and the bell: the wait pointer, the arrow, moving the pointer, the beep.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "platform/win/win_internal.h"

namespace pf {
namespace {
bool waiting = false; // main thread only
} // namespace

// SetWaitPointer: the wait pointer over all of the program's windows.
// NOTE: it does not nest; one SetArrowPointer restores the arrow after any number of calls.
void SetWaitPointer() {
    if (!QCoreApplication::instance())
        return;
    RunOnMainThread([] {
        if (!waiting) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            waiting = true;
        }
    });
}

// SetArrowPointer: back to the arrow.
void SetArrowPointer() {
    if (!QCoreApplication::instance())
        return;
    RunOnMainThread([] {
        if (waiting) {
            QGuiApplication::restoreOverrideCursor();
            waiting = false;
        }
    });
}

// SetPointerPos: move the pointer to a point of the desktop (lower-left origin).
bool SetPointerPos(int x, int y) {
    if (!QCoreApplication::instance())
        return false;
    bool ok = false;
    RunOnMainThread([&] {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        QCursor::setPos(screen, x, screen->geometry().height() - y);
        ok = true;
    });
    return ok;
}

// Beep: the desktop's bell.
void Beep() {
    if (QCoreApplication::instance())
        RunOnMainThread([] { QApplication::beep(); });
}

} // namespace pf
