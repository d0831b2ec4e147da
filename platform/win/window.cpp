// Windows: classes, creation and destruction, relations, positions, visibility, enabling, focus,
// texts, identifiers and system values.
//
// Invariants: records live in `windows` (guarded by TreeLock()) from creation to the end of the
// process; `destroyed` marks the dead ones. Widgets are touched on the main thread only: calls
// from other threads carry their Qt part out there with RunOnMainThread.
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include <map>
#include <set>

#include "platform/win/win_internal.h"

namespace pf {

const char* const WC_FRAME = "#1";
const char* const WC_STATIC = "#5";
const char* const WC_BUTTON = "#3";
const char* const WC_ENTRYFIELD = "#6";
const char* const WC_MLE = "#10";
const char* const WC_SPINBUTTON = "#32";
const char* const WC_NOTEBOOK = "#40";

namespace {

struct RegisteredClass {
    WindowProc proc = nullptr;
    uint32_t style = 0;
};

std::mutex& ClassLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
// The process-wide tables live until the process ends (never destroyed, so threads that are
// still running while the process exits never see them torn down).
std::map<std::string, RegisteredClass>& Classes() {
    static auto* classes = new std::map<std::string, RegisteredClass>;
    return *classes;
}
Window* DesktopRecord() {
    static Window* desktop = [] {
        auto* w = new Window;
        w->kind = Kind::Desktop;
        w->className = "#desktop";
        return w;
    }();
    return desktop;
}

struct TextHolder {
    std::mutex lock;
    std::map<const Window*, std::string> texts;
};
TextHolder& PlainTexts() {
    static auto* holder = new TextHolder;
    return *holder;
}

std::atomic<bool> screenOverridden{false};
std::atomic<int> overrideCx{0}, overrideCy{0}, overrideCxFull{0}, overrideCyFull{0};

int ScreenHeight() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 768;
}

// Keeps children where their application rectangles say when a parent changes size, and the
// rectangle of a top-level window current when the user moves it.
class GeometryKeeper : public QObject {
  public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Resize && event->type() != QEvent::Move)
            return false;
        auto* widget = static_cast<QWidget*>(object);
        HWND h = WindowFromWidget(widget);
        Window* w = Live(h);
        if (!w || w->widget != widget)
            return false;
        if (widget->isWindow()) {
            std::lock_guard<std::mutex> guard(TreeLock());
            w->pos = FromQtRect(widget->geometry(), ScreenHeight());
        }
        if (event->type() == QEvent::Resize && w->kind == Kind::Client) {
            auto* resize = static_cast<QResizeEvent*>(event);
            QSize old = resize->oldSize().isValid() ? resize->oldSize() : QSize(0, 0);
            PostMsg(h, WM_SIZE,
                    MakeParam(static_cast<uint16_t>(old.width()), static_cast<uint16_t>(old.height())),
                    MakeParam(static_cast<uint16_t>(resize->size().width()),
                              static_cast<uint16_t>(resize->size().height())));
        }
        if (event->type() == QEvent::Resize) {
            std::vector<HWND> children;
            {
                std::lock_guard<std::mutex> guard(TreeLock());
                children = w->children;
            }
            for (HWND child : children)
                ApplyGeometry(child);
        }
        return false;
    }
};
GeometryKeeper* geometryKeeper = nullptr;

// The widget of a window of a registered class: shows the backing image; a paint that was not
// asked for by the drawing layer posts WM_PAINT to the window's procedure on its own thread.
class ClientWidget : public QWidget {
  public:
    ClientWidget(HWND window, QWidget* parent) : QWidget(parent), window_(window) {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, ColorOf(SYSCLR_DIALOGBACKGROUND));
        setPalette(palette);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        Window* w = Live(window_);
        if (!w)
            return;
        // The procedure paints later, from its own queue, never inside Qt's paint cycle.
        if (!w->drawingRepaint.exchange(false))
            PostMsg(window_, WM_PAINT, 0, 0);
        std::lock_guard<std::mutex> guard(w->imageLock);
        if (w->image && !w->image->isNull()) {
            QPainter painter(this);
            painter.drawImage(event->rect(), *w->image, event->rect());
        }
    }

  private:
    HWND window_;
};

