// Unattended runs: "kestrelon --macro FILE" starts as usual, runs FILE once start-up is
// complete, copies every text the Results pane receives to standard output as it arrives,
// flushes the log as closing does and ends with the macro's outcome as its exit status.
//
// Invariants: the run's settings are written once by ParseCommandLine on the main thread before
// any other thread exists; the outcome is written by the macro thread before the main window is
// told to close.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "macro/macro.h"
#include "macro/macro_private.h"
#include "ui/ui.h"

using namespace pf;

namespace {

constexpr char kUsage[] =
    "Usage: kestrelon [--macro FILE] [--database URL | --no-store] [--help]\n"
    "       kestrelon run [TEST|GROUP ...] [OPTIONS]   (see kestrelon run --help)\n"
    "       kestrelon results COMMAND ...           (see kestrelon results --help)\n"
    "\n"
    "Kestrelon is an interactive system benchmark.\n"
    "\n"
    "  --macro FILE  start as usual and run the REXX macro FILE once start-up is complete;\n"
    "                every text the Results pane receives goes to standard output as it\n"
    "                arrives. Then flush the log as closing does and exit: status 0 when the\n"
    "                interpreter's return code was 0, else 1. Where no display is available\n"
    "                Kestrelon runs on Qt's offscreen platform, so unattended runs need no\n"
    "                desktop.\n"
    "  --database URL  record every run in this results store (a file, or a PostgreSQL\n"
    "                URI postgresql://user@host:port/db); default KESTRELON_DATABASE, else\n"
    "                $XDG_DATA_HOME/kestrelon/results.db\n"
    "  --no-store    record nothing\n"
    "  --help        show this text and exit.\n";

bool unattended = false;
std::atomic<int> exitStatus{0};
std::atomic<bool> statusTaken{false};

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

// ParseCommandLine: --help and --macro FILE; -1 to go on with start-up, else the exit status.
int ParseCommandLine(int argc, char** argv) {
    PrepareInterpreter();
    const char* macro = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            std::fflush(stdout);
            return 0;
        }
        if (std::strcmp(arg, "--macro") == 0) {
            if (i + 1 >= argc) {
                std::fputs("kestrelon: --macro needs a file name\n", stderr);
                return 2;
            }
            macro = argv[++i];
        } else if (std::strncmp(arg, "--macro=", 8) == 0) {
            macro = arg + 8;
        } else if (std::strncmp(arg, "--", 2) == 0) {
            std::fprintf(stderr, "kestrelon: unknown option %s (see kestrelon --help)\n", arg);
            return 2;
        }
    }
    if (!macro)
        return -1;
    if (!*macro) {
        std::fputs("kestrelon: --macro needs a file name\n", stderr);
        return 2;
    }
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
    std::memcpy(MacroFileName, path.c_str(), path.size() + 1);
    unattended = true;
    exitStatus.store(1); // until the macro has ended with 0
    AnswerBoxesOnStandardError();
    // Every text of the run, also what a log flush takes out of the pane, reaches the output.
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
void UnattendedMacroEnded(int32_t rc, bool stopped) {
    exitStatus.store(!stopped && rc == 0 ? 0 : 1);
    RunOnMainThread([rc, stopped] {
        EndStandardOutputLine();
        if (stopped)
            std::fputs("kestrelon: the macro was stopped by a halt\n", stderr);
        else if (rc != 0)
            std::fprintf(stderr, "kestrelon: the macro ended with rc = %d\n", rc);
        PostMsg(MainFrame, WM_CLOSE, 0, 0);
    });
}
