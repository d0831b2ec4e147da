// Frames: CreateStdWindow builds a top-level (or child) window with a title, a menu bar made from
// the MenuItem tables, an accelerator table, an icon and a client window of a registered class.
//
// NOTE: a message posted or sent to a frame is delivered to its client's procedure. The frame's
// rectangle is the area of the Qt window without the desktop's own decoration (title bar and
// border drawn by the window manager); the menu bar and the client share it.
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>

#include <set>

#include "platform/win/win_internal.h"

namespace pf {

namespace {

// The frame's widget: lays out the menu bar on top and the client below, and turns the user's
// close request into WM_CLOSE for the client.
class FrameWidget : public QWidget {
  public:
    FrameWidget(HWND window, QWidget* parent, uint32_t flags)
        : QWidget(parent), window_(window), flags_(flags) {}
    QMenuBar* menuBar_ = nullptr;

    void Layout() {
        Window* w = Live(window_);
        if (!w)
            return;
        int border = (flags_ & FCF_BORDER) && !(flags_ & FCF_TITLEBAR) ? 1 : 0;
        int top = border;
        if (menuBar_) {
            int h = menuBar_->sizeHint().height();
            menuBar_->setGeometry(border, border, width() - 2 * border, h);
            top += h;
        }
        HWND client;
        {
            std::lock_guard<std::mutex> guard(TreeLock());
            client = w->client;
            if (client) {
                client->pos = WindowPos{border, border, std::max(0, width() - 2 * border),
                                        std::max(0, height() - top - border)};
            }
        }
        if (client)
            ApplyGeometry(client);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        Layout();
    }
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        Window* w = Live(window_);
        if (!w)
            return;
        if (w->queue->isMain)
            SendMsg(window_, WM_CLOSE, 0, 0);
        else
            PostMsg(window_, WM_CLOSE, 0, 0);
    }
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if ((flags_ & FCF_BORDER) && !(flags_ & FCF_TITLEBAR)) {
            QPainter painter(this);
            painter.setPen(Qt::black);
            painter.drawRect(0, 0, width() - 1, height() - 1);
        }
    }

  private:
    HWND window_;
    uint32_t flags_;
};

// "~" marks the mnemonic: Qt's "&" (a literal "&" is doubled). The text after a tab is the key label.
QString MenuText(const char* text) {
    QString s = ToQ(text);
    s.replace(QChar('&'), QStringLiteral("&&"));
    s.replace(QChar('~'), QChar('&'));
    return s;
}

void PostCommand(HWND frame, uint16_t command, uint16_t source) {
    PostMsg(frame, WM_COMMAND, MakeParam(command, 0), MakeParam(source, 0));
}

void AddItems(QMenu* menu, const MenuItem* items, HWND frame) {
    for (const MenuItem* item = items; item && item->text; ++item) {
        if (item->submenu) {
            QMenu* sub = menu->addMenu(MenuText(item->text));
            sub->menuAction()->setData(item->id);
            AddItems(sub, item->submenu, frame);
        } else if (item->id == 0 && !*item->text) {
            menu->addSeparator();
        } else {
            QAction* action = menu->addAction(MenuText(item->text));
            action->setData(item->id);
            action->setShortcutContext(Qt::WidgetShortcut);
            uint16_t id = item->id;
            QObject::connect(action, &QAction::triggered, action,
                             [frame, id] { PostCommand(frame, id, CMDSRC_MENU); });
        }
    }
}

// Build the menu bar of a frame from its table; opening a pulldown counts as the menu bar
// taking the focus.
QMenuBar* BuildMenuBar(QWidget* frameWidget, HWND frame, HWND menuWindow, const MenuItem* items) {
    auto* bar = new QMenuBar(frameWidget);
    bar->setNativeMenuBar(false);
    for (const MenuItem* item = items; item && item->text; ++item) {
        if (item->submenu) {
            QMenu* pulldown = bar->addMenu(MenuText(item->text));
            pulldown->menuAction()->setData(item->id);
            AddItems(pulldown, item->submenu, frame);
            QObject::connect(pulldown, &QMenu::aboutToShow, bar,
                             [menuWindow] { MenuFocusChange(menuWindow, true); });
            QObject::connect(pulldown, &QMenu::aboutToHide, bar, [menuWindow, bar] {
                QTimer::singleShot(0, bar, [menuWindow, bar] {
                    if (!bar->activeAction())
                        MenuFocusChange(menuWindow, false);
                });
            });
        } else {
            QAction* action = bar->addAction(MenuText(item->text));
            action->setData(item->id);
            uint16_t id = item->id;
            QObject::connect(action, &QAction::triggered, action,
                             [frame, id] { PostCommand(frame, id, CMDSRC_MENU); });
        }
    }
    return bar;
}

