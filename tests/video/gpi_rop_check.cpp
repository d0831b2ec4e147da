// Raster operations of BitBlt computed on pels, against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/gpi.h"

namespace {

using pf::Point;

// A memory space with a bitmap of the given pels (bottom row first).
struct MemorySpace {
    pf::HDC dc = pf::OpenMemoryDC();
    pf::HPS ps = pf::CreatePS(dc, 0, 0, pf::PU_PELS | pf::GPIT_MICRO | pf::GPIA_ASSOC);
    pf::HBITMAP bitmap = nullptr;
    MemorySpace(int cx, int cy, const std::vector<uint32_t>& pels) {
        bitmap = pf::CreateBitmap(cx, cy, pels.data());
        EXPECT_TRUE(pf::SetBitmap(ps, bitmap));
    }
    ~MemorySpace() {
        pf::DestroyPS(ps);
        pf::CloseDC(dc);
        pf::DeleteBitmap(bitmap);
    }
    uint32_t Pel(int x, int y) { return uint32_t(pf::QueryPel(ps, Point{x, y})); }
};

// Source pels S, destination pels D; the pattern is PATSYM_HALFTONE in red (0xFF0000) on
// blue (0x0000FF): set where x + y is even.
const uint32_t kS[4] = {0x00FF00, 0x123456, 0xFFFFFF, 0x000000};
const uint32_t kD[4] = {0xF0F0F0, 0x0F0F0F, 0x808080, 0xFFFFFF};
uint32_t PatternAt(int x, int y) {
    return ((x + y) & 1) == 0 ? 0xFF0000 : 0x0000FF;
}

struct RopCase {
    uint32_t rop;
    const char* name;
    uint32_t (*expected)(uint32_t p, uint32_t s, uint32_t d);
};
const RopCase kRops[] = {
    {pf::ROP_NOTSRCCOPY, "NOTSRCCOPY", [](uint32_t, uint32_t s, uint32_t) { return ~s & 0xFFFFFFu; }},
    {pf::ROP_SRCERASE, "SRCERASE", [](uint32_t, uint32_t s, uint32_t d) { return s & ~d & 0xFFFFFFu; }},
    {pf::ROP_DSTINVERT, "DSTINVERT", [](uint32_t, uint32_t, uint32_t d) { return ~d & 0xFFFFFFu; }},
    {pf::ROP_PATINVERT, "PATINVERT", [](uint32_t p, uint32_t, uint32_t d) { return (p ^ d) & 0xFFFFFFu; }},
    {pf::ROP_SRCAND, "SRCAND", [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
    {pf::ROP_MERGEPAINT, "MERGEPAINT", [](uint32_t, uint32_t s, uint32_t d) { return (~s | d) & 0xFFFFFFu; }},
    {pf::ROP_SRCCOPY, "SRCCOPY", [](uint32_t, uint32_t s, uint32_t) { return s; }},
    {pf::ROP_SRCPAINT, "SRCPAINT", [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
};

// The eight operations of the bitmap tests, each pel of a 2 x 2 block against a formula of
// its own, and the first pels also against literal values.
TEST(RasterOps, EightOperationsOnPels) {
    for (const RopCase& c : kRops) {
        MemorySpace source(2, 2, {kS[0], kS[1], kS[2], kS[3]});
        MemorySpace target(2, 2, {kD[0], kD[1], kD[2], kD[3]});
        pf::SetColor(target.ps, pf::CLR_RED);
        pf::SetBackColor(target.ps, pf::CLR_BLUE);
        pf::SetPattern(target.ps, pf::PATSYM_HALFTONE);
        const Point points[3] = {{0, 0}, {2, 2}, {0, 0}};
        ASSERT_TRUE(pf::BitBlt(target.ps, source.ps, 3, points, c.rop, pf::BBO_AND)) << c.name;
        for (int i = 0; i < 4; ++i) {
            int x = i % 2, y = i / 2;
            EXPECT_EQ(target.Pel(x, y), c.expected(PatternAt(x, y), kS[i], kD[i]))
                << c.name << " pel (" << x << ", " << y << ")";
        }
    }
}

// Literal values worked out by hand for the pel (1, 0): S 0x123456, D 0x0F0F0F, P blue.
TEST(RasterOps, HandComputedValues) {
    struct Row {
        uint32_t rop;
        uint32_t value;
    } rows[] = {
        {0x33, 0xEDCBA9}, {0x44, 0x103050}, {0x55, 0xF0F0F0}, {0x5A, 0x0F0FF0}, {0x88, 0x020406},
        {0xBB, 0xEFCFAF}, {0xCC, 0x123456}, {0xEE, 0x1F3F5F}, {0xF0, 0x0000FF}, {0x00, 0x000000},
        {0xFF, 0xFFFFFF}, {0x66, 0x1D3B59}, {0xC0, 0x000056}, {0x1E, 0x1F3FA0}, // no fast path: the bits of
                                                                                // the operation
    };
    for (const Row& row : rows) {
        MemorySpace source(2, 2, {kS[0], kS[1], kS[2], kS[3]});
        MemorySpace target(2, 2, {kD[0], kD[1], kD[2], kD[3]});
        pf::SetColor(target.ps, pf::CLR_RED);
        pf::SetBackColor(target.ps, pf::CLR_BLUE);
        pf::SetPattern(target.ps, pf::PATSYM_HALFTONE);
        const Point points[3] = {{0, 0}, {2, 2}, {0, 0}};
        ASSERT_TRUE(pf::BitBlt(target.ps, source.ps, 3, points, row.rop, pf::BBO_AND));
        char label[32];
        std::snprintf(label, sizeof label, "rop 0x%02X", row.rop);
        EXPECT_EQ(target.Pel(1, 0), row.value) << label;
    }
}

// The pattern operand follows the target's pattern, colour and background colour, aligned to
// the target's origin whatever the rectangle.
TEST(RasterOps, PatternOperandOfPatInvert) {
    MemorySpace target(16, 8, std::vector<uint32_t>(16 * 8, 0x000000));
    pf::SetColor(target.ps, pf::CLR_YELLOW);   // 0xFFFF00
    pf::SetBackColor(target.ps, pf::CLR_BLUE); // 0x0000FF
    pf::SetPattern(target.ps, pf::PATSYM_VERT);
    const Point points[3] = {{3, 1}, {13, 7}, {0, 0}};
    ASSERT_TRUE(pf::BitBlt(target.ps, nullptr, 3, points, pf::ROP_PATINVERT, pf::BBO_AND));
    const uint8_t* rows = pf::PatternRows(pf::PATSYM_VERT);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= 3 && x < 13 && y >= 1 && y < 7;
            uint32_t want = !inside ? 0x000000 : ((rows[y & 7] >> (x & 7)) & 1) ? 0xFFFF00 : 0x0000FF;
            EXPECT_EQ(target.Pel(x, y), want) << "pel (" << x << ", " << y << ")";
        }
}

// Clipping: a target rectangle that starts at negative coordinates copies only what falls in.
TEST(RasterOps, NegativeTargetIsClipped) {
    std::vector<uint32_t> pels(4 * 4);
    for (int i = 0; i < 16; ++i)
        pels[i] = 0x010101u * uint32_t(i + 1);
    MemorySpace source(4, 4, pels);
    MemorySpace target(3, 3, std::vector<uint32_t>(9, 0xFFFFFF));
    const Point points[3] = {{-2, -1}, {2, 3}, {0, 0}};
    ASSERT_TRUE(pf::BitBlt(target.ps, source.ps, 3, points, pf::ROP_SRCCOPY, pf::BBO_AND));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            bool inside = x < 2 && y < 3;
            uint32_t want = inside ? pels[size_t(y + 1) * 4 + size_t(x + 2)] : 0xFFFFFF;
            EXPECT_EQ(target.Pel(x, y), want) << "pel (" << x << ", " << y << ")";
        }
}

// Stretching doubles each source pel; compressing takes the pel under each target centre.
TEST(RasterOps, StretchAndCompress) {
    MemorySpace source(2, 2, {0x111111, 0x222222, 0x333333, 0x444444});
    MemorySpace target(4, 4, std::vector<uint32_t>(16, 0));
    const Point up[4] = {{0, 0}, {4, 4}, {0, 0}, {2, 2}};
    ASSERT_TRUE(pf::BitBlt(target.ps, source.ps, 4, up, pf::ROP_SRCCOPY, pf::BBO_AND));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(target.Pel(x, y), 0x111111u * uint32_t(1 + x / 2 + 2 * (y / 2))) << x << "," << y;
    MemorySpace small(1, 1, {0});
    const Point down[4] = {{0, 0}, {1, 1}, {0, 0}, {4, 4}};
    ASSERT_TRUE(pf::BitBlt(small.ps, target.ps, 4, down, pf::ROP_SRCCOPY, pf::BBO_AND));
    EXPECT_EQ(small.Pel(0, 0), 0x444444u); // the centre of 4 x 4 is pel (2, 2)
}

// Stretched and compressed copies of every operation of source and destination, a few with the
// pattern, and a mirrored copy: each target pel takes the source pel under its centre and the
// operation's bits, and pels outside the target rectangle, or without a source pel for an
// operation that has one, stay as they were.
TEST(RasterOps, StretchedOperationsOnEveryPel) {
    struct Shape {
        const char* name;
        int sourceCx, sourceCy;
        Point points[4];
    } shapes[] = {
        {"stretched", 7, 5, {{1, 2}, {14, 13}, {0, 0}, {7, 5}}},
        {"compressed", 23, 19, {{0, 1}, {16, 14}, {0, 0}, {23, 19}}},
        {"from a part", 9, 8, {{2, 0}, {15, 12}, {2, 1}, {7, 7}}},
        {"mirrored", 6, 5, {{3, 3}, {13, 11}, {6, 5}, {0, 0}}},
        {"partly outside the source", 5, 4, {{0, 0}, {16, 14}, {-2, 1}, {6, 5}}},
    };
    const uint32_t rops[] = {0x33, 0x44, 0x88, 0xBB, 0xCC, 0xEE, 0x66, 0x11,
                             0x22, 0x77, 0x99, 0xDD, 0x5A, 0xC0, 0x1E};
    constexpr int kCx = 16, kCy = 14;
    for (const Shape& shape : shapes) {
        std::vector<uint32_t> sourcePels(size_t(shape.sourceCx * shape.sourceCy)), targetPels(kCx * kCy);
        for (size_t i = 0; i < sourcePels.size(); ++i)
            sourcePels[i] = uint32_t(i * 2654435761u) & 0xFFFFFFu;
        for (size_t i = 0; i < targetPels.size(); ++i)
            targetPels[i] = uint32_t(i * 40503u + 12345u) & 0xFFFFFFu;
        // The source pel under the centre of target pel t of the extent [t0, t1) from [s0, s1).
        auto under = [](int t, int t0, int t1, int s0, int s1) {
            return s0 + int(std::floor((t - t0 + 0.5) * (s1 - s0) / double(t1 - t0)));
        };
        const Point* pt = shape.points;
        for (uint32_t rop : rops) {
            const bool usesSource = ((rop >> 2) & 0x33) != (rop & 0x33);
            MemorySpace source(shape.sourceCx, shape.sourceCy, sourcePels);
            MemorySpace target(kCx, kCy, targetPels);
            pf::SetColor(target.ps, pf::CLR_RED);
            pf::SetBackColor(target.ps, pf::CLR_BLUE);
            pf::SetPattern(target.ps, pf::PATSYM_HALFTONE);
            ASSERT_TRUE(pf::BitBlt(target.ps, source.ps, 4, shape.points, rop, pf::BBO_AND));
            int wrong = 0;
            for (int y = 0; y < kCy; ++y)
                for (int x = 0; x < kCx; ++x) {
                    uint32_t d = targetPels[size_t(y * kCx + x)], want = d;
                    int sx = under(x, pt[0].x, pt[1].x, pt[2].x, pt[3].x);
                    int sy = under(y, pt[0].y, pt[1].y, pt[2].y, pt[3].y);
                    bool inside = x >= pt[0].x && x < pt[1].x && y >= pt[0].y && y < pt[1].y;
                    bool hasSource = sx >= 0 && sx < shape.sourceCx && sy >= 0 && sy < shape.sourceCy;
                    if (inside && (hasSource || !usesSource)) {
                        uint32_t p = PatternAt(x, y),
                                 s = hasSource ? sourcePels[size_t(sy * shape.sourceCx + sx)] : 0;
                        want = 0;
                        for (int bit = 0; bit < 24; ++bit) {
                            int index =
                                int((p >> bit) & 1) << 2 | int((s >> bit) & 1) << 1 | int((d >> bit) & 1);
                            want |= ((rop >> index) & 1u) << bit;
                        }
                    }
                    uint32_t got = target.Pel(x, y);
                    if (got != want && ++wrong <= 3)
                        ADD_FAILURE() << shape.name << std::hex << " rop 0x" << rop << " pel (" << std::dec
                                      << x << ", " << y << "): 0x" << std::hex << got << ", want 0x" << want;
                }
            EXPECT_EQ(wrong, 0) << shape.name << " rop 0x" << std::hex << rop;
        }
    }
}

// Failures are reported: no source for a source operation, wrong point counts, dead spaces.
TEST(RasterOps, FailuresAreReported) {
    MemorySpace target(2, 2, {0, 0, 0, 0});
    const Point points[4] = {{0, 0}, {2, 2}, {0, 0}, {2, 2}};
    EXPECT_FALSE(pf::BitBlt(target.ps, nullptr, 3, points, pf::ROP_SRCCOPY, pf::BBO_AND));
    EXPECT_FALSE(pf::BitBlt(target.ps, target.ps, 2, points, pf::ROP_SRCCOPY, pf::BBO_AND));
    EXPECT_TRUE(pf::BitBlt(target.ps, nullptr, 3, points, pf::ROP_DSTINVERT, pf::BBO_AND));
    EXPECT_EQ(target.Pel(0, 0), 0xFFFFFFu);
    pf::HDC dc = pf::OpenMemoryDC();
    pf::HPS empty = pf::CreatePS(dc, 0, 0, 0);
    EXPECT_FALSE(pf::BitBlt(empty, target.ps, 3, points, pf::ROP_SRCCOPY, pf::BBO_AND)); // no bitmap
    pf::DestroyPS(empty);
    EXPECT_FALSE(pf::BitBlt(empty, target.ps, 3, points, pf::ROP_SRCCOPY, pf::BBO_AND)); // destroyed
    pf::CloseDC(dc);
}

} // namespace
