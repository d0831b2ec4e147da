// Coordinates: application rectangles have their origin at the parent's lower-left corner.
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "host.h"

namespace {

using GeometryCheck = HostCheck;

// Checks the conversion between application coordinates, which run up from the parent's lower-left
// corner, and Qt's, which run down from the upper left. The expected Qt top is the parent's height
// minus y minus the window's own height, with the screen as parent for a top-level frame.
// HostCheck supplies the shown frame and client, and the tests compare pf queries with the
// widget's geometry in both directions. The test that replaces the screen size takes it back with
// zeros, because other tests read the screen height.
TEST_F(GeometryCheck, ControlRectanglesAreMeasuredFromTheLowerLeft) {
    pf::WindowPos clientPos;
    ASSERT_TRUE(pf::QueryWindowPos(client, &clientPos));
    int height = clientPos.cy;
    // The highest fixed row ends at 10 + 81 = 91, so a client over 100 high holds them all.
    ASSERT_GT(height, 100);
    // The second row lies in the lower-left corner, with Qt top height - 20; the last ends at the
    // upper edge, with Qt top 0.
    struct Row {
        int x, y, cx, cy;
    } rows[] = {{10, 10, 90, 81}, {0, 0, 50, 20}, {225, 55, 130, 20}, {10, height - 30, 100, 30}};
    int n = 0;
    for (const Row& row : rows) {
        pf::HWND c = Make(pf::WC_BUTTON, "x", pf::BS_PUSHBUTTON, row.x, row.y, row.cx, row.cy, 805);
        QWidget* widget = pf::WidgetOf(c);
        EXPECT_EQ(widget->geometry(), QRect(row.x, height - row.y - row.cy, row.cx, row.cy)) << "row " << n;
        pf::WindowPos pos;
        ASSERT_TRUE(pf::QueryWindowPos(c, &pos));
        EXPECT_EQ(pos.x, row.x) << "row " << n;
        EXPECT_EQ(pos.y, row.y) << "row " << n;
        EXPECT_EQ(pos.cx, row.cx) << "row " << n;
        EXPECT_EQ(pos.cy, row.cy) << "row " << n;
        pf::Rect rect;
        ASSERT_TRUE(pf::QueryWindowRect(c, &rect));
        // The rectangle is relative to the window itself, so its right and top equal the width and
        // height wherever the control sits.
        EXPECT_EQ(rect.xRight, row.cx);
        EXPECT_EQ(rect.yTop, row.cy);
        ++n;
    }
}

TEST_F(GeometryCheck, ChildrenKeepTheirLowerLeftPlaceWhenTheParentGrows) {
    pf::HWND panel = Make(kRecorderClass, "", 0, 0, 0, 300, 200, 1);
    pf::HWND c = pf::CreateWindow(panel, pf::WC_BUTTON, "x", pf::WS_VISIBLE, 10, 20, 100, 30, panel, 2);
    // The Qt top is 200 - 20 - 30 = 150. When the panel grows to 250 it becomes 200, although the
    // control's own y stays 20.
    EXPECT_EQ(pf::WidgetOf(c)->geometry(), QRect(10, 150, 100, 30));
    pf::SetWindowPos(panel, pf::HWND_TOP, 0, 0, 300, 250, pf::SWP_SIZE);
    EXPECT_EQ(pf::WidgetOf(c)->geometry(), QRect(10, 200, 100, 30));
    // WM_SIZE carries the old size in param1 and the new one in param2.
    ASSERT_TRUE(PumpUntil([&] {
        for (const Received& r : Log.Of(pf::WM_SIZE))
            if (r.window == panel && r.param2 == pf::MakeParam(300, 250) &&
                r.param1 == pf::MakeParam(300, 200))
                return true;
        return false;
    })) << "no WM_SIZE with the old and new size";
    // Only SWP_MOVE is given, so the zero width and height are ignored; the new Qt top is 250 - 0
    // - 30 = 220.
    pf::SetWindowPos(c, pf::HWND_TOP, 40, 0, 0, 0, pf::SWP_MOVE);
    EXPECT_EQ(pf::WidgetOf(c)->geometry(), QRect(40, 220, 100, 30));
}

TEST_F(GeometryCheck, TopLevelFramesUseDesktopCoordinates) {
    int screenHeight = pf::QuerySysValue(pf::SV_CYSCREEN);
    ASSERT_GT(screenHeight, 0);
    pf::SetWindowPos(frame, pf::HWND_TOP, 30, 40, 400, 300, pf::SWP_SIZE | pf::SWP_MOVE);
    EXPECT_EQ(pf::WidgetOf(frame)->geometry(), QRect(30, screenHeight - 40 - 300, 400, 300));
    pf::WindowPos pos;
    pf::QueryWindowPos(frame, &pos);
    EXPECT_EQ(pos.y, 40);
}

TEST_F(GeometryCheck, ScreenSizeCanBeSetForLayoutChecks) {
    pf::SetScreenSizeForTesting(1024, 768, 1024, 740);
    EXPECT_EQ(pf::QuerySysValue(pf::SV_CXSCREEN), 1024);
    EXPECT_EQ(pf::QuerySysValue(pf::SV_CYSCREEN), 768);
    EXPECT_EQ(pf::QuerySysValue(pf::SV_CXFULLSCREEN), 1024);
    EXPECT_EQ(pf::QuerySysValue(pf::SV_CYFULLSCREEN), 740);
    pf::SetScreenSizeForTesting(0, 0, 0, 0);
    EXPECT_GT(pf::QuerySysValue(pf::SV_CXFULLSCREEN), 0);
    EXPECT_LE(pf::QuerySysValue(pf::SV_CYFULLSCREEN), pf::QuerySysValue(pf::SV_CYSCREEN));
}

TEST_F(GeometryCheck, VisibilityEnablingAndRelations) {
    pf::HWND b = Make(pf::WC_BUTTON, "Halt Tests", pf::BS_PUSHBUTTON, 10, 10, 100, 20, 809);
    EXPECT_TRUE(pf::IsWindowVisible(b));
    EXPECT_TRUE(pf::EnableWindow(b, false));
    EXPECT_FALSE(pf::IsWindowEnabled(b));
    pf::EnableWindow(b, true);
    EXPECT_TRUE(pf::IsWindowEnabled(b));
    pf::ShowWindow(b, false);
    EXPECT_FALSE(pf::IsWindowVisible(b));
    EXPECT_EQ(pf::QueryWindow(b, pf::QW_PARENT), client);
    // Make passes the client as both parent and owner, hence the same answer twice.
    EXPECT_EQ(pf::QueryWindow(b, pf::QW_OWNER), client);
    EXPECT_EQ(pf::QueryWindowId(b), 809);
    EXPECT_EQ(pf::QueryClassName(b), pf::WC_BUTTON);
    EXPECT_EQ(pf::WindowFromID(client, 809), b);
    EXPECT_EQ(pf::WindowFromID(client, 808), nullptr);
    EXPECT_EQ(pf::CreateWindow(client, "no such class", "", 0, 0, 0, 1, 1, client, 1), nullptr);
    pf::SetDlgItemText(client, 809, "Halt");
    EXPECT_EQ(pf::QueryDlgItemText(client, 809), "Halt");
    EXPECT_EQ(pf::SendDlgItemMsg(client, 809, pf::BM_QUERYCHECK), 0);
}

} // namespace

namespace {

TEST_F(GeometryCheck, WaitPointerIsRestoredByOneArrowAndPointerMovesInDesktopCoordinates) {
    pf::SetWaitPointer();
    // Qt stacks override cursors, so this second call would need a second restore if it pushed
    // another one.
    pf::SetWaitPointer();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    pf::SetArrowPointer();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    pf::SetArrowPointer(); // one more restores nothing that is not there
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    ASSERT_TRUE(pf::SetPointerPos(100, 200));
    // A point has no height to subtract: y 200 lies 200 above the lower edge of the screen.
    EXPECT_EQ(QCursor::pos(), QPoint(100, screenHeight - 200));
}

} // namespace
