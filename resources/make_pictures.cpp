// Draws the program's own pictures (the product bitmaps 265 to 267 and the icon) as 16-colour
// BMP files; run at build time, its output is compiled into the program.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "resources/picture16.h"

namespace {
using namespace picture16;

// A 5 x 7 font of the capitals, digits and a few signs, one byte per row (bit 4 at the left).
struct Glyph {
    char ch;
    uint8_t rows[7];
};
const Glyph kFont[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'E', {31, 16, 16, 30, 16, 16, 31}},
    {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'N', {17, 25, 21, 19, 17, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'R', {30, 17, 17, 30, 20, 18, 17}}, {'S', {15, 16, 16, 14, 1, 1, 30}},
    {'T', {31, 4, 4, 4, 4, 4, 4}},       {'Y', {17, 17, 10, 4, 4, 4, 4}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'U', {17, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'D', {30, 17, 17, 17, 17, 17, 30}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'W', {17, 17, 17, 21, 21, 27, 17}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};

void Text(Picture& p, const char* text, int x, int y, int scale, uint8_t c, uint8_t shadow) {
    for (const char* s = text; *s; ++s) {
        for (const Glyph& g : kFont) {
            if (g.ch != *s)
                continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g.rows[row] & (16 >> col)) {
                        int px = x + col * scale, py = y + row * scale;
                        p.Box(px + 2, py + 2, px + scale + 1, py + scale + 1, shadow);
                        p.Box(px, py, px + scale - 1, py + scale - 1, c);
                    }
        }
        x += 6 * scale;
    }
}

// A kestrel in flight, wings spread, seen from below.
void Kestrel(Picture& p, double cx, double cy, double s) {
    auto P = [&](double x, double y) { return std::make_pair(cx + x * s, cy + y * s); };
    p.Polygon({P(0, -10), P(-6, -4), P(-46, -14), P(-60, -8), P(-40, 0), P(-8, 6), P(-4, 22), P(4, 22),
               P(8, 6), P(40, 0), P(60, -8), P(46, -14), P(6, -4)},
              Brown);
    p.Polygon({P(-4, 22), P(-9, 34), P(9, 34), P(4, 22)}, DarkGray);
    p.Disc(cx, cy - 12 * s, 5 * s, Brown);
    p.Polygon({P(-2, -17), P(0, -21), P(2, -17)}, Yellow);
    for (int i = 1; i <= 3; ++i) {
        p.Line(cx - (12 + 10 * i) * s, cy - 2 * s, cx - (10 + 10 * i) * s, cy - 8 * s, 1.5 * s, Black);
        p.Line(cx + (12 + 10 * i) * s, cy - 2 * s, cx + (10 + 10 * i) * s, cy - 8 * s, 1.5 * s, Black);
    }
}

// Bitmap 265: the kestrel over a banded evening sky.
Picture Bitmap265() {
    Picture p(177, 98, White);
    const uint8_t bands[] = {Blue, LightBlue, LightCyan, White};
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            double t = double(y) / p.h * 3.0 + ((x + y) % 2) * 0.5;
            p.Set(x, y, bands[std::min(3, int(t))]);
        }
    p.Disc(140, 24, 13, Yellow);
    Kestrel(p, 80, 52, 1.3);
    p.Box(0, 90, 176, 97, Green);
    return p;
}

// Bitmap 266: the product name.
Picture Bitmap266() {
    Picture p(428, 100, White);
    p.Box(0, 0, 427, 5, Blue);
    p.Box(0, 94, 427, 99, Blue);
    // Nine letters of 6 x 7 cells at 7 pixels a cell, centred.
    const int scale = 7, width = 9 * 6 * scale - scale;
    Text(p, "KESTRELON", (p.w - width) / 2, (p.h - 7 * scale) / 2, scale, Blue, LightGray);
    return p;
}

// Bitmap 267: a speed gauge with its needle near the top of the scale.
Picture Bitmap267() {
    Picture p(125, 60, White);
    double cx = 62, cy = 56;
    p.Ring(cx, cy, 52, 5, DarkGray);
    for (int i = 0; i <= 10; ++i) {
        double a = M_PI * (1.0 - i / 10.0);
        uint8_t c = i >= 8 ? Red : Black;
        p.Line(cx + 38 * std::cos(a), cy - 38 * std::sin(a), cx + 46 * std::cos(a), cy - 46 * std::sin(a), 2,
               c);
    }
    double a = M_PI * 0.18;
    p.Line(cx, cy, cx + 40 * std::cos(a), cy - 40 * std::sin(a), 3, Red);
    p.Disc(cx, cy, 5, Black);
    return p;
}

// The program icon: the kestrel on a blue disc.
Picture Icon() {
    Picture p(32, 32, White);
    p.Disc(15.5, 15.5, 15.5, LightBlue);
    Kestrel(p, 16, 15, 0.24);
    return p;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures OUTPUT-DIRECTORY\n");
        return 2;
    }
    std::string dir = argv[1];
    bool ok = WriteBmp(Bitmap265(), dir + "/bitmap265.bmp") &&
              WriteBmp(Bitmap266(), dir + "/bitmap266.bmp") &&
              WriteBmp(Bitmap267(), dir + "/bitmap267.bmp") && WriteBmp(Icon(), dir + "/icon256.bmp");
    if (!ok)
        std::fprintf(stderr, "make_pictures: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
