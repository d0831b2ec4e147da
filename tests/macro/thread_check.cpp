// The macro thread: its result and return-code fields, interpreter errors, stopping a macro whose
// run was halted, many macros in a row, and the process's signal handlers.
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/macro/fixture.h"

using namespace macrocheck;

namespace {

// Each check begins with ResetProgram and there is no TearDown, so what a check leaves behind
// stays until the next SetUp. A check that runs several macros gets no reset between them unless
// it asks for one, as the hundred-macro check does.
class MacroThreadCheck : public ::testing::Test {
  protected:
    void SetUp() override { ResetProgram(); }
};

// Puts a known text into both fields, so that a check can tell a field the macro's end never wrote
// ("left as it was") from one it emptied ("").
void ShowSentinels() {
    for (uint16_t id : {IdReturnCode, IdResultString}) {
        // The old text goes first, from position 0 with a length beyond what these fields hold;
        // the insert at 174 would otherwise add to it and the exact comparisons would fail.
        pf::SendDlgItemMsg(PageWindows[PageMacro], id, pf::MLM_DELETE, 0, 0x7FFFFFFF);
        pf::SendDlgItemMsg(PageWindows[PageMacro], id, pf::MLM_INSERT,
                           reinterpret_cast<pf::MParam>("left as it was"), 0);
    }
}

// Takes the number from the process's VmRSS line: the six characters of the label are cut off, and
// stoul skips the blanks before the digits and stops at the unit, so "VmRSS:   5120 kB" gives
// 5120. Without such a line the result is 0.
size_t ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoul(line.substr(6));
    return 0;
}

// Linux keeps one entry per live thread in /proc/self/task, the calling thread's included, so the
// count is at least 1.
size_t ThreadCount() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

// rc holds the whole text of the return-code field, "rc = " included. result is a std::string
// because two of the rows build theirs at run time.
struct ResultRow {
    const char* name;
    const char* macro;
    const char* rc;
    std::string result;
};

// A macro that ends without a value shows "(null)", which keeps it apart from an empty string. The
// rows around 250 characters check that the result is not cut: one has exactly 250, the other 403
// (40 times ten digits and "end").
TEST_F(MacroThreadCheck, ResultAndReturnCodeFields) {
    const ResultRow rows[] = {
        {"five characters", "return 'abcde'", "rc = 0", "abcde"},
        {"exit without value", "exit", "rc = 0", "(null)"},
        {"end of file", "x = 1", "rc = 0", "(null)"},
        {"longer than 250", "return copies('0123456789', 40) || 'end'", "rc = 0",
         [] {
             std::string s;
             for (int i = 0; i < 40; ++i)
                 s += "0123456789";
             return s + "end";
         }()},
        {"exactly 250", "return copies('y', 250)", "rc = 0", std::string(250, 'y')},
        {"exit with number", "exit 7", "rc = 0", "7"},
        {"syntax error", "if then else ((", "rc = -64", "(null)"},
        {"refused call", "call KS_TurnToPage 'NOWHERE'", "rc = -40", "(null)"},
        {"unknown function is error 43", "call ks_no_such_routine_here 1", "rc = -43", "(null)"},
    };
    // Serves only the failure messages, which give the row's number beside its name.
    int row = 0;
    for (const ResultRow& r : rows) {
        MacroOutcome outcome = RunMacro(std::string("/* check */\n") + r.macro + "\n");
        EXPECT_TRUE(outcome.ended) << "row " << row << ": " << r.name;
        EXPECT_EQ(outcome.rc, r.rc) << "row " << row << ": " << r.name;
        EXPECT_EQ(outcome.result, r.result) << "row " << row << ": " << r.name;
        ++row;
    }
}

