// The Results page's status line during a run: the test, its repetition and elapsed time, and the
// bar over the run's executions, on the real main window; and the line's text for every shape of
// run.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>

#include "tests/ui/ui_harness.h"

using namespace ks_check;

namespace {

QLabel* StatusLine() {
    return pf::WidgetOf(Notebook)->findChild<QLabel*>(QStringLiteral("ks_statusline"));
}
QProgressBar* StatusBar() {
    return pf::WidgetOf(Notebook)->findChild<QProgressBar*>(QStringLiteral("ks_statusprogress"));
}
std::string LineText() {
    QLabel* line = StatusLine();
    return line && line->isVisible() ? line->text().toStdString() : std::string();
}
bool LineMatches(const char* pattern) {
    return QRegularExpression(QString::fromUtf8(pattern))
        .match(QString::fromStdString(LineText()))
        .hasMatch();
}
bool WaitIdle(int timeoutMs = 20000) {
    return WaitFor([] { return StatusText() == "Idle" && Enabled(PageResults, CmdStartSelected); },
                   timeoutMs);
}

// The progress words as the runner leaves them, without a run.
struct ProgressWords {
    int active, id, index, count, repetition, repetitions, startMs;
    void Store() const {
        RunProgress.Active.store(active);
        RunProgress.TestId.store(id);
        RunProgress.TestIndex.store(index);
        RunProgress.TestCount.store(count);
        RunProgress.Repetition.store(repetition);
        RunProgress.Repetitions.store(repetitions);
        RunProgress.TestStartMs.store(startMs);
    }
};

} // namespace

TEST(ProgressLine, TextForEveryShapeOfRun) {
    ASSERT_TRUE(WaitIdle());
    struct Row {
        ProgressWords words;
        int32_t nowMs;
        const char* text;
        int done, total;
    } rows[] = {
        {{1, TestDhrystone, 3, 7, 1, 1, 1000}, 1999, "Test 3 of 7: Dhrystone, elapsed 0:00", 2, 7},
        {{1, TestSieve, 1, 2, 4, 5, 0}, 61000, "Test 1 of 2: Sieve, repetition 4 of 5, elapsed 1:01", 3, 10},
        {{1, TestSieve, 2, 2, 5, 5, 0},
         3599999,
         "Test 2 of 2: Sieve, repetition 5 of 5, elapsed 59:59",
         9,
         10},
        // The stored name's trailing blank is not shown.
        {{1, TestDisketteRandom, 1, 1, 1, 1, 500},
         400,
         "Test 1 of 1: Diskette Random Access, elapsed 0:00",
         0,
         1},
        {{1, TestCpuComposite, 1, 2, 2, 3, 0},
         125000,
         "Test 1 of 2: Kestrelon CPU, repetition 2 of 3, elapsed 2:05",
         1,
         6},
        {{0, TestSieve, 1, 1, 1, 1, 0}, 10, "", 0, 0},  // between runs
        {{1, -1, 0, 4, 0, 1, 0}, 10, "", 0, 0},         // a run that has not reached its first test
        {{1, kTestCount, 1, 1, 1, 1, 0}, 10, "", 0, 0}, // no such test
    };
    int n = 0;
    for (const Row& row : rows) {
        row.words.Store();
        char text[160];
        int done = -1, total = -1;
        FormatRunProgress(text, sizeof text, row.nowMs, &done, &total);
        EXPECT_STREQ(text, row.text) << "row " << n;
        EXPECT_EQ(done, row.done) << "row " << n;
        EXPECT_EQ(total, row.total) << "row " << n;
        ++n;
    }
    ProgressWords{0, -1, 0, 0, 0, 0, 0}.Store();
}

TEST(ProgressLine, ShowsTestRepetitionAndElapsedTimeWhileARunGoesOnAndGoesAwayAfter) {
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(LineText(), "");
    for (uint16_t id : {TestCheckBox(TestFloatingPoint), TestCheckBox(TestInteger)})
        Click(PageCpu, id);
    // A pause of 1.5 s ("1.5") before each execution keeps the run on each repetition long enough to be seen.
    pf::SendMsg(Control(PageOptions, IdPause), pf::SPBM_SETCURRENTVALUE, 15, 0);
    pf::SendMsg(Control(PageOptions, IdRepeat), pf::SPBM_SETCURRENTVALUE, 2, 0); // "3"
    Click(PageResults, CmdStartSelected);
    ASSERT_TRUE(WaitFor([] {
        return LineMatches("^Test 1 of 2: Floating Point, repetition 1 of 3, elapsed 0:0[0-9]$");
    })) << LineText();
    ASSERT_NE(StatusBar(), nullptr);
    EXPECT_TRUE(StatusBar()->isVisible());
    EXPECT_EQ(StatusBar()->maximum(), 6);
    EXPECT_EQ(StatusBar()->value(), 0);
    // The elapsed time counts on through the test's repetitions.
    ASSERT_TRUE(WaitFor([] {
        return LineMatches("^Test 1 of 2: Floating Point, repetition 2 of 3, elapsed 0:0[1-9]$");
    })) << LineText();
    EXPECT_EQ(StatusBar()->value(), 1);
    ASSERT_TRUE(WaitFor(
        [] { return LineMatches("^Test 2 of 2: Integer, repetition 1 of 3, elapsed 0:0[0-9]$"); }, 10000))
        << LineText();
    EXPECT_EQ(StatusBar()->value(), 3);
    pf::SendMsg(MainFrame, pf::WM_COMMAND, CmdHaltTests, 0);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(WaitFor([] { return LineText().empty() && !StatusBar()->isVisible(); })) << LineText();
    pf::SendMsg(Control(PageOptions, IdPause), pf::SPBM_SETCURRENTVALUE, 0, 0);
    pf::SendMsg(Control(PageOptions, IdRepeat), pf::SPBM_SETCURRENTVALUE, 0, 0);
    for (uint16_t id : {TestCheckBox(TestFloatingPoint), TestCheckBox(TestInteger)})
        Click(PageCpu, id);
}