std::vector<HWND> ChildrenOf(Window* w) {
    std::lock_guard<std::mutex> guard(TreeLock());
    return w->children;
}

} // namespace

// Return the set of all window records.
std::set<const Window*>& WindowSet() {
    static auto* windows = new std::set<const Window*>;
    return *windows;
}

// Return the lock of the window tree.
std::mutex& TreeLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Return the record of a live window.
Window* Live(HWND window) {
    if (!window)
        return nullptr;
    std::lock_guard<std::mutex> guard(TreeLock());
    if (window == DesktopRecord())
        return nullptr;
    if (!WindowSet().count(window) || window->destroyed.load())
        return nullptr;
    return window;
}

HWND Desktop() {
    return DesktopRecord();
}
HWND DesktopWindow() {
    return DesktopRecord();
}

QRect ToQtRect(const WindowPos& pos, int parentHeight) {
    return QRect(pos.x, parentHeight - (pos.y + pos.cy), pos.cx, pos.cy);
}

WindowPos FromQtRect(const QRect& rect, int parentHeight) {
    WindowPos pos;
    pos.x = rect.x();
    pos.cx = rect.width();
    pos.cy = rect.height();
    pos.y = parentHeight - (rect.y() + rect.height());
    return pos;
}

// Return the height that the children of window are placed against.
int ParentHeight(HWND window) {
    if (!window || window == Desktop())
        return ScreenHeight();
    Window* w = Live(window);
    if (!w)
        return 0;
    std::lock_guard<std::mutex> guard(TreeLock());
    return w->pos.cy;
}

// Put the widget of window at its application rectangle (main thread).
void ApplyGeometry(HWND window) {
    Window* w = Live(window);
    if (!w || !w->widget)
        return;
    QWidget* widget = w->widget;
    WindowPos pos;
    HWND parent;
    {
        std::lock_guard<std::mutex> guard(TreeLock());
        pos = w->pos;
        parent = w->parent;
    }
    int height;
    if (widget->isWindow())
        height = ScreenHeight();
    else if (QWidget* area = NotebookPageArea(window))
        height = area->height();
    else if (widget->parentWidget() && Live(parent) && Live(parent)->kind == Kind::Frame)
        height = widget->parentWidget()->height();
    else
        height = ParentHeight(parent);
    QRect target = ToQtRect(pos, height);
    if (w->kind == Kind::SpinButton) {
        // NOTE: a spin button is one line high whatever its rectangle says (the pages give it room
        // for a list below), standing on the rectangle's lower edge; QueryWindowPos keeps the
        // rectangle as given.
        int line = std::min(target.height(), std::max(widget->sizeHint().height(), 1));
        target.setTop(target.bottom() - line + 1);
    }
    if (widget->geometry() != target)
        widget->setGeometry(target);
}

HWND WindowFromWidget(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant v = w->property("ks_hwnd");
        if (v.isValid())
            return reinterpret_cast<HWND>(v.value<quintptr>());
        // A window of Qt's own (a file dialog, a message box) is nobody's part, whatever its
        // parent; a pulldown belongs to the window of its menu.
        if (w->isWindow() && !qobject_cast<const QMenu*>(w))
            return nullptr;
    }
    return nullptr;
}

void BindWidget(HWND window, QWidget* widget) {
    Window* w = Live(window);
    if (!w || !widget)
        return;
    widget->setProperty("ks_hwnd", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(window)));
    if (!geometryKeeper)
        geometryKeeper = new GeometryKeeper;
    widget->installEventFilter(geometryKeeper);
    w->widget = widget;
}

QWidget* CreateClientWidget(HWND window, QWidget* parent) {
    return new ClientWidget(window, parent);
}

QString ToQ(const char* text) {
    if (!text)
        return QString();
    return ToQ(std::string(text));
}

