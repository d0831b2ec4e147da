// The macro checks' fixture: the real Kestrelon main window on the offscreen platform, macros
// written to real files and run by the real REXX interpreter on the real macro thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "macro/macro.h"
#include "tests/common/engine_state.h"
#include "ui/ui.h"

namespace macrocheck {

struct MacroOutcome {
    std::string rc;     // the text of field IdReturnCode
    std::string result; // the text of field IdResultString
    bool ended = false; // false when the macro did not end in time
};

// The check's own directory of files (macros, saved files), created at start.
const std::string& WorkDir();
// WriteFile: a file of the work directory with exactly these bytes; its absolute path.
std::string WriteMacro(const std::string& name, const std::string& text);
std::string ReadWholeFile(const std::string& path);
// Serve the main thread until pred() holds or the time-out passes.
bool ServeUntil(const std::function<bool()>& pred, int timeoutMs = 20000);
// Start the macro file as command CmdStartMacro does and serve the main thread until it has ended.
MacroOutcome RunMacroFile(const std::string& path, int timeoutMs = 30000);
// The same for a macro text written to a file first.
MacroOutcome RunMacro(const std::string& text, int timeoutMs = 30000);
// Send a command to the main window as the menu would.
void Command(uint16_t command);
// Texts of controls.
std::string FieldText(int page, uint16_t id); // a multi-line field, plain line feeds
using checks::PaneText;                       // the Results pane, plain line feeds
std::string SpinText(int page, uint16_t id);
std::string EntryText(int page, uint16_t id);
bool Checked(int page, uint16_t id);
bool Enabled(int page, uint16_t id);
bool MenuItemEnabled(uint16_t item);
int TopPage();
// The checks' usual dialog handler: every box is answered at once with OK and recorded, every
// file dialog is cancelled.
void InstallDefaultDialogs();
std::vector<std::string>& Boxes();
// Quiet defaults between checks: nothing selected, no pause, repeat 1, empty pane, no halt.
void ResetProgram();

} // namespace macrocheck
