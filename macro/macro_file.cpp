// The macro file on the Macro page: choosing a file (also the log file name), reading a macro
// file into the editor and writing the editor's text back. All of it runs on the main thread.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "macro/macro.h"
#include "macro/macro_private.h"
#include "settings/settings.h"
#include "shell/shell.h"

using namespace pf;

namespace {

constexpr char kOpenFailedText[] = "Unable to macro file.";
constexpr char kWriteFailedText[] = "Unable to write to macro file. ";
constexpr char kPathTooLongText[] = "The chosen path is longer than 254 characters. Choose a shorter one.";
constexpr char kSaveAsTitle[] = "Save Kestrelon Macro As";
// The new text of a macro file is written beside it under this suffix, then renamed over it.
constexpr char kSavingSuffix[] = ".ks-saving";
// Set by a failed SaveMacroFile, cleared by the LoadMacroFile that follows it.
bool SaveFailed = false;
// The editors are emptied whole, whatever their length.
constexpr MParam kAllText = 0x7FFFFFFF;

// Editor text arrives with lines ended by carriage return and line feed; the editor takes line
// feeds.
std::string EditorLines(const char* bytes, size_t length) {
    std::string text;
    text.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] == '\r' && i + 1 < length && bytes[i + 1] == '\n')
            continue;
        text.push_back(bytes[i]);
    }
    return text;
}

} // namespace

// ChooseFile: the file dialog for a path field of 255 bytes; on OK the field gets the chosen
// path and both file-name texts (Macro and Logging pages) are refreshed. NOTE: a chosen path
// longer than the 254 characters the field holds is refused with the error box, never cut.
int ChooseFile(char* field, const char* pattern, const char* title) {
    FileDialogRequest request;
    request.title = title;
    request.pattern = pattern;
    // The dialog opens where the file it changes lies (the current directory for a field not
    // yet filled).
    request.initialPath = *field ? field : pattern;
    // A new macro or log file name must be accepted, so those uses ask for any file name.
    request.save = std::strcmp(title, kSaveAsTitle) == 0 || field == RunOptions.LogFileName;
    std::string path;
    if (!FileDialog(MainFrame, request, &path))
        return 1;
    if (path.empty())
        return 1;
    if (path.size() > sizeof MacroFileName - 1) {
        ShowErrorMessage(kPathTooLongText);
        return 1;
    }
    CopyField(field, sizeof MacroFileName, path.c_str());
    if (PageWindows[PageMacro])
        SetDlgItemText(PageWindows[PageMacro], IdMacroFileText, MacroFileName);
    if (PageWindows[PageLogging])
        SetDlgItemText(PageWindows[PageLogging], IdLogFileText, RunOptions.LogFileName);
    return 0;
}

// LoadMacroFile: the whole of MacroFileName into the MacroEditor; 0, or the open's error code
// (the editor keeps what it held). NOTE: right after a failed save it reads nothing, so the
// user's unsaved text stays in the editor.
int LoadMacroFile() {
    if (SaveFailed) {
        SaveFailed = false;
        return 0;
    }
    SetWaitPointer();
    File* file = nullptr;
    uint32_t action = 0;
    uint32_t rc = OpenFile(MacroFileName, &file, &action, 0, FILE_NORMAL,
                           OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                           OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_SEQUENTIAL);
    if (rc != NO_ERROR) {
        SetArrowPointer();
        return static_cast<int>(rc);
    }
    uint64_t size = 0;
    QueryFileSize(file, &size);
    void* buffer = nullptr;
    if (size > 0 && size < 0x7FFFFFFF && AllocMem(&buffer, static_cast<size_t>(size)) == NO_ERROR) {
        uint32_t total = 0;
        while (total < size) {
            uint32_t got = 0;
            if (ReadFile(file, static_cast<char*>(buffer) + total, static_cast<uint32_t>(size - total),
                         &got) != NO_ERROR ||
                got == 0)
                break;
            total += got;
        }
        std::string text = EditorLines(static_cast<const char*>(buffer), total);
        SendMsg(MacroEditor, MLM_DELETE, 0, kAllText);
        SendMsg(MacroEditor, MLM_SETSEL, 0, 0);
        SendMsg(MacroEditor, MLM_INSERT, reinterpret_cast<MParam>(text.c_str()), 0);
        FreeMem(buffer);
    }
    CloseFile(file);
    SetArrowPointer();
    return 0;
}

// SaveMacroFile: the MacroEditor's whole text into MacroFileName, lines ended by carriage return
// and line feed. NOTE: the whole text is written; nothing is cut from a long macro. The text goes
// to a new file beside the old one, which then replaces it, so a failed write leaves the old
// file whole; and after a failed save the editor keeps the user's text (the next
// LoadMacroFile, which the Save commands call, leaves it alone).
int SaveMacroFile() {
    SetWaitPointer();
    std::string text;
    SendMsg(MacroEditor, MLM_EXPORT, reinterpret_cast<MParam>(&text), 0);
    std::string target = MacroFileName;
    std::error_code error;
    // A macro file that is a symbolic link is written through the link, in place.
    bool inPlace = std::filesystem::is_symlink(target, error);
    std::string written = inPlace ? target : target + kSavingSuffix;
    const uint32_t openFlag = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
    const uint32_t openMode = OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_NOINHERIT;
    File* file = nullptr;
    uint32_t action = 0;
    uint32_t rc = OpenFile(written, &file, &action, 0, FILE_NORMAL, openFlag, openMode);
    if (rc != NO_ERROR && !inPlace) {
        // A directory that takes no new files may still let the file itself be written over.
        inPlace = true;
        written = target;
        rc = OpenFile(written, &file, &action, 0, FILE_NORMAL, openFlag, openMode);
    }
    if (rc != NO_ERROR) {
        ShowErrorMessage(kOpenFailedText);
        SaveFailed = true;
        SetArrowPointer();
        return 1;
    }
    int outcome = 0;
    size_t done = 0;
    while (done < text.size()) {
        uint32_t count = 0;
        uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(text.size() - done, 1u << 30));
        if (WriteFile(file, text.data() + done, chunk, &count) != NO_ERROR || count == 0) {
            outcome = 1;
            break;
        }
        done += count;
    }
    if (CloseFile(file) != NO_ERROR)
        outcome = 1;
    if (!inPlace) {
        if (outcome == 0)
            std::filesystem::rename(written, target, error);
        if (outcome != 0 || error) {
            outcome = 1;
            DeleteFile(written);
        }
    }
    if (outcome != 0) {
        ShowErrorMessage(kWriteFailedText);
        SaveFailed = true;
    }
    SetArrowPointer();
    return outcome;
}