QString ToQ(const std::string& text) {
    QString utf8 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (!utf8.contains(QChar::ReplacementCharacter) || text.find("\xEF\xBF\xBD") != std::string::npos)
        return utf8;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQ(const QString& text) {
    return text.toStdString();
}

QWidget* WidgetOf(HWND window) {
    Window* w = Live(window);
    return w ? w->widget.data() : nullptr;
}

ThreadId WindowThread(HWND window) {
    Window* w = Live(window);
    return w ? w->thread : 0;
}

std::mutex& BackingImageMutex(HWND client) {
    static std::mutex none;
    Window* w = Live(client);
    return w ? w->imageLock : none;
}

// Return the backing image of a window of a registered class, sized to its client area.
QImage* BackingImage(HWND client) {
    Window* w = Live(client);
    if (!w || w->kind != Kind::Client)
        return nullptr;
    int cx, cy;
    {
        std::lock_guard<std::mutex> guard(TreeLock());
        cx = std::max(1, w->pos.cx);
        cy = std::max(1, w->pos.cy);
    }
    std::lock_guard<std::mutex> guard(w->imageLock);
    if (!w->image) {
        w->image = std::make_unique<QImage>(cx, cy, QImage::Format_RGB32);
        w->image->fill(ColorOf(SYSCLR_DIALOGBACKGROUND));
    } else if (w->image->width() != cx || w->image->height() != cy) {
        QImage resized(cx, cy, QImage::Format_RGB32);
        resized.fill(ColorOf(SYSCLR_DIALOGBACKGROUND));
        QPainter painter(&resized);
        painter.drawImage(0, 0, *w->image);
        painter.end();
        *w->image = resized;
    }
    return w->image.get();
}

// Ask for the backing image to be shown again (any thread; repeated requests collapse).
void ScheduleRepaint(HWND window) {
    Window* w = Live(window);
    if (!w || !QCoreApplication::instance())
        return;
    w->drawingRepaint.store(true);
    if (w->repaintPending.exchange(true))
        return;
    PostToMain([window] {
        Window* target = Live(window);
        if (!target)
            return;
        target->repaintPending.store(false);
        if (target->widget)
            target->widget->update();
    });
}

// InvalidateWindow: ask for a WM_PAINT of the window.
void InvalidateWindow(HWND window) {
    if (!Live(window) || !QCoreApplication::instance())
        return;
    PostToMain([window] {
        if (QWidget* widget = WidgetOf(window))
            widget->update();
    });
}

// UpdateWindow: paint a shown window now, before the call returns (main thread).
// NOTE: a top-level window that the desktop has not put on the screen yet (its window manager
// maps it a moment later) is waited for, kExposeWaitMs at most, so that it shows its contents
// from its first appearance even when the program is busy afterwards.
bool UpdateWindow(HWND window) {
    Window* w = Live(window);
    if (!w || !IsMainThread() || !QCoreApplication::instance())
        return false;
    QWidget* widget = w->widget;
    if (!widget || !widget->isVisible())
        return false;
    QPointer<QWidget> guard = widget;
    QElapsedTimer waited;
    waited.start();
    auto exposed = [&guard] {
        QWindow* handle = guard ? guard->window()->windowHandle() : nullptr;
        return !handle || handle->isExposed();
    };
    while (guard && !exposed() && waited.elapsed() < kExposeWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!exposed())
            SleepMs(1);
    }
    if (!guard)
        return false;
    guard->repaint();
    QCoreApplication::processEvents(QEventLoop::AllEvents); // hands the picture to the display
    return true;
}

// RegisterClass: a window class with its procedure.
bool RegisterClass(const char* className, WindowProc proc, uint32_t classStyle) {
    if (!className || !*className || !proc || FindControlKind(className))
        return false;
    std::lock_guard<std::mutex> guard(ClassLock());
    Classes()[className] = RegisteredClass{proc, classStyle};
    return true;
}

