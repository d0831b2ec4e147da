// The log file: the results pane flushed to the file in chunks, and the header lines.
#include <cstdio>
#include <ctime>
#include <string>

#include "engine/engine.h"

namespace {
const char* const kVersionText = "Version 1.01";
const char* const kOpenFailed = "Unable to open log file. Check Log file name.";
const char* const kWriteFailed = "Unable to write to log file. Check Log file name.";

uint32_t (*devConfig)(uint32_t, uint8_t*) = pf::DevConfig;

// The user's state directory, where the default log lies, is made when the log is first
// written; a directory the user named must exist already.
void PrepareLogDirectory(const char* logFileName) {
    std::string name(logFileName);
    size_t slash = name.rfind('/');
    std::string state = pf::UserStateDirectory();
    if (slash != std::string::npos && !state.empty() && name.compare(0, slash, state) == 0 &&
        slash == state.size())
        pf::CreateDirectoryPath(state);
}

// The pane's text to the log file (added at its end with append), then the pane is emptied. The
// whole text is written, however long: cutting it would lose results. A late flush of an empty
// pane touches no file.
void WritePaneToLog(bool append, bool late) {
    std::string chunk = ExportPaneText();
    if (RunOptions.LogOff == 0 && !(late && chunk.empty())) {
        if (!late)
            SetStatusText("Logging", 1);
        PrepareLogDirectory(RunOptions.LogFileName);
        pf::File* file = nullptr;
        uint32_t action = 0;
        uint32_t openFlag = pf::OPEN_ACTION_CREATE_IF_NEW |
                            (append ? pf::OPEN_ACTION_OPEN_IF_EXISTS : pf::OPEN_ACTION_REPLACE_IF_EXISTS);
        uint32_t openMode = pf::OPEN_ACCESS_WRITEONLY | pf::OPEN_SHARE_DENYWRITE | pf::OPEN_FLAGS_NOINHERIT;
        if (pf::OpenFile(RunOptions.LogFileName, &file, &action, 0, pf::FILE_NORMAL, openFlag, openMode) !=
            pf::NO_ERROR) {
            ShowErrorMessage(kOpenFailed);
        } else {
            if (append)
                pf::SetFilePtr(file, 0, pf::FILE_END, nullptr);
            uint32_t written = 0;
            uint32_t rc = pf::WriteFile(file, chunk.data(), static_cast<uint32_t>(chunk.size()), &written);
            if (rc != pf::NO_ERROR || written != chunk.size())
                ShowErrorMessage(kWriteFailed);
            pf::CloseFile(file);
        }
    }
    ClearPaneText();
    RunState.ResultsCharCount.store(0);
}
} // namespace

void SetDevConfigForTesting(uint32_t (*query)(uint32_t item, uint8_t* value)) {
    devConfig = query ? query : pf::DevConfig;
}

// FlushResultsToLog: the pane's text goes to the log file as the log mode says, then the pane is
// emptied.
void FlushResultsToLog() {
    WritePaneToLog(RunOptions.LogAppend == 1, false);
}

// FlushLateResultsToLog: the pane's text since the close's flush, added to that flush's file.
// NOTE: also in the write-over mode, so that the log keeps the run's last chunk whole.
void FlushLateResultsToLog() {
    WritePaneToLog(true, true);
}

void WriteLogHeader() {
    char line[160];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char created[32];
    std::strftime(created, sizeof created, "%a %b %e %H:%M:%S %Y\n", &local);
    std::snprintf(line, sizeof line, "\nKestrelon Output Log \nCreated %s\n", created);
    WriteMessage(line, Header);

    uint8_t value = 0;
    if (devConfig(pf::DEVINFO_MODEL, &value) == pf::NO_ERROR && value != 0) {
        std::snprintf(line, sizeof line, "Model ID %d, ", value);
        WriteMessage(line, Header);
    }
    if (devConfig(pf::DEVINFO_SUBMODEL, &value) == pf::NO_ERROR && value != 0) {
        std::snprintf(line, sizeof line, "Sub-Model ID %d\n", value);
        WriteMessage(line, Header);
    }
    if (devConfig(pf::DEVINFO_COPROCESSOR, &value) == pf::NO_ERROR && value != 0)
        WriteMessage("Math co-processor installed\n", Header);
    else
        WriteMessage("No Math co-processor\n", Header);

    std::snprintf(line, sizeof line, "Kestrelon %s\n", kVersionText);
    WriteMessage(line, Header);

    // The system's own name, so the line says what the machine runs ("Linux Version 6.01").
    uint32_t major = 0, minor = 0;
    pf::QueryVersion(&major, &minor);
    std::string system = pf::SystemName();
    std::snprintf(line, sizeof line, "%s Version %lu.%02lu\n", system.empty() ? "Linux" : system.c_str(),
                  static_cast<unsigned long>(major / 10), static_cast<unsigned long>(minor));
    WriteMessage(line, Header);
}
