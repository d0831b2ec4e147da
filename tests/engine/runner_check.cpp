// The test runner: selection, repetition, pause, flush, halt and the end of a run.
#include <algorithm>

#include "runner/runner.h"
#include "tests/engine/fixture.h"

using namespace kscheck;

namespace {
class Runner : public testing::Test {
protected:
    void SetUp() override { ResetEngine(); }
    void TearDown() override { ResetEngine(); }
};

// Moves on by one character after each hit, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The names of the tests whose "Test starting" lines appear, in order.
std::vector<std::string> StartedTests(const std::string& text) {
    std::vector<std::string> names;
    for (size_t at = text.find(": Test starting"); at != std::string::npos; at = text.find(": Test starting", at + 1)) {
        // Goes back to the newline that opens the line and skips the 10 characters of the time
        // header. In "\n12:34:56 Cycles: Test starting" the name begins at index 10 and ends
        // before the colon. The line must have a newline in front of it, or the sum wraps round to
        // 9.
        size_t begin = text.rfind('\n', at) + 10; // "\nHH:MM:SS "
        names.push_back(text.substr(begin, at - begin));
    }
    return names;
}
} // namespace

TEST_F(Runner, RepeatRunsEachTestItsNumberOfTimesInOrder) {
    RunOptions.Repeat = 3;
    RunOptions.Selected[TestFloatingPoint].store(1);
    RunOptions.Selected[TestCycles].store(1);
    ASSERT_TRUE(RunAndWait());
    // All repetitions of one test come before the next test starts; the runner doesn't alternate
    // between them.
    std::vector<std::string> expected = {"Floating Point", "Floating Point", "Floating Point",
                                         "Cycles",         "Cycles",         "Cycles"};
    EXPECT_EQ(StartedTests(PaneText()), expected);
    EXPECT_EQ(Count(PaneText(), "Processing rate"), 3u);
}

TEST_F(Runner, OnlyTheValueOneSelectsATest) {
    // Selected is compared with 1, not tested for being nonzero: 2 and -1 leave their tests out.
    RunOptions.Selected[TestFloatingPoint].store(2);
    RunOptions.Selected[TestCycles].store(-1);
    RunOptions.Selected[TestInteger].store(1);
    ASSERT_TRUE(RunAndWait());
    EXPECT_EQ(StartedTests(PaneText()), std::vector<std::string>{"Integer"});
}

TEST_F(Runner, NoSelectionEndsAtOnceWithoutTouchingTheStatus) {
    SetStatusText("Idle", 1);
    // Drops the "Idle" just recorded, so an empty history proves that the runner set no status.
    ClearStatusHistory();
    ASSERT_TRUE(RunAndWait(5000));
    EXPECT_EQ(PaneText(), "");
    EXPECT_TRUE(StatusHistory().empty());
    EXPECT_EQ(DisplayText(StatusIndicator), "Idle");
}

TEST_F(Runner, PausesShowPausingOnlyForWholeMilliseconds) {
    struct Row {
        double pause;
        bool pausing;
    };
    // 0.0004 s is 0.4 ms, which holds no whole millisecond and so counts as no pause; 0.1 s is 100
    // ms. In each case the last word shown is "Running".
    for (Row row : {Row{0.0004, false}, Row{0.1, true}, Row{0.0, false}}) {
        ResetEngine();
        RunOptions.Pause = row.pause;
        RunOptions.Selected[TestCycles].store(1);
        ASSERT_TRUE(RunAndWait());
        std::vector<std::string> history = StatusHistory();
        bool sawPausing = std::find(history.begin(), history.end(), "Pausing") != history.end();
        EXPECT_EQ(sawPausing, row.pausing) << "pause " << row.pause;
        EXPECT_FALSE(history.empty()) << "pause " << row.pause;
        EXPECT_EQ(history.back(), "Running") << "pause " << row.pause;
    }
}

