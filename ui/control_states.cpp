// The idle and busy states of the run buttons and menu items, and the page of each test's check
// box. Main thread only.
#include "macro/macro.h"
#include "ui/ui.h"
#include "ui/ui_private.h"

void SetControlsIdle() {
    for (uint16_t id : {805, 810, 808, 807, 806})
        EnableControl(PageResults, id, true);
    EnableControl(PageResults, 809, false);
    for (uint16_t item : {805, 807, 806, 1103})
        SetMenuItemEnabled(item, true);
    SetMenuItemEnabled(809, false);
    if (MacroThreadId.load() == 0) {
        EnableControl(PageResults, 823, true);
        EnableControl(PageMacro, 823, true);
        SetMenuItemEnabled(823, true);
    }
}

void SetControlsBusy() {
    for (uint16_t id : {805, 810, 808, 807, 806, 823})
        EnableControl(PageResults, id, false);
    EnableControl(PageMacro, 823, false);
    EnableControl(PageResults, 809, true);
    for (uint16_t item : {805, 807, 806, 823, 1103})
        SetMenuItemEnabled(item, false);
    SetMenuItemEnabled(809, true);
}

int PageOfTest(int testId) {
    if (testId >= 0 && testId <= 6)
        return PageCpu;
    if (testId >= 7 && testId <= 12)
        return PageDisks;
    if (testId >= 13 && testId <= 20)
        return PageVideo;
    if (testId >= 21 && testId <= 23)
        return PageAppls;
    if (testId >= 24 && testId <= 26)
        return PageUser;
    return -1;
}
