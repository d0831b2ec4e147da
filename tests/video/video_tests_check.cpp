// The video tests run by the real graphics thread through its request messages, checked by
// the drawing calls they make (recorded) and the lines they report.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include <unistd.h>

#include "tests/video/video_fixture.h"
#include "ui/ui.h"

namespace {

using kvideo::PaneText;
using kvideo::RunRequest;

class VideoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kvideo::ResetVideo();
        pf::SetDrawRecorder(&recorder);
    }
    void TearDown() override {
        pf::SetDrawRecorder(nullptr);
        kvideo::ResetVideo();
    }
    // The window records of one call.
    std::vector<pf::DrawRecord> Calls(pf::DrawCall call) {
        std::vector<pf::DrawRecord> out;
        std::lock_guard<std::mutex> guard(recorder.lock);
        for (const pf::DrawRecord& r : recorder.records)
            if (r.call == call && r.window)
                out.push_back(r);
        return out;
    }
    size_t Failed() {
        std::lock_guard<std::mutex> guard(recorder.lock);
        size_t n = 0;
        for (const pf::DrawRecord& r : recorder.records)
            n += !r.ok;
        return n;
    }
    pf::Rect Client() {
        pf::Rect rect;
        pf::QueryWindowRect(GraphicsClient, &rect);
        return rect;
    }
    pf::WindowPos FramePos() {
        pf::WindowPos pos;
        pf::QueryWindowPos(GraphicsFrame, &pos);
        return pos;
    }
    // Size the notebook so that the graphics client gets the given size (option 1).
    void ClientSize(int cx, int cy) {
        pf::Rect client = Client();
        pf::WindowPos frame = FramePos();
        int borderX = frame.cx - client.xRight, borderY = frame.cy - client.yTop;
        if (frame.cx == 0) { // never shown yet: place once to learn the border
            ASSERT_TRUE(RunRequest(kMsgFilledVectors, 0));
            client = Client();
            frame = FramePos();
            borderX = frame.cx - client.xRight;
            borderY = frame.cy - client.yTop;
        }
        kvideo::SetNotebookPos(10, 40, cx + borderX, cy + borderY);
        recorder.Take();
        kvideo::ClearPane();
    }
    pf::DrawRecorder recorder;
};

const std::regex kTimeLine(R"(\n\d\d:\d\d:\d\d ([A-Za-z ()]+): Time [0-9]+\.[0-9]{3} seconds\n)");

// Simple Vectors: 13,050 lines with the runner's 5, 2,175 with 0; a move before every line;
// the option line and the time line reach the pane and the time is stored.
TEST_F(VideoTest, SimpleVectorsLineCounts) {
    ASSERT_TRUE(RunRequest(kMsgSimpleVectors, 5));
    EXPECT_EQ(Calls(pf::DrawCall::Line).size(), 13050u);
    EXPECT_EQ(Calls(pf::DrawCall::Move).size(), 13050u);
    EXPECT_EQ(Calls(pf::DrawCall::FillRect).size(), 6u); // one clear per pass
    EXPECT_EQ(Failed(), 0u);
    std::string pane = PaneText();
    EXPECT_NE(pane.find("\nGraphics Window Option: Semi-Proportionate"), std::string::npos) << pane;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(pane, m, kTimeLine)) << pane;
    EXPECT_EQ(m[1].str(), "Simple Vectors");
    EXPECT_GE(TestTable[TestSimpleVectors].Result, 0.0);

    // The lines reached the window's picture: many pels are not the window colour.
    {
        pf::HPS ps = pf::GetPS(GraphicsClient);
        pf::Rect client = Client();
        int drawn = 0;
        for (int y = 0; y < client.yTop; y += 4)
            for (int x = 0; x < client.xRight; x += 4)
                drawn += pf::QueryPel(ps, pf::Point{x, y}) != 0xFFFFFF;
        pf::ReleasePS(ps);
        EXPECT_GT(drawn, client.xRight * client.yTop / 16 / 10);
    }

    recorder.Take();
    ASSERT_TRUE(RunRequest(kMsgSimpleVectors, 0));
    auto lines = Calls(pf::DrawCall::Line);
    EXPECT_EQ(lines.size(), 2175u);
    pf::Rect client = Client();
    for (const pf::DrawRecord& r : lines) {
        ASSERT_LE(r.points[0].x, client.xRight);
        ASSERT_LE(r.points[0].y, client.yTop);
    }
}

