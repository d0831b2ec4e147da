// A tour of the nine pages for screenshots: starts Kestrelon on the real display, turns to each
// page in turn, prints "PAGE n" and waits until the file "page-n.done" appears in KS_SHOT_DIR
// (the screenshot script creates it once it has taken its picture).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "platform/win.h"
#include "ui/ui.h"

namespace {
const char* ShotDir = nullptr;

void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
// Print "PAGE name" and wait until the screenshot script has taken its picture.
void Shoot(const std::string& name) {
    std::printf("PAGE %s\n", name.c_str());
    std::fflush(stdout);
    std::filesystem::path done = std::filesystem::path(ShotDir) / ("page-" + name + ".done");
    QElapsedTimer timer;
    timer.start();
    while (!std::filesystem::exists(done) && timer.elapsed() < 30000)
        Pump(50);
}
} // namespace

int main(int argc, char** argv) {
    const char* dir = std::getenv("KS_SHOT_DIR");
    ShotDir = dir;
    if (!dir) {
        std::fprintf(stderr, "KS_SHOT_DIR is not set\n");
        return 2;
    }
    // The tour shows the defaults, whatever the user's own profile holds.
    setenv("XDG_CONFIG_HOME", (std::string(dir) + "/config").c_str(), 1);
    HelpLibraryPath = KS_HELP_LIBRARY;
    if (StartKestrelon(argc, argv) != 0)
        return 1;
    Pump(1500);
    for (int page = 0; page < kPageCount; ++page) {
        pf::SendMsg(MainFrame, pf::WM_COMMAND, PageCommand(page), 0);
        Pump(700);
        Shoot(std::to_string(page));
    }
    // A long Dhrystone with repetitions, for the status line above the results.
    pf::SendMsg(pf::WindowFromID(PageWindows[PageCpu], TestCheckBox(TestDhrystone)), pf::BM_CLICK, 0, 0);
    pf::SetWindowText(pf::WindowFromID(PageWindows[PageCpu], IdDhrystoneNumber), "300000000");
    pf::SendMsg(pf::WindowFromID(PageWindows[PageOptions], IdRepeat), pf::SPBM_SETCURRENTVALUE, 4, 0);
    pf::SendMsg(MainFrame, pf::WM_COMMAND, CmdStartSelected, 0);
    Pump(2600);
    Shoot("running");
    pf::SendMsg(MainFrame, pf::WM_COMMAND, CmdHaltTests, 0);
    Pump(1500);
    pf::SendMsg(pf::WindowFromID(PageWindows[PageCpu], TestCheckBox(TestDhrystone)), pf::BM_CLICK, 0, 0);
    pf::SendMsg(pf::WindowFromID(PageWindows[PageOptions], IdRepeat), pf::SPBM_SETCURRENTVALUE, 0, 0);
    // The help window on the Results page's panel.
    ShowHelpPanel(HelpButton(PageResults));
    Pump(700);
    Shoot("help");
    // The start-up dialog, then the product information dialog (shot from inside its loop).
    pf::HWND startup = LoadStartupDialog();
    Pump(700);
    Shoot("startup");
    pf::DestroyWindow(startup);
    QTimer::singleShot(700, [] {
        Shoot("info");
        if (pf::HWND dialog = ProductInfoDialog())
            pf::PostMsg(pf::QueryWindow(dialog, pf::QW_CLIENT), pf::WM_COMMAND, 270, 0);
    });
    pf::PostMsg(MainFrame, pf::WM_COMMAND, CmdProductInfo, 0);
    Pump(3000);
    pf::RemovePrivateRuntimeDirectory();
    std::fflush(nullptr);
    std::_Exit(0);
}
