// The nine KS_ functions, called by real macros through the real interpreter, against the real
// main window: each row names its macro, the return code it must give, and what must change.
#include <functional>
#include <string>
#include <vector>

#include "tests/macro/fixture.h"

using namespace macrocheck;

namespace {

// Checks what macros can do to the program through the KS_ functions. A table of rows covers
// single calls: each row prepares controls, runs its macro and compares the return code and the
// controls afterwards. Separate tests cover printing, messages, the order of runs and a pending
// halt, where one call's outcome is not enough. The macro tests share one running program, so
// their fixture resets it first; the last test calls CheckOptionSetting directly and needs no
// macro.
struct FunctionRow {
    const char* name;
    const char* macro;            // the macro's text after its comment line
    const char* rc;               // the expected "rc = %d" text
    std::function<void()> before; // sets up the controls the row looks at
    std::function<bool()> after;  // true when the controls show what the row expects
};

// Rows run in this order, and a few lean on it, because ResetProgram does not restore all
// controls. A value of the right form that is not in a list gives rc 0 and leaves the control
// alone: with the pause on entry 2, '9' still shows "0.2". A value of the wrong form, such as disk
// '3', gives rc -40.
std::vector<FunctionRow> Rows() {
    return {
        {"select dhrystone",
         "call KS_SelectTest 'dhrystone', 'true'",
         "rc = 0",
         {},
         [] {
             // A selection lives in two places, the check box and the flag in RunOptions, and both
             // must have followed the call. The lower-case name and state show that case does not
             // matter.
             return Checked(PageCpu, TestCheckBox(TestDhrystone)) &&
                    RunOptions.Selected[TestDhrystone].load() == 1;
         }},
        {"select state 'yes'",
         "call KS_SelectTest 'DHRYSTONE', 'yes'",
         "rc = -40",
         {},
         [] {
             // A refused call must leave both places as ResetProgram set them. The state has to be
             // a form of true or false, so 'yes' is refused although the test name is good.
             return !Checked(PageCpu, TestCheckBox(TestDhrystone)) &&
                    RunOptions.Selected[TestDhrystone].load() == 0;
         }},
        {"select one argument",
         "call KS_SelectTest 'DHRYSTONE'",
         "rc = -40",
         {},
         [] {
             // One argument too few is refused as a whole; the missing state is not taken as true.
             return !Checked(PageCpu, TestCheckBox(TestDhrystone)) &&
                    RunOptions.Selected[TestDhrystone].load() == 0;
         }},
        {"select three arguments",
         "call KS_SelectTest 'DHRYSTONE', 'TRUE', 'x'",
         "rc = -40",
         {},
         [] {
             // The first two arguments would do on their own, so this shows that the extra one
             // stops the call before it selects anything.
             return !Checked(PageCpu, TestCheckBox(TestDhrystone)) &&
                    RunOptions.Selected[TestDhrystone].load() == 0;
         }},
        {"select unknown test",
         "call KS_SelectTest 'KESTRELONCPU', 'TRUE'",
         "rc = -40",
         {},
         [] { return RunOptions.Selected[TestCpuComposite].load() == 0; }},
        {"unselect user test", "call KS_SelectTest 'user', 'False'", "rc = 0",
         [] {
             // ResetProgram has just cleared this box, so it is set here; otherwise the row would
             // pass without the call doing anything.
             pf::SendDlgItemMsg(PageWindows[PageUser], TestCheckBox(TestUser), pf::BM_SETCHECK, 1, 0);
             RunOptions.Selected[TestUser].store(1);
         },
         [] {
             return !Checked(PageUser, TestCheckBox(TestUser)) && RunOptions.Selected[TestUser].load() == 0;
         }},
        {"pause 0.3",
         "call KS_SetOptions 'PAUSE', '0.3'",
         "rc = 0",
         {},
         [] { return SpinText(PageOptions, IdPause) == "0.3"; }},
        {"pause 3.9 lands on its entry",
         "call KS_SetOptions 'PAUSE', '3.9'",
         "rc = 0",
         {},
         [] { return SpinText(PageOptions, IdPause) == "3.9"; }},
        {"pause 9 is beyond the list", "call KS_SetOptions 'PAUSE', '9'", "rc = 0",
         [] { pf::SendDlgItemMsg(PageWindows[PageOptions], IdPause, pf::SPBM_SETCURRENTVALUE, 2, 0); },
         [] { return SpinText(PageOptions, IdPause) == "0.2"; }},
        {"repeat 1", "call KS_SetOptions 'REPEAT', '1'", "rc = 0",
         [] { pf::SendDlgItemMsg(PageWindows[PageOptions], IdRepeat, pf::SPBM_SETCURRENTVALUE, 4, 0); },
         [] { return SpinText(PageOptions, IdRepeat) == "1"; }},
        {"repeat 0 is before the list", "call KS_SetOptions 'REPEAT', '0'", "rc = 0",
         [] { pf::SendDlgItemMsg(PageWindows[PageOptions], IdRepeat, pf::SPBM_SETCURRENTVALUE, 4, 0); },
         [] { return SpinText(PageOptions, IdRepeat) == "5"; }},
        {"repeat with blanks and text after",
         "call KS_SetOptions 'repeat', '  7 times'",
         "rc = 0",
         {},
         [] { return SpinText(PageOptions, IdRepeat) == "7"; }},
        {"disk d:", "call KS_SetOptions 'DISK', 'd:'", "rc = 0",
         [] { pf::SendDlgItemMsg(PageWindows[PageDisks], IdDiskDrive, pf::SPBM_SETCURRENTVALUE, 0, 0); },
         [] { return SpinText(PageDisks, IdDiskDrive) == "D:"; }},
        {"disk 3 is no letter", "call KS_SetOptions 'DISK', '3'", "rc = -40",
         [] { pf::SendDlgItemMsg(PageWindows[PageDisks], IdDiskDrive, pf::SPBM_SETCURRENTVALUE, 0, 0); },
         [] { return SpinText(PageDisks, IdDiskDrive) == "C:"; }},
        {"disk q: is not present", "call KS_SetOptions 'DISK', 'Q:'", "rc = 0",
         [] { pf::SendDlgItemMsg(PageWindows[PageDisks], IdDiskDrive, pf::SPBM_SETCURRENTVALUE, 1, 0); },
         [] { return SpinText(PageDisks, IdDiskDrive) == "D:"; }},
        {"diskette b",
         "call KS_SetOptions 'DISKETTE', 'b'",
         "rc = 0",
         {},
         [] { return SpinText(PageDisks, IdDisketteDrive) == "B:"; }},
        {"bypass cache",
         "call KS_SetOptions 'USECACHE'; call KS_SetOptions 'BYPASSCACHE'",
         "rc = 0",
         {},
         [] { return Checked(PageOptions, IdBypassCache) && !Checked(PageOptions, IdUseCache); }},
        {"log write over",
         "call KS_SetOptions 'LOGWRITEOVER'",
         "rc = 0",
         {},
         [] {
             // The three log choices exclude each other, so the two others must be off as well.
             return Checked(PageLogging, IdLogWriteOver) && !Checked(PageLogging, IdLogAppend) &&
                    !Checked(PageLogging, IdLogOff);
         }},
        {"graphics full screen",
         "call KS_SetOptions 'GRAPHICSFULL'",
         "rc = 0",
         {},
         [] {
             // One of four exclusive choices: a call that set its own button without clearing the
             // old one would fail here.
             return Checked(PageOptions, IdGraphicsFullScreen) && !Checked(PageOptions, IdGraphicsFixed) &&
                    !Checked(PageOptions, IdGraphicsSemiProportional) &&
                    !Checked(PageOptions, IdGraphicsProportional);
         }},
        {"output errors false",
         "call KS_SetOptions 'OUTPUTERRORS', 'false'",
         "rc = 0",
         {},
         [] { return !Checked(PageLogging, IdOutputErrors); }},
        {"output errors maybe", "call KS_SetOptions 'OUTPUTERRORS', 'maybe'", "rc = -40",
         [] { pf::SendDlgItemMsg(PageWindows[PageLogging], IdOutputErrors, pf::BM_SETCHECK, 1, 0); },
         [] { return Checked(PageLogging, IdOutputErrors); }},
        {"hanoi number and size",
         "call KS_SetOptions 'HANOI', '10', '12'",
         "rc = 0",
         {},
         [] {
             // The next row relies on this 10: its call with '9' and no size is refused, so the
             // number must still read 10.
             return EntryText(PageVideo, IdHanoiNumber) == "10" && EntryText(PageVideo, IdHanoiSize) == "12";
         }},
        {"hanoi without size",
         "call KS_SetOptions 'HANOI', '9'",
         "rc = -40",
         {},
         [] { return EntryText(PageVideo, IdHanoiNumber) == "10"; }},
        {"sieve number",
         "call KS_SetOptions 'SIEVE', '250'",
         "rc = 0",
         {},
         [] { return EntryText(PageCpu, IdSieveNumber) == "250"; }},
        {"user timed command",
         "call KS_SetOptions 'USERTIMEDCOMMAND', '/bin/true'",
         "rc = 0",
         {},
         [] { return EntryText(PageUser, IdUserTimedCommand) == "/bin/true"; }},
        {"unknown option", "call KS_SetOptions 'FOO', 'x'", "rc = -40", {}, [] { return true; }},
        {"option without value", "call KS_SetOptions 'PAUSE'", "rc = -40", {}, [] { return true; }},
        {"turn to disk", "call KS_TurnToPage 'disk'", "rc = 0", {}, [] { return TopPage() == PageDisks; }},
        {"turn to video", "call KS_TurnToPage 'VIDEO'", "rc = 0", {}, [] { return TopPage() == PageVideo; }},
        {"next from macro stays",
         "call KS_TurnToPage 'MACRO'; call KS_TurnToPage 'NEXT'",
         "rc = 0",
         {},
         [] { return TopPage() == PageMacro; }},
        {"turn to index",
         "call KS_TurnToPage 'CPU'; call KS_TurnToPage 'INDEX'",
         "rc = -40",
         {},
         [] { return TopPage() == PageCpu; }},
        {"clear results", "call KS_ClearResults 'any', 'arguments'", "rc = 0",
         [] { AppendToResultsPane("\nmarker before clearing"); },
         [] { return PaneText().find("marker before clearing") == std::string::npos; }},
        {"output message without argument",
         "call KS_OutputMessage",
         "rc = -40",
         {},
         [] { return PaneText().find("zz") == std::string::npos; }},
    };
}

class MacroFunctions : public ::testing::Test {
  protected:
    // Runs before each test of this class, so a test that needs a special state sets it in its own
    // body.
    void SetUp() override { ResetProgram(); }
};

TEST_F(MacroFunctions, TableOfCalls) {
    int row = 0;
    for (const FunctionRow& r : Rows()) {
        // SetUp covers only the first row; this keeps one row's selection, pause, repeat or pane
        // text from reaching the next.
        ResetProgram();
        // Rows without a preparation hold an empty function, and calling that would throw. after
        // has no such test, so each row must supply one.
        if (r.before)
            r.before();
        // The row's text follows a comment line, as a REXX macro starts with one. A row may hold
        // several calls parted by semicolons; its rc is that of the whole macro.
        MacroOutcome outcome = RunMacro(std::string("/* check */\n") + r.macro + "\n");
        // Expectations rather than assertions, so that one failing row does not hide the rows
        // after it. The number and name tell which row it was.
        EXPECT_TRUE(outcome.ended) << "row " << row << ": " << r.name;
        EXPECT_EQ(outcome.rc, r.rc) << "row " << row << ": " << r.name;
        EXPECT_TRUE(r.after()) << "row " << row << ": " << r.name;
        ++row;
    }
}

TEST_F(MacroFunctions, PrintResultsReturnsOncePrinted) {
    // Whatever printer this machine has, the command runs and the macro goes on; boxes are
    // answered at once.
    std::vector<std::string> boxes;
    // Records boxes in a local list, so that the texts checked below come from this print alone
    // and not from earlier checks.
    pf::DialogHandler handler;
    handler.messageBox = [&boxes](const pf::MessageBoxRequest& box) {
        boxes.push_back(box.text);
        return pf::MBID_OK;
    };
    pf::SetDialogHandler(handler);
    MacroOutcome outcome = RunMacro("/* */\nreturn KS_PrintResults()\n", 60000);
    // The handler above refers to the local list, so it must be replaced before this function can
    // return. The assertion on the next line returns at once when it fails, which is why this
    // comes first.
    InstallDefaultDialogs();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.rc, "rc = 0");
    EXPECT_EQ(outcome.result, "0");
    // The command is available again, so printing has finished on the window's side too, not just
    // in the macro.
    EXPECT_TRUE(Enabled(PageResults, CmdPrintResults));
    // No box at all is fine, as on a machine with a working printer; the only text allowed is the
    // one for a printer that can't be opened.
    for (const std::string& box : boxes)
        EXPECT_EQ(box, "Error opening default printer");
}