// Complex Vectors on a client 298 pels high: each colour's sweep draws 37 figures, P0 rising
// from 120 to 300 in steps of 5 and P8 staying at (W, 120).
TEST_F(VideoTest, ComplexVectorsSweep) {
    ClientSize(400, 298);
    ASSERT_TRUE(RunRequest(kMsgComplexVectors, 0));
    ASSERT_EQ(Client().yTop, 298);
    auto polylines = Calls(pf::DrawCall::PolyLine);
    auto splines = Calls(pf::DrawCall::PolySpline);
    auto fillets = Calls(pf::DrawCall::PolyFillet);
    ASSERT_EQ(polylines.size(), 5u * 37);
    EXPECT_EQ(splines.size(), 5u * 37);
    EXPECT_EQ(fillets.size(), 5u * 37);
    for (size_t i = 0; i < polylines.size(); ++i) {
        const auto& points = polylines[i].points;
        ASSERT_EQ(points.size(), 9u);
        EXPECT_EQ(points[0].y, 120 + 5 * int(i % 37)) << "figure " << i;
        EXPECT_EQ(points[1].y, 5 * int(i % 37)) << "figure " << i;
        EXPECT_EQ(points[8].x, 400);
        EXPECT_EQ(points[8].y, 120);
        EXPECT_EQ(points[0].x, 400 / 9);
    }
    EXPECT_EQ(Calls(pf::DrawCall::SetAttrs).size(), 15u);
    EXPECT_EQ(Failed(), 0u);

    // Below 120 pels one figure per colour.
    ClientSize(300, 100);
    ASSERT_TRUE(RunRequest(kMsgComplexVectors, 0));
    EXPECT_EQ(Calls(pf::DrawCall::PolyFillet).size(), 5u);
}

// Filled Vectors: 24 figures whatever the size, each an area bounded by 86 points scaled in
// whole pels per percent.
TEST_F(VideoTest, FilledVectorsFigures) {
    for (auto size : {std::pair{620, 400}, std::pair{150, 90}, std::pair{1000, 700}}) {
        ClientSize(size.first, size.second);
        ASSERT_TRUE(RunRequest(kMsgFilledVectors, 0));
        pf::Rect client = Client();
        ASSERT_EQ(client.xRight, size.first);
        auto ends = Calls(pf::DrawCall::EndArea);
        EXPECT_EQ(ends.size(), 24u) << size.first;
        EXPECT_EQ(Calls(pf::DrawCall::BeginArea).size(), 24u);
        auto fillets = Calls(pf::DrawCall::PolyFillet), lines = Calls(pf::DrawCall::PolyLine);
        ASSERT_EQ(fillets.size(), 12u);
        ASSERT_EQ(lines.size(), 12u);
        EXPECT_EQ(fillets[0].points.size(), 86u);
        auto moves = Calls(pf::DrawCall::Move);
        ASSERT_EQ(moves.size(), 24u);
        // Figure 0 starts at table point 0 (99 %, 30 %), figure 1 at point 1 (30 %, 30 %).
        EXPECT_EQ(moves[0].points[0].x, (client.xRight / 100) * 99 + 10);
        EXPECT_EQ(moves[0].points[0].y, (client.yTop / 100) * 30 + 10);
        EXPECT_EQ(moves[1].points[0].x, (client.xRight / 100) * 30 + 10);
        auto patterns = Calls(pf::DrawCall::SetPattern);
        ASSERT_EQ(patterns.size(), 24u);
        EXPECT_EQ(patterns[2].args[0], pf::PATSYM_DIAG2);
        EXPECT_EQ(patterns[23].args[0], pf::PATSYM_HALFTONE);
        EXPECT_EQ(Failed(), 0u);
        recorder.Take();
    }
    EXPECT_EQ(TestTable[TestFilledVectors].Result, 0.0); // not stored
}

