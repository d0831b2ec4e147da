// The macro thread: runs the selected macro file through the REXX interpreter with the nine
// Kestrelon functions, shows its return code and result on the Macro page, and hands the main
// window back; and the main window's side of a run's end while a macro runs.
//
// Invariants: at most one macro thread runs. MacroThreadId is written by the main thread when it
// starts the thread and when it has stopped a halted macro, and by the macro thread itself just
// before its last message to the main window. MacroWaitEvent is reset by a start function before
// it starts a run and posted by the main window when a run ends, so its post is never lost.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/engine.h"
#include "macro/macro.h"
#include "macro/macro_private.h"
#include "macro/regina.h"
#include "settings/settings.h"
#include "shell/shell.h"

using namespace pf;

std::atomic<uint32_t> MacroThreadId{0};
pf::EventSem* MacroWaitEvent = nullptr;
char MacroFileName[255] = "";
std::atomic<int32_t> MacroStopState{StopNone};

namespace {

constexpr char kDefaultResult[] = "(null)";
constexpr char kReturnCodeFormat[] = "rc = %d";
constexpr char kEnvironmentName[] = "Editor";
constexpr ULONG kResultBufferLength = 250;
// A macro whose calls nest until the thread's stack runs out ends with the interpreter's own
// error for it; the last words stand alone when even the orderly end cannot be had.
constexpr char kStackFullText[] = "\nMacro error 11: Control stack full (the macro's calls nest too deeply)";
constexpr int32_t kStackFullReturnCode = -11;
constexpr char kStackFullLastWords[] = "kestrelon: the macro ended with rc = -11: its calls nest too deeply\n";
// Without its interpreter a macro ends as one that the interpreter could not start: REXX's error
// 3, "Failure during initialization".
constexpr int32_t kNoInterpreterReturnCode = -3;
// How long the main window waits for a halted macro to end its run before it leaves the macro
// thread to clean up after itself.
constexpr int32_t kStopWaitMs = 500;
// The text areas are emptied whole, whatever their length.
constexpr MParam kAllText = 0x7FFFFFFF;

EventSem* MacroStoppedEvent = nullptr;
// The interpreter's own signal handlers as it installs them on the macro thread: its handler of
// SIGINT halts the program of that thread at its next clause.
SignalHandlers* interpreterHandlers = nullptr;
std::once_flag eventsOnce;

void CreateMacroEvents() {
    std::call_once(eventsOnce, [] {
        if (!MacroWaitEvent)
            CreateEventSem(&MacroWaitEvent);
        CreateEventSem(&MacroStoppedEvent);
    });
}

// The interpreter's output exit: after the halt for the calls' depth, its report of the halt
// (a line for each of the nested calls, then "Error 4 ... Program interrupted") is left out,
// since the macro ends with the error for the depth itself. Everything else goes its usual way.
constexpr char kOutputExitName[] = "KestrelonOutput";
LONG APIENTRY OutputExit(LONG function, LONG subfunction, PEXIT) {
    if (function == RXSIO && subfunction == RXSIOTRC && StackRanLow())
        return RXEXIT_HANDLED;
    return RXEXIT_NOT_HANDLED;
}

void RegisterMacroFunctions(const macro::ReginaCalls& rexx) {
    rexx.registerExit(kOutputExitName, reinterpret_cast<RexxExitHandler*>(OutputExit), nullptr);
    for (const MacroFunctionEntry& function : kMacroFunctions)
        rexx.registerFunction(function.name, reinterpret_cast<RexxFunctionHandler*>(function.entry));
}

void DeregisterMacroFunctions(const macro::ReginaCalls& rexx) {
    rexx.deregisterExit(kOutputExitName, nullptr);
    for (const MacroFunctionEntry& function : kMacroFunctions)
        rexx.deregisterFunction(function.name);
}

// ShowMacroField: replace the text of one of the Macro page's two result fields.
void ShowMacroField(uint16_t id, const char* text) {
    HWND page = PageWindows[PageMacro];
    if (!page)
        return;
    SendDlgItemMsg(page, id, MLM_DELETE, 0, kAllText);
    SendDlgItemMsg(page, id, MLM_SETSEL, 0, 0);
    SendDlgItemMsg(page, id, MLM_INSERT, reinterpret_cast<MParam>(text), 0);
}

// FinishStopped: the macro thread's end after a stop; false when the main window waits for it.
bool MainWindowWaitsForStop() {
    int32_t expected = StopRequested;
    if (MacroStopState.compare_exchange_strong(expected, StopDone)) {
        PostEventSem(MacroStoppedEvent);
        return true;
    }
    MacroStopState.store(StopNone);
    return false;
}

// The whole number a macro exited or returned with ("exit 5", "return -1"), else the
// interpreter's return code of the result (0 for none, or for a result that is no number).
int32_t ReturnedNumber(const RXSTRING& result, SHORT interpreterCode) {
    if (result.strlength == 0 || !result.strptr)
        return interpreterCode;
    std::string text(result.strptr, result.strlength);
    size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    if (first == std::string::npos)
        return interpreterCode;
    text = text.substr(first, last - first + 1);
    size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return interpreterCode;
    if (text.find_first_not_of('0', digits) == std::string::npos)
        return 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10); // out of range: the nearest limit
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// HaltNearStackEnd: the macro thread's stack is down to its reserve; its program is halted at
// its next clause, as a SIGINT halts it (in the fault handler, on the macro thread).
void HaltNearStackEnd() {
    InterruptThroughSavedHandler(interpreterHandlers);
}

// EndMacroOutOfStack: the macro (one that traps the halt and nests on) ran out of its stack and
// was stopped where it stood, with whatever it held, so the program cannot go on safely: the
// error reaches the pane and the Macro page as any error of the macro does, and the program then
// ends with status 1 as a close ends it (the log written), from the window too. Runs on the
// guard's own thread; the macro thread is never called again.
void EndMacroOutOfStack() {
    bool unattended = UnattendedRun();
    RunOnMainThread([] {
        WriteMessage(kStackFullText, Errors);
        ShowMacroField(IdResultString, "");
        char line[32];
        std::snprintf(line, sizeof line, kReturnCodeFormat, kStackFullReturnCode);
        ShowMacroField(IdReturnCode, line);
    });
    if (unattended) {
        UnattendedMacroEnded(kStackFullReturnCode, 0, false);
        return;
    }
    EndAfterMacroFault(kStackFullReturnCode);
}

} // namespace

