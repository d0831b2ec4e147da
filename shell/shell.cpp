// The shared handles of the main window and the program directory (written by ui/).
#include "shell/shell.h"

pf::HWND MainFrame = nullptr;
pf::HWND MainClient = nullptr;
pf::HWND Notebook = nullptr;
pf::HWND PageWindows[kPageCount] = {};
uint32_t PageIds[kPageCount] = {};
pf::HWND MacroEditor = nullptr;
double ScaleX = 1.0, ScaleY = 1.0;
std::string ProgramDir;