// CreateWindow: a window of a registered or control class.
// NOTE: controls belong to the main thread whichever thread creates them, since they are Qt
// widgets; a window of a registered class belongs to the creating thread. WM_CREATE returning
// nonzero abandons the creation (the result is nullptr).
HWND CreateWindow(HWND parent, const char* className, const char* text, uint32_t style, int x, int y, int cx,
                  int cy, HWND owner, uint16_t id, void* createData) {
    if (!className || !QCoreApplication::instance())
        return nullptr;
    const ControlKind* control = FindControlKind(className);
    RegisteredClass registered;
    if (!control) {
        std::lock_guard<std::mutex> guard(ClassLock());
        auto it = Classes().find(className);
        if (it == Classes().end())
            return nullptr;
        registered = it->second;
    }
    if (!parent)
        parent = Desktop();
    if (parent != Desktop() && !Live(parent))
        return nullptr;
    if (owner && !Live(owner))
        owner = nullptr;
    auto* w = new Window;
    w->kind = control ? control->kind : Kind::Client;
    w->className = className;
    w->proc = control ? control->proc : registered.proc;
    w->classStyle = registered.style;
    w->style = style;
    w->parent = parent;
    w->owner = owner;
    w->id = id;
    w->queue = control ? MainThreadQueue() : CurrentQueue();
    if (!w->queue) {
        delete w;
        return nullptr;
    }
    w->thread = w->queue->thread;
    w->pos = WindowPos{x, y, cx, cy};
    HWND h = w;
    {
        std::lock_guard<std::mutex> guard(TreeLock());
        WindowSet().insert(w);
        if (parent != Desktop())
            parent->children.push_back(h);
    }
    bool created = false;
    RunOnMainThread([&] {
        QWidget* parentWidget = nullptr;
        if (parent != Desktop()) {
            Window* p = Live(parent);
            parentWidget = p->kind == Kind::Frame ? FrameContentParent(parent) : p->widget.data();
            if (!parentWidget)
                return;
        }
        QWidget* widget =
            control ? control->create(h, parentWidget, text) : CreateClientWidget(h, parentWidget);
        if (!widget)
            return;
        if (!parentWidget && !control)
            widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        widget->hide();
        BindWidget(h, widget);
        ApplyGeometry(h);
        widget->setEnabled(!(style & WS_DISABLED));
        if (!widget->isWindow())
            widget->raise();
        if (control && text && w->kind != Kind::Mle)
            SetControlText(h, ToQ(text));
        created = true;
    });
    if (!created) {
        w->destroyed.store(true);
        std::lock_guard<std::mutex> guard(TreeLock());
        if (parent != Desktop())
            std::erase(parent->children, h);
        return nullptr;
    }
    if (!control) {
        if (text && *text)
            SetWindowText(h, text);
        if (SendMsg(h, WM_CREATE, reinterpret_cast<MParam>(createData), 0) != 0) {
            DestroyWindow(h);
            return nullptr;
        }
    }
    if (style & WS_VISIBLE)
        ShowWindow(h, true);
    return h;
}

// DestroyWindow: destroy the window and its children; each gets WM_DESTROY first.
bool DestroyWindow(HWND window) {
    Window* w = Live(window);
    if (!w || w->destroying.exchange(true))
        return false;
    SendMsg(window, WM_DESTROY, 0, 0);
    // A top-level window leaves the screen before its children go, so that they are taken out of
    // a hidden window one by one, with no repaint of what is left behind each of them.
    if (IsMainThread() && w->widget && w->widget->isWindow())
        w->widget->hide();
    for (HWND child : ChildrenOf(w))
        DestroyWindow(child);
    {
        std::lock_guard<std::mutex> guard(TreeLock());
        w->destroyed.store(true);
        if (w->parent && w->parent != Desktop())
            std::erase(w->parent->children, window);
    }
    // The widget goes on the main thread, without making a destroying thread wait for it.
    auto dispose = [w] {
        QPointer<QWidget> widget = w->widget;
        w->widget = nullptr;
        if (widget) {
            widget->hide();
            widget->deleteLater();
        }
    };
    if (IsMainThread())
        dispose();
    else
        PostToMain(dispose);
    {
        std::lock_guard<std::mutex> guard(PlainTexts().lock);
        PlainTexts().texts.erase(w);
    }
    return true;
}

bool IsWindow(HWND window) {
    return Live(window) != nullptr;
}

// QueryWindow: a related window.
HWND QueryWindow(HWND window, uint32_t relation) {
    Window* w = Live(window);
    if (!w)
        return nullptr;
    std::lock_guard<std::mutex> guard(TreeLock());
    switch (relation) {
    case QW_PARENT:
        return w->parent;
    case QW_OWNER:
        return w->owner;
    case QW_FRAME:
        return w->frame ? w->frame : window;
    case QW_CLIENT:
        return w->client;
    case QW_MENU:
        return w->kind == Kind::Frame ? w->menu : (w->frame ? w->frame->menu : nullptr);
    default:
        return nullptr;
    }
}