TEST_F(MacroFunctions, SuccessResultIsZero) {
    MacroOutcome outcome =
        RunMacro("/* */\nreturn KS_SetOptions('REPEAT', '2') || '/' || KS_TurnToPage('RESULTS')\n");
    EXPECT_EQ(outcome.rc, "rc = 0");
    // The macro joins both return values around a slash, so any value but 0 from either call would
    // show.
    EXPECT_EQ(outcome.result, "0/0");
}

TEST_F(MacroFunctions, OutputMessageAppendsLineBreakThenText) {
    std::string before = PaneText();
    MacroOutcome outcome = RunMacro("/* */\ncall KS_OutputMessage ''\n");
    EXPECT_EQ(outcome.rc, "rc = 0");
    // The line break comes before the text, so an empty message still adds exactly one.
    EXPECT_EQ(PaneText(), before + "\n");
    // Shown even with every message type turned off.
    for (uint16_t id : {IdOutputResults, IdOutputErrors, IdOutputInformation, IdOutputHeader})
        pf::SendDlgItemMsg(PageWindows[PageLogging], id, pf::BM_SETCHECK, 0, 0);
    // Clearing has to come before the pane is read again, since the comparison needs the text just
    // before the second message.
    Command(CmdClearResults);
    before = PaneText();
    outcome = RunMacro("/* */\ncall KS_OutputMessage 'Hello, Kestrelon'\n");
    EXPECT_EQ(outcome.rc, "rc = 0");
    EXPECT_EQ(PaneText(), before + "\nHello, Kestrelon");
    // ResetProgram does not touch these boxes, so they are turned on again here for the checks
    // that follow. The expectations above do not return on failure, so this line is reached either
    // way.
    for (uint16_t id : {IdOutputResults, IdOutputErrors, IdOutputInformation, IdOutputHeader})
        pf::SendDlgItemMsg(PageWindows[PageLogging], id, pf::BM_SETCHECK, 1, 0);
}

