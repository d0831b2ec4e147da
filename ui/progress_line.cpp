// The Results page's status line while a run goes on: which test, which repetition, how long it
// has run, and a slim bar over the run's executions.
//
// Invariants: main thread only. The line is redrawn from the main window's own timer out of the
// runner's progress words; nothing here reaches into the runner or its timed intervals.
#include <cstring>

#include "engine/engine.h"
#include "ui/ui.h"

namespace {
using namespace pf;

char ShownText[160] = "";
int ShownDone = -1, ShownTotal = -1;
} // namespace

void StartProgressLine() {
    StartWindowTimer(MainClient, kProgressTimerId, kProgressIntervalMs);
}

void UpdateProgressLine() {
    // Nothing is drawn while the runner holds the pane's text around a timed interval.
    if (RunState.OutputHeld.load() != 0)
        return;
    char text[sizeof ShownText];
    int done = 0, total = 0;
    FormatRunProgress(text, sizeof text, ProgressClockMs(), &done, &total);
    if (std::strcmp(text, ShownText) != 0) {
        std::memcpy(ShownText, text, sizeof ShownText);
        SendMsg(Notebook, BKM_SETSTATUSLINETEXT, PageIds[PageResults], reinterpret_cast<MParam>(ShownText));
    }
    if (text[0] == '\0')
        done = total = 0;
    if (done != ShownDone || total != ShownTotal) {
        ShownDone = done;
        ShownTotal = total;
        SendMsg(Notebook, BKM_SETSTATUSPROGRESS, PageIds[PageResults],
                MakeParam(static_cast<uint16_t>(done), static_cast<uint16_t>(total)));
    }
}
