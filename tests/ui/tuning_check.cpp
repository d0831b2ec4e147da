// Steadier figures on the real main window: counts fitted to this machine from the Options menu
// (typed target, halting, bad targets) and runs bound to one processor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>

#include <sched.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/ui/ui_harness.h"

using namespace ks_check;

namespace {

bool WaitIdle(int timeoutMs = 30000) {
    return WaitFor([] { return StatusText() == "Idle" && Enabled(PageResults, CmdStartSelected); },
                   timeoutMs);
}

// Answer the next input box with real keys: the text typed over the field's own and Enter, or
// Escape when text is null. Sets *seen once the box has been found.
void AnswerInputBox(const char* text, bool* seen) {
    // The timer is on the heap because this function returns before the box exists. Call it ahead
    // of the command that opens the box, and keep the caller's flag alive until the box is
    // answered.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, text, seen] {
        QInputDialog* box = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QInputDialog*>(widget); dialog && dialog->isVisible())
                box = dialog;
        if (!box)
            return;
        // Stopped before any key is sent, so that a further tick cannot answer twice; deleted
        // later because this code runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        *seen = true;
        QLineEdit* field = box->findChild<QLineEdit*>();
        if (text && field) {
            field->setFocus();
            // The field's offered value is removed first, so an empty text really enters an empty
            // field.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, QString::fromUtf8(text));
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    poll->start();
}

bool BoxSaid(const std::string& start) {
    // rfind with position 0 matches only at the start of a box's text. Boxes from earlier steps
    // count too, so the tests call ClearBoxes first.
    for (const std::string& box : Boxes)
        if (box.rfind(start, 0) == 0)
            return true;
    return false;
}

// The processors each thread of the process may run on, by thread.
std::vector<std::string> ThreadProcessorLists() {
    std::vector<std::string> lists;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        // The label is 18 characters long, so the search for the value starts right behind it:
        // "Cpus_allowed_list:", a tab and "0-7" give "0-7".
        while (std::getline(status, line))
            if (line.rfind("Cpus_allowed_list:", 0) == 0)
                lists.push_back(line.substr(line.find_first_not_of(" \t", 18)));
    }
    return lists;
}

} // namespace