// Text Display: nothing on a window no higher than the line step; otherwise pairs of lines
// from the top down whose start column runs on across pages.
TEST_F(VideoTest, TextDisplayLinesAndColumns) {
    pf::FontMetrics metrics;
    {
        pf::DrawRecorder scratch;
        pf::HPS ps = pf::CreateRecordingPS(4, 4, &scratch);
        pf::QueryFontMetrics(ps, &metrics);
        pf::DestroyPS(ps);
    }
    const int step = metrics.emHeight;
    ASSERT_GT(step, 0);
    ClientSize(300, step);
    ASSERT_TRUE(RunRequest(kMsgText, 3));
    EXPECT_EQ(Calls(pf::DrawCall::CharStringAt).size(), 0u);
    EXPECT_TRUE(std::regex_search(PaneText(), kTimeLine)) << PaneText();

    ClientSize(600, 10 * step + 3); // y = 9L+3, 8L+3, ... 3: ten lines, five pairs per page
    ASSERT_TRUE(RunRequest(kMsgText, 3));
    auto texts = Calls(pf::DrawCall::CharStringAt);
    ASSERT_EQ(texts.size(), 30u);
    const std::string a = "Kestrelon for OS/2 Kestrelon for OS/2 Kestrelon for OS/2 Kestrelon for OS/2 "
                          "Kestrelon for OS/2 Kestrelon for OS/2";
    const std::string b = "Kestrelon for OS/2 Text Display. Text Display. Text Display.Text Display. "
                          "Text Display.Text Display.";
    for (size_t i = 0; i < texts.size(); ++i) {
        size_t pair = i / 2, k = pair % 11; // pages of five pairs: page 2 starts at column 5
        const std::string& line = i % 2 ? b : a;
        EXPECT_EQ(texts[i].text, line.substr(k)) << "line " << i;
        int lineOnPage = int(i % 10);
        EXPECT_EQ(texts[i].points[0].y, 10 * step + 3 - step * (lineOnPage + 1)) << "line " << i;
        EXPECT_EQ(texts[i].points[0].x, 10);
    }
    EXPECT_EQ(Calls(pf::DrawCall::FillRect).size(), 3u);
    EXPECT_GE(TestTable[TestTextDisplay].Result, 0.0);
    EXPECT_EQ(Failed(), 0u);
}

// Bitmap (BitBlt) on a window smaller than the bitmap: the target starts at negative
// coordinates; 960 copies in pattern and raster-operation order. Bitmap (Scale): 96 copies
// of the whole bitmap over the whole window.
TEST_F(VideoTest, BitmapCopies) {
    ClientSize(200, 150);
    ASSERT_TRUE(RunRequest(kMsgBitBlt, 10));
    auto copies = Calls(pf::DrawCall::BitBlt);
    ASSERT_EQ(copies.size(), 960u);
    const int x0 = 200 / 2 - 253 / 2, y0 = 150 / 2 - 181 / 2;
    EXPECT_LT(x0, 0);
    EXPECT_LT(y0, 0);
    const uint32_t rops[8] = {0x33, 0x44, 0x55, 0x5A, 0x88, 0xBB, 0xCC, 0xEE};
    for (size_t i = 0; i < copies.size(); ++i) {
        const auto& c = copies[i];
        ASSERT_EQ(c.points.size(), 3u);
        EXPECT_EQ(c.points[0].x, x0);
        EXPECT_EQ(c.points[0].y, y0);
        EXPECT_EQ(c.points[1].x, 100 + 253 - 126);
        EXPECT_EQ(c.points[1].y, 75 + 181 - 90);
        EXPECT_EQ(uint32_t(c.args[1]), rops[i % 8]) << i;
        EXPECT_TRUE(c.ok) << i;
    }
    auto patterns = Calls(pf::DrawCall::SetPattern);
    ASSERT_EQ(patterns.size(), 960u);
    EXPECT_EQ(patterns[8].args[0], pf::PATSYM_DENSE1);
    EXPECT_EQ(Calls(pf::DrawCall::SetBitmap).size(), 0u); // the memory space is not a window's
    EXPECT_GE(TestTable[TestBitBlt].Result, 0.0);
    std::smatch m;
    std::string pane = PaneText();
    ASSERT_TRUE(std::regex_search(pane, m, kTimeLine)) << pane;
    EXPECT_EQ(m[1].str(), "Bitmap (BitBlt)");

    recorder.Take();
    ASSERT_TRUE(RunRequest(kMsgScale, 1));
    copies = Calls(pf::DrawCall::BitBlt);
    ASSERT_EQ(copies.size(), 96u);
    EXPECT_EQ(copies[0].points.size(), 4u);
    EXPECT_EQ(copies[0].points[1].x, 200);
    EXPECT_EQ(copies[0].points[1].y, 150);
    EXPECT_EQ(copies[0].points[3].x, 253);
    EXPECT_EQ(copies[0].points[3].y, 181);
    EXPECT_EQ(Failed(), 0u);
}

