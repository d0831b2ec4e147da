// The macro checks' main program: starts the real Kestrelon once for all checks of the process.
#include "tests/macro/fixture.h"

#include "runner/tests.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace macrocheck {
namespace {
// Drives one started Kestrelon from the main thread. A macro text is written to a file below
// workDir, its path goes into MacroFileName, CmdStartMacro is sent, and events are served until
// the macro thread is gone; the outcome is then read from the Macro page's fields. main fills
// workDir once, before the program starts. All checks share the same windows and options, so
// ResetProgram has to run between them.
std::string workDir;

} // namespace

const std::string& WorkDir() {
    return workDir;
}

std::string WriteMacro(const std::string& name, const std::string& text) {
    std::string path = workDir + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return path;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The condition is tested before the clock, so one that already holds succeeds without waiting.
// timeoutMs must not be negative, as it is compared as an unsigned number.
bool ServeUntil(const std::function<bool()>& pred, int timeoutMs) {
    uint32_t start = pf::MillisecondCount();
    while (!pred()) {
        // The unsigned difference stays right when the counter wraps: a start of 4294967290 and a
        // count of 5 give 11 ms.
        if (pf::MillisecondCount() - start > static_cast<uint32_t>(timeoutMs))
            return false;
        pf::ProcessPendingEvents();
        pf::SleepMs(1);
    }
    // Serves what was queued along with the change that made pred true, before the caller reads a
    // control.
    pf::ProcessPendingEvents();
    return true;
}

// The fields are read even after a time-out, so rc and result count only when ended is true.
MacroOutcome RunMacroFile(const std::string& path, int timeoutMs) {
    CopyField(MacroFileName, path.c_str());
    Command(CmdStartMacro);
    MacroOutcome outcome;
    outcome.ended = ServeUntil([] { return MacroThreadId.load() == 0; }, timeoutMs);
    // The macro thread's RunFinished has been handled once the start controls are idle again.
    ServeUntil([] { return Enabled(PageResults, CmdStartSelected); }, 2000);
    outcome.rc = FieldText(PageMacro, IdReturnCode);
    outcome.result = FieldText(PageMacro, IdResultString);
    return outcome;
}

MacroOutcome RunMacro(const std::string& text, int timeoutMs) {
    // Gives each run a file of its own: m1.ksm, m2.ksm and so on.
    static int serial = 0;
    return RunMacroFile(WriteMacro("m" + std::to_string(++serial) + ".ksm", text), timeoutMs);
}

void Command(uint16_t command) {
    pf::SendMsg(MainClient, pf::WM_COMMAND, pf::MakeParam(command, 0), pf::MakeParam(pf::CMDSRC_MENU, 0));
}

// The control fills the local string through the address in the message, so it must do so before
// the call returns.
std::string FieldText(int page, uint16_t id) {
    std::string text;
    pf::SendDlgItemMsg(PageWindows[page], id, pf::MLM_EXPORT, reinterpret_cast<pf::MParam>(&text), 0);
    return checks::WithLineFeeds(text);
}

std::string SpinText(int page, uint16_t id) {
    std::string text;
    pf::SendDlgItemMsg(PageWindows[page], id, pf::SPBM_QUERYVALUE, reinterpret_cast<pf::MParam>(&text), 0);
    return text;
}

std::string EntryText(int page, uint16_t id) {
    return pf::QueryDlgItemText(PageWindows[page], id);
}

bool Checked(int page, uint16_t id) {
    return pf::SendDlgItemMsg(PageWindows[page], id, pf::BM_QUERYCHECK, 0, 0) == 1;
}

bool Enabled(int page, uint16_t id) {
    return pf::IsWindowEnabled(pf::WindowFromID(PageWindows[page], id));
}

bool MenuItemEnabled(uint16_t item) {
    pf::HWND menu = pf::QueryWindow(MainFrame, pf::QW_MENU);
    pf::MResult attrs =
        pf::SendMsg(menu, pf::MM_QUERYITEMATTR, pf::MakeParam(item, 1), pf::MakeParam(pf::MIA_DISABLED, 0));
    return (attrs & pf::MIA_DISABLED) == 0;
}

// Maps the notebook's page id back to an index of PageIds; -1 when no page has that id.
int TopPage() {
    pf::MResult top = pf::SendMsg(Notebook, pf::BKM_QUERYPAGEID, 0, pf::BKA_TOP);
    for (int page = 0; page < kPageCount; ++page)
        if (PageIds[page] == static_cast<uint32_t>(top))
            return page;
    return -1;
}

std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
}

