// Filled Vectors: how fast patterned areas bounded by fillets and by poly-lines are filled.
#include "engine/engine.h"
#include "workloads/video/video.h"

namespace {
const int32_t kPatterns[12] = {pf::PATSYM_DEFAULT, pf::PATSYM_DENSE1, pf::PATSYM_DIAG2, pf::PATSYM_DENSE5,
                               pf::PATSYM_DIAG3,   pf::PATSYM_DENSE8, pf::PATSYM_VERT,  pf::PATSYM_HORIZ,
                               pf::PATSYM_DIAG1,   pf::PATSYM_DENSE3, pf::PATSYM_DIAG4, pf::PATSYM_HALFTONE};
// Read from both ends: area f takes its background from entry f and its foreground from entry (12
// - f) % 12. Area 3, for instance, has background 6 and foreground 12.
const int32_t kColours[12] = {-1, 2, 1, 6, 12, -1, 2, 1, 6, 12, -1, 2};
constexpr int32_t kOffset = 10;
// The figures' points as percentages (x, y) of the window.
const int8_t kTable[100][2] = {
    {99, 30}, {30, 30}, {50, 90}, {91, 90}, {11, 90}, {30, 53}, {10, 10}, {73, 13}, {12, 70}, {22, 80},
    {10, 51}, {30, 11}, {31, 11}, {23, 99}, {33, 70}, {31, 53}, {30, 12}, {13, 13}, {34, 99}, {44, 50},
    {31, 53}, {20, 13}, {33, 0},  {45, 70}, {55, 20}, {20, 52}, {20, 14}, {32, 12}, {56, 72}, {66, 40},
    {20, 52}, {30, 15}, {22, 12}, {67, 72}, {77, 70}, {30, 53}, {70, 16}, {23, 13}, {78, 40}, {88, 10},
    {70, 57}, {0, 17},  {37, 17}, {89, 72}, {99, 90}, {0, 50},  {80, 18}, {70, 10}, {98, 30}, {88, 90},
    {80, 58}, {90, 19}, {8, 18},  {87, 72}, {77, 0},  {90, 59}, {10, 18}, {89, 19}, {75, 70}, {55, 80},
    {10, 51}, {10, 17}, {91, 11}, {54, 99}, {44, 50}, {10, 51}, {60, 15}, {11, 11}, {43, 70}, {33, 40},
    {60, 56}, {50, 14}, {16, 16}, {32, 70}, {22, 23}, {50, 55}, {40, 13}, {65, 15}, {21, 99}, {11, 99},
    {40, 54}, {30, 12}, {54, 14}, {11, 70}, {11, 20}, {38, 53}, {60, 11}, {43, 13}, {18, 99}, {0, 22},
    {60, 56}, {30, 11}, {3, 0},   {80, 70}, {10, 72}, {0, 0},   {0, 0},   {0, 0},   {0, 0},   {0, 0},
};
// Area f starts at point f and passes the 86 points after it, so the last area, f = 11, reads
// points 12 to 97 and stays inside the table of 100.
constexpr int32_t kBoundaryPoints = 86;
using Primitive = bool (*)(pf::HPS, int32_t, const pf::Point*);
const Primitive kSeries[2] = {pf::PolyFillet, pf::PolyLine};
} // namespace

// FilledVectorsTest: twelve areas bounded by fillets, then twelve bounded by poly-lines.
int FilledVectorsTest() {
    VideoSession s = BeginVideoTest();
    DrainQueue();
    TimerStart(1);
    bool failed = false;
    pf::Point points[100];
    for (Primitive boundary : kSeries) {
        for (int f = 0; f < 12; ++f) {
            // Only the inner loop ends here; the second series then stops at its own first check.
            if (RunState.HaltRequested.load() != 0)
                break;
            ClearWindow(s);
            failed |= !pf::SetPattern(s.ps, kPatterns[f]);
            // The remainder brings area 0 back to entry 0, since 12 - 0 would lie one past the end
            // of the colours.
            failed |= !pf::SetColor(s.ps, kColours[(12 - f) % 12]);
            failed |= !pf::SetBackColor(s.ps, kColours[f]);
            // The steps are whole pixels per percent, rounded down: a width of 640 gives 6, so 99
            // percent lands at 6 * 99 + 10 = 604.
            const int32_t xStep = s.width / 100, yStep = s.height / 100;
            for (int k = 0; k < 100; ++k)
                points[k] = pf::Point{xStep * kTable[k][0] + kOffset, yStep * kTable[k][1] + kOffset};
            DrainQueue();
            // The calls up to EndArea describe the outline, and the fill is made when the area is
            // closed. The outline crosses itself, so the alternate mode decides which of the
            // enclosed parts are filled.
            failed |= !pf::BeginArea(s.ps, pf::BA_BOUNDARY | pf::BA_ALTERNATE);
            failed |= !pf::Move(s.ps, points[f]);
            failed |= !pf::SetCurrentPosition(s.ps, points[f]);
            // Starting one point further along the table for each f gives every area of a series a
            // different outline from the same data.
            failed |= !boundary(s.ps, kBoundaryPoints, &points[f + 1]);
            failed |= !pf::EndArea(s.ps);
        }
    }
    TimerStop(1);
    EndVideoTest(s);
    // The false means that the time is reported but not stored as the entry's result.
    ReportVideoTest(TestFilledVectors, failed, "\nError drawing shapes", false);
    return failed || RunState.HaltRequested.load() ? 1 : 0;
}
