// The notebook of the main window: nine pages, each built by walking its table of controls.
//
// Invariants: everything here is created once by BuildNotebook on the main thread; the handles
// (Notebook, PageIds, PageWindows, ResultsPane, StatusIndicator, ScoreDisplays, MacroEditor) are
// written only there and read by the rest of the program.
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "engine/engine.h"
#include "runner/tests.h"
#include "settings/settings.h"
#include "ui/ui.h"

namespace {
using namespace pf;

// Window class of the page windows. BuildNotebook registers it with MainWindowProc, so messages
// that reach a page are handled by the same procedure as those of the main client window.
const char* const kPageClass = "PageClass";

// One control of a page: window class, style, text, rectangle in reference units (lower-left
// corner from the lower-left corner of the page), the text limit of an entry field and the value
// list of a spin button.
struct ControlSpec {
    // Not unique across the notebook: CmdStartMacro is on both the Results and the Macro page, so
    // a lookup must name the page window. Rows with kNoId cannot be told apart by id at all.
    uint16_t id;
    const char* const* cls; // address of the class name, which the layer defines
    uint32_t style;
    const char* text;
    int x, y, w, h;
    int textLimit = 0;
    const char* const* list = nullptr;
    int listCount = 0;
};

constexpr uint32_t kGroup = SS_GROUPBOX;
constexpr uint32_t kText = SS_TEXT;
constexpr uint32_t kPush = BS_PUSHBUTTON;
constexpr uint32_t kCheck = BS_AUTOCHECKBOX;
constexpr uint32_t kRadio = BS_AUTORADIOBUTTON;
// Each set of radio buttons must open with this style. Were IdUseCache a plain kRadio, it would
// join the group of IdKeepSelected and IdDeselect, and choosing a cache setting would clear the
// choice made there.
constexpr uint32_t kFirstRadio = BS_AUTORADIOBUTTON | WS_GROUP; // starts an exclusive group
constexpr uint32_t kEntry = ES_MARGIN;
constexpr uint32_t kScrollEntry = ES_MARGIN | ES_AUTOSCROLL;
constexpr uint32_t kReadOnlyMle = MLS_BORDER | MLS_READONLY;

// Row order matters here: BuildNotebook picks two handles by position, through kResultsPaneRow and
// kStatusRow. A row inserted or removed above either one shifts it.
const ControlSpec kResultsPage[] = {
    {kNoId, &WC_STATIC, kGroup, "CPU", 10, 10, 90, 81},
    {IdCpuScore, &WC_MLE, kReadOnlyMle, "", 23, 44, 50, 25},
    {CmdStartCpu, &WC_BUTTON, kPush, "Start", 20, 15, 70, 20},
    {kNoId, &WC_STATIC, kGroup, "Composite", 120, 10, 90, 81},
    {IdCompositeScore, &WC_MLE, kReadOnlyMle, "", 133, 44, 50, 25},
    {CmdStartComposite, &WC_BUTTON, kPush, "Start", 130, 15, 70, 20},
    {kNoId, &WC_MLE, kReadOnlyMle | MLS_HSCROLL | MLS_VSCROLL, "", 10, 95, 515, 220},
    {CmdStartSelected, &WC_BUTTON, kPush, "Start Selected", 225, 55, 130, 20},
    {CmdStartMacro, &WC_BUTTON, kPush, "Start Macro", 225, 30, 130, 20},
    {CmdHaltTests, &WC_BUTTON, kPush, "Halt Tests", 225, 5, 130, 20},
    {CmdClearResults, &WC_BUTTON, kPush, "Clear Results", 370, 72, 130, 20},
    {CmdPrintResults, &WC_BUTTON, kPush, "Print Results", 370, 50, 130, 20},
    {kNoId, &WC_STATIC, kGroup, "Status", 370, 1, 90, 45},
    {IdStatus, &WC_MLE, kReadOnlyMle, "", 380, 5, 70, 25},
};
// Counted from 0: the large scrolling MLE is the seventh row. It carries kNoId, so its position is
// what identifies it when its handle is stored in ResultsPane.
constexpr int kResultsPaneRow = 6;
constexpr int kStatusRow = 13;

const ControlSpec kCpuPage[] = {
    {kNoId, &WC_STATIC, kGroup, "CPU/Memory Access Tests", 30, 25, 390, 285},
    {IdAllCpuTests, &WC_BUTTON, kCheck, "All CPU/Memory Tests", 40, 250, 255, 22},
    {TestCheckBox(TestFloatingPoint), &WC_BUTTON, kCheck, "Floating Point Math", 90, 220, 255, 22},
    {TestCheckBox(TestInteger), &WC_BUTTON, kCheck, "Integer Math", 90, 190, 255, 22},
    {TestCheckBox(TestDataMovement), &WC_BUTTON, kCheck, "Data Movement", 90, 160, 255, 22},
    {TestCheckBox(TestMemoryAccess), &WC_BUTTON, kCheck, "Memory Access", 90, 130, 125, 22},
    {TestCheckBox(TestSieve), &WC_BUTTON, kCheck, "Sieve of Eratosthenes", 90, 100, 170, 22},
    {kNoId, &WC_STATIC, kGroup, "Number", 260, 90, 70, 48},
    {IdSieveNumber, &WC_ENTRYFIELD, kEntry, "", 270, 100, 50, 18, kSieveDigits},
    {TestCheckBox(TestCycles), &WC_BUTTON, kCheck, "CPU Cycles", 90, 70, 100, 22},
    {TestCheckBox(TestDhrystone), &WC_BUTTON, kCheck, "Dhrystone", 90, 40, 110, 22},
    {kNoId, &WC_STATIC, kGroup, "Number", 260, 31, 70, 48},
    {IdDhrystoneNumber, &WC_ENTRYFIELD, kEntry, "", 270, 40, 50, 18, kDhrystoneDigits},
};

// The disk field can be typed into, while SPBS_READONLY limits the diskette field to the values of
// its list. Neither row names a list, so CreateControl sends these two spin buttons no values.
const ControlSpec kDisksPage[] = {
    {IdAllDiskTests, &WC_BUTTON, kCheck, "All Disk/Diskette Tests", 40, 270, 220, 22},
    {TestCheckBox(TestDiskWrite), &WC_BUTTON, kCheck, "Sequential Write", 90, 220, 160, 22},
    {TestCheckBox(TestDiskRead), &WC_BUTTON, kCheck, "Sequential Read", 90, 190, 160, 22},
    {TestCheckBox(TestDiskRandom), &WC_BUTTON, kCheck, "Random Access Read/Write", 90, 160, 295, 22},
    {kNoId, &WC_STATIC, kGroup, "Disk:", 300, 183, 80, 50},
    {IdDiskDrive, &WC_SPINBUTTON, SPBS_MASTER | SPBS_JUSTLEFT, "", 320, 190, 40, 82},
    {kNoId, &WC_STATIC, kGroup, "Diskette Tests", 30, 31, 400, 110},
    {TestCheckBox(TestDisketteWrite), &WC_BUTTON, kCheck, "Sequential Write", 90, 100, 140, 22},
    {TestCheckBox(TestDisketteRead), &WC_BUTTON, kCheck, "Sequential Read", 90, 70, 140, 22},
    {TestCheckBox(TestDisketteRandom), &WC_BUTTON, kCheck, "Random Access Read/Write", 90, 40, 270, 22},
    {kNoId, &WC_STATIC, kGroup, "Diskette:", 300, 63, 80, 50},
    {IdDisketteDrive, &WC_SPINBUTTON, SPBS_MASTER | SPBS_READONLY | SPBS_JUSTLEFT, "", 320, 70, 40, 82},
    {kNoId, &WC_STATIC, kGroup, "Disk Tests", 30, 150, 400, 110},
};

const ControlSpec kVideoPage[] = {
    {kNoId, &WC_STATIC, kGroup, "Video Tests", 10, 25, 515, 295},
    {IdAllVideoTests, &WC_BUTTON, kCheck, "All Video Tests", 40, 230, 255, 22},
    {TestCheckBox(TestMetafile), &WC_BUTTON, kCheck, "Metafile Display", 70, 190, 255, 22},
    {TestCheckBox(TestBitBlt), &WC_BUTTON, kCheck, "Bitmap Bit-Block Transfer (BitBlt)", 70, 160, 260, 22},
    {TestCheckBox(TestBitmapScale), &WC_BUTTON, kCheck, "Bitmap Scaling", 70, 130, 255, 22},
    {TestCheckBox(TestTextDisplay), &WC_BUTTON, kCheck, "Text Display", 70, 100, 255, 22},
    {TestCheckBox(TestHanoi), &WC_BUTTON, kCheck, "Towers of Hanoi", 100, 50, 125, 22},
    {kNoId, &WC_STATIC, kGroup, "Number", 250, 40, 70, 44},
    {IdHanoiNumber, &WC_ENTRYFIELD, kEntry, "", 260, 47, 45, 18, kHanoiDigits},
    {kNoId, &WC_STATIC, kGroup, "Size", 340, 40, 70, 44},
    {IdHanoiSize, &WC_ENTRYFIELD, kEntry, "", 350, 47, 45, 18, kHanoiDigits},
    {TestCheckBox(TestSimpleVectors), &WC_BUTTON, kCheck, "Simple Vectors", 350, 160, 140, 22},
    {TestCheckBox(TestComplexVectors), &WC_BUTTON, kCheck, "Complex Vectors", 350, 130, 140, 22},
    {TestCheckBox(TestFilledVectors), &WC_BUTTON, kCheck, "Filled Vectors", 350, 100, 140, 22},
};

const ControlSpec kApplsPage[] = {
    {kNoId, &WC_STATIC, kGroup, "Application Oriented Tests", 30, 31, 340, 235},
    {TestCheckBox(TestAppLoad), &WC_BUTTON, kCheck, "Application load", 90, 190, 255, 22},
    {TestCheckBox(TestExcel), &WC_BUTTON, kCheck, "Microsoft Excel (r)", 90, 160, 255, 22},
    {IdExcelPath, &WC_ENTRYFIELD, kScrollEntry, "", 105, 130, 150, 18, kPathCharacters},
    {TestCheckBox(TestDeScribe), &WC_BUTTON, kCheck, "DeScribe Word Processor (r)", 90, 100, 255, 22},
    {IdDeScribePath, &WC_ENTRYFIELD, kScrollEntry, "", 105, 70, 150, 18, kPathCharacters},
};

// Three pairs of the same shape, 80 units apart. The parameter field is set in by 20 units under
// its command: it runs from 130 to 470 and so still ends inside the group box, which reaches from
// 90 to 490.
const ControlSpec kUserPage[] = {
    {kNoId, &WC_STATIC, kGroup, "User Defined Tests", 10, 25, 515, 295},
    {TestCheckBox(TestUser), &WC_BUTTON, kCheck, "User Test", 50, 275, 355, 22},
    {kNoId, &WC_STATIC, kGroup, "Setup command/parameters", 90, 190, 400, 80},
    {IdUserSetupCommand, &WC_ENTRYFIELD, kScrollEntry, "", 110, 230, 340, 18, kPathCharacters},
    {IdUserSetupParameters, &WC_ENTRYFIELD, kScrollEntry, "", 130, 200, 340, 18, kPathCharacters},
    {kNoId, &WC_STATIC, kGroup, "Timed command/parameters", 90, 110, 400, 80},
    {IdUserTimedCommand, &WC_ENTRYFIELD, kScrollEntry, "", 110, 150, 340, 18, kPathCharacters},
    {IdUserTimedParameters, &WC_ENTRYFIELD, kScrollEntry, "", 130, 120, 340, 18, kPathCharacters},
    {kNoId, &WC_STATIC, kGroup, "Cleanup command/parameters", 90, 30, 400, 80},
    {IdUserCleanupCommand, &WC_ENTRYFIELD, kScrollEntry, "", 110, 70, 340, 18, kPathCharacters},
    {IdUserCleanupParameters, &WC_ENTRYFIELD, kScrollEntry, "", 130, 40, 340, 18, kPathCharacters},
};

// Three exclusive groups sit on this page, each opened by a kFirstRadio row, so the order of the
// radio rows decides which buttons exclude each other. The spin lists take their counts from
// std::size and follow a change in the arrays.
const ControlSpec kOptionsPage[] = {
    {kNoId, &WC_STATIC, kGroup, "Options", 10, 31, 540, 280},
    {kNoId, &WC_STATIC, kGroup, "Pause (in seconds)", 30, 230, 150, 50},
    {IdPause, &WC_SPINBUTTON, SPBS_MASTER | SPBS_JUSTRIGHT, "", 40, 240, 100, 82, 0, kPauseList,
     static_cast<int>(std::size(kPauseList))},
    {kNoId, &WC_STATIC, kGroup, "Repeat (Number of times to execute tests)", 200, 230, 290, 50},
    {IdRepeat, &WC_SPINBUTTON, SPBS_MASTER | SPBS_NUMERICONLY | SPBS_JUSTRIGHT, "", 210, 240, 100, 82, 0,
     kRepeatList, static_cast<int>(std::size(kRepeatList))},
    {kNoId, &WC_STATIC, kGroup, "After tests complete", 30, 130, 220, 75},
    {IdKeepSelected, &WC_BUTTON, kFirstRadio, "Keep Tests Selected", 70, 160, 170, 22},
    {IdDeselect, &WC_BUTTON, kRadio, "Deselect All Tests", 70, 140, 170, 22},
    {kNoId, &WC_STATIC, kGroup, "System Disk Cache (Disk Tests)", 30, 40, 220, 75},
    {IdUseCache, &WC_BUTTON, kFirstRadio, "Use", 70, 70, 170, 22},
    {IdBypassCache, &WC_BUTTON, kRadio, "Bypass", 70, 50, 170, 22},
    {kNoId, &WC_STATIC, kGroup, "Graphics Window Size (Video Tests)", 280, 40, 250, 115},
    {IdGraphicsFixed, &WC_BUTTON, kFirstRadio, "Fixed Size", 320, 110, 200, 22},
    {IdGraphicsProportional, &WC_BUTTON, kRadio, "Display Proportional", 320, 90, 200, 22},
    {IdGraphicsSemiProportional, &WC_BUTTON, kRadio, "Semi-Proportional", 320, 70, 200, 22},
    {IdGraphicsFullScreen, &WC_BUTTON, kRadio, "Full Screen", 320, 50, 200, 22},
};

const ControlSpec kLoggingPage[] = {
    {kNoId, &WC_STATIC, kGroup, "Logging Options", 10, 1, 450, 310},
    {kNoId, &WC_STATIC, kGroup, "Output Message Types", 50, 170, 280, 110},
    {IdOutputResults, &WC_BUTTON, kCheck, "Results", 70, 240, 255, 22},
    {IdOutputErrors, &WC_BUTTON, kCheck, "Errors", 70, 220, 255, 22},
    {IdOutputInformation, &WC_BUTTON, kCheck, "Informational", 70, 200, 255, 22},
    {IdOutputHeader, &WC_BUTTON, kCheck, "Header (Date, Title, Versions)", 70, 180, 255, 22},
    {kNoId, &WC_STATIC, kGroup, "Log File Option", 50, 65, 280, 90},
    {IdLogAppend, &WC_BUTTON, kFirstRadio, "Append to Log file", 70, 115, 255, 22},
    {IdLogWriteOver, &WC_BUTTON, kRadio, "Write over Log file", 70, 95, 255, 22},
    {IdLogOff, &WC_BUTTON, kRadio, "Don't write to Log file", 70, 75, 255, 22},
    {kNoId, &WC_STATIC, kGroup, "Current Log File:", 20, 5, 430, 45},
    {IdLogFileText, &WC_STATIC, kText, "", 40, 10, 250, 22},
    {CmdChangeLogFile, &WC_BUTTON, kPush, "Change...", 340, 7, 100, 28},
};

// The editor lacks MLS_READONLY, unlike the two result fields, so the user can change its text.
// Save, Save As and Cancel are created enabled; DeferredStartup disables them later.
const ControlSpec kMacroPage[] = {
    {kNoId, &WC_STATIC, kGroup, "Macro", 6, 108, 523, 210},
    {IdMacroEditor, &WC_MLE, MLS_BORDER | MLS_HSCROLL | MLS_VSCROLL, "", 13, 110, 510, 190},
    {kNoId, &WC_STATIC, kGroup, "Return Code/Result String", 8, 55, 190, 52},
    {IdReturnCode, &WC_MLE, kReadOnlyMle, "", 13, 65, 65, 25},
    {IdResultString, &WC_MLE, kReadOnlyMle, "", 83, 65, 110, 25},
    {CmdStartMacro, &WC_BUTTON, kPush, "Start Selected Macro", 213, 65, 160, 35},
    {CmdMacroSave, &WC_BUTTON, kPush, "Save", 403, 87, 120, 20},
    {CmdMacroSaveAs, &WC_BUTTON, kPush, "Save As...", 403, 66, 120, 20},
    {CmdMacroCancel, &WC_BUTTON, kPush, "Cancel", 403, 45, 120, 20},
    {kNoId, &WC_STATIC, kGroup, "Currently selected macro:", 23, 5, 430, 45},
    {IdMacroFileText, &WC_STATIC, kText, "", 43, 10, 250, 22},
    {CmdMacroSelect, &WC_BUTTON, kPush, "Select...", 343, 7, 100, 28},
};

struct PageSpec {
    const char* tab;
    const ControlSpec* controls;
    int count;
};
// The index of a row is the page number used for PageIds, PageWindows and HelpButton, so the order
// must agree with PageResults, PageMacro and the other page constants. A row too many would not
// compile, but a missing one would, leaving a null tab text and an empty page at the end.
const PageSpec kPages[kPageCount] = {
    {"Results", kResultsPage, static_cast<int>(std::size(kResultsPage))},
    {"CPU", kCpuPage, static_cast<int>(std::size(kCpuPage))},
    {"Disks", kDisksPage, static_cast<int>(std::size(kDisksPage))},
    {"Video", kVideoPage, static_cast<int>(std::size(kVideoPage))},
    {"Appls.", kApplsPage, static_cast<int>(std::size(kApplsPage))},
    {"User", kUserPage, static_cast<int>(std::size(kUserPage))},
    {"Options", kOptionsPage, static_cast<int>(std::size(kOptionsPage))},
    {"Logging", kLoggingPage, static_cast<int>(std::size(kLoggingPage))},
    {"Macro", kMacroPage, static_cast<int>(std::size(kMacroPage))},
};

// One specification serves all the pages; its id 0 is not used, since BuildNotebook passes
// HelpButton(page) instead. BS_NOPOINTERFOCUS leaves the focus on the control in use when the
// button is clicked.
const ControlSpec kHelpButton = {0,  &WC_BUTTON, BS_PUSHBUTTON | BS_HELP | BS_NOPOINTERFOCUS, "Help", 472, 1,
                                 70, 20};

// They stay 1 until BuildNotebook asks for the screen's factors, so a ScaleRect call before that
// would work with a factor of 1.
float ScaleXf = 1.0f, ScaleYf = 1.0f;

int Scaled(int units, float scale) {
    return ScaledUnits(units, scale);
}

// The id is a parameter of its own, apart from spec.id, so that kHelpButton can be created once
// per page under different ids. A control that could not be created comes back as null and is sent
// no messages.
HWND CreateControl(HWND page, const ControlSpec& spec, uint16_t id) {
    int x, y, w, h;
    ScaleRect(spec.x, spec.y, spec.w, spec.h, &x, &y, &w, &h);
    // The page is both parent and owner, so the control's notifications go to the page window and
    // from there into MainWindowProc.
    HWND control = CreateWindow(page, *spec.cls, spec.text, WS_VISIBLE | spec.style, x, y, w, h, page, id);
    if (control && spec.textLimit > 0)
        SendMsg(control, EM_SETTEXTLIMIT, spec.textLimit, 0);
    if (control && spec.list)
        SendMsg(control, SPBM_SETARRAY, reinterpret_cast<MParam>(spec.list), spec.listCount);
    return control;
}
} // namespace

