// Draws the video tests' own pictures at build time: bitmap 264 (253 x 181 pels, 16 colours,
// a BMP file compiled into the program) and the five metafiles "X$$$KS01.met" to
// "X$$$KS05.met" (SVG pictures) with the disk tests' copy "x$$$ks03.met", in the program's
// shared data directory.
//
// Usage: make_video_files PICTURE_DIR DATA_DIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "resources/picture16.h"

namespace {

using namespace picture16;

// Every shape in DrawBitmap is placed by fixed coordinates chosen for this size, so changing
// either number means moving the shapes as well.
constexpr int kWidth = 253, kHeight = 181;

// A kestrel over hills at dusk: sky bands, a sun, two hills, a field with rows and the bird.
Picture DrawBitmap() {
    // Shapes are painted back to front, each covering what lies beneath, so their order matters.
    // The initial LightCyan stays visible only in rows 110 to 119, between sky and field, where
    // neither a hill nor the sun covers it.
    Picture p(kWidth, kHeight, LightCyan);
    const uint8_t sky[] = {Blue, LightBlue, LightCyan, White, Yellow, LightRed};
    // Bands are 19 rows high: y = 40 gives 40 / 19 = 2, LightCyan. The last band starts at row 95
    // and is cut short at row 109, where the index is still 5.
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < kWidth; ++x)
            p.Set(x, y, sky[std::min(5, y / 19)]);
    p.Disc(190, 92, 26, Yellow);
    p.Disc(190, 92, 18, White);
    // The outer hill corners lie beyond the picture, at x = -40 and x = 320, so Triangle has to
    // accept such points. The bases reach down to y = 140, but the field drawn next covers them
    // from row 120.
    p.Triangle(-40, 140, 90, 60, 220, 140, Green);
    p.Triangle(100, 140, 200, 75, 320, 140, DarkGray);
    p.Triangle(160, 95, 200, 75, 240, 95, White);
    // Blocks 6 rows high and 40 columns wide alternate like a chessboard: at y = 126, x = 0 the
    // sum is 1, Brown; at y = 126, x = 40 it is 2, LightGreen.
    for (int y = 120; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            p.Set(x, y, ((y - 120) / 6 + x / 40) % 2 ? Brown : LightGreen);
    // The bird: body, wings spread, tail fanned, head with a dark eye stripe.
    p.Triangle(70, 40, 110, 30, 112, 42, Red);
    p.Triangle(108, 34, 150, 20, 116, 44, Magenta);
    p.Triangle(86, 40, 60, 14, 100, 36, Magenta);
    p.Triangle(70, 40, 48, 34, 50, 50, Brown);
    p.Disc(116, 36, 6, Red);
    p.Set(118, 35, Black);
    p.Set(119, 36, Black);
    p.Set(119, 37, Black);
    // A frame of the sixteen colours along the bottom.
    for (int c = 0; c < 16; ++c)
        for (int y = kHeight - 6; y < kHeight; ++y)
            for (int x = c * kWidth / 16; x < (c + 1) * kWidth / 16; ++x)
                p.Set(x, y, uint8_t(c));
    return p;
}

// Leaves the svg element open, so each picture must append the closing tag itself. The title goes
// in unescaped and must not contain characters special to XML, such as an ampersand or a less-than
// sign.
std::string Header(const char* title) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" baseProfile=\"tiny\" "
                       "width=\"640\" height=\"480\" viewBox=\"0 0 640 480\">\n<title>") +
           title + "</title>\n";
}

