// Result reporting: the line format of the results pane, free texts, the status word, the
// score displays and the one error box.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"

pf::EventSem* GraphicsReady = nullptr;

namespace {
// Built only by the thread that is running a test.
char ReportBuffer[72];

const char* const kErrorTitle = "Kestrelon - Error Message";

// Written on the main thread only (before the first append, or between appends).
void (*paneListener)(const char* text) = nullptr;
// The pane's text when there is no pane (a run without the window), with the pane's line ends:
// CR LF and a lone CR kept as one line feed. Main thread only.
bool paneInMemory = false;
std::string& memoryPane = *new std::string;

void AppendToMemoryPane(const char* text) {
    for (const char* c = text; *c; ++c) {
        if (*c == '\r') {
            memoryPane.push_back('\n');
            if (c[1] == '\n')
                ++c;
        } else {
            memoryPane.push_back(*c);
        }
    }
}

// Whether the text streamed to standard output ends inside a line, and whether its reader has
// gone (main thread).
bool streamLineOpen = false;
bool streamClosed = false;

// What the main thread is to do with the texts held during an execution, in order. The hold is
// the runner's: texts of other threads (a macro's, the command line's) go on as before.
thread_local bool outputHeld = false;
thread_local std::vector<std::function<void()>> heldCalls;

// Hand a call over to the main thread now, or keep it until the hold ends.
void OnMainThread(std::function<void()> call) {
    if (outputHeld) {
        heldCalls.push_back(std::move(call));
        return;
    }
    pf::RunOnMainThread(call);
}

// A reader that has gone stops the copy, not the run: the pane and the log still get every text.
void WriteStream(const std::string& text) {
    uint32_t rc = pf::WriteStandardOutput(text);
    if (rc != pf::NO_ERROR) {
        streamClosed = true;
        std::fputs("kestrelon: standard output cannot be written any more; the results still go to the pane "
                   "and the log\n",
                   stderr);
    }
}

// Both steps on the pane, and the listener's copy, happen in one call on its thread, so appends
// never interleave and the listener sees them in the pane's order.
void AppendOnPaneThread(pf::HWND pane, const std::string& text) {
    OnMainThread([pane, text] {
        pf::SendMsg(pane, pf::MLM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
        pf::SendMsg(pane, pf::MLM_INSERT, reinterpret_cast<pf::MParam>(text.c_str()), 0);
        if (paneListener)
            paneListener(text.c_str());
    });
}

// Replace the whole text of a one-line display.
void ReplaceDisplayText(pf::HWND display, const char* text) {
    if (!display)
        return;
    std::string copy(text);
    OnMainThread([display, copy] {
        pf::SendMsg(display, pf::MLM_DELETE, 0, 99999);
        pf::SendMsg(display, pf::MLM_SETSEL, 0, 0);
        pf::SendMsg(display, pf::MLM_INSERT, reinterpret_cast<pf::MParam>(copy.c_str()), 0);
    });
}

// Keep what a results store needs of an execution's end; the composites time themselves with slot 0.
void NoteTestEnd(int testId, int32_t status, const char* line) {
    TestEndRecord& end = TestEnds[testId];
    end.Reported = 1;
    end.Status = status;
    end.ElapsedSeconds = TimerElapsedExact(testId == TestCpuComposite || testId == TestFullComposite ? 0 : 1);
    CopyField(end.Line, line[0] == '\n' ? line + 1 : line);
}

bool TypeEnabled(MessageType type) {
    int index = static_cast<int>(type);
    return index >= 0 && index < 4 && RunOptions.OutputTypes[index] != 0;
}
} // namespace

void LineHeaderTime(char out[9]) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    std::memcpy(out, text, 8);
    out[8] = '\0';
}

void SetResultsPaneListener(void (*listener)(const char* text)) {
    paneListener = listener;
}

void StreamResultsToStandardOutput(const char* text) {
    if (streamClosed)
        return;
    // Line ends as the pane keeps them: CR LF and a lone CR each end one line.
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '\r') {
            out.push_back('\n');
            if (c[1] == '\n')
                ++c;
        } else {
            out.push_back(*c);
        }
    }
    if (out.empty())
        return;
    WriteStream(out);
    streamLineOpen = out.back() != '\n';
}

void EndStandardOutputLine() {
    if (streamLineOpen && !streamClosed)
        WriteStream("\n");
    streamLineOpen = false;
}

void KeepPaneTextInMemory() {
    paneInMemory = true;
}