// WindowFromID: the first child of parent (in creation order) with the identifier.
HWND WindowFromID(HWND parent, uint16_t id) {
    Window* p = Live(parent);
    if (!p)
        return nullptr;
    std::lock_guard<std::mutex> guard(TreeLock());
    for (HWND child : p->children)
        if (child->id == id && !child->destroyed.load())
            return child;
    return nullptr;
}

uint16_t QueryWindowId(HWND window) {
    Window* w = Live(window);
    return w ? w->id : 0;
}

std::string QueryClassName(HWND window) {
    Window* w = Live(window);
    return w ? w->className : std::string();
}

// SetParent: move the window under another parent; the desktop makes it a top-level window.
bool SetParent(HWND window, HWND newParent, bool /*redraw*/) {
    Window* w = Live(window);
    if (!newParent)
        newParent = Desktop();
    if (!w || (newParent != Desktop() && !Live(newParent)) || newParent == window)
        return false;
    {
        std::lock_guard<std::mutex> guard(TreeLock());
        if (w->parent == newParent)
            return true;
        if (w->parent && w->parent != Desktop())
            std::erase(w->parent->children, window);
        w->parent = newParent;
        if (newParent != Desktop())
            newParent->children.push_back(window);
    }
    RunOnMainThread([w, window, newParent] {
        if (!w->widget)
            return;
        QWidget* widget = w->widget;
        bool visible = widget->isVisible();
        if (newParent == Desktop()) {
            widget->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        } else {
            Window* p = Live(newParent);
            QWidget* pw = p->kind == Kind::Frame ? FrameContentParent(newParent) : p->widget.data();
            widget->setParent(pw, Qt::Widget);
        }
        ApplyGeometry(window);
        widget->setVisible(visible);
    });
    return true;
}

// SetWindowPos: move, size, restack, show or hide the window.
bool SetWindowPos(HWND window, HWND /*behind*/, int x, int y, int cx, int cy, uint32_t flags) {
    Window* w = Live(window);
    if (!w)
        return false;
    {
        std::lock_guard<std::mutex> guard(TreeLock());
        if (flags & SWP_MOVE) {
            w->pos.x = x;
            w->pos.y = y;
        }
        if (flags & SWP_SIZE) {
            w->pos.cx = std::max(0, cx);
            w->pos.cy = std::max(0, cy);
        }
    }
    RunOnMainThread([w, window, flags] {
        if (!w->widget)
            return;
        QWidget* widget = w->widget;
        if (w->fixedSize && (flags & SWP_SIZE)) {
            WindowPos pos;
            {
                std::lock_guard<std::mutex> guard(TreeLock());
                pos = w->pos;
            }
            widget->setFixedSize(pos.cx, pos.cy);
        }
        if (flags & (SWP_MOVE | SWP_SIZE))
            ApplyGeometry(window);
        if (flags & SWP_HIDE)
            widget->hide();
        if (flags & SWP_SHOW)
            widget->show();
        bool canRaise = !widget->isWindow() || QGuiApplication::platformName() != QLatin1String("offscreen");
        if ((flags & SWP_ZORDER) && canRaise)
            widget->raise();
        if ((flags & SWP_ACTIVATE) && widget->isWindow()) {
            if (canRaise)
                widget->raise();
            widget->activateWindow();
        }
    });
    return true;
}

// QueryWindowPos: the window's rectangle in its parent's application coordinates.
bool QueryWindowPos(HWND window, WindowPos* pos) {
    Window* w = Live(window);
    if (!w || !pos)
        return false;
    std::lock_guard<std::mutex> guard(TreeLock());
    *pos = w->pos;
    return true;
}

bool QueryWindowRect(HWND window, Rect* rect) {
    WindowPos pos;
    if (!rect || !QueryWindowPos(window, &pos))
        return false;
    *rect = Rect{0, 0, pos.cx, pos.cy};
    return true;
}

bool ShowWindow(HWND window, bool show) {
    Window* w = Live(window);
    if (!w)
        return false;
    RunOnMainThread([w, show] {
        if (w->widget)
            w->widget->setVisible(show);
    });
    return true;
}

