// The macro interface: the macro thread, its REXX functions, the macro file on the Macro page,
// and unattended runs from the command line.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/win.h"

extern std::atomic<uint32_t> MacroThreadId; // 0 when no macro runs
extern pf::EventSem* MacroWaitEvent;
extern char MacroFileName[255];

// MacroThread: the macro thread's body (argument unused); started by command CmdStartMacro.
void MacroThread(void* unused);
// ChooseFile: the file dialog for a field of 255 bytes; 0 when a file was chosen, 1 otherwise.
int ChooseFile(char* field, const char* pattern, const char* title);
int LoadMacroFile();
int SaveMacroFile();
// Called by RunFinished handling when a macro runs (releases or stops the macro's wait).
void MacroRunFinished();

// Unattended runs. RequestUnattendedRun names the macro of "kestrelon --macro FILE" (quiet: none
// of the Results pane's text on standard output) before start-up. PrepareStart readies the
// interpreter and the unattended run before the application exists; it returns -1 to go on
// with start-up, or the exit status to end with at once.
void RequestUnattendedRun(const char* macroFile, bool quiet);
int PrepareStart();
// UnattendedRun: whether this is an unattended run (--macro FILE).
bool UnattendedRun();
// UnattendedStartupComplete: called once at the end of the deferred start-up.
void UnattendedStartupComplete();
// UnattendedExitStatus: what main returns: in an unattended run the macro's outcome (0 when the
// interpreter returned 0, else 1), otherwise status unchanged; 1 for a program that a macro's
// fault ended (its thread ran out of stack), from the window too.
int UnattendedExitStatus(int status);

// The options and selections of KS_SetOptions and KS_SelectTest from C++ (the command line).
// CheckOptionSetting: whether keyword takes values, stricter than a macro is held to (numbers
// in range, C-locale decimals, letters of existing drives); the problem in words when not.
bool CheckOptionSetting(const std::string& keyword, const std::vector<std::string>& values,
                        std::string* problem);
// ApplyOptionSetting: set the page controls as KS_SetOptions would (from a thread with a queue),
// or, with toControls false, the fields behind them as those controls would set them (a run
// without the window).
bool ApplyOptionSetting(const std::string& keyword, const std::vector<std::string>& values,
                        bool toControls = true);
// SelectTestForRun: check or clear a test's box and selection word, as KS_SelectTest would.
bool SelectTestForRun(int testId, bool selected);