// Calls that nest without end are halted before the macro thread's stack runs out: the macro
// ends with the interpreter's error for it, and the window and its interpreter go on.
TEST_F(MacroThreadCheck, CallsNestedWithoutEndEndTheMacroAndTheWindowGoesOn) {
    if (KS_SANITIZED)
        GTEST_SKIP() << "the interpreter's report of an error 20 or more calls deep writes past its "
                        "buffer, which a sanitizer ends the process for";
    // deeper has no condition that ends it, so every call makes another. The exit before the label
    // would end the macro if the first call ever came back, instead of letting it run on into the
    // routine.
    MacroOutcome outcome = RunMacro("/* */\ncall deeper 1\nexit\n"
                                    "deeper: procedure\n  call deeper arg(1) + 1\n  return\n");
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.rc, "rc = -11");
    EXPECT_EQ(outcome.result, "(null)");
    EXPECT_NE(PaneText().find("Macro error 11: Control stack full"), std::string::npos) << PaneText();
    // A second macro in the same process shows that the error left nothing behind that stops or
    // changes the next one.
    MacroOutcome next = RunMacro("/* */\nreturn 'went on'\n");
    ASSERT_TRUE(next.ended);
    EXPECT_EQ(next.rc, "rc = 0");
    EXPECT_EQ(next.result, "went on");
}

// The proof is a file: the script would create the marker if anything executed it, so its absence
// after the macro went on shows that the command string was not run.
TEST_F(MacroThreadCheck, HostCommandsRunNoShell) {
    std::string marker = WorkDir() + "/made-by-a-shell";
    std::string script = WriteMacro("make-marker", "#!/bin/sh\ntouch '" + marker + "'\n");
    // The execute permission is needed for the proof. Without it the script could not be started
    // by its path even by a shell, and the missing marker would say nothing.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // A host command goes to the program's environment "Editor", which runs nothing.
    MacroOutcome outcome = RunMacro("/* */\n'" + script + "'\nreturn 'went on'\n");
    EXPECT_EQ(outcome.rc, "rc = 0");
    EXPECT_EQ(outcome.result, "went on");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(MacroThreadCheck, MissingFileGivesMinusThreeAndEmptyResult) {
    // With the fields filled beforehand, the empty result expected below can only come from this
    // start having cleared the field. It also differs from the "(null)" of a macro that ran and
    // gave no value.
    ShowSentinels();
    MacroOutcome outcome = RunMacroFile(WorkDir() + "/no-such-macro.ksm");
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.rc, "rc = -3");
    EXPECT_EQ(outcome.result, "");
    // No macro selected yet: the same.
    ShowSentinels();
    outcome = RunMacroFile("");
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.rc, "rc = -3");
    EXPECT_EQ(outcome.result, "");
}

// Drives the start command directly instead of through RunMacro, because the check has to look at
// the program while the macro is still running. The one second pause in the macro's test run gives
// it the time for that.
TEST_F(MacroThreadCheck, StartWhileRunningStartsNothing) {
    std::string path = WriteMacro("wait.ksm", "/* */\ncall KS_SetOptions 'PAUSE', '1.0'\n"
                                              "call KS_SelectTest 'INTEGER', 'TRUE'\n"
                                              "call KS_StartSelected\nreturn 'one'\n");
    CopyField(MacroFileName, path.c_str());
    Command(CmdStartMacro);
    // Command has returned and the id is already set, so MacroThreadId can be read at once as the
    // sign of a running macro; it is 0 when there is none.
    uint32_t first = MacroThreadId.load();
    ASSERT_NE(first, 0u);
    EXPECT_FALSE(Enabled(PageMacro, CmdStartMacro));
    EXPECT_FALSE(MenuItemEnabled(CmdStartMacro));
    // The command is sent although its button and menu item are disabled, so it is the command's
    // own handling that has to refuse it. An unchanged id shows that no second thread took the
    // first one's place.
    Command(CmdStartMacro);
    EXPECT_EQ(MacroThreadId.load(), first);
    ASSERT_TRUE(ServeUntil([] { return MacroThreadId.load() == 0; }, 30000));
    // The id at 0 does not yet say that the button is enabled again, so that is waited for
    // separately before the field and the menu item are looked at.
    ServeUntil([] { return Enabled(PageMacro, CmdStartMacro); }, 2000);
    EXPECT_EQ(FieldText(PageMacro, IdResultString), "one");
    EXPECT_TRUE(MenuItemEnabled(CmdStartMacro));
}