// IsWindowVisible: true when the window and all its ancestors are shown.
bool IsWindowVisible(HWND window) {
    Window* w = Live(window);
    if (!w)
        return false;
    bool visible = false;
    RunOnMainThread([w, &visible] { visible = w->widget && w->widget->isVisible(); });
    return visible;
}

bool EnableWindow(HWND window, bool enable) {
    Window* w = Live(window);
    if (!w)
        return false;
    RunOnMainThread([w, enable] {
        if (!w->widget)
            return;
        w->widget->setEnabled(enable);
        // The windows it owns (its dialogs) keep their own state: a dialog stays usable while
        // its owner waits for it.
        if (!enable)
            for (QWidget* child : w->widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->isWindow() && !child->testAttribute(Qt::WA_ForceDisabled) &&
                    child->property("ks_hwnd").isValid())
                    child->setEnabled(true);
    });
    return true;
}

// SetOwner: the window that owns a window. NOTE: a top-level window owned by another one becomes
// that window's dialog: the desktop keeps it with its owner and gives it no task-bar entry of
// its own; disabling the owner leaves it enabled.
bool SetOwner(HWND window, HWND owner) {
    Window* w = Live(window);
    if (!w || (owner && !Live(owner)) || owner == window)
        return false;
    {
        std::lock_guard<std::mutex> guard(TreeLock());
        w->owner = owner;
    }
    RunOnMainThread([w, window, owner] {
        QWidget* widget = w->widget;
        if (!widget || !widget->isWindow())
            return;
        QWidget* ownerWidget = WidgetOf(owner);
        QWidget* ownerTop = ownerWidget ? ownerWidget->window() : nullptr;
        if (ownerTop == widget || widget->parentWidget() == ownerTop)
            return;
        bool visible = widget->isVisible();
        Qt::WindowFlags flags = widget->windowFlags() & ~Qt::WindowType_Mask;
        widget->setParent(ownerTop, flags | (ownerTop ? Qt::Dialog : Qt::Window));
        ApplyGeometry(window);
        if (visible)
            widget->show();
    });
    return true;
}

bool IsWindowEnabled(HWND window) {
    Window* w = Live(window);
    if (!w)
        return false;
    bool enabled = false;
    RunOnMainThread([w, &enabled] { enabled = w->widget && w->widget->isEnabled(); });
    return enabled;
}

// SetFocus: give the keyboard focus to the window (its widget, or the focus proxy inside it).
bool SetFocus(HWND window) {
    Window* w = Live(window);
    if (!w)
        return false;
    bool ok = false;
    RunOnMainThread([w, &ok] {
        if (!w->widget)
            return;
        QWidget* widget = w->widget;
        if (QWidget* top = widget->window(); top && !top->isActiveWindow() && top->isVisible())
            top->activateWindow();
        widget->setFocus(Qt::OtherFocusReason);
        ok = true;
    });
    return ok;
}

// QueryFocus: the window that has the keyboard focus (a control, not the part inside it).
HWND QueryFocus() {
    HWND focus = nullptr;
    RunOnMainThread([&focus] { focus = WindowFromWidget(QApplication::focusWidget()); });
    return focus;
}

// SetWindowText: the title of a frame, the text of a control, or the text a window keeps.
bool SetWindowText(HWND window, const std::string& text) {
    Window* w = Live(window);
    if (!w)
        return false;
    bool done = false;
    RunOnMainThread([&] {
        if (w->kind == Kind::Frame) {
            if (w->widget)
                w->widget->setWindowTitle(ToQ(text));
        } else {
            done = SetControlText(window, ToQ(text));
        }
    });
    if (!done) {
        std::lock_guard<std::mutex> guard(PlainTexts().lock);
        PlainTexts().texts[w] = text;
    }
    return true;
}

std::string QueryWindowText(HWND window) {
    Window* w = Live(window);
    if (!w)
        return std::string();
    QString text;
    bool done = false;
    RunOnMainThread([&] { done = QueryControlText(window, &text); });
    if (done)
        return FromQ(text);
    std::lock_guard<std::mutex> guard(PlainTexts().lock);
    auto it = PlainTexts().texts.find(w);
    return it == PlainTexts().texts.end() ? std::string() : it->second;
}

