// Drawing calls of the layer on memory and recording presentation spaces: where pels land,
// what curves pass through, area filling, text, bitmaps, metafiles, failures and recording.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "tests/video/video_fixture.h"
#include "platform/gpi.h"

namespace {

using pf::Point;

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

struct Space {
    pf::DrawRecorder recorder;
    pf::HPS ps;
    Space(int cx, int cy) : ps(pf::CreateRecordingPS(cx, cy, &recorder)) {}
    ~Space() { pf::DestroyPS(ps); }
    uint32_t Pel(int x, int y) { return uint32_t(pf::QueryPel(ps, Point{x, y})); }
    std::string Dump() {
        std::string out;
        for (int y = 79; y >= 0; y -= 2) {
            for (int x = 0; x < 80; ++x)
                out += Pel(x, y) == kWhite ? '.' : '#';
            out += '\n';
        }
        return out;
    }
    // Whether any pel within one of (x, y) is not white.
    bool Near(int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (pf::QueryPel(ps, Point{x + dx, y + dy}) >= 0 && Pel(x + dx, y + dy) != kWhite)
                    return true;
        return false;
    }
};

// The origin is the lower left; FillRect leaves out the right and top edges; lines draw both
// end pels; boxes include both corners and keep the current position.
TEST(Drawing, PelsLandWhereApplicationCoordinatesSay) {
    Space s(8, 8);
    ASSERT_TRUE(pf::FillRect(s.ps, pf::Rect{0, 0, 2, 1}, pf::CLR_RED));
    EXPECT_EQ(s.Pel(0, 0), kRed);
    EXPECT_EQ(s.Pel(1, 0), kRed);
    EXPECT_EQ(s.Pel(2, 0), kWhite);
    EXPECT_EQ(s.Pel(0, 1), kWhite);

    ASSERT_TRUE(pf::SetColor(s.ps, pf::CLR_BLUE));
    ASSERT_TRUE(pf::Move(s.ps, Point{1, 3}));
    ASSERT_TRUE(pf::Line(s.ps, Point{5, 3}));
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(s.Pel(x, 3), x >= 1 && x <= 5 ? kBlue : kWhite) << "line pel " << x;
    Point current;
    ASSERT_TRUE(pf::QueryCurrentPosition(s.ps, &current));
    EXPECT_EQ(current.x, 5);

    Space b(10, 10);
    pf::SetColor(b.ps, pf::CLR_RED);
    pf::SetCurrentPosition(b.ps, Point{2, 2});
    ASSERT_TRUE(pf::Box(b.ps, pf::DRO_FILL, Point{5, 4}, 0, 0));
    EXPECT_EQ(b.Pel(2, 2), kRed);
    EXPECT_EQ(b.Pel(5, 4), kRed);
    EXPECT_EQ(b.Pel(6, 4), kWhite);
    EXPECT_EQ(b.Pel(5, 5), kWhite);
    EXPECT_EQ(b.Pel(1, 2), kWhite);
    ASSERT_TRUE(pf::QueryCurrentPosition(b.ps, &current));
    EXPECT_EQ(current.x, 2);
    EXPECT_EQ(current.y, 2);
}

// Rounded corners leave the corner pels out and fill the middle.
TEST(Drawing, RoundedBoxCorners) {
    Space s(40, 20);
    pf::SetColor(s.ps, pf::CLR_RED);
    pf::SetCurrentPosition(s.ps, Point{0, 0});
    ASSERT_TRUE(pf::Box(s.ps, pf::DRO_FILL, Point{30, 13}, 14, 14));
    EXPECT_EQ(s.Pel(0, 0), kWhite);
    EXPECT_EQ(s.Pel(30, 13), kWhite);
    EXPECT_EQ(s.Pel(15, 7), kRed);
    EXPECT_EQ(s.Pel(15, 0), kRed);
    EXPECT_EQ(s.Pel(0, 7), kRed);
}

// A fillet touches the middle of the inner joining lines and stays off the corners; a spline
// passes through its curve's middle; both end at their last point.
TEST(Drawing, CurvesPassWhereTheyShould) {
    Space s(120, 120);
    pf::SetColor(s.ps, pf::CLR_BLACK);
    pf::Move(s.ps, Point{5, 5});
    const Point fillet[3] = {{5, 105}, {105, 105}, {105, 5}};
    ASSERT_TRUE(pf::PolyFillet(s.ps, 3, fillet));
    EXPECT_TRUE(s.Near(55, 105)); // middle of the joining line (5,105)-(105,105)
    EXPECT_FALSE(s.Near(5, 105)); // the corners are cut
    EXPECT_FALSE(s.Near(105, 105));
    EXPECT_TRUE(s.Near(5, 5));
    EXPECT_TRUE(s.Near(105, 5));
    Point current;
    pf::QueryCurrentPosition(s.ps, &current);
    EXPECT_EQ(current.x, 105);
    EXPECT_EQ(current.y, 5);

    Space c(80, 80);
    pf::Move(c.ps, Point{0, 0});
    const Point spline[5] = {{0, 60}, {60, 60}, {60, 0}, {70, 70}, {75, 75}}; // two left over
    ASSERT_TRUE(pf::PolySpline(c.ps, 5, spline));
    EXPECT_TRUE(c.Near(30, 45)); // the curve's middle: (0 + 3*0 + 3*60 + 60) / 8, (3*60 + 3*60) / 8
    EXPECT_FALSE(c.Near(0, 60)) << c.Dump(); // control points are not on the curve
    pf::QueryCurrentPosition(c.ps, &current);
    EXPECT_EQ(current.x, 60);
    EXPECT_FALSE(c.Near(72, 72)); // the leftover points draw nothing

    Space one(20, 20);
    pf::Move(one.ps, Point{2, 2});
    const Point single[1] = {{15, 2}};
    ASSERT_TRUE(pf::PolyFillet(one.ps, 1, single)); // one point: a straight line
    EXPECT_NE(one.Pel(8, 2), kWhite);
}

// Alternate filling leaves a region covered twice empty; the boundary is drawn in the line
// colour; the pattern shows colour where set and background elsewhere, aligned to the origin.
TEST(Drawing, AreasFillAlternatelyWithPattern) {
    Space s(40, 40);
    pf::SetColor(s.ps, pf::CLR_RED);
    pf::SetBackColor(s.ps, pf::CLR_BLUE);
    pf::SetPattern(s.ps, pf::PATSYM_HALFTONE);
    ASSERT_TRUE(pf::BeginArea(s.ps, pf::BA_BOUNDARY | pf::BA_ALTERNATE));
    pf::Move(s.ps, Point{2, 2});
    const Point outer[4] = {{32, 2}, {32, 32}, {2, 32}, {2, 2}};
    ASSERT_TRUE(pf::PolyLine(s.ps, 4, outer));
    pf::Move(s.ps, Point{12, 12});
    const Point inner[3] = {{22, 12}, {22, 22}, {12, 22}}; // left open: EndArea closes it
    ASSERT_TRUE(pf::PolyLine(s.ps, 3, inner));
    EXPECT_EQ(s.Pel(6, 6), kWhite) << "nothing is drawn before EndArea";
    ASSERT_TRUE(pf::EndArea(s.ps));
    const uint8_t* rows = pf::PatternRows(pf::PATSYM_HALFTONE);
    for (int y = 5; y < 9; ++y)
        for (int x = 5; x < 9; ++x)
            EXPECT_EQ(s.Pel(x, y), ((rows[y & 7] >> (x & 7)) & 1) ? kRed : kBlue) << x << "," << y;
    EXPECT_EQ(s.Pel(17, 17), kWhite); // inside both figures
    EXPECT_EQ(s.Pel(36, 36), kWhite); // outside
    EXPECT_EQ(s.Pel(2, 20), kRed);    // the boundary
    EXPECT_FALSE(pf::EndArea(s.ps));  // no area open any more
}

// Text: metrics of the space's font, pels drawn above the base line, position moved on.
TEST(Drawing, TextWithFontMetrics) {
    Space s(200, 40);
    pf::FontMetrics metrics;
    ASSERT_TRUE(pf::QueryFontMetrics(s.ps, &metrics));
    EXPECT_GT(metrics.emHeight, 8);
    EXPECT_GE(metrics.emHeight, metrics.maxAscender);
    pf::SetColor(s.ps, pf::CLR_BLACK);
    ASSERT_TRUE(pf::CharStringAt(s.ps, Point{5, 10}, 4, "HHHHHHHH"));
    int above = 0, below = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if (s.Pel(x, y) != kWhite)
                ++(y >= 10 ? above : below);
    EXPECT_GT(above, 20);
    EXPECT_EQ(below, 0); // capitals sit on the base line
    Point current;
    pf::QueryCurrentPosition(s.ps, &current);
    EXPECT_GT(current.x, 5 + 3 * metrics.averageCharWidth / 2);
    EXPECT_LT(current.x, 5 + 4 * metrics.maxCharIncrement + 1);
    auto records = s.recorder.Take();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].text, "HHHH"); // only the characters asked for
}

