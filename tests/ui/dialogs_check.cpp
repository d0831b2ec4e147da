// The dialogs and menus as a user meets them. Keys pressed as a user presses them: the real file
// dialogs take a typed name with Enter and close with Escape, the main window's accelerators stay
// quiet while a dialog or a box is open, and F1 on the Help pulldown shows the panel of what is
// highlighted. And how the desktop sees the windows: titles, decorations, owner and place.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "macro/macro.h"
#include "tests/ui/ui_harness.h"

using namespace ks_check;

namespace {

// The dialog or box that is open now: a Qt file dialog or message box, or the product
// information dialog.
QWidget* OpenDialog() {
    if (pf::HWND info = ProductInfoDialog())
        return pf::WidgetOf(info);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && (qobject_cast<QFileDialog*>(top) || qobject_cast<QMessageBox*>(top)))
            return top;
    return nullptr;
}

// Close whatever dialog is open: the product information dialog ends its own loop on a close
// request; a Qt dialog or box is rejected.
void ForceClose(QWidget* dialog) {
    if (pf::HWND info = ProductInfoDialog(); info && pf::WidgetOf(info) == dialog)
        pf::PostMsg(info, pf::WM_CLOSE);
    else if (auto* d = qobject_cast<QDialog*>(dialog))
        d->reject();
}

// How long a dialog may take to come up and become the active window, and to close once the
// check's keys have been pressed in it. Bounds for a hang on a busy machine, not timings: the
// watch below goes on as soon as what it waits for has happened.
constexpr qint64 kDialogUpMs = 20000;
constexpr qint64 kDialogCloseMs = 5000;

// The watch over one dialog of WithDialog. It looks every 10 ms from a fresh single-shot timer
// (Qt does not fire a timer again while its own handler runs, and a dialog's loop may start inside
// that handler), for as long as the check is in WithDialog: inside the dialog's own loop, inside a
// loop that a box answered before it starts, and after open() returned, when the dialog was only
// asked for.
struct DialogWatch {
    enum Phase { Waiting, Acting, Acted, GivenUp, Done };
    Phase phase = Waiting;
    std::function<void(QWidget*)> act;
    std::function<bool(QWidget*)> before;
    QElapsedTimer clock; // since the watch began; once acted, since act returned
    int looks = 0;
    std::string title;
};

void Look(const std::shared_ptr<DialogWatch>& watch) {
    if (watch->phase == DialogWatch::Done)
        return;
    QTimer::singleShot(10, [watch] { Look(watch); });
    QWidget* dialog = OpenDialog();
    switch (watch->phase) {
    case DialogWatch::Waiting:
        if (dialog && watch->before && watch->before(dialog))
            return;
        if (dialog && dialog->isActiveWindow()) {
            watch->phase = DialogWatch::Acting;
            watch->title = dialog->windowTitle().toStdString();
            watch->act(dialog);
            watch->phase = DialogWatch::Acted;
            watch->clock.restart();
            return;
        }
        if (dialog && ++watch->looks % 20 == 0)
            dialog->activateWindow();
        if (watch->clock.elapsed() > kDialogUpMs) {
            ADD_FAILURE() << (dialog ? "the dialog \"" + dialog->windowTitle().toStdString() +
                                           "\" never became the active window"
                                     : std::string("no dialog appeared"))
                          << " within " << kDialogUpMs / 1000 << " s";
            watch->phase = DialogWatch::GivenUp;
            if (dialog)
                ForceClose(dialog);
        }
        return;
    case DialogWatch::Acting:
        return;
    case DialogWatch::Acted:
        // The dialog acted on, or one that came up after it, still open: a dialog deaf to the keys
        // fails the check instead of hanging it.
        if (dialog && watch->clock.elapsed() > kDialogCloseMs) {
            std::string title = dialog->windowTitle().toStdString();
            ADD_FAILURE() << "the dialog \"" << title << "\" "
                          << (title == watch->title ? "" : "came up after the keys in \"" + watch->title + "\" and ")
                          << "stayed open " << kDialogCloseMs / 1000 << " s after the keys";
            watch->phase = DialogWatch::GivenUp;
            ForceClose(dialog);
        }
        return;
    case DialogWatch::GivenUp:
        if (dialog)
            ForceClose(dialog);
        return;
    case DialogWatch::Done:
        return;
    }
}

