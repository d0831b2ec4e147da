// Colours, pattern symbols and attributes: SetColor, SetBackColor, SetPattern, SetAttrs.
#include <array>

#include "platform/gpi/gpi_internal.h"

namespace pf {
namespace {

using Rows = std::array<uint8_t, 8>;

// The pattern symbols: 8 x 8 pels drawn by our own rules, row 0 at the bottom, bit 0 leftmost.
Rows MakePattern(int32_t symbol) {
    // An ordered-dither threshold matrix for the dot densities.
    static const int kOrder[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
    };
    Rows rows{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool set = false;
            switch (symbol) {
            case PATSYM_DENSE1:
            case PATSYM_DENSE2:
            case PATSYM_DENSE3:
            case PATSYM_DENSE4:
            case PATSYM_DENSE5:
            case PATSYM_DENSE6:
            case PATSYM_DENSE7:
            case PATSYM_DENSE8:
                // The matrix holds 0 to 63 once each, so the limit is the number of pels set:
                // symbol value 2 gives 64 - 14 = 50, and each higher value sets seven fewer,
                // spread evenly.
                set = kOrder[y][x] < 64 - 7 * symbol;
                break;
            case PATSYM_VERT:
                set = (x & 3) == 0;
                break;
            case PATSYM_HORIZ:
                set = (y & 3) == 0;
                break;
            case PATSYM_DIAG1:
                // One pel per row, rising to the right because row 0 is the bottom. The mask also
                // wraps negative differences: x 0, y 1 gives -1 & 7 = 7.
                set = ((x - y) & 7) == 0;
                break;
            case PATSYM_DIAG2:
                // Two adjacent pels per row, moving two to the right for each row up, make a
                // flatter slope that still joins: row 0 sets x 0 and 1, row 1 sets x 2 and 3.
                set = ((x - 2 * y) & 7) < 2;
                break;
            case PATSYM_DIAG3:
                set = ((x + y) & 7) == 0;
                break;
            case PATSYM_DIAG4:
                set = ((x + 2 * y) & 7) < 2;
                break;
            case PATSYM_NOSHADE:
                set = false;
                break;
            case PATSYM_HALFTONE:
                set = ((x + y) & 1) == 0;
                break;
            case PATSYM_HATCH:
                set = (x & 3) == 0 || (y & 3) == 0;
                break;
            case PATSYM_DIAGHATCH:
                set = ((x - y) & 7) == 0 || ((x + y) & 7) == 0;
                break;
            default:
                set = true;
                break; // PATSYM_DEFAULT, PATSYM_SOLID and unknown symbols
            }
            if (set)
                rows[y] |= uint8_t(1u << x);
        }
    }
    return rows;
}

// The table is indexed by symbol value and built once, on the first call; C++ makes that
// initialisation thread-safe, and later calls only read it.
const std::array<Rows, kPatternCount>& Patterns() {
    static const std::array<Rows, kPatternCount> patterns = [] {
        std::array<Rows, kPatternCount> all{};
        for (int32_t s = 0; s < kPatternCount; ++s)
            all[s] = MakePattern(s);
        return all;
    }();
    return patterns;
}

// True when a plain colour brush will do. Out-of-range symbols count as solid here, in agreement
// with PatternRows.
bool Solid(int32_t symbol) {
    return symbol == PATSYM_DEFAULT || symbol == PATSYM_SOLID || symbol < 0 || symbol >= kPatternCount;
}

} // namespace

// Returns eight row bytes inside the static table, so the pointer stays valid and must not be
// freed.
const uint8_t* PatternRows(int32_t symbol) {
    if (symbol < 0 || symbol >= kPatternCount)
        symbol = PATSYM_SOLID;
    return Patterns()[symbol].data();
}

QColor Rgb(int32_t color) {
    if (color == CLR_DEFAULT)
        color = CLR_BLACK;
    return QColor(QRgb(ColorToRgb(color)));
}

