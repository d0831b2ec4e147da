// Complex Vectors: how fast poly-lines, splines and fillets are drawn, swept up the window.
#include "engine/engine.h"
#include "workloads/video/video.h"

namespace {
const int32_t kColours[5] = {pf::CLR_BLACK, pf::CLR_RED, pf::CLR_BLUE, pf::CLR_YELLOW, pf::CLR_DARKGREEN};
// Alternating heights make the nine points a zigzag, which the splines and fillets turn into
// waves.
const int32_t kStartHeights[9] = {120, 0, 120, 0, 120, 0, 120, 0, 120};
using Primitive = bool (*)(pf::HPS, int32_t, const pf::Point*);
const Primitive kSeries[3] = {pf::PolyLine, pf::PolySpline, pf::PolyFillet};
} // namespace

// ComplexVectorsTest: three series of five colours, each colour one sweep of its figure.
int ComplexVectorsTest() {
    VideoSession s = BeginVideoTest();
    DrainQueue();
    TimerStart(1);
    bool failed = false;
    ClearWindow(s);
    pf::Point points[9];
    // Multiplying before dividing puts the last point exactly on the right edge: a width of 500
    // gives 55, 111 and so on up to 500.
    for (int i = 0; i < 9; ++i)
        points[i] = pf::Point{((i + 1) * s.width) / 9, kStartHeights[i]};
    for (Primitive draw : kSeries) {
        for (int32_t colour : kColours) {
            // This leaves the colour loop only; the next series meets the same flag at its first
            // colour. A sweep already begun runs to its end.
            if (RunState.HaltRequested.load() != 0)
                break;
            DrainQueue();
            ClearWindow(s);
            pf::LineBundle bundle;
            bundle.color = colour;
            bundle.width = pf::LINEWIDTH_NORMAL;
            failed |= !pf::SetAttrs(s.ps, pf::PRIM_LINE, pf::LBB_COLOR | pf::LBB_WIDTH, bundle);
            failed |= !pf::SetColor(s.ps, colour);
            for (;;) {
                failed |= !pf::Move(s.ps, pf::Point{0, 0});
                failed |= !draw(s.ps, 9, points);
                // The test follows the drawing, so the last figure of a sweep starts above the
                // window's top. With a height of 300, the first point goes from 120 to 305 in
                // steps of 5, which makes 38 figures.
                if (points[0].y > s.height) {
                    // The ninth point is never raised, so it needs no reset and holds the figure's
                    // right end at height 120.
                    for (int i = 0; i < 8; ++i)
                        points[i].y = kStartHeights[i];
                    break;
                }
                for (int i = 0; i < 8; ++i)
                    points[i].y += 5;
            }
        }
    }
    TimerStop(1);
    EndVideoTest(s);
    ReportVideoTest(TestComplexVectors, failed, "\nError drawing curves", true);
    return failed || RunState.HaltRequested.load() ? 1 : 0;
}