// Run act inside the modal loop that open() starts, once its dialog is shown and active. before,
// when given, answers a box that comes up first (it returns whether it did), and the watch goes on
// for the dialog. A dialog left open is closed, with a failure, so the check never hangs in its
// loop. Returns whether every dialog was closed in the end.
bool WithDialog(const std::function<void()>& open, const std::function<void(QWidget*)>& act,
                const std::function<bool(QWidget*)>& before = {}) {
    auto watch = std::make_shared<DialogWatch>();
    watch->act = act;
    watch->before = before;
    watch->clock.start();
    Look(watch);
    open();
    // A dialog only asked for by open() comes up after it returned; the watch acts on it then.
    WaitFor(
        [watch] {
            return (watch->phase == DialogWatch::Acted || watch->phase == DialogWatch::GivenUp) &&
                   OpenDialog() == nullptr;
        },
        static_cast<int>(kDialogUpMs + kDialogCloseMs + 1000));
    watch->phase = DialogWatch::Done;
    Settle(20);
    return OpenDialog() == nullptr;
}

QLineEdit* NameField(QWidget* dialog) {
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    EXPECT_NE(field, nullptr) << "the file dialog's name field has no focus";
    EXPECT_EQ(field ? field->window() : nullptr, dialog);
    return field;
}

// Type a whole name into the focused name field, replacing what it holds.
void TypeName(QWidget* dialog, const std::string& name) {
    QLineEdit* field = NameField(dialog);
    if (!field)
        return;
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::fromStdString(name));
    Settle(10);
    EXPECT_EQ(field->text().toStdString(), name);
}

void HideHelp() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("KestrelonHelp"))
            top->hide();
}

void ActivateMain() {
    QWidget* frame = pf::WidgetOf(MainFrame);
    frame->activateWindow();
    WaitFor([frame] { return frame->isActiveWindow(); });
}

bool Modified() {
    return Enabled(PageMacro, CmdMacroSave);
}

class DialogKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(
            WaitFor([] { return StatusText() == "Idle" && Enabled(PageResults, CmdStartSelected); }, 20000))
            << "the main window is not idle";
        HideHelp();
        ActivateMain();
        UseRealDialogs();
        ClearBoxes();
    }
    void TearDown() override {
        AnswerDialogs();
        HideHelp();
    }
};

struct FileDialogUse {
    int page;
    uint16_t button;
    const char* title;
};
const FileDialogUse kLogChange = {PageLogging, CmdChangeLogFile, "Change Kestrelon Log File Name"};
const FileDialogUse kMacroSelect = {PageMacro, CmdMacroSelect, "Select Kestrelon Macro"};
const FileDialogUse kMacroSaveAs = {PageMacro, CmdMacroSaveAs, "Save Kestrelon Macro As"};

// Open one of the file dialogs with a click on its button.
bool UseFileDialog(const FileDialogUse& use, const std::function<void(QWidget*)>& act) {
    TriggerMenu(PageCommand(use.page));
    return WithDialog([&] { Click(use.page, use.button); },
                      [&](QWidget* dialog) {
                          EXPECT_EQ(dialog->windowTitle().toStdString(), use.title);
                          act(dialog);
                      });
}

// Leave the macro editor with unsaved text, so that Save As can be pressed.
void EditMacro(const char* text) {
    TriggerMenu(CmdPageMacro);
    Focus(PageMacro, IdMacroEditor);
    QTest::keyClicks(QApplication::focusWidget(), text);
    Settle();
}

