// The harness of the user-interface checks: starts the real Kestrelon once per check program on
// Qt's offscreen platform, finds controls by page and identifier, clicks and types with Qt Test,
// and answers modal boxes through the layer's dialog handler.
#pragma once

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/win.h"
#include "platform/win/win_internal.h"
#include "ui/ui.h"

#include <filesystem>

// The directory a check program works in (its current directory).
extern std::filesystem::path WorkDirectory;

namespace ks_check {

// The texts of every message box shown since the last ClearBoxes(), answered with OK.
extern std::vector<std::string> Boxes;
inline void ClearBoxes() {
    Boxes.clear();
}

// Answer every message box with OK (recording its text) and cancel every file dialog: the
// handler the checks run with. UseRealDialogs shows the real Qt dialogs instead.
void AnswerDialogs();
void UseRealDialogs();

// Start Kestrelon (environment and screen are the caller's to set first) and wait for "Idle".
bool StartProgram(int argc, char** argv);

// Dispatch the main thread's events until cond holds or timeoutMs passes.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
    return true;
}
inline void Settle(int ms = 30) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline pf::HWND Control(int page, uint16_t id) {
    return pf::WindowFromID(PageWindows[page], id);
}
inline QWidget* Widget(int page, uint16_t id) {
    return pf::WidgetOf(Control(page, id));
}
inline bool Checked(int page, uint16_t id) {
    return pf::SendMsg(Control(page, id), pf::BM_QUERYCHECK, 0, 0) != 0;
}
inline bool Enabled(int page, uint16_t id) {
    return pf::IsWindowEnabled(Control(page, id));
}

// A real click: near the left edge of a check box or radio button (on its box), in the middle of
// anything else.
void Click(int page, uint16_t id);
// A key typed into the widget that has the keyboard focus (or the main frame).
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The notebook's top page.
int TopPage();
// The page window and identifier of the focus window (its parent's identifier for the text
// field of a spin button); -1 / 0 when the focus is elsewhere.
uint16_t FocusId(int* page);
// Give the focus to a control.
void Focus(int page, uint16_t id);

// The menu item id of the main frame's menu bar, and its enabled state.
QAction* MenuAction(uint16_t id);
void TriggerMenu(uint16_t id);

// Texts of the results pane, the status word and a field.
std::string PaneText();
std::string StatusText();
std::string Text(int page, uint16_t id);
void SetText(int page, uint16_t id, const std::string& text);
std::string SpinText(int page, uint16_t id);

} // namespace ks_check