bool SetDlgItemText(HWND parent, uint16_t id, const std::string& text) {
    HWND child = WindowFromID(parent, id);
    return child && SetWindowText(child, text);
}

std::string QueryDlgItemText(HWND parent, uint16_t id) {
    HWND child = WindowFromID(parent, id);
    return child ? QueryWindowText(child) : std::string();
}

// QuerySysValue: screen sizes of the primary screen.
// NOTE: the full-screen size is the screen's available area (the screen less the desktop's
// panels), the area a maximised window may cover.
int QuerySysValue(uint32_t item) {
    if (screenOverridden.load()) {
        switch (item) {
        case SV_CXSCREEN:
            return overrideCx.load();
        case SV_CYSCREEN:
            return overrideCy.load();
        case SV_CXFULLSCREEN:
            return overrideCxFull.load();
        case SV_CYFULLSCREEN:
            return overrideCyFull.load();
        default:
            return 0;
        }
    }
    int value = 0;
    RunOnMainThread([&] {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        switch (item) {
        case SV_CXSCREEN:
            value = screen->geometry().width();
            break;
        case SV_CYSCREEN:
            value = screen->geometry().height();
            break;
        case SV_CXFULLSCREEN:
            value = screen->availableGeometry().width();
            break;
        case SV_CYFULLSCREEN:
            value = screen->availableGeometry().height();
            break;
        default:
            break;
        }
    });
    return value;
}

void SetScreenSizeForTesting(int cx, int cy, int cxFull, int cyFull) {
    overrideCx = cx;
    overrideCy = cy;
    overrideCxFull = cxFull;
    overrideCyFull = cyFull;
    screenOverridden.store(cx > 0 && cy > 0);
}

// CallProc: run the procedure of the window on the calling thread; a frame's go to its client.
MResult CallProc(HWND window, uint32_t message, MParam p1, MParam p2) {
    Window* w = Live(window);
    if (!w)
        return 0;
    if (w->kind == Kind::Frame) {
        HWND client;
        {
            std::lock_guard<std::mutex> guard(TreeLock());
            client = w->client;
        }
        if (client && Live(client))
            return CallProc(client, message, p1, p2);
        return DefWindowProc(window, message, p1, p2);
    }
    if (message == WM_PAINT)
        w->paintPosted.store(false);
    if (w->proc)
        return w->proc(window, message, p1, p2);
    return DefWindowProc(window, message, p1, p2);
}

bool PostQuitToThread(HWND window);

// DefWindowProc: the default handling of a message.
// NOTE: WM_CLOSE posts WM_QUIT to the window's thread; WM_FOCUSCHANGE passes up to the parent
// until a frame's client; WM_CHAR that nobody used passes to the owner; anything else gives 0.
MResult DefWindowProc(HWND window, uint32_t message, MParam param1, MParam param2) {
    Window* w = Live(window);
    if (!w)
        return 0;
    switch (message) {
    case WM_CLOSE:
        PostQuitToThread(window);
        return 0;
    case WM_FOCUSCHANGE: {
        HWND parent;
        {
            std::lock_guard<std::mutex> guard(TreeLock());
            parent = w->parent;
        }
        Window* p = Live(parent);
        if (!p || w->frame || w->kind == Kind::Frame || p->kind == Kind::Frame)
            return 0;
        return SendMsg(parent, message, param1, param2);
    }
    case WM_CHAR: {
        HWND owner;
        {
            std::lock_guard<std::mutex> guard(TreeLock());
            owner = w->owner;
        }
        if (!Live(owner) || w->frame || w->kind == Kind::Frame)
            return 0;
        return SendMsg(owner, message, param1, param2);
    }
    default:
        return 0;
    }
}

// Notify: WM_CONTROL to the control's owner (its parent when it has none).
void Notify(HWND control, uint16_t code) {
    Window* w = Live(control);
    if (!w)
        return;
    HWND target = w->owner ? w->owner : w->parent;
    if (Live(target))
        SendMsg(target, WM_CONTROL, MakeParam(w->id, code), reinterpret_cast<MParam>(control));
}

} // namespace pf