TEST_F(DialogKeys, TypedNamesAreTakenWithEnter) {
    std::string log = (WorkDirectory / "typed.log").string();
    ASSERT_TRUE(UseFileDialog(kLogChange, [&](QWidget* dialog) {
        TypeName(dialog, log);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }));
    EXPECT_STREQ(RunOptions.LogFileName, log.c_str());
    EXPECT_EQ(Text(PageLogging, IdLogFileText), log);

    std::string macro = (WorkDirectory / "typed.ksm").string();
    std::ofstream(macro) << "/* typed */\nreturn 'typed'\n";
    ASSERT_TRUE(UseFileDialog(kMacroSelect, [&](QWidget* dialog) {
        TypeName(dialog, macro);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }));
    EXPECT_STREQ(MacroFileName, macro.c_str());
    EXPECT_EQ(Text(PageMacro, IdMacroFileText), macro);
    EXPECT_EQ(Text(PageMacro, IdMacroEditor), "/* typed */\r\nreturn 'typed'\r\n");

    std::string saved = (WorkDirectory / "saved as.ksm").string();
    EditMacro("say 'saved as';");
    ASSERT_TRUE(Modified());
    ASSERT_TRUE(UseFileDialog(kMacroSaveAs, [&](QWidget* dialog) {
        TypeName(dialog, saved);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    }));
    EXPECT_STREQ(MacroFileName, saved.c_str());
    EXPECT_FALSE(Modified());
    std::ifstream in(saved, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, Text(PageMacro, IdMacroEditor));
    EXPECT_NE(written.find("say 'saved as';"), std::string::npos) << written;
    EXPECT_TRUE(Boxes.empty());
}

// The names a file dialog lists in its folder; the folder is read in the background, so this
// waits (up to 3 s) for the names wanted.
std::set<std::string> ListedNames(QFileDialog* dialog, const std::function<bool(const std::set<std::string>&)>& wanted) {
    std::set<std::string> names;
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (!view || !view->model())
        return names;
    WaitFor(
        [&] {
            names.clear();
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                names.insert(view->model()->index(row, 0, view->rootIndex()).data().toString().toStdString());
            return wanted(names);
        },
        3000);
    return names;
}

// Each file dialog opens in the folder of the file it changes, with its name chosen, and its
// pattern matches names in any letter case.
TEST_F(DialogKeys, FileDialogsOpenWhereTheirFileIsAndMatchAnyLetterCase) {
    std::filesystem::path logs = WorkDirectory / "logs", macros = WorkDirectory / "macros";
    std::filesystem::create_directories(logs);
    std::filesystem::create_directories(macros);
    for (const auto& file : {logs / "Output.Log", logs / "older.LOG", logs / "notes.txt", macros / "Night.KSM",
                             macros / "day.ksm", macros / "readme", WorkDirectory / "First.LOG"})
        std::ofstream(file) << "x";
    std::string log = RunOptions.LogFileName, macro = MacroFileName;
    std::snprintf(RunOptions.LogFileName, sizeof RunOptions.LogFileName, "%s", (logs / "Output.Log").c_str());
    std::snprintf(MacroFileName, sizeof MacroFileName, "%s", (macros / "Night.KSM").c_str());
    const struct {
        const FileDialogUse* use;
        std::filesystem::path folder;
        std::set<std::string> listed;
    } rows[] = {{&kLogChange, logs, {"Output.Log", "older.LOG"}},
                {&kMacroSelect, macros, {"Night.KSM", "day.ksm"}}};
    for (const auto& row : rows) {
        ASSERT_TRUE(UseFileDialog(*row.use, [&](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->directory().absolutePath().toStdString(), row.folder.string()) << row.use->title;
            EXPECT_EQ(ListedNames(dialog, [&](const std::set<std::string>& names) { return names == row.listed; }),
                      row.listed)
                << row.use->title;
            ASSERT_FALSE(dialog->selectedFiles().isEmpty());
            EXPECT_EQ(std::filesystem::path(dialog->selectedFiles().constFirst().toStdString()).filename(),
                      std::filesystem::path(row.use == &kLogChange ? "Output.Log" : "Night.KSM"))
                << row.use->title;
            dialog->reject();
        }));
    }
    // A field not yet filled: the current directory, where the pattern still matches any case.
    RunOptions.LogFileName[0] = '\0';
    ASSERT_TRUE(UseFileDialog(kLogChange, [&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), WorkDirectory.string());
        EXPECT_EQ(ListedNames(dialog, [](const std::set<std::string>& names) { return names.count("First.LOG") > 0; })
                      .count("First.LOG"),
                  1u);
        dialog->reject();
    }));
    std::snprintf(RunOptions.LogFileName, sizeof RunOptions.LogFileName, "%s", log.c_str());
    std::snprintf(MacroFileName, sizeof MacroFileName, "%s", macro.c_str());
    std::filesystem::remove(WorkDirectory / "First.LOG");
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(DialogKeys, EscapeClosesEachFileDialogAndChangesNothing) {
    std::string log = RunOptions.LogFileName;
    ASSERT_TRUE(UseFileDialog(kLogChange, [&](QWidget* dialog) {
        TypeName(dialog, (WorkDirectory / "not-taken.log").string());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }));
    EXPECT_EQ(RunOptions.LogFileName, log);
    EXPECT_EQ(Text(PageLogging, IdLogFileText), log);

    EditMacro("kept ");
    std::string macro = MacroFileName;
    std::string text = Text(PageMacro, IdMacroEditor);
    ASSERT_TRUE(UseFileDialog(kMacroSaveAs, [&](QWidget* dialog) {
        TypeName(dialog, (WorkDirectory / "not-saved.ksm").string());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }));
    EXPECT_EQ(MacroFileName, macro);
    EXPECT_EQ(Text(PageMacro, IdMacroEditor), text);
    EXPECT_TRUE(Modified());
    EXPECT_FALSE(std::filesystem::exists(WorkDirectory / "not-saved.ksm"));
    Click(PageMacro, CmdMacroCancel);
    ASSERT_FALSE(Modified());

    ASSERT_TRUE(UseFileDialog(
        kMacroSelect, [&](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }));
    EXPECT_EQ(MacroFileName, macro);
    EXPECT_TRUE(Boxes.empty());
}