TEST_F(MacroFunctions, StartSelectedWithNothingSelectedReturns) {
    // With nothing to run, a start that waited for a run's end would hang, which the 15 seconds
    // would show as ended being false. The second call shows that the first left nothing behind
    // that blocks a later start.
    MacroOutcome outcome =
        RunMacro("/* */\ncall KS_StartSelected\ncall KS_StartSelected\nreturn 'back'\n", 15000);
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.rc, "rc = 0");
    EXPECT_EQ(outcome.result, "back");
}

TEST_F(MacroFunctions, ThreeStartsGiveThreeRunsInTurn) {
    // REXX puts a blank between the parts of the message, so the first pass writes "run 1 ended",
    // the text searched for below.
    MacroOutcome outcome = RunMacro("/* */\n"
                                    "call KS_SelectTest 'INTEGER', 'TRUE'\n"
                                    "do i = 1 to 3\n"
                                    "  call KS_StartSelected\n"
                                    "  call KS_OutputMessage 'run' i 'ended'\n"
                                    "end\n",
                                    60000);
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.rc, "rc = 0");
    // Each run's result line comes before the macro's line after that run, and the next run
    // starts only then.
    std::string pane = PaneText();
    // Search position in the pane; it moves from one "ended" line to the next, so each pass sees
    // only text after the previous run.
    size_t at = 0;
    for (int i = 1; i <= 3; ++i) {
        size_t result = pane.find("Integer: ", at);
        ASSERT_NE(result, std::string::npos) << "run " << i << "\n" << pane;
        size_t mark = pane.find("run " + std::to_string(i) + " ended", at);
        ASSERT_NE(mark, std::string::npos) << "run " << i << "\n" << pane;
        // Were runs 1 and 2 both to print before "run 1 ended", this would hold in pass 1, but
        // pass 2, searching from that line on, would find run 3's result or none and the check
        // would fail later.
        EXPECT_LT(result, mark) << "run " << i << "\n" << pane;
        at = mark;
    }
    // After the third "ended" line no further result may follow, so three starts gave no fourth
    // run.
    EXPECT_EQ(pane.find("Integer: ", at), std::string::npos) << pane;
}

