// Message boxes and file dialogs, through one replaceable handler.
//
// Invariants: `handler` is guarded by handlerLock; it is copied before use, so a test may
// replace it while a box is shown.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

std::mutex& handlerLock = *new std::mutex; // kept until the process ends
DialogHandler& handler = *new DialogHandler;
int openDialogs = 0; // real boxes and file dialogs shown now (main thread)
// The loops of the real message boxes shown now, innermost last, and whether the program is
// ending on a termination signal (main thread).
std::vector<QEventLoop*> boxLoops;
bool ending = false;

// Counts a real box or dialog as open while it lives.
struct OpenDialog {
    OpenDialog() { ++openDialogs; }
    ~OpenDialog() { --openDialogs; }
    OpenDialog(const OpenDialog&) = delete;
    OpenDialog& operator=(const OpenDialog&) = delete;
};

struct ButtonChoice {
    uint32_t style;
    QMessageBox::StandardButtons buttons;
};
constexpr uint32_t kButtonMask = 0x000F;
const ButtonChoice kButtonChoices[] = {
    {MB_OK, QMessageBox::Ok},
    {MB_OKCANCEL, QMessageBox::Ok | QMessageBox::Cancel},
    {MB_RETRYCANCEL, QMessageBox::Retry | QMessageBox::Cancel},
    {MB_ABORTRETRYIGNORE, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore},
    {MB_YESNO, QMessageBox::Yes | QMessageBox::No},
    {MB_YESNOCANCEL, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
    {MB_CANCEL, QMessageBox::Cancel},
};

uint32_t ResultOf(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok:
        return MBID_OK;
    case QMessageBox::Cancel:
        return MBID_CANCEL;
    case QMessageBox::Abort:
        return MBID_ABORT;
    case QMessageBox::Retry:
        return MBID_RETRY;
    case QMessageBox::Ignore:
        return MBID_IGNORE;
    case QMessageBox::Yes:
        return MBID_YES;
    case QMessageBox::No:
        return MBID_NO;
    default:
        return MBID_CANCEL;
    }
}

QMessageBox::Icon IconOf(uint32_t style) {
    switch (style & 0x00F0) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The owner's top-level widget, when the owner is a real window.
QWidget* OwnerWidget(HWND owner) {
    QWidget* widget = WidgetOf(owner);
    return widget ? widget->window() : nullptr;
}

// Room that a title bar takes beside its text: its buttons and margins.
constexpr int kTitleBarExtra = 128;

// A box is at least as wide as its title, so the desktop shows the title whole however short
// the text is. The box sizes itself from its layout; a spacer of that width widens it.
void KeepTitleWhole(QMessageBox* box) {
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid)
        return;
    QFont font = box->font();
    font.setBold(true); // title bars usually draw in bold
    int width = QFontMetrics(font).horizontalAdvance(box->windowTitle()) + kTitleBarExtra;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                  1, grid->columnCount());
}

// The real message box, on the main thread. Owned by a window, it is modal to that window;
// owned by the desktop, it blocks only the caller and the program's windows stay usable.
uint32_t ShowMessageBox(HWND owner, const MessageBoxRequest& request) {
    uint32_t result = MBID_OK;
    RunOnMainThread([&] {
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        for (const ButtonChoice& choice : kButtonChoices)
            if (choice.style == (request.style & kButtonMask))
                buttons = choice.buttons;
        // The answer of a box that nobody answered: Cancel, else No, else OK.
        uint32_t unanswered = buttons & QMessageBox::Cancel ? MBID_CANCEL
                              : buttons & QMessageBox::No   ? MBID_NO
                                                            : MBID_OK;
        // Nobody answers a box while the program ends: its text goes to standard error instead.
        if (ending) {
            std::fprintf(stderr, "kestrelon: %s: %s\n", request.title.c_str(), request.text.c_str());
            result = unanswered;
            return;
        }
        OpenDialog open;
        QWidget* parent = OwnerWidget(owner);
        QMessageBox box(IconOf(request.style), ToQ(request.title), ToQ(request.text), buttons, parent);
        box.setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
        KeepTitleWhole(&box);
        QEventLoop loop;
        QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
        box.show();
        boxLoops.push_back(&loop);
        loop.exec();
        boxLoops.erase(std::find(boxLoops.begin(), boxLoops.end(), &loop));
        QAbstractButton* clicked = box.clickedButton();
        result = clicked ? ResultOf(box.standardButton(clicked)) : unanswered;
    });
    return result;
}

bool ShowFileDialog(HWND owner, const FileDialogRequest& request, std::string* path) {
    bool chosen = false;
    RunOnMainThread([&] {
        if (ending)
            return; // cancelled: nobody chooses a file while the program ends
        OpenDialog open;
        QFileDialog dialog(OwnerWidget(owner), ToQ(request.title));
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!request.pattern.empty())
            dialog.setNameFilters({ToQ(request.pattern), QStringLiteral("*")});
        // Names match the pattern in any letter case: "*.log" shows Output.Log too.
        dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
        // The dialog opens in the folder of the file it changes, with its name chosen.
        QFileInfo initial(ToQ(request.initialPath));
        if (!request.initialPath.empty() && initial.absoluteDir().exists()) {
            dialog.setDirectory(initial.absolutePath());
            if (!initial.fileName().contains(QLatin1Char('*')))
                dialog.selectFile(initial.fileName());
        }
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            QString file = dialog.selectedFiles().constFirst();
            if (!file.isEmpty()) {
                chosen = true;
                if (path)
                    *path = FromQ(file);
            }
        }
    });
    return chosen;
}

} // namespace

bool LayerDialogOpen() {
    return openDialogs > 0;
}

// EndLayerDialogs: every message box shown now ends as if unanswered, and boxes and file dialogs
// asked for from now on are not shown.
void EndLayerDialogs() {
    ending = true;
    for (QEventLoop* loop : boxLoops)
        loop->quit();
}

// SetDialogHandler: replace the handler; empty functions restore the real dialogs.
void SetDialogHandler(const DialogHandler& replacement) {
    std::lock_guard<std::mutex> guard(handlerLock);
    handler = replacement;
}

// MessageBox: show a modal message box and return the button chosen (MBID_*).
// NOTE: an installed handler runs on the calling thread; the real box runs on the main thread
// while the calling thread waits (serving messages sent to its own windows).
uint32_t MessageBox(HWND /*parent*/, HWND owner, const std::string& text, const std::string& title,
                    uint16_t helpId, uint32_t style) {
    MessageBoxRequest request{text, title, helpId, style};
    std::function<uint32_t(const MessageBoxRequest&)> fn;
    {
        std::lock_guard<std::mutex> guard(handlerLock);
        fn = handler.messageBox;
    }
    if (fn)
        return fn(request);
    if (!QCoreApplication::instance())
        return 0;
    return ShowMessageBox(owner, request);
}

// FileDialog: let the user choose a file; false when cancelled.
bool FileDialog(HWND owner, const FileDialogRequest& request, std::string* path) {
    std::function<bool(const FileDialogRequest&, std::string*)> fn;
    {
        std::lock_guard<std::mutex> guard(handlerLock);
        fn = handler.fileDialog;
    }
    if (fn)
        return fn(request, path);
    if (!QCoreApplication::instance())
        return false;
    return ShowFileDialog(owner, request, path);
}

} // namespace pf