// Everything an accelerator of the main window could start, so that "nothing started" can be
// asserted after each key.
struct Quiet {
    int page = TopPage();
    std::vector<std::string> status;
    QMetaObject::Connection connection;
    Quiet() {
        auto* edit = qobject_cast<QPlainTextEdit*>(pf::WidgetOf(StatusIndicator));
        connection = QObject::connect(edit, &QPlainTextEdit::textChanged,
                                      [this, edit] { status.push_back(edit->toPlainText().toStdString()); });
    }
    ~Quiet() { QObject::disconnect(connection); }
    void Expect(const std::string& row) const {
        EXPECT_EQ(TopPage(), page) << row << ": the notebook turned";
        EXPECT_TRUE(status.empty()) << row << ": the status became " << status.front();
        EXPECT_EQ(MacroThreadId.load(), 0u) << row << ": a macro started";
        EXPECT_EQ(ShownHelpPanel(), 0) << row << ": help was shown";
        EXPECT_EQ(RunOptions.Selected[TestCpuComposite].load(), 0) << row;
        EXPECT_EQ(RunOptions.Selected[TestFullComposite].load(), 0) << row;
    }
};

struct AcceleratorKey {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
};
const AcceleratorKey kAccelerators[] = {
    {Qt::Key_F1, Qt::NoModifier, "F1"},         {Qt::Key_N, Qt::AltModifier, "Alt+N"},
    {Qt::Key_P, Qt::AltModifier, "Alt+P"},      {Qt::Key_R, Qt::AltModifier, "Alt+R"},
    {Qt::Key_C, Qt::AltModifier, "Alt+C"},      {Qt::Key_D, Qt::AltModifier, "Alt+D"},
    {Qt::Key_V, Qt::AltModifier, "Alt+V"},      {Qt::Key_A, Qt::AltModifier, "Alt+A"},
    {Qt::Key_U, Qt::AltModifier, "Alt+U"},      {Qt::Key_O, Qt::AltModifier, "Alt+O"},
    {Qt::Key_L, Qt::AltModifier, "Alt+L"},      {Qt::Key_M, Qt::AltModifier, "Alt+M"},
    {Qt::Key_S, Qt::ControlModifier, "Ctrl+S"}, {Qt::Key_P, Qt::ControlModifier, "Ctrl+P"},
    {Qt::Key_C, Qt::ControlModifier, "Ctrl+C"}, {Qt::Key_M, Qt::ControlModifier, "Ctrl+M"},
    {Qt::Key_H, Qt::ControlModifier, "Ctrl+H"},
};

