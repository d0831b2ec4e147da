// Keyboard navigation between the controls of a page: the program's own focus lists, walked on
// Tab, Backtab and the arrow keys, and the page that F1 asks help for.
//
// Invariants: FocusLists is filled once by the deferred start-up and only read afterwards; main
// thread only.
#include <iterator>

#include "engine/engine.h"
#include "resources/resources.h"
#include "ui/ui.h"
#include "ui/ui_private.h"

using namespace pf;

namespace {
constexpr int kMaxEntries = 12;

struct FocusList {
    int count = 0;
    HWND handles[kMaxEntries] = {};
    int tabStops[kMaxEntries] = {};
};
FocusList FocusLists[kPageCount];

struct FocusEntry {
    uint16_t id;
    int tabStop;
};
struct FocusTable {
    const FocusEntry* entries;
    int count;
};
constexpr int T = 1;
// R: a tab stop that starts a group of radio buttons (it and the entries without a tab stop after
// it); Tab and Backtab into the group land on its checked button.
constexpr int R = 2;
const FocusEntry kResults[] = {{CmdStartCpu, T},     {CmdStartComposite, T},      {CmdStartSelected, T},
                               {CmdStartMacro, 0},   {CmdHaltTests, 0},           {CmdClearResults, T},
                               {CmdPrintResults, 0}, {HelpButton(PageResults), T}};
const FocusEntry kCpu[] = {{IdAllCpuTests, T},
                           {TestCheckBox(TestFloatingPoint), T},
                           {TestCheckBox(TestInteger), 0},
                           {TestCheckBox(TestDataMovement), 0},
                           {TestCheckBox(TestMemoryAccess), 0},
                           {TestCheckBox(TestSieve), 0},
                           {IdSieveNumber, T},
                           {TestCheckBox(TestCycles), 0},
                           {TestCheckBox(TestDhrystone), 0},
                           {IdDhrystoneNumber, T},
                           {HelpButton(PageCpu), T}};
const FocusEntry kDisks[] = {{IdAllDiskTests, T},
                             {TestCheckBox(TestDiskWrite), 0},
                             {TestCheckBox(TestDiskRead), 0},
                             {TestCheckBox(TestDiskRandom), 0},
                             {IdDiskDrive, T},
                             {TestCheckBox(TestDisketteWrite), T},
                             {TestCheckBox(TestDisketteRead), 0},
                             {TestCheckBox(TestDisketteRandom), 0},
                             {IdDisketteDrive, T},
                             {HelpButton(PageDisks), T}};
const FocusEntry kVideo[] = {{IdAllVideoTests, T},
                             {TestCheckBox(TestMetafile), T},
                             {TestCheckBox(TestBitBlt), 0},
                             {TestCheckBox(TestBitmapScale), 0},
                             {TestCheckBox(TestTextDisplay), 0},
                             {TestCheckBox(TestSimpleVectors), 0},
                             {TestCheckBox(TestComplexVectors), 0},
                             {TestCheckBox(TestFilledVectors), 0},
                             {TestCheckBox(TestHanoi), 0},
                             {IdHanoiNumber, T},
                             {IdHanoiSize, T},
                             {HelpButton(PageVideo), T}};
const FocusEntry kAppls[] = {
    {TestCheckBox(TestAppLoad), T},  {TestCheckBox(TestExcel), 0}, {IdExcelPath, T},
    {TestCheckBox(TestDeScribe), 0}, {IdDeScribePath, T},          {HelpButton(PageAppls), T}};
const FocusEntry kUser[] = {{TestCheckBox(TestUser), T},  {IdUserSetupCommand, T},
                            {IdUserSetupParameters, T},   {IdUserTimedCommand, T},
                            {IdUserTimedParameters, T},   {IdUserCleanupCommand, T},
                            {IdUserCleanupParameters, T}, {HelpButton(PageUser), T}};
// The Graphics Window Size buttons are in the list, in the order they stand on the page, so the
// keyboard reaches them like every other group.
const FocusEntry kOptions[] = {{IdKeepSelected, R},
                               {IdDeselect, 0},
                               {IdUseCache, R},
                               {IdBypassCache, 0},
                               {IdGraphicsFixed, R},
                               {IdGraphicsProportional, 0},
                               {IdGraphicsSemiProportional, 0},
                               {IdGraphicsFullScreen, 0},
                               {IdPause, T},
                               {IdRepeat, T},
                               {HelpButton(PageOptions), T}};
const FocusEntry kLogging[] = {{IdOutputResults, T}, {IdOutputErrors, 0},   {IdOutputInformation, 0},
                               {IdOutputHeader, 0},  {IdLogAppend, R},      {IdLogWriteOver, 0},
                               {IdLogOff, 0},        {CmdChangeLogFile, T}, {HelpButton(PageLogging), T}};
const FocusEntry kMacro[] = {{IdMacroEditor, T},        {CmdStartMacro, T},  {CmdMacroSave, T},
                             {CmdMacroSaveAs, 0},       {CmdMacroCancel, 0}, {CmdMacroSelect, 0},
                             {HelpButton(PageMacro), T}};

#define KS_TABLE(t)                                                                                          \
    { t, static_cast<int>(std::size(t)) }
const FocusTable kFocusTables[kPageCount] = {
    KS_TABLE(kResults), KS_TABLE(kCpu),     KS_TABLE(kDisks),   KS_TABLE(kVideo), KS_TABLE(kAppls),
    KS_TABLE(kUser),    KS_TABLE(kOptions), KS_TABLE(kLogging), KS_TABLE(kMacro),
};
#undef KS_TABLE

// The entry that holds the focus window or its parent (the text field inside a spin button);
// the last match counts.
bool FindFocus(int* page, int* entry) {
    HWND focus = QueryFocus();
    if (!focus)
        return false;
    HWND parent = QueryWindow(focus, QW_PARENT);
    bool found = false;
    for (int p = 0; p < kPageCount; ++p)
        for (int e = 0; e < FocusLists[p].count; ++e) {
            HWND handle = FocusLists[p].handles[e];
            if (handle && (handle == focus || handle == parent)) {
                *page = p;
                *entry = e;
                found = true;
            }
        }
    return found;
}

// The entry that starts the group of entry e (the tab stop at or before it).
int GroupStart(const FocusList& list, int e) {
    while (e > 0 && !list.tabStops[e])
        --e;
    return e;
}

// Where Tab lands in the group that starts at entry head: the checked button of a radio group
// (the head when none is checked or the checked one is disabled), else the head.
int LandingInGroup(const FocusList& list, int head) {
    if (list.tabStops[head] != R)
        return head;
    for (int e = head; e < list.count && (e == head || !list.tabStops[e]); ++e)
        if (SendMsg(list.handles[e], BM_QUERYCHECK, 0, 0) != 0 && IsWindowEnabled(list.handles[e]))
            return e;
    return head;
}

int TopPageIndex() {
    uint32_t top = static_cast<uint32_t>(SendMsg(Notebook, BKM_QUERYPAGEID, 0, BKA_TOP));
    for (int page = 0; page < kPageCount; ++page)
        if (PageIds[page] == top)
            return page;
    return -1;
}
} // namespace

