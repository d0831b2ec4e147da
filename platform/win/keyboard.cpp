// Keyboard and focus: accelerators of a frame, the keys a control leaves to its owner, and
// WM_FOCUSCHANGE for the windows that lose and gain the focus.
//
// Invariants: all of it runs on the main thread, inside Qt's event delivery; menuFocus and
// beforeMenu are main-thread state.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

struct KeyInfo {
    uint32_t flags = 0; // KC_*
    uint16_t vk = VK_NONE;
    uint16_t ch = 0;
};

KeyInfo Translate(const QKeyEvent* e) {
    KeyInfo k;
    Qt::KeyboardModifiers m = e->modifiers();
    if (m & Qt::ShiftModifier)
        k.flags |= KC_SHIFT;
    if (m & Qt::ControlModifier)
        k.flags |= KC_CTRL;
    if (m & Qt::AltModifier)
        k.flags |= KC_ALT;
    switch (e->key()) {
    case Qt::Key_Tab:
        k.vk = (m & Qt::ShiftModifier) ? VK_BACKTAB : VK_TAB;
        break;
    case Qt::Key_Backtab:
        k.vk = VK_BACKTAB;
        break;
    case Qt::Key_Left:
        k.vk = VK_LEFT;
        break;
    case Qt::Key_Right:
        k.vk = VK_RIGHT;
        break;
    case Qt::Key_Up:
        k.vk = VK_UP;
        break;
    case Qt::Key_Down:
        k.vk = VK_DOWN;
        break;
    case Qt::Key_Return:
        k.vk = VK_NEWLINE;
        break;
    case Qt::Key_Enter:
        k.vk = VK_ENTER;
        break;
    case Qt::Key_Space:
        k.vk = VK_SPACE;
        break;
    case Qt::Key_Escape:
        k.vk = VK_ESC;
        break;
    case Qt::Key_F1:
        k.vk = VK_F1;
        break;
    case Qt::Key_Delete:
        k.vk = VK_DELETE;
        break;
    case Qt::Key_Insert:
        k.vk = VK_INSERT;
        break;
    default:
        break;
    }
    if (k.vk != VK_NONE)
        k.flags |= KC_VIRTUALKEY;
    // The character: the key's letter or digit also when Ctrl or Alt hides it from the text.
    int key = e->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        k.ch = static_cast<uint16_t>((m & Qt::ShiftModifier) ? key : key - Qt::Key_A + 'a');
    else if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        k.ch = static_cast<uint16_t>(!e->text().isEmpty() ? e->text().at(0).unicode() : key);
    else if (!e->text().isEmpty() && e->text().at(0).isPrint())
        k.ch = e->text().at(0).unicode();
    if (k.ch)
        k.flags |= KC_CHAR;
    return k;
}

// The frame whose accelerators apply to a window: the nearest frame up the parent chain.
HWND FrameOf(HWND window) {
    std::lock_guard<std::mutex> guard(TreeLock());
    for (HWND w = window; w && !w->destroyed.load(); w = w->parent) {
        if (w->kind == Kind::Frame)
            return w;
        if (w->kind == Kind::Desktop)
            break;
    }
    return nullptr;
}

// The accelerator of the frame that the key matches (0 for none).
uint16_t MatchAccelerator(HWND frame, const KeyInfo& k) {
    Window* f = Live(frame);
    if (!f)
        return 0;
    const uint32_t modifiers = KC_ALT | KC_CTRL | KC_SHIFT;
    for (const Accelerator& a : f->accelerators) {
        if (a.keyFlags & KC_VIRTUALKEY) {
            if (k.vk != VK_NONE && a.key == k.vk && (a.keyFlags & modifiers) == (k.flags & modifiers))
                return a.command;
        } else if (k.ch) {
            // Letters carry both cases in the table; Shift only chooses which one matches.
            uint32_t need = a.keyFlags & (KC_ALT | KC_CTRL);
            if (need == (k.flags & (KC_ALT | KC_CTRL)) && a.key == k.ch)
                return a.command;
        }
    }
    return 0;
}