TEST_F(Runner, ALongPauseIsCutAtTheCap) {
    PauseCapMs = 50; // stands for the 20-second cap
    RunOptions.Pause = 30.0;
    RunOptions.Selected[TestCycles].store(1);
    double start = pf::MonotonicSeconds();
    // The wait is 10 s and the pause asked for is 30 s, so a pause that isn't cut fails here as a
    // time-out.
    ASSERT_TRUE(RunAndWait(10000));
    EXPECT_LT(pf::MonotonicSeconds() - start, 10.0);
    EXPECT_EQ(Count(PaneText(), "Processing rate"), 1u);
}

TEST_F(Runner, FlushesOnlyPastThirtyThousandCharacters) {
    for (int32_t count : {30000, 30001}) {
        ResetEngine();
        WriteMessage("\nolder text", Results);
        // Set after WriteMessage, which counts its own text. The pane really holds only 11
        // characters, so the flush decision is shown to rest on the counter and not on the pane's
        // length.
        RunState.ResultsCharCount.store(count);
        RunOptions.Selected[TestCycles].store(1);
        ASSERT_TRUE(RunAndWait());
        bool kept = PaneText().find("older text") != std::string::npos;
        EXPECT_EQ(kept, count == 30000) << "count " << count;
        // Without a flush the run's own lines add fewer than 200 characters to the 30,000. After a
        // flush the counter starts again from 0, so it stays below 200.
        EXPECT_LT(RunState.ResultsCharCount.load(), count == 30000 ? 30200 : 200) << "count " << count;
    }
}

TEST_F(Runner, HaltInTheFirstOfThreeRepetitionsSkipsTheRest) {
    RunOptions.Repeat = 3;
    RunOptions.Selected[TestCycles].store(1);
    RunOptions.Selected[TestDhrystone].store(1);
    // The halt is raised from inside a clock call, which places it at the same point of the first
    // repetition every time, independent of real timing.
    UseFakeClock({0.0, 1.0}, 1, [] { RunState.HaltRequested.store(1); });
    ASSERT_TRUE(RunAndWait());
    std::string text = PaneText();
    EXPECT_EQ(StartedTests(text), std::vector<std::string>{"Cycles"}) << text;
    EXPECT_NE(text.find("\nCycles: was Halted\n"), std::string::npos) << text;
    // The halt drops the tests still to come as well as the repetitions left.
    EXPECT_EQ(text.find("Dhrystone"), std::string::npos) << text;
}

TEST_F(Runner, ARunResetsStatusAndResultOfEveryEntry) {
    // Fills every entry with values left from an imagined earlier run. The check below includes
    // Cycles, so the test that ran must end with 0 in both fields too.
    for (TestEntry& entry : TestTable) {
        entry.Status = 7;
        entry.Result = 3.5;
    }
    RunOptions.Selected[TestCycles].store(1);
    ASSERT_TRUE(RunAndWait());
    for (int id = 0; id < kTestCount; ++id) {
        EXPECT_EQ(TestTable[id].Status, 0) << "entry " << id;
        EXPECT_EQ(TestTable[id].Result, 0.0) << "entry " << id;
    }
}

TEST_F(Runner, TheProgramsEndCutsAPauseShort) {
    RunOptions.Pause = 30.0;
    RunOptions.Selected[TestCycles].store(1);
    // Starts the run directly, since RunAndWait would return only at its end and the test has to
    // act during the pause.
    pf::PostEventSem(RunEvent);
    ASSERT_TRUE(
        ServeUntil([] { return !StatusHistory().empty() && StatusHistory().back() == "Pausing"; }, 10000));
    // Closing: the pause ends at once (a halt alone would let it run its 30 s), the test finds
    // the halt.
    RunState.HaltRequested.store(1);
    // Set after the halt: this flag wakes the pause, and the test that then starts must already
    // find the halt set.
    RunState.ShutdownRequested.store(1);
    // The 10-second limit is shorter than the 30-second pause, so the halted line can't arrive in
    // time unless the pause was cut.
    EXPECT_TRUE(ServeUntil([] { return PaneText().find("Cycles: was Halted") != std::string::npos; }, 10000))
        << PaneText();
    EXPECT_EQ(Count(PaneText(), "Processing rate"), 0u);
}