TEST_F(MacroFunctions, CpuCompositeStartWaitsForItsRun) {
    MacroOutcome outcome = RunMacro("/* */\ncall KS_StartCPU\ncall KS_OutputMessage 'after cpu'\n", 120000);
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.rc, "rc = 0");
    std::string pane = PaneText();
    size_t mark = pane.find("after cpu");
    ASSERT_NE(mark, std::string::npos);
    // Starting the composite must not leave it selected, or a later start of the selected tests
    // would run it again.
    EXPECT_EQ(RunOptions.Selected[TestCpuComposite].load(), 0);
    // A figure above zero shows that the composite run has delivered its result by the time the
    // macro is over.
    EXPECT_GT(TestTable[TestCpuComposite].Result, 0.0);
}

TEST_F(MacroFunctions, EveryFunctionReturnsAtOnceWhileHaltIsAsked) {
    // A halt asked for (as Halt Tests does during a run) and not yet cleared by a run's end.
    RunState.HaltRequested.store(1);
    std::string before = PaneText();
    int top = TopPage();
    // The last call has a wrong name and too many arguments and would normally give rc -40. Here
    // it returns like the others, so the halt is looked at before the arguments.
    MacroOutcome outcome = RunMacro("/* */\n"
                                    "a = KS_SelectTest('SIEVE', 'TRUE')\n"
                                    "b = KS_SetOptions('REPEAT', '3')\n"
                                    "c = KS_TurnToPage('LOGGING')\n"
                                    "d = KS_OutputMessage('not shown')\n"
                                    "e = KS_StartSelected()\n"
                                    "f = KS_SelectTest('no such', 'args', 'at all')\n"
                                    "return '[' || a || b || c || d || e || f || ']'\n",
                                    10000);
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.rc, "rc = 0");
    // Each call gives an empty string, not the 0 of a success; had just one of them acted, the
    // text would be "[0]".
    EXPECT_EQ(outcome.result, "[]");
    EXPECT_EQ(RunOptions.Selected[TestSieve].load(), 0);
    EXPECT_FALSE(Checked(PageCpu, TestCheckBox(TestSieve)));
    // ResetProgram put the repeat count on 1, so a 3 here would mean that the option call had
    // acted.
    EXPECT_EQ(SpinText(PageOptions, IdRepeat), "1");
    EXPECT_EQ(TopPage(), top);
    EXPECT_EQ(PaneText(), before);
    // The macro's end clears the halt; the functions act again.
    EXPECT_EQ(RunState.HaltRequested.load(), 0);
    // Repeats the option call that had no effect above; this time it must return 0 and move the
    // count to 3.
    outcome = RunMacro("/* */\nreturn KS_SetOptions('REPEAT', '3')\n");
    EXPECT_EQ(outcome.result, "0");
    EXPECT_EQ(SpinText(PageOptions, IdRepeat), "3");
}

