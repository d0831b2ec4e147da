// A termination signal reaches the main loop and ends the program as a close does, also while a
// box or a dialog waits for an answer (a file dialog, the box of a profile that cannot be saved,
// the box of a printer that cannot be had): it closes, the run is halted and the pane reaches the
// log. One row of the table per check program, since the program ends with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/settings.h"
#include "tests/ui/ui_harness.h"

using namespace ks_check;

namespace {
struct Opener {
    const char* name;
    void (*open)();
};

void SendCommand(uint16_t id) {
    pf::SendMsg(MainFrame, pf::WM_COMMAND, id, 0);
}

const Opener kOpeners[] = {
    // Qt's own file dialog, as the user gets it from "Change...".
    {"FileDialog", [] { Click(PageLogging, CmdChangeLogFile); }},
    // A directory where the profile should be: Save Options shows its error box.
    {"SaveOptionsBox",
     [] {
         std::filesystem::create_directories(ProfilePath());
         SendCommand(CmdSaveOptions);
     }},
    // No print scheduler at all: printing shows its error box.
    {"PrinterBox",
     [] {
         setenv("CUPS_SERVER", (WorkDirectory / "no-scheduler").c_str(), 1);
         SendCommand(CmdPrintResults);
     }},
};

// A box or dialog of the program that the user sees now.
bool BoxShown() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && (qobject_cast<QMessageBox*>(widget) || qobject_cast<QFileDialog*>(widget)))
            return true;
    return false;
}

class Signal : public ::testing::TestWithParam<Opener> {};

TEST_P(Signal, EndsTheProgramLikeACloseWithABoxOpen) {
    std::string log = (WorkDirectory / "signal.log").string();
    SetText(PageLogging, IdLogFileText, log);
    Click(PageLogging, IdLogAppend); // append to the log file
    WriteMessage("\nbefore the signal", Results);

    pf::SetDialogHandler({}); // the real boxes and dialogs
    bool boxWasOpen = false;
    QTimer::singleShot(0, GetParam().open);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!BoxShown())
            return;
        watch.stop();
        boxWasOpen = true;
        raise(SIGTERM);
    });
    watch.start(50);
    QTimer::singleShot(8000, [] { pf::PostQuitMessage(); }); // the loop must end long before this
    QElapsedTimer timer;
    timer.start();
    pf::RunMessageLoop();
    EXPECT_LT(timer.elapsed(), 6000);
    EXPECT_TRUE(boxWasOpen);
    EXPECT_FALSE(BoxShown());
    EXPECT_EQ(RunState.HaltRequested.load(), 1);
    EXPECT_EQ(RunState.ShutdownRequested.load(), 1);
    EXPECT_EQ(StatusText(), "Closing");
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("before the signal"), std::string::npos) << text.str();
    ShutdownKestrelon();
}

INSTANTIATE_TEST_SUITE_P(Boxes, Signal, ::testing::ValuesIn(kOpeners),
                         [](const ::testing::TestParamInfo<Opener>& info) {
                             return std::string(info.param.name);
                         });
} // namespace