// Press the key in the dialog (where the desktop sends it) and at the main window behind it.
void PressEverywhere(const AcceleratorKey& key, QWidget* behind) {
    QWidget* inDialog = QApplication::focusWidget();
    if (!inDialog)
        inDialog = OpenDialog();
    QTest::keyClick(inDialog, key.key, key.modifiers);
    Settle(5);
    if (OpenDialog())
        QTest::keyClick(behind, key.key, key.modifiers);
    Settle(5);
}

// Close what a key left open (a mnemonic may have pressed one of its buttons already).
void CloseDialog() {
    QWidget* dialog = OpenDialog();
    if (!dialog)
        return;
    if (pf::HWND info = ProductInfoDialog())
        pf::PostMsg(info, pf::WM_CLOSE);
    else
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
}

// Select asks before it discards the unsaved text: Yes, and its file dialog follows.
bool DiscardUnsavedText(QWidget* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (!box || !box->button(QMessageBox::Yes))
        return false;
    box->button(QMessageBox::Yes)->click();
    return true;
}

TEST_F(DialogKeys, AcceleratorsStartNothingWhileADialogIsOpen) {
    // The Macro page's file dialogs are opened from there; the others from the Results page.
    EditMacro("unsaved ");
    struct Opener {
        const char* name;
        int page;
        std::function<void()> open;
        std::function<bool(QWidget*)> before = {};
    } openers[] = {
        {"log file dialog", PageLogging, [] { Click(PageLogging, CmdChangeLogFile); }},
        {"Save As dialog", PageMacro, [] { Click(PageMacro, CmdMacroSaveAs); }},
        {"Select dialog", PageMacro, [] { Click(PageMacro, CmdMacroSelect); }, DiscardUnsavedText},
        {"product information", PageResults, [] { TriggerMenu(CmdProductInfo); }},
        {"error box", PageResults, [] { ShowErrorMessage("Unable to open log file"); }},
    };
    for (const Opener& opener : openers) {
        for (const AcceleratorKey& key : kAccelerators) {
            // F1 in the product information dialog is that dialog's own help.
            bool ownHelp = key.key == Qt::Key_F1 && opener.page == PageResults && opener.name[0] == 'p';
            if (ownHelp)
                continue;
            std::string row = std::string(key.name) + " in the " + opener.name;
            TriggerMenu(PageCommand(opener.page));
            ActivateMain();
            QWidget* behind =
                QApplication::focusWidget() ? QApplication::focusWidget() : pf::WidgetOf(MainFrame);
            Quiet quiet;
            bool seen = false;
            WithDialog(
                opener.open,
                [&](QWidget*) {
                    seen = true;
                    PressEverywhere(key, behind);
                    CloseDialog();
                },
                opener.before);
            EXPECT_TRUE(seen) << row << ": no dialog";
            quiet.Expect(row);
            HideHelp();
            if (opener.page == PageMacro && !Modified())
                EditMacro("unsaved ");
        }
    }
    TriggerMenu(CmdPageMacro);
    Click(PageMacro, CmdMacroCancel);
    TriggerMenu(CmdPageResults);
}

// F1 on the menus. The Help pulldown's items have panels of their own; any other pulldown shows
// the help for the menu bar.
class MenuHelp : public DialogKeys {};

// The panel the help window shows once it shows panel, or after 5 s; the help may come up from a
// queued message.
int AwaitPanel(int panel) {
    WaitFor([panel] { return ShownHelpPanel() == panel; });
    return ShownHelpPanel();
}

void ClosePopups() {
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    Settle(10);
}

