// Without a screen (Qt's offscreen platform), a program that asked for it draws no controls: the
// controls keep their texts and notify as always, and the windows of registered classes still
// paint and get WM_PAINT. Its own program, since the choice holds for the whole process.
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "platform/win.h"
#include "platform/win/win_internal.h"
#include "recorder.h"

namespace {

// The colours inside a control's rectangle on a picture of its frame.
std::set<QRgb> ColoursOver(pf::HWND control, const QImage& shot, QWidget* top) {
    QWidget* widget = pf::WidgetOf(control);
    QRect area(widget->mapTo(top, QPoint(0, 0)), widget->size());
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(shot.pixel(x, y));
    return colours;
}

TEST(Headless, ControlsMakeNoPictureAndKeepTheirTextsAndClicks) {
    RegisterRecorder();
    pf::HWND client = nullptr;
    pf::HWND frame = pf::CreateStdWindow(pf::DesktopWindow(), 0, pf::FCF_TITLEBAR, kRecorderClass, "headless",
                                         0, nullptr, 1, &client);
    ASSERT_NE(frame, nullptr);
    pf::HWND button = pf::CreateWindow(client, pf::WC_BUTTON, "Start Selected", pf::WS_VISIBLE, 20, 20, 160,
                                       30, client, 805);
    pf::HWND label =
        pf::CreateWindow(client, pf::WC_STATIC, "Current Log File:", pf::WS_VISIBLE | pf::SS_TEXT, 20, 80,
                         200, 24, client, 940);
    pf::SetWindowPos(frame, pf::HWND_TOP, 20, 20, 400, 200, pf::SWP_SIZE | pf::SWP_MOVE | pf::SWP_SHOW);
    QWidget* top = pf::WidgetOf(frame);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    EXPECT_TRUE(PumpUntil([&] { return !Log.Of(pf::WM_PAINT).empty(); })) << "the client gets its WM_PAINT";

    QImage shot = top->grab().toImage();
    EXPECT_EQ(ColoursOver(button, shot, top).size(), 1u) << "the push button drew itself";
    EXPECT_EQ(ColoursOver(label, shot, top).size(), 1u) << "the text drew itself";

    EXPECT_EQ(pf::QueryWindowText(button), "Start Selected");
    EXPECT_EQ(pf::QueryWindowText(label), "Current Log File:");
    Log.Clear();
    pf::SendMsg(button, pf::BM_CLICK);
    PumpUntil([] { return !Log.Of(pf::WM_COMMAND).empty(); });
    ASSERT_EQ(Log.Of(pf::WM_COMMAND).size(), 1u);
    EXPECT_EQ(pf::LowWord(Log.Of(pf::WM_COMMAND)[0].param1), 805);
    pf::DestroyWindow(frame);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    pf::SkipControlPaintingWithoutScreen(); // asked for before the application exists, as a run does
    if (!pf::InitializeApplication(argc, argv) || !pf::CreateMsgQueue())
        return 1;
    int rc = RUN_ALL_TESTS();
    pf::TerminateApplication();
    return rc;
}