// Bitmap 264 of the program's resources: 253 x 181, 16 colours; it draws through a memory space.
TEST(Bitmaps, ResourceBitmapAndSelection) {
    pf::HDC dc = pf::OpenMemoryDC();
    pf::HPS ps = pf::CreatePS(dc, 0, 0, pf::PU_PELS | pf::GPIT_MICRO | pf::GPIA_ASSOC);
    pf::HBITMAP bitmap = pf::LoadBitmap(ps, 264, 0, 0);
    ASSERT_NE(bitmap, nullptr);
    pf::BitmapInfo info;
    ASSERT_TRUE(pf::QueryBitmapParameters(bitmap, &info));
    EXPECT_EQ(info.cx, 253);
    EXPECT_EQ(info.cy, 181);
    EXPECT_EQ(info.bitCount, 4);
    EXPECT_EQ(pf::QueryPel(ps, Point{0, 0}), -1); // nothing selected yet
    ASSERT_TRUE(pf::SetBitmap(ps, bitmap));
    EXPECT_NE(pf::QueryPel(ps, Point{0, 0}), -1);
    EXPECT_EQ(pf::QueryPel(ps, Point{253, 0}), -1);
    EXPECT_EQ(pf::LoadBitmap(ps, 9999, 0, 0), nullptr);
    EXPECT_TRUE(pf::DeleteBitmap(bitmap)); // deselects it first
    EXPECT_EQ(pf::QueryPel(ps, Point{0, 0}), -1);
    EXPECT_FALSE(pf::CloseDC(dc)) << "its space still exists";
    EXPECT_TRUE(pf::DestroyPS(ps));
    EXPECT_FALSE(pf::DestroyPS(ps));
    EXPECT_TRUE(pf::CloseDC(dc));
}