// The pulldown of the menu bar whose identifier is id, opened with a click on its title.
QMenu* OpenPulldown(uint16_t id) {
    QMenuBar* bar = pf::WidgetOf(MainFrame)->findChild<QMenuBar*>();
    for (QAction* action : bar->actions())
        if (action->menu() && action->data().toUInt() == id) {
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(action).center());
            Settle(10);
            return qobject_cast<QMenu*>(QApplication::activePopupWidget());
        }
    return nullptr;
}

TEST_F(MenuHelp, F1ShowsThePanelOfTheHighlightedHelpItem) {
    struct Row {
        uint16_t pulldown;
        int downs; // Down presses after opening: 0 leaves the pulldown itself highlighted
        int panel;
    } rows[] = {{MenuId::MenuHelp, 0, HelpPanelHelpMenu},        {MenuId::MenuHelp, 1, HelpPanelHelpIndex},
                {MenuId::MenuHelp, 2, HelpPanelGeneralHelp},     {MenuId::MenuHelp, 3, HelpPanelUsingHelp},
                {MenuId::MenuHelp, 4, HelpPanelProductInfoItem}, {MenuId::MenuOptions, 0, kMenuBarHelpPanel},
                {MenuId::MenuOptions, 2, kMenuBarHelpPanel}};
    for (const Row& row : rows) {
        std::string name =
            "pulldown " + std::to_string(row.pulldown) + ", " + std::to_string(row.downs) + " down";
        HideHelp();
        ActivateMain();
        QMenu* pulldown = OpenPulldown(row.pulldown);
        ASSERT_NE(pulldown, nullptr) << name;
        for (int i = 0; i < row.downs; ++i)
            QTest::keyClick(pulldown, Qt::Key_Down);
        QTest::keyClick(pulldown, Qt::Key_F1);
        EXPECT_EQ(AwaitPanel(row.panel), row.panel) << name;
        ClosePopups();
    }
    // The Help title highlighted on the menu bar, its pulldown closed: Alt, then Left from the first.
    HideHelp();
    ActivateMain();
    Focus(PageResults, CmdStartCpu);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    ASSERT_NE(qobject_cast<QMenuBar*>(QApplication::focusWidget()), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(AwaitPanel(2910), 2910) << "Help highlighted on the menu bar";
    ActivateMain();
    if (qobject_cast<QMenuBar*>(QApplication::focusWidget()))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(Boxes.empty());
}

// The Options menu's tuning items and the Edit menu's History item have panels of their own: F1
// on the highlighted item shows each, and the Help index lists them with the progress line's,
// which F1 on the Results page shows while a run goes on.
TEST_F(MenuHelp, TuningHistoryAndProgressLineHaveTheirPanels) {
    const struct {
        uint16_t pulldown, item;
        int panel;
    } rows[] = {{MenuId::MenuOptions, CmdFitCounts, HelpPanelFitCounts},
                {MenuId::MenuOptions, CmdOneProcessor, HelpPanelOneProcessor},
                {MenuId::MenuNoId, CmdHistory, HelpPanelHistory}};
    for (const auto& row : rows) {
        HideHelp();
        ActivateMain();
        QMenu* pulldown = OpenPulldown(row.pulldown);
        ASSERT_NE(pulldown, nullptr) << row.item;
        QAction* item = nullptr;
        for (QAction* action : pulldown->actions())
            if (action->data().toUInt() == row.item)
                item = action;
        ASSERT_NE(item, nullptr) << row.item;
        pulldown->setActiveAction(item);
        QTest::keyClick(pulldown, Qt::Key_F1);
        EXPECT_EQ(AwaitPanel(row.panel), row.panel) << "F1 on item " << row.item;
        ClosePopups();
    }

    HideHelp();
    ActivateMain();
    TriggerMenu(CmdHelpIndex);
    Settle(20);
    QStringList titles;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("KestrelonHelp"))
            if (auto* index = top->findChild<QListWidget*>())
                for (int row = 0; row < index->count(); ++row)
                    titles << index->item(row)->text();
    for (const char* title : {"Fit Counts to This Machine", "Run Tests on One Processor", "The History window",
                              "The progress line"})
        EXPECT_TRUE(titles.contains(QLatin1String(title))) << title << " is not in the index";

    // A run that pauses two seconds before its test: F1 on the Results page meanwhile.
    HideHelp();
    ActivateMain();
    TriggerMenu(CmdPageCpu);
    Click(PageCpu, TestCheckBox(TestFloatingPoint));
    pf::SendMsg(Control(PageOptions, IdPause), pf::SPBM_SETCURRENTVALUE, 20, 0);
    Click(PageResults, CmdStartSelected);
    EXPECT_TRUE(WaitFor([] { return RunProgress.Active.load() != 0; }));
    Focus(PageResults, CmdHaltTests);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(AwaitPanel(HelpPanelProgressLine), HelpPanelProgressLine);
    Click(PageResults, CmdHaltTests);
    EXPECT_TRUE(WaitFor([] { return StatusText() == "Idle" && Enabled(PageResults, CmdStartSelected); }, 20000));
    pf::SendMsg(Control(PageOptions, IdPause), pf::SPBM_SETCURRENTVALUE, 0, 0);
    TriggerMenu(CmdPageCpu);
    Click(PageCpu, TestCheckBox(TestFloatingPoint));
    HideHelp();
    // Idle again, F1 there is the page's own help.
    ActivateMain();
    TriggerMenu(CmdPageResults);
    Focus(PageResults, CmdStartCpu);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(AwaitPanel(HelpButton(PageResults)), HelpButton(PageResults));
    HideHelp();
    Boxes.clear();
}

