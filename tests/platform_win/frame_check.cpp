// Frames: the menu bar from the item tables, accelerators, menu item attributes, closing, and a
// frame created and moved by another thread.
#include <QMenu>
#include <QMenuBar>

#include <atomic>

#include "host.h"

namespace {

// Checks frames that CreateStdWindow builds from static menu and accelerator tables. The fixture
// shows and activates one frame with a recording client; tests then drive it through Qt actions,
// key clicks or menu messages and read what reached the client from the shared Log. Because the
// log is cleared at the end of SetUp, a test sees only messages it caused. The last test runs a
// second thread that makes its own frame inside the first, and hands over the handles through a
// semaphore before the main thread uses them.
const pf::MenuItem kEdit[] = {{1110, "Cu~t\tShift+Delete"},
                              {1111, "~Copy\tCtrl+Insert"},
                              {0, ""},
                              {1114, "Cl~ear\tDelete"},
                              {0, nullptr}};
// An entry {0, nullptr} ends a table, while {0, ""} makes a separator: the five entries of kEdit
// give four actions, the third a separator. A tilde marks the mnemonic and becomes an ampersand in
// the Qt text.
const pf::MenuItem kStart[] = {
    {805, "~Start Selected Tests\tCtrl+S"}, {809, "~Halt Tests\tCtrl+H"}, {0, nullptr}};
// Both pulldowns carry the id 9999, so an id search has to look at the items inside them, as Item
// does.
const pf::MenuItem kMenu[] = {{9999, "~Edit", kEdit}, {9999, "~Start", kStart}, {0, nullptr}};
constexpr uint32_t kAlt = pf::KC_CHAR | pf::KC_ALT;
constexpr uint32_t kCtrl = pf::KC_CHAR | pf::KC_CTRL;
// Character entries list both cases of a letter, so the command does not depend on which case a
// key press delivers.
const pf::Accelerator kAccels[] = {
    {pf::KC_VIRTUALKEY, pf::VK_F1, 699},
    {kCtrl, 'S', 805},
    {kCtrl, 's', 805},
    {kAlt, 'N', 650},
    {kAlt, 'n', 650},
};
// kAccels has no closing entry, unlike the menu tables. Its five rows are counted by the 5 here,
// so a new row must raise the number.
const pf::FrameResources kResources = {kMenu, kAccels, 5, nullptr};

class FrameCheck : public testing::Test {
  protected:
    void SetUp() override {
        RegisterRecorder();
        frame = pf::CreateStdWindow(pf::DesktopWindow(), 0,
                                    pf::FCF_TITLEBAR | pf::FCF_SYSMENU | pf::FCF_MENU | pf::FCF_MINBUTTON |
                                        pf::FCF_DLGBORDER | pf::FCF_TASKLIST | pf::FCF_ACCELTABLE,
                                    kRecorderClass, "", 0, &kResources, 256, &client);
        ASSERT_NE(frame, nullptr);
        pf::SetWindowPos(frame, pf::HWND_TOP, 5, 10, 630, 460,
                         pf::SWP_SIZE | pf::SWP_MOVE | pf::SWP_SHOW | pf::SWP_ZORDER | pf::SWP_ACTIVATE);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pf::WidgetOf(frame)));
        // The key and focus tests need an active window, since they send keys to
        // QApplication::focusWidget().
        EXPECT_TRUE(QTest::qWaitForWindowActive(pf::WidgetOf(frame)));
        Log.Clear();
    }
    void TearDown() override {
        pf::DestroyWindow(frame);
        Log.Clear();
    }
    QMenuBar* Bar() { return qobject_cast<QMenuBar*>(pf::WidgetOf(pf::QueryWindow(frame, pf::QW_MENU))); }
    // Returns null for an id that no pulldown holds, and callers use the result unchecked, so they
    // pass ids from the tables. Separators are skipped because they are no commands.
    QAction* Item(uint16_t id) {
        for (QAction* pulldown : Bar()->actions())
            for (QAction* a : pulldown->menu()->actions())
                if (!a->isSeparator() && a->data().toUInt() == id)
                    return a;
        return nullptr;
    }
    // Gives (command id, source) pairs in order of arrival, which lets a test tell a menu choice
    // from an accelerator with the same id, such as 805.
    std::vector<std::pair<uint16_t, uint16_t>> Commands() {
        std::vector<std::pair<uint16_t, uint16_t>> all;
        for (const Received& r : Log.Of(pf::WM_COMMAND))
            all.emplace_back(pf::LowWord(r.param1), pf::LowWord(r.param2));
        return all;
    }
    pf::HWND frame = nullptr, client = nullptr;
};

