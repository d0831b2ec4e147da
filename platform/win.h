// Presentation services of the Kestrelon platform layer: the application object, windows and
// window classes, per-thread message queues, standard controls, dialogs and the pointer,
// implemented on Qt 6 Widgets.
//
// Every window belongs to the thread that created it and its procedure runs only there. All Qt
// widgets live on the main thread; the layer carries the Qt part of other threads' windows out
// there. Coordinates are application coordinates: origin at the lower-left corner of the
// parent, y upwards.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pf {

struct Window;
using HWND = Window*;
using MParam = intptr_t;
using MResult = intptr_t;
using WindowProc = MResult (*)(HWND window, uint32_t message, MParam param1, MParam param2);

// Special windows.
HWND DesktopWindow(); // the screen; parent of top-level windows
constexpr HWND HWND_TOP = nullptr;

inline MParam MakeParam(uint16_t low, uint16_t high) {
    return static_cast<MParam>(static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16));
}
inline uint16_t LowWord(MParam p) { return static_cast<uint16_t>(static_cast<uintptr_t>(p) & 0xFFFF); }
inline uint16_t HighWord(MParam p) { return static_cast<uint16_t>((static_cast<uintptr_t>(p) >> 16) & 0xFFFF); }

// ---- messages --------------------------------------------------------------------------------
enum : uint32_t {
    WM_NULL = 0,
    WM_CREATE = 1,       // p1: creation data
    WM_DESTROY = 2,
    WM_PAINT = 3,        // the window should repaint itself
    WM_COMMAND = 4,      // p1 low: command number; p2 low: source (CMDSRC_*)
    WM_CONTROL = 5,      // p1 low: control id, p1 high: notification code; p2: control window
    WM_CHAR = 6,         // p1: KC_* flags; p2 low: character, p2 high: virtual key (VK_*)
    WM_HELP = 7,         // p1 low: id of the help button or 0
    WM_CLOSE = 8,
    WM_QUIT = 9,
    WM_FOCUSCHANGE = 10, // p1: the other window; p2 low: 1 gaining, 0 losing
    WM_SIZE = 11,        // posted: p1 old width, height (low, high); p2 the new ones
    WM_TIMER = 12,
    WM_USER = 4096,
};
// Command sources.
constexpr uint16_t CMDSRC_PUSHBUTTON = 1;
constexpr uint16_t CMDSRC_MENU = 2;
constexpr uint16_t CMDSRC_ACCELERATOR = 3;
constexpr uint16_t CMDSRC_OTHER = 0;

// WM_CHAR flags and virtual keys.
constexpr uint32_t KC_CHAR = 0x0001;
constexpr uint32_t KC_VIRTUALKEY = 0x0002;
constexpr uint32_t KC_SHIFT = 0x0008;
constexpr uint32_t KC_ALT = 0x0010;
constexpr uint32_t KC_CTRL = 0x0020;
constexpr uint32_t KC_KEYUP = 0x0040;
enum : uint16_t {
    VK_NONE = 0, VK_TAB = 1, VK_BACKTAB = 2, VK_LEFT = 3, VK_RIGHT = 4, VK_UP = 5, VK_DOWN = 6,
    VK_ENTER = 7, VK_NEWLINE = 8, VK_SPACE = 9, VK_ESC = 10, VK_F1 = 11, VK_DELETE = 12, VK_INSERT = 13,
};

// ---- classes and windows ---------------------------------------------------------------------
constexpr uint32_t CS_SIZEREDRAW = 0x0004;

// Window styles (low bits of a control's style are its kind's own).
constexpr uint32_t WS_VISIBLE = 0x80000000u;
constexpr uint32_t WS_DISABLED = 0x40000000u;
constexpr uint32_t WS_GROUP = 0x00010000u;
constexpr uint32_t WS_TABSTOP = 0x00020000u;

// Control classes.
extern const char* const WC_FRAME;
extern const char* const WC_STATIC;
extern const char* const WC_BUTTON;
extern const char* const WC_ENTRYFIELD;
extern const char* const WC_MLE;
extern const char* const WC_SPINBUTTON;
extern const char* const WC_NOTEBOOK;

