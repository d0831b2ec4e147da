// Bitmap (BitBlt) and Bitmap (Scale): how fast a bitmap is copied into the window under twelve
// patterns and eight raster operations, unscaled into the centre or stretched over the window.
#include "engine/engine.h"
#include "workloads/video/video.h"

namespace {
const int32_t kPatterns[12] = {pf::PATSYM_DEFAULT, pf::PATSYM_DENSE1, pf::PATSYM_DIAG2, pf::PATSYM_DENSE5,
                               pf::PATSYM_DIAG3,   pf::PATSYM_DENSE8, pf::PATSYM_VERT,  pf::PATSYM_HORIZ,
                               pf::PATSYM_DIAG1,   pf::PATSYM_DENSE3, pf::PATSYM_DIAG4, pf::PATSYM_HALFTONE};
const uint32_t kRasterOps[8] = {pf::ROP_NOTSRCCOPY, pf::ROP_SRCERASE,   pf::ROP_DSTINVERT, pf::ROP_PATINVERT,
                                pf::ROP_SRCAND,     pf::ROP_MERGEPAINT, pf::ROP_SRCCOPY,   pf::ROP_SRCPAINT};
} // namespace

// BitmapTest: repetitions x 12 patterns x 8 raster operations of bitmap 264.
int BitmapTest(int32_t repetitions, int testId) {
    VideoSession s = BeginVideoTest();
    ClearWindow(s);
    pf::HDC dc = pf::OpenMemoryDC();
    // The memory presentation space is tied to dc so that the bitmap selected into it can serve as
    // the source of every blit.
    pf::HPS memory = pf::CreatePS(dc, 0, 0, pf::PU_PELS | pf::GPIT_MICRO | pf::GPIA_ASSOC);
    DrainQueue();
    pf::HBITMAP bitmap = pf::LoadBitmap(memory, kBitmapId, 0, 0);
    pf::BitmapInfo info;
    pf::QueryBitmapParameters(bitmap, &info);
    pf::SetBitmap(memory, bitmap);
    const int32_t cx = info.cx, cy = info.cy, w = s.width, h = s.height;
    pf::Point points[4];
    int32_t count;
    // Four points give both target corners and both source corners, so the whole bitmap is
    // stretched over the window. Three points leave out the second source corner, and the blit
    // then copies at the bitmap's own size.
    if (testId == TestBitmapScale) {
        points[0] = {0, 0};
        points[1] = {w, h};
        points[2] = {0, 0};
        points[3] = {cx, cy};
        count = 4;
    } else {
        points[0] = {w / 2 - cx / 2, h / 2 - cy / 2};
        // Adding cx before taking off cx / 2 keeps the target exactly cx wide when cx is odd: with
        // w 500 and cx 101 the edges are 200 and 301.
        points[1] = {w / 2 + cx - cx / 2, h / 2 + cy - cy / 2};
        points[2] = {0, 0};
        count = 3;
    }
    DrainQueue();
    TimerStart(1);
    bool failed = false;
    for (int32_t r = 0; r < repetitions; ++r)
        for (int32_t pattern : kPatterns)
            for (uint32_t rop : kRasterOps) {
                // The jump leaves all three loops at once and still passes through the timer stop
                // and the releases below.
                if (RunState.HaltRequested.load() != 0)
                    goto done;
                pf::SetPattern(s.ps, pattern);
                // A failed blit is only remembered; the run goes on, so each full repetition makes
                // 12 x 8 = 96 blits.
                failed |= !pf::BitBlt(s.ps, memory, count, points, rop, pf::BBO_AND);
                DrainQueue();
            }
done:
    TimerStop(1);
    EndVideoTest(s);
    pf::DestroyPS(memory);
    pf::CloseDC(dc);
    // The bitmap is deleted only after the presentation space it was selected into is gone.
    pf::DeleteBitmap(bitmap);
    DrainQueue();
    ReportVideoTest(testId, failed, "\nError displaying bitmaps", true);
    return failed || RunState.HaltRequested.load() ? 1 : 0;
}