TEST_F(FrameCheck, MenuBarIsBuiltFromTheTables) {
    ASSERT_NE(Bar(), nullptr);
    ASSERT_EQ(Bar()->actions().size(), 2);
    EXPECT_EQ(Bar()->actions()[0]->text(), QStringLiteral("&Edit"));
    QMenu* edit = Bar()->actions()[0]->menu();
    ASSERT_EQ(edit->actions().size(), 4);
    EXPECT_EQ(edit->actions()[0]->text(), QStringLiteral("Cu&t\tShift+Delete"));
    EXPECT_TRUE(edit->actions()[2]->isSeparator());
    EXPECT_EQ(pf::QueryWindow(client, pf::QW_FRAME), frame);
    EXPECT_EQ(pf::QueryWindow(frame, pf::QW_CLIENT), client);
    EXPECT_EQ(pf::WindowFromID(frame, pf::FID_CLIENT), client);
    QWidget* top = pf::WidgetOf(frame);
    EXPECT_FALSE(top->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(top->windowFlags() & Qt::WindowMinimizeButtonHint);
    // FCF_DLGBORDER gives a frame of fixed size, which in Qt shows as equal minimum and maximum
    // sizes.
    EXPECT_EQ(top->minimumSize(), top->maximumSize()) << "the frame can be resized";
}

TEST_F(FrameCheck, MenuItemsAndAcceleratorsDeliverCommandsToTheClient) {
    Item(805)->trigger();
    pf::HWND field =
        pf::CreateWindow(client, pf::WC_ENTRYFIELD, "", pf::WS_VISIBLE, 10, 10, 80, 18, client, 1010);
    // The focus sits in an entry field so that the keys would end up as typing if the accelerators
    // did not take them first.
    pf::SetFocus(field);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    // Waits for at least four commands, then compares the whole list, so a doubled command fails
    // as well as a missing one.
    ASSERT_TRUE(PumpUntil([&] { return Commands().size() >= 4; }));
    using P = std::pair<uint16_t, uint16_t>;
    EXPECT_EQ(Commands(), (std::vector<P>{{805, pf::CMDSRC_MENU},
                                          {805, pf::CMDSRC_ACCELERATOR},
                                          {699, pf::CMDSRC_ACCELERATOR},
                                          {650, pf::CMDSRC_ACCELERATOR}}));
    EXPECT_EQ(pf::QueryWindowText(field), "") << "an accelerator key reached the field";
    for (const Received& r : Log.Of(pf::WM_COMMAND))
        EXPECT_EQ(r.window, client);
}

TEST_F(FrameCheck, MenuItemAttributesDisableAndEnable) {
    pf::HWND menu = pf::QueryWindow(frame, pf::QW_MENU);
    EXPECT_EQ(pf::SendMsg(menu, pf::MM_QUERYITEMATTR, pf::MakeParam(809, 1), pf::MIA_DISABLED), 0);
    // The low word of the second parameter is the mask of attributes to change and the high word
    // their new values: (MIA_DISABLED, MIA_DISABLED) disables, (MIA_DISABLED, 0) enables. The
    // answer is 1 for a known item and 0 for an unknown one such as 4242.
    EXPECT_EQ(pf::SendMsg(menu, pf::MM_SETITEMATTR, pf::MakeParam(809, 1),
                          pf::MakeParam(pf::MIA_DISABLED, pf::MIA_DISABLED)),
              1);
    EXPECT_EQ(pf::SendMsg(menu, pf::MM_QUERYITEMATTR, pf::MakeParam(809, 1), pf::MIA_DISABLED),
              pf::MIA_DISABLED);
    EXPECT_FALSE(Item(809)->isEnabled());
    pf::SendMsg(menu, pf::MM_SETITEMATTR, pf::MakeParam(809, 1), pf::MakeParam(pf::MIA_DISABLED, 0));
    EXPECT_TRUE(Item(809)->isEnabled());
    EXPECT_EQ(
        pf::SendMsg(menu, pf::MM_SETITEMATTR, pf::MakeParam(4242, 1), pf::MakeParam(pf::MIA_DISABLED, 0)), 0);
}

TEST_F(FrameCheck, OpeningAPulldownMovesTheFocusToTheMenuBar) {
    pf::HWND field =
        pf::CreateWindow(client, pf::WC_ENTRYFIELD, "", pf::WS_VISIBLE, 10, 10, 80, 18, client, 1010);
    pf::SetFocus(field);
    // Drops the focus message caused by SetFocus, so that entry 0 is the loss to the menu bar and
    // entry 1 the return.
    Log.Clear();
    pf::HWND menu = pf::QueryWindow(frame, pf::QW_MENU);
    Bar()->setActiveAction(Bar()->actions()[1]);
    ASSERT_TRUE(PumpUntil([&] { return !Log.Of(pf::WM_FOCUSCHANGE).empty(); }));
    auto toMenu = Log.Of(pf::WM_FOCUSCHANGE);
    EXPECT_EQ(reinterpret_cast<pf::HWND>(toMenu[0].param1), menu) << "the other window is the menu bar";
    EXPECT_EQ(pf::LowWord(toMenu[0].param2), 0);
    // F1 while the pulldown is open is still the frame's accelerator.
    QTest::keyClick(Bar()->actions()[1]->menu(), Qt::Key_F1);
    Bar()->actions()[1]->menu()->hide();
    // Waits for both results, the focus coming back and the F1 command, without assuming which
    // arrives first.
    ASSERT_TRUE(
        PumpUntil([&] { return Log.Of(pf::WM_FOCUSCHANGE).size() >= 2 && !Log.Of(pf::WM_COMMAND).empty(); }));
    auto changes = Log.Of(pf::WM_FOCUSCHANGE);
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(reinterpret_cast<pf::HWND>(changes[1].param1), menu);
    EXPECT_EQ(pf::LowWord(changes[1].param2), 1) << "the field gains the focus back from the menu bar";
    EXPECT_EQ(pf::LowWord(Log.Of(pf::WM_COMMAND)[0].param1), 699);
}

TEST_F(FrameCheck, ClosingTheFrameSendsWmCloseToTheClient) {
    pf::WidgetOf(frame)->close();
    // Read without pumping, so the message must have reached the client by the time close()
    // returns.
    auto closes = Log.Of(pf::WM_CLOSE);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].window, client);
    EXPECT_TRUE(pf::IsWindowVisible(frame)) << "the program decides what a close does";
}

