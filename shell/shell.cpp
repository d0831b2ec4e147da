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

// The reference screen the units are drawn for is 1280 x 926; the factors are rounded to halves
// in single precision, as the window has always computed them.
float ScreenScaleX() {
    return static_cast<float>(pf::QuerySysValue(pf::SV_CXFULLSCREEN)) / 1280.0f + 0.5f;
}

float ScreenScaleY() {
    return static_cast<float>(pf::QuerySysValue(pf::SV_CYFULLSCREEN)) / 926.0f + 0.5f;
}

// One reference length scaled: the product is taken in double from the single-precision factor.
int ScaledUnits(int units, float scale) {
    return static_cast<int>(units * static_cast<double>(scale));
}

pf::WindowPos NotebookPlace() {
    float sx = ScreenScaleX(), sy = ScreenScaleY();
    return pf::WindowPos{ScaledUnits(kNotebookX, sx), ScaledUnits(kNotebookY, sy), ScaledUnits(kNotebookWidth, sx),
                         ScaledUnits(kNotebookHeight, sy)};
}