// Picture 1: overlapping circles and boxes in the sixteen colours.
std::string Metafile1() {
    std::string s = Header("Kestrelon circles and boxes");
    s += "<rect x=\"0\" y=\"0\" width=\"640\" height=\"480\" fill=\"#ffffff\"/>\n";
    // Two rows of eight, 80 units apart. For i = 9 the circle is centred at (120, 320) with radius
    // 30 and the box starts at (90, 240). Radii cycle through 30, 42 and 54, and those above 40
    // reach into the neighbouring column.
    for (int i = 0; i < 16; ++i) {
        // snprintf cuts off text that does not fit, which would leave a broken tag, so the buffer
        // must grow with the format.
        char buf[256];
        const uint8_t* c = kPalette[i];
        std::snprintf(buf, sizeof buf,
                      "<circle cx=\"%d\" cy=\"%d\" r=\"%d\" fill=\"#%02x%02x%02x\" stroke=\"#000000\" "
                      "stroke-width=\"2\"/>\n",
                      40 + (i % 8) * 80, 120 + (i / 8) * 200, 30 + (i % 3) * 12, c[0], c[1], c[2]);
        s += buf;
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%d\" y=\"%d\" width=\"60\" height=\"40\" fill=\"none\" "
                      "stroke=\"#%02x%02x%02x\" stroke-width=\"3\"/>\n",
                      10 + (i % 8) * 80, 200 + (i / 8) * 40, c[0], c[1], c[2]);
        s += buf;
    }
    return s + "</svg>\n";
}

// Picture 2: a kestrel in flight drawn with curves.
std::string Metafile2() {
    std::string s = Header("Kestrelon kestrel");
    s += "<rect x=\"0\" y=\"0\" width=\"640\" height=\"480\" fill=\"#aaddff\"/>\n"
         "<path d=\"M 120 260 C 200 120 300 140 330 230 C 360 140 470 110 560 240 C 470 210 400 230 350 270 "
         "L 380 380 L 320 340 L 260 380 L 300 270 C 250 230 180 220 120 260 Z\" fill=\"#aa5500\" "
         "stroke=\"#552200\" stroke-width=\"4\"/>\n"
         "<circle cx=\"330\" cy=\"230\" r=\"26\" fill=\"#aa5500\" stroke=\"#552200\" stroke-width=\"3\"/>\n"
         "<circle cx=\"338\" cy=\"224\" r=\"5\" fill=\"#000000\"/>\n"
         "<polygon points=\"352,232 372,240 352,246\" fill=\"#ffff55\"/>\n";
    // Two runs of six short strokes, each run climbing 12 units per stroke: i = 5 starts at (240,
    // 190), then i = 6 drops back to (258, 250).
    for (int i = 0; i < 12; ++i) {
        char buf[160];
        std::snprintf(
            buf, sizeof buf,
            "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#000000\" stroke-width=\"2\"/>\n",
            150 + i * 18, 250 - (i % 6) * 12, 165 + i * 18, 262 - (i % 6) * 12);
        s += buf;
    }
    return s + "</svg>\n";
}

// Picture 3: a bar chart with axes and labels.
std::string Metafile3() {
    std::string s = Header("Kestrelon results chart");
    s += "<rect x=\"0\" y=\"0\" width=\"640\" height=\"480\" fill=\"#ffffff\"/>\n"
         "<polyline points=\"60,40 60,420 600,420\" fill=\"none\" stroke=\"#000000\" stroke-width=\"3\"/>\n";
    const int heights[] = {120, 260, 190, 330, 80, 300, 240, 360};
    // SVG's y axis points down, so a bar's top is the baseline 420 minus its height. For i = 3,
    // height 330, the bar starts at (272, 90) and its label T4 at x = 282.
    for (int i = 0; i < 8; ++i) {
        // Palette entries 1 to 8 are used, leaving out entry 0.
        const uint8_t* c = kPalette[1 + i];
        char buf[256];
        std::snprintf(
            buf, sizeof buf,
            "<rect x=\"%d\" y=\"%d\" width=\"44\" height=\"%d\" fill=\"#%02x%02x%02x\" stroke=\"#000000\"/>\n"
            "<text x=\"%d\" y=\"445\" font-family=\"sans-serif\" font-size=\"16\" "
            "fill=\"#000000\">T%d</text>\n",
            80 + i * 64, 420 - heights[i], heights[i], c[0], c[1], c[2], 90 + i * 64, i + 1);
        s += buf;
    }
    s += "<text x=\"200\" y=\"30\" font-family=\"sans-serif\" font-size=\"22\" fill=\"#0000aa\">Kestrelon "
         "results</text>\n";
    return s + "</svg>\n";
}

