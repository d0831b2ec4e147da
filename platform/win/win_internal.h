// Internals of the presentation layer shared by its files and by the drawing layer (platform/gpi).
//
// Invariants: a Window record is created by CreateWindow/CreateStdWindow and is never freed while
// the process runs (a destroyed window keeps its record, marked destroyed, so a stale handle held
// by another thread stays harmless). Its Qt widget is created, changed and deleted on the main
// thread only. Tree fields (parent, owner, children, rectangle, client, menu) are written under
// TreeLock(); the window procedure runs only on the window's own thread.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/win.h"

namespace pf {

// ---- for the drawing layer -------------------------------------------------------------------
// WidgetOf: the Qt widget of a window (nullptr when it has none). Use it on the main thread only.
QWidget* WidgetOf(HWND window);
// BackingImage: the picture a window of a registered class shows, created on demand and sized to
// its client area (re-sized here when the window's size has changed). Call it on the window's own
// thread and hold BackingImageMutex(window) while drawing into the image; the widget paints
// from it on the main thread under the same mutex. nullptr for a window without a widget.
QImage* BackingImage(HWND client);
std::mutex& BackingImageMutex(HWND client);
// ScheduleRepaint: ask the widget to show the backing image again (any thread, coalesced). The
// repaint this causes does not send WM_PAINT.
void ScheduleRepaint(HWND window);
// WindowThread: the thread that owns the window (0 for an invalid handle).
ThreadId WindowThread(HWND window);
// ReadPicture: a picture of the program's resources (":/...") or a file, BMP read by the layer
// itself (picture.cpp); DecodeBmp: the picture of BMP file bytes, null for a form it does not read.
QImage ReadPicture(const QString& path);
QImage DecodeBmp(const QByteArray& file);
// ApplyControlPainting: installs what SkipControlPaintingWithoutScreen asked for (headless.cpp).
void ApplyControlPainting();
// UseLayerStyle: the application's style becomes the layer's (style.cpp), over Qt's choice.
void UseLayerStyle();
// The property of a picture control's label that names the picture it shows.
constexpr char kPictureProperty[] = "ks_picture";

// ---- inside the presentation layer -------------------------------------------------------------
// Hand-offs to the main thread through Qt's event queue, made visible to ThreadSanitizer (Qt's
// own locks are not): the sending thread calls HandOff() just before it posts, the main thread
// TakeOver() before it touches what was posted.
void HandOff();
void TakeOver();
// PostToMain: run fn on the main thread later, without waiting (any thread).
void PostToMain(std::function<void()> fn);

enum class Kind {
    Desktop,
    Client, // a window of a registered class
    Frame,
    MenuBar,
    Static,
    GroupBox,
    Button,
    EntryField,
    Mle,
    SpinButton,
    Notebook,
};

struct MsgQueue;

struct Window {
    Kind kind = Kind::Client;
    std::string className;
    WindowProc proc = nullptr; // the class's procedure, or the control kind's own
    uint32_t classStyle = 0;
    uint32_t style = 0;
    HWND parent = nullptr;
    HWND owner = nullptr;
    uint16_t id = 0;
    ThreadId thread = 0;
    std::shared_ptr<MsgQueue> queue;
    QPointer<QWidget> widget;              // main thread only
    std::vector<HWND> children;            // creation order
    WindowPos pos;                         // application coordinates relative to the parent
    HWND client = nullptr;                 // of a frame
    HWND menu = nullptr;                   // of a frame
    HWND frame = nullptr;                  // of a client or a menu bar
    std::vector<Accelerator> accelerators; // of a frame
    bool fixedSize = false;                // a frame the user cannot resize
    std::atomic<bool> destroyed{false};
    std::atomic<bool> destroying{false}; // DestroyWindow has begun (only one caller proceeds)
    std::atomic<bool> repaintPending{false};
    std::atomic<bool> drawingRepaint{false};
    std::atomic<bool> paintPosted{false};
    std::mutex imageLock;
    std::unique_ptr<QImage> image;
};

// A message sent (or a call made) to another thread, waiting for that thread to run it.
struct SendRecord {
    HWND window = nullptr;
    uint32_t message = 0;
    MParam param1 = 0, param2 = 0;
    std::function<void()> call; // RunOnMainThread's work instead of a message
    MResult result = 0;
    bool done = false; // guarded by sender->lock
    std::shared_ptr<MsgQueue> sender;
};

// The message queue of one thread. The main thread's posted messages travel as Qt events; its
// incoming sends wait in `sends` like every other thread's.
struct MsgQueue {
    ThreadId thread = 0;
    bool isMain = false;
    std::mutex lock;
    std::condition_variable signal;
    std::deque<QMSG> posted;
    std::deque<std::shared_ptr<SendRecord>> sends;
    bool destroyed = false;
};

std::mutex& TreeLock();
// Live: the record of a live window, or nullptr (also for the desktop when allowDesktop is false).
Window* Live(HWND window);
HWND Desktop();
// CurrentQueue: the calling thread's queue, created on first use.
std::shared_ptr<MsgQueue> CurrentQueue();
// MainThreadQueue: the main thread's queue (nullptr before the application exists).
std::shared_ptr<MsgQueue> MainThreadQueue();
// CallProc: run the window's procedure on the calling thread (a frame's messages go to its client).
MResult CallProc(HWND window, uint32_t message, MParam p1, MParam p2);
// Notify: WM_CONTROL from a control to its owner (id low, code high).
void Notify(HWND control, uint16_t code);

// One conversion between application rectangles (lower-left origin, y up) and Qt's top-left one.
QRect ToQtRect(const WindowPos& pos, int parentHeight);
WindowPos FromQtRect(const QRect& rect, int parentHeight);
// ApplyGeometry: put the window's widget where its application rectangle says (main thread).
void ApplyGeometry(HWND window);
// ParentHeight: the height children of window are placed against (desktop: screen height).
int ParentHeight(HWND window);
// WindowFromWidget: the window a widget (or its nearest ancestor with a window) belongs to; none
// for the widgets of a top-level window that is not one of ours (Qt's file dialogs and boxes).
HWND WindowFromWidget(const QWidget* widget);
void BindWidget(HWND window, QWidget* widget);

// Texts: the application's bytes are UTF-8 when valid, else Latin-1.
QString ToQ(const char* text);
QString ToQ(const std::string& text);
std::string FromQ(const QString& text);
QColor ColorOf(int32_t color);

// Control kinds (each file provides its own).
struct ControlKind {
    const char* className;
    Kind kind;
    WindowProc proc;
    QWidget* (*create)(HWND window, QWidget* parent, const char* text); // on the main thread
};
const ControlKind* FindControlKind(const std::string& className);
MResult StaticProc(HWND, uint32_t, MParam, MParam);
MResult ButtonProc(HWND, uint32_t, MParam, MParam);
MResult EntryFieldProc(HWND, uint32_t, MParam, MParam);
MResult MleProc(HWND, uint32_t, MParam, MParam);
MResult SpinButtonProc(HWND, uint32_t, MParam, MParam);
MResult NotebookProc(HWND, uint32_t, MParam, MParam);
MResult MenuProc(HWND, uint32_t, MParam, MParam);
QWidget* CreateStaticWidget(HWND, QWidget*, const char*);
QWidget* CreateButtonWidget(HWND, QWidget*, const char*);
QWidget* CreateEntryFieldWidget(HWND, QWidget*, const char*);
QWidget* CreateMleWidget(HWND, QWidget*, const char*);
QWidget* CreateSpinButtonWidget(HWND, QWidget*, const char*);
QWidget* CreateNotebookWidget(HWND, QWidget*, const char*);
// The client widget of registered classes (window.cpp) and the frame widget (frame.cpp).
QWidget* CreateClientWidget(HWND window, QWidget* parent);
QWidget* FrameContentParent(HWND frame); // where the frame's children live
// Control texts (the text of a button, a label, a field...), main thread.
bool SetControlText(HWND window, const QString& text);
bool QueryControlText(HWND window, QString* text);
// The focus and key handling of keyboard.cpp.
void InstallInputFilter();
// InstallFirstFrameFill: on X, each window shown is filled with its background colour by the server.
void InstallFirstFrameFill();
// RadioGroupOf: the exclusive group of radio buttons inside a group box widget (button.cpp).
void JoinRadioGroup(HWND button);
// Page attached to a notebook (notebook.cpp) is laid out in its tab's page area.
QWidget* NotebookPageArea(HWND page);
std::set<const Window*>& WindowSet();
// LayerDialogOpen: true while a message box or file dialog of the layer is shown (main thread).
bool LayerDialogOpen();
// EndLayerDialogs: a termination signal has come: the layer's message boxes end unanswered, and
// boxes and file dialogs asked for afterwards are answered at once (main thread).
void EndLayerDialogs();
// ShowMenuItemHelp: F1 on a highlighted menu item (or pulldown) of a frame: the panel that a help
// instance's subtable names for it, shown; false when no instance knows the item (main thread).
bool ShowMenuItemHelp(HWND frame, uint16_t item);
// MenuFocusChange: the menu bar of a frame takes (a pulldown opens) or gives back the focus.
void MenuFocusChange(HWND menu, bool gaining);

} // namespace pf