// Works in application coordinates, so the rows need no flip here. Masking with 7 repeats the
// pattern in both directions, also below zero: x = -1 reads bit 7.
uint32_t PatternPel(HPS ps, int32_t x, int32_t y) {
    const uint8_t* rows = PatternRows(ps->pattern);
    bool set = (rows[y & 7] >> (x & 7)) & 1;
    return 0xFF000000u |
           ColorToRgb(set ? (ps->areaColor == CLR_DEFAULT ? CLR_BLACK : ps->areaColor) : ps->backColor);
}

// The brush is cached in the space and rebuilt only when brushDirty is set. A patterned brush
// depends on ps->height as well as on the symbol and both colours, so code that changes any of
// these must set the flag. The reference is to the cached member, whose content changes at the
// next rebuild.
const QBrush& PatternBrush(HPS ps) {
    if (!ps->brushDirty)
        return ps->areaBrush;
    if (Solid(ps->pattern)) {
        ps->areaBrush = QBrush(Rgb(ps->areaColor));
    } else {
        // Qt pel (qx, qy) takes texture pel (qx & 7, qy & 7); it must show the pattern at
        // application pel (qx, height - 1 - qy).
        QImage texture(8, 8, QImage::Format_RGB32);
        const uint8_t* rows = PatternRows(ps->pattern);
        QRgb fore = Rgb(ps->areaColor).rgb(), back = Rgb(ps->backColor).rgb();
        for (int ty = 0; ty < 8; ++ty) {
            // With height 100, texture row 0 takes pattern row 99 & 7 = 3 and row 4 takes 95 & 7 =
            // 7, which keeps the pattern fixed to the bottom edge.
            int row = (ps->height - 1 - ty) & 7;
            for (int tx = 0; tx < 8; ++tx)
                texture.setPixel(tx, ty, ((rows[row] >> tx) & 1) ? fore : back);
        }
        ps->areaBrush = QBrush(texture);
    }
    ps->brushDirty = false;
    return ps->areaBrush;
}

// SetColor: the colour of lines, areas and text.
bool SetColor(HPS ps, int32_t color) {
    bool ok = ValidPS(ps);
    if (ok) {
        // All three colours change together; SetAttrs can afterwards give lines a colour of their
        // own.
        ps->lineColor = ps->areaColor = ps->charColor = color;
        ps->penDirty = ps->brushDirty = true;
    }
    Record(ps, DrawCall::SetColor, ok, {}, {color});
    return ok;
}

// SetBackColor: the background colour of patterns.
bool SetBackColor(HPS ps, int32_t color) {
    bool ok = ValidPS(ps);
    if (ok) {
        ps->backColor = color;
        ps->brushDirty = true;
    }
    Record(ps, DrawCall::SetBackColor, ok, {}, {color});
    return ok;
}

// SetPattern: the area pattern symbol.
bool SetPattern(HPS ps, int32_t symbol) {
    // An out-of-range symbol is refused here and the old pattern stays, although the drawing
    // helpers would treat it as solid.
    bool ok = ValidPS(ps) && symbol >= 0 && symbol < kPatternCount;
    if (ok) {
        ps->pattern = symbol;
        ps->brushDirty = true;
    }
    Record(ps, DrawCall::SetPattern, ok, {}, {symbol});
    return ok;
}

// SetAttrs: line colour and width.
bool SetAttrs(HPS ps, uint32_t primitive, uint32_t mask, const LineBundle& bundle) {
    // A negative width fails the whole call, even when mask does not select the width.
    bool ok = ValidPS(ps) && primitive == PRIM_LINE && bundle.width >= 0;
    if (ok) {
        if (mask & LBB_COLOR)
            ps->lineColor = bundle.color;
        // Width 0 selects the normal width. Attributes outside mask keep their values.
        if (mask & LBB_WIDTH)
            ps->lineWidth = bundle.width == 0 ? LINEWIDTH_NORMAL : bundle.width;
        ps->penDirty = true;
    }
    // The recorder gets the bundle as passed, so a width of 0 is recorded as 0.
    Record(ps, DrawCall::SetAttrs, ok, {}, {int32_t(primitive), int32_t(mask), bundle.color, bundle.width});
    return ok;
}

} // namespace pf
