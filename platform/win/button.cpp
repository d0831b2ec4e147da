// Buttons (WC_BUTTON): push, help, automatic check and automatic radio buttons.
//
// A click notifies the owner exactly once: a push button sends WM_COMMAND with its identifier, a
// help button WM_HELP, a check or radio button WM_CONTROL with BN_CLICKED. Setting the check
// state with BM_SETCHECK notifies nobody.
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

// The radio buttons that form one exclusive group with `self`: the radio buttons of the same
// parent whose rectangles lie in the same innermost group box (or in none).
// NOTE: the group is found from the rectangles at the time of the click, not from a QButtonGroup
// filled at creation, since a page may create a group box after the buttons inside it. BM_SETCHECK
// on a radio button sets that button only, as the settings code expects.
std::vector<HWND> GroupOf(HWND self) {
    std::vector<HWND> group;
    std::lock_guard<std::mutex> guard(TreeLock());
    HWND parent = self->parent;
    if (!parent)
        return group;
    auto inside = [](const WindowPos& inner, const WindowPos& outer) {
        return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
               inner.y + inner.cy <= outer.y + outer.cy;
    };
    auto boxOf = [&](HWND button) -> HWND {
        HWND best = nullptr;
        for (HWND sibling : parent->children) {
            if (sibling->kind != Kind::GroupBox || sibling->destroyed.load() ||
                !inside(button->pos, sibling->pos))
                continue;
            if (!best || sibling->pos.cx * sibling->pos.cy < best->pos.cx * best->pos.cy)
                best = sibling;
        }
        return best;
    };
    HWND box = boxOf(self);
    for (HWND sibling : parent->children)
        if (sibling->kind == Kind::Button && !sibling->destroyed.load() &&
            (sibling->style & 0xFF) == BS_AUTORADIOBUTTON && boxOf(sibling) == box)
            group.push_back(sibling);
    return group;
}

// A radio button that a click always checks, unchecking the others of its group box.
class RadioButton : public QRadioButton {
  public:
    RadioButton(HWND window, QWidget* parent) : QRadioButton(parent), window_(window) {
        setAutoExclusive(false);
    }

  protected:
    void nextCheckState() override {
        for (HWND other : GroupOf(window_))
            if (other != window_)
                if (auto* b = qobject_cast<QAbstractButton*>(WidgetOf(other)))
                    b->setChecked(false);
        setChecked(true);
    }

  private:
    HWND window_;
};

QAbstractButton* ButtonOf(HWND window) {
    Window* w = Live(window);
    return w ? qobject_cast<QAbstractButton*>(w->widget.data()) : nullptr;
}

void Clicked(HWND window) {
    Window* w = Live(window);
    if (!w)
        return;
    HWND owner = w->owner ? w->owner : w->parent;
    uint32_t kind = w->style & 0xFF;
    if (kind == BS_AUTOCHECKBOX || kind == BS_AUTORADIOBUTTON) {
        Notify(window, BN_CLICKED);
    } else if (w->style & BS_HELP) {
        SendMsg(owner, WM_HELP, MakeParam(w->id, 0), MakeParam(CMDSRC_PUSHBUTTON, 1));
    } else {
        SendMsg(owner, WM_COMMAND, MakeParam(w->id, 0), MakeParam(CMDSRC_PUSHBUTTON, 1));
    }
}

} // namespace

// The procedure of WC_BUTTON windows (main thread).
MResult ButtonProc(HWND window, uint32_t message, MParam p1, MParam p2) {
    QAbstractButton* b = ButtonOf(window);
    if (!b)
        return DefWindowProc(window, message, p1, p2);
    switch (message) {
    case BM_CLICK:
        b->click();
        return 1;
    case BM_QUERYCHECK:
        return b->isChecked() ? 1 : 0;
    case BM_SETCHECK: {
        bool previous = b->isChecked();
        if (b->isCheckable())
            b->setChecked(p1 != 0);
        return previous ? 1 : 0;
    }
    default:
        return DefWindowProc(window, message, p1, p2);
    }
}

// Create the button of the style's kind.
QWidget* CreateButtonWidget(HWND window, QWidget* parent, const char* /*text*/) {
    Window* w = Live(window);
    QAbstractButton* button = nullptr;
    switch (w->style & 0xFF) {
    case BS_AUTOCHECKBOX:
        button = new QCheckBox(parent);
        break;
    case BS_AUTORADIOBUTTON:
        button = new RadioButton(window, parent);
        break;
    default: {
        auto* push = new QPushButton(parent);
        push->setAutoDefault(false);
        push->setDefault(w->style & BS_DEFAULT);
        button = push;
        break;
    }
    }
    button->setFocusPolicy((w->style & BS_NOPOINTERFOCUS) ? Qt::TabFocus : Qt::StrongFocus);
    QObject::connect(button, &QAbstractButton::clicked, button, [window] { Clicked(window); });
    return button;
}

} // namespace pf
