// The main window driven like a user would: pages, test selection, runs started and halted with
// the mouse and with the keyboard only, the control states, navigation, help and the dialog.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

#include <fstream>
#include <set>
#include <sstream>

#include "runner/tests.h"
#include "tests/ui/ui_harness.h"
#include "macro/macro.h"

using namespace ks_check;

namespace {

// The distinct status words shown from now on, in order.
struct StatusRecorder {
    // A word is added when it differs from the last entry, so one that comes back later is listed
    // again: Running, Pausing, Running makes three entries.
    std::vector<std::string> seen;
    // Kept so that the destructor can end exactly this connection. It stays empty when the status
    // field was not found, and disconnecting an empty connection does nothing.
    QMetaObject::Connection connection;
    // Create the recorder before the action under test, since it hears changes from here on and
    // does not enter the word already shown.
    StatusRecorder() {
        auto* edit = qobject_cast<QPlainTextEdit*>(pf::WidgetOf(StatusIndicator));
        if (!edit)
            return;
        // The signal catches words that are replaced before a polling test would look. The handler
        // holds the address of this recorder, so the object must stay where it was built and must
        // not be copied.
        connection = QObject::connect(edit, &QPlainTextEdit::textChanged, [this, edit] {
            std::string text = edit->toPlainText().toStdString();
            // Empty text is skipped, so a field that is cleared and then given the same word again
            // adds no second entry.
            if (!text.empty() && (seen.empty() || seen.back() != text))
                seen.push_back(text);
        });
    }
    // Without this a later status change would write into a recorder that no longer exists.
    ~StatusRecorder() { QObject::disconnect(connection); }
    // Searches the whole history since the recorder was built, so with two runs under one recorder
    // a word may stem from the first.
    bool Saw(const std::string& word) const {
        return std::find(seen.begin(), seen.end(), word) != seen.end();
    }
};

// Waits for both signs of a finished run, the status word and the enabled button, because a click
// on "Start Selected" straight after the word alone could still meet a disabled button.
bool WaitIdle(int timeoutMs = 20000) {
    return WaitFor([] { return StatusText() == "Idle" && Enabled(PageResults, CmdStartSelected); },
                   timeoutMs);
}

// Puts the selection back to nothing for the tests that follow, both in the boxes and in the
// options a run reads.
void UncheckAllTests() {
    for (int test = 0; test < kTestCount; ++test) {
        int page = PageOfTest(test);
        // The page is tested first because PageOfTest gives -1 for a test without a page. A click
        // toggles, so boxes that are already clear must be left alone.
        if (page >= 0 && Checked(page, TestCheckBox(test)))
            Click(page, TestCheckBox(test));
        // Comes after the click, which changes the same entry, and also clears the tests that have
        // no page.
        RunOptions.Selected[test].store(0);
    }
}

// The tests share one main window and its global state. The fixture waits for idle, empties the
// list of message boxes and halts a run left over. Pages, options and selections are not reset, so
// a test puts back what it changes.
class MainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failure here makes the test body be skipped, so no test starts on top of a run still
        // going.
        ASSERT_TRUE(WaitIdle());
        ClearBoxes();
    }
    // Runs even after an ASSERT has left the test body early, so a run started there does not
    // reach into the next test.
    void TearDown() override {
        if (!Enabled(PageResults, CmdStartSelected)) {
            // The command goes straight to the frame, so it does not matter which page is on top.
            pf::SendMsg(MainFrame, pf::WM_COMMAND, CmdHaltTests, 0);
            WaitIdle();
        }
    }
};

// The image plugins of Qt that are loaded into the process, one path a line.
std::string LoadedImagePlugins() {
    // The kernel lists one line for each mapping, and a library usually has several. Cutting the
    // line at its first slash leaves the path, and the set reduces the repeats to one.
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> plugins;
    for (std::string line; std::getline(maps, line);)
        if (line.find("/imageformats/") != std::string::npos)
            plugins.insert(line.substr(line.find('/')));
    std::string all;
    for (const std::string& plugin : plugins)
        all += plugin + "\n";
    // The result is empty when no plugin is loaded. Otherwise the paths come out sorted, and a
    // failed comparison prints them.
    return all;
}

// The plugin check looks at the whole process, so it also counts what earlier tests in the same
// process have loaded.
TEST_F(MainWindow, ShowsNinePagesWithTheirTabsAndStartsIdle) {
    // The start-up reads and draws its pictures without any of Qt's image plugins, which Qt would
    // otherwise load all at once for the first picture.
    EXPECT_EQ(LoadedImagePlugins(), "");
    auto* tabs = qobject_cast<QTabWidget*>(pf::WidgetOf(Notebook));
    ASSERT_NE(tabs, nullptr);
    const char* const names[] = {"Results", "CPU",     "Disks",   "Video", "Appls.",
                                 "User",    "Options", "Logging", "Macro"};
    // A wrong count ends the test here, before the names are compared by index.
    ASSERT_EQ(tabs->count(), 9);
    for (int page = 0; page < 9; ++page)
        EXPECT_EQ(tabs->tabText(page).toStdString(), names[page]) << "page " << page;
    EXPECT_TRUE(pf::IsWindowVisible(MainFrame));
    EXPECT_EQ(StatusText(), "Idle");
    EXPECT_NE(PaneText().find("Kestrelon Output Log"), std::string::npos);
    EXPECT_FALSE(Enabled(PageResults, CmdHaltTests));
    // The editor's text is unchanged at the start, so there is nothing to save or cancel and the
    // macro can be started.
    for (uint16_t id : {CmdMacroSaveAs, CmdMacroSave, CmdMacroCancel})
        EXPECT_FALSE(Enabled(PageMacro, id)) << id;
    EXPECT_TRUE(Enabled(PageMacro, CmdStartMacro));
}

