// Presentation spaces: of windows (GetPS, BeginPaint), of memory device contexts (CreatePS),
// recording ones, and the painter set-up that every drawing call shares; FillRect.
//
// Spaces are kept in a pool: a released space is marked dead and reused, so a stale handle is
// refused instead of touching freed memory, and the many short-lived spaces of an animation
// cost no allocation.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/gpi/gpi_internal.h"
#include "platform/win/win_internal.h"

namespace pf {
namespace {

std::mutex poolLock;
// Dead spaces for reuse (poolLock). The pool lives as long as the process and is never torn down,
// so a thread still drawing while the program ends never meets a destroyed pool.
std::vector<HPS>& FreeSpaces() {
    static auto* spaces = new std::vector<HPS>;
    return *spaces;
}
std::atomic<uint32_t> nextSerial{1};
std::atomic<DrawRecorder*> installedRecorder{nullptr};
std::atomic<bool> drawTiming{false};
std::atomic<int64_t> drawNs{0};

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The font every space starts with.
QFont DefaultFont() {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(14);
    return font;
}

// Take a space from the pool (or a new one) with default attributes.
HPS NewSpace() {
    HPS ps = nullptr;
    {
        std::lock_guard<std::mutex> guard(poolLock);
        if (!FreeSpaces().empty()) {
            ps = FreeSpaces().back();
            FreeSpaces().pop_back();
        }
    }
    if (!ps)
        ps = new PresentationSpace;
    ps->serial = nextSerial.fetch_add(1);
    ps->window = nullptr;
    ps->dc = nullptr;
    ps->bitmap = nullptr;
    ps->ownBitmap = nullptr;
    ps->recorder = installedRecorder.load();
    ps->target = nullptr;
    ps->boundCx = ps->boundCy = -1;
    ps->height = 0;
    ps->lineColor = ps->areaColor = ps->charColor = CLR_DEFAULT;
    ps->backColor = CLR_BACKGROUND;
    ps->lineWidth = LINEWIDTH_NORMAL;
    ps->pattern = PATSYM_DEFAULT;
    ps->penDirty = ps->brushDirty = true;
    ps->current = Point{};
    ps->textPending = false;
    ps->pendingText.clear();
    ps->inArea = false;
    ps->areaOptions = 0;
    ps->areaPath = QPainterPath();
    static const QFont font = DefaultFont();
    ps->font = font;
    ps->magic = kLiveSpace;
    return ps;
}

// Return a space to the pool.
void FreeSpace(HPS ps) {
    EndPainter(ps);
    ps->magic = 0;
    ps->recorder = nullptr;
    std::lock_guard<std::mutex> guard(poolLock);
    FreeSpaces().push_back(ps);
}

} // namespace

bool ValidPS(HPS ps) {
    return ps && ps->magic == kLiveSpace;
}

void EndPainter(HPS ps) {
    if (!ps->painter.isActive())
        return;
    if (ps->window) {
        std::lock_guard<std::mutex> guard(BackingImageMutex(ps->window));
        ps->painter.end();
    } else {
        ps->painter.end();
    }
    ps->target = nullptr;
    ps->boundCx = ps->boundCy = -1;
}

QImage* TargetImage(HPS ps) {
    if (!ValidPS(ps))
        return nullptr;
    if (ps->window)
        return ps->target;
    return ps->bitmap ? &ps->bitmap->image : nullptr;
}

Drawing::Drawing(HPS ps) : ps_(ps) {
    if (drawTiming.load(std::memory_order_relaxed))
        startNs_ = NowNs();
    if (!ValidPS(ps))
        return;
    QImage* image = nullptr;
    if (ps->window) {
        Window* w = Live(ps->window);
        if (!w)
            return;
        int cx, cy;
        {
            std::lock_guard<std::mutex> guard(TreeLock());
            cx = w->pos.cx;
            cy = w->pos.cy;
        }
        if (!ps->painter.isActive() || cx != ps->boundCx || cy != ps->boundCy) {
            EndPainter(ps);
            image = BackingImage(ps->window);
            if (!image)
                return;
            std::lock_guard<std::mutex> guard(BackingImageMutex(ps->window));
            if (!ps->painter.begin(image))
                return;
            ps->target = image;
            ps->boundCx = cx;
            ps->boundCy = cy;
            ps->height = image->height();
            ps->penDirty = ps->brushDirty = true;
            ps->painter.setFont(ps->font);
        }
        lock_ = std::unique_lock<std::mutex>(BackingImageMutex(ps->window));
    } else {
        if (!ps->bitmap)
            return;
        image = &ps->bitmap->image;
        if (!ps->painter.isActive() || ps->target != image) {
            EndPainter(ps);
            if (!ps->painter.begin(image))
                return;
            ps->target = image;
            ps->height = image->height();
            ps->penDirty = ps->brushDirty = true;
            ps->painter.setFont(ps->font);
        }
    }
    ok_ = true;
}

Drawing::~Drawing() {
    if (lock_.owns_lock())
        lock_.unlock();
    if (ok_ && ps_->window)
        ScheduleRepaint(ps_->window);
    if (startNs_ >= 0)
        drawNs.fetch_add(NowNs() - startNs_, std::memory_order_relaxed);
}

void SetDrawTiming(bool on) {
    drawNs.store(0);
    drawTiming.store(on);
}

double DrawSeconds() {
    return double(drawNs.load()) / 1e9;
}

void Drawing::UseLinePen() {
    if (!ps_->penDirty)
        return;
    QPen pen(Rgb(ps_->lineColor));
    pen.setWidth(ps_->lineWidth <= 1 ? 0 : ps_->lineWidth);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    ps_->painter.setPen(pen);
    ps_->painter.setBrush(Qt::NoBrush);
    ps_->penDirty = false;
}

// Qt's rasterizer is several times slower for lines that rise to the right than for others;
// one-pel lines are therefore set pel by pel here (Bresenham), the same for every direction.
bool Drawing::Segment(QPoint a, QPoint b) {
    constexpr int kLimit = 1 << 15;
    QImage* image = ps_->target;
    if (ps_->lineWidth > 1 || !image || image->depth() != 32 || std::abs(a.x()) > kLimit ||
        std::abs(a.y()) > kLimit || std::abs(b.x()) > kLimit || std::abs(b.y()) > kLimit)
        return false;
    auto* bits = reinterpret_cast<uint32_t*>(const_cast<uchar*>(image->constBits()));
    const qsizetype stride = image->bytesPerLine() / 4;
    const unsigned w = unsigned(image->width()), h = unsigned(image->height());
    const uint32_t colour =
        0xFF000000u | ColorToRgb(ps_->lineColor == CLR_DEFAULT ? CLR_BLACK : ps_->lineColor);
    int x0 = a.x(), y0 = a.y();
    const int x1 = b.x(), y1 = b.y();
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        if (unsigned(x0) < w && unsigned(y0) < h)
            bits[qsizetype(y0) * stride + x0] = colour;
        if (x0 == x1 && y0 == y1)
            break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    return true;
}

void Drawing::Stroke(const QPainterPath& path) {
    if (ps_->lineWidth <= 1 && ps_->target && ps_->target->depth() == 32) {
        const QList<QPolygonF> polygons = path.toSubpathPolygons();
        bool fast = true;
        for (const QPolygonF& polygon : polygons)
            for (qsizetype i = 1; i < polygon.size() && fast; ++i)
                fast = Segment(polygon[i - 1].toPoint(), polygon[i].toPoint());
        if (fast)
            return;
    }
    UseLinePen();
    ps_->painter.drawPath(path);
}

void Drawing::UseNoPen() {
    ps_->painter.setPen(Qt::NoPen);
    ps_->penDirty = true;
}

// GetPS: a space drawing into the window's backing image.
HPS GetPS(HWND window) {
    if (!BackingImage(window))
        return nullptr;
    HPS ps = NewSpace();
    ps->window = window;
    Record(ps, DrawCall::GetPS, true);
    return ps;
}

// ReleasePS: end a window's space.
bool ReleasePS(HPS ps) {
    if (!ValidPS(ps) || !ps->window)
        return false;
    Record(ps, DrawCall::ReleasePS, true);
    FreeSpace(ps);
    return true;
}

// BeginPaint: the space of a WM_PAINT.
HPS BeginPaint(HWND window, Rect* update) {
    HPS ps = GetPS(window);
    if (ps && update) {
        QImage* image = BackingImage(window);
        *update = Rect{0, 0, image ? image->width() : 0, image ? image->height() : 0};
    }
    return ps;
}

bool EndPaint(HPS ps) {
    return ReleasePS(ps);
}

// FillRect: fill a rectangle with one colour.
bool FillRect(HPS ps, const Rect& rect, int32_t color) {
    bool ok = false;
    {
        Drawing d(ps);
        if (d.ok()) {
            int x0 = std::min(rect.xLeft, rect.xRight), x1 = std::max(rect.xLeft, rect.xRight);
            int y0 = std::min(rect.yBottom, rect.yTop), y1 = std::max(rect.yBottom, rect.yTop);
            if (x1 > x0 && y1 > y0)
                d.painter().fillRect(QRect(x0, ps->height - y1, x1 - x0, y1 - y0), Rgb(color));
            ok = true;
        }
    }
    Record(ps, DrawCall::FillRect, ok, {{rect.xLeft, rect.yBottom}, {rect.xRight, rect.yTop}}, {color});
    return ok;
}

// OpenMemoryDC: a memory device context.
HDC OpenMemoryDC() {
    return new DeviceContext;
}

// CloseDC: close a memory device context (its space must be destroyed first).
bool CloseDC(HDC dc) {
    if (!dc || dc->ps)
        return false;
    delete dc;
    return true;
}

// CreatePS: a space for a memory device context.
HPS CreatePS(HDC dc, int32_t width, int32_t height, uint32_t options) {
    (void)width;
    (void)height;
    (void)options;
    if (!dc || dc->ps)
        return nullptr;
    HPS ps = NewSpace();
    ps->dc = dc;
    dc->ps = ps;
    return ps;
}

// DestroyPS: end a memory or recording space; a selected bitmap is deselected.
bool DestroyPS(HPS ps) {
    if (!ValidPS(ps) || ps->window)
        return false;
    EndPainter(ps);
    if (ps->bitmap)
        ps->bitmap->selectedInto = nullptr;
    ps->bitmap = nullptr;
    if (ps->dc)
        ps->dc->ps = nullptr;
    HBITMAP own = ps->ownBitmap;
    FreeSpace(ps);
    if (own) {
        own->selectedInto = nullptr;
        delete own;
    }
    return true;
}

void SetDrawRecorder(DrawRecorder* recorder) {
    installedRecorder.store(recorder);
}

// CreateRecordingPS: a space over a white bitmap of its own that records its calls.
HPS CreateRecordingPS(int32_t cx, int32_t cy, DrawRecorder* recorder) {
    if (cx <= 0 || cy <= 0)
        return nullptr;
    HBITMAP bitmap = CreateBitmap(cx, cy);
    if (!bitmap)
        return nullptr;
    HPS ps = NewSpace();
    ps->recorder = recorder;
    ps->ownBitmap = bitmap;
    ps->bitmap = bitmap;
    bitmap->selectedInto = ps;
    return ps;
}

} // namespace pf
