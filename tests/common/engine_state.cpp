// The checks' shared helpers over the engine's records.
#include "tests/common/engine_state.h"

#include "engine/engine.h"
#include "runner/tests.h"
#include "settings/settings.h"

namespace checks {

std::string WithLineFeeds(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

std::string PaneText() {
    std::string text;
    pf::SendMsg(ResultsPane, pf::MLM_EXPORT, reinterpret_cast<pf::MParam>(&text), 0);
    return WithLineFeeds(text);
}

void ClearPane() {
    // The text areas are emptied whole, whatever their length.
    constexpr pf::MParam kAllText = 0x7FFFFFFF;
    pf::SendMsg(ResultsPane, pf::MLM_DELETE, 0, kAllText);
    for (pf::HWND display : ScoreDisplays)
        if (display)
            pf::SendMsg(display, pf::MLM_DELETE, 0, kAllText);
    RunState.ResultsCharCount.store(0);
}

void ResetEngineState() {
    SetTimerClock(nullptr);
    for (auto& selected : RunOptions.Selected)
        selected.store(0);
    RunState.HaltRequested.store(0);
    RunState.CompositeActive.store(0);
    RunState.DebugOutput.store(0);
    ResetTestTable();
    // The program's own defaults of the parameters and run options.
    SetDefaultFields();
    ClearPane();
}

} // namespace checks
