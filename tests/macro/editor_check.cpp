// The Macro page's editor and its file: Saved and Modified states, Save, Save As, Cancel, Select,
// the log file's "Change...", long paths and long macros.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/macro/fixture.h"

using namespace macrocheck;

namespace {

// Both the script and the record of the dialogs: the handlers add each request to asked or boxes
// and reply from answer and yesNo. The two lists grow until a test clears them, so the counts in a
// test are running totals.
struct Dialogs {
    std::vector<pf::FileDialogRequest> asked;
    std::vector<std::string> boxes;
    std::string answer;            // empty: the user cancels
    uint32_t yesNo = pf::MBID_YES; // the answer to a question
};
Dialogs dialogs;

// The handlers read the global dialogs when they are called, not a copy, so a test can change the
// reply between two commands and SetUp can reset the struct after installing them.
void AnswerDialogs() {
    pf::DialogHandler handler;
    handler.messageBox = [](const pf::MessageBoxRequest& box) {
        dialogs.boxes.push_back(box.text);
        // The low four bits of the style say which buttons the box has. Only a Yes/No question
        // gets the scripted reply; any other box is answered OK.
        return (box.style & 0x000F) == pf::MB_YESNO ? dialogs.yesNo : pf::MBID_OK;
    };
    handler.fileDialog = [](const pf::FileDialogRequest& request, std::string* path) {
        // Recorded before the answer is looked at, so a cancelled dialog counts as asked too.
        dialogs.asked.push_back(request);
        if (dialogs.answer.empty())
            return false;
        *path = dialogs.answer;
        return true;
    };
    pf::SetDialogHandler(handler);
}

std::string EditorText() {
    std::string text;
    // The message carries the address of the local string, which the editor fills before SendMsg
    // returns.
    pf::SendMsg(MacroEditor, pf::MLM_EXPORT, reinterpret_cast<pf::MParam>(&text), 0);
    return text;
}

// Type as the user does: the keys go to the editor's own widget.
void TypeIntoEditor(const char* keys) {
    pf::SetFocus(MacroEditor);
    pf::ProcessPendingEvents();
    // Asked for only after the events are processed, since the focus has to arrive first. A failed
    // assertion here leaves this helper, not the test that called it.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, keys);
    pf::ProcessPendingEvents();
}

// Start Macro is checked in its three places, both pages and the menu. This is not the opposite of
// SavedState: if one control lags behind, both return false, so each test asks for the state it
// expects.
bool ModifiedState() {
    return Enabled(PageMacro, CmdMacroSaveAs) && Enabled(PageMacro, CmdMacroSave) &&
           Enabled(PageMacro, CmdMacroCancel) && !Enabled(PageMacro, CmdStartMacro) &&
           !Enabled(PageResults, CmdStartMacro) && !MenuItemEnabled(CmdStartMacro) &&
           pf::SendMsg(MacroEditor, pf::MLM_QUERYBACKCOLOR, 0, 0) == pf::SYSCLR_WINDOW;
}

bool SavedState() {
    return !Enabled(PageMacro, CmdMacroSaveAs) && !Enabled(PageMacro, CmdMacroSave) &&
           !Enabled(PageMacro, CmdMacroCancel) && Enabled(PageMacro, CmdStartMacro) &&
           Enabled(PageResults, CmdStartMacro) && MenuItemEnabled(CmdStartMacro) &&
           pf::SendMsg(MacroEditor, pf::MLM_QUERYBACKCOLOR, 0, 0) == pf::SYSCLR_ENTRYFIELD;
}

class MacroEditorCheck : public ::testing::Test {
  protected:
    // Starts each test with editor.ksm loaded through the Select command itself. The records of
    // that command are cleared afterwards so that a test counts from zero, and the emptied answer
    // means that a file dialog is cancelled unless the test sets a path.
    void SetUp() override {
        ResetProgram();
        AnswerDialogs();
        dialogs = Dialogs{};
        // Select a known file: the editor shows it and is in the Saved state.
        file = WriteMacro("editor.ksm", "/* editor */\r\nreturn 'x'\r\n");
        dialogs.answer = file;
        Command(CmdMacroSelect);
        dialogs.asked.clear();
        dialogs.boxes.clear();
        dialogs.answer.clear();
    }
    // The handler is set for the whole program, so it has to be replaced before other tests run.
    void TearDown() override { InstallDefaultDialogs(); }
    std::string file;
};

TEST_F(MacroEditorCheck, SelectReadsTheFileAndShowsItsName) {
    EXPECT_EQ(EditorText(), "/* editor */\r\nreturn 'x'\r\n");
    EXPECT_EQ(pf::QueryDlgItemText(PageWindows[PageMacro], IdMacroFileText), file);
    EXPECT_STREQ(MacroFileName, file.c_str());
    EXPECT_TRUE(SavedState());
}

TEST_F(MacroEditorCheck, TypingEntersModifiedAndSaveWritesIt) {
    // Puts the cursor at the very start, so the typed text must begin the saved file; the rfind
    // from position 0 below tests just that.
    pf::SendMsg(MacroEditor, pf::MLM_SETSEL, 0, 0);
    TypeIntoEditor("say 1;");
    EXPECT_TRUE(ModifiedState());
    Command(CmdMacroSave);
    EXPECT_TRUE(SavedState());
    EXPECT_EQ(ReadWholeFile(file), EditorText());
    EXPECT_EQ(ReadWholeFile(file).rfind("say 1;", 0), 0u) << ReadWholeFile(file);
    // Save writes to the file already selected and asks for no name.
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(MacroEditorCheck, CancelRestoresTheFileAndScrollsToTheTop) {
    std::string longer;
    for (int i = 0; i < 200; ++i)
        longer += "say 'line " + std::to_string(i) + "'\r\n";
    // Rewrites the fixture's file behind the editor; the Cancel that follows loads the long text
    // from it.
    WriteMacro("editor.ksm", longer);
    Command(CmdMacroCancel);
    // The text is 200 lines of 14 to 16 characters, about 3,100 in all, so 100000 lies far past
    // its end. Typing there moves the view away from the top, which gives the check for first
    // character 0 something to prove.
    pf::SendMsg(MacroEditor, pf::MLM_SETSEL, 100000, 100000);
    TypeIntoEditor("junk");
    ASSERT_TRUE(ModifiedState());
    Command(CmdMacroCancel);
    EXPECT_EQ(EditorText(), longer);
    EXPECT_EQ(pf::SendMsg(MacroEditor, pf::MLM_QUERYFIRSTCHAR, 0, 0), 0);
    EXPECT_TRUE(SavedState());
}

TEST_F(MacroEditorCheck, SelectAsksBeforeItDiscardsUnsavedTextAndACancelledOneKeepsIt) {
    // Nothing unsaved: no question; the dialog cancelled leaves the editor as it was.
    Command(CmdMacroSelect);
    EXPECT_TRUE(dialogs.boxes.empty());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, "Select Kestrelon Macro");
    EXPECT_EQ(dialogs.asked[0].pattern, "*.ksm");
    EXPECT_EQ(EditorText(), "/* editor */\r\nreturn 'x'\r\n");
    EXPECT_TRUE(SavedState());

    TypeIntoEditor("unsaved edit");
    std::string typed = EditorText();
    ASSERT_TRUE(ModifiedState());
    // No: nothing happens, not even the dialog.
    dialogs.yesNo = pf::MBID_NO;
    Command(CmdMacroSelect);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0], "Discard the changes to the macro?");
    // Still the one dialog from the first Select: the question comes before the file dialog, and
    // No ends the command there.
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(EditorText(), typed);
    EXPECT_TRUE(ModifiedState());
    // Yes, then the dialog cancelled: the text and its state stay.
    dialogs.yesNo = pf::MBID_YES;
    Command(CmdMacroSelect);
    EXPECT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(EditorText(), typed);
    EXPECT_TRUE(ModifiedState());
    EXPECT_STREQ(MacroFileName, file.c_str());
    // Yes and a file: the file replaces the text.
    std::string other = WriteMacro("other.ksm", "return 'other'\r\n");
    dialogs.answer = other;
    Command(CmdMacroSelect);
    // The third question shows that the cancelled dialog before it left the text unsaved.
    EXPECT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(EditorText(), "return 'other'\r\n");
    EXPECT_STREQ(MacroFileName, other.c_str());
    EXPECT_TRUE(SavedState());
}