TEST_F(DialogKeys, MainWindowIsTitledAndCannotBeMaximised) {
    QWidget* frame = pf::WidgetOf(MainFrame);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Kestrelon");
    ASSERT_NE(frame->windowHandle(), nullptr);
    EXPECT_EQ(frame->windowHandle()->title().toStdString(), "Kestrelon");
    Qt::WindowFlags flags = frame->windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    EXPECT_EQ(frame->size(), frame->maximumSize());
}

TEST_F(DialogKeys, ProductInformationIsTheMainWindowsOwnDialogCentredOverIt) {
    QWidget* frame = pf::WidgetOf(MainFrame);
    ASSERT_TRUE(WithDialog([] { TriggerMenu(CmdProductInfo); },
                           [&](QWidget* dialog) {
                               EXPECT_EQ(dialog->parentWidget(), frame);
                               EXPECT_EQ(dialog->windowType(), Qt::Dialog);
                               ASSERT_NE(dialog->windowHandle(), nullptr);
                               EXPECT_EQ(dialog->windowHandle()->transientParent(), frame->windowHandle());
                               QPoint offset = dialog->geometry().center() - frame->geometry().center();
                               EXPECT_LE(offset.manhattanLength(), 2)
                                   << offset.x() << ", " << offset.y() << " from the main window's centre";
                               EXPECT_FALSE(pf::IsWindowEnabled(MainFrame));
                               // Its button still takes a click while the main window waits.
                               pf::HWND ok =
                                   pf::WindowFromID(pf::QueryWindow(ProductInfoDialog(), pf::QW_CLIENT), 270);
                               QTest::mouseClick(pf::WidgetOf(ok), Qt::LeftButton);
                           }));
    EXPECT_TRUE(pf::IsWindowEnabled(MainFrame));
    // Escape closes it too.
    ASSERT_TRUE(WithDialog([] { TriggerMenu(CmdProductInfo); },
                           [](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }));
}

TEST_F(DialogKeys, ErrorBoxIsWideEnoughForItsWholeTitle) {
    ASSERT_TRUE(WithDialog([] { ShowErrorMessage("Unable to open log file"); },
                           [](QWidget* box) {
                               EXPECT_EQ(box->windowTitle().toStdString(), "Kestrelon - Error Message");
                               QFont bold = box->font();
                               bold.setBold(true);
                               int title = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
                               // The title bar's buttons need room beside the text.
                               EXPECT_GE(box->width(), title + 100) << "title " << title;
                               QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                           }));
}

} // namespace
