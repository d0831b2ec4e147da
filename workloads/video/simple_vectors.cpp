// Simple Vectors: how fast single lines are drawn, every chord between 30 points on an ellipse.
#include <cmath>

#include "engine/engine.h"
#include "workloads/video/video.h"

namespace {
const int32_t kColours[5] = {pf::CLR_BLACK, pf::CLR_RED, pf::CLR_BLUE, pf::CLR_YELLOW, pf::CLR_DARKGREEN};
constexpr int kPoints = 30;
} // namespace

// SimpleVectorsTest: passes 0 to lastPass, five rings of 435 chords each.
int SimpleVectorsTest(int32_t lastPass) {
    VideoSession s = BeginVideoTest();
    DrainQueue();
    TimerStart(1);
    // The extra 0.001 makes 30 steps overshoot a full turn by about 0.03 radians. As angle is
    // never reset, each ring is turned slightly against the one before, in later passes too.
    const double step = 2 * 3.1415926 / 30 + 0.001;
    double angle = 0.0;
    bool failed = false;
    pf::Point points[kPoints];
    // lastPass is inclusive: 0 draws one pass, a negative value none. A halt is noticed only
    // between passes.
    for (int32_t pass = 0; pass <= lastPass && RunState.HaltRequested.load() == 0; ++pass) {
        ClearWindow(s);
        for (int32_t colour : kColours) {
            DrainQueue();
            pf::SetColor(s.ps, colour);
            for (pf::Point& point : points) {
                // Adding 1 shifts the cosine to 0 to 2, so x spans the width: with width 640,
                // angle 0 gives 640.
                point.x = static_cast<int32_t>((std::cos(angle) + 1.0) * (s.width / 2));
                point.y = static_cast<int32_t>((std::sin(angle) + 1.0) * (s.height / 2));
                angle += step;
            }
            // Pairing each point only with later ones draws every chord once: 29 + 28 + ... + 1 =
            // 435.
            for (int i = 0; i < kPoints - 1; ++i) {
                DrainQueue();
                for (int j = i + 1; j < kPoints; ++j) {
                    failed |= !pf::Move(s.ps, points[i]);
                    failed |= !pf::Line(s.ps, points[j]);
                }
            }
        }
    }
    TimerStop(1);
    EndVideoTest(s);
    ReportVideoTest(TestSimpleVectors, failed, "\nError drawing lines", true);
    return failed || RunState.HaltRequested.load() ? 1 : 0;
}
