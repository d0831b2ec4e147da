// A termination signal reaches the main loop and ends the program as a close does, also while a
// file dialog is open: the dialog closes, the run is halted and the pane reaches the log.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <fstream>
#include <sstream>

#include "tests/ui/ui_harness.h"

using namespace ks_check;

namespace {
TEST(Signal, EndsTheProgramLikeACloseWithAFileDialogOpen) {
    std::string log = (WorkDirectory / "signal.log").string();
    SetText(PageLogging, IdLogFileText, log);
    Click(PageLogging, IdLogAppend); // append to the log file
    WriteMessage("\nbefore the signal", Results);

    // Qt's own file dialog, as the user gets it from "Change...", is open when the signal comes.
    pf::SetDialogHandler({});
    bool boxWasOpen = false;
    QTimer::singleShot(0, [] { Click(PageLogging, CmdChangeLogFile); });
    QTimer::singleShot(500, [&] {
        boxWasOpen = QApplication::activeModalWidget() != nullptr;
        raise(SIGTERM);
    });
    QTimer::singleShot(5000, [] { pf::PostQuitMessage(); }); // the loop must end long before this
    QElapsedTimer timer;
    timer.start();
    pf::RunMessageLoop();
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_TRUE(boxWasOpen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(RunState.HaltRequested.load(), 1);
    EXPECT_EQ(RunState.ShutdownRequested.load(), 1);
    EXPECT_EQ(StatusText(), "Closing");
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("before the signal"), std::string::npos) << text.str();
    ShutdownKestrelon();
}
} // namespace
