// A shown frame with a recording client, the parent and owner of the controls under check.
#pragma once

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/win.h"
#include "platform/win/win_internal.h"
#include "recorder.h"

// Gives each test a shown, active frame whose client records its messages in the shared Log, and
// creates controls inside that client. SetUp clears the log after the window is active, so tests
// start without creation and focus messages; TearDown clears it again after the frame is
// destroyed.
class HostCheck : public testing::Test {
  protected:
    void SetUp() override {
        RegisterRecorder();
        frame = pf::CreateStdWindow(pf::DesktopWindow(), 0, pf::FCF_TITLEBAR | pf::FCF_SYSMENU,
                                    kRecorderClass, "host", 0, nullptr, 1, &client);
        ASSERT_NE(frame, nullptr);
        pf::SetWindowPos(frame, pf::HWND_TOP, 20, 20, 640, 460,
                         pf::SWP_SIZE | pf::SWP_MOVE | pf::SWP_SHOW | pf::SWP_ACTIVATE);
        QWidget* top = pf::WidgetOf(frame);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
        top->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(top));
        Log.Clear();
    }
    void TearDown() override {
        pf::DestroyWindow(frame);
        // Qt carries out deleteLater only from an event loop, so pending deletions are forced here
        // and no old widget reaches the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Log.Clear();
    }
    pf::HWND Make(const char* cls, const char* text, uint32_t style, int x, int y, int cx, int cy,
                  uint16_t id) {
        return pf::CreateWindow(client, cls, text, pf::WS_VISIBLE | style, x, y, cx, cy, client, id);
    }
    // The WM_CONTROL notifications the client received: (id, code) pairs.
    std::vector<std::pair<uint16_t, uint16_t>> Notifications() {
        std::vector<std::pair<uint16_t, uint16_t>> all;
        // One parameter holds both values: the control id in the low word and the notification
        // code in the high word.
        for (const Received& r : Log.Of(pf::WM_CONTROL))
            all.emplace_back(pf::LowWord(r.param1), pf::HighWord(r.param1));
        return all;
    }
    pf::HWND frame = nullptr;
    pf::HWND client = nullptr;
};
