// Towers of Hanoi: how fast many small drawings are made, each move of the puzzle's solution
// erasing a disk and drawing it on its new peg with a presentation space of its own.
//
// Invariants: the peg state belongs to the graphics thread; the paint routine, run by WM_PAINT
// between two moves, always sees a whole move.
#include "engine/engine.h"
#include "workloads/video/video.h"

namespace {

constexpr int32_t kMaxDisks = 16;
constexpr int32_t kBackground = pf::CLR_DARKCYAN;
constexpr int32_t kPegColour = pf::CLR_BLUE;
constexpr int32_t kDiskColour = pf::CLR_RED;

struct Towers {
    int32_t disks[3][kMaxDisks] = {}; // disk number per level, level 0 at the bottom
    int32_t count[3] = {};
    int32_t x[3] = {}; // left edges of the pegs, from the last paint
    int32_t base = 0;  // base line
    int32_t n = 0, size = 0;
    int32_t moves = 0;
};
Towers towers;

// A filled box from one corner to the other.
void FilledBox(pf::HPS ps, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour, int32_t round) {
    pf::SetCurrentPosition(ps, pf::Point{x0, y0});
    pf::SetColor(ps, colour);
    pf::Box(ps, pf::DRO_FILL, pf::Point{x1, y1}, round, round);
}

int32_t PegWidth() {
    return (towers.size / 2) / 2 + towers.size / 2;
}

// Draw disk or erase it (and mend the peg behind it) at a level of a peg.
void DrawDisk(pf::HPS ps, int peg, int32_t level, bool draw) {
    const int32_t s = towers.size;
    const int32_t d = towers.disks[peg][level];
    const int32_t y = level * (s + 1) + towers.base;
    const int32_t w = s + 1 + ((8 * s - 1) * d) / towers.n;
    const int32_t x = towers.x[peg] + s / 2 - w / 2 - (s / 2) / 2;
    FilledBox(ps, x, y, x + w, y + s - 1, draw ? kDiskColour : kBackground, s);
    if (!draw)
        FilledBox(ps, towers.x[peg], y, towers.x[peg] + PegWidth(), y + s - 1, kPegColour, 0);
}

// Move the top disk of one peg to another.
void MoveDisk(pf::HPS ps, int from, int to) {
    int32_t level = towers.count[from] - 1;
    DrawDisk(ps, from, level, false);
    int32_t disk = towers.disks[from][level];
    --towers.count[from];
    towers.disks[to][towers.count[to]] = disk;
    ++towers.count[to];
    DrawDisk(ps, to, towers.count[to] - 1, true);
}

void Solve(int32_t n, int from, int to, int via) {
    DrainQueue();
    if (n == 0 || RunState.HaltRequested.load() == 1)
        return;
    Solve(n - 1, from, via, to);
    if (RunState.HaltRequested.load() == 1)
        return;
    pf::HPS ps = pf::GetPS(GraphicsClient);
    MoveDisk(ps, from, to);
    pf::ReleasePS(ps);
    ++towers.moves;
    Solve(n - 1, via, to, from);
}

} // namespace

// HanoiPaint: background, the three pegs and every disk where it lies now.
void HanoiPaint(pf::HWND window) {
    pf::Rect update;
    pf::HPS ps = pf::BeginPaint(window, &update);
    pf::FillRect(ps, update, kBackground);
    pf::Rect frame;
    pf::QueryWindowRect(pf::QueryWindow(window, pf::QW_FRAME), &frame);
    const int32_t w = frame.xRight, h = frame.yTop, s = towers.size;
    pf::FillRect(ps, pf::Rect{0, 0, w, h}, kBackground);
    towers.base = h / 2 - 150;
    const int32_t top = towers.n * (s + 1) + 25 + towers.base;
    for (int p = 0; p < 3; ++p)
        towers.x[p] = p * ((300 - (s / 2) / 2 - s / 2) / 2) + (w - 300) / 2;
    for (int p = 0; p < 3; ++p)
        FilledBox(ps, towers.x[p], top, towers.x[p] + PegWidth(), towers.base, kPegColour, 0);
    for (int p = 0; p < 3; ++p)
        for (int32_t level = 0; level < towers.count[p]; ++level)
            DrawDisk(ps, p, level, true);
    pf::EndPaint(ps);
}

// HanoiTest: solve the puzzle for the Video page's number and size of disks.
int HanoiTest() {
    TestEntry& entry = TestTable[TestHanoi];
    TimerStart(1);
    WriteWindowOption();
    PlaceGraphicsWindow();
    towers = Towers{};
    RunState.HanoiActive.store(1);
    // The pegs hold at most 16 disks, whatever number reaches the entry.
    towers.n = entry.Number < 0 ? 0 : entry.Number > kMaxDisks ? kMaxDisks : entry.Number;
    towers.size = entry.Size;
    towers.count[0] = towers.n;
    for (int32_t level = 0; level < towers.n; ++level)
        towers.disks[0][level] = towers.n - 1 - level;
    pf::HPS ps = pf::GetPS(GraphicsClient);
    pf::Rect client;
    pf::QueryWindowRect(GraphicsClient, &client);
    pf::FillRect(ps, client, pf::SYSCLR_WINDOW);
    pf::ReleasePS(ps);
    HanoiPaint(GraphicsClient);
    Solve(towers.n, 0, 1, 2);
    TimerStop(1);
    HideGraphicsWindow();
    if (RunState.HaltRequested.load() == 1) {
        entry.Status = Halted;
        ReportTest(TestHanoi, Errors);
        return 1;
    }
    RunState.HanoiActive.store(0);
    SetMessage(TestHanoi, "(%ld disks, size %ld, total disks moved %ld)", long(entry.Number),
               long(entry.Size), long(towers.moves));
    ReportTest(TestHanoi, Information);
    SetMessage(TestHanoi, "Time to solve %.2f seconds\n", TimerElapsed(1));
    ReportTest(TestHanoi, Results);
    return 0;
}