// Static styles.
constexpr uint32_t SS_TEXT = 0x0001;
constexpr uint32_t SS_GROUPBOX = 0x0002;
constexpr uint32_t SS_BITMAP = 0x0004; // text: Qt resource path of a picture, shown at its own size
constexpr uint32_t SS_RIGHT = 0x0008;  // text right-aligned
// Button styles.
constexpr uint32_t BS_PUSHBUTTON = 0x0000;
constexpr uint32_t BS_AUTOCHECKBOX = 0x0001;
constexpr uint32_t BS_AUTORADIOBUTTON = 0x0002;
constexpr uint32_t BS_HELP = 0x0100;           // sends WM_HELP instead of WM_COMMAND
constexpr uint32_t BS_NOPOINTERFOCUS = 0x0200; // a mouse click does not take the focus
constexpr uint32_t BS_DEFAULT = 0x0400;        // the default push button (Enter presses it)
// Entry field styles.
constexpr uint32_t ES_MARGIN = 0x0001;
constexpr uint32_t ES_AUTOSCROLL = 0x0002;
constexpr uint32_t ES_READONLY = 0x0004;
// Multi-line text styles.
constexpr uint32_t MLS_BORDER = 0x0001;
constexpr uint32_t MLS_READONLY = 0x0002;
constexpr uint32_t MLS_HSCROLL = 0x0004;
constexpr uint32_t MLS_VSCROLL = 0x0008;
constexpr uint32_t MLS_WORDWRAP = 0x0010;
// Spin button styles.
constexpr uint32_t SPBS_MASTER = 0x0001;
constexpr uint32_t SPBS_READONLY = 0x0002;
constexpr uint32_t SPBS_NUMERICONLY = 0x0004;
constexpr uint32_t SPBS_JUSTLEFT = 0x0008;
constexpr uint32_t SPBS_JUSTRIGHT = 0x0010;
// Frame creation flags.
constexpr uint32_t FCF_TITLEBAR = 0x0001;
constexpr uint32_t FCF_SYSMENU = 0x0002;
constexpr uint32_t FCF_MENU = 0x0004;
constexpr uint32_t FCF_MINBUTTON = 0x0008;
constexpr uint32_t FCF_DLGBORDER = 0x0010;
constexpr uint32_t FCF_BORDER = 0x0020;
constexpr uint32_t FCF_TASKLIST = 0x0040;
constexpr uint32_t FCF_ICON = 0x0080;
constexpr uint32_t FCF_ACCELTABLE = 0x0100;

// RegisterClass: register a window class of the calling thread's application.
bool RegisterClass(const char* className, WindowProc proc, uint32_t classStyle);
// CreateWindow: create a window of a registered or control class, owned by the calling thread.
// x, y, cx, cy are in the parent's application coordinates. WM_CREATE is sent before it returns.
HWND CreateWindow(HWND parent, const char* className, const char* text, uint32_t style, int x, int y,
                  int cx, int cy, HWND owner, uint16_t id, void* createData = nullptr);

// Menu and accelerator tables of a frame, as data.
struct MenuItem {
    uint16_t id;          // 0 for a separator
    const char* text;     // "~" marks the mnemonic; a tab separates the key label
    const MenuItem* submenu = nullptr; // items of a pulldown, ended by an item with text nullptr
};
struct Accelerator {
    uint32_t keyFlags; // KC_VIRTUALKEY, KC_ALT, KC_CTRL, KC_SHIFT, KC_CHAR
    uint16_t key;      // a character or a VK_*
    uint16_t command;
};
struct FrameResources {
    const MenuItem* menu = nullptr;         // pulldowns, ended by an item with text nullptr
    const Accelerator* accelerators = nullptr;
    int acceleratorCount = 0;
    const char* iconResource = nullptr;    // Qt resource path of the icon
};
// CreateStdWindow: a frame with a client window of clientClass; returns the frame, *client gets
// the client. The frame is created invisible unless style has WS_VISIBLE. NOTE: a message posted
// or sent to a frame is delivered to its client's procedure; menu items and accelerator keys post
// WM_COMMAND (CMDSRC_MENU, CMDSRC_ACCELERATOR) there.
HWND CreateStdWindow(HWND parent, uint32_t style, uint32_t frameFlags, const char* clientClass,
                     const char* title, uint32_t clientStyle, const FrameResources* resources,
                     uint16_t id, HWND* client);
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);

