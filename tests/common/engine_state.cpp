// The checks' shared helpers over the engine's records.
#include "tests/common/engine_state.h"

#include "engine/engine.h"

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
    RunOptions.Pause = 0.0;
    RunOptions.Repeat = 1;
    RunOptions.KeepSelected = 1;
    RunOptions.Deselect = 0;
    RunOptions.UseCache = 0;
    RunOptions.BypassCache = 1;
    RunOptions.GraphicsWindow = 1;
    for (int32_t& type : RunOptions.OutputTypes)
        type = 1;
    RunOptions.LogAppend = 0;
    RunOptions.LogWrite = 0;
    RunOptions.LogOff = 1;
    RunState.HaltRequested.store(0);
    RunState.CompositeActive.store(0);
    RunState.DebugOutput.store(0);
    for (int32_t& k : RunTuning.InnerRepetitions)
        k = 1;
    RunTuning.Warmup.store(0);
    ResetTestTable();
    TestTable[TestSieve].Number = 500;
    TestTable[TestDhrystone].Number = 500000;
    for (int id = TestDiskWrite; id <= TestDisketteRandom; ++id)
        CopyField(TestTable[id].Path, id < TestDisketteWrite ? "C:" : "A:");
    ClearPane();
}

} // namespace checks
