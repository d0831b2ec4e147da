// Closing the main window during a run: the run is halted, the results reach the log file, the
// settings are not saved, the message loop ends and the shutdown completes.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/settings.h"
#include "tests/ui/ui_harness.h"

using namespace ks_check;

namespace {
TEST(Close, DuringARunHaltsLogsAndEndsWithoutSavingTheSettings) {
    std::string log = (WorkDirectory / "close.log").string();
    SetText(PageLogging, IdLogFileText, log);
    Click(PageLogging, IdLogWriteOver); // write over the log file
    Click(PageCpu, TestCheckBox(TestFloatingPoint));
    pf::SendMsg(Control(PageOptions, IdPause), pf::SPBM_SETCURRENTVALUE, 20, 0);
    Click(PageResults, CmdStartSelected);
    ASSERT_TRUE(WaitFor([] { return StatusText() == "Pausing"; }));
    WriteMessage("\nclosing now", Results);

    // The frame's close request, as the window manager's close button gives it.
    QTimer::singleShot(0, [] { pf::WidgetOf(MainFrame)->close(); });
    QTimer::singleShot(5000, [] { pf::PostQuitMessage(); }); // the loop must end long before this
    QElapsedTimer timer;
    timer.start();
    pf::RunMessageLoop();
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_EQ(RunState.HaltRequested.load(), 1);
    EXPECT_EQ(StatusText(), "Closing");

    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Kestrelon Output Log"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("closing now"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(ProfilePath()));

    ShutdownKestrelon();
    EXPECT_EQ(RunState.ShutdownRequested.load(), 1);
    EXPECT_EQ(MainFrame, nullptr);
}
} // namespace