// Window relations.
constexpr uint32_t QW_PARENT = 1;
constexpr uint32_t QW_OWNER = 2;
constexpr uint32_t QW_FRAME = 3;  // the frame of a client, or the window itself
constexpr uint32_t QW_CLIENT = 4; // the client of a frame
constexpr uint32_t QW_MENU = 5;   // the menu bar of a frame
HWND QueryWindow(HWND window, uint32_t relation);
// Identifiers of a frame's own children (WindowFromID(frame, FID_CLIENT) is its client).
constexpr uint16_t FID_MENU = 0x8005;
constexpr uint16_t FID_CLIENT = 0x8008;
HWND WindowFromID(HWND parent, uint16_t id);
uint16_t QueryWindowId(HWND window);
std::string QueryClassName(HWND window);
bool SetParent(HWND window, HWND newParent, bool redraw);
// SetOwner: make owner the window's owner (see window.cpp for what that means for a top-level one).
bool SetOwner(HWND window, HWND owner);

// Position, size and visibility.
constexpr uint32_t SWP_SIZE = 0x0001;
constexpr uint32_t SWP_MOVE = 0x0002;
constexpr uint32_t SWP_ZORDER = 0x0004;
constexpr uint32_t SWP_SHOW = 0x0008;
constexpr uint32_t SWP_HIDE = 0x0010;
constexpr uint32_t SWP_ACTIVATE = 0x0080;
constexpr uint32_t SWP_DEACTIVATE = 0x0100;
struct WindowPos {
    int x = 0, y = 0, cx = 0, cy = 0;
};
struct Rect {
    int xLeft = 0, yBottom = 0, xRight = 0, yTop = 0;
};
bool SetWindowPos(HWND window, HWND behind, int x, int y, int cx, int cy, uint32_t flags);
bool QueryWindowPos(HWND window, WindowPos* pos);
bool QueryWindowRect(HWND window, Rect* rect); // origin 0, 0; right = width, top = height
bool ShowWindow(HWND window, bool show);
bool IsWindowVisible(HWND window);
bool EnableWindow(HWND window, bool enable);
bool IsWindowEnabled(HWND window);
bool SetFocus(HWND window);
HWND QueryFocus();
bool SetWindowText(HWND window, const std::string& text);
std::string QueryWindowText(HWND window);
bool SetDlgItemText(HWND parent, uint16_t id, const std::string& text);
std::string QueryDlgItemText(HWND parent, uint16_t id);
void InvalidateWindow(HWND window); // ask for a WM_PAINT
// UpdateWindow: paint the shown window now (main thread), once the desktop shows it; a short wait
// at most (kExposeWaitMs) for a window manager that maps it late.
constexpr int kExposeWaitMs = 1000;
bool UpdateWindow(HWND window);

// System values.
constexpr uint32_t SV_CXSCREEN = 1;
constexpr uint32_t SV_CYSCREEN = 2;
constexpr uint32_t SV_CXFULLSCREEN = 3;
constexpr uint32_t SV_CYFULLSCREEN = 4;
int QuerySysValue(uint32_t item);
// SetScreenSizeForTesting: make QuerySysValue report these sizes (layout tests); cx 0 ends it.
void SetScreenSizeForTesting(int cx, int cy, int cxFull, int cyFull);

// Colours: negative values are system colours, 0..15 the standard colour indices.
constexpr int32_t SYSCLR_WINDOW = -20;
constexpr int32_t SYSCLR_ENTRYFIELD = -21;
constexpr int32_t SYSCLR_DIALOGBACKGROUND = -22;
constexpr int32_t CLR_BLACK = -1;
constexpr int32_t CLR_WHITE = -2;
constexpr int32_t CLR_BLUE = 1;
constexpr int32_t CLR_RED = 2;
constexpr int32_t CLR_PINK = 3;
constexpr int32_t CLR_GREEN = 4;
constexpr int32_t CLR_CYAN = 5;
constexpr int32_t CLR_YELLOW = 6;
constexpr int32_t CLR_NEUTRAL = 7;
constexpr int32_t CLR_DARKGRAY = 8;
constexpr int32_t CLR_DARKBLUE = 9;
constexpr int32_t CLR_DARKRED = 10;
constexpr int32_t CLR_DARKPINK = 11;
constexpr int32_t CLR_DARKGREEN = 12;
constexpr int32_t CLR_DARKCYAN = 13;
constexpr int32_t CLR_BROWN = 14;
constexpr int32_t CLR_PALEGRAY = 15;
// ColorToRgb: 0xRRGGBB of a colour index or system colour.
uint32_t ColorToRgb(int32_t color);

