// The composite scores: the score from the total time, errors, halts, repetition, DEBUG lines.
#include <regex>

#include "tests/engine/fixture.h"
#include "workloads/cpu/cpu.h"

using namespace kscheck;

namespace {
// Both ends of a test reset the engine, so a halt or a fake time list set by one test is not
// carried into the checks of the next. TearDown also puts back the integer workload's right
// answer, because one test here forces a wrong one and the value is a global that later runs
// compare with.
class Composite : public testing::Test {
protected:
    void SetUp() override { ResetEngine(); }
    void TearDown() override {
        IntegerExpectedAnswer = -979231381;
        ResetEngine();
    }
};

// The score line after the composite's name.
std::string ScoreLine(const std::string& text, const std::string& name) {
    // The last occurrence counts, and the two characters added skip the colon and the blank. For
    // "Kestrelon CPU: Score = 100.0 \n" the result is "Score = 100.0 \n". It runs to the end of
    // the pane, so comparing it for equality also shows that nothing follows the score.
    size_t at = text.rfind(name + ": Score");
    return at == std::string::npos ? "" : text.substr(at + name.size() + 2);
}
} // namespace

TEST_F(Composite, TheReferenceTimeGivesAScoreOfOneHundred) {
    struct Row {
        int id;
        double total;
        const char* name;
        pf::HWND display;
    };
    for (Row row : {Row{TestCpuComposite, 2.435411, "Kestrelon CPU", ScoreDisplays[0]},
                    Row{TestFullComposite, 8.34135679, "Kestrelon Composite", ScoreDisplays[1]}}) {
        // SetUp runs once per test, not per row, so the second composite needs its own reset to
        // start with an empty pane and selection.
        ResetEngine();
        // The composite's own start reads 0, every later reading the total.
        UseFakeClock({0.0, row.total});
        RunOptions.Selected[row.id].store(1);
        ASSERT_TRUE(RunAndWait(120000)) << row.name;
        std::string text = PaneText();
        EXPECT_EQ(ScoreLine(text, row.name), "Score = 100.0 \n") << text;
        // The display pads the score with blanks on the left to seven characters.
        EXPECT_EQ(DisplayText(row.display), "  100.0") << row.name;
        EXPECT_EQ(text.find("DEBUG"), std::string::npos) << text;
        // Nothing of the components reaches the pane.
        EXPECT_EQ(text.find("Integer"), std::string::npos) << text;
    }
}

TEST_F(Composite, AWrongAnswerInTheFirstIterationEndsInError) {
    // The integer component computes -979231381, so expecting 1 makes its first check fail.
    IntegerExpectedAnswer = 1;
    RunOptions.Selected[TestCpuComposite].store(1);
    ASSERT_TRUE(RunAndWait());
    std::string text = PaneText();
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\nError running Kestrelon CPU\nKestrelon CPU: ended in Error\n$)")))
        << text;
    // A run that ended in error must not show a score, not even one from the components that had
    // passed.
    EXPECT_EQ(text.find("Score"), std::string::npos);
}

TEST_F(Composite, AHaltShowsWasHaltedAndLeavesTheDisplay) {
    // The display gets a known text first, so the last check can tell an untouched display from a
    // cleared or rewritten one.
    pf::SendMsg(ScoreDisplays[0], pf::MLM_INSERT, reinterpret_cast<pf::MParam>("   55.5"), 0);
    // Readings count from 0, so the halt is requested during the twenty-first reading, while the
    // composite is under way.
    UseFakeClock({0.0, 1.0}, 20, [] { RunState.HaltRequested.store(1); });
    RunOptions.Selected[TestCpuComposite].store(1);
    ASSERT_TRUE(RunAndWait());
    std::string text = PaneText();
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\nKestrelon CPU: was Halted\n$)"))) << text;
    EXPECT_EQ(DisplayText(ScoreDisplays[0]), "   55.5");
}

TEST_F(Composite, RepeatTwoShowsTwoScoresAndTheDisplayTheSecond) {
    RunOptions.Repeat = 2;
    RunOptions.Selected[TestCpuComposite].store(1);
    RunOptions.Selected[TestCycles].store(1); // ignored in a composite run
    ASSERT_TRUE(RunAndWait());
    std::string text = PaneText();
    std::regex score(R"(Kestrelon CPU: Score = ([0-9]+\.[0-9]) \n)");
    std::vector<std::string> scores;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), score); it != std::sregex_iterator(); ++it)
        scores.push_back((*it)[1]);
    // This has to be an ASSERT, since the lines below index scores[1].
    ASSERT_EQ(scores.size(), 2u) << text;
    std::string shown = DisplayText(ScoreDisplays[0]);
    // Seven is the least width: "100.0" is padded to seven characters, while a score of eight
    // would be shown in full at eight.
    EXPECT_EQ(shown.size(), std::max<size_t>(7, scores[1].size()));
    EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')), scores[1]);
    EXPECT_EQ(text.find("Cycles"), std::string::npos) << text;
}

TEST_F(Composite, DebugLinesOnlyWithDebugOutput) {
    // Without this flag the pane has no DEBUG text, which the test of the reference times checks.
    RunState.DebugOutput.store(1);
    RunOptions.Selected[TestCpuComposite].store(1);
    ASSERT_TRUE(RunAndWait());
    std::string text = PaneText();
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(\n DEBUG int = [0-9]+\.[0-9]{3}, float = [0-9]+\.[0-9]{3}, data = [0-9]+\.[0-9]{3}\n)")))
        << text;
    EXPECT_EQ(text.find("DEBUG simple"), std::string::npos);
}