// Picture 4: a fan of lines and a spiral.
std::string Metafile4() {
    std::string s = Header("Kestrelon line fan");
    s += "<rect x=\"0\" y=\"0\" width=\"640\" height=\"480\" fill=\"#000000\"/>\n";
    for (int i = 0; i <= 36; ++i) {
        double a = i * 3.14159265358979 / 36;
        const uint8_t* c = kPalette[1 + i % 15];
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "<line x1=\"320\" y1=\"470\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#%02x%02x%02x\" "
                      "stroke-width=\"2\"/>\n",
                      320 + 300 * std::cos(a), 470 - 300 * std::sin(a), c[0], c[1], c[2]);
        s += buf;
    }
    s += "<polyline fill=\"none\" stroke=\"#ffffff\" stroke-width=\"2\" points=\"";
    // The radius grows by 0.7 per point, from 2 to 141.3, so the spiral around (320, 200) stays
    // inside the view.
    for (int i = 0; i < 200; ++i) {
        double a = i * 0.15, r = 2 + i * 0.7;
        char buf[40];
        // The comma separates x from y, so the decimal sign must be a point. The program keeps the
        // default C locale, which ensures that.
        std::snprintf(buf, sizeof buf, "%.1f,%.1f ", 320 + r * std::cos(a), 200 + r * std::sin(a));
        s += buf;
    }
    s += "\"/>\n";
    return s + "</svg>\n";
}

// Picture 5: stars and polygons filled by the even-odd rule.
std::string Metafile5() {
    std::string s = Header("Kestrelon stars");
    s += "<rect x=\"0\" y=\"0\" width=\"640\" height=\"480\" fill=\"#000080\"/>\n";
    for (int k = 0; k < 12; ++k) {
        // Two rows of six stars with 5 to 8 points: k = 7 gives centre (164, 340), radius 58 and 8
        // points.
        double cx = 60 + (k % 6) * 104, cy = 120 + (k / 6) * 220, r = 40 + (k % 4) * 6;
        int points = 5 + k % 4;
        const uint8_t* c = kPalette[9 + k % 7];
        std::string pts;
        // Alternate outer and inner corners, so that stars of any number of points are closed.
        for (int i = 0; i < 2 * points; ++i) {
            // Corners are pi / points apart, and the quarter turn subtracted puts the first one
            // straight above the centre: for k = 0 that is (60.0, 80.0).
            double a = i * 3.14159265358979 / points - 3.14159265358979 / 2;
            double radius = (i % 2) ? r * 0.45 : r;
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.1f,%.1f ", cx + radius * std::cos(a),
                          cy + radius * std::sin(a));
            pts += buf;
        }
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "<polygon fill-rule=\"evenodd\" fill=\"#%02x%02x%02x\" stroke=\"#ffffff\" points=\"",
                      c[0], c[1], c[2]);
        s += buf + pts + "\"/>\n";
    }
    return s + "</svg>\n";
}

bool Write(const std::string& path, const void* data, size_t size) {
    return WriteFile(path, data, size);
}

// Writes exactly the characters of the string, without a terminating zero.
bool Write(const std::string& path, const std::string& text) {
    return Write(path, text.data(), text.size());
}

} // namespace

// Returns 2 for a wrong argument count, 1 if a write failed and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_video_files PICTURE_DIR DATA_DIR\n");
        return 2;
    }
    std::string pictures = argv[1], program = argv[2];
    std::vector<uint8_t> bmp = EncodeBmp(DrawBitmap());
    bool ok = Write(pictures + "/bitmap264.bmp", bmp.data(), bmp.size());
    const std::string metafiles[5] = {Metafile1(), Metafile2(), Metafile3(), Metafile4(), Metafile5()};
    for (int i = 0; i < 5; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/X$$$KS%02d.met", i + 1);
        // Write stands before ok so that the remaining files are still attempted after a failure;
        // with the operands swapped, the first failure would skip them.
        ok = Write(program + name, metafiles[i]) && ok;
    }
    // Index 2 is picture 3, so this name holds the same bytes as X$$$KS03.met. Where file names
    // ignore case, the two are one file and the second write changes nothing in it.
    ok = Write(program + "/x$$$ks03.met", metafiles[2]) && ok;
    ok = Write(pictures + "/video_files.stamp", std::string("done\n")) && ok;
    return ok ? 0 : 1;
}