std::string ExportPaneText() {
    std::string text;
    if (ResultsPane) {
        pf::SendMsg(ResultsPane, pf::MLM_EXPORT, reinterpret_cast<pf::MParam>(&text), 0);
        return text;
    }
    if (!paneInMemory)
        return text;
    pf::RunOnMainThread([&text] {
        text.reserve(memoryPane.size() + memoryPane.size() / 16);
        for (char c : memoryPane) {
            if (c == '\n')
                text.push_back('\r');
            text.push_back(c);
        }
    });
    return text;
}

void ClearPaneText() {
    if (ResultsPane)
        pf::SendMsg(ResultsPane, pf::MLM_DELETE, 0, 0x7FFFFFFF);
    else if (paneInMemory)
        pf::RunOnMainThread([] { memoryPane.clear(); });
}

void AppendToResultsPane(const char* text) {
    size_t length = std::strlen(text);
    if (ResultsPane) {
        AppendOnPaneThread(ResultsPane, text);
    } else if (paneInMemory) {
        std::string copy(text);
        OnMainThread([copy] {
            AppendToMemoryPane(copy.c_str());
            if (paneListener)
                paneListener(copy.c_str());
        });
    }
    RunState.ResultsCharCount.fetch_add(static_cast<int32_t>(length));
}

int ReportTest(int testId, MessageType type) {
    if (RunState.CompositeActive.load() == 1 || RunTuning.ReportsMuted.load() == 1)
        return 1;
    TestEntry& entry = TestTable[testId];
    int32_t status = entry.Status;
    if (entry.Status > 0) {
        std::snprintf(ReportBuffer, sizeof ReportBuffer, "\n%s: ", entry.Name);
        CopyField(entry.Message, entry.Status == Error ? "ended in Error\n" : "was Halted\n");
        entry.Status = Ok;
    } else {
        char time[9];
        LineHeaderTime(time);
        std::snprintf(ReportBuffer, sizeof ReportBuffer, "\n%s %s: ", time, entry.Name);
    }
    std::string line(ReportBuffer);
    line += entry.Message;
    if (type == Results || type == Errors)
        NoteTestEnd(testId, status, line.c_str());
    // Header and line reach the pane in one append, so no other text can come between them.
    if (TypeEnabled(type))
        AppendToResultsPane(line.c_str());
    if ((testId == TestCpuComposite || testId == TestFullComposite) && entry.Result > 0.0) {
        std::snprintf(ReportBuffer, sizeof ReportBuffer, "%7.1f", entry.Result);
        ReplaceDisplayText(ScoreDisplays[testId - TestCpuComposite], ReportBuffer);
    }
    return 0;
}

void WriteMessage(const char* text, MessageType type) {
    if (RunState.CompositeActive.load() == 1)
        return;
    if (type != Always && !TypeEnabled(type))
        return;
    AppendToResultsPane(text);
}

void SetStatusText(const char* text, int32_t colorIndex) {
    if (!StatusIndicator)
        return;
    std::string copy(text);
    pf::HWND status = StatusIndicator;
    OnMainThread([status, colorIndex, copy] {
        // Once the window is closing, the status line keeps saying so: a word the runner sent on
        // its way out ("Running", "Idle") must not stand in the last picture of the window.
        if (RunState.ShutdownRequested.load() == 1 && copy != kClosingStatus)
            return;
        pf::SetPresParam(status, pf::PP_FOREGROUNDCOLORINDEX, colorIndex);
        pf::SendMsg(status, pf::MLM_DELETE, 0, 40);
        pf::SendMsg(status, pf::MLM_SETSEL, 0, 0);
        pf::SendMsg(status, pf::MLM_INSERT, reinterpret_cast<pf::MParam>(copy.c_str()), 0);
    });
}

void HoldPaneOutput() {
    if (outputHeld)
        return;
    // What was handed over before is drawn now, not inside the interval to come.
    pf::RunOnMainThread([] { pf::DrawPendingPaints(); });
    outputHeld = true;
    RunState.OutputHeld.store(1);
}

void ReleasePaneOutput() {
    if (!outputHeld)
        return;
    outputHeld = false;
    std::vector<std::function<void()>> calls;
    calls.swap(heldCalls);
    pf::RunOnMainThread([&calls] {
        for (const auto& call : calls)
            call();
        pf::DrawPendingPaints();
    });
    RunState.OutputHeld.store(0);
}

void ShowErrorMessage(const char* text) {
    pf::MessageBox(pf::DesktopWindow(), pf::DesktopWindow(), text, kErrorTitle, kErrorHelpId,
                   pf::MB_OK | pf::MB_ICONHAND | pf::MB_MOVEABLE);
}