TEST_F(MacroEditorCheck, SaveAsWritesANewFileAndCancelledChangesNothing) {
    // The answer is still empty here, so the first Save As is cancelled; the second, with a path,
    // is asked[1].
    TypeIntoEditor("new ");
    Command(CmdMacroSaveAs); // cancelled
    EXPECT_TRUE(ModifiedState());
    EXPECT_STREQ(MacroFileName, file.c_str());
    std::string other = WorkDir() + "/other.ksm";
    dialogs.answer = other;
    Command(CmdMacroSaveAs);
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[1].title, "Save Kestrelon Macro As");
    EXPECT_STREQ(MacroFileName, other.c_str());
    EXPECT_EQ(ReadWholeFile(other), EditorText());
    EXPECT_NE(ReadWholeFile(other).find("new "), std::string::npos);
    EXPECT_EQ(pf::QueryDlgItemText(PageWindows[PageMacro], IdMacroFileText), other);
    EXPECT_TRUE(SavedState());
}

TEST_F(MacroEditorCheck, LongMacroIsSavedWhole) {
    std::string text;
    while (text.size() < 120000)
        text += "say 'a line of a long macro that is saved whole'\n";
    pf::SendMsg(MacroEditor, pf::MLM_DELETE, 0, 0x7FFFFFFF);
    pf::SendMsg(MacroEditor, pf::MLM_INSERT, reinterpret_cast<pf::MParam>(text.c_str()), 0);
    // The saved file is compared with what the editor gives back, not with the inserted text, as
    // the editor may hold line ends in its own way. The loop makes 2,449 lines of 49 characters,
    // 120,001 in all.
    std::string exported = EditorText();
    ASSERT_GT(exported.size(), 99998u);
    Command(CmdMacroSave);
    EXPECT_EQ(ReadWholeFile(file).size(), exported.size());
    EXPECT_EQ(EditorText(), exported);
}

