// Unattended runs: "kestrelon --macro FILE" starts as usual, runs FILE once start-up is
// complete, copies every text the Results pane receives to standard output as it arrives,
// flushes the log as closing does and ends with the macro's outcome as its exit status.
//
// Invariants: the run's settings are written once by RequestUnattendedRun and PrepareStart on
// the main thread before any other thread exists; the outcome is written by the macro thread before the main
// window is told to close.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "macro/macro.h"
#include "macro/macro_private.h"
#include "settings/settings.h"
#include "shell/shell.h"

using namespace pf;

namespace {

bool unattended = false;
std::string requestedMacro; // empty: no unattended run
bool quietRun = false;
std::atomic<int> exitStatus{0};
std::atomic<bool> statusTaken{false};
std::atomic<bool> endedByMacroFault{false}; // the window's end too has status 1

// The program's own end of an unattended run, should the caller of the message loop not ask for
// the status: the process then ends with it once the normal shutdown is through.
void EndWithUnattendedStatus() {
    if (unattended && !statusTaken.load() && exitStatus.load() != 0) {
        std::fflush(nullptr);
        std::_Exit(exitStatus.load());
    }
}

// NoDisplay: neither an X display nor a Wayland display is named.
bool NoDisplay() {
    std::string value;
    bool x11 = ScanEnv("DISPLAY", &value) == NO_ERROR && !value.empty();
    bool wayland = ScanEnv("WAYLAND_DISPLAY", &value) == NO_ERROR && !value.empty();
    return !x11 && !wayland;
}

// Nobody is there to answer a box in an unattended run: its text goes to standard error and the
// box is answered at once (OK; a file dialog is cancelled), so the run goes on and ends.
void AnswerBoxesOnStandardError() {
    DialogHandler handler;
    handler.messageBox = [](const MessageBoxRequest& request) {
        std::fprintf(stderr, "kestrelon: %s: %s\n", request.title.c_str(), request.text.c_str());
        std::fflush(stderr);
        return MBID_OK;
    };
    handler.fileDialog = [](const FileDialogRequest& request, std::string*) {
        std::fprintf(stderr, "kestrelon: %s: cancelled in an unattended run\n", request.title.c_str());
        return false;
    };
    SetDialogHandler(handler);
}

} // namespace

// CheckMacroFile: a macro is run only from a regular file that can be read; a directory, a
// device or a FIFO would give a run that does nothing (or waits for ever) and ends as a success.
bool CheckMacroFile(const std::string& path, std::string* problem) {
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        *problem = "there is no such file";
        return false;
    }
    if (std::filesystem::is_directory(status)) {
        *problem = "it is a directory";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        *problem = "it is no regular file";
        return false;
    }
    if (!std::ifstream(path, std::ios::binary)) {
        *problem = "it cannot be read";
        return false;
    }
    return true;
}

void RequestUnattendedRun(const char* macroFile, bool quiet) {
    requestedMacro = macroFile ? macroFile : "";
    quietRun = quiet;
}

// PrepareStart: the interpreter's process settings, and the unattended run when one was asked for.
int PrepareStart() {
    PrepareInterpreter();
    if (requestedMacro.empty())
        return -1;
    const char* macro = requestedMacro.c_str();
    // The interpreter reads a macro only by its absolute path.
    std::error_code error;
    std::string path = std::filesystem::absolute(macro, error).lexically_normal().string();
    if (error || path.empty()) {
        std::fprintf(stderr, "kestrelon: cannot resolve the macro file name %s\n", macro);
        return 2;
    }
    if (path.size() > sizeof MacroFileName - 1) {
        std::fprintf(stderr, "kestrelon: the macro file name is longer than %zu characters\n",
                     sizeof MacroFileName - 1);
        return 2;
    }
    std::string problem;
    if (!CheckMacroFile(path, &problem)) {
        std::fprintf(stderr, "kestrelon: cannot run the macro %s: %s\n", macro, problem.c_str());
        return 2;
    }
    std::memcpy(MacroFileName, path.c_str(), path.size() + 1);
    unattended = true;
    exitStatus.store(1); // until the macro has ended with 0
    AnswerBoxesOnStandardError();
    // Every text of the run, also what a log flush takes out of the pane, reaches the output
    // (unless the run is to be quiet).
    if (!quietRun)
        SetResultsPaneListener(StreamResultsToStandardOutput);
    if (NoDisplay())
        SetEnv("QT_QPA_PLATFORM", "offscreen", false);
    // Without a display nobody sees the windows: the controls keep every text and state, and
    // make no pictures.
    SkipControlPaintingWithoutScreen();
    std::atexit(EndWithUnattendedStatus);
    return -1;
}

// UnattendedStartupComplete: in an unattended run, show the macro file on the Macro page and run
// it, as the user would with "Select..." and "Start Selected Macro".
void UnattendedStartupComplete() {
    if (!unattended)
        return;
    if (PageWindows[PageMacro])
        SetDlgItemText(PageWindows[PageMacro], IdMacroFileText, MacroFileName);
    PostMsg(MainClient, WM_COMMAND, MakeParam(CmdMacroCancel, 0),
            MakeParam(CMDSRC_OTHER, 0));                                                      // read the file
    PostMsg(MainClient, WM_COMMAND, MakeParam(CmdStartMacro, 0), MakeParam(CMDSRC_OTHER, 0)); // run it
}

// UnattendedExitStatus: the exit status of the program: the macro's outcome in an unattended run.
int UnattendedExitStatus(int status) {
    if (endedByMacroFault.load() && status == 0)
        return 1;
    if (!unattended)
        return status;
    statusTaken.store(true);
    return status != 0 ? status : exitStatus.load();
}

bool UnattendedRun() {
    return unattended;
}

// UnattendedMacroEnded: end the output's last line, then close the main window, which flushes
// the log.
void UnattendedMacroEnded(int32_t rc, int32_t macroReturnCode, bool stopped) {
    exitStatus.store(!stopped && rc == 0 && macroReturnCode == 0 ? 0 : 1);
    RunOnMainThread([rc, macroReturnCode, stopped] {
        EndStandardOutputLine();
        if (stopped)
            std::fputs("kestrelon: the macro was stopped by a halt\n", stderr);
        else if (rc != 0)
            std::fprintf(stderr, "kestrelon: the macro ended with rc = %d\n", rc);
        else if (macroReturnCode != 0)
            std::fprintf(stderr, "kestrelon: the macro returned %d\n", macroReturnCode);
        PostMsg(MainFrame, WM_CLOSE, 0, 0);
    });
}

// EndAfterMacroFault: a macro that ended by a fault of its thread ends the program from the
// window too: its line on standard error, then the main window closes as the user closes it,
// which writes the log, and the program ends with status 1.
void EndAfterMacroFault(int32_t rc) {
    endedByMacroFault.store(true);
    RunOnMainThread([rc] {
        std::fprintf(stderr, "kestrelon: the macro ended with rc = %d\n", rc);
        PostMsg(MainFrame, WM_CLOSE, 0, 0);
    });
}
