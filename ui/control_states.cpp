// The idle and busy states of the run buttons and menu items. Main thread only.
#include "macro/macro.h"
#include "ui/ui.h"
#include "ui/ui_private.h"

// Switches the run controls between idle and busy, with the halt command always opposite to the
// start commands. Buttons and menu items are set separately and must stay in step.
void SetControlsIdle() {
    for (uint16_t id : {CmdStartSelected, CmdPrintResults, CmdClearResults, CmdStartComposite, CmdStartCpu})
        EnableControl(PageResults, id, true);
    EnableControl(PageResults, CmdHaltTests, false);
    for (uint16_t item : {CmdStartSelected, CmdStartComposite, CmdStartCpu, CmdFitCounts})
        SetMenuItemEnabled(item, true);
    SetMenuItemEnabled(CmdHaltTests, false);
    // A running macro keeps its start command disabled even when a test within it finishes, so a
    // second macro can't be started from here.
    if (MacroThreadId.load() == 0) {
        EnableControl(PageResults, CmdStartMacro, true);
        EnableControl(PageMacro, CmdStartMacro, true);
        SetMenuItemEnabled(CmdStartMacro, true);
    }
}

// Disables the macro start unconditionally; only SetControlsIdle checks for a macro thread.
void SetControlsBusy() {
    for (uint16_t id :
         {CmdStartSelected, CmdPrintResults, CmdClearResults, CmdStartComposite, CmdStartCpu, CmdStartMacro})
        EnableControl(PageResults, id, false);
    EnableControl(PageMacro, CmdStartMacro, false);
    EnableControl(PageResults, CmdHaltTests, true);
    for (uint16_t item : {CmdStartSelected, CmdStartComposite, CmdStartCpu, CmdStartMacro, CmdFitCounts})
        SetMenuItemEnabled(item, false);
    SetMenuItemEnabled(CmdHaltTests, true);
}
