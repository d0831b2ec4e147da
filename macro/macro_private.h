// What the files of the macro interface share among themselves: the interpreter's function
// table, the stop handshake of a halted macro and the unattended run's outcome.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/os.h"
#include "platform/win.h"

// The REXX functions, registered under these names in this order; the handlers are in
// functions.cpp.
struct MacroFunctionEntry {
    const char* name;
    void* entry; // a RexxFunctionHandler*
};
extern const MacroFunctionEntry kMacroFunctions[9];

// Stopping a macro whose run was halted. Written by the main thread (MacroRunFinished) and by
// the macro thread (its end), always with compare-and-swap so that exactly one of them cleans up.
enum MacroStopStateValue : int32_t {
    StopNone = 0,      // no stop asked for
    StopRequested = 1, // the main thread asked and waits for the macro thread to end its run
    StopAbandoned = 2, // the main thread stopped waiting; the macro thread cleans up itself
    StopDone = 3,      // the macro thread ended its run; the main thread cleans up
};
extern std::atomic<int32_t> MacroStopState;
// True while the running macro is to be stopped: every function then halts the interpreter.
inline bool MacroStopping() {
    return MacroStopState.load() != StopNone;
}
// HaltMacroInterpreter: ask the interpreter of the calling (macro) thread to stop its program.
void HaltMacroInterpreter();

// SendMainCommand: WM_COMMAND to the main window from the macro thread, waiting until handled.
void SendMainCommand(uint16_t command);

// PrepareInterpreter: the process settings the interpreter must see before its first call
// (once per process; first called on the main thread by PrepareStart).
void PrepareInterpreter();

// Unattended runs (unattended.cpp).
// UnattendedMacroEnded: on the macro thread, after a macro of an unattended run has ended.
// macroReturnCode: the whole number the macro returned or exited with (0 for none, or for a
// result that is no whole number).
void UnattendedMacroEnded(int32_t rc, int32_t macroReturnCode, bool stopped);
// EndAfterMacroFault: from any thread, the program ends (also from the window) with status 1
// after a macro whose thread could not go on, as a close ends it: "kestrelon: the macro ended
// with rc = RC" on standard error.
void EndAfterMacroFault(int32_t rc);
// CheckMacroFile: path is a regular file that can be read; else false with the problem in words.
bool CheckMacroFile(const std::string& path, std::string* problem);
