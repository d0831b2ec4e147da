// MainWindowProc: the one window procedure of the main client and the nine page windows, with
// the whole command table, the group check boxes, the Edit menu's focus tracking, the end of a
// run and closing.
//
// Invariants: runs only on the main thread. The All*Checked flags and MenuHasFocus are written
// only here; the Selected flags are written here and by the macro functions.
#include <cstdlib>

#include "engine/engine.h"
#include "macro/macro.h"
#include "runner/tests.h"
#include "settings/settings.h"
#include "ui/ui.h"
#include "ui/ui_private.h"

using namespace pf;

void (*OpenHistoryHook)() = nullptr;

namespace {
int FirstCreate = 1;
int MenuHasFocus = 0;
int AllCpuChecked = 0, AllDisksChecked = 0, AllVideoChecked = 0;

// A group check box: it stands for every test check box of its page.
struct GroupCheckBox {
    uint16_t id;
    int page;
    int* checked;
};
const GroupCheckBox kGroupCheckBoxes[] = {
    {IdAllCpuTests, PageCpu, &AllCpuChecked},
    {IdAllDiskTests, PageDisks, &AllDisksChecked},
    {IdAllVideoTests, PageVideo, &AllVideoChecked},
};

// Everything the commands need to ask the notebook.
int TopPage() {
    uint32_t top = static_cast<uint32_t>(SendMsg(Notebook, BKM_QUERYPAGEID, 0, BKA_TOP));
    for (int page = 0; page < kPageCount; ++page)
        if (PageIds[page] == top)
            return page;
    return -1;
}

void TurnToPage(int page) {
    if (page >= 0 && page < kPageCount)
        SendMsg(Notebook, BKM_TURNTOPAGE, PageIds[page], 0);
}

void SetEditItems(bool enabled) {
    for (uint16_t item : {CmdCut, CmdPaste, CmdClear})
        SetMenuItemEnabled(item, enabled);
}

// After the macro file has been saved, reloaded or cancelled: the editor is unchanged again.
void ResetEditorState() {
    for (uint16_t id : {CmdMacroSaveAs, CmdMacroSave, CmdMacroCancel})
        EnableControl(PageMacro, id, false);
    SendMsg(MacroEditor, MLM_SETBACKCOLOR, SYSCLR_ENTRYFIELD, 0);
    if (MacroThreadId.load() == 0) {
        EnableControl(PageResults, CmdStartMacro, true);
        EnableControl(PageMacro, CmdStartMacro, true);
        SetMenuItemEnabled(CmdStartMacro, true);
    }
}

// The first change of the macro text since it was loaded or saved.
void MacroTextChanged() {
    if (IsWindowEnabled(WindowFromID(PageWindows[PageMacro], CmdMacroSave)))
        return;
    SendMsg(MacroEditor, MLM_SETBACKCOLOR, SYSCLR_WINDOW, 0);
    for (uint16_t id : {CmdMacroSaveAs, CmdMacroSave, CmdMacroCancel})
        EnableControl(PageMacro, id, true);
    EnableControl(PageResults, CmdStartMacro, false);
    EnableControl(PageMacro, CmdStartMacro, false);
    SetMenuItemEnabled(CmdStartMacro, false);
}

// Whether the editor's text may be replaced: it has no unsaved changes, or the user gives them up.
bool DiscardMacroChanges() {
    if (!IsWindowEnabled(WindowFromID(PageWindows[PageMacro], CmdMacroSave)))
        return true;
    return MessageBox(DesktopWindow(), MainFrame, "Discard the changes to the macro?", "Kestrelon", 0,
                      MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE) == MBID_YES;
}

void ToggleTestGroup(const GroupCheckBox& group) {
    int check = *group.checked ? 0 : 1;
    for (const TestDescription& test : kTests) {
        if (test.page != group.page || test.checkBox == 0)
            continue;
        SendDlgItemMsg(PageWindows[group.page], test.checkBox, BM_SETCHECK, check, 0);
        RunOptions.Selected[test.id].store(check);
    }
    *group.checked = check;
}

// The macro thread records its own identity before its macro can end, so a macro that ends at
// once cannot leave a stale identity behind. The semaphore lives as long as the program: the
// thread may still be inside its post when the main thread has already seen it.
EventSem* MacroStarted = nullptr;

void MacroThreadStart(void*) {
    MacroThreadId.store(CurrentThreadId());
    PostEventSem(MacroStarted);
    MacroThread(nullptr);
}

void StartMacro() {
    if (MacroThreadId.load() != 0)
        return;
    SetControlsBusy();
    if (!MacroStarted)
        CreateEventSem(&MacroStarted);
    ResetEventSem(MacroStarted);
    // The interpreter ends the process itself when it runs out of memory; that end must not
    // meet the destructors of what the other threads still use.
    EndAtOnceOnExitFromAnotherThread();
    ThreadId tid = 0;
    if (StartThread(MacroThreadStart, nullptr, 8192, &tid) == NO_ERROR) {
        WaitEventSem(MacroStarted, kWaitForever);
        return;
    }
    SetControlsIdle(); // no macro thread: nothing will end the busy state
    // An unattended run would wait for ever for the macro that cannot run.
    if (UnattendedRun())
        EndForShortage("not enough memory to start a thread");
}

void StartRun() {
    SetStatusText("Starting", CLR_BLUE);
    SetControlsBusy();
    if (TopPage() != PageResults)
        TurnToPage(PageResults);
    ReadControls();
    PostEventSem(RunEvent);
}

// The text areas are emptied whole, whatever their length.
constexpr MParam kAllText = 0x7FFFFFFF;

MResult Command(HWND window, MParam p1, MParam p2) {
    uint16_t command = LowWord(p1);
    switch (command) {
    case CmdPageResults:
    case CmdPageCpu:
    case CmdPageDisks:
    case CmdPageVideo:
    case CmdPageAppls:
    case CmdPageUser:
    case CmdPageOptions:
    case CmdPageLogging:
    case CmdPageMacro:
        TurnToPage(command - CmdPageResults);
        return 0;
    case CmdNextPage: {
        int top = TopPage();
        if (top >= 0 && top < kPageCount - 1)
            TurnToPage(top + 1);
        return 0;
    }
    case CmdPreviousPage: {
        int top = TopPage();
        if (top > 0)
            TurnToPage(top - 1);
        return 0;
    }
    case CmdContextHelp:
        ContextHelp(MenuHasFocus != 0);
        return 0;
    case CmdStartSelected:
        StartRun();
        return 0;
    case CmdStartCpu:
    case CmdStartComposite:
        RunOptions.Selected[command == CmdStartCpu ? TestCpuComposite : TestFullComposite].store(1);
        SendMsg(window, WM_COMMAND, MakeParam(CmdStartSelected, 0), MakeParam(CMDSRC_OTHER, 0));
        return 0;
    case CmdClearResults:
        RunState.ResultsCharCount.store(0);
        SendMsg(ResultsPane, MLM_DELETE, 0, kAllText);
        ReadControls();
        WriteLogHeader();
        return 0;
    case CmdHaltTests:
        // Halting means something only while a run is under way (Halt Tests is enabled then); a
        // halt asked for while idle would otherwise skip the whole of the next run.
        if (!IsWindowEnabled(WindowFromID(PageWindows[PageResults], CmdHaltTests)))
            return 0;
        SetStatusText("Halting", CLR_RED);
        RunState.HaltRequested.store(1);
        return 0;
    case CmdPrintResults:
        SetControlsBusy();
        PrintResults();
        SetControlsIdle();
        return 0;
    case CmdChangeLogFile:
        ChooseFile(RunOptions.LogFileName, "*.log", "Change Kestrelon Log File Name");
        return 0;
    case CmdStartMacro:
        StartMacro();
        return 0;
    case CmdMacroSaveAs:
        if (ChooseFile(MacroFileName, "*.ksm", "Save Kestrelon Macro As") != 0)
            return 0;
        SaveMacroFile();
        LoadMacroFile();
        ResetEditorState();
        return 0;
    case CmdMacroSave:
        SaveMacroFile();
        LoadMacroFile();
        ResetEditorState();
        return 0;
    case CmdMacroSelect:
        // The editor's text stays until another file has been chosen: unsaved changes are given up
        // only when the user says so, and a cancelled dialog changes nothing.
        if (!DiscardMacroChanges() || ChooseFile(MacroFileName, "*.ksm", "Select Kestrelon Macro") != 0)
            return 0;
        SendMsg(MacroEditor, MLM_DELETE, 0, kAllText);
        LoadMacroFile();
        ResetEditorState();
        SendMsg(MacroEditor, MLM_SETFIRSTCHAR, 0, 0);
        return 0;
    case CmdMacroCancel:
        SendMsg(MacroEditor, MLM_DELETE, 0, kAllText);
        SendMsg(MacroEditor, MLM_SETSEL, 0, 0);
        LoadMacroFile();
        ResetEditorState();
        SendMsg(MacroEditor, MLM_SETFIRSTCHAR, 0, 0);
        return 0;
    case CmdSaveOptions:
        SaveSettings();
        return 0;
    case CmdRevertToSaved:
        LoadSettings();
        SetPinnedProcessor(RunTuning.PinProcessor.load());
        ShowSettings();
        return 0;
    case CmdRevertToDefaults:
        SetDefaults();
        ShowSettings();
        return 0;
    case CmdFitCounts:
        FitCountsCommand();
        return 0;
    case CmdOneProcessor:
        TogglePinning();
        return 0;
    case CmdCut:
        SendMsg(QueryFocus(), MLM_CUT, 0, 0);
        return 0;
    case CmdCopy:
        SendMsg(QueryFocus(), MLM_COPY, 0, 0);
        return 0;
    case CmdPaste:
        SendMsg(QueryFocus(), MLM_PASTE, 0, 0);
        return 0;
    case CmdClear:
        SendMsg(QueryFocus(), MLM_CLEAR, 0, 0);
        return 0;
    case CmdHistory:
        if (OpenHistoryHook)
            OpenHistoryHook();
        return 0;
    case CmdHelpIndex:
        ShowHelpIndex();
        return 0;
    case CmdGeneralHelp:
        ShowGeneralHelp();
        return 0;
    case CmdUsingHelp:
        ShowUsingHelp();
        return 0;
    case CmdProductInfo:
        ShowProductInfo(MainFrame);
        return 0;
    default:
        return DefWindowProc(window, WM_COMMAND, p1, p2);
    }
}

void Control(uint16_t id, uint16_t code) {
    if (id >= TestCheckBox(0) && id < TestCheckBox(kTestCount)) {
        std::atomic<int32_t>& selected = RunOptions.Selected[TestOfCheckBox(id)];
        selected.store(selected.load() == 0 ? 1 : 0);
    }
    switch (id) {
    case kNotebookId:
        if (code == BKN_PAGESELECTED)
            FocusFirstControl(TopPage());
        break;
    case IdAllCpuTests:
    case IdAllDiskTests:
    case IdAllVideoTests:
        ToggleTestGroup(kGroupCheckBoxes[id - IdAllCpuTests]);
        break;
    case IdMacroEditor:
        if (code == MLN_CHANGE)
            MacroTextChanged();
        break;
    default:
        break;
    }
}

void FinishRun() {
    SetStatusText("Idle", CLR_BLUE);
    RunOptions.Selected[TestCpuComposite].store(0);
    RunOptions.Selected[TestFullComposite].store(0);
    if (RunOptions.Deselect) {
        for (const GroupCheckBox& group : kGroupCheckBoxes) {
            *group.checked = 0;
            SendDlgItemMsg(PageWindows[group.page], group.id, BM_SETCHECK, 0, 0);
        }
        for (const TestDescription& test : kTests) {
            if (test.checkBox != 0)
                SendDlgItemMsg(PageWindows[test.page], test.checkBox, BM_SETCHECK, 0, 0);
            RunOptions.Selected[test.id].store(0);
        }
    }
    if (MacroThreadId.load() != 0)
        MacroRunFinished();
    else
        RunState.HaltRequested.store(0);
    if (RunState.ShutdownRequested.load())
        RunState.HaltRequested.store(1);
    SetControlsIdle();
}

void FirstCreateWork() {
    FirstCreate = 0;
    RunState.HaltRequested.store(0);
    RunState.HanoiActive.store(0);
    AllCpuChecked = AllDisksChecked = AllVideoChecked = 0;
    RunState.CompositeActive.store(0);
    RunState.ResultsCharCount.store(0);
    MacroThreadId.store(0);
    RunState.DebugOutput.store(ScanEnv("KSDB10", nullptr) == NO_ERROR ? 1 : 0);
    for (int test = 0; test < kTestCount; ++test)
        RunOptions.Selected[test].store(0);
}

// Closing ends a run at once: the test under way sees the halt and the runner the shutdown, so
// the program ends within a fraction of a second instead of after the test.
void Close(HWND window) {
    SetStatusText(kClosingStatus, CLR_RED);
    RunState.HaltRequested.store(1);
    RunState.ShutdownRequested.store(1);
    ReadControls();
    FlushResultsToLog();
    SetStatusText(kClosingStatus, CLR_RED);
    PostMsg(window, WM_QUIT, 0, 0);
}
} // namespace