TEST_F(MacroEditorCheck, SaveThatCannotOpenShowsTheBoxAndKeepsTheText) {
    // The parent directory does not exist, so the file cannot be created and the save fails on
    // opening, before anything is written.
    std::string unreachable = WorkDir() + "/no-such-directory/new.ksm";
    dialogs.answer = unreachable;
    TypeIntoEditor("keep me ");
    std::string typed = EditorText();
    Command(CmdMacroSaveAs);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0], "Unable to macro file.");
    EXPECT_EQ(EditorText(), typed);
    EXPECT_FALSE(std::filesystem::exists(unreachable));
}

TEST_F(MacroEditorCheck, FailedWriteLeavesTheOldFileAndTheText) {
    // Files of this process may grow to 64 bytes only: writing a longer macro fails.
    WriteMacro("editor.ksm", "/* old */\r\n");
    // These 72 characters alone exceed the limit. The editor still holds the fixture's text, as
    // the short file was written to disk only, so old and new content cannot be confused below.
    TypeIntoEditor("a text that is far longer than the sixty-four bytes a file may hold now ");
    std::string typed = EditorText();
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    struct rlimit small = old;
    small.rlim_cur = 64;
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, the write
    // returns an error that the program can report. It is ignored before the limit drops and
    // restored after the limit is lifted.
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    Command(CmdMacroSave);
    // Lifted before any check: the limit holds for the whole process, and a failed ASSERT would
    // return with it still in force.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0], "Unable to write to macro file. ");
    EXPECT_EQ(ReadWholeFile(file), "/* old */\r\n");
    EXPECT_EQ(EditorText(), typed);
    EXPECT_FALSE(std::filesystem::exists(file + ".ks-saving"));
}