// Metafile: the five pictures play; a missing "X$$$KS03.met" gives the load error with
// nothing timed or played, and the entry ends in error.
TEST_F(VideoTest, MetafilesPlayOrFailToLoad) {
    ASSERT_TRUE(RunRequest(kMsgMetafile, 0));
    EXPECT_EQ(Calls(pf::DrawCall::PlayMetaFile).size(), 5u);
    EXPECT_EQ(Failed(), 0u);
    EXPECT_TRUE(std::regex_search(PaneText(), kTimeLine)) << PaneText();

    namespace fs = std::filesystem;
    // A directory of this process's own: other check programs may run the same check at once.
    fs::path dir = fs::path(testing::TempDir()) / ("kestrelon_video_metafiles." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* name : {"X$$$KS01.met", "X$$$KS02.met", "X$$$KS04.met", "X$$$KS05.met", "x$$$ks03.met"})
        fs::copy_file(fs::path(kvideo::PictureDir()) / name, dir / name);
    VideoFilesDir = dir.string(); // the lower-case copy of the disk tests does not stand in
    recorder.Take();
    kvideo::ClearPane();
    ASSERT_TRUE(RunRequest(kMsgMetafile, 0));
    EXPECT_EQ(Calls(pf::DrawCall::PlayMetaFile).size(), 0u);
    std::string pane = PaneText();
    EXPECT_NE(pane.find("\nUnable to load metafiles\nMetafile: ended in Error\n"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Time "), std::string::npos) << pane;
    EXPECT_EQ(TestTable[TestMetafile].Status, 0) << "consumed by the report";
    fs::remove_all(dir);
}

// Towers of Hanoi: 4,095 moves for 12 disks, none for 0, 65,535 for 16; the lines it reports.
TEST_F(VideoTest, HanoiMoves) {
    ASSERT_TRUE(RunRequest(kMsgHanoi, 0));
    std::string pane = PaneText();
    EXPECT_TRUE(std::regex_search(
        pane,
        std::regex(R"(\n\d\d:\d\d:\d\d Towers of Hanoi: \(12 disks, size 14, total disks moved 4095\))")))
        << pane;
    EXPECT_TRUE(std::regex_search(
        pane, std::regex(R"(\n\d\d:\d\d:\d\d Towers of Hanoi: Time to solve [0-9]+\.[0-9]{2} seconds\n)")))
        << pane;
    EXPECT_EQ(RunState.HanoiActive.load(), 0);
    // Each move takes its own space and draws three boxes; the paint at the start draws
    // 3 pegs and 12 disks.
    EXPECT_EQ(Calls(pf::DrawCall::ReleasePS).size() >= 4095u, true);
    EXPECT_GE(Calls(pf::DrawCall::Box).size(), 3u * 4095 + 15);
    EXPECT_EQ(TestTable[TestHanoi].Result, 0.0);

    pf::SetDrawRecorder(nullptr);
    const struct {
        int32_t number;
        const char* text;
    } rows[] = {{0, "(0 disks, size 14, total disks moved 0)"},
                {16, "(16 disks, size 14, total disks moved 65535)"}};
    for (const auto& row : rows) {
        kvideo::ClearPane();
        TestTable[TestHanoi].Number = row.number;
        ASSERT_TRUE(RunRequest(kMsgHanoi, 0));
        EXPECT_NE(PaneText().find(row.text), std::string::npos) << row.number << ": " << PaneText();
    }
}

// A halt in the middle of the solution reports "was Halted" and no move count, and leaves
// HanoiActive set until the next run.
TEST_F(VideoTest, HanoiHalted) {
    ASSERT_TRUE(RunRequest(kMsgHanoi, 0, [&] {
        std::lock_guard<std::mutex> guard(recorder.lock);
        if (recorder.records.size() > 3000)
            RunState.HaltRequested.store(1);
    }));
    std::string pane = PaneText();
    EXPECT_NE(pane.find("\nTowers of Hanoi: was Halted\n"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("total disks moved"), std::string::npos) << pane;
    EXPECT_EQ(RunState.HanoiActive.load(), 1);
    EXPECT_LT(Calls(pf::DrawCall::ReleasePS).size(), 4095u);
}

// A WM_PAINT while the towers move (the window uncovered) repaints the whole scene: background,
// pegs and every disk where it lies, between two moves.
TEST_F(VideoTest, HanoiRepaintsWhenUncovered) {
    bool asked = false;
    ASSERT_TRUE(RunRequest(kMsgHanoi, 0, [&] {
        std::lock_guard<std::mutex> guard(recorder.lock);
        if (!asked && recorder.records.size() > 2000) {
            pf::PostMsg(GraphicsClient, pf::WM_PAINT, 0, 0);
            asked = true;
        }
    }));
    ASSERT_TRUE(asked);
    // The paint at the start fills twice with the background; so does every later paint.
    size_t fills = 0;
    for (const pf::DrawRecord& r : Calls(pf::DrawCall::FillRect))
        fills += r.args[0] == pf::CLR_DARKCYAN;
    EXPECT_GE(fills, 4u);
    // Three pegs and twelve disks per paint, three boxes per move.
    EXPECT_GE(Calls(pf::DrawCall::Box).size(), 2u * 15 + 3u * 4095);
    EXPECT_NE(PaneText().find("total disks moved 4095"), std::string::npos);
}

// A WM_QUIT that arrives while a test drains the queue is not lost: the thread ends after the
// test, clears GraphicsTestWindow, and a new graphics thread serves the requests again.
TEST_F(VideoTest, QuitDuringTestEndsTheThread) {
    bool posted = false;
    pf::HWND window = GraphicsTestWindow;
    ASSERT_TRUE(RunRequest(kMsgHanoi, 0, [&] {
        std::lock_guard<std::mutex> guard(recorder.lock);
        if (!posted && recorder.records.size() > 1000) {
            pf::PostMsg(window, pf::WM_QUIT, 0, 0);
            posted = true;
        }
    }));
    ASSERT_TRUE(posted);
    EXPECT_NE(PaneText().find("total disks moved 4095"), std::string::npos) << "the test ran to its end";
    double end = pf::MonotonicSeconds() + 10;
    while (GraphicsTestWindow && pf::MonotonicSeconds() < end) {
        pf::ProcessPendingEvents();
        pf::SleepMs(1);
    }
    EXPECT_EQ(GraphicsTestWindow, nullptr);
    // The old thread ends (its window destroyed) before the next one starts.
    uint32_t rc = pf::ERROR_TIMEOUT;
    for (end = pf::MonotonicSeconds() + 10; rc == pf::ERROR_TIMEOUT && pf::MonotonicSeconds() < end;) {
        pf::ProcessPendingEvents(); // the window is destroyed through the main thread
        rc = pf::WaitThread(kvideo::GraphicsThreadId, 1);
    }
    EXPECT_EQ(rc, pf::NO_ERROR);
    EXPECT_EQ(GraphicsFrame, nullptr);
    pf::StartThread(GraphicsThread, nullptr, 8192, &kvideo::GraphicsThreadId);
    end = pf::MonotonicSeconds() + 10;
    while (!GraphicsTestWindow && pf::MonotonicSeconds() < end) {
        pf::ProcessPendingEvents();
        pf::SleepMs(1);
    }
    ASSERT_NE(GraphicsTestWindow, nullptr);
    kvideo::ClearPane();
    recorder.Take();
    ASSERT_TRUE(RunRequest(kMsgFilledVectors, 0));
    EXPECT_EQ(Calls(pf::DrawCall::EndArea).size(), 24u);
}

// A shutdown that begins while the graphics thread is still creating its window finds no window
// to post WM_QUIT to: the thread, once its window exists, sees the shutdown and ends by itself.
TEST_F(VideoTest, AThreadThatStartsAfterTheShutdownBeganEndsByItself) {
    auto joinThread = [] {
        uint32_t rc = pf::ERROR_TIMEOUT;
        for (double end = pf::MonotonicSeconds() + 10;
             rc == pf::ERROR_TIMEOUT && pf::MonotonicSeconds() < end;) {
            pf::ProcessPendingEvents();
            rc = pf::WaitThread(kvideo::GraphicsThreadId, 1);
        }
        return rc;
    };
    pf::PostMsg(GraphicsTestWindow, pf::WM_QUIT, 0, 0);
    ASSERT_EQ(joinThread(), pf::NO_ERROR);
    RunState.ShutdownRequested.store(1);
    pf::StartThread(GraphicsThread, nullptr, 8192, &kvideo::GraphicsThreadId);
    const uint32_t rc = joinThread();
    RunState.ShutdownRequested.store(0);
    EXPECT_EQ(rc, pf::NO_ERROR) << "the graphics thread waited for a quit that nobody sends";
    EXPECT_EQ(GraphicsTestWindow, nullptr);
    if (rc != pf::NO_ERROR)
        return;
    pf::StartThread(GraphicsThread, nullptr, 8192, &kvideo::GraphicsThreadId);
    for (double end = pf::MonotonicSeconds() + 10; !GraphicsTestWindow && pf::MonotonicSeconds() < end;) {
        pf::ProcessPendingEvents();
        pf::SleepMs(1);
    }
    ASSERT_NE(GraphicsTestWindow, nullptr);
}

// Halting the vector tests: the test reports "was Halted" and no time.
TEST_F(VideoTest, HaltedBeforeDrawing) {
    RunState.HaltRequested.store(1);
    for (uint32_t message :
         {kMsgSimpleVectors, kMsgComplexVectors, kMsgFilledVectors, kMsgText, kMsgBitBlt}) {
        kvideo::ClearPane();
        ASSERT_TRUE(RunRequest(message, 1));
        EXPECT_NE(PaneText().find(": was Halted\n"), std::string::npos) << message << PaneText();
        EXPECT_EQ(PaneText().find("Time "), std::string::npos) << message;
    }
    EXPECT_EQ(Calls(pf::DrawCall::Line).size() + Calls(pf::DrawCall::PolyLine).size() +
                  Calls(pf::DrawCall::EndArea).size() + Calls(pf::DrawCall::CharStringAt).size() +
                  Calls(pf::DrawCall::BitBlt).size(),
              0u);
}

// Placement: the composite always 500 x 300 at the notebook's place; display proportional by the
// screen; full screen a child of the desktop, and back under the main frame with the next test.
TEST_F(VideoTest, Placement) {
    kvideo::SetNotebookPos(12, 44, 610, 390);
    struct Row {
        int option;
        int composite;
        int screenX, screenY;
        int x, y, cx, cy;
        bool desktop;
    } rows[] = {
        {1, 1, 0, 0, 12, 44, 500, 300, false},     {3, 1, 0, 0, 12, 44, 500, 300, false},
        {0, 0, 0, 0, 12, 44, 500, 300, false},     {1, 0, 0, 0, 12, 44, 610, 390, false},
        {2, 0, 640, 480, 12, 44, 500, 300, false}, {2, 0, 1024, 768, 12, 44, 800, 480, false},
        {3, 0, 1024, 768, 0, 0, 1024, 768, true},  {1, 0, 0, 0, 12, 44, 610, 390, false},
        {7, 0, 0, 0, 12, 44, 610, 390, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        RunOptions.GraphicsWindow = row.option;
        RunState.CompositeActive.store(row.composite);
        pf::SetScreenSizeForTesting(row.screenX, row.screenY, row.screenX, row.screenY);
        ASSERT_TRUE(RunRequest(kMsgFilledVectors, 0));
        pf::WindowPos pos = FramePos();
        EXPECT_EQ(pos.x, row.x) << "row " << n;
        EXPECT_EQ(pos.y, row.y) << "row " << n;
        EXPECT_EQ(pos.cx, row.cx) << "row " << n;
        EXPECT_EQ(pos.cy, row.cy) << "row " << n;
        EXPECT_EQ(pf::QueryWindow(GraphicsFrame, pf::QW_PARENT),
                  row.desktop ? pf::DesktopWindow() : MainFrame)
            << "row " << n;
        EXPECT_FALSE(pf::IsWindowVisible(GraphicsFrame)) << "hidden after the test, row " << n;
        ++n;
    }
    RunState.CompositeActive.store(0);
}

} // namespace