void InstallDefaultDialogs() {
    pf::DialogHandler handler;
    handler.messageBox = [](const pf::MessageBoxRequest& box) {
        Boxes().push_back(box.text);
        return pf::MBID_OK;
    };
    handler.fileDialog = [](const pf::FileDialogRequest&, std::string*) { return false; };
    pf::SetDialogHandler(handler);
}

// Other controls, such as the logging boxes and the Hanoi fields, keep what an earlier check left
// in them.
void ResetProgram() {
    // A macro or run still going could undo the changes below, so both get up to 20 seconds to
    // finish first.
    ServeUntil([] { return MacroThreadId.load() == 0 && Enabled(PageResults, CmdStartSelected); }, 20000);
    for (int test = 0; test < kTestCount; ++test) {
        // The flag is cleared for each test, the check box only where the test has a page.
        int page = PageOfTest(test);
        if (page >= 0)
            pf::SendDlgItemMsg(PageWindows[page], TestCheckBox(test), pf::BM_SETCHECK, 0, 0);
        RunOptions.Selected[test].store(0);
    }
    pf::SendDlgItemMsg(PageWindows[PageOptions], IdPause, pf::SPBM_SETCURRENTVALUE, 0, 0);
    pf::SendDlgItemMsg(PageWindows[PageOptions], IdRepeat, pf::SPBM_SETCURRENTVALUE, 0, 0);
    Command(CmdClearResults); // Clear Results
    RunState.HaltRequested.store(0);
    pf::ProcessPendingEvents();
}

} // namespace macrocheck

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // A private directory: the drives, the macro files, and the user's configuration (the
    // profile), state (the default log) and cache directories.
    char pattern[] = "/tmp/ks-macro-check-XXXXXX";
    // mkdtemp writes the final name into pattern itself, so dir points into that array.
    char* dir = mkdtemp(pattern);
    if (!dir)
        return 2;
    macrocheck::workDir = dir;
    std::filesystem::create_directories(macrocheck::workDir + "/c");
    std::filesystem::create_directories(macrocheck::workDir + "/d");
    std::string drives = "C=" + macrocheck::workDir + "/c;D=" + macrocheck::workDir + "/d";
    setenv("KSDRIVES", drives.c_str(), 1);
    // The last argument 0 keeps a platform the caller has already set; the other variables are
    // overwritten.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_CONFIG_HOME", (macrocheck::workDir + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (macrocheck::workDir + "/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (macrocheck::workDir + "/cache").c_str(), 1);
    if (chdir(dir) != 0)
        return 2;
    // Installed before the start, so that a box shown while starting is answered too.
    macrocheck::InstallDefaultDialogs();
    int status = StartKestrelon(argc, argv);
    if (status != 0)
        return status;
    if (!macrocheck::ServeUntil([] { return StartupComplete(); }, 20000))
        return 3;
    int rc = RUN_ALL_TESTS();
    pf::SendMsg(MainClient, pf::WM_CLOSE, 0, 0);
    ShutdownKestrelon();
    // With an error code, remove_all does not throw, and files left behind do not change the
    // checks' result.
    std::error_code error;
    std::filesystem::remove_all(macrocheck::workDir, error);
    pf::EndProcess(rc);
}