// The graphics window's life: created by its own thread as a bordered frame inside the main
// frame, shown, moved to the desktop for full screen and back, painted on its own thread.
struct Graphics {
    // Set by the main thread before the thread starts. The two handles below go the other way: the
    // thread fills them before it posts ready, and the main thread reads them after that.
    pf::HWND parent = nullptr;
    pf::HWND frame = nullptr, client = nullptr;
    pf::EventSem* ready = nullptr;
    std::atomic<int> fullScreenWasTopLevel{-1};
    static void Main(void* arg) {
        auto* g = static_cast<Graphics*>(arg);
        pf::CreateMsgQueue();
        g->frame = pf::CreateStdWindow(g->parent, 0, pf::FCF_BORDER, kRecorderClass, "", 0, nullptr, 257,
                                       &g->client);
        // The frame is hidden while its parent is set, and is given its size and shown only
        // afterwards.
        pf::SetWindowPos(g->frame, pf::HWND_TOP, 0, 0, 0, 0, pf::SWP_HIDE | pf::SWP_DEACTIVATE);
        pf::SetParent(g->frame, g->parent, false);
        pf::SetWindowPos(g->frame, pf::HWND_TOP, 10, 20, 500, 300,
                         pf::SWP_SIZE | pf::SWP_MOVE | pf::SWP_ZORDER | pf::SWP_SHOW | pf::SWP_ACTIVATE);
        pf::PostEventSem(g->ready);
        pf::QMSG msg;
        // GetMsg returns false on WM_QUIT; the thread then destroys its own window before its
        // queue.
        while (pf::GetMsg(&msg))
            pf::DispatchMsg(msg);
        pf::DestroyWindow(g->frame);
        pf::DestroyMsgQueue();
    }
};

TEST_F(FrameCheck, AnotherThreadsFrameLivesInTheMainFrameAndMovesToTheDesktop) {
    static Graphics g;
    g.parent = frame;
    pf::CreateEventSem(&g.ready);
    pf::ThreadId tid;
    pf::StartThread(Graphics::Main, &g, 8192, &tid);
    // Pumps while waiting, because Qt widgets belong to the main thread and the other thread's
    // window calls depend on it.
    ASSERT_TRUE(PumpWait(g.ready));
    QWidget* widget = pf::WidgetOf(g.frame);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), pf::WidgetOf(frame));
    EXPECT_TRUE(widget->isVisible());
    // The frame is 460 high, so a child at y 20 with height 300 has its Qt top at 460 - 20 - 300 =
    // 140.
    EXPECT_EQ(widget->geometry(), QRect(10, 460 - 20 - 300, 500, 300));
    EXPECT_EQ(pf::WindowThread(g.client), tid);
    // The client was painted on the graphics thread.
    ASSERT_TRUE(PumpUntil([&] {
        for (const Received& r : Log.Of(pf::WM_PAINT))
            if (r.window == g.client && r.thread == tid)
                return true;
        return false;
    }));
    pf::SetParent(g.frame, pf::DesktopWindow(), false);
    // A Qt widget is a window of its own when it sits on the desktop; setting the parent back
    // makes it a child again, with the same widget throughout.
    EXPECT_TRUE(widget->isWindow());
    pf::SetParent(g.frame, frame, false);
    EXPECT_FALSE(widget->isWindow());
    EXPECT_EQ(widget->parentWidget(), pf::WidgetOf(frame));
    pf::PostMsg(g.frame, pf::WM_QUIT);
    // Joins with pumping, since the thread still destroys its frame after the quit.
    ASSERT_TRUE(PumpJoin(tid));
    EXPECT_FALSE(pf::IsWindow(g.frame));
    pf::CloseEventSem(g.ready);
}

} // namespace
