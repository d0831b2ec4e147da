// The main window's Edit menu item "History..." opens one History window over the store the host
// named, owned by the main window.
#include <gtest/gtest.h>

#include <QTableView>

#include "history/history.h"
#include "history/window.h"
#include "results/machine.h"
#include "tests/history/fixture.h"
#include "tests/ui/ui_harness.h"

using namespace ks_check;

namespace {

std::vector<QWidget*> HistoryWindows() {
    std::vector<QWidget*> found;
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == "historyWindow")
            found.push_back(w);
    return found;
}

TEST(HistoryMenu, OpensOneHistoryWindowOverTheHostsStore) {
    QString store = QString::fromStdString((WorkDirectory / "results.db").string()), error;
    ASSERT_TRUE(history_fixture::WriteStore(
        store, history_fixture::KnownRuns(results::TakeMachineStamp(results::DisplayFacts(), {})), &error))
        << error.toStdString();
    EXPECT_EQ(MenuAction(CmdHistory)->text().toStdString(), "&History...");
    history::SetStoreText(store);
    OpenHistoryHook = history::OpenHistoryWindow;

    TriggerMenu(CmdHistory);
    ASSERT_TRUE(WaitFor([] { return HistoryWindows().size() == 1 && HistoryWindows()[0]->isVisible(); }));
    auto* window = static_cast<history::HistoryWindow*>(HistoryWindows()[0]);
    EXPECT_EQ(window->runsView()->model()->rowCount(), 5);
    EXPECT_EQ(window->window()->parentWidget(), pf::WidgetOf(MainFrame)) << "closes with the main window";
    TriggerMenu(CmdHistory);
    Settle();
    EXPECT_EQ(HistoryWindows().size(), 1u) << "a second choice raises the same window";

    // F1 shows the History window's help panel, through the hook the host sets.
    history::HelpHook = [] { ShowHelpPanel(HelpPanelHistory); };
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_F1);
    Settle();
    EXPECT_EQ(ShownHelpPanel(), HelpPanelHistory);
    history::HelpHook = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("KestrelonHelp"))
            top->hide();
    window->activateWindow();
    WaitFor([window] { return window->isActiveWindow(); }, 1000);

    // Closed with Ctrl+W, it is gone; the menu opens a new one.
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([] { return HistoryWindows().empty(); }));
    TriggerMenu(CmdHistory);
    ASSERT_TRUE(WaitFor([] { return HistoryWindows().size() == 1; }));
    HistoryWindows()[0]->close();
    ASSERT_TRUE(WaitFor([] { return HistoryWindows().empty(); }));
}

} // namespace
