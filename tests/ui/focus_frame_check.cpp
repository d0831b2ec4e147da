// The control with the keyboard focus shows it: a picture of each kind of control taken with the
// focus differs from one taken without it, after the focus came there with Tab.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include "tests/ui/ui_harness.h"

using namespace ks_check;

namespace {

QImage Picture(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(FocusFrame, TabShowsWhereTheFocusIs) {
    struct Row {
        const char* kind;
        int page;
        uint16_t from, to; // Tab from `from` reaches `to`
    } rows[] = {
        {"push button", PageResults, CmdStartCpu, CmdStartComposite},
        {"check box", PageCpu, IdAllCpuTests, TestCheckBox(TestFloatingPoint)},
        {"radio button", PageOptions, IdKeepSelected, IdUseCache}, // "Use" is checked: Tab lands on it
        {"spin button", PageOptions, IdPause, IdRepeat},
        {"entry field", PageCpu, TestCheckBox(TestFloatingPoint), IdSieveNumber},
        {"help button", PageCpu, IdDhrystoneNumber, HelpButton(PageCpu)},
    };
    TriggerMenu(CmdPageOptions);
    bool bypass = Checked(PageOptions, IdBypassCache);
    Click(PageOptions, IdUseCache);
    for (const Row& row : rows) {
        TriggerMenu(PageCommand(row.page));
        Focus(row.page, row.from);
        Key(Qt::Key_Tab);
        int page = -1;
        ASSERT_EQ(FocusId(&page), row.to) << row.kind;
        QWidget* widget = Widget(row.page, row.to);
        EXPECT_NE(widget->focusPolicy() & Qt::TabFocus, 0) << row.kind;
        QImage focused = Picture(widget);
        Key(Qt::Key_Tab);
        ASSERT_NE(FocusId(&page), row.to) << row.kind;
        QImage unfocused = Picture(widget);
        ASSERT_EQ(focused.size(), unfocused.size()) << row.kind;
        EXPECT_NE(focused, unfocused) << row.kind << " looks the same with and without the focus";
    }
    TriggerMenu(CmdPageOptions);
    if (bypass)
        Click(PageOptions, IdBypassCache);
    TriggerMenu(CmdPageResults);
}

TEST(FocusFrame, TheNotebookTabsShowTheFocus) {
    TriggerMenu(CmdPageCpu);
    Focus(PageCpu, IdAllCpuTests);
    Key(Qt::Key_Tab); // the keyboard is in use
    auto* book = qobject_cast<QTabWidget*>(pf::WidgetOf(Notebook));
    ASSERT_NE(book, nullptr);
    QTabBar* tabs = book->tabBar();
    pf::SetFocus(Notebook);
    Settle();
    ASSERT_TRUE(tabs->hasFocus() || book->hasFocus());
    QImage focused = Picture(tabs);
    Focus(PageCpu, IdAllCpuTests);
    ASSERT_FALSE(tabs->hasFocus());
    EXPECT_NE(Picture(tabs), focused) << "the tabs look the same with and without the focus";
    TriggerMenu(CmdPageResults);
}

} // namespace