TEST_F(MacroEditorCheck, PathLongerThanTheFieldIsRefused) {
    std::string path = WorkDir() + "/" + std::string(260, 'p') + ".ksm";
    dialogs.answer = path;
    Command(CmdMacroSelect);
    // Nothing is unsaved, so Select has no question to ask and this one box is the refusal. The
    // Change command below adds the second.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_STREQ(MacroFileName, file.c_str());
    EXPECT_EQ(pf::QueryDlgItemText(PageWindows[PageMacro], IdMacroFileText), file);
    // The log file name likewise.
    std::string log = RunOptions.LogFileName;
    Command(CmdChangeLogFile);
    EXPECT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(pf::QueryDlgItemText(PageWindows[PageLogging], IdLogFileText), log);
}

TEST_F(MacroEditorCheck, ChangeLogFileShowsTheNameAtOnce) {
    std::string log = WorkDir() + "/results.log";
    dialogs.answer = log;
    Command(CmdChangeLogFile);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, "Change Kestrelon Log File Name");
    EXPECT_EQ(dialogs.asked[0].pattern, "*.log");
    EXPECT_EQ(pf::QueryDlgItemText(PageWindows[PageLogging], IdLogFileText), log);
    EXPECT_STREQ(RunOptions.LogFileName, log.c_str());
}

TEST_F(MacroEditorCheck, SaveWhileAMacroRunsKeepsStartMacroDisabled) {
    std::string running = WriteMacro("running.ksm", "/* */\ncall KS_SetOptions 'PAUSE', '0.5'\n"
                                                    "call KS_SelectTest 'INTEGER', 'TRUE'\n"
                                                    "call KS_StartSelected\n");
    // Sets the name directly, without Select, so the macro that starts is running.ksm while the
    // editor still shows the fixture's text.
    CopyField(MacroFileName, running.c_str());
    Command(CmdStartMacro);
    ASSERT_NE(MacroThreadId.load(), 0u);
    TypeIntoEditor("/* edited while running */");
    Command(CmdMacroSave);
    // SavedState would be false here: Save is disabled again, but Start Macro must stay disabled
    // in all three places until the macro ends. So the controls are checked one by one.
    EXPECT_FALSE(Enabled(PageMacro, CmdMacroSave));
    EXPECT_FALSE(Enabled(PageMacro, CmdStartMacro));
    EXPECT_FALSE(Enabled(PageResults, CmdStartMacro));
    EXPECT_FALSE(MenuItemEnabled(CmdStartMacro));
    ASSERT_TRUE(ServeUntil([] { return MacroThreadId.load() == 0; }, 20000));
    // A wait of its own, because the controls may be enabled a little after the thread id becomes
    // 0.
    EXPECT_TRUE(
        ServeUntil([] { return Enabled(PageMacro, CmdStartMacro) && MenuItemEnabled(CmdStartMacro); }, 5000));
}

TEST_F(MacroEditorCheck, SavedFileRunsAsTheMacro) {
    pf::SendMsg(MacroEditor, pf::MLM_DELETE, 0, 0x7FFFFFFF);
    TypeIntoEditor("return 'typed'");
    Command(CmdMacroSave);
    // Runs the macro from the file, not from the editor, so the result "typed" proves that Save
    // put the new text on disk.
    MacroOutcome outcome = RunMacroFile(MacroFileName);
    EXPECT_EQ(outcome.rc, "rc = 0");
    EXPECT_EQ(outcome.result, "typed");
}

} // namespace
