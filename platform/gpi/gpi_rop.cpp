// Bit-block transfer: BitBlt with any raster operation of pattern, source and destination,
// unscaled or stretched, computed on the pels of the images; stretched copies of the operations
// that Qt's raster engine has are combined by it.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/gpi/gpi_internal.h"
#include "platform/win/win_internal.h"

namespace pf {
namespace {

constexpr uint32_t kColourBits = 0x00FFFFFFu;
constexpr uint32_t kOpaque = 0xFF000000u;

// The raster operations, one per function object: p, s, d are whole pels.
struct NotSrcCopy {
    uint32_t operator()(uint32_t, uint32_t s, uint32_t) const { return ~s; }
};
struct SrcErase {
    uint32_t operator()(uint32_t, uint32_t s, uint32_t d) const { return s & ~d; }
};
struct DstInvert {
    uint32_t operator()(uint32_t, uint32_t, uint32_t d) const { return ~d; }
};
struct PatInvert {
    uint32_t operator()(uint32_t p, uint32_t, uint32_t d) const { return p ^ d; }
};
struct SrcAnd {
    uint32_t operator()(uint32_t, uint32_t s, uint32_t d) const { return s & d; }
};
struct MergePaint {
    uint32_t operator()(uint32_t, uint32_t s, uint32_t d) const { return ~s | d; }
};
struct SrcCopy {
    uint32_t operator()(uint32_t, uint32_t s, uint32_t) const { return s; }
};
struct SrcPaint {
    uint32_t operator()(uint32_t, uint32_t s, uint32_t d) const { return s | d; }
};
struct PatCopy {
    uint32_t operator()(uint32_t p, uint32_t, uint32_t) const { return p; }
};
struct SrcInvert {
    uint32_t operator()(uint32_t, uint32_t s, uint32_t d) const { return s ^ d; }
};
// Any other operation: the sum of the minterms its bits select.
struct AnyRop {
    uint32_t rop;
    uint32_t operator()(uint32_t p, uint32_t s, uint32_t d) const {
        uint32_t r = 0;
        for (uint32_t i = 0; i < 8; ++i)
            if ((rop >> i) & 1)
                r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        return r;
    }
};

struct Transfer {
    uint32_t* target;       // the target's first pel
    qsizetype targetStride; // pels per row
    int targetHeight;
    const uint32_t* source = nullptr;
    qsizetype sourceStride = 0;
    int sourceHeight = 0;
    uint32_t pattern[8][8]; // [app y & 7][app x & 7]
    // Target columns and rows (application coordinates) and the source pel of each.
    int x0, x1, y0, y1;       // target, clipped; x1, y1 exclusive
    std::vector<int> sourceX; // per target column from x0; -1: no source pel
    std::vector<int> sourceY; // per target row from y0
};

template <typename Op> void Run(const Transfer& t, Op op) {
    for (int y = t.y0; y < t.y1; ++y) {
        int sy = t.sourceY[size_t(y - t.y0)];
        if (sy < 0)
            continue;
        uint32_t* dst = t.target + qsizetype(t.targetHeight - 1 - y) * t.targetStride;
        const uint32_t* src =
            t.source ? t.source + qsizetype(t.sourceHeight - 1 - sy) * t.sourceStride : nullptr;
        const uint32_t* pat = t.pattern[y & 7];
        if (src) {
            const int* sx = t.sourceX.data() - t.x0;
            for (int x = t.x0; x < t.x1; ++x)
                if (sx[x] >= 0)
                    dst[x] = (op(pat[x & 7], src[sx[x]], dst[x]) & kColourBits) | kOpaque;
        } else {
            for (int x = t.x0; x < t.x1; ++x)
                dst[x] = (op(pat[x & 7], 0, dst[x]) & kColourBits) | kOpaque;
        }
    }
}

// The unscaled copy, where source columns follow target columns one to one.
template <typename Op> void RunUnscaled(const Transfer& t, int dx, Op op) {
    for (int y = t.y0; y < t.y1; ++y) {
        int sy = t.sourceY[size_t(y - t.y0)];
        if (sy < 0)
            continue;
        uint32_t* dst = t.target + qsizetype(t.targetHeight - 1 - y) * t.targetStride;
        const uint32_t* src = t.source + qsizetype(t.sourceHeight - 1 - sy) * t.sourceStride + dx;
        const uint32_t* pat = t.pattern[y & 7];
        for (int x = t.x0; x < t.x1; ++x)
            dst[x] = (op(pat[x & 7], src[x], dst[x]) & kColourBits) | kOpaque;
    }
}

// The plain copy: whole rows (the pels of both images are opaque already).
void CopyRows(const Transfer& t, int dx) {
    for (int y = t.y0; y < t.y1; ++y) {
        int sy = t.sourceY[size_t(y - t.y0)];
        if (sy < 0)
            continue;
        uint32_t* dst = t.target + qsizetype(t.targetHeight - 1 - y) * t.targetStride;
        const uint32_t* src = t.source + qsizetype(t.sourceHeight - 1 - sy) * t.sourceStride + dx;
        std::memcpy(dst + t.x0, src + t.x0, size_t(t.x1 - t.x0) * sizeof(uint32_t));
    }
}

template <typename Op> void Dispatch(const Transfer& t, bool unscaled, int dx, Op op) {
    if constexpr (std::is_same_v<Op, SrcCopy>) {
        if (unscaled && t.source) {
            CopyRows(t, dx);
            return;
        }
    }
    if (unscaled && t.source)
        RunUnscaled(t, dx, op);
    else
        Run(t, op);
}

// The composition mode of Qt's raster engine that combines source and destination as the
// operation does, for the operations of source and destination alone.
bool QtMode(uint32_t rop, QPainter::CompositionMode* mode) {
    switch (rop) {
    case ROP_SRCCOPY:
        *mode = QPainter::CompositionMode_Source;
        return true;
    case ROP_NOTSRCCOPY:
        *mode = QPainter::RasterOp_NotSource;
        return true;
    case ROP_SRCAND:
        *mode = QPainter::RasterOp_SourceAndDestination;
        return true;
    case ROP_SRCPAINT:
        *mode = QPainter::RasterOp_SourceOrDestination;
        return true;
    case ROP_SRCINVERT:
        *mode = QPainter::RasterOp_SourceXorDestination;
        return true;
    case ROP_SRCERASE:
        *mode = QPainter::RasterOp_SourceAndNotDestination;
        return true;
    case ROP_MERGEPAINT:
        *mode = QPainter::RasterOp_NotSourceOrDestination;
        return true;
    case ROP_NOTSRCERASE:
        *mode = QPainter::RasterOp_NotSourceAndNotDestination;
        return true;
    case 0x22: // ~s & d
        *mode = QPainter::RasterOp_NotSourceAndDestination;
        return true;
    case 0x77: // ~(s & d)
        *mode = QPainter::RasterOp_NotSourceOrNotDestination;
        return true;
    case 0x99: // ~(s ^ d)
        *mode = QPainter::RasterOp_NotSourceXorDestination;
        return true;
    case 0xDD: // s | ~d
        *mode = QPainter::RasterOp_SourceOrNotDestination;
        return true;
    default:
        return false;
    }
}

// A stretched copy by Qt's raster engine: band by band, the source pels under the target pels'
// centres are gathered into a picture of the band's size, which Qt then combines with the
// target unscaled (Qt's own stretching picks its pels with a fixed-point step that is off by
// one pel at some columns). Every target pel must have a source pel.
void StretchBands(QPainter& painter, const Transfer& t, QPainter::CompositionMode mode) {
    constexpr int kBandPels = 32768; // 128 KB of gathered pels per band
    const int width = t.x1 - t.x0, rows = t.y1 - t.y0;
    const int bandRows = std::clamp(kBandPels / width, 1, rows);
    thread_local std::vector<uint32_t> gathered;
    gathered.resize(size_t(width) * size_t(bandRows));
    QImage band(reinterpret_cast<uchar*>(gathered.data()), width, bandRows, qsizetype(width) * 4,
                QImage::Format_RGB32);
    const QPainter::CompositionMode before = painter.compositionMode();
    painter.setCompositionMode(mode);
    const int* sx = t.sourceX.data();
    // Qt's rows run from the top: application rows y1 - 1 down to y0.
    const int top = t.targetHeight - t.y1;
    for (int first = 0; first < rows; first += bandRows) {
        const int n = std::min(bandRows, rows - first);
        int previous = -1;
        for (int r = 0; r < n; ++r) {
            const int sy = t.sourceY[size_t(rows - 1 - (first + r))];
            uint32_t* out = gathered.data() + size_t(r) * size_t(width);
            if (sy == previous) {
                std::memcpy(out, out - width, size_t(width) * sizeof(uint32_t));
                continue;
            }
            previous = sy;
            const uint32_t* src = t.source + qsizetype(t.sourceHeight - 1 - sy) * t.sourceStride;
            for (int x = 0; x < width; ++x)
                out[x] = src[sx[x]];
        }
        painter.drawImage(QPoint(t.x0, top + first), band, QRect(0, 0, width, n));
    }
    painter.setCompositionMode(before);
}

bool UsesSource(uint32_t rop) {
    return ((rop >> 2) & 0x33) != (rop & 0x33);
}

// The map from target pels [t0, t1) to source pels [s0, s1), stretched or compressed, each target
// pel taking the source pel under its centre; -1 outside the source's extent 0..limit-1.
std::vector<int> MapAxis(int t0, int t1, int s0, int s1, int from, int to, int limit) {
    std::vector<int> map(size_t(std::max(0, to - from)), -1);
    long long tw = t1 - t0, sw = s1 - s0;
    for (int t = from; t < to; ++t) {
        long long s = s0 + ((2LL * (t - t0) + 1) * sw) / (2 * tw);
        if (sw < 0)
            s = s0 + ((2LL * (t - t0) + 1) * sw - (2 * tw - 1)) / (2 * tw);
        if (s >= 0 && s < limit)
            map[size_t(t - from)] = int(s);
    }
    return map;
}

} // namespace

// BitBlt: combine pattern, source and destination pels into the target.
bool BitBlt(HPS target, HPS source, int32_t count, const Point* points, uint32_t rop, uint32_t options) {
    bool ok = false;
    rop &= 0xFF;
    (void)options;
    if (ValidPS(target) && points && (count == 3 || count == 4) && (!UsesSource(rop) || ValidPS(source))) {
        // A window's picture as the source is copied first, so that no two image locks are held.
        QImage sourceCopy;
        const QImage* sourceImage = nullptr;
        if (UsesSource(rop)) {
            if (source->window) {
                Drawing s(source);
                if (s.ok() && source->target)
                    sourceCopy = source->target->copy();
                sourceImage = sourceCopy.isNull() ? nullptr : &sourceCopy;
            } else {
                sourceImage = TargetImage(source);
                if (source == target && sourceImage) {
                    sourceCopy = sourceImage->copy();
                    sourceImage = &sourceCopy;
                }
            }
        }
        Drawing d(target);
        // Both pictures are 32-bit opaque pels (the layer's bitmaps and windows' images are).
        if (d.ok() && target->target && target->target->depth() == 32 && (!UsesSource(rop) || sourceImage) &&
            (!sourceImage || sourceImage->depth() == 32)) {
            QImage* image = target->target;
            int tx0 = std::min(points[0].x, points[1].x), tx1 = std::max(points[0].x, points[1].x);
            int ty0 = std::min(points[0].y, points[1].y), ty1 = std::max(points[0].y, points[1].y);
            int sx0 = points[2].x, sy0 = points[2].y;
            int sx1 = count == 4 ? points[3].x : sx0 + (tx1 - tx0);
            int sy1 = count == 4 ? points[3].y : sy0 + (ty1 - ty0);
            Transfer t;
            t.target = reinterpret_cast<uint32_t*>(const_cast<uchar*>(image->constBits()));
            t.targetStride = image->bytesPerLine() / 4;
            t.targetHeight = image->height();
            t.x0 = std::max(tx0, 0);
            t.x1 = std::min(tx1, image->width());
            t.y0 = std::max(ty0, 0);
            t.y1 = std::min(ty1, image->height());
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    t.pattern[y][x] = PatternPel(target, x, y);
            ok = true;
            if (t.x0 < t.x1 && t.y0 < t.y1 && tx1 > tx0 && ty1 > ty0) {
                int sourceWidth = 1 << 30, sourceHeight = 1 << 30;
                if (sourceImage) {
                    t.source = reinterpret_cast<const uint32_t*>(sourceImage->constBits());
                    t.sourceStride = sourceImage->bytesPerLine() / 4;
                    t.sourceHeight = sourceImage->height();
                    sourceWidth = sourceImage->width();
                    sourceHeight = sourceImage->height();
                }
                bool unscaled = count == 3 || (sx1 - sx0 == tx1 - tx0 && sy1 - sy0 == ty1 - ty0);
                int dx = sx0 - tx0;
                if (unscaled && sourceImage) {
                    // Clip the columns to the source as well, so the inner loop needs no test.
                    t.x0 = std::max(t.x0, -dx);
                    t.x1 = std::min(t.x1, sourceWidth - dx);
                    t.sourceX.clear();
                } else {
                    t.sourceX = MapAxis(tx0, tx1, sx0, sx1, t.x0, t.x1, sourceWidth);
                }
                if (sourceImage)
                    t.sourceY = MapAxis(ty0, ty1, sy0, sy1, t.y0, t.y1, sourceHeight);
                else
                    t.sourceY.assign(size_t(t.y1 - t.y0), 0);
                QPainter::CompositionMode mode;
                QPainter& painter = d.painter();
                if (t.x0 < t.x1 && !unscaled && sourceImage && QtMode(rop, &mode) &&
                    painter.deviceTransform().type() == QTransform::TxNone &&
                    image->devicePixelRatio() == 1.0 &&
                    std::find(t.sourceX.begin(), t.sourceX.end(), -1) == t.sourceX.end() &&
                    std::find(t.sourceY.begin(), t.sourceY.end(), -1) == t.sourceY.end()) {
                    StretchBands(painter, t, mode);
                } else if (t.x0 < t.x1) {
                    switch (rop) {
                    case ROP_NOTSRCCOPY:
                        Dispatch(t, unscaled, dx, NotSrcCopy{});
                        break;
                    case ROP_SRCERASE:
                        Dispatch(t, unscaled, dx, SrcErase{});
                        break;
                    case ROP_DSTINVERT:
                        Dispatch(t, unscaled, dx, DstInvert{});
                        break;
                    case ROP_PATINVERT:
                        Dispatch(t, unscaled, dx, PatInvert{});
                        break;
                    case ROP_SRCAND:
                        Dispatch(t, unscaled, dx, SrcAnd{});
                        break;
                    case ROP_MERGEPAINT:
                        Dispatch(t, unscaled, dx, MergePaint{});
                        break;
                    case ROP_SRCCOPY:
                        Dispatch(t, unscaled, dx, SrcCopy{});
                        break;
                    case ROP_SRCPAINT:
                        Dispatch(t, unscaled, dx, SrcPaint{});
                        break;
                    case ROP_PATCOPY:
                        Dispatch(t, unscaled, dx, PatCopy{});
                        break;
                    case ROP_SRCINVERT:
                        Dispatch(t, unscaled, dx, SrcInvert{});
                        break;
                    default:
                        Dispatch(t, unscaled, dx, AnyRop{rop});
                        break;
                    }
                }
            }
        }
    }
    if (ValidPS(target) && target->recorder) {
        std::vector<Point> pts(points && count > 0 ? points : nullptr,
                               points && count > 0 ? points + count : nullptr);
        DrawRecord record{DrawCall::BitBlt,
                          target->serial,
                          target->window != nullptr,
                          pts,
                          {count, int32_t(rop), int32_t(options)},
                          {},
                          ok};
        std::lock_guard<std::mutex> guard(target->recorder->lock);
        target->recorder->records.push_back(std::move(record));
    }
    return ok;
}

} // namespace pf