// Metafiles: our SVG pictures load, play over the space and describe themselves; a missing or
// broken file does not load.
TEST(Metafiles, LoadPlayDelete) {
    pf::HMF metafile = pf::LoadMetaFile(kvideo::PictureDir() + "/X$$$KS01.met");
    ASSERT_NE(metafile, nullptr);
    Space s(64, 48);
    int32_t segments = 0;
    char description[250] = {};
    const int32_t options[8] = {0, 0, 0, 3, 2, 0, 3, 0};
    ASSERT_TRUE(pf::PlayMetaFile(s.ps, metafile, 8, options, &segments, sizeof description, description));
    EXPECT_GT(segments, 10);
    EXPECT_STREQ(description, "Kestrelon circles and boxes");
    int coloured = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            coloured += s.Pel(x, y) != kWhite;
    EXPECT_GT(coloured, 200);
    char tiny[8];
    ASSERT_TRUE(pf::PlayMetaFile(s.ps, metafile, 8, options, nullptr, sizeof tiny, tiny));
    EXPECT_STREQ(tiny, "Kestrel"); // cut to fit
    EXPECT_TRUE(pf::DeleteMetaFile(metafile));

    EXPECT_EQ(pf::LoadMetaFile(kvideo::PictureDir() + "/no such picture.met"), nullptr);
    std::string broken = testing::TempDir() + "/broken." + std::to_string(getpid()) + ".met";
    std::ofstream(broken) << "this is no picture";
    EXPECT_EQ(pf::LoadMetaFile(broken), nullptr);
    std::remove(broken.c_str());
    for (const char* name :
         {"/X$$$KS02.met", "/X$$$KS03.met", "/X$$$KS04.met", "/X$$$KS05.met", "/x$$$ks03.met"}) {
        pf::HMF other = pf::LoadMetaFile(kvideo::PictureDir() + name);
        EXPECT_NE(other, nullptr) << name;
        pf::DeleteMetaFile(other);
    }
}

// Every call reports failure on a space that is not there, and the recorder keeps each call
// with its arguments and outcome.
TEST(Recording, CallsArgumentsAndFailures) {
    const Point p{1, 1};
    EXPECT_FALSE(pf::SetColor(nullptr, pf::CLR_RED));
    EXPECT_FALSE(pf::Line(nullptr, p));
    EXPECT_FALSE(pf::PolyLine(nullptr, 1, &p));
    EXPECT_FALSE(pf::Box(nullptr, pf::DRO_FILL, p, 0, 0));
    EXPECT_FALSE(pf::CharStringAt(nullptr, p, 1, "x"));
    EXPECT_FALSE(pf::FillRect(nullptr, pf::Rect{0, 0, 1, 1}, pf::CLR_RED));
    EXPECT_FALSE(pf::ReleasePS(nullptr));
    EXPECT_EQ(pf::GetPS(nullptr), nullptr);

    Space s(20, 20);
    pf::Move(s.ps, Point{1, 2});
    pf::Line(s.ps, Point{3, 4});
    EXPECT_FALSE(pf::SetPattern(s.ps, 99));
    EXPECT_FALSE(pf::PolyLine(s.ps, 0, &p));
    const Point three[3] = {{5, 5}, {6, 6}, {7, 7}};
    pf::PolySpline(s.ps, 3, three);
    EXPECT_FALSE(pf::ReleasePS(s.ps)) << "a memory space is destroyed, not released";
    auto records = s.recorder.Take();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].call, pf::DrawCall::Move);
    EXPECT_EQ(records[0].points[0].y, 2);
    EXPECT_EQ(records[1].call, pf::DrawCall::Line);
    EXPECT_EQ(records[1].points[0].x, 3);
    EXPECT_EQ(records[2].call, pf::DrawCall::SetPattern);
    EXPECT_FALSE(records[2].ok);
    EXPECT_EQ(records[2].args[0], 99);
    EXPECT_FALSE(records[3].ok);
    EXPECT_EQ(records[4].call, pf::DrawCall::PolySpline);
    EXPECT_EQ(records[4].points.size(), 3u);
    EXPECT_FALSE(records[4].window);
    EXPECT_TRUE(s.recorder.records.empty());
}

} // namespace
