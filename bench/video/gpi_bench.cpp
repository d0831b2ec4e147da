// The drawing layer's calls against the same drawing done directly with QPainter on the same
// QImage, side by side: lines, poly-lines, splines, fillets, areas, boxes, text, and the raster
// operations of BitBlt (pels per second).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

#include "platform/gpi.h"
#include "platform/gpi/gpi_internal.h"

namespace {

using pf::Point;
// Filled in by main through CreateStdWindow before any benchmark runs; Layer_WindowChords takes
// its presentation space from it.
pf::HWND benchClient = nullptr; // the client of a real window, for the window's space
constexpr int kW = 800, kH = 600;

// Created on the first call, which has to come after InitializeApplication in main. Both sides
// draw on this one bitmap, so each benchmark starts on whatever the one before it left there.
pf::HBITMAP Canvas() {
    static pf::HBITMAP canvas = pf::CreateBitmap(kW, kH);
    return canvas;
}

// A memory space with the shared canvas selected; deselected again when it ends.
struct Layer {
    // Declared before ps because members are initialised in declaration order and CreatePS takes
    // this context.
    pf::HDC dc = pf::OpenMemoryDC();
    pf::HPS ps = pf::CreatePS(dc, 0, 0, pf::PU_PELS | pf::GPIT_MICRO | pf::GPIA_ASSOC);
    Layer() { pf::SetBitmap(ps, Canvas()); }
    // The space goes first, since it is associated with the device context closed after it.
    ~Layer() {
        pf::DestroyPS(ps);
        pf::CloseDC(dc);
    }
};

// A painter directly on the same canvas, set up as the layer sets up its own.
struct Direct {
    QPainter painter;
    Direct() {
        painter.begin(&Canvas()->image);
        QPen pen(QColor(255, 0, 0));
        // Width 0 makes the pen cosmetic: one pixel wide under any transform.
        pen.setWidth(0);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
    }
    // The layer counts y upwards from the bottom row, Qt downwards from the top. With kH = 600, y
    // = 0 becomes 599 and y = 599 becomes 0.
    QPoint Q(Point p) const { return QPoint(p.x, kH - 1 - p.y); }
};

// Thirty points round the ellipse that fills the canvas. The extra 0.001 in each step keeps them
// slightly off a regular spacing. The first is (800, 300), one pel past the right edge, and the
// second (791, 362).
std::vector<Point> Ellipse() {
    std::vector<Point> points;
    double a = 0;
    for (int k = 0; k < 30; ++k, a += 2 * 3.1415926 / 30 + 0.001)
        points.push_back({int32_t((std::cos(a) + 1.0) * (kW / 2)), int32_t((std::sin(a) + 1.0) * (kH / 2))});
    return points;
}

// A zigzag across the full width. The lift raises every point but the last, which stays at height
// 120: a lift of 5 gives (88, 125), (177, 5) and so on to (800, 120). Callers cycle the lift from
// 0 to 475, so the highest point is 595 and stays on the canvas.
std::vector<Point> NinePoints(int lift) {
    const int heights[9] = {120, 0, 120, 0, 120, 0, 120, 0, 120};
    std::vector<Point> points;
    for (int i = 0; i < 9; ++i)
        points.push_back({((i + 1) * kW) / 9, heights[i] + (i < 8 ? lift : 0)});
    return points;
}

// The corners of a polygon that crosses itself many times: each is about 137.5 degrees on from the
// last, at 0.4 to 1.0 of the full radius. The first is (540, 300). With radii of 350 and 250 round
// (400, 300), all stay inside the canvas. The crossings make the fill rule matter.
std::vector<Point> AreaPoints() {
    std::vector<Point> points;
    for (int i = 0; i < 87; ++i) {
        double a = i * 2.39996;
        points.push_back({int32_t(400 + 350 * std::cos(a) * (0.4 + 0.6 * ((i * 37) % 11) / 10.0)),
                          int32_t(300 + 250 * std::sin(a) * (0.4 + 0.6 * ((i * 53) % 7) / 6.0))});
    }
    return points;
}

// ---- lines ----------------------------------------------------------------------------------------
void Layer_Chords(benchmark::State& state) {
    Layer l;
    auto pts = Ellipse();
    pf::SetColor(l.ps, pf::CLR_RED);
    // Only the body of this loop is timed; the canvas, the points and the colour are set up
    // outside it.
    for (auto _ : state)
        for (int i = 0; i < 29; ++i)
            for (int j = i + 1; j < 30; ++j) {
                pf::Move(l.ps, pts[i]);
                pf::Line(l.ps, pts[j]);
            }
    // Thirty points joined in pairs give 30 * 29 / 2 = 435 chords per iteration, so the item rate
    // reads as lines per second.
    state.SetItemsProcessed(state.iterations() * 435);
}
void Direct_Chords(benchmark::State& state) {
    Direct d;
    auto pts = Ellipse();
    for (auto _ : state)
        for (int i = 0; i < 29; ++i)
            for (int j = i + 1; j < 30; ++j)
                d.painter.drawLine(d.Q(pts[i]), d.Q(pts[j]));
    state.SetItemsProcessed(state.iterations() * 435);
}
void Layer_ShortLine(benchmark::State& state) {
    Layer l;
    int y = 0;
    for (auto _ : state) {
        pf::Move(l.ps, Point{100, y});
        pf::Line(l.ps, Point{130, y + 25});
        // Start heights run from 0 to 499, so the line's upper end reaches 524 at most and is
        // never clipped.
        y = (y + 1) % 500;
    }
}
void Direct_ShortLine(benchmark::State& state) {
    Direct d;
    int y = 0;
    for (auto _ : state) {
        d.painter.drawLine(d.Q({100, y}), d.Q({130, y + 25}));
        y = (y + 1) % 500;
    }
}

// ---- poly-lines and curves ------------------------------------------------------------------------
void Layer_PolyLine(benchmark::State& state) {
    Layer l;
    int lift = 0;
    for (auto _ : state) {
        // Built inside the timed loop here and in the Qt counterparts, so its allocation weighs on
        // both sides alike.
        auto pts = NinePoints(lift);
        pf::Move(l.ps, Point{0, 0});
        pf::PolyLine(l.ps, 9, pts.data());
        lift = (lift + 5) % 480;
    }
}
void Direct_PolyLine(benchmark::State& state) {
    Direct d;
    int lift = 0;
    for (auto _ : state) {
        auto pts = NinePoints(lift);
        // Ten points against the layer's nine: the layer starts from its current position, set by
        // Move, while drawPolyline needs the start in the array.
        QPoint qt[10];
        qt[0] = d.Q({0, 0});
        for (int i = 0; i < 9; ++i)
            qt[i + 1] = d.Q(pts[i]);
        d.painter.drawPolyline(qt, 10);
        lift = (lift + 5) % 480;
    }
}
// The same turn of the y axis as Direct::Q, y' = 599 - y, as a matrix for whole paths. Paths are
// built in the layer's coordinates and mapped just before drawing.
QTransform Flip() {
    return QTransform(1, 0, 0, -1, 0, kH - 1);
}
void Layer_PolySpline(benchmark::State& state) {
    Layer l;
    int lift = 0;
    for (auto _ : state) {
        auto pts = NinePoints(lift);
        pf::Move(l.ps, Point{0, 0});
        pf::PolySpline(l.ps, 9, pts.data());
        lift = (lift + 5) % 480;
    }
}
void Direct_PolySpline(benchmark::State& state) {
    Direct d;
    int lift = 0;
    for (auto _ : state) {
        auto pts = NinePoints(lift);
        QPainterPath path(QPointF(0, 0));
        // Nine points make three cubic curves, each taking two control points and an end point;
        // the curve before it supplies the start.
        for (int i = 0; i < 9; i += 3)
            path.cubicTo(QPointF(pts[i].x, pts[i].y), QPointF(pts[i + 1].x, pts[i + 1].y),
                         QPointF(pts[i + 2].x, pts[i + 2].y));
        d.painter.drawPath(Flip().map(path));
        lift = (lift + 5) % 480;
    }
}
void Layer_PolyFillet(benchmark::State& state) {
    Layer l;
    int lift = 0;
    for (auto _ : state) {
        auto pts = NinePoints(lift);
        pf::Move(l.ps, Point{0, 0});
        pf::PolyFillet(l.ps, 9, pts.data());
        lift = (lift + 5) % 480;
    }
}
void Direct_PolyFillet(benchmark::State& state) {
    Direct d;
    int lift = 0;
    for (auto _ : state) {
        auto pts = NinePoints(lift);
        QPainterPath path(QPointF(0, 0));
        for (int i = 0; i + 1 < 9; ++i) {
            QPointF c(pts[i].x, pts[i].y), n(pts[i + 1].x, pts[i + 1].y);
            // Each point but the last is a control point, and the curve ends halfway to the next
            // one, so neighbouring curves join smoothly. With no lift, the first runs from (0, 0)
            // with control (88, 120) to (132.5, 60). The last curve, at i = 7, ends on the ninth
            // point itself.
            path.quadTo(c, i + 2 == 9 ? n : (c + n) / 2.0);
        }
        d.painter.drawPath(Flip().map(path));
        lift = (lift + 5) % 480;
    }
}

// ---- areas, boxes ---------------------------------------------------------------------------------
void Layer_Area(benchmark::State& state) {
    Layer l;
    auto pts = AreaPoints();
    pf::SetPattern(l.ps, pf::PATSYM_HALFTONE);
    pf::SetColor(l.ps, pf::CLR_RED);
    pf::SetBackColor(l.ps, pf::CLR_BLUE);
    for (auto _ : state) {
        // The area is filled by the alternate rule and its boundary drawn as well; the Qt side
        // needs fillPath with OddEvenFill and then drawPath for the same two steps.
        pf::BeginArea(l.ps, pf::BA_BOUNDARY | pf::BA_ALTERNATE);
        pf::Move(l.ps, pts[0]);
        // Move has already placed the first of the 87 corners, so 86 remain.
        pf::PolyLine(l.ps, 86, pts.data() + 1);
        pf::EndArea(l.ps);
    }
}
void Direct_Area(benchmark::State& state) {
    Direct d;
    auto pts = AreaPoints();
    QImage texture(8, 8, QImage::Format_RGB32);
    // A checkerboard of single red and blue pels, red at (0, 0), standing for the layer's halftone
    // pattern with its two colours.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            texture.setPixel(x, y, ((x + y) & 1) ? 0xFF0000FFu : 0xFFFF0000u);
    QBrush brush(texture);
    for (auto _ : state) {
        QPainterPath path(QPointF(pts[0].x, pts[0].y));
        for (int i = 1; i < 87; ++i)
            path.lineTo(QPointF(pts[i].x, pts[i].y));
        path.closeSubpath();
        path.setFillRule(Qt::OddEvenFill);
        QPainterPath qt = Flip().map(path);
        d.painter.fillPath(qt, brush);
        d.painter.drawPath(qt);
    }
}
void Layer_RoundedBox(benchmark::State& state) {
    Layer l;
    int x = 0;
    for (auto _ : state) {
        pf::SetCurrentPosition(l.ps, Point{x, 100});
        // Set on every pass, as the Qt side sets its pen and brush on every pass, so both pay for
        // the attribute change.
        pf::SetColor(l.ps, pf::CLR_RED);
        pf::Box(l.ps, pf::DRO_FILL, Point{x + 60, 113}, 14, 14);
        x = (x + 7) % 700;
    }
}
void Direct_RoundedBox(benchmark::State& state) {
    Direct d;
    int x = 0;
    for (auto _ : state) {
        // The layer's box is filled without an outline, so Qt's must have no pen.
        d.painter.setPen(Qt::NoPen);
        d.painter.setBrush(QColor(255, 0, 0));
        // The layer's corners are both inside the box: x to x + 60 is 61 pels and 100 to 113 is 14
        // rows, the top one at 599 - 113 = 486. The layer takes the full corner axes of 14, Qt the
        // radii of 7.
        d.painter.drawRoundedRect(QRectF(x, kH - 1 - 113, 61, 14), 7, 7);
        x = (x + 7) % 700;
    }
}
void Layer_FillRect(benchmark::State& state) {
    Layer l;
    for (auto _ : state)
        pf::FillRect(l.ps, pf::Rect{0, 0, kW, kH}, pf::SYSCLR_WINDOW);
    // Counted in pels, 480,000 per iteration, so the item rate is a fill rate.
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
void Direct_FillRect(benchmark::State& state) {
    Direct d;
    for (auto _ : state)
        d.painter.fillRect(QRect(0, 0, kW, kH), QColor(255, 255, 255));
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

// ---- text -----------------------------------------------------------------------------------------
const char kText[] = "Kestrelon for OS/2 Kestrelon for OS/2 Kestrelon for OS/2 Kestrelon for OS/2 "
                     "Kestrelon for OS/2 Kestrelon for OS/2";
void Layer_Text(benchmark::State& state) {
    Layer l;
    int y = 20;
    for (auto _ : state) {
        // The length must match kText: six times 18 characters and five spaces make 113. The
        // baseline climbs by 17 from 20 and starts again after 564.
        pf::CharStringAt(l.ps, Point{10, y}, 113, kText);
        y = y > 560 ? 20 : y + 17;
    }
}
void Direct_Text(benchmark::State& state) {
    Direct d;
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(14);
    d.painter.setFont(font);
    int y = 20;
    for (auto _ : state) {
        // The conversion to QString is timed too, since the layer is handed the plain char string.
        d.painter.drawText(QPoint(10, kH - y), QString::fromLatin1(kText, 113));
        y = y > 560 ? 20 : y + 17;
    }
}

// ---- raster operations ----------------------------------------------------------------------------
pf::HBITMAP Picture() {
    // Built once, on first use. The multiplier scatters the colours so that neighbouring pels
    // differ: pel 0 is 0 and pel 1 is 0x3779B1. The mask keeps the 24 colour bits.
    static pf::HBITMAP picture = [] {
        std::vector<uint32_t> pels(253 * 181);
        for (size_t i = 0; i < pels.size(); ++i)
            pels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
        return pf::CreateBitmap(253, 181, pels.data());
    }();
    return picture;
}
void Layer_BitBlt(benchmark::State& state) {
    Layer l;
    pf::HDC dc = pf::OpenMemoryDC();
    pf::HPS source = pf::CreatePS(dc, 0, 0, 0);
    pf::SetBitmap(source, Picture());
    pf::SetPattern(l.ps, pf::PATSYM_DIAG2);
    const uint32_t rop = uint32_t(state.range(0));
    const bool scale = state.range(1) != 0;
    // Three points mean an unscaled copy: the target's lower left and upper right corners, then
    // the source's lower left. The upper right corner is exclusive, so 526 - 273 = 253 and 390 -
    // 209 = 181 match the picture.
    const Point unscaled[3] = {{273, 209}, {526, 390}, {0, 0}};
    // Four points give a box for the source as well, and its differing size asks for the stretch.
    const Point stretched[4] = {{0, 0}, {kW, kH}, {0, 0}, {253, 181}};
    for (auto _ : state)
        pf::BitBlt(l.ps, source, scale ? 4 : 3, scale ? stretched : unscaled, rop, pf::BBO_AND);
    // Counts target pels, 45,793 unscaled and 480,000 stretched, so the rates of the two forms can
    // be compared.
    state.SetItemsProcessed(state.iterations() * (scale ? kW * kH : 253 * 181));
    pf::DestroyPS(source);
    pf::CloseDC(dc);
}
// Qt's own composition of source and destination, where it has the operation.
void Direct_BitBlt(benchmark::State& state) {
    Direct d;
    const uint32_t rop = uint32_t(state.range(0));
    const bool scale = state.range(1) != 0;
    // Stands for a plain copy; any operation without a case below keeps it.
    QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
    switch (rop) {
    case pf::ROP_NOTSRCCOPY:
        mode = QPainter::RasterOp_NotSource;
        break;
    case pf::ROP_SRCERASE:
        mode = QPainter::RasterOp_SourceAndNotDestination;
        break;
    case pf::ROP_DSTINVERT:
        mode = QPainter::RasterOp_NotDestination;
        break;
    case pf::ROP_PATINVERT:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case pf::ROP_SRCAND:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case pf::ROP_MERGEPAINT:
        mode = QPainter::RasterOp_NotSourceOrDestination;
        break;
    case pf::ROP_SRCPAINT:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    default:
        break;
    }
    d.painter.setCompositionMode(mode);
    const QImage& picture = Picture()->image;
    QImage texture(8, 8, QImage::Format_RGB32);
    texture.fill(0xFF00FF00u);
    QBrush pattern(texture);
    for (auto _ : state) {
        // This operation combines the target with the pattern and not with the picture, so it
        // fills with the brush. The top row is 600 - 390 = 210, as the layer's exclusive upper
        // edge is 390.
        if (rop == pf::ROP_PATINVERT)
            d.painter.fillRect(scale ? QRect(0, 0, kW, kH) : QRect(273, 210, 253, 181), pattern);
        else if (scale)
            d.painter.drawImage(QRect(0, 0, kW, kH), picture);
        else
            d.painter.drawImage(QPoint(273, 210), picture);
    }
    state.SetItemsProcessed(state.iterations() * (scale ? kW * kH : 253 * 181));
}

// Eight operations unscaled and two of them stretched make ten variants for each side. The
// argument names appear in the results, as in rop:204/scale:0 for 0xCC.
void RopArgs(benchmark::internal::Benchmark* b) {
    for (int rop : {0x33, 0x44, 0x55, 0x5A, 0x88, 0xBB, 0xCC, 0xEE})
        b->Args({rop, 0});
    for (int rop : {0xCC, 0x5A})
        b->Args({rop, 1});
    b->ArgNames({"rop", "scale"});
}

} // namespace

// Registration happens during static initialisation, before main, and sets the running order. Each
// layer benchmark stands next to its Qt counterpart so that the two run close together and print
// side by side.
BENCHMARK(Layer_Chords);
BENCHMARK(Direct_Chords);
BENCHMARK(Layer_ShortLine);
BENCHMARK(Direct_ShortLine);
BENCHMARK(Layer_PolyLine);
BENCHMARK(Direct_PolyLine);
BENCHMARK(Layer_PolySpline);
BENCHMARK(Direct_PolySpline);
BENCHMARK(Layer_PolyFillet);
BENCHMARK(Direct_PolyFillet);
BENCHMARK(Layer_Area);
BENCHMARK(Direct_Area);
BENCHMARK(Layer_RoundedBox);
BENCHMARK(Direct_RoundedBox);
BENCHMARK(Layer_FillRect);
BENCHMARK(Direct_FillRect);
BENCHMARK(Layer_Text);
BENCHMARK(Direct_Text);
BENCHMARK(Layer_BitBlt)->Apply(RopArgs);
BENCHMARK(Direct_BitBlt)->Apply(RopArgs);

int main(int argc, char** argv) {
    // Both must come before the first window, bitmap or font; the shared bitmaps are created
    // lazily for this reason.
    if (!pf::InitializeApplication(argc, argv) || !pf::CreateMsgQueue())
        return 1;
    pf::RegisterClass(
        "benchWindow",
        [](pf::HWND w, uint32_t m, pf::MParam a, pf::MParam b) { return pf::DefWindowProc(w, m, a, b); }, 0);
    pf::HWND frame = pf::CreateStdWindow(pf::DesktopWindow(), 0, pf::FCF_BORDER, "benchWindow", "", 0,
                                         nullptr, 1, &benchClient);
    // Two pels more than the canvas each way, to leave room for the border round the client.
    pf::SetWindowPos(frame, pf::HWND_TOP, 0, 0, kW + 2, kH + 2, pf::SWP_SIZE | pf::SWP_MOVE | pf::SWP_SHOW);
    // Takes its own options out of argc and argv, after the application has seen them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pf::DestroyWindow(frame);
    pf::DestroyMsgQueue();
    pf::TerminateApplication();
    return 0;
}
namespace {
// The same chords on a window's presentation space: the image lock, the size check and the
// repaint request of every call come on top.
void Layer_WindowChords(benchmark::State& state) {
    pf::HPS ps = pf::GetPS(benchClient);
    auto pts = Ellipse();
    pf::SetColor(ps, pf::CLR_RED);
    for (auto _ : state)
        for (int i = 0; i < 29; ++i)
            for (int j = i + 1; j < 30; ++j) {
                pf::Move(ps, pts[i]);
                pf::Line(ps, pts[j]);
            }
    state.SetItemsProcessed(state.iterations() * 435);
    pf::ReleasePS(ps);
    // Runs after the timed loop, so the events the drawing left waiting are handled outside the
    // measurement.
    pf::ProcessPendingEvents();
}
// The short line once more, but on a private image, with a plain pen and ready Qt coordinates. Set
// against Direct_ShortLine, it shows what the shared canvas, the special pen and the flip cost.
void Direct_ShortLineOwnImage(benchmark::State& state) {
    QImage image(kW, kH, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Declared after the image so that it is destroyed first; a painter must not outlive what it
    // paints on.
    QPainter painter(&image);
    painter.setPen(QColor(255, 0, 0));
    int y = 0;
    for (auto _ : state) {
        painter.drawLine(QPoint(100, 10 + y), QPoint(130, 35 + y));
        y = (y + 1) % 500;
    }
}
} // namespace
BENCHMARK(Direct_ShortLineOwnImage);
BENCHMARK(Layer_WindowChords);