void BuildFocusLists() {
    for (int page = 0; page < kPageCount; ++page) {
        FocusList& list = FocusLists[page];
        list.count = kFocusTables[page].count;
        for (int e = 0; e < list.count; ++e) {
            list.handles[e] = WindowFromID(PageWindows[page], kFocusTables[page].entries[e].id);
            list.tabStops[e] = kFocusTables[page].entries[e].tabStop;
        }
    }
}

void FocusFirstControl(int page) {
    if (page >= 0 && page < kPageCount && FocusLists[page].count > 0)
        SetFocus(FocusLists[page].handles[0]);
}

int PageOfFocus() {
    int page = -1, entry = 0;
    return FindFocus(&page, &entry) ? page : -1;
}

MResult NavigateByKey(uint32_t flags, uint16_t virtualKey) {
    if (flags & KC_KEYUP)
        return 0;
    int page = -1, entry = 0;
    if (!FindFocus(&page, &entry)) {
        page = TopPageIndex();
        entry = 0;
        if (page < 0)
            return 1;
    }
    const FocusList& list = FocusLists[page];
    int n = list.count;
    if (n == 0)
        return 1;
    int direction = 0;
    bool tabStopsOnly = false;
    switch (virtualKey) {
    case VK_TAB:
        direction = 1;
        tabStopsOnly = true;
        break;
    case VK_BACKTAB:
        direction = -1;
        tabStopsOnly = true;
        break;
    case VK_LEFT:
    case VK_UP:
        direction = -1;
        break;
    case VK_RIGHT:
    case VK_DOWN:
        direction = 1;
        break;
    default:
        return 1;
    }
    // A disabled control cannot take the focus; the keys pass over it to the next one in the
    // list, so that a disabled button never stops the way through a page.
    int next = entry;
    for (int step = 1; step <= n; ++step) {
        int candidate = ((entry + direction * step) % n + n) % n;
        if (tabStopsOnly && !list.tabStops[candidate])
            continue;
        // Backtab from a radio button leaves its group rather than landing in it again.
        if (tabStopsOnly && list.tabStops[candidate] == R && candidate == GroupStart(list, entry))
            continue;
        if (!IsWindowEnabled(list.handles[candidate]))
            continue;
        next = tabStopsOnly ? LandingInGroup(list, candidate) : candidate;
        break;
    }
    SetFocus(list.handles[next]);
    return 0;
}

void ContextHelp(bool menuHasFocus) {
    if (menuHasFocus) {
        ShowHelpPanel(kMenuBarHelpPanel);
        return;
    }
    int page = PageOfFocus();
    // During a run the Results page's news is its progress line: F1 there explains it (its panel
    // leads on to the page's).
    if (page == PageResults && RunProgress.Active.load() != 0)
        ShowHelpPanel(HelpPanelProgressLine);
    else if (page >= 0)
        ShowHelpPanel(HelpButton(page));
    else
        ShowGeneralHelp();
}