// The first two rows step beyond an end and expect to stay. The last two step from the CPU page to
// its neighbours, which shows that the keys do turn pages and the first two do not pass for want
// of a reaction.
TEST_F(MainWindow, NextOnTheLastPageAndPreviousOnTheFirstChangeNothing) {
    struct Row {
        Qt::Key turnTo;
        Qt::Key step;
        int expected;
    } rows[] = {{Qt::Key_M, Qt::Key_N, PageMacro},
                {Qt::Key_R, Qt::Key_P, PageResults},
                {Qt::Key_C, Qt::Key_N, PageDisks},
                {Qt::Key_C, Qt::Key_P, PageResults}};
    for (const Row& row : rows) {
        Key(row.turnTo, Qt::AltModifier);
        Key(row.step, Qt::AltModifier);
        // Qt's codes for the letter keys equal the capital letters in ASCII, so the cast prints
        // the key's own letter.
        EXPECT_EQ(TopPage(), row.expected) << "Alt+" << char(row.turnTo) << " then Alt+" << char(row.step);
    }
    Key(Qt::Key_R, Qt::AltModifier);
}

TEST_F(MainWindow, ATestCheckBoxClickedTwiceRestoresCheckAndSelection) {
    Key(Qt::Key_C, Qt::AltModifier);
    // Clicks toggle, so the expectations below hold only from a clear box.
    ASSERT_FALSE(Checked(PageCpu, TestCheckBox(TestInteger)));
    Click(PageCpu, TestCheckBox(TestInteger));
    EXPECT_TRUE(Checked(PageCpu, TestCheckBox(TestInteger)));
    // The selection is indexed by test number: 1 is the integer test, as 3 is memory access in the
    // next test.
    EXPECT_EQ(RunOptions.Selected[1].load(), 1);
    Click(PageCpu, TestCheckBox(TestInteger));
    EXPECT_FALSE(Checked(PageCpu, TestCheckBox(TestInteger)));
    EXPECT_EQ(RunOptions.Selected[1].load(), 0);
}

TEST_F(MainWindow, GroupCheckBoxStaysSetWhenAMemberIsUncheckedSoTheNextClickClearsAll) {
    Key(Qt::Key_C, Qt::AltModifier);
    Click(PageCpu, IdAllCpuTests);
    for (int test = 0; test <= 6; ++test) {
        EXPECT_TRUE(Checked(PageCpu, TestCheckBox(test))) << test;
        EXPECT_EQ(RunOptions.Selected[test].load(), 1) << test;
    }
    // Unchecking one member leaves the group box set. The next click on the group therefore clears
    // it and takes the six members still checked with it, instead of selecting the seventh again.
    Click(PageCpu, TestCheckBox(TestMemoryAccess));
    EXPECT_EQ(RunOptions.Selected[3].load(), 0);
    Click(PageCpu, IdAllCpuTests);
    for (int test = 0; test <= 6; ++test) {
        EXPECT_FALSE(Checked(PageCpu, TestCheckBox(test))) << test;
        EXPECT_EQ(RunOptions.Selected[test].load(), 0) << test;
    }
    if (Checked(PageCpu, IdAllCpuTests))
        Click(PageCpu, IdAllCpuTests), Click(PageCpu, IdAllCpuTests);
}