// Start a macro whose run pauses, halt that run while it pauses, and wait for the macro's end.
bool HaltMacroRun(const std::string& path) {
    // Returns false as soon as one of the waits runs out, and true only when the thread id is back
    // at 0 and the start button is enabled. The macro in path must set a pause and start a test,
    // or "Pausing" never shows.
    CopyField(MacroFileName, path.c_str());
    Command(CmdStartMacro);
    if (!ServeUntil([] { return pf::QueryWindowText(StatusIndicator) == "Pausing"; }, 20000))
        return false;
    // Sent only after the status has shown "Pausing", so the halt meets a run in progress and not
    // one that has yet to start or is already over.
    Command(CmdHaltTests);
    return ServeUntil([] { return MacroThreadId.load() == 0; }, 20000) &&
           ServeUntil([] { return Enabled(PageMacro, CmdStartMacro); }, 5000);
}

// The macro is stopped inside KS_StartSelected: neither the message nor the return after it may
// take effect, and both fields keep the text put there before the start.
TEST_F(MacroThreadCheck, HaltedRunStopsTheMacroWithoutResult) {
    ShowSentinels();
    std::string path = WriteMacro("halted.ksm", "/* */\ncall KS_SetOptions 'PAUSE', '0.5'\n"
                                                "call KS_SelectTest 'INTEGER', 'TRUE'\n"
                                                "call KS_StartSelected\n"
                                                "call KS_OutputMessage 'macro went on'\n"
                                                "return 'finished'\n");
    ASSERT_TRUE(HaltMacroRun(path));
    EXPECT_EQ(FieldText(PageMacro, IdReturnCode), "left as it was");
    EXPECT_EQ(FieldText(PageMacro, IdResultString), "left as it was");
    EXPECT_EQ(PaneText().find("macro went on"), std::string::npos) << PaneText();
    EXPECT_NE(PaneText().find("was Halted"), std::string::npos) << PaneText();
    // The request has to be taken back by the time the macro is gone, since it belongs to the
    // halted run alone.
    EXPECT_EQ(RunState.HaltRequested.load(), 0);
    EXPECT_TRUE(Enabled(PageResults, CmdStartMacro));
    // A new macro finds all nine functions again.
    MacroOutcome outcome =
        RunMacro("/* */\n"
                 "names = 'KS_OutputMessage KS_ClearResults KS_PrintResults KS_StartSelected'\n"
                 "names = names 'KS_StartCPU KS_StartComposite KS_SelectTest KS_SetOptions'\n"
                 "names = names 'KS_TurnToPage'\n"
                 "missing = ''\n"
                 "do i = 1 to words(names)\n"
                 "  if rxfuncquery(word(names, i)) then missing = missing word(names, i)\n"
                 "end\n"
                 "call KS_OutputMessage 'works again'\n"
                 "return 'missing:' || missing\n");
    EXPECT_EQ(outcome.rc, "rc = 0");
    // Each function that is not registered would add a blank and its name, as in "missing:
    // KS_StartCPU", so the bare word means that all nine were found.
    EXPECT_EQ(outcome.result, "missing:");
    EXPECT_NE(PaneText().find("works again"), std::string::npos);
}

TEST_F(MacroThreadCheck, MacroThatTrapsTheHaltStillEndsWithoutEffect) {
    ShowSentinels();
    // On the halt, control jumps to the label, where time('R') resets the elapsed clock and the
    // loop spins until 1.5 seconds have gone by. The macro thus outlives the halt and then tries
    // both an output and a result; neither may show.
    std::string path = WriteMacro("trap.ksm", "/* */\nsignal on halt\n"
                                              "call KS_SetOptions 'PAUSE', '0.5'\n"
                                              "call KS_SelectTest 'INTEGER', 'TRUE'\n"
                                              "call KS_StartSelected\n"
                                              "return 'not after the halt'\n"
                                              "halt:\n"
                                              "call time 'R'\n"
                                              "do until e >= 1.5; e = time('E'); end\n"
                                              "call KS_OutputMessage 'trapped'\n"
                                              "return 'late'\n");
    ASSERT_TRUE(HaltMacroRun(path));
    EXPECT_EQ(FieldText(PageMacro, IdReturnCode), "left as it was");
    EXPECT_EQ(FieldText(PageMacro, IdResultString), "left as it was");
    EXPECT_EQ(PaneText().find("trapped"), std::string::npos) << PaneText();
    EXPECT_EQ(RunState.HaltRequested.load(), 0);
    EXPECT_TRUE(Enabled(PageResults, CmdStartSelected));
    MacroOutcome outcome = RunMacro("/* */\nreturn KS_SetOptions('REPEAT', '2')\n");
    EXPECT_EQ(outcome.result, "0");
}

