// Menus: the items of a frame's menu bar are enabled and disabled with MM_SETITEMATTR.
#include <QMenu>
#include <QMenuBar>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

// FindItem: the action of an item, searched in the bar and, when asked, in its pulldowns.
QAction* FindItem(const QList<QAction*>& actions, uint16_t id, bool submenus) {
    for (QAction* action : actions) {
        if (!action->isSeparator() && action->data().isValid() && action->data().toUInt() == id)
            return action;
        if (submenus && action->menu())
            if (QAction* found = FindItem(action->menu()->actions(), id, true))
                return found;
    }
    return nullptr;
}

} // namespace

// The procedure of a frame's menu bar (main thread).
// NOTE: only the MIA_DISABLED and MIA_CHECKED attributes are kept; identifiers shared by several pulldowns (9999)
// name the first of them.
MResult MenuProc(HWND window, uint32_t message, MParam p1, MParam p2) {
    Window* w = Live(window);
    auto* bar = w ? qobject_cast<QMenuBar*>(w->widget.data()) : nullptr;
    if (!bar)
        return DefWindowProc(window, message, p1, p2);
    switch (message) {
    case MM_SETITEMATTR: {
        QAction* action = FindItem(bar->actions(), LowWord(p1), HighWord(p1) != 0);
        if (!action)
            return 0;
        uint16_t mask = LowWord(p2), value = HighWord(p2);
        if (mask & MIA_DISABLED)
            action->setEnabled(!(value & MIA_DISABLED));
        if (mask & MIA_CHECKED) {
            action->setCheckable(true);
            action->setChecked((value & MIA_CHECKED) != 0);
        }
        return 1;
    }
    case MM_QUERYITEMATTR: {
        QAction* action = FindItem(bar->actions(), LowWord(p1), HighWord(p1) != 0);
        if (!action)
            return 0;
        uint16_t attrs = (action->isEnabled() ? 0 : MIA_DISABLED) | (action->isChecked() ? MIA_CHECKED : 0);
        return attrs & static_cast<uint16_t>(p2);
    }
    default:
        return DefWindowProc(window, message, p1, p2);
    }
}

} // namespace pf