TEST_F(MainWindow, StartHaltAndClearWithTheMouse) {
    Key(Qt::Key_C, Qt::AltModifier);
    Click(PageCpu, TestCheckBox(TestFloatingPoint));
    Click(PageCpu, TestCheckBox(TestInteger));
    // A pause keeps the run going while the buttons are looked at.
    pf::SendMsg(Control(PageOptions, IdPause), pf::SPBM_SETCURRENTVALUE, 10, 0);
    Key(Qt::Key_R, Qt::AltModifier);
    // Must exist before the click, because the first status word is shown while the click is being
    // handled.
    StatusRecorder status;
    Click(PageResults, CmdStartSelected);
    // Checked without waiting, so the word has to be up by the time the click returns. "Running"
    // comes later and is waited for.
    EXPECT_TRUE(status.Saw("Starting"));
    ASSERT_TRUE(WaitFor([&] { return status.Saw("Running"); }));
    std::string seen;
    for (const std::string& word : status.seen)
        seen += word + " ";
    // The trace is put together once, at this point, and is printed with any failure from here to
    // the end of the test.
    SCOPED_TRACE("status words: " + seen + "pane: " + PaneText());
    // During a run only "Halt Tests" and "Help" can be pressed on the Results page.
    for (uint16_t id :
         {CmdStartCpu, CmdStartComposite, CmdStartSelected, CmdStartMacro, CmdClearResults, CmdPrintResults})
        EXPECT_FALSE(Enabled(PageResults, id)) << id;
    EXPECT_TRUE(Enabled(PageResults, CmdHaltTests));
    EXPECT_TRUE(Enabled(PageResults, HelpButton(PageResults)));
    // The menu has to agree with the buttons, as a run can be started and halted from either.
    EXPECT_FALSE(MenuAction(CmdStartSelected)->isEnabled());
    EXPECT_TRUE(MenuAction(CmdHaltTests)->isEnabled());
    Click(PageResults, CmdHaltTests);
    EXPECT_TRUE(status.Saw("Halting"));
    ASSERT_TRUE(WaitIdle());
    // The pause belongs to the shared window, and left at 10 it would slow down the runs of later
    // tests.
    pf::SendMsg(Control(PageOptions, IdPause), pf::SPBM_SETCURRENTVALUE, 0, 0);
    EXPECT_FALSE(Enabled(PageResults, CmdHaltTests));
    EXPECT_FALSE(MenuAction(CmdHaltTests)->isEnabled());
    // The request must be taken back once the run has ended, or it would still stand when the next
    // one starts.
    EXPECT_EQ(RunState.HaltRequested.load(), 0);
    std::string pane = PaneText();
    EXPECT_NE(pane.find("Floating Point: was Halted"), std::string::npos) << pane;
    // Clearing removes the results but leaves the log's heading in the pane.
    Click(PageResults, CmdClearResults);
    pane = PaneText();
    EXPECT_EQ(pane.find("Floating Point"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Kestrelon Output Log"), std::string::npos);
    UncheckAllTests();
}

TEST_F(MainWindow, RunToTheEndAndReadTheResultsWithTheKeyboardOnly) {
    // Alt+C, Tab to "Floating Point Math", Space checks it.
    Key(Qt::Key_C, Qt::AltModifier);
    int page = -1;
    // Turning to a page by its key also puts the focus on the page's first control, which the
    // counted Tab presses rely on.
    EXPECT_EQ(FocusId(&page), IdAllCpuTests);
    Key(Qt::Key_Tab);
    EXPECT_EQ(FocusId(&page), TestCheckBox(TestFloatingPoint));
    Key(Qt::Key_Space);
    EXPECT_TRUE(Checked(PageCpu, TestCheckBox(TestFloatingPoint)));
    EXPECT_EQ(RunOptions.Selected[0].load(), 1);
    StatusRecorder status;
    Key(Qt::Key_S, Qt::ControlModifier);
    // Ctrl+S is pressed on the CPU page, and starting a run brings the Results page to the top.
    EXPECT_EQ(TopPage(), PageResults);
    EXPECT_TRUE(status.Saw("Starting"));
    // This run is not halted but carries its test through to the end, hence three times the usual
    // limit.
    ASSERT_TRUE(WaitIdle(60000));
    EXPECT_TRUE(status.Saw("Running"));
    std::string pane = PaneText();
    EXPECT_NE(pane.find("Floating Point: "), std::string::npos) << pane;
    // A pause of 1.0 s chosen with the keys: Alt+O, Tab past the three groups to the pause field,
    // Up ten times.
    Key(Qt::Key_O, Qt::AltModifier);
    // Tab moves from group to group: from the buttons for the selection to those for the cache,
    // then to the graphics size, then to the pause field, which makes three presses.
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_Tab);
    EXPECT_EQ(FocusId(&page), IdPause);
    // One press adds 0.1, so ten lead from 0.0 to 1.0.
    for (int i = 0; i < 10; ++i)
        Key(Qt::Key_Up);
    EXPECT_EQ(SpinText(PageOptions, IdPause), "1.0");
    // Ctrl+S starts again, Ctrl+H halts during the pause.
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return status.Saw("Pausing"); }));
    Key(Qt::Key_H, Qt::ControlModifier);
    // The recorder still holds the words of the first run, but that run was not halted, so
    // "Halting" must come from this one.
    EXPECT_TRUE(status.Saw("Halting"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_NE(PaneText().find("Floating Point: was Halted"), std::string::npos) << PaneText();
    // Ctrl+H while idle changes nothing: the next run is not skipped.
    Key(Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(StatusText(), "Idle");
    EXPECT_EQ(RunState.HaltRequested.load(), 0);
    Key(Qt::Key_O, Qt::AltModifier);
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_Tab);
    // Ten steps down undo the ten steps up, and the field is read afterwards to make sure.
    for (int i = 0; i < 10; ++i)
        Key(Qt::Key_Down);
    EXPECT_EQ(SpinText(PageOptions, IdPause), "0.0");
    Key(Qt::Key_R, Qt::AltModifier);
    UncheckAllTests();
}

// Selects tests on three pages, halts the run at once and expects empty boxes, so a halted run
// counts as finished too.
TEST_F(MainWindow, DeselectAllTestsClearsEveryBoxWhenTheRunFinishes) {
    Key(Qt::Key_O, Qt::AltModifier);
    Click(PageOptions, IdDeselect);
    ASSERT_TRUE(Checked(PageOptions, IdDeselect));
    Key(Qt::Key_C, Qt::AltModifier);
    Click(PageCpu, IdAllCpuTests);
    Key(Qt::Key_D, Qt::AltModifier);
    Click(PageDisks, IdAllDiskTests);
    Key(Qt::Key_A, Qt::AltModifier);
    Click(PageAppls, TestCheckBox(TestAppLoad));
    // The pause makes it likely that the run is still going when the halt is clicked two steps
    // later.
    pf::SendMsg(Control(PageOptions, IdPause), pf::SPBM_SETCURRENTVALUE, 10, 0);
    Key(Qt::Key_R, Qt::AltModifier);
    Click(PageResults, CmdStartSelected);
    Click(PageResults, CmdHaltTests);
    ASSERT_TRUE(WaitIdle());
    pf::SendMsg(Control(PageOptions, IdPause), pf::SPBM_SETCURRENTVALUE, 0, 0);
    for (auto [page, id] :
         {std::pair<int, uint16_t>{PageCpu, IdAllCpuTests}, {PageDisks, IdAllDiskTests}, {PageVideo, IdAllVideoTests}})
        EXPECT_FALSE(Checked(page, id)) << id;
    // Looks at the stored selection for every test, but at a box only where the test has a page.
    for (int test = 0; test < kTestCount; ++test) {
        EXPECT_EQ(RunOptions.Selected[test].load(), 0) << test;
        int p = PageOfTest(test);
        if (p >= 0) {
            EXPECT_FALSE(Checked(p, TestCheckBox(test))) << test;
        }
    }
    // The group box starts from scratch: one click selects its members again.
    Click(PageCpu, IdAllCpuTests);
    // Had the group box kept its old check, this click would have cleared the members instead of
    // setting them.
    EXPECT_TRUE(Checked(PageCpu, TestCheckBox(TestDhrystone)));
    Click(PageCpu, IdAllCpuTests);
    Key(Qt::Key_O, Qt::AltModifier);
    // Goes back to keeping the selection, as later runs would otherwise clear their boxes at the
    // end.
    Click(PageOptions, IdKeepSelected);
    Key(Qt::Key_R, Qt::AltModifier);
}

TEST_F(MainWindow, TabBacktabAndArrowsFollowTheFocusLists) {
    Key(Qt::Key_R, Qt::AltModifier);
    Focus(PageResults, CmdStartCpu);
    int page = -1;
    // Tab stops once in a group, so "Start Macro" and "Print Results" are passed over here. Five
    // presses lead round the page and back to the start.
    for (uint16_t expected : std::initializer_list<uint16_t>{CmdStartComposite, CmdStartSelected, CmdClearResults, HelpButton(PageResults), CmdStartCpu}) {
        Key(Qt::Key_Tab);
        EXPECT_EQ(FocusId(&page), expected);
        EXPECT_EQ(page, PageResults);
    }
    Focus(PageResults, CmdStartSelected);
    Key(Qt::Key_Right);
    EXPECT_EQ(FocusId(&page), CmdStartMacro);
    Key(Qt::Key_Left);
    EXPECT_EQ(FocusId(&page), CmdStartSelected);
    Key(Qt::Key_Up);
    EXPECT_EQ(FocusId(&page), CmdStartComposite);
    Key(Qt::Key_Down);
    EXPECT_EQ(FocusId(&page), CmdStartSelected);
    // "Halt Tests" is disabled while idle: the arrows pass over it.
    Key(Qt::Key_Down);
    EXPECT_EQ(FocusId(&page), CmdStartMacro);
    Key(Qt::Key_Down);
    EXPECT_EQ(FocusId(&page), CmdClearResults);
    Key(Qt::Key_Up);
    EXPECT_EQ(FocusId(&page), CmdStartMacro);
    Key(Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(FocusId(&page), IdAllCpuTests);
    // Backtab on the first control wraps round to the last one, the help button.
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusId(&page), HelpButton(PageCpu));
    // "Save" can take the focus once the macro text has changed.
    Key(Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(FocusId(&page), IdMacroEditor);
    QTest::keyClicks(QApplication::focusWidget(), "x");
    Settle();
    // "Save As", "Save" and "Cancel" are all enabled now, yet one Tab leaves them together for the
    // help button.
    Focus(PageMacro, CmdMacroSave);
    Key(Qt::Key_Tab);
    EXPECT_EQ(FocusId(&page), HelpButton(PageMacro));
    // Takes back the typed "x", since a changed text keeps "Start Macro" disabled for the tests
    // that follow.
    Click(PageMacro, CmdMacroCancel);
    Focus(PageMacro, CmdMacroSelect);
    Key(Qt::Key_Right);
    EXPECT_EQ(FocusId(&page), HelpButton(PageMacro));
    Key(Qt::Key_R, Qt::AltModifier);
}

// Every group of the Options page is reached with Tab, each radio group at its checked button,
// and Backtab leaves a group instead of landing in it again; the arrows walk the Graphics Window
// Size buttons in the order they stand.
TEST_F(MainWindow, TabReachesEveryOptionsGroupAtItsCheckedButton) {
    Key(Qt::Key_O, Qt::AltModifier);
    // Remembers which buttons were checked, so that the shared options can be put back at the end.
    const uint16_t kept[] = {Checked(PageOptions, IdUseCache) ? IdUseCache : IdBypassCache,
                             Checked(PageOptions, IdKeepSelected) ? IdKeepSelected : IdDeselect};
    uint16_t graphics = IdGraphicsFixed;
    for (uint16_t id : {IdGraphicsFixed, IdGraphicsProportional, IdGraphicsSemiProportional, IdGraphicsFullScreen})
        if (Checked(PageOptions, id))
            graphics = id;
    // Two of the chosen buttons are not the first of their group, so a Tab that simply went to a
    // group's first button would fail below.
    Click(PageOptions, IdBypassCache);
    Click(PageOptions, IdGraphicsSemiProportional);
    Click(PageOptions, IdKeepSelected);
    Focus(PageOptions, IdKeepSelected);
    int page = -1;
    const uint16_t forward[] = {IdBypassCache, IdGraphicsSemiProportional, IdPause, IdRepeat,
                                HelpButton(PageOptions), IdKeepSelected};
    for (uint16_t expected : forward) {
        Key(Qt::Key_Tab);
        EXPECT_EQ(FocusId(&page), expected) << "Tab to " << expected;
    }
    // The same stops in reverse. A Backtab that landed on another button of the group it is
    // leaving would break the sequence at once.
    const uint16_t backward[] = {HelpButton(PageOptions), IdRepeat, IdPause, IdGraphicsSemiProportional,
                                 IdBypassCache, IdKeepSelected};
    for (uint16_t expected : backward) {
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set.
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(FocusId(&page), expected) << "Backtab to " << expected;
    }
    Focus(PageOptions, IdGraphicsFixed);
    for (uint16_t expected : {IdGraphicsProportional, IdGraphicsSemiProportional, IdGraphicsFullScreen}) {
        Key(Qt::Key_Down);
        EXPECT_EQ(FocusId(&page), expected) << "Down to " << expected;
    }
    // The log's radio group on the Logging page too.
    Key(Qt::Key_L, Qt::AltModifier);
    bool append = Checked(PageLogging, IdLogAppend);
    Click(PageLogging, IdLogWriteOver);
    Focus(PageLogging, IdOutputResults);
    Key(Qt::Key_Tab);
    EXPECT_EQ(FocusId(&page), IdLogWriteOver);
    Click(PageLogging, append ? IdLogAppend : IdLogWriteOver);
    Key(Qt::Key_O, Qt::AltModifier);
    // Clicking a radio button that is already checked leaves it checked, so unlike the check boxes
    // these need no test first.
    for (uint16_t id : kept)
        Click(PageOptions, id);
    Click(PageOptions, graphics);
    Key(Qt::Key_R, Qt::AltModifier);
}

// The Repeat field offers 1 to 10 and takes nothing else: a keystroke that would leave the list is
// refused, and a field left halfway shows its entry again.
TEST_F(MainWindow, TheRepeatFieldKeepsToOneToTen) {
    Key(Qt::Key_O, Qt::AltModifier);
    Focus(PageOptions, IdRepeat);
    // The spin button is made of several widgets, and the keystrokes have to go to the line edit
    // inside it.
    QLineEdit* field = Widget(PageOptions, IdRepeat)->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // The rows build on one another. Of "99" the second 9 is refused and 9 stays; of "100" the
    // last 0 is refused and 10 stays. "0" and "x" are refused outright, so the 10 of the row
    // before remains.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"99", "9"}, {"100", "10"}, {"0", "10"}, {"x", "10"}, {"7", "7"}};
    for (const auto& c : cases) {
        // With the text selected, the first accepted key replaces the old entry, while a refused
        // key leaves it as it was.
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        EXPECT_EQ(field->text().toStdString(), c.shown) << "typed " << c.typed;
    }
    Key(Qt::Key_Up);
    EXPECT_EQ(SpinText(PageOptions, IdRepeat), "8");
    // From 8 the three presses go to 9, to 10 and round to 1.
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(SpinText(PageOptions, IdRepeat), "1") << "Up from 10 wraps to 1";
    // Halfway to an entry ("1" of "10" is one; an empty field is on the way to any): left, the
    // field shows its entry again; read, it is its entry.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text().toStdString(), "");
    // The value is the entry's position counted from 0, so 0 stands for the entry "1".
    EXPECT_EQ(pf::SendMsg(Control(PageOptions, IdRepeat), pf::SPBM_QUERYVALUE, 0, 0), 0);
    EXPECT_EQ(SpinText(PageOptions, IdRepeat), "1");
    pf::SendMsg(Control(PageOptions, IdRepeat), pf::SPBM_SETCURRENTVALUE, 0, 0);
    Key(Qt::Key_R, Qt::AltModifier);
}

TEST_F(MainWindow, TheTextFieldOfTheDiskSpinButtonCountsAsTheSpinButton) {
    Key(Qt::Key_D, Qt::AltModifier);
    QWidget* spin = Widget(PageDisks, IdDiskDrive);
    ASSERT_NE(spin, nullptr);
    QLineEdit* field = spin->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // The focus is set on the inner line edit directly, as a mouse click into the text would do,
    // and not on the spin button around it.
    field->setFocus();
    Settle();
    Key(Qt::Key_F1);
    EXPECT_EQ(ShownHelpPanel(), HelpButton(PageDisks));
    QWidget* frame = pf::WidgetOf(MainFrame);
    // F1 has brought up a help panel, so the frame is made the active window again before the Tab
    // key is tried.
    frame->activateWindow();
    field->setFocus();
    Settle();
    Key(Qt::Key_Tab);
    int page = -1;
    EXPECT_EQ(FocusId(&page), TestCheckBox(TestDisketteWrite));
    EXPECT_TRUE(Boxes.empty());
    Key(Qt::Key_R, Qt::AltModifier);
}

TEST_F(MainWindow, HelpButtonsF1AndTheHelpMenuShowTheirPanels) {
    for (int page = 0; page < kPageCount; ++page) {
        // The page is turned to first, so that its help button is on top when it is clicked.
        TriggerMenu(PageCommand(page));
        Click(page, HelpButton(page));
        EXPECT_EQ(ShownHelpPanel(), HelpButton(page)) << "help button of page " << page;
    }
    TriggerMenu(CmdPageCpu);
    Focus(PageCpu, IdSieveNumber);
    Key(Qt::Key_F1);
    EXPECT_EQ(ShownHelpPanel(), HelpButton(PageCpu));
    TriggerMenu(CmdPageResults);
    // The results pane gets the general help, panel 2100, and not the help of the page it stands
    // on.
    pf::SetFocus(ResultsPane);
    Settle();
    Key(Qt::Key_F1);
    EXPECT_EQ(ShownHelpPanel(), 2100);
    TriggerMenu(CmdHelpIndex);
    // The index is reported as -1 and the help on using help as -2, which cannot be mistaken for
    // panel numbers.
    EXPECT_EQ(ShownHelpPanel(), -1);
    TriggerMenu(CmdGeneralHelp);
    EXPECT_EQ(ShownHelpPanel(), 2100);
    TriggerMenu(CmdUsingHelp);
    EXPECT_EQ(ShownHelpPanel(), -2);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(MainWindow, WithoutItsLibraryHelpDoesNothingAndShowsNoBox) {
    // The working help is taken down first, so that the second start really has to open the
    // library at the path given.
    DestroyHelp();
    std::string saved = HelpLibraryPath;
    HelpLibraryPath = "/nonexistent/kestrlon.hlp";
    InitHelp();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "Error initializing Kestrelon help");
    EXPECT_EQ(HelpAvailable, 0);
    // The failed start shows one box. It is removed here so that the check further down sees just
    // what the help requests add.
    ClearBoxes();
    TriggerMenu(CmdPageCpu);
    Focus(PageCpu, TestCheckBox(TestFloatingPoint));
    Key(Qt::Key_F1);
    Click(PageCpu, HelpButton(PageCpu));
    TriggerMenu(CmdHelpIndex);
    TriggerMenu(CmdGeneralHelp);
    TriggerMenu(CmdUsingHelp);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(ShownHelpPanel(), 0);
    // Later tests need the help again, so the path is put back before the new start, which reads
    // it.
    HelpLibraryPath = saved;
    InitHelp();
    EXPECT_EQ(HelpAvailable, 1);
    TriggerMenu(CmdPageResults);
}

TEST_F(MainWindow, TheHelpLibraryHoldsEveryPanelTheProgramShows) {
    std::ifstream in(HelpLibraryPath);
    ASSERT_TRUE(in) << HelpLibraryPath;
    std::stringstream text;
    text << in.rdbuf();
    std::string library = text.str();
    std::vector<int> panels = {kExtendedHelpPanel,   HelpPanelHelpMenu,        HelpPanelHelpIndex,
                               HelpPanelGeneralHelp, HelpPanelUsingHelp,       HelpPanelKeys,
                               HelpPanelEditMenu,    HelpPanelProductInfoItem, kProductInfoHelpPanel,
                               kMenuBarHelpPanel};
    for (int page = 0; page < kPageCount; ++page)
        panels.push_back(HelpButton(page));
    for (int panel : panels) {
        // The space at the end keeps a number from matching a longer one: "@panel 21 " is not
        // found in "@panel 2100 ".
        std::string head = "@panel " + std::to_string(panel) + " ";
        size_t at = library.find(head);
        ASSERT_NE(at, std::string::npos) << panel;
        // The search begins behind the panel's own head, which it would otherwise find again. For
        // the last panel there is no next head, and its text runs to the end of the file.
        size_t next = library.find("@panel ", at + head.size());
        std::string body = library.substr(at, next == std::string::npos ? std::string::npos : next - at);
        EXPECT_GT(body.size(), 150u) << "panel " << panel << " has hardly any text";
    }
}

TEST_F(MainWindow, EditItemsFollowTheFocusIntoAndOutOfTheMacroEditor) {
    TriggerMenu(CmdPageMacro);
    Focus(PageMacro, IdMacroEditor);
    for (uint16_t item : {CmdCut, CmdPaste, CmdClear})
        EXPECT_TRUE(MenuAction(item)->isEnabled()) << item;
    Focus(PageMacro, CmdMacroSelect);
    for (uint16_t item : {CmdCut, CmdPaste, CmdClear})
        EXPECT_FALSE(MenuAction(item)->isEnabled()) << item;
    // Copying stays possible outside the editor, unlike the three items that would change its
    // text.
    EXPECT_TRUE(MenuAction(CmdCopy)->isEnabled());
    TriggerMenu(CmdPageResults);
}

TEST_F(MainWindow, EditMenuCutsAndPastesInTheMacroEditor) {
    TriggerMenu(CmdPageMacro);
    Focus(PageMacro, IdMacroEditor);
    QWidget* editor = QApplication::focusWidget();
    QTest::keyClicks(editor, "abc");
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    TriggerMenu(CmdCut);
    EXPECT_EQ(Text(PageMacro, IdMacroEditor), "");
    TriggerMenu(CmdPaste);
    // Pasting twice shows that the clipboard keeps its text and that the second paste goes in
    // behind the first.
    TriggerMenu(CmdPaste);
    EXPECT_EQ(Text(PageMacro, IdMacroEditor), "abcabc");
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    TriggerMenu(CmdClear);
    EXPECT_EQ(Text(PageMacro, IdMacroEditor), "");
    Click(PageMacro, CmdMacroCancel);
    TriggerMenu(CmdPageResults);
}

TEST_F(MainWindow, TypingInTheMacroEditorOffersSaveAndCancelUntilCancelled) {
    TriggerMenu(CmdPageMacro);
    Focus(PageMacro, IdMacroEditor);
    QTest::keyClicks(QApplication::focusWidget(), "say 1");
    Settle();
    for (uint16_t id : {CmdMacroSaveAs, CmdMacroSave, CmdMacroCancel})
        EXPECT_TRUE(Enabled(PageMacro, id)) << id;
    // A macro with unsaved changes cannot be started, and both buttons and the menu item have to
    // show it.
    EXPECT_FALSE(Enabled(PageMacro, CmdStartMacro));
    EXPECT_FALSE(Enabled(PageResults, CmdStartMacro));
    EXPECT_FALSE(MenuAction(CmdStartMacro)->isEnabled());
    Click(PageMacro, CmdMacroCancel);
    Settle();
    for (uint16_t id : {CmdMacroSaveAs, CmdMacroSave, CmdMacroCancel})
        EXPECT_FALSE(Enabled(PageMacro, id)) << id;
    EXPECT_TRUE(Enabled(PageMacro, CmdStartMacro));
    EXPECT_TRUE(Enabled(PageResults, CmdStartMacro));
    EXPECT_TRUE(MenuAction(CmdStartMacro)->isEnabled());
    TriggerMenu(CmdPageResults);
}

TEST_F(MainWindow, ProductInformationOpensModallyAndOkClosesIt) {
    bool seen = false;
    std::string title;
    // The checks are queued before the menu command, because a modal dialog can hold up that call
    // until it is closed. The dialog's own event loop then runs them.
    QTimer::singleShot(200, [&] {
        pf::HWND dialog = ProductInfoDialog();
        // Passed out to the test, so that a dialog that did not open fails it instead of skipping
        // the checks unnoticed.
        seen = dialog != nullptr;
        if (!dialog)
            return;
        title = pf::WidgetOf(dialog)->windowTitle().toStdString();
        // The dialog is modal, so the main window must take no input as long as it is open.
        EXPECT_FALSE(pf::IsWindowEnabled(MainFrame));
        // F1 in the dialog shows its own help and leaves it open.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : pf::WidgetOf(dialog),
                        Qt::Key_F1);
        Settle();
        EXPECT_EQ(ShownHelpPanel(), 3100);
        EXPECT_EQ(ProductInfoDialog(), dialog);
        // 270 is the identifier of the OK button, which is looked up in the dialog's client
        // window.
        pf::HWND ok = pf::WindowFromID(pf::QueryWindow(dialog, pf::QW_CLIENT), 270);
        QTest::mouseClick(pf::WidgetOf(ok), Qt::LeftButton);
    });
    TriggerMenu(CmdProductInfo);
    WaitFor([] { return ProductInfoDialog() == nullptr; });
    EXPECT_TRUE(seen);
    EXPECT_EQ(title, "Kestrelon Product Information");
    EXPECT_EQ(ProductInfoDialog(), nullptr);
    EXPECT_TRUE(pf::IsWindowEnabled(MainFrame));
}

// The texts of a dialog's static fields, joined by '|'.
std::string DialogTexts(pf::HWND dialog) {
    std::string texts;
    // The search goes down through all levels of the dialog. A '|' follows the last text too, so a
    // caller can look for the end of a field.
    for (QLabel* label : pf::WidgetOf(dialog)->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts += label->text().toStdString() + "|";
    return texts;
}

TEST_F(MainWindow, TheStartupAndProductInformationDialogsNameLinux) {
    pf::HWND startup = LoadStartupDialog();
    ASSERT_NE(startup, nullptr);
    std::string startupTexts = DialogTexts(startup);
    // The startup dialog was loaded by this test, so it is destroyed here, after its texts have
    // been copied.
    pf::DestroyWindow(startup);
    std::string infoTexts;
    QTimer::singleShot(200, [&] {
        pf::HWND dialog = ProductInfoDialog();
        if (!dialog)
            return;
        infoTexts = DialogTexts(dialog);
        QTest::mouseClick(pf::WidgetOf(pf::WindowFromID(pf::QueryWindow(dialog, pf::QW_CLIENT), 270)),
                          Qt::LeftButton);
    });
    TriggerMenu(CmdProductInfo);
    WaitFor([] { return ProductInfoDialog() == nullptr; });
    for (const std::string& texts : {startupTexts, infoTexts}) {
        EXPECT_NE(texts.find("Kestrelon for Linux|"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("OS/2"), std::string::npos) << texts;
    }
}

TEST_F(MainWindow, StartMacroRunsOneMacroAtATimeAndItsRunsKeepStartMacroDisabled) {
    std::string path = (WorkDirectory / "loop.ksm").string();
    {
        // The stream lives in a block of its own, so the file is written out and closed before it
        // is loaded.
        std::ofstream macro(path);
        macro << "/* a macro that starts a run and then counts for a while */\n"
                 "call KS_OutputMessage 'macro says hello'\n"
                 "call KS_StartSelected\n"
                 "x = 0; do i = 1 to 20000000; x = x + i; end\n"
                 "return 'done'\n";
    }
    // Loading the file counts as a change of the editor's text until Cancel reloads it.
    CopyField(MacroFileName, path.c_str());
    LoadMacroFile();
    Settle();
    TriggerMenu(CmdPageMacro);
    EXPECT_FALSE(Enabled(PageMacro, CmdStartMacro));
    Click(PageMacro, CmdMacroCancel);
    EXPECT_TRUE(Enabled(PageMacro, CmdStartMacro));
    TriggerMenu(CmdPageResults);
    Click(PageResults, CmdStartMacro);
    // Not 0 while a macro is running. It is kept to show below that the same macro is still the
    // one at work.
    uint32_t macro = MacroThreadId.load();
    ASSERT_NE(macro, 0u) << Text(PageMacro, IdReturnCode) << " / " << (Boxes.empty() ? "" : Boxes[0]) << " / "
                         << PaneText();
    ASSERT_TRUE(WaitFor([] { return PaneText().find("macro says hello") != std::string::npos; }));
    // The macro's own run has ended by now or ends soon; Start Macro stays disabled meanwhile.
    Settle(100);
    EXPECT_FALSE(Enabled(PageResults, CmdStartMacro));
    EXPECT_FALSE(Enabled(PageMacro, CmdStartMacro));
    EXPECT_FALSE(MenuAction(CmdStartMacro)->isEnabled());
    // Sent straight to the frame, past the disabled buttons. The unchanged identifier shows that
    // the command itself refuses a second macro.
    pf::SendMsg(MainFrame, pf::WM_COMMAND, CmdStartMacro, 0);
    EXPECT_EQ(MacroThreadId.load(), macro);
    // Waits for the thread's end and for the button, since the checks that follow need both. The
    // counting loop is the reason for the longer limit.
    ASSERT_TRUE(
        WaitFor([] { return MacroThreadId.load() == 0 && Enabled(PageResults, CmdStartMacro); }, 30000));
    EXPECT_TRUE(Enabled(PageMacro, CmdStartMacro));
    // The macro's return value appears as the result string, apart from the return code, which
    // tells whether it ran without error.
    EXPECT_EQ(Text(PageMacro, IdResultString), "done");
    EXPECT_EQ(Text(PageMacro, IdReturnCode), "rc = 0");
    EXPECT_EQ(StatusText(), "Idle");
}

TEST_F(MainWindow, PageOfTestNamesThePageOfEveryCheckBox) {
    // The rows hold the first and last test of a page's range, such as 0 and 6 for page 1 and 7
    // and 12 for page 2. 27 and 28 belong to no page, and -1 and 29 must give -1 too.
    struct Row {
        int test, page;
    } rows[] = {{0, 1},  {6, 1},  {7, 2},  {12, 2},  {13, 3},  {20, 3},  {21, 4},
                {23, 4}, {24, 5}, {26, 5}, {27, -1}, {28, -1}, {-1, -1}, {29, -1}};
    for (const Row& row : rows) {
        EXPECT_EQ(PageOfTest(row.test), row.page) << "test " << row.test;
        if (row.page > 0 && row.test <= 24) {
            EXPECT_NE(Control(row.page, TestCheckBox(row.test)), nullptr) << row.test;
        }
    }
    // Every check box the test table names stands on its page.
    for (const TestDescription& test : kTests)
        if (test.checkBox != 0) {
            EXPECT_NE(Control(test.page, test.checkBox), nullptr) << test.name;
        }
}

} // namespace