void SetMenuItemEnabled(uint16_t item, bool enabled) {
    HWND menu = QueryWindow(MainFrame, QW_MENU);
    if (menu)
        SendMsg(menu, MM_SETITEMATTR, MakeParam(item, 1),
                MakeParam(MIA_DISABLED, enabled ? 0 : MIA_DISABLED));
}

void EnableControl(int page, uint16_t id, bool enabled) {
    if (page >= 0 && page < kPageCount)
        EnableWindow(WindowFromID(PageWindows[page], id), enabled);
}

MResult MainWindowProc(HWND window, uint32_t message, MParam p1, MParam p2) {
    switch (message) {
    case WM_CREATE:
        if (FirstCreate)
            FirstCreateWork();
        return 0;
    case WM_PAINT:
        // NOTE: the layer paints the dialog-background colour of the client and the pages itself;
        // the procedure only completes the start-up on the first paint.
        if (!StartupComplete())
            DeferredStartup();
        return 0;
    case WM_COMMAND:
        return Command(window, p1, p2);
    case WM_CONTROL:
        Control(LowWord(p1), HighWord(p1));
        return 0;
    case WM_HELP: {
        uint16_t id = LowWord(p1);
        if (id >= kHelpButtonBase && id < kHelpButtonBase + kPageCount)
            ShowHelpPanel(id);
        return 0;
    }
    case WM_CHAR:
        return NavigateByKey(static_cast<uint32_t>(p1), HighWord(p2));
    case WM_FOCUSCHANGE: {
        HWND other = reinterpret_cast<HWND>(p1);
        bool gaining = LowWord(p2) != 0;
        MenuHasFocus = 0;
        if (other && other == QueryWindow(MainFrame, QW_MENU)) {
            MenuHasFocus = 1;
            return DefWindowProc(window, message, p1, p2);
        }
        if (!gaining) {
            if (other && other == MacroEditor) {
                SetEditItems(true);
                return 1;
            }
            SetEditItems(false);
        }
        return DefWindowProc(window, message, p1, p2);
    }
    case WM_CLOSE:
        Close(window);
        return 0;
    case WM_TIMER:
        if (p1 == kProgressTimerId)
            UpdateProgressLine();
        return 0;
    case RunFinished:
        FinishRun();
        UpdateProgressLine();
        return 0;
    case FitFinished:
        FitCountsFinished();
        return 0;
    default:
        return DefWindowProc(window, message, p1, p2);
    }
}