// Presentation parameters.
constexpr uint32_t PP_FOREGROUNDCOLORINDEX = 1;
constexpr uint32_t PP_BACKGROUNDCOLORINDEX = 2;
constexpr uint32_t PP_FONTNAMESIZE = 3; // value: "points.Face", e.g. "10.Helv"
bool SetPresParam(HWND window, uint32_t id, int32_t colorIndex);
bool SetPresParamText(HWND window, uint32_t id, const std::string& value);

// ---- message queues --------------------------------------------------------------------------
struct QMSG {
    HWND window = nullptr;
    uint32_t message = 0;
    MParam param1 = 0;
    MParam param2 = 0;
};
constexpr uint32_t PM_NOREMOVE = 0;
constexpr uint32_t PM_REMOVE = 1;

// InitializeApplication: create the Qt application on the calling (main) thread. Uses Qt's
// offscreen platform when no display is available, and gives Qt a private runtime directory
// when XDG_RUNTIME_DIR is not set. Returns false on failure.
bool InitializeApplication(int& argc, char** argv);
// InitializeWindowlessApplication: the same for a program that shows no window of controls (a
// command-line run): Qt's platform and screen, the message queues and the C number formats,
// without the widgets' style and input handling. Returns false on failure.
bool InitializeWindowlessApplication(int& argc, char** argv);
void TerminateApplication();
// SkipControlPaintingWithoutScreen: on Qt's offscreen platform, where no one sees a window, the
// controls make no pictures from now on; their texts, states and messages are as always, and the
// windows of registered classes still paint (WM_PAINT, the graphics window's picture). Main
// thread, before or after InitializeApplication; with a screen it changes nothing.
void SkipControlPaintingWithoutScreen();
// RemovePrivateRuntimeDirectory: remove the runtime directory InitializeApplication made, if it
// made one. It runs at exit by itself; a path that ends the process with _exit calls it first.
void RemovePrivateRuntimeDirectory();
// WatchTerminationSignals: SIGINT, SIGTERM and SIGHUP reach handler on the main thread through
// the event loop (modal loops included), with the signal's number. NOTE: the signal handler itself
// only notes the signal.
void WatchTerminationSignals(void (*handler)(int signal));
// WatchShortages: when Qt reports that it could not start a thread or make a picture, the
// process ends with EndForShortage's line instead of waiting for ever or drawing into nowhere.
void WatchShortages();
// EndProcess: end the process with status once every thread started by StartThread is gone,
// serving the main thread's messages for up to waitMs while they finish. Exit handlers and
// static destructors run only when no such thread is left: one still running could meet the
// objects they destroy. Otherwise it ends at once as EndProcessNow ends it, its runtime directory
// removed.
[[noreturn]] void EndProcess(int status, int32_t waitMs = 1000);
// CreateMsgQueue / DestroyMsgQueue: the calling thread's queue. The main thread's queue is
// Qt's event queue; other threads get a queue of the layer's own. A destroyed queue gives its
// waiting senders the result 0.
bool CreateMsgQueue();
bool DestroyMsgQueue();
// GetMsg: wait for the next posted message of the calling thread, running messages that
// other threads send to its windows meanwhile. False when the message is WM_QUIT.
bool GetMsg(QMSG* msg);
// PeekMsg: like GetMsg without waiting; false when nothing is queued. Serves sent messages.
bool PeekMsg(QMSG* msg, uint32_t removeFlag);
MResult DispatchMsg(const QMSG& msg);
// RunMessageLoop: on the main thread, dispatch until WM_QUIT is posted to one of its windows
// or with PostQuitMessage. Returns the number of the loop's end (0).
int RunMessageLoop();
// ProcessPendingEvents: on the main thread, dispatch whatever is queued now, then return.
void ProcessPendingEvents();
// DrawPendingPaints: on the main thread, draw the windows whose contents changed, now.
void DrawPendingPaints();
// PostMsg: queue a message for the window's thread and return at once.
bool PostMsg(HWND window, uint32_t message, MParam param1 = 0, MParam param2 = 0);
// PostQuitMessage: end the calling thread's loop (posts WM_QUIT to its queue).
bool PostQuitMessage();
// SendMsg: run the window's procedure and return its result. NOTE: across threads the caller
// waits until the owning thread has run it, serving messages sent to its own windows meanwhile;
// nesting across threads is capped at kMaxSendDepth (deeper sends return 0).
constexpr int kMaxSendDepth = 32;
MResult SendMsg(HWND window, uint32_t message, MParam param1 = 0, MParam param2 = 0);
// InSendMsg: true while the calling thread's procedure runs for a SendMsg, false while it runs
// for a message dispatched from the queue (or outside any procedure).
bool InSendMsg();
MResult SendDlgItemMsg(HWND parent, uint16_t id, uint32_t message, MParam param1 = 0, MParam param2 = 0);
// DefWindowProc: default processing of a message.
MResult DefWindowProc(HWND window, uint32_t message, MParam param1, MParam param2);
// RunOnMainThread: run fn on the main thread and wait for it (direct call when already there).
void RunOnMainThread(const std::function<void()>& fn);
// StartWindowTimer: post WM_TIMER (param1: the timer's id) to a window of the main thread every
// intervalMs milliseconds until StopWindowTimer. Starting a running timer again restarts it.
// NOTE: main-thread windows only; false for any other window.
bool StartWindowTimer(HWND window, uint16_t id, uint32_t intervalMs);
bool StopWindowTimer(HWND window, uint16_t id);

