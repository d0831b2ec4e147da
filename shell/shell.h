// The handles of the main window that the engine's hosts, the settings, the macro functions and
// the graphics window share with the user-interface shell, and the program directory. The shell
// (ui/) creates the windows and writes the handles once at start-up; all of them belong to the
// main thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win.h"
#include "shell/ids.h"

extern pf::HWND MainFrame;  // the main frame (MainWindow of the engine is the same window)
extern pf::HWND MainClient; // its client, class bigGuy
extern pf::HWND Notebook;   // control kNotebookId, child of MainClient
extern pf::HWND PageWindows[kPageCount];
extern uint32_t PageIds[kPageCount];
extern pf::HWND MacroEditor;  // control IdMacroEditor of the Macro page
extern double ScaleX, ScaleY; // the notebook's scale factors (computed in single precision)

// The notebook's place in the main window's client, in reference units that the screen's scale
// factors multiply (ScreenScaleX/Y); NotebookPlace: that place on this screen, as BuildNotebook
// gives it to the notebook, and where the graphics window stands in a run without the window.
constexpr int kNotebookX = 10, kNotebookY = 0, kNotebookWidth = 620, kNotebookHeight = 400;
float ScreenScaleX();
float ScreenScaleY();
int ScaledUnits(int units, float scale);
pf::WindowPos NotebookPlace();

// The program directory: the directory of the running executable, without a trailing '/'.
extern std::string ProgramDir;