// Even numbers run a macro to its end, odd ones halt theirs in the pause, so both ways out of the
// macro thread are repeated fifty times.
TEST_F(MacroThreadCheck, HundredMacrosLeaveNothingBehind) {
    std::string normal = WriteMacro("normal.ksm", "/* */\ncall KS_SetOptions 'REPEAT', '1'\n"
                                                  "call KS_StartSelected\nreturn 'n'\n");
    std::string halted = WriteMacro("halted100.ksm", "/* */\ncall KS_SetOptions 'PAUSE', '0.2'\n"
                                                     "call KS_SelectTest 'INTEGER', 'TRUE'\n"
                                                     "call KS_StartSelected\nreturn 'h'\n");
    // The reset before each macro clears the selected tests, options and pane text of the one
    // before, so the macros cannot add up to growth of their own.
    auto one = [&](int i) {
        ResetProgram();
        if (i % 2 == 0) {
            MacroOutcome outcome = RunMacroFile(normal);
            return outcome.ended && outcome.result == "n";
        }
        return HaltMacroRun(halted);
    };
    // The first ten macros come before the measurement, so that what is set up once and kept does
    // not count as a leak. The other ninety are measured against that state.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(one(i)) << "macro " << i;
    // The condition is never true, so this serves the window for the full 200 ms and gives ended
    // threads time to leave the process before they are counted.
    ServeUntil([] { return false; }, 200);
    size_t threads = ThreadCount();
    // Unused where the address sanitizer compiles out the comparison below, hence the attribute.
    [[maybe_unused]] size_t resident = ResidentKilobytes();
    for (int i = 10; i < 100; ++i)
        ASSERT_TRUE(one(i)) << "macro " << i;
    ServeUntil([] { return false; }, 200);
    EXPECT_EQ(ThreadCount(), threads);
#if !defined(__SANITIZE_ADDRESS__)
    // (The address sanitizer keeps freed memory in quarantine, so the figure means nothing there.)
    EXPECT_LT(ResidentKilobytes(), resident * 105 / 100) << "resident " << resident << " kB before";
#endif
    MacroOutcome outcome = RunMacro("/* */\nreturn KS_SetOptions('REPEAT', '1')\n");
    EXPECT_EQ(outcome.result, "0");
}

// Changed from signal handlers, where an ordinary int would not do and a lock, an allocation or
// output is not allowed.
std::atomic<int> termSeen{0};
std::atomic<int> intSeen{0};
void OnTerm(int) {
    termSeen.fetch_add(1);
}
void OnInt(int) {
    intSeen.fetch_add(1);
}

TEST_F(MacroThreadCheck, ProcessKeepsItsSignalHandlers) {
    // The empty braces set everything to zero, so sa_flags is 0 and only the handler and the mask
    // are left to fill in.
    struct sigaction term {
    }, interrupt{}, oldTerm{}, oldInt{};
    term.sa_handler = OnTerm;
    interrupt.sa_handler = OnInt;
    sigemptyset(&term.sa_mask);
    sigemptyset(&interrupt.sa_mask);
    // The handlers go in before the first macro, and the former ones are kept to be put back at
    // the end.
    sigaction(SIGTERM, &term, &oldTerm);
    sigaction(SIGINT, &interrupt, &oldInt);
    // Every macro runs on a new thread, whose first interpreter call would take the handlers.
    for (int i = 0; i < 2; ++i) {
        MacroOutcome outcome = RunMacro("/* */\nreturn 'ran'\n");
        EXPECT_EQ(outcome.result, "ran");
    }
    // With a null new action sigaction only reports what is installed and changes nothing.
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &OnTerm);
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &OnInt);
    // raise returns only after the handler has run in this thread, so the counters can be read
    // right after it. A count of exactly 1 also shows that no macro had raised either signal
    // before.
    raise(SIGTERM);
    raise(SIGINT);
    EXPECT_EQ(termSeen.load(), 1);
    EXPECT_EQ(intSeen.load(), 1);
    // Handlers belong to the whole process, so later checks would otherwise run with these.
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
}

} // namespace
