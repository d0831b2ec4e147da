// Bitmap (Scale)'s stretched copies through the drawing layer against QPainter drawing the
// same stretched picture with the same operation on the same image: the 253 x 181 picture over
// 800 x 600 with each of the test's eight raster operations, in interleaved pairs (the order
// swapping from pair to pair); the medians of each side and of the pairs' ratios, per operation
// and for the eight together.
//
//   stretch_bench [pairs] [rounds per side]
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/gpi.h"
#include "platform/gpi/gpi_internal.h"
#include "bench/median.h"

namespace {
using pf::Point;
constexpr int kW = 800, kH = 600, kPictureCx = 253, kPictureCy = 181;

// Pairs a layer operation with the Qt mode that does the same, so one index selects both sides of
// a comparison.
struct Operation {
    uint32_t rop;
    const char* name;
    QPainter::CompositionMode mode;
};
// The order here is the order of measuring and printing. The count of 8 is repeated in main's
// loops and arrays, so a new entry means changing those too.
const Operation kOperations[8] = {
    {pf::ROP_NOTSRCCOPY, "NOTSRCCOPY", QPainter::RasterOp_NotSource},
    {pf::ROP_SRCERASE, "SRCERASE", QPainter::RasterOp_SourceAndNotDestination},
    {pf::ROP_DSTINVERT, "DSTINVERT", QPainter::RasterOp_NotDestination},
    {pf::ROP_PATINVERT, "PATINVERT", QPainter::RasterOp_SourceXorDestination},
    {pf::ROP_SRCAND, "SRCAND", QPainter::RasterOp_SourceAndDestination},
    {pf::ROP_MERGEPAINT, "MERGEPAINT", QPainter::RasterOp_NotSourceOrDestination},
    {pf::ROP_SRCCOPY, "SRCCOPY", QPainter::CompositionMode_Source},
    {pf::ROP_SRCPAINT, "SRCPAINT", QPainter::RasterOp_SourceOrDestination},
};

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    // Zero, negative or non-numeric arguments become 1. At least one pair is needed for the
    // minimum and maximum at the end, and at least one round for the division into time per copy.
    int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    if (!pf::InitializeApplication(argc, argv))
        return 1;
    std::vector<uint32_t> pels(size_t(kPictureCx) * kPictureCy);
    for (size_t i = 0; i < pels.size(); ++i)
        pels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    pf::HBITMAP picture = pf::CreateBitmap(kPictureCx, kPictureCy, pels.data());
    pf::HBITMAP canvas = pf::CreateBitmap(kW, kH);
    pf::HDC sourceDc = pf::OpenMemoryDC(), targetDc = pf::OpenMemoryDC();
    pf::HPS source = pf::CreatePS(sourceDc, 0, 0, pf::PU_PELS | pf::GPIT_MICRO | pf::GPIA_ASSOC);
    pf::HPS target = pf::CreatePS(targetDc, 0, 0, pf::PU_PELS | pf::GPIT_MICRO | pf::GPIA_ASSOC);
    pf::SetBitmap(source, picture);
    pf::SetBitmap(target, canvas);
    pf::SetPattern(target, pf::PATSYM_DIAG2);
    // The target box, then the source box; their different sizes cause the stretch.
    const Point stretched[4] = {{0, 0}, {kW, kH}, {0, 0}, {kPictureCx, kPictureCy}};
    // QPainter's side draws on an image of its own of the same size, with the pattern as an
    // 8 x 8 brush.
    QImage direct(kW, kH, QImage::Format_RGB32);
    // A new QImage holds undefined pels, and most of the operations read the target.
    direct.fill(0xFFFFFFFFu);
    QImage texture(8, 8, QImage::Format_RGB32);
    // Black diagonals on white, one pel in four: row 0 is black at x = 0 and 4, row 1 at x = 3 and
    // 7.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            texture.setPixel(x, y, ((x + y) & 3) == 0 ? 0xFF000000u : 0xFFFFFFFFu);
    const QBrush pattern(texture);

