// The harness of the user-interface checks (see ui_harness.h).
#include "tests/ui/ui_harness.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace ks_check {

// Only the handler installed by AnswerDialogs appends here, so boxes shown after UseRealDialogs
// leave no entry.
std::vector<std::string> Boxes;

void AnswerDialogs() {
    pf::DialogHandler handler;
    handler.messageBox = [](const pf::MessageBoxRequest& request) {
        Boxes.push_back(request.text);
        return pf::MBID_OK;
    };
    handler.fileDialog = [](const pf::FileDialogRequest&, std::string*) { return false; };
    pf::SetDialogHandler(handler);
}

void UseRealDialogs() {
    // The empty handler replaces both callbacks at once; call AnswerDialogs again to go back to
    // recording.
    pf::SetDialogHandler(pf::DialogHandler{});
}

bool StartProgram(int argc, char** argv) {
    // Static, because QApplication keeps a reference to the argc it is given, which must outlive
    // this function.
    static int count = argc;
    // Installed before the start, so that a box shown during startup is answered instead of
    // waiting for a user.
    AnswerDialogs();
    if (StartKestrelon(count, argv) != 0)
        return false;
    return WaitFor([] { return StartupComplete() && StatusText() == "Idle"; }, 10000);
}

void Click(int page, uint16_t id) {
    QWidget* widget = Widget(page, id);
    if (!widget)
        return;
    QPoint where = widget->rect().center();
    // Qt counts a click on these only over the box and its label, and the middle of a wide control
    // can lie beyond both: at 200 x 20 the click goes to (8, 10), not (99, 9).
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))
        where = QPoint(8, widget->height() / 2);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, where);
    Settle(10);
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = pf::WidgetOf(MainFrame);
    QTest::keyClick(target, key, modifiers);
    Settle(10);
}

int TopPage() {
    uint32_t top = static_cast<uint32_t>(pf::SendMsg(Notebook, pf::BKM_QUERYPAGEID, 0, pf::BKA_TOP));
    for (int page = 0; page < kPageCount; ++page)
        if (PageIds[page] == top)
            return page;
    return -1;
}

uint16_t FocusId(int* page) {
    pf::HWND focus = pf::QueryFocus();
    *page = -1;
    for (int p = 0; p < kPageCount; ++p) {
        // Climbs from the focus window to the direct child of the page, so focus in a spin
        // button's inner text field yields the spin button's identifier. Focus on the page window
        // itself matches nothing.
        for (pf::HWND w = focus; w; w = pf::QueryWindow(w, pf::QW_PARENT)) {
            if (pf::QueryWindow(w, pf::QW_PARENT) == PageWindows[p]) {
                *page = p;
                return pf::QueryWindowId(w);
            }
        }
    }
    return 0;
}

void Focus(int page, uint16_t id) {
    pf::SetFocus(Control(page, id));
    Settle(10);
}

QAction* MenuAction(uint16_t id) {
    QWidget* frame = pf::WidgetOf(MainFrame);
    if (!frame)
        return nullptr;
    // Looks first at actions the menu bar owns, then at those listed in each menu, whoever owns
    // them. Entries that open a submenu are skipped even when their identifier matches.
    for (QMenuBar* bar : frame->findChildren<QMenuBar*>())
        for (QAction* action : bar->findChildren<QAction*>())
            if (action->data().toInt() == id && !action->menu())
                return action;
    for (QMenu* menu : frame->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (action->data().toInt() == id && !action->menu())
                return action;
    return nullptr;
}

void TriggerMenu(uint16_t id) {
    QAction* action = MenuAction(id);
    if (action)
        action->trigger();
    Settle(20);
}

namespace {
std::string Export(pf::HWND window) {
    std::string text;
    // The message carries the address of the local string, to be filled before SendMsg returns.
    // Without a window the result is empty, so StartProgram keeps waiting.
    if (window)
        pf::SendMsg(window, pf::MLM_EXPORT, reinterpret_cast<pf::MParam>(&text), 0);
    return text;
}
} // namespace

std::string PaneText() {
    return Export(ResultsPane);
}
std::string StatusText() {
    return Export(StatusIndicator);
}
std::string Text(int page, uint16_t id) {
    return pf::QueryDlgItemText(PageWindows[page], id);
}
void SetText(int page, uint16_t id, const std::string& text) {
    pf::SetDlgItemText(PageWindows[page], id, text);
}
std::string SpinText(int page, uint16_t id) {
    std::string text;
    pf::SendMsg(Control(page, id), pf::SPBM_QUERYVALUE, reinterpret_cast<pf::MParam>(&text), 0);
    return text;
}

} // namespace ks_check