// Position and size are truncated separately, so a scaled right or top edge can fall a pixel
// short. At a factor of 1.5, x = 13 and w = 65 become 19 and 97, ending at 116, while the edge at
// 78 units would scale to 117.
void ScaleRect(int x, int y, int w, int h, int* sx, int* sy, int* sw, int* sh) {
    *sx = Scaled(x, ScaleXf);
    *sy = Scaled(y, ScaleYf);
    *sw = Scaled(w, ScaleXf);
    *sh = Scaled(h, ScaleYf);
}

// MainClient must exist, as the notebook is made its child. The order inside is fixed too: the
// scale factors come before the first rectangle, and the pages with their controls before the
// lookups by id and the pane's font.
void BuildNotebook() {
    if (!RegisterClass(kPageClass, MainWindowProc, 0)) {
        ShowErrorMessage("Error starting up Kestrelon");
        std::exit(1);
    }
    // Must come before the first ScaleRect call, or the notebook would be laid out at factor 1.
    // ScaleX and ScaleY get the same values for code that cannot reach this file's own pair.
    ScaleXf = ScreenScaleX();
    ScaleYf = ScreenScaleY();
    ScaleX = ScaleXf;
    ScaleY = ScaleYf;

    int x, y, w, h;
    ScaleRect(kNotebookX, kNotebookY, kNotebookWidth, kNotebookHeight, &x, &y, &w, &h);
    Notebook = CreateWindow(MainClient, WC_NOTEBOOK, "",
                            WS_VISIBLE | BKS_ROUNDEDTABS | BKS_SPIRALBIND | BKS_STATUSTEXTRIGHT, x, y, w, h,
                            MainClient, kNotebookId);
    SendMsg(Notebook, BKM_SETNOTEBOOKCOLORS, SYSCLR_DIALOGBACKGROUND, BKA_BACKGROUNDPAGECOLORINDEX);
    // The pages are inserted with BKA_MINOR, so the minor tab size is the one that counts. At a
    // factor of 1.5 the tabs are 90 by 52 pixels (52.5 truncated); the page buttons below stay at
    // 15 by 15 whatever the factor.
    SendMsg(Notebook, BKM_SETDIMENSIONS, MakeParam(Scaled(60, ScaleXf), Scaled(35, ScaleYf)), BKA_MINORTAB);
    SendMsg(Notebook, BKM_SETDIMENSIONS, MakeParam(15, 15), BKA_PAGEBUTTON);

    for (int page = 0; page < kPageCount; ++page) {
        const PageSpec& spec = kPages[page];
        // BKA_LAST appends, so the tabs follow the order of kPages. BKA_STATUSTEXTON gives the
        // page the status line that UpdateProgressLine later writes to on the Results page. The
        // returned id, not the index, addresses the page in the notebook messages that follow.
        PageIds[page] = static_cast<uint32_t>(
            SendMsg(Notebook, BKM_INSERTPAGE, 0, MakeParam(BKA_MINOR | BKA_STATUSTEXTON, BKA_LAST)));
        SendMsg(Notebook, BKM_SETTABTEXT, PageIds[page], reinterpret_cast<MParam>(spec.tab));
        ScaleRect(0, 0, 600, 400, &x, &y, &w, &h);
        // Created without WS_VISIBLE, since the notebook shows the window of the page that is on
        // top. The page windows all have id 0 and are reached through PageWindows.
        PageWindows[page] = CreateWindow(Notebook, kPageClass, "", 0, x, y, w, h, Notebook, 0);
        SendMsg(Notebook, BKM_SETPAGEWINDOWHWND, PageIds[page], reinterpret_cast<MParam>(PageWindows[page]));
        for (int row = 0; row < spec.count; ++row) {
            HWND control = CreateControl(PageWindows[page], spec.controls[row], spec.controls[row].id);
            if (page == PageResults && row == kResultsPaneRow)
                ResultsPane = control;
            if (page == PageResults && row == kStatusRow)
                StatusIndicator = control;
        }
    }
    ScoreDisplays[0] = WindowFromID(PageWindows[PageResults], IdCpuScore);
    ScoreDisplays[1] = WindowFromID(PageWindows[PageResults], IdCompositeScore);
    MacroEditor = WindowFromID(PageWindows[PageMacro], IdMacroEditor);

    // Help buttons are kept out of the tables, so they do not disturb the row numbers tested
    // above.
    for (int page = 0; page < kPageCount; ++page)
        CreateControl(PageWindows[page], kHelpButton, HelpButton(page));

    SetPresParam(Notebook, PP_BACKGROUNDCOLORINDEX, SYSCLR_DIALOGBACKGROUND);
    // Point size, a dot and the face name. This has to follow the page loop, which stores the
    // handle in ResultsPane.
    SetPresParamText(ResultsPane, PP_FONTNAMESIZE, "10.Helv");
}