// The command line's settings of a test's count: a whole number up to what the test's field takes.
TEST(OptionSettings, ACountTakesAWholeNumberUpToItsTestsLimit) {
    // Keyword and value as given, and the exact message expected on refusal. The limits are tested
    // on both sides: SIEVE takes 99999 but not 100000, and DHRYSTONE takes 2147483647 but not one
    // more. '5e5' is refused because a count has to be written in plain digits.
    struct Row {
        const char* keyword;
        const char* value;
        const char* problem; // empty: taken
    } rows[] = {
        {"SIEVE", "99999", ""},
        {"sieve", "1", ""},
        {"SIEVE", "100000", "SIEVE takes a whole number from 1 to 99999, not '100000'"},
        {"SIEVE", "0", "SIEVE takes a whole number from 1 to 99999, not '0'"},
        {"DHRYSTONE", "2147483647", ""},
        {"DHRYSTONE", "2147483648", "DHRYSTONE takes a whole number from 1 to 2147483647, not '2147483648'"},
        {"DHRYSTONE", "5e5", "DHRYSTONE takes a whole number from 1 to 2147483647, not '5e5'"},
        {"EXCEL", "0", ""}, // a path, not a count
    };
    for (const Row& row : rows) {
        std::string problem;
        bool taken = CheckOptionSetting(row.keyword, {row.value}, &problem);
        // An empty expected message stands for a value that is taken, so the first character alone
        // decides what the call must return.
        EXPECT_EQ(taken, *row.problem == 0) << row.keyword << "=" << row.value;
        // For a value that is taken, an empty string is compared instead of problem, so whatever
        // the call left there does not matter.
        EXPECT_EQ(taken ? std::string() : problem, row.problem) << row.keyword << "=" << row.value;
    }
}

} // namespace
