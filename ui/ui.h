// The user-interface shell: start-up and shutdown, the main window's procedure, the notebook, the
// control states, navigation, help, the dialogs and printing. All of it belongs to the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win.h"
#include "shell/ids.h"
#include "shell/shell.h"

pf::MResult MainWindowProc(pf::HWND window, uint32_t message, pf::MParam p1, pf::MParam p2);
void SetControlsIdle();
void SetControlsBusy();

// Start-up and shutdown. RunKestrelon is the whole program (main calls it). StartKestrelon runs
// the start-up up to the shown main window (0, or the exit status of a failed start-up);
// ShutdownKestrelon ends what it started once the message loop has ended.
int RunKestrelon(int argc, char** argv);
int StartKestrelon(int& argc, char** argv);
void ShutdownKestrelon();
// StartupComplete: true once the deferred start-up of the first paint has run.
bool StartupComplete();
// TerminationSignalNumber: the termination signal (SIGTERM, SIGINT, SIGHUP) that closed the main
// window, or 0.
int TerminationSignalNumber();

// The Results page's status line during a run (ui/progress_line.cpp): the main client's timer
// kProgressTimerId redraws it every kProgressIntervalMs.
constexpr uint16_t kProgressTimerId = 1;
constexpr uint32_t kProgressIntervalMs = 250;
void StartProgressLine();
void UpdateProgressLine();

// Counts fitted to this machine and runs bound to one processor (ui/tuning.cpp): the Options
// menu's commands CmdFitCounts and CmdOneProcessor, and the end of a fitting.
void FitCountsCommand();
// StartFitting: fit the counts and repetition factors of the tests (a bit per TestId; 0: every
// tunable test) to last at least targetSeconds each (ignored during a run);
// FitTargetAllowed: the targets the command takes (0.01 to 60 s).
void StartFitting(double targetSeconds, uint32_t tests = 0);
bool FitTargetAllowed(double seconds);
void FitCountsFinished();
void TogglePinning();
// SetPinnedProcessor: bind the runs to processor (-1: none) and show it in the Options menu.
void SetPinnedProcessor(int processor);

// The notebook (ui/notebook.cpp).
void BuildNotebook();
// ScaleRect: a rectangle of reference units scaled by the notebook's factors, truncated.
void ScaleRect(int x, int y, int w, int h, int* sx, int* sy, int* sw, int* sh);

// Keyboard navigation and help (ui/navigation.cpp, ui/help.cpp).
void BuildFocusLists();
pf::MResult NavigateByKey(uint32_t flags, uint16_t virtualKey);
int PageOfFocus(); // the page whose list holds the focus window, -1 when none
void ContextHelp(bool menuHasFocus);
void InitHelp();
void DestroyHelp();
void ShowHelpPanel(int panel);
void ShowGeneralHelp();
void ShowUsingHelp();
void ShowHelpIndex();
extern int HelpAvailable;
// ShownHelpPanel: the panel the help window shows (see pf::QueryHelpPanel).
int ShownHelpPanel();
// HelpLibraryPath: where InitHelp looks for "kestrlon.hlp" (the program directory unless set).
extern std::string HelpLibraryPath;

// Dialogs (ui/dialogs.cpp).
pf::HWND LoadStartupDialog();
void ShowProductInfo(pf::HWND owner);
pf::MResult ProductInfoDlgProc(pf::HWND dialog, uint32_t message, pf::MParam p1, pf::MParam p2);
void PruneSystemMenu(pf::HWND dialog);
// ProductInfoDialog: the product information dialog while it is shown, else nullptr.
pf::HWND ProductInfoDialog();

// OpenHistoryHook: opens the History window of the results (set by the host; null without one).
extern void (*OpenHistoryHook)();

// Printing (ui/print.cpp).
void PrintResults();
