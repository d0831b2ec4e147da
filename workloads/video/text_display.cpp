// Text Display: how fast lines of text are written, page after page from the top down.
#include <cstring>

#include "engine/engine.h"
#include "workloads/video/video.h"

namespace {
const char kLineA[] = "Kestrelon for OS/2 Kestrelon for OS/2 Kestrelon for OS/2 Kestrelon for OS/2 "
                      "Kestrelon for OS/2 Kestrelon for OS/2";
const char kLineB[] = "Kestrelon for OS/2 Text Display. Text Display. Text Display.Text Display. "
                      "Text Display.Text Display.";
constexpr int32_t kMargin = 10;
constexpr int32_t kLastColumn = 10;
} // namespace

// TextDisplayTest: pages of line pairs; each pair starts one column further on.
int TextDisplayTest(int32_t pages) {
    char lineA[sizeof kLineA], lineB[sizeof kLineB];
    std::memcpy(lineA, kLineA, sizeof kLineA);
    std::memcpy(lineB, kLineB, sizeof kLineB);
    const int32_t lengthA = int32_t(sizeof kLineA - 1), lengthB = int32_t(sizeof kLineB - 1);
    VideoSession s = BeginVideoTest();
    DrainQueue();
    TimerStart(1);
    pf::FontMetrics metrics;
    bool failed = !pf::QueryFontMetrics(s.ps, &metrics);
    const int32_t step = metrics.emHeight;
    // A font without height would never reach the bottom of the page.
    if (step <= 0)
        failed = true;
    int32_t k = 0;
    for (int32_t page = 0; page < pages && step > 0 && RunState.HaltRequested.load() == 0; ++page) {
        int32_t y = s.height - step;
        ClearWindow(s);
        while (y > 0) {
            DrainQueue();
            failed |= !pf::CharStringAt(s.ps, pf::Point{kMargin, y}, lengthA - k, lineA + k);
            y -= step;
            failed |= !pf::CharStringAt(s.ps, pf::Point{kMargin, y}, lengthB - k, lineB + k);
            y -= step;
            if (++k > kLastColumn)
                k = 0;
        }
    }
    TimerStop(1);
    EndVideoTest(s);
    ReportVideoTest(TestTextDisplay, failed, "\nError displaying text", true);
    return failed || RunState.HaltRequested.load() ? 1 : 0;
}
