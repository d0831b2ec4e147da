// A 16-colour picture drawn pel by pel and written as a 4-bit BMP file: what the build-time
// generators of the program's own pictures draw with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace picture16 {

// The sixteen standard colours, red, green, blue.
inline constexpr uint8_t kPalette[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};
// The values are indexes into kPalette, so their order must follow its rows: Brown is 6, and row 6
// is 170, 85, 0. All of them fit the four bits that EncodeBmp gives a pel.
enum Colour : uint8_t {
    Black,
    Blue,
    Green,
    Cyan,
    Red,
    Magenta,
    Brown,
    LightGray,
    DarkGray,
    LightBlue,
    LightGreen,
    LightCyan,
    LightRed,
    LightMagenta,
    Yellow,
    White
};

// The drawing methods all end in Set, which drops pels outside the picture, so shapes may run over
// the edges. px holds one colour per byte and is indexed by w, so w and h must not change without
// it.
struct Picture {
    int w, h;
    std::vector<uint8_t> px; // row 0 at the top
    Picture(int width, int height, uint8_t fill) : w(width), h(height), px(size_t(width) * height, fill) {}
    void Set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[size_t(y) * w + x] = c;
    }
    // Both corners belong to the box: Box(0, 90, 176, 97, c) fills 8 rows of 177 pels. A corner
    // pair in reverse order draws nothing.
    void Box(int x0, int y0, int x1, int y1, uint8_t c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                Set(x, y, c);
    }
    // The loops reach one pel beyond the circle because int() cuts towards zero; the distance test
    // then decides.
    void Disc(double cx, double cy, double r, uint8_t c) {
        for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
            for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    Set(x, y, c);
    }
    void Ring(double cx, double cy, double r, double width, uint8_t c) {
        for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
            for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x) {
                double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                if (d <= r && d >= r - width)
                    Set(x, y, c);
            }
    }
    // Stamps discs at most half a pel apart, which makes the ends round and lets them reach width
    // / 2 past the end points. A length of 10 gives 21 steps and 22 discs.
    void Line(double x0, double y0, double x1, double y1, double width, uint8_t c) {
        double len = std::hypot(x1 - x0, y1 - y0);
        // The added 1 keeps steps above zero, so a line of no length draws one disc instead of
        // dividing by zero.
        int steps = int(len * 2) + 1;
        for (int i = 0; i <= steps; ++i) {
            double t = double(i) / steps;
            Disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, c);
        }
    }
    // Fill a polygon by the even-odd rule.
    void Polygon(const std::vector<std::pair<double, double>>& pts, uint8_t c) {
        for (int y = 0; y < h; ++y) {
            // The scan line runs through the middle of the pel row.
            double sy = y + 0.5;
            std::vector<double> xs;
            for (size_t i = 0; i < pts.size(); ++i) {
                auto [ax, ay] = pts[i];
                auto [bx, by] = pts[(i + 1) % pts.size()];
                // One end of an edge counts and the other does not, so a corner lying on the scan
                // line is not counted twice where the outline passes through it. Level edges never
                // match, which also keeps by - ay from being zero below.
                if ((ay <= sy && by > sy) || (by <= sy && ay > sy))
                    xs.push_back(ax + (sy - ay) / (by - ay) * (bx - ax));
            }
            std::sort(xs.begin(), xs.end());
            // Sorted crossings pair up as entry and exit. A pel is filled when its middle lies
            // between them: crossings 2.2 and 5.7 fill pels 2 to 5.
            for (size_t i = 0; i + 1 < xs.size(); i += 2)
                for (int x = int(std::ceil(xs[i] - 0.5)); x <= int(std::floor(xs[i + 1] - 0.5)); ++x)
                    Set(x, y, c);
        }
    }
    // Fill the triangle by the sign of its edge functions.
    void Triangle(double x0, double y0, double x1, double y1, double x2, double y2, uint8_t c) {
        // The cross product tells by its sign on which side of the line from a to b the point q
        // lies; zero is on the line.
        auto edge = [](double ax, double ay, double bx, double by, double qx, double qy) {
            return (bx - ax) * (qy - ay) - (by - ay) * (qx - ax);
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double e0 = edge(x0, y0, x1, y1, x, y), e1 = edge(x1, y1, x2, y2, x, y),
                       e2 = edge(x2, y2, x0, y0, x, y);
                // Accepting both signs makes the order of the corners irrelevant, and pels on an
                // edge count as inside.
                if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
                    Set(x, y, c);
            }
    }
};

// BMP fields are stored low byte first; writing them by shifts gives the same file on any host.
inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// EncodeBmp: a 4-bit BMP file of the picture (rows bottom up, each padded to four bytes).
inline std::vector<uint8_t> EncodeBmp(const Picture& p) {
    // Two pels share a byte: a width of 177 needs 89 bytes, padded to 92.
    const uint32_t rowBytes = uint32_t((p.w + 1) / 2 + 3) / 4 * 4;
    // The pels start after the file header, the info header and the palette, at byte 118.
    const uint32_t offset = 14 + 40 + 16 * 4;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + rowBytes * uint32_t(p.h));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, uint32_t(p.w));
    // A positive height declares the rows bottom up, so the row loop below has to count down.
    Put32(out, uint32_t(p.h));
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0);
    Put32(out, rowBytes * uint32_t(p.h));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 16);
    Put32(out, 16);
    // Palette entries are stored blue, green, red and a zero byte, the reverse of kPalette's
    // order.
    for (const auto& c : kPalette) {
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
        out.push_back(0);
    }
    for (int y = p.h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rowBytes, 0);
        for (int x = 0; x < p.w; ++x) {
            uint8_t c = p.px[size_t(y) * p.w + x] & 15;
            // The left pel of a pair takes the high four bits. The mask above keeps a colour from
            // spilling into its neighbour.
            row[size_t(x / 2)] |= (x % 2) ? c : uint8_t(c << 4);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// WriteFile: the bytes into path; false (with a line on standard error) when that fails.
inline bool WriteFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first so that the file is closed even after a short write; it also reports
    // errors that appear only when buffered bytes are flushed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "error writing %s\n", path.c_str());
    return ok;
}

inline bool WriteBmp(const Picture& p, const std::string& path) {
    std::vector<uint8_t> bmp = EncodeBmp(p);
    return WriteFile(path, bmp.data(), bmp.size());
}

} // namespace picture16
