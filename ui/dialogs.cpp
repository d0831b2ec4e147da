// The start-up dialog shown while Kestrelon initialises, and the product information dialog of
// the Help menu, both built from their templates; ProductInfoDlgProc serves both.
//
// Invariants: main thread only; at most one product information dialog exists at a time.
#include "platform/os.h"
#include "resources/resources.h"
#include "ui/ui.h"

using namespace pf;

namespace {
const char* const kDialogClass = "KestrelonDialog";
// Sent by the dialog loader once the dialog's controls exist.
constexpr uint32_t WM_INITDLG = WM_USER + 1;
// How often the modal loop looks for the end of the dialog.
constexpr uint32_t kModalPollMs = 5;

// F1 in a dialog asks for its help: the accelerator gives this command, which the dialog
// procedure turns into its help request instead of dismissing the dialog.
constexpr uint16_t kDialogHelpCommand = CmdContextHelp;
// Escape closes a dialog, as everywhere on the desktop: like every command but help, it dismisses.
constexpr uint16_t kDialogCancelCommand = 2;
const Accelerator kDialogAccelerators[] = {{KC_VIRTUALKEY, VK_F1, kDialogHelpCommand},
                                           {KC_VIRTUALKEY, VK_ESC, kDialogCancelCommand}};
const FrameResources kDialogResources = {nullptr, kDialogAccelerators, 2, nullptr};

bool ClassRegistered = false;
HWND ModalDialog = nullptr;
MResult ModalResult = 0;
bool ModalDone = false;

HWND CreateFromTemplate(const DialogTemplate& t) {
    if (!ClassRegistered)
        ClassRegistered = RegisterClass(kDialogClass, ProductInfoDlgProc, 0);
    HWND client = nullptr;
    HWND frame = CreateStdWindow(DesktopWindow(), 0, t.frameFlags | FCF_ACCELTABLE, kDialogClass, t.title, 0,
                                 &kDialogResources, t.id, &client);
    if (!frame)
        return nullptr;
    SetWindowPos(frame, HWND_TOP, t.x * kDialogUnitX, t.y * kDialogUnitY, t.cx * kDialogUnitX,
                 t.cy * kDialogUnitY, SWP_MOVE | SWP_SIZE);
    SetPresParam(client, PP_BACKGROUNDCOLORINDEX, CLR_WHITE);
    SetPresParam(client, PP_FOREGROUNDCOLORINDEX, CLR_BLACK);
    for (int i = 0; i < t.itemCount; ++i) {
        const DialogItem& item = t.items[i];
        int x = item.x * kDialogUnitX, y = item.y * kDialogUnitY;
        int cx = item.cx * kDialogUnitX, cy = item.cy * kDialogUnitY;
        switch (item.kind) {
        case DialogItemKind::Bitmap:
            CreateWindow(client, WC_STATIC, item.text, WS_VISIBLE | SS_BITMAP, x, y, 0, 0, client, item.id);
            break;
        case DialogItemKind::Text:
            CreateWindow(client, WC_STATIC, item.text, WS_VISIBLE | SS_TEXT | SS_RIGHT, x, y, cx, cy, client,
                         item.id);
            break;
        case DialogItemKind::DefaultButton:
            CreateWindow(client, WC_BUTTON, item.text, WS_VISIBLE | BS_PUSHBUTTON | BS_DEFAULT, x, y, cx, cy,
                         client, item.id);
            break;
        }
    }
    SendMsg(client, WM_INITDLG, 0, 0);
    return frame;
}

void DismissDialog(HWND dialog, MResult result) {
    if (ModalDialog && (dialog == ModalDialog || QueryWindow(dialog, QW_FRAME) == ModalDialog)) {
        ModalResult = result;
        ModalDone = true;
    }
}
} // namespace

HWND LoadStartupDialog() {
    HWND dialog = CreateFromTemplate(kStartupDialog);
    if (dialog)
        ShowWindow(dialog, true);
    return dialog;
}

// NOTE: the dialog runs modally by disabling its owner and dispatching the main thread's events
// until it is dismissed. It is the owner's own dialog, centred over it, not a window of its own
// on the desktop.
void ShowProductInfo(HWND owner) {
    if (ModalDialog)
        return;
    HWND dialog = CreateFromTemplate(kProductInfoDialog);
    if (!dialog)
        return;
    ModalDialog = dialog;
    ModalDone = false;
    if (owner) {
        // The dialog belongs to its owner and opens centred over it.
        SetOwner(dialog, owner);
        WindowPos over, size;
        QueryWindowPos(owner, &over);
        QueryWindowPos(dialog, &size);
        SetWindowPos(dialog, HWND_TOP, over.x + (over.cx - size.cx) / 2, over.y + (over.cy - size.cy) / 2, 0,
                     0, SWP_MOVE);
        EnableWindow(owner, false);
    }
    ShowWindow(dialog, true);
    HWND ok = WindowFromID(QueryWindow(dialog, QW_CLIENT), IdProductInfoOk);
    SetFocus(ok);
    while (!ModalDone && IsWindow(dialog)) {
        ProcessPendingEvents();
        if (!ModalDone)
            SleepMs(kModalPollMs);
    }
    if (owner)
        EnableWindow(owner, true);
    DestroyWindow(dialog);
    ModalDialog = nullptr;
    if (owner)
        SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
}

HWND ProductInfoDialog() {
    return ModalDialog;
}

MResult ProductInfoDlgProc(HWND dialog, uint32_t message, MParam p1, MParam p2) {
    switch (message) {
    case WM_INITDLG:
        // The white background comes from the dialog's presentation parameters.
        PruneSystemMenu(dialog);
        return 0;
    case WM_COMMAND:
        if (LowWord(p1) == kDialogHelpCommand && HighWord(p2) == 0 && LowWord(p2) == CMDSRC_ACCELERATOR) {
            ProductInfoDlgProc(dialog, WM_HELP, 0, 0);
            return 0;
        }
        DismissDialog(dialog, 1);
        return 0;
    case WM_CLOSE:
        DismissDialog(dialog, 0);
        return 0;
    case WM_HELP:
        ShowHelpPanel(kProductInfoHelpPanel);
        return 0;
    default:
        return DefWindowProc(dialog, message, p1, p2);
    }
}

// NOTE: on Linux the window menu of a dialog belongs to the window manager, which shows only the
// commands the frame allows; the product information dialog's frame asks for a close button and
// nothing else, so no disabled item or separator is left to remove.
void PruneSystemMenu(HWND dialog) {
    (void)dialog;
}