// ---- buttons -----------------------------------------------------------------------------------
enum : uint32_t {
    BM_CLICK = 0x0120,      // act as a user's click (notifies)
    BM_QUERYCHECK = 0x0124, // result: 0 or 1
    BM_SETCHECK = 0x0125,   // p1: 0 or 1; sends no notification
};
// Button notifications (WM_CONTROL high word).
constexpr uint16_t BN_CLICKED = 1;

// ---- entry fields ------------------------------------------------------------------------------
enum : uint32_t {
    EM_SETTEXTLIMIT = 0x0143, // p1: characters
    EM_QUERYCHANGED = 0x0140,
};
constexpr uint16_t EN_CHANGE = 4;
constexpr uint16_t EN_SETFOCUS = 1;
constexpr uint16_t EN_KILLFOCUS = 2;

// ---- multi-line text ---------------------------------------------------------------------------
enum : uint32_t {
    MLM_SETTEXTLIMIT = 0x01B0,  // p1: characters (0: no limit)
    MLM_INSERT = 0x01B1,        // p1: const char* text; inserts at the selection; result: chars
    MLM_SETSEL = 0x01B2,        // p1: anchor, p2: cursor; positions past the end mean the end
    MLM_QUERYSEL = 0x01B3,      // result: cursor position
    MLM_DELETE = 0x01B4,        // p1: start, p2: count (clamped); result: chars deleted
    MLM_EXPORT = 0x01B5,        // p1: std::string* out; whole text, lines ended CR LF; result: bytes
    MLM_QUERYTEXTLENGTH = 0x01B6, // result: characters
    MLM_SETBACKCOLOR = 0x01B7,  // p1: colour
    MLM_SETTEXTCOLOR = 0x01B8,  // p1: colour
    MLM_SETFIRSTCHAR = 0x01B9,  // p1: character offset to scroll to the top
    MLM_QUERYFIRSTCHAR = 0x01BA,
    MLM_SETREADONLY = 0x01BB,   // p1: 0 or 1
    MLM_CUT = 0x01BC,
    MLM_COPY = 0x01BD,
    MLM_PASTE = 0x01BE,
    MLM_CLEAR = 0x01BF,
    MLM_QUERYBACKCOLOR = 0x01C0,
    MLM_SETTEXT = 0x01C1,       // p1: const char*; replaces the whole text (a change notification)
};
constexpr uint16_t MLN_CHANGE = 7;

