// Options for steadier figures: counts fitted to this machine, and runs bound to one processor.
// Main thread only.
#include <charconv>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "settings/settings.h"
#include "ui/ui.h"
#include "ui/ui_private.h"

using namespace pf;

namespace {

constexpr double kFitTargetMin = 0.01;
constexpr double kFitTargetMax = 60.0;

// A number of seconds written with a decimal point, whatever the user's locale.
bool ParseSeconds(const std::string& text, double* seconds) {
    // Spaces alone are trimmed, and the whole remainder has to be consumed: " 2.5 " passes, while
    // "2.5s" and "2,5" stop early and are refused.
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    if (first == std::string::npos)
        return false;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    auto [stop, error] = std::from_chars(begin, end, *seconds);
    return error == std::errc() && stop == end;
}

std::string ShortSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

} // namespace

// Both ends are allowed. NaN, which ParseSeconds accepts as a number, fails the comparison and is
// refused here.
bool FitTargetAllowed(double seconds) {
    return seconds >= kFitTargetMin && seconds <= kFitTargetMax;
}

// An enabled Start Selected button is taken as the sign that nothing is running.
void FitCountsCommand() {
    if (!IsWindowEnabled(WindowFromID(PageWindows[PageResults], CmdStartSelected)))
        return;
    std::string text = ShortSeconds(RunTuning.FitTargetSeconds);
    if (!InputBox(MainFrame, kFitCountsTitle, "Each fitted test is to run for at least this many seconds:", &text))
        return;
    double target = 0.0;
    if (!ParseSeconds(text, &target) || !FitTargetAllowed(target)) {
        ShowErrorMessage("The time to fit the counts to must be a number of seconds from 0.01 to 60");
        return;
    }
    StartFitting(target);
}

void StartFitting(double targetSeconds, uint32_t tests) {
    if (!IsWindowEnabled(WindowFromID(PageWindows[PageResults], CmdStartSelected)))
        return;
    // The target and the tests are written before FitRequested is set and RunEvent posted, so the
    // runner woken by the event finds the request complete.
    RunTuning.FitTargetSeconds = targetSeconds;
    RunTuning.FitTests = tests;
    SetStatusText("Fitting", CLR_DARKGREEN);
    SetControlsBusy();
    RunTuning.FitRequested.store(1);
    PostEventSem(RunEvent);
}

void FitCountsFinished() {
    SetStatusText("Idle", CLR_BLUE);
    bool halted = RunTuning.FitHalted.load() != 0;
    // A halt request left standing would carry over to the next run, so it is cleared, except
    // during shutdown, when it has to stay set.
    RunState.HaltRequested.store(RunState.ShutdownRequested.load() ? 1 : 0);
    SetControlsIdle();
    if (RunState.ShutdownRequested.load())
        return;
    std::string report = halted ? "Fitting was halted; the counts are as they were." : TakeFittedValues(true);
    MessageBox(DesktopWindow(), MainFrame, report, kFitCountsTitle, 0, MB_OK | MB_ICONASTERISK | MB_MOVEABLE);
}

void TogglePinning() {
    bool pinned = RunTuning.PinProcessor.load() >= 0;
    SetPinnedProcessor(pinned ? -1 : PinnableProcessor());
}

void SetPinnedProcessor(int processor) {
    RunTuning.PinProcessor.store(processor);
    // The choice is stored even when no menu is found. The second parameter pairs the attribute
    // mask with its new value, so the tick is cleared for -1 and set from processor 0 on.
    HWND menu = QueryWindow(MainFrame, QW_MENU);
    if (menu)
        SendMsg(menu, MM_SETITEMATTR, MakeParam(CmdOneProcessor, 1),
                MakeParam(MIA_CHECKED, processor >= 0 ? MIA_CHECKED : 0));
}