TEST(FitCounts, FillsTheCountFieldsSoNoTestEndsTooSoonAndTheFieldsSaveLikeTypedOnes) {
    ASSERT_TRUE(WaitIdle());
    ClearBoxes();
    SetText(PageCpu, IdSieveNumber, "500");
    SetText(PageCpu, IdDhrystoneNumber, "500000");
    bool seen = false;
    // Well above the 0.03 s a figure needs, so that a probe slowed by a busy machine still leaves
    // a count long enough once the machine is quiet again.
    AnswerInputBox("0.2", &seen);
    TriggerMenu(CmdFitCounts);
    // The flag is checked as soon as the menu command returns, so the input box must have been
    // opened and answered within that call.
    ASSERT_TRUE(seen);
    ASSERT_TRUE(WaitFor([] { return BoxSaid("Fitted to at least"); }, 120000));
    ASSERT_TRUE(WaitIdle());
    std::string box = Boxes.back();
    EXPECT_NE(box.find("Fitted to at least 0.2 seconds per execution:"), std::string::npos) << box;
    // Tries 1, 2 and 5 times each power of ten up to v: 500 passes as 5 * 100, while 300 fails at
    // every decade. Zero and negative values fail because the loop does not run.
    auto inSeries = [](long v) {
        for (long decade = 1; decade <= v; decade *= 10)
            if (v == decade || v == 2 * decade || v == 5 * decade)
                return true;
        return false;
    };
    for (uint16_t field : {IdSieveNumber, IdDhrystoneNumber}) {
        // The typed 500 and 500000 are in the series themselves, so this also holds when fitting
        // keeps them.
        long count = std::stol(Text(PageCpu, field));
        EXPECT_TRUE(inSeries(count)) << field << ": " << count << " is no value of the 1-2-5 series";
        EXPECT_LE(Text(PageCpu, field).size(), field == IdSieveNumber ? 5u : 8u) << "more digits than the field shows";
    }
    // A count already long enough on this machine (a slow build, a busy machine) is kept.
    auto countLine = [](const char* name, const std::string& typed, const std::string& fitted) {
        // Builds the line expected in the box: 500 fitted to 2000 gives "Sieve: count 500 ->
        // 2000", and an unchanged field gives "Sieve: count kept at 500".
        return std::string(name) + ": count " + (fitted == typed ? "kept at " + typed : typed + " -> " + fitted);
    };
    EXPECT_NE(box.find(countLine("Sieve", "500", Text(PageCpu, IdSieveNumber))), std::string::npos) << box;
    EXPECT_NE(box.find(countLine("Dhrystone", "500000", Text(PageCpu, IdDhrystoneNumber))), std::string::npos)
        << box;
    // The tests whose work is fixed get a repetition factor, and the box says how they are kept.
    EXPECT_GE(RunTuning.InnerRepetitions[TestFloatingPoint], 1);
    int32_t k = RunTuning.InnerRepetitions[TestFloatingPoint];
    EXPECT_NE(box.find(k == 1 ? std::string("Floating Point: repetitions kept at 1")
                              : "Floating Point: repetitions 1 -> " + std::to_string(k)),
              std::string::npos) << box;
    EXPECT_NE(box.find("Save Options keeps the fitted values"), std::string::npos) << box;
    // The fitted counts run like typed ones: long enough, every time.
    Click(PageCpu, TestCheckBox(TestSieve));
    Click(PageCpu, TestCheckBox(TestDhrystone));
    // The pane still holds earlier output, so only the text added behind this point is searched;
    // an older Sieve line cannot satisfy the checks.
    std::string before = PaneText();
    Click(PageResults, CmdStartSelected);
    ASSERT_TRUE(WaitIdle());
    std::string run = PaneText().substr(before.size());
    EXPECT_NE(run.find("Sieve: " + Text(PageCpu, IdSieveNumber) + " iterations in"), std::string::npos)
        << run;
    EXPECT_NE(run.find("Dhrystone: "), std::string::npos) << run;
    EXPECT_EQ(run.find("Did not run long enough"), std::string::npos) << run;
    // Revert to Defaults still brings the default counts back.
    TriggerMenu(CmdRevertToDefaults);
    // These defaults equal the counts typed at the start, but the repetition factor below is a
    // separate value that the revert must reset as well.
    EXPECT_EQ(Text(PageCpu, IdSieveNumber), "500");
    EXPECT_EQ(Text(PageCpu, IdDhrystoneNumber), "500000");
    EXPECT_EQ(RunTuning.InnerRepetitions[TestFloatingPoint], 1);
    // A second click clears each box again, since the tests share one main window and the next run
    // would include these tests.
    Click(PageCpu, TestCheckBox(TestSieve));
    Click(PageCpu, TestCheckBox(TestDhrystone));
}

TEST(FitCounts, HaltLeavesTheCountsAsTheyWere) {
    ASSERT_TRUE(WaitIdle());
    ClearBoxes();
    // Neither number is in the 1-2-5 series or a default, so a fitted value or a revert would show
    // in the fields.
    SetText(PageCpu, IdSieveNumber, "777");
    SetText(PageCpu, IdDhrystoneNumber, "123456");
    bool seen = false;
    // A target of 30 seconds per execution keeps the fitting going long enough to be halted.
    AnswerInputBox("30", &seen);
    TriggerMenu(CmdFitCounts);
    ASSERT_TRUE(seen);
    ASSERT_TRUE(WaitFor([] { return StatusText() == "Fitting"; }));
    EXPECT_FALSE(Enabled(PageResults, CmdStartSelected));
    EXPECT_FALSE(MenuAction(CmdFitCounts)->isEnabled());
    Settle(200);
    Click(PageResults, CmdHaltTests);
    ASSERT_TRUE(WaitFor([] { return BoxSaid("Fitting was halted"); }, 30000));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Text(PageCpu, IdSieveNumber), "777");
    EXPECT_EQ(Text(PageCpu, IdDhrystoneNumber), "123456");
    // The halt request must be used up by the fitting, not left standing for the next run.
    EXPECT_EQ(RunState.HaltRequested.load(), 0);
    EXPECT_TRUE(MenuAction(CmdFitCounts)->isEnabled());
    TriggerMenu(CmdRevertToDefaults);
}