// PrepareInterpreter: an unknown function name in a macro is the interpreter's error 43, never a
// shell command of that name. Options the user gives the interpreter are kept.
void PrepareInterpreter() {
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr char kOption[] = "NOEXT_COMMANDS_AS_FUNCS";
        std::string options;
        if (ScanEnv("REGINA_OPTIONS", &options) == NO_ERROR && !options.empty())
            options += " ";
        else
            options.clear();
        options += kOption;
        SetEnv("REGINA_OPTIONS", options.c_str(), true);
    });
}

// HaltMacroInterpreter: the interpreter stops the program of the calling thread only.
void HaltMacroInterpreter() {
    if (const macro::ReginaCalls* rexx = macro::ReginaIfLoaded())
        rexx->setHalt(0, 0);
}

// MacroThread: run MacroFileName, show its outcome, end with RunFinished to the main window.
void MacroThread(void*) {
    char defaultResult[sizeof kDefaultResult];
    std::memcpy(defaultResult, kDefaultResult, sizeof kDefaultResult);
    CreateMacroEvents();
    PrepareInterpreter();
    CreateMsgQueue();

    std::string noInterpreter;
    const macro::ReginaCalls* rexx = macro::Regina(&noInterpreter);
    // The interpreter's first call on a thread installs its own signal handlers; Kestrelon keeps
    // the process's, so that SIGTERM and SIGINT end it as they always do.
    if (rexx) {
        SignalHandlers* handlers = SaveSignalHandlers();
        RegisterMacroFunctions(*rexx);
        if (!interpreterHandlers)
            interpreterHandlers = SaveSignalHandlers(); // kept for the program's life
        RestoreSignalHandlers(handlers);
    }

    char program[sizeof MacroFileName];
    std::memcpy(program, MacroFileName, sizeof program);
    program[sizeof program - 1] = '\0';

    char resultBuffer[kResultBufferLength + 1];
    RXSTRING result;
    MAKERXSTRING(result, resultBuffer, kResultBufferLength);
    SHORT macroReturnCode = 0;
    StackGuard guard;
    guard.nearEnd = HaltNearStackEnd;
    guard.ending = EndMacroOutOfStack;
    guard.lastWords = kStackFullLastWords;
    GuardStackOverflow(guard);
    char exitName[sizeof kOutputExitName];
    std::memcpy(exitName, kOutputExitName, sizeof exitName);
    RXSYSEXIT exits[] = {{exitName, RXSIO}, {nullptr, RXENDLST}};
    APIRET started = 0;
    if (rexx) {
        started = rexx->start(0, nullptr, program, nullptr, kEnvironmentName, RXCOMMAND, exits, &macroReturnCode,
                              &result);
    } else {
        WriteMessage(("\nMacro error 3: the REXX interpreter cannot be loaded: " + noInterpreter).c_str(), Errors);
        started = static_cast<APIRET>(kNoInterpreterReturnCode);
    }
    EndStackGuard();
    int32_t rc = static_cast<int32_t>(started);
    // Halted for its calls' depth: the macro ended with the interpreter's error for that.
    if (StackRanLow()) {
        rc = kStackFullReturnCode;
        WriteMessage(kStackFullText, Errors);
    }
    int32_t returned = rc == 0 ? ReturnedNumber(result, macroReturnCode) : 0;
    bool stopped = MacroStopping();

    if (!stopped) {
        const char* text = defaultResult;
        std::string whole;
        if (result.strlength != 0 && result.strptr) {
            whole.assign(result.strptr, result.strlength);
            text = whole.c_str();
        }
        if (rc == -3)
            text = "";
        ShowMacroField(IdResultString, text);
        char line[32];
        std::snprintf(line, sizeof line, kReturnCodeFormat, rc);
        ShowMacroField(IdReturnCode, line);
    }
    // A result that did not fit the thread's buffer lies in the interpreter's memory.
    if (rexx && result.strptr && result.strptr != resultBuffer)
        rexx->freeMemory(result.strptr);
    if (rexx)
        DeregisterMacroFunctions(*rexx);
    if (!stopped)
        Beep();

    bool unattended = UnattendedRun();
    if (!MainWindowWaitsForStop()) {
        MacroThreadId.store(0);
        SendMsg(MainWindow, RunFinished, 0, 0);
    }
    if (unattended)
        UnattendedMacroEnded(rc, returned, stopped);
    DestroyMsgQueue();
}

// MacroRunFinished: a run has ended while a macro runs. Release the start function that waits
// for it, or, when the run was halted, stop the macro at once: the waiting function halts the
// interpreter on its own thread, and the macro ends without showing a result.
void MacroRunFinished() {
    CreateMacroEvents();
    if (RunState.HaltRequested.load() == 0) {
        PostEventSem(MacroWaitEvent);
        return;
    }
    ResetEventSem(MacroStoppedEvent);
    MacroStopState.store(StopRequested);
    PostEventSem(MacroWaitEvent);
    WaitEventSem(MacroStoppedEvent, kStopWaitMs);
    int32_t expected = StopRequested;
    if (MacroStopState.compare_exchange_strong(expected, StopAbandoned))
        return; // still running (a macro that traps the halt): it ends and cleans up by itself
    MacroStopState.store(StopNone);
    MacroThreadId.store(0);
    RunState.HaltRequested.store(0);
}