// ---- spin buttons ------------------------------------------------------------------------------
enum : uint32_t {
    SPBM_SETARRAY = 0x0200,        // p1: const char* const* list, p2: count
    SPBM_SETCURRENTVALUE = 0x0201, // p1: index; outside the list changes nothing (result 0)
    SPBM_QUERYVALUE = 0x0202,      // p1: std::string* text (may be NULL); result: index or -1
    SPBM_SETTEXTLIMIT = 0x0203,
};
constexpr uint16_t SPBN_CHANGE = 0x20;
constexpr uint16_t SPBN_SETFOCUS = 0x21;

// ---- notebook ----------------------------------------------------------------------------------
enum : uint32_t {
    BKM_INSERTPAGE = 0x0350,       // result: page id (nonzero)
    BKM_SETTABTEXT = 0x0351,       // p1: page id, p2: const char*
    BKM_SETPAGEWINDOWHWND = 0x0352, // p1: page id, p2: HWND
    BKM_TURNTOPAGE = 0x0353,       // p1: page id
    BKM_QUERYPAGEID = 0x0354,      // p1: page id or 0, p2: BKA_TOP/BKA_NEXT/BKA_PREV/BKA_FIRST/BKA_LAST
    BKM_QUERYPAGEWINDOWHWND = 0x0355, // p1: page id
    BKM_SETDIMENSIONS = 0x0356,    // p1: MakeParam(width, height), p2: BKA_MINORTAB/BKA_PAGEBUTTON
    BKM_SETNOTEBOOKCOLORS = 0x0357, // p1: colour, p2: BKA_BACKGROUNDPAGECOLORINDEX
    BKM_SETSTATUSLINETEXT = 0x0358, // p1: page id, p2: const char* (empty hides the line)
    BKM_SETSTATUSPROGRESS = 0x0359, // p1: page id, p2: MakeParam(done, total); total 0 hides the bar
};
constexpr uint32_t BKA_TOP = 1;
constexpr uint32_t BKA_NEXT = 2;
constexpr uint32_t BKA_PREV = 3;
constexpr uint32_t BKA_FIRST = 4;
constexpr uint32_t BKA_LAST = 5;
constexpr uint32_t BKA_MINOR = 0x0100;
constexpr uint32_t BKA_STATUSTEXTON = 0x0200;
constexpr uint32_t BKA_MINORTAB = 1;
constexpr uint32_t BKA_PAGEBUTTON = 2;
constexpr uint32_t BKA_BACKGROUNDPAGECOLORINDEX = 3;
constexpr uint32_t BKS_ROUNDEDTABS = 0x0001;
constexpr uint32_t BKS_SPIRALBIND = 0x0002;
constexpr uint32_t BKS_STATUSTEXTRIGHT = 0x0004;
constexpr uint16_t BKN_PAGESELECTED = 0x0131;

// ---- menus -------------------------------------------------------------------------------------
enum : uint32_t {
    MM_SETITEMATTR = 0x0192,  // p1: MakeParam(item, includeSubmenus), p2: MakeParam(mask, value)
    MM_QUERYITEMATTR = 0x0193, // p1: MakeParam(item, includeSubmenus), p2: mask; result: attrs
};
constexpr uint16_t MIA_DISABLED = 0x4000;
constexpr uint16_t MIA_CHECKED = 0x2000;