TEST(FitCounts, BadOrCancelledTargetsStartNothing) {
    ASSERT_TRUE(WaitIdle());
    // The rows cover text that is no number, a decimal comma, values on either side of 0.01 to 60,
    // an empty field and a number too large for a double. The null row presses Escape, which must
    // cancel without an error box.
    const struct {
        const char* typed;
        bool error;
    } rows[] = {{"abc", true}, {"0,5", true},   {"0", true},     {"61", true},
                {"", true},    {"1e400", true}, {nullptr, false}};
    int n = 0;
    for (const auto& row : rows) {
        // Cleared for each row, or the error box of an earlier row would still be found for the
        // cancelled one.
        ClearBoxes();
        bool seen = false;
        AnswerInputBox(row.typed, &seen);
        TriggerMenu(CmdFitCounts);
        EXPECT_TRUE(seen) << "row " << n;
        // Gives a fitting started by mistake time to show in the status before it is checked.
        Settle(50);
        EXPECT_EQ(StatusText(), "Idle") << "row " << n;
        EXPECT_TRUE(Enabled(PageResults, CmdStartSelected)) << "row " << n;
        EXPECT_EQ(BoxSaid("The time to fit the counts to must be a number of seconds from 0.01 to 60"),
                  row.error)
            << "row " << n;
        ++n;
    }
}

TEST(Pinning, TheRunnerRunsOnOneProcessorDuringARunAndOnAllAfterIt) {
    ASSERT_TRUE(WaitIdle());
    int processor = pf::PinnableProcessor();
    ASSERT_GE(processor, 0);
    TriggerMenu(CmdOneProcessor);
    EXPECT_TRUE(MenuAction(CmdOneProcessor)->isChecked());
    EXPECT_EQ(RunTuning.PinProcessor.load(), processor);
    // A pause keeps the run going while the threads are looked at.
    Click(PageCpu, TestCheckBox(TestFloatingPoint));
    // The spin box counts tenths of a second, so 10 is a pause of 1 second.
    pf::SendMsg(Control(PageOptions, IdPause), pf::SPBM_SETCURRENTVALUE, 10, 0);
    Click(PageResults, CmdStartSelected);
    // The threads are read only once the run has reached its pause, when the runner must already
    // be bound.
    ASSERT_TRUE(WaitFor([] { return StatusText() == "Pausing"; }));
    std::vector<std::string> during = ThreadProcessorLists();
    // Compares the whole list with the bare number: for processor 3 a thread with "3" counts, and
    // one with "0-3" does not.
    int pinned = static_cast<int>(std::count(during.begin(), during.end(), std::to_string(processor)));
    pf::SendMsg(MainFrame, pf::WM_COMMAND, CmdHaltTests, 0);
    ASSERT_TRUE(WaitIdle());
    std::vector<std::string> after = ThreadProcessorLists();
    // With one processor online, bound and unbound threads have the same list, so the counts would
    // prove nothing.
    if (sysconf(_SC_NPROCESSORS_ONLN) > 1) {
        std::string all;
        for (const std::string& list : during)
            all += list + " | ";
        EXPECT_EQ(pinned, 1) << "exactly the runner is bound during the run: " << all;
        EXPECT_EQ(std::count(after.begin(), after.end(), std::to_string(processor)), 0)
            << "no thread stays bound";
    }
    // The command toggles, so this second call switches binding off, and -1 stands for no
    // processor.
    TriggerMenu(CmdOneProcessor);
    EXPECT_FALSE(MenuAction(CmdOneProcessor)->isChecked());
    EXPECT_EQ(RunTuning.PinProcessor.load(), -1);
    pf::SendMsg(Control(PageOptions, IdPause), pf::SPBM_SETCURRENTVALUE, 0, 0);
    Click(PageCpu, TestCheckBox(TestFloatingPoint));
}

TEST(Pinning, TheLayerBindsTheCallingThreadOnlyToProcessorsOfTheProcess) {
    // The mask the thread began with is kept, because unbinding must bring back exactly this set,
    // which may be smaller than the machine's.
    cpu_set_t start;
    ASSERT_EQ(sched_getaffinity(0, sizeof start, &start), 0);
    int processor = pf::PinnableProcessor();
    ASSERT_TRUE(pf::ProcessorCanBePinned(processor));
    ASSERT_TRUE(pf::PinCallingThread(processor));
    cpu_set_t now;
    sched_getaffinity(0, sizeof now, &now);
    EXPECT_EQ(CPU_COUNT(&now), 1);
    EXPECT_TRUE(CPU_ISSET(processor, &now));
    // The two numbers lie just outside the range a cpu_set_t can hold, 0 to CPU_SETSIZE - 1. They
    // are tried while the thread is bound, so the unbinding below also shows that a refused call
    // does not spoil the way back.
    EXPECT_FALSE(pf::PinCallingThread(-1));
    EXPECT_FALSE(pf::PinCallingThread(CPU_SETSIZE));
    EXPECT_TRUE(pf::UnpinCallingThread());
    sched_getaffinity(0, sizeof now, &now);
    EXPECT_TRUE(CPU_EQUAL(&now, &start));
}