// Whether a control of this kind leaves the key to its owner (it does not use it itself).
// NOTE: an editable multi-line text keeps Tab (it inserts a tab), the arrows and Enter, and
// passes Backtab; an entry field keeps Left and Right; a spin button keeps Up and Down (and
// Left and Right when the user may type).
bool LeftToOwner(HWND window, const KeyInfo& k) {
    Window* w = Live(window);
    if (!w || k.vk == VK_NONE || (k.flags & (KC_ALT | KC_CTRL)))
        return false;
    bool tab = k.vk == VK_TAB || k.vk == VK_BACKTAB;
    bool leftRight = k.vk == VK_LEFT || k.vk == VK_RIGHT;
    bool upDown = k.vk == VK_UP || k.vk == VK_DOWN;
    bool enter = k.vk == VK_ENTER || k.vk == VK_NEWLINE;
    switch (w->kind) {
    case Kind::Button:
    case Kind::Static:
    case Kind::GroupBox:
        return tab || leftRight || upDown || enter;
    case Kind::EntryField:
        return tab || upDown || enter;
    case Kind::SpinButton:
        return tab || enter || (leftRight && (w->style & SPBS_READONLY));
    case Kind::Mle:
        if (auto* e = qobject_cast<QPlainTextEdit*>(w->widget.data()); e && e->isReadOnly())
            return tab || enter;
        return k.vk == VK_BACKTAB;
    case Kind::Notebook:
        return tab || upDown || enter;
    default:
        return false;
    }
}

// The enabled, shown default push button (BS_DEFAULT) among the children of window, if any.
QAbstractButton* DefaultButtonUnder(HWND window) {
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> guard(TreeLock());
        for (HWND w = window; w; w = w->parent)
            if (w->kind == Kind::Client || w->kind == Kind::Frame) {
                children = w->children;
                break;
            }
    }
    for (HWND child : children) {
        Window* c = Live(child);
        if (c && c->kind == Kind::Button && (c->style & 0xFF) == BS_PUSHBUTTON && (c->style & BS_DEFAULT))
            if (auto* b = qobject_cast<QAbstractButton*>(c->widget.data());
                b && b->isEnabled() && b->isVisible())
                return b;
    }
    return nullptr;
}

// Whether the accelerators of a frame may act on a key that came to `receiver`: the frame is
// enabled and its window is the active one (or the key came to one of its pulldowns), and no
// modal dialog or box is open.
bool AcceleratorsLive(HWND frame, QWidget* receiver) {
    Window* f = Live(frame);
    QWidget* widget = f ? f->widget.data() : nullptr;
    if (!widget || !widget->isEnabled())
        return false;
    if (QApplication::activeModalWidget() || LayerDialogOpen())
        return false;
    if (qobject_cast<QMenu*>(receiver))
        return true;
    return widget->window() == QApplication::activeWindow();
}

// The menu item F1 asks help for: the highlighted item of a pulldown, or the pulldown itself when
// none of its items is highlighted; on the menu bar, the highlighted pulldown. 0 for none.
uint16_t HighlightedMenuItem(QWidget* receiver) {
    if (auto* menu = qobject_cast<QMenu*>(receiver)) {
        QAction* action = menu->activeAction() ? menu->activeAction() : menu->menuAction();
        return action ? static_cast<uint16_t>(action->data().toUInt()) : 0;
    }
    if (auto* bar = qobject_cast<QMenuBar*>(receiver))
        return bar->activeAction() ? static_cast<uint16_t>(bar->activeAction()->data().toUInt()) : 0;
    return 0;
}

HWND menuFocus = nullptr;  // the menu bar that has the focus, or nullptr
HWND beforeMenu = nullptr; // the window that had the focus before it

// The program moves the focus on these keys itself: the window then shows the focus frame of the
// control with the focus, as it does after Tab in any Qt window.
void MarkKeyboardFocus(QWidget* receiver) {
    if (QWidget* top = receiver ? receiver->window() : nullptr)
        top->setAttribute(Qt::WA_KeyboardFocusChange);
}