// ---- message boxes, file dialogs, pointer ------------------------------------------------------
constexpr uint32_t MB_OK = 0x0000;
constexpr uint32_t MB_ICONHAND = 0x0040;
constexpr uint32_t MB_MOVEABLE = 0x4000;
constexpr uint32_t MBID_OK = 1;
// Further message box buttons, icons and results.
constexpr uint32_t MB_OKCANCEL = 0x0001;
constexpr uint32_t MB_RETRYCANCEL = 0x0002;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x0003;
constexpr uint32_t MB_YESNO = 0x0004;
constexpr uint32_t MB_YESNOCANCEL = 0x0005;
constexpr uint32_t MB_CANCEL = 0x0006;
constexpr uint32_t MB_ICONQUESTION = 0x0010;
constexpr uint32_t MB_ICONEXCLAMATION = 0x0020;
constexpr uint32_t MB_ICONASTERISK = 0x0030;
constexpr uint32_t MBID_CANCEL = 2;
constexpr uint32_t MBID_ABORT = 3;
constexpr uint32_t MBID_RETRY = 4;
constexpr uint32_t MBID_IGNORE = 5;
constexpr uint32_t MBID_YES = 6;
constexpr uint32_t MBID_NO = 7;
struct MessageBoxRequest {
    std::string text;
    std::string title;
    uint16_t helpId = 0;
    uint32_t style = 0;
};
struct FileDialogRequest {
    std::string title;
    std::string pattern;     // "*.ksm"
    std::string initialPath; // the file the dialog changes (it opens in its folder, the name chosen), or a pattern
    bool save = false;       // a Save As dialog
};
// The replaceable handler for modal boxes and file dialogs. The default shows the real Qt dialog
// on the main thread and blocks only the calling thread. A test installs its own to answer them.
struct DialogHandler {
    std::function<uint32_t(const MessageBoxRequest&)> messageBox;
    // returns true and the chosen path, or false when cancelled
    std::function<bool(const FileDialogRequest&, std::string* path)> fileDialog;
};
void SetDialogHandler(const DialogHandler& handler); // empty functions restore the defaults
// InputBox: ask for one line of text in a modal box owned by the owner's window; the field starts
// with *text. True and the text typed when the user accepts it, false when cancelled.
bool InputBox(HWND owner, const std::string& title, const std::string& prompt, std::string* text);
uint32_t MessageBox(HWND parent, HWND owner, const std::string& text, const std::string& title,
                    uint16_t helpId, uint32_t style);
bool FileDialog(HWND owner, const FileDialogRequest& request, std::string* path);

// Pointer.
void SetWaitPointer();  // the wait pointer
void SetArrowPointer(); // back to the arrow
bool SetPointerPos(int x, int y); // desktop application coordinates

// Beep: the desktop's bell.
void Beep();

// ---- help ------------------------------------------------------------------------------------
// A help instance shows the numbered HTML panels of a help library in a help window with an
// index. The library is a text file of our own: a line "@panel NUMBER TITLE" starts a panel and
// the lines up to the next such line are its HTML; lines before the first panel are comments.
struct HelpSubtableItem {
    uint16_t item;  // a menu item or pulldown identifier
    uint16_t panel; // the panel F1 shows for it
};
struct HelpInit {
    std::string title;              // title of the help window
    std::string library;            // path of the help library
    uint16_t extendedHelpPanel = 0; // the panel HM_EXT_HELP shows
    // The help subtable of the associated window's frame: F1 while one of these menu items (or
    // pulldowns) is highlighted shows its panel. Other items' F1 reaches the frame's accelerators.
    std::vector<HelpSubtableItem> subtable;
};
struct HelpInstance;
// CreateHelpInstance: read the library. nullptr, and *rc nonzero, when it cannot be read or holds
// no panel.
HelpInstance* CreateHelpInstance(const HelpInit& init, uint32_t* rc);
// AssociateHelpInstance: the window whose help this instance gives (the help window's owner).
bool AssociateHelpInstance(HelpInstance* help, HWND window);
void DestroyHelpInstance(HelpInstance* help);
enum : uint32_t {
    HM_DISPLAY_HELP = 0x0220, // p1: panel number (0 with p2 0: the help on using help)
    HM_EXT_HELP = 0x0221,     // the extended help panel
    HM_HELP_INDEX = 0x0222,   // the index
};
constexpr MParam HM_RESOURCEID = 0;
// SendHelpMsg: show what the message asks for; 0 when shown, nonzero for a panel the library lacks.
MResult SendHelpMsg(HelpInstance* help, uint32_t message, MParam param1, MParam param2);
// QueryHelpPanel: the panel the help window shows, -1 the index, -2 the help on using help, 0
// while it is hidden.
int QueryHelpPanel(HelpInstance* help);

} // namespace pf
