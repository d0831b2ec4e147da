// The standard controls: buttons, multi-line text, entry fields, spin buttons, notebooks, and the
// keys a control leaves to its owner.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>

#include "host.h"

namespace {

using ControlCheck = HostCheck;
using Pair = std::pair<uint16_t, uint16_t>;

// Asks the pane for its whole text through MLM_EXPORT, passing the address of a local string that
// the control fills during the call. The message result is the byte count; it goes to the caller
// only when bytes is not null, so most checks can leave it out.
std::string Export(pf::HWND mle, pf::MResult* bytes = nullptr) {
    std::string text;
    pf::MResult n = pf::SendMsg(mle, pf::MLM_EXPORT, reinterpret_cast<pf::MParam>(&text));
    if (bytes)
        *bytes = n;
    return text;
}

// The check is set by message and by mouse in turn, so that a notification can be pinned on the
// click alone. The program sets 1, reads it back and resets to 0 before the click, which makes the
// final 1 the work of the click and not a leftover.
TEST_F(ControlCheck, CheckBoxNotifiesOncePerClickAndNeverForSetCheck) {
    pf::HWND box = Make(pf::WC_BUTTON, "Dhrystone", pf::BS_AUTOCHECKBOX, 10, 10, 150, 22, 406);
    EXPECT_EQ(pf::SendMsg(box, pf::BM_SETCHECK, 1), 0);
    EXPECT_EQ(pf::SendMsg(box, pf::BM_QUERYCHECK), 1);
    pf::SendMsg(box, pf::BM_SETCHECK, 0);
    EXPECT_TRUE(Notifications().empty()) << "BM_SETCHECK notified";
    QTest::mouseClick(pf::WidgetOf(box), Qt::LeftButton);
    EXPECT_EQ(Notifications(), (std::vector<Pair>{{406, pf::BN_CLICKED}}));
    EXPECT_EQ(pf::SendMsg(box, pf::BM_QUERYCHECK), 1);
    EXPECT_EQ(pf::QueryWindowText(box), "Dhrystone");
    // WM_CONTROL carries the handle of the sending control in its second parameter, which lets an
    // owner tell apart controls that share an id.
    auto controls = Log.Of(pf::WM_CONTROL);
    EXPECT_EQ(reinterpret_cast<pf::HWND>(controls[0].param2), box);
}

// BS_HELP turns the click into WM_HELP, so two clicks give one WM_COMMAND with id 806 and one
// WM_HELP with id 700. Neither button sends a control notification as the check box does.
TEST_F(ControlCheck, PushAndHelpButtonsSendCommandAndHelp) {
    pf::HWND start = Make(pf::WC_BUTTON, "Start", pf::BS_PUSHBUTTON, 10, 10, 70, 20, 806);
    pf::HWND help = Make(pf::WC_BUTTON, "Help", pf::BS_PUSHBUTTON | pf::BS_HELP | pf::BS_NOPOINTERFOCUS, 100,
                         10, 70, 20, 700);
    // The focus is put on Start first so that the later QueryFocus check can show that
    // BS_NOPOINTERFOCUS kept it there.
    pf::SetFocus(start);
    QTest::mouseClick(pf::WidgetOf(start), Qt::LeftButton);
    QTest::mouseClick(pf::WidgetOf(help), Qt::LeftButton);
    auto commands = Log.Of(pf::WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(pf::LowWord(commands[0].param1), 806);
    EXPECT_EQ(pf::LowWord(commands[0].param2), pf::CMDSRC_PUSHBUTTON);
    auto helps = Log.Of(pf::WM_HELP);
    ASSERT_EQ(helps.size(), 1u);
    EXPECT_EQ(pf::LowWord(helps[0].param1), 700);
    EXPECT_EQ(pf::QueryFocus(), start) << "a click on the help button took the focus";
    EXPECT_TRUE(Notifications().empty());
    // The log is not cleared between the mouse click and this message, so the count expected next
    // is 2 and not 1.
    pf::SendMsg(start, pf::BM_CLICK);
    EXPECT_EQ(Log.Of(pf::WM_COMMAND).size(), 2u) << "BM_CLICK acts as a click";
}

// Each radio button lies inside the rectangle of its box: the first two in x 10 to 230, the third
// in x 250 to 470. Both boxes have the id 9999, so the id cannot be what separates the groups.
TEST_F(ControlCheck, RadioButtonsOfOneGroupBoxAreExclusive) {
    Make(pf::WC_STATIC, "After tests complete", pf::SS_GROUPBOX, 10, 100, 220, 75, 9999);
    pf::HWND keep = Make(pf::WC_BUTTON, "Keep Tests Selected", pf::BS_AUTORADIOBUTTON, 20, 140, 170, 22, 819);
    pf::HWND deselect =
        Make(pf::WC_BUTTON, "Deselect All Tests", pf::BS_AUTORADIOBUTTON, 20, 115, 170, 22, 820);
    Make(pf::WC_STATIC, "System Disk Cache", pf::SS_GROUPBOX, 250, 100, 220, 75, 9999);
    pf::HWND use = Make(pf::WC_BUTTON, "Use", pf::BS_AUTORADIOBUTTON, 260, 140, 170, 22, 821);
    // One button is checked in each box before the click, so the test sees both effects at once:
    // Keep must lose its check and Use must retain its own.
    pf::SendMsg(keep, pf::BM_SETCHECK, 1);
    pf::SendMsg(use, pf::BM_SETCHECK, 1);
    QTest::mouseClick(pf::WidgetOf(deselect), Qt::LeftButton);
    EXPECT_EQ(pf::SendMsg(deselect, pf::BM_QUERYCHECK), 1);
    EXPECT_EQ(pf::SendMsg(keep, pf::BM_QUERYCHECK), 0) << "same box: unchecked";
    EXPECT_EQ(pf::SendMsg(use, pf::BM_QUERYCHECK), 1) << "other box: untouched";
    QTest::mouseClick(pf::WidgetOf(deselect), Qt::LeftButton);
    EXPECT_EQ(pf::SendMsg(deselect, pf::BM_QUERYCHECK), 1) << "a second click keeps it checked";
    // The two pairs are the two clicks on 820. The second counts although it changed no state,
    // while the BM_SETCHECK calls and the unchecking of 819 add nothing.
    EXPECT_EQ(Notifications(), (std::vector<Pair>{{820, pf::BN_CLICKED}, {820, pf::BN_CLICKED}}));
}

// Offsets and lengths in MLM messages count a line end as one character, while the export writes
// it as two bytes. The pane is read-only throughout, which stops the user but not the program's
// inserts and deletes.
TEST_F(ControlCheck, MleInsertsAtTheSelectionDeletesClampedAndExportsCrLf) {
    pf::HWND mle = Make(pf::WC_MLE, "", pf::MLS_BORDER | pf::MLS_READONLY | pf::MLS_VSCROLL | pf::MLS_HSCROLL,
                        10, 95, 515, 220, 9999);
    const char* first = "\n12:00:00 Dhrystone: Time 1.000 seconds\n";
    // An offset far beyond the text is clamped to its end, so this pair places an empty selection
    // there and the next insert appends. The caller never has to ask for the length first.
    pf::SendMsg(mle, pf::MLM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    // The reply is the number of characters inserted: 38 for the visible line plus one for each of
    // the two line ends.
    EXPECT_EQ(pf::SendMsg(mle, pf::MLM_INSERT, reinterpret_cast<pf::MParam>(first)), 40);
    pf::SendMsg(mle, pf::MLM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    pf::SendMsg(mle, pf::MLM_INSERT, reinterpret_cast<pf::MParam>("end"));
    pf::SendMsg(mle, pf::MLM_SETSEL, 0, 0);
    pf::SendMsg(mle, pf::MLM_INSERT, reinterpret_cast<pf::MParam>("A"));
    pf::MResult bytes = 0;
    EXPECT_EQ(Export(mle, &bytes), "A\r\n12:00:00 Dhrystone: Time 1.000 seconds\r\nend");
    // The pane holds 40 + 3 + 1 = 44 characters. Two of them are line ends that gain a carriage
    // return on export, hence 46 bytes here and 44 from MLM_QUERYTEXTLENGTH.
    EXPECT_EQ(bytes, 46);
    EXPECT_EQ(pf::SendMsg(mle, pf::MLM_QUERYTEXTLENGTH), 44);
    // "A" is at 0, its line end at 1, the message at 2 to 39 and the last line end at 40. Deleting
    // from 40 therefore takes that line end and "end", 4 characters, however large the count asked
    // for.
    EXPECT_EQ(pf::SendMsg(mle, pf::MLM_DELETE, 40, 99999), 4) << "clamped to the end";
    // Removes "A" and the line end after it, leaving the 38 characters of the message.
    EXPECT_EQ(pf::SendMsg(mle, pf::MLM_DELETE, 0, 2), 2);
    EXPECT_EQ(Export(mle), "12:00:00 Dhrystone: Time 1.000 seconds");
    EXPECT_EQ(pf::SendMsg(mle, pf::MLM_DELETE, 500, 10), 0);
    // One change notification per change, none for a delete that changed nothing.
    EXPECT_EQ(Notifications().size(), 5u);
    // The five are three inserts and the first two deletes. The delete at 500 starts past the end,
    // returns 0 and is not among them; the selection messages do not count as changes either.
    for (const Pair& n : Notifications())
        EXPECT_EQ(n, (Pair{9999, pf::MLN_CHANGE}));
    pf::SendMsg(mle, pf::MLM_DELETE, 0, 99999);
    EXPECT_EQ(Export(mle), "");
}

// Each round adds 99 letters and a line end, so the pane counts 1500 * 100 = 150,000 characters
// while the export has 1500 * 101 = 151,500 bytes. A text of this size would not fit a 16-bit
// length.
TEST_F(ControlCheck, MleExportsTheWholeOfALargeText) {
    pf::HWND mle = Make(pf::WC_MLE, "", pf::MLS_READONLY | pf::MLS_VSCROLL, 10, 10, 400, 200, 9999);
    std::string expected;
    std::string line(99, 'x');
    for (int i = 0; i < 1500; ++i) { // 150,000 characters
        std::string text = line + "\n";
        pf::SendMsg(mle, pf::MLM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
        pf::SendMsg(mle, pf::MLM_INSERT, reinterpret_cast<pf::MParam>(text.c_str()));
        expected += line + "\r\n";
    }
    pf::MResult bytes = 0;
    std::string text = Export(mle, &bytes);
    EXPECT_EQ(bytes, static_cast<pf::MResult>(expected.size()));
    // Compared inside EXPECT_TRUE so that a failure prints only the size and not two texts of 150
    // kB.
    EXPECT_TRUE(text == expected) << "export differs, " << text.size() << " bytes";
    EXPECT_EQ(pf::SendMsg(mle, pf::MLM_QUERYTEXTLENGTH), 150000);
}

// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    // Returning false lets the event go on to the widget, so counting does not suppress the
    // painting it measures.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Appends to a shown pane, each followed by the events then due: the pane paints once per frame,
// not once per append, and its text and scroll position are those of every append at once.
TEST_F(ControlCheck, MleShownPaneRepaintsOncePerFrameWhateverTheAppends) {
    pf::HWND pane =
        Make(pf::WC_MLE, "", pf::MLS_BORDER | pf::MLS_READONLY | pf::MLS_VSCROLL | pf::MLS_HSCROLL, 10, 95,
             515, 220, 9999);
    auto* edit = qobject_cast<QPlainTextEdit*>(pf::WidgetOf(pane));
    ASSERT_NE(edit, nullptr);
    // Lets the paints caused by first showing the pane pass before the counter is installed;
    // otherwise they would be charged to the appends.
    QTest::qWait(50);
    PaintCounter counter;
    // A QPlainTextEdit draws its text in its viewport, so the paint events to count arrive there
    // and not at the edit itself.
    edit->viewport()->installEventFilter(&counter);
    std::string expected;
    int length = 0;
    QElapsedTimer clock;
    clock.start();
    constexpr int kLines = 40;
    for (int i = 0; i < kLines; ++i) {
        // The line end comes first, so the last line has none after it and the end of the text is
        // a full line, not an empty one. For i = 0 the string has 1 + 1 + 200 = 202 characters.
        const std::string line = "\n" + std::to_string(i) + std::string(200, 'x');
        pf::SendMsg(pane, pf::MLM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
        pf::SendMsg(pane, pf::MLM_INSERT, reinterpret_cast<pf::MParam>(line.c_str()));
        expected += "\r\n" + line.substr(1);
        length += static_cast<int>(line.size());
        // The length is asked before events are processed, so it must already include text that
        // has not been painted yet.
        ASSERT_EQ(pf::SendMsg(pane, pf::MLM_QUERYTEXTLENGTH), length) << "line " << i;
        QCoreApplication::processEvents();
    }
    const qint64 elapsedMs = clock.elapsed();
    const int paintsDuringAppends = counter.paints;
    // The bound grows with the time really taken, so a slow machine does not fail the test. If the
    // 40 appends take 120 ms, 120 / 12 + 2 = 12 paints are allowed, well below one for each
    // append.
    EXPECT_LE(paintsDuringAppends, elapsedMs / 12 + 2) << kLines << " appends in " << elapsedMs << " ms";
    QTest::qWait(100);
    // The upper bound alone would also hold for a pane that never paints, so at least one more
    // paint has to follow once the appends have stopped.
    EXPECT_GT(counter.paints, paintsDuringAppends) << "the frame's end painted nothing";
    edit->viewport()->removeEventFilter(&counter);
    // cursorRect is in viewport coordinates, and the insertion point stands after the last append,
    // so being inside the viewport means the pane has scrolled to the end.
    EXPECT_TRUE(edit->viewport()->rect().contains(edit->cursorRect())) << "the last line is not shown";
    EXPECT_EQ(Export(pane), expected);
    EXPECT_EQ(pf::QueryWindowText(pane), expected);
    EXPECT_EQ(Notifications().size(), static_cast<size_t>(kLines));
}

// Text waiting for the frame's end keeps its place among the other messages and user input.
TEST_F(ControlCheck, MleAppendsKeepTheirOrderWithEveryOtherMessage) {
    pf::HWND pane = Make(pf::WC_MLE, "", pf::MLS_READONLY | pf::MLS_VSCROLL, 10, 95, 515, 220, 9999);
    auto* edit = qobject_cast<QPlainTextEdit*>(pf::WidgetOf(pane));
    // Selects the end and inserts there, returning the insert's reply. An append is always this
    // pair of messages, and each step below puts a different message right after one.
    auto append = [&](const char* text) {
        pf::SendMsg(pane, pf::MLM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
        return pf::SendMsg(pane, pf::MLM_INSERT, reinterpret_cast<pf::MParam>(text));
    };
    append("one");
    EXPECT_EQ(append("\ntwo"), 4);
    // "one" and the four characters of the second append make 7, so the selection is reported
    // after both of them.
    EXPECT_EQ(pf::SendMsg(pane, pf::MLM_QUERYSEL), 7);
    pf::SendMsg(pane, pf::MLM_SETSEL, 0, 0);
    // This insert goes to the start and must not be merged with the earlier appends, which have to
    // be in the text before it: ">one", line end, "two".
    pf::SendMsg(pane, pf::MLM_INSERT, reinterpret_cast<pf::MParam>(">"));
    EXPECT_EQ(Export(pane), ">one\r\ntwo");
    append("\nthree");
    // In the text now held, ">one" fills 0 to 3, the line end is at 4 and "two" at 5 to 7, so
    // deleting 4 from 4 joins ">one" to the line end before "three".
    EXPECT_EQ(pf::SendMsg(pane, pf::MLM_DELETE, 4, 4), 4) << "the line end and 'two'";
    EXPECT_EQ(Export(pane), ">one\r\nthree");
    append("\r\nfour");
    // Sent straight after an append: the replacement has to win, and "four" must not turn up
    // behind "new" at a later frame.
    pf::SendMsg(pane, pf::MLM_SETTEXT, reinterpret_cast<pf::MParam>("new"));
    EXPECT_EQ(Export(pane), "new");
    append(" five");
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // Reads the widget directly and not through a message, so it shows that the click itself
    // brought the waiting " five" into the document.
    EXPECT_EQ(edit->toPlainText(), "new five") << "a click acts on the whole text";
    EXPECT_EQ(append(""), 0);
    // Five appends with text, the insert of ">", the delete and MLM_SETTEXT make 8. The empty
    // append returned 0 and does not notify.
    EXPECT_EQ(Notifications().size(), 8u);
}

TEST_F(ControlCheck, MleColoursReadOnlyAndTextByCode) {
    pf::HWND editor = Make(pf::WC_MLE, "", pf::MLS_BORDER | pf::MLS_VSCROLL, 10, 10, 400, 200, 1032);
    auto* edit = qobject_cast<QPlainTextEdit*>(pf::WidgetOf(editor));
    ASSERT_NE(edit, nullptr);
    pf::SendMsg(editor, pf::MLM_SETBACKCOLOR, pf::SYSCLR_WINDOW);
    EXPECT_EQ(pf::SendMsg(editor, pf::MLM_QUERYBACKCOLOR), pf::SYSCLR_WINDOW);
    // QRgb keeps the alpha value in its top byte, so the mask leaves the 24 bits that ColorToRgb
    // gives.
    EXPECT_EQ(edit->palette().color(QPalette::Base).rgb() & 0xFFFFFF, pf::ColorToRgb(pf::SYSCLR_WINDOW));
    pf::SetWindowText(editor, "say 'hi'\r\nexit 0\r\n");
    EXPECT_EQ(Export(editor), "say 'hi'\r\nexit 0\r\n");
    // Setting the text of this control from the program notifies once, unlike the entry field,
    // which stays silent for the same call.
    EXPECT_EQ(Notifications(), (std::vector<Pair>{{1032, pf::MLN_CHANGE}}));
    // The user's typing notifies too.
    pf::SetFocus(editor);
    QTest::keyClick(edit, Qt::Key_Z);
    EXPECT_EQ(Notifications().size(), 2u);
    pf::SendMsg(editor, pf::MLM_SETREADONLY, 1);
    QTest::keyClick(edit, Qt::Key_Q);
    // The text set above contains no "q", so finding one could only mean that the key press got
    // through the read-only state.
    EXPECT_EQ(Export(editor).find('q'), std::string::npos);
}

TEST_F(ControlCheck, StatusDisplayTakesColourAndWord) {
    pf::HWND status = Make(pf::WC_MLE, "", pf::MLS_READONLY, 380, 5, 70, 25, 930);
    auto* edit = qobject_cast<QPlainTextEdit*>(pf::WidgetOf(status));
    // Neither MLS_VSCROLL nor MLS_HSCROLL is given, so both bars must be off and not merely hidden
    // while the text fits; the display is only 25 high.
    EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(pf::SetPresParam(status, pf::PP_FOREGROUNDCOLORINDEX, pf::CLR_DARKGREEN));
    // The usual update of such a display is a delete with a generous count followed by an insert
    // at 0. The first time the pane is empty, and the delete must pass harmlessly.
    pf::SendMsg(status, pf::MLM_DELETE, 0, 40);
    pf::SendMsg(status, pf::MLM_SETSEL, 0, 0);
    pf::SendMsg(status, pf::MLM_INSERT, reinterpret_cast<pf::MParam>("Running"));
    EXPECT_EQ(Export(status), "Running");
    EXPECT_EQ(edit->palette().color(QPalette::Text).rgb() & 0xFFFFFF, 0x008000u);
    EXPECT_TRUE(pf::SetPresParamText(status, pf::PP_FONTNAMESIZE, "10.Helv"));
    EXPECT_EQ(edit->font().pointSize(), 10);
    // A font is named as size, dot, face. Without the size in front the text is refused and the
    // call returns false.
    EXPECT_FALSE(pf::SetPresParamText(status, pf::PP_FONTNAMESIZE, "Helv"));
}

// The field holds "1234" with a limit of 5, so of the typed "567" only the 5 fits. The two refused
// keys change nothing and must not notify, which leaves a single EN_CHANGE.
TEST_F(ControlCheck, EntryFieldLimitsTextAndReportsUserEdits) {
    pf::HWND field = Make(pf::WC_ENTRYFIELD, "", pf::ES_MARGIN, 10, 10, 50, 18, 1010);
    pf::SendMsg(field, pf::EM_SETTEXTLIMIT, 5);
    pf::SetWindowText(field, "1234");
    EXPECT_TRUE(Notifications().empty()) << "text set by the program notified";
    pf::SetFocus(field);
    // Drops whatever taking the focus has logged, so the list below holds only what typing causes.
    Log.Clear();
    QTest::keyClicks(pf::WidgetOf(field), "567");
    EXPECT_EQ(pf::QueryWindowText(field), "12345");
    EXPECT_EQ(Notifications(), (std::vector<Pair>{{1010, pf::EN_CHANGE}}));
    EXPECT_EQ(pf::SendMsg(field, pf::EM_QUERYCHANGED), 1);
    // Asking resets the flag, so the second query answers 0 although the text still differs from
    // the one set.
    EXPECT_EQ(pf::SendMsg(field, pf::EM_QUERYCHANGED), 0);
}

// SPBM_QUERYVALUE answers with an index into such a list, and SPBM_SETARRAY is told the length
// separately: that count has to match the array.
const char* const kPause[] = {"0.0", "0.1", "0.2", "0.3"};
const char* const kDrives[] = {"C:", "D:"};

TEST_F(ControlCheck, SpinButtonStepsThroughItsListAndIgnoresPositionsOutsideIt) {
    pf::HWND pause = Make(pf::WC_SPINBUTTON, "", pf::SPBS_MASTER | pf::SPBS_JUSTRIGHT | pf::SPBS_READONLY, 40,
                          240, 100, 82, 922);
    pf::SendMsg(pause, pf::SPBM_SETARRAY, reinterpret_cast<pf::MParam>(kPause), 4);
    std::string text;
    EXPECT_EQ(pf::SendMsg(pause, pf::SPBM_QUERYVALUE, reinterpret_cast<pf::MParam>(&text)), 0);
    EXPECT_EQ(text, "0.0");
    // The rows run in order on the same control and build on each other: 3 is accepted, then 4, -1
    // and 90 are refused with 0 and leave index 3 and "0.3" standing, then 1 is accepted.
    struct Row {
        pf::MParam position;
        pf::MResult result;
        int index;
        const char* text;
    } rows[] = {{3, 1, 3, "0.3"}, {4, 0, 3, "0.3"}, {-1, 0, 3, "0.3"}, {90, 0, 3, "0.3"}, {1, 1, 1, "0.1"}};
    for (const Row& row : rows) {
        EXPECT_EQ(pf::SendMsg(pause, pf::SPBM_SETCURRENTVALUE, row.position), row.result)
            << "row " << row.position;
        EXPECT_EQ(pf::SendMsg(pause, pf::SPBM_QUERYVALUE, reinterpret_cast<pf::MParam>(&text)), row.index)
            << "row " << row.position;
        EXPECT_EQ(text, row.text) << "row " << row.position;
    }
    // The arrow keys step (wrapping), and the field of a read-only spin button takes no typing.
    QWidget* widget = pf::WidgetOf(pause);
    pf::SetFocus(pause);
    // Keys go to the application's focus widget because the focus may rest on a field inside the
    // spin button. The last row left index 1, so one step up gives 2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(pf::SendMsg(pause, pf::SPBM_QUERYVALUE, 0), 2);
    QTest::keyClicks(QApplication::focusWidget(), "9");
    EXPECT_EQ(pf::QueryWindowText(pause), "0.2");
    EXPECT_NE(widget, nullptr);
    // One pair for the focus and one for the arrow key. Positions set by SPBM_SETCURRENTVALUE,
    // taken or refused, do not notify, and neither does the rejected "9".
    EXPECT_EQ(Notifications(), (std::vector<Pair>{{922, pf::SPBN_SETFOCUS}, {922, pf::SPBN_CHANGE}}));
}

TEST_F(ControlCheck, EditableSpinButtonTakesTypedText) {
    pf::HWND disk = Make(pf::WC_SPINBUTTON, "", pf::SPBS_MASTER | pf::SPBS_JUSTLEFT, 320, 190, 40, 82, 920);
    pf::SendMsg(disk, pf::SPBM_SETARRAY, reinterpret_cast<pf::MParam>(kDrives), 2);
    pf::SetFocus(disk);
    auto* field = pf::WidgetOf(disk)->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // With everything selected the first key replaces the entry shown, so the field ends as "D:"
    // and not as a mixture with "C:".
    field->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), "D:");
    std::string text;
    // The typed text is looked up in the list: "D:" is its second entry, so the answer is index 1.
    EXPECT_EQ(pf::SendMsg(disk, pf::SPBM_QUERYVALUE, reinterpret_cast<pf::MParam>(&text)), 1);
    EXPECT_EQ(text, "D:");
    EXPECT_EQ(pf::QueryFocus(), disk) << "the field inside counts as the spin button";
    // A spin button is one line high whatever height the page gives it, standing on its bottom.
    QWidget* widget = pf::WidgetOf(disk);
    EXPECT_LT(widget->height(), 82);

    // A digits-only spin button takes typed digits and nothing else.
    const char* const kRepeat[] = {"1", "2", "10"};
    pf::HWND repeat =
        Make(pf::WC_SPINBUTTON, "", pf::SPBS_MASTER | pf::SPBS_NUMERICONLY, 210, 240, 100, 82, 923);
    pf::SendMsg(repeat, pf::SPBM_SETARRAY, reinterpret_cast<pf::MParam>(kRepeat), 3);
    pf::SetFocus(repeat);
    auto* digits = pf::WidgetOf(repeat)->findChild<QLineEdit*>();
    ASSERT_NE(digits, nullptr);
    digits->selectAll();
    // The "x" and the "-" are dropped and "1" and "0" remain, giving "10", which is entry 2 of the
    // list.
    QTest::keyClicks(QApplication::focusWidget(), "1x0-");
    EXPECT_EQ(pf::QueryWindowText(repeat), "10");
    EXPECT_EQ(pf::SendMsg(repeat, pf::SPBM_QUERYVALUE, 0), 2);
}

TEST_F(ControlCheck, NotebookTurnsQueriesAndNotifies) {
    pf::HWND book = Make(pf::WC_NOTEBOOK, "", pf::BKS_ROUNDEDTABS | pf::BKS_SPIRALBIND, 10, 0, 620, 400, 500);
    // The first parameter packs width 67 and height 39 for the minor tabs, the kind inserted
    // below; the tab rectangles are checked against these numbers at the end.
    EXPECT_EQ(pf::SendMsg(book, pf::BKM_SETDIMENSIONS, pf::MakeParam(67, 39), pf::BKA_MINORTAB), 1);
    uint32_t ids[3];
    pf::HWND pages[3];
    const char* tabs[] = {"Results", "CPU", "Disks and Diskettes"};
    for (int i = 0; i < 3; ++i) {
        ids[i] = static_cast<uint32_t>(pf::SendMsg(
            book, pf::BKM_INSERTPAGE, 0, pf::MakeParam(pf::BKA_MINOR | pf::BKA_STATUSTEXTON, pf::BKA_LAST)));
        // An id of 0 stands for no page in the queries below, so an insert that worked must return
        // something else.
        ASSERT_NE(ids[i], 0u);
        pf::SendMsg(book, pf::BKM_SETTABTEXT, ids[i], reinterpret_cast<pf::MParam>(tabs[i]));
        pages[i] = pf::CreateWindow(book, kRecorderClass, "", 0, 0, 0, 600, 400, book, 0);
        EXPECT_EQ(
            pf::SendMsg(book, pf::BKM_SETPAGEWINDOWHWND, ids[i], reinterpret_cast<pf::MParam>(pages[i])), 1);
    }
    // Everything logged while the pages were built is dropped, so the single pair expected below
    // belongs to BKM_TURNTOPAGE.
    Log.Clear();
    EXPECT_EQ(static_cast<uint32_t>(pf::SendMsg(book, pf::BKM_QUERYPAGEID, 0, pf::BKA_TOP)), ids[0]);
    EXPECT_EQ(pf::SendMsg(book, pf::BKM_TURNTOPAGE, ids[2]), 1);
    EXPECT_EQ(static_cast<uint32_t>(pf::SendMsg(book, pf::BKM_QUERYPAGEID, 0, pf::BKA_TOP)), ids[2]);
    EXPECT_EQ(Notifications(), (std::vector<Pair>{{500, pf::BKN_PAGESELECTED}}));
    // NEXT and PREV start from the page given and do not wrap: after the last page and before the
    // first the answer is 0. FIRST and LAST are asked with 0 as the starting page.
    struct Row {
        uint32_t from, how, expected;
    } rows[] = {{ids[2], pf::BKA_NEXT, 0},  {ids[2], pf::BKA_PREV, ids[1]}, {ids[0], pf::BKA_PREV, 0},
                {0, pf::BKA_FIRST, ids[0]}, {0, pf::BKA_LAST, ids[2]},      {ids[0], pf::BKA_NEXT, ids[1]}};
    int n = 0;
    for (const Row& row : rows)
        EXPECT_EQ(static_cast<uint32_t>(pf::SendMsg(book, pf::BKM_QUERYPAGEID, row.from, row.how)),
                  row.expected)
            << "row " << n++;
    EXPECT_EQ(reinterpret_cast<pf::HWND>(pf::SendMsg(book, pf::BKM_QUERYPAGEWINDOWHWND, ids[1])), pages[1]);
    EXPECT_TRUE(pf::IsWindowVisible(pages[2]));
    EXPECT_FALSE(pf::IsWindowVisible(pages[0]));
    auto* tabWidget = qobject_cast<QTabWidget*>(pf::WidgetOf(book));
    EXPECT_EQ(tabWidget->tabText(1), QStringLiteral("CPU"));
    // The tabs take the size the notebook was given, a longer text more width.
    EXPECT_EQ(tabWidget->tabBar()->tabRect(1).size(), QSize(67, 39));
    EXPECT_EQ(tabWidget->tabBar()->tabRect(0).height(), 39);
    EXPECT_GT(tabWidget->tabBar()->tabRect(2).width(), 67);
    // The user's turn notifies as well.
    QTest::mouseClick(tabWidget->tabBar(), Qt::LeftButton, {}, tabWidget->tabBar()->tabRect(0).center());
    EXPECT_EQ(static_cast<uint32_t>(pf::SendMsg(book, pf::BKM_QUERYPAGEID, 0, pf::BKA_TOP)), ids[0]);
    EXPECT_EQ(Notifications().size(), 2u);
    EXPECT_EQ(pf::WindowFromID(client, 500), book);
}

// Keys a control does not use go to its owner as WM_CHAR; Qt does not move the focus itself.
TEST_F(ControlCheck, NavigationKeysReachTheOwnerAsWmChar) {
    pf::HWND box = Make(pf::WC_BUTTON, "Integer Math", pf::BS_AUTOCHECKBOX, 10, 10, 150, 22, 401);
    pf::HWND other = Make(pf::WC_BUTTON, "Data Movement", pf::BS_AUTOCHECKBOX, 10, 40, 150, 22, 402);
    pf::HWND field = Make(pf::WC_ENTRYFIELD, "", 0, 10, 70, 80, 18, 1010);
    pf::HWND editor = Make(pf::WC_MLE, "", pf::MLS_BORDER, 200, 10, 200, 100, 1032);
    // A key is expected at the owner only if the control has no use for it: Left moves the caret
    // in the entry field but means nothing to a check box, and Down and Return belong to the
    // editor. The vk of a row is read only when toOwner is true.
    struct Row {
        pf::HWND control;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool toOwner;
        uint16_t vk;
    } rows[] = {
        {box, Qt::Key_Tab, Qt::NoModifier, true, pf::VK_TAB},
        {box, Qt::Key_Backtab, Qt::ShiftModifier, true, pf::VK_BACKTAB},
        {box, Qt::Key_Down, Qt::NoModifier, true, pf::VK_DOWN},
        {box, Qt::Key_Left, Qt::NoModifier, true, pf::VK_LEFT},
        {field, Qt::Key_Tab, Qt::NoModifier, true, pf::VK_TAB},
        {field, Qt::Key_Up, Qt::NoModifier, true, pf::VK_UP},
        {field, Qt::Key_Left, Qt::NoModifier, false, 0},
        {editor, Qt::Key_Backtab, Qt::ShiftModifier, true, pf::VK_BACKTAB},
        {editor, Qt::Key_Down, Qt::NoModifier, false, 0},
        {editor, Qt::Key_Return, Qt::NoModifier, false, 0},
    };
    int n = 0;
    for (const Row& row : rows) {
        pf::SetFocus(row.control);
        // Cleared after SetFocus in each row, so that a WM_CHAR from an earlier row cannot satisfy
        // this one.
        Log.Clear();
        QTest::keyClick(QApplication::focusWidget(), row.key, row.modifiers);
        auto chars = Log.Of(pf::WM_CHAR);
        if (row.toOwner) {
            ASSERT_EQ(chars.size(), 1u)
                << "row " << n << " first " << chars[0].window << " " << chars[0].param1 << " "
                << chars[0].param2 << " second " << chars.back().window << " " << chars.back().param1 << " "
                << chars.back().param2;
            // The virtual key is in the high word of the second parameter, and KC_VIRTUALKEY in
            // the first marks it as valid.
            EXPECT_EQ(pf::HighWord(chars[0].param2), row.vk) << "row " << n;
            EXPECT_TRUE(chars[0].param1 & pf::KC_VIRTUALKEY) << "row " << n;
        } else {
            EXPECT_TRUE(chars.empty()) << "row " << n;
        }
        EXPECT_EQ(pf::QueryFocus(), row.control) << "row " << n << ": the focus moved";
        ++n;
    }
    EXPECT_NE(other, nullptr);
}

TEST_F(ControlCheck, FocusChangesReachTheOwnersOfBothControls) {
    pf::HWND a = Make(pf::WC_BUTTON, "Save", pf::BS_PUSHBUTTON, 10, 10, 70, 20, 827);
    pf::HWND editor = Make(pf::WC_MLE, "", pf::MLS_BORDER, 200, 10, 200, 100, 1032);
    pf::SetFocus(a);
    Log.Clear();
    pf::SetFocus(editor);
    auto changes = Log.Of(pf::WM_FOCUSCHANGE);
    // One message is logged for each side of the change. Each names the other window in param1,
    // and the low word of param2 is 0 for losing the focus and 1 for gaining it.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(reinterpret_cast<pf::HWND>(changes[0].param1), editor);
    EXPECT_EQ(pf::LowWord(changes[0].param2), 0) << "first the window that loses it";
    EXPECT_EQ(reinterpret_cast<pf::HWND>(changes[1].param1), a);
    EXPECT_EQ(pf::LowWord(changes[1].param2), 1);
    EXPECT_EQ(pf::QueryFocus(), editor);
}

} // namespace

namespace {

// The key is pressed in the entry field, not on the button. It has to arrive as the WM_COMMAND of
// button 270, and the owner must not see it a second time as WM_CHAR.
TEST_F(ControlCheck, EnterPressesTheDefaultPushButton) {
    pf::HWND field = Make(pf::WC_ENTRYFIELD, "", 0, 10, 70, 80, 18, 1010);
    Make(pf::WC_BUTTON, "Ok", pf::BS_PUSHBUTTON | pf::BS_DEFAULT, 200, 10, 80, 28, 270);
    pf::HWND label = Make(pf::WC_STATIC, "Version 1.01", pf::SS_TEXT | pf::SS_RIGHT, 56, 20, 370, 16, 1);
    pf::SetFocus(field);
    Log.Clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto commands = Log.Of(pf::WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(pf::LowWord(commands[0].param1), 270);
    EXPECT_TRUE(Log.Of(pf::WM_CHAR).empty());
    EXPECT_EQ(pf::QueryWindowText(label), "Version 1.01");
}

} // namespace

namespace {

TEST_F(ControlCheck, MleClipboardCommandsAndScrolling) {
    pf::HWND editor = Make(pf::WC_MLE, "", pf::MLS_BORDER | pf::MLS_VSCROLL, 10, 10, 300, 120, 1032);
    pf::SetWindowText(editor, "say 'one'\nsay 'two'\n");
    // A selection runs from its first offset up to, not including, its second: "say 'one'" is 0 to
    // 8 and its line end is at 9, which the copy leaves out.
    pf::SendMsg(editor, pf::MLM_SETSEL, 0, 9); // "say 'one'"
    pf::SendMsg(editor, pf::MLM_COPY);
    pf::SendMsg(editor, pf::MLM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    pf::SendMsg(editor, pf::MLM_PASTE);
    EXPECT_EQ(Export(editor), "say 'one'\r\nsay 'two'\r\nsay 'one'");
    // The paste at the end has not moved the earlier text, so the second line still starts at 10
    // and its line end at 19 is included.
    pf::SendMsg(editor, pf::MLM_SETSEL, 10, 20); // "say 'two'\n"
    pf::SendMsg(editor, pf::MLM_CUT);
    EXPECT_EQ(Export(editor), "say 'one'\r\nsay 'one'");
    pf::SendMsg(editor, pf::MLM_SETSEL, 0, 4);
    pf::SendMsg(editor, pf::MLM_CLEAR);
    EXPECT_EQ(Export(editor), "'one'\r\nsay 'one'");
    // A read-only pane copies but is not changed by cut, paste or clear.
    pf::HWND pane = Make(pf::WC_MLE, "", pf::MLS_READONLY, 10, 150, 300, 60, 9999);
    // The insert is a program message and works on a read-only pane, while the cut and clear that
    // follow are refused with 0 even though all five characters are selected.
    pf::SendMsg(pane, pf::MLM_INSERT, reinterpret_cast<pf::MParam>("fixed"));
    pf::SendMsg(pane, pf::MLM_SETSEL, 0, 5);
    EXPECT_EQ(pf::SendMsg(pane, pf::MLM_CUT), 0);
    EXPECT_EQ(pf::SendMsg(pane, pf::MLM_CLEAR), 0);
    EXPECT_EQ(Export(pane), "fixed");
    // Scrolling: the first character shown follows MLM_SETFIRSTCHAR.
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += "line " + std::to_string(i) + "\n";
    // 200 lines are far more than a control 120 high can show, so the first visible character must
    // move away from 0 once the insert at the end scrolls there.
    pf::SetWindowText(editor, lines);
    pf::SendMsg(editor, pf::MLM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    pf::SendMsg(editor, pf::MLM_INSERT, reinterpret_cast<pf::MParam>("end"));
    EXPECT_GT(pf::SendMsg(editor, pf::MLM_QUERYFIRSTCHAR), 0) << "inserting at the end scrolls there";
    pf::SendMsg(editor, pf::MLM_SETFIRSTCHAR, 0);
    EXPECT_EQ(pf::SendMsg(editor, pf::MLM_QUERYFIRSTCHAR), 0);
}

} // namespace