void SendFocusChange(HWND losing, HWND gaining) {
    if (Live(losing))
        SendMsg(losing, WM_FOCUSCHANGE, reinterpret_cast<MParam>(gaining), MakeParam(0, 0));
    if (Live(gaining))
        SendMsg(gaining, WM_FOCUSCHANGE, reinterpret_cast<MParam>(losing), MakeParam(1, 0));
}

class InputFilter : public QObject {
  public:
    bool eventFilter(QObject* object, QEvent* event) override {
        // Only keys for the focus widget, a pulldown or a window matter; the event itself is looked
        // at only then (events that other threads post are not this filter's business).
        if (!object->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(object);
        if (widget != QApplication::focusWidget() && !qobject_cast<QMenu*>(widget) && !widget->isWindow())
            return false;
        QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
            return false; // a modifier alone is no key of its own
        default:
            break;
        }
        HWND window = WindowFromWidget(widget);
        if (!Live(window))
            return false;
        KeyInfo k = Translate(key);
        HWND frame = FrameOf(window);
        const bool live = AcceleratorsLive(frame, widget);
        if (live && type == QEvent::KeyPress && k.vk == VK_F1 && !(k.flags & (KC_ALT | KC_CTRL | KC_SHIFT)))
            if (uint16_t item = HighlightedMenuItem(widget); item && ShowMenuItemHelp(frame, item))
                return true;
        if (uint16_t command = live ? MatchAccelerator(frame, k) : 0) {
            if (type == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            MarkKeyboardFocus(WidgetOf(frame));
            PostMsg(frame, WM_COMMAND, MakeParam(command, 0), MakeParam(CMDSRC_ACCELERATOR, 0));
            return true;
        }
        if (type != QEvent::KeyPress || qobject_cast<QMenu*>(widget))
            return false;
        Window* w = Live(window);
        if ((k.vk == VK_NEWLINE || k.vk == VK_ENTER) && !(k.flags & (KC_ALT | KC_CTRL)) &&
            w->kind != Kind::Mle) {
            if (QAbstractButton* button = DefaultButtonUnder(window)) {
                button->click(); // Enter presses the window's default push button
                return true;
            }
        }
        bool toOwner = false;
        if (w->kind == Kind::Client || w->kind == Kind::Frame)
            toOwner = true; // a plain window hears every key
        else
            toOwner = LeftToOwner(window, k);
        if (!toOwner)
            return false;
        MarkKeyboardFocus(widget);
        SendMsg(window, WM_CHAR, static_cast<MParam>(k.flags), MakeParam(k.ch, k.vk));
        return true;
    }
};
InputFilter* inputFilter = nullptr;

} // namespace

// MenuFocusChange: WM_FOCUSCHANGE between the window with the focus and a frame's menu bar.
void MenuFocusChange(HWND menu, bool gaining) {
    if (gaining) {
        if (menuFocus == menu)
            return;
        menuFocus = menu;
        beforeMenu = WindowFromWidget(QApplication::focusWidget());
        SendFocusChange(beforeMenu, menu);
    } else {
        if (menuFocus != menu)
            return;
        menuFocus = nullptr;
        HWND back = WindowFromWidget(QApplication::focusWidget());
        SendFocusChange(menu, back ? back : beforeMenu);
        beforeMenu = nullptr;
    }
}

// Install the key filter and the focus tracking on the application (main thread, once).
void InstallInputFilter() {
    if (inputFilter)
        return;
    inputFilter = new InputFilter;
    qApp->installEventFilter(inputFilter);
    QObject::connect(qApp, &QApplication::focusChanged, inputFilter, [](QWidget* old, QWidget* now) {
        HWND losing = WindowFromWidget(old);
        HWND gaining = WindowFromWidget(now);
        if (losing == gaining)
            return;
        SendFocusChange(losing, gaining);
    });
}

} // namespace pf