    auto ours = [&](int op) {
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            pf::BitBlt(target, source, 4, stretched, kOperations[op].rop, pf::BBO_AND);
        return Seconds(start);
    };
    auto qt = [&](int op) {
        // Created before the clock starts and ended after the elapsed time has been worked out, so
        // only the drawing calls are timed.
        QPainter painter(&direct);
        painter.setCompositionMode(kOperations[op].mode);
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r) {
            // Neither operation uses the picture: one combines the target with the pattern, the
            // other only inverts the target. Filling spares Qt a stretch whose result would not
            // matter.
            if (kOperations[op].rop == pf::ROP_PATINVERT || kOperations[op].rop == pf::ROP_DSTINVERT)
                painter.fillRect(QRect(0, 0, kW, kH), pattern);
            else
                painter.drawImage(QRect(0, 0, kW, kH), picture->image);
        }
        return Seconds(start);
    };
    std::vector<double> oursTimes[8], qtTimes[8], ratios[8], oursTotal, qtTotal, totalRatios;
    // One unrecorded pass for each operation and side, so that first-use costs stay out of the
    // first pair.
    for (int op = 0; op < 8; ++op) { // warm-up
        ours(op);
        qt(op);
    }
    for (int pair = 0; pair < pairs; ++pair) {
        double a = 0, b = 0;
        for (int op = 0; op < 8; ++op) {
            double x, y;
            // Even pairs run the layer first and odd pairs QPainter, so an advantage from running
            // second does not always fall to the same side.
            if (pair % 2 == 0) {
                x = ours(op);
                y = qt(op);
            } else {
                y = qt(op);
                x = ours(op);
            }
            oursTimes[op].push_back(x);
            qtTimes[op].push_back(y);
            // Above 1 means the layer was slower. The two times were taken back to back, so a slow
            // spell of the machine tends to affect both and cancel out.
            ratios[op].push_back(x / y);
            a += x;
            b += y;
        }
        // The sum over the eight operations within this pair, which gives the combined ratio a
        // weight by time: slow operations count for more.
        oursTotal.push_back(a);
        qtTotal.push_back(b);
        totalRatios.push_back(a / b);
    }
    // Turns seconds for a whole set of rounds into microseconds per copy. With 20 rounds the
    // factor is 50,000, so 0.004 s becomes 200 us.
    const double per = 1e6 / rounds;
    std::printf("stretched copies, %d x %d over %d x %d, median of %d interleaved pairs of %d copies each:\n",
                kPictureCx, kPictureCy, kW, kH, pairs, rounds);
    // The ratio is the median of the pairs' ratios, so it can differ slightly from the quotient of
    // the two medians printed before it.
    for (int op = 0; op < 8; ++op)
        std::printf("  %-10s Kestrelon %7.1f us  QPainter %7.1f us  ratio %.3f\n", kOperations[op].name,
                    bench::Median(oursTimes[op]) * per, bench::Median(qtTimes[op]) * per, bench::Median(ratios[op]));
    // The times here are for eight copies, one of each operation. The range of pair ratios shows
    // how steady the measurement was.
    std::printf("  all eight  Kestrelon %7.1f us  QPainter %7.1f us  ratio %.3f (pair ratios %.3f to %.3f)\n",
                bench::Median(oursTotal) * per, bench::Median(qtTotal) * per, bench::Median(totalRatios),
                *std::min_element(totalRatios.begin(), totalRatios.end()),
                *std::max_element(totalRatios.begin(), totalRatios.end()));
    // Spaces go before the device contexts they are associated with, and before the bitmaps
    // selected into them.
    pf::DestroyPS(source);
    pf::DestroyPS(target);
    pf::CloseDC(sourceDc);
    pf::CloseDC(targetDc);
    pf::DeleteBitmap(picture);
    pf::DeleteBitmap(canvas);
    pf::TerminateApplication();
    return 0;
}