Window* NewRecord(Kind kind, const char* className, HWND parent, uint16_t id, uint32_t style) {
    auto* w = new Window;
    w->kind = kind;
    w->className = className;
    w->parent = parent;
    w->id = id;
    w->style = style;
    return w;
}

} // namespace

// The widget that holds the children of a frame (the frame's own widget).
QWidget* FrameContentParent(HWND frame) {
    Window* w = Live(frame);
    return w ? w->widget.data() : nullptr;
}

// CreateStdWindow: a frame with its menu bar, accelerators, icon and client.
// NOTE: the frame has a minimise button but no maximise button; with FCF_DLGBORDER (or
// FCF_BORDER) its size is fixed to the size the program sets.
HWND CreateStdWindow(HWND parent, uint32_t style, uint32_t frameFlags, const char* clientClass,
                     const char* title, uint32_t clientStyle, const FrameResources* resources, uint16_t id,
                     HWND* client) {
    if (client)
        *client = nullptr;
    if (!QCoreApplication::instance())
        return nullptr;
    if (!parent)
        parent = DesktopWindow();
    if (parent != DesktopWindow() && !Live(parent))
        return nullptr;
    Window* frame = NewRecord(Kind::Frame, WC_FRAME, parent, id, style & ~WS_VISIBLE);
    frame->queue = CurrentQueue();
    frame->thread = frame->queue->thread;
    if (resources && resources->accelerators)
        frame->accelerators.assign(resources->accelerators,
                                   resources->accelerators + resources->acceleratorCount);
    {
        std::lock_guard<std::mutex> guard(TreeLock());
        WindowSet().insert(frame);
        if (parent != DesktopWindow())
            parent->children.push_back(frame);
    }
    HWND menuWindow = nullptr;
    if ((frameFlags & FCF_MENU) && resources && resources->menu) {
        Window* menu = NewRecord(Kind::MenuBar, "#4", frame, FID_MENU, 0);
        menu->proc = MenuProc;
        menu->frame = frame;
        std::shared_ptr<MsgQueue> mainQueue = MainThreadQueue();
        menu->queue = mainQueue ? mainQueue : frame->queue;
        menu->thread = menu->queue->thread;
        std::lock_guard<std::mutex> guard(TreeLock());
        WindowSet().insert(menu);
        frame->children.push_back(menu);
        frame->menu = menu;
        menuWindow = menu;
    }
    bool created = false;
    RunOnMainThread([&] {
        QWidget* parentWidget = nullptr;
        if (parent != DesktopWindow()) {
            Window* p = Live(parent);
            parentWidget = p->kind == Kind::Frame ? FrameContentParent(parent) : p->widget.data();
            if (!parentWidget)
                return;
        }
        auto* widget = new FrameWidget(frame, parentWidget, frameFlags);
        if (!parentWidget) {
            Qt::WindowFlags flags = Qt::Window;
            if (frameFlags & FCF_TITLEBAR) {
                flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
                if (frameFlags & FCF_SYSMENU)
                    flags |= Qt::WindowSystemMenuHint;
                if (frameFlags & FCF_MINBUTTON)
                    flags |= Qt::WindowMinimizeButtonHint;
            } else {
                flags |= Qt::FramelessWindowHint;
            }
            widget->setWindowFlags(flags);
        }
        widget->setWindowTitle(ToQ(title));
        if (resources && resources->iconResource && (frameFlags & FCF_ICON)) {
            QIcon icon(QPixmap::fromImage(ReadPicture(QString::fromUtf8(resources->iconResource))));
            widget->setWindowIcon(icon);
            if (QApplication::windowIcon().isNull())
                QApplication::setWindowIcon(icon);
        }
        widget->hide();
        BindWidget(frame, widget);
        if (menuWindow) {
            widget->menuBar_ = BuildMenuBar(widget, frame, menuWindow, resources->menu);
            BindWidget(menuWindow, widget->menuBar_);
        }
        created = true;
    });
    if (!created) {
        frame->destroyed.store(true);
        return nullptr;
    }
    if (clientClass && *clientClass) {
        HWND c =
            CreateWindow(frame, clientClass, "", clientStyle & ~WS_VISIBLE, 0, 0, 0, 0, frame, FID_CLIENT);
        if (!c) {
            DestroyWindow(frame);
            return nullptr;
        }
        {
            std::lock_guard<std::mutex> guard(TreeLock());
            frame->client = c;
            c->frame = frame;
        }
        RunOnMainThread([&] {
            if (auto* fw = dynamic_cast<FrameWidget*>(frame->widget.data()))
                fw->Layout();
            if (c->widget)
                c->widget->show();
        });
        if (client)
            *client = c;
    }
    frame->fixedSize = (frameFlags & (FCF_DLGBORDER | FCF_BORDER)) != 0 && parent == DesktopWindow();
    if (style & WS_VISIBLE)
        ShowWindow(frame, true);
    return frame;
}

} // namespace pf
