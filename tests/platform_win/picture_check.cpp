// Pictures: the layer's own BMP reader gives, pel for pel and colour for colour, what Qt's reader
// gives for the same file, refuses damaged files, and leaves other forms to Qt.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win_internal.h"

namespace {

// Builds BMP files in memory from a table of shapes and gives each to both pf::DecodeBmp and
// QImage, comparing size, palette length and colours. MakeBmp appends one row's headers, palette
// and pels through Put, and Bytes copies the result into a QByteArray. The second test spoils
// copies of one good file, partly at fixed byte positions, so it depends on the field order in
// MakeBmp.
struct BmpSpec {
    const char* name;
    int width, height; // a negative height stores the rows top down
    int bits;
    int colours;     // palette entries written (indexed pictures)
    bool coreHeader; // the oldest, 12-byte header with 3-byte palette entries
};

// Appends the low bytes of value, lowest first, as BMP stores its numbers: 118 in 4 bytes becomes
// 76 00 00 00 in hex. Higher bytes are dropped.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A file of the BMP format, laid out as the row says, whose pels are a pattern that uses every
// colour and every bit.
std::vector<uint8_t> MakeBmp(const BmpSpec& spec) {
    const int rows = spec.height < 0 ? -spec.height : spec.height;
    const bool indexed = spec.bits <= 8;
    const uint32_t entry = spec.coreHeader ? 3 : 4;
    const uint32_t header = spec.coreHeader ? 12 : 40;
    const uint32_t palette = indexed ? entry * static_cast<uint32_t>(spec.colours) : 0;
    // Rows are rounded up to whole 32-bit units: 5 pels of 24 bits are 120 bits, (120 + 31) / 32 =
    // 4 units, so 16 bytes with one of padding.
    const uint32_t stride = (static_cast<uint32_t>(spec.width) * spec.bits + 31) / 32 * 4;
    const uint32_t offset = 14 + header + palette;
    std::vector<uint8_t> out = {'B', 'M'};
    Put(out, offset + stride * rows, 4);
    Put(out, 0, 4);
    Put(out, offset, 4);
    Put(out, header, 4);
    // This header has no field for the palette length, so a row that uses it must write all the
    // entries its bits allow, 16 for 4 bits.
    if (spec.coreHeader) {
        Put(out, spec.width, 2);
        Put(out, static_cast<uint32_t>(spec.height), 2);
        Put(out, 1, 2);
        Put(out, spec.bits, 2);
    } else {
        Put(out, static_cast<uint32_t>(spec.width), 4);
        // A negative height goes out in two's complement, -4 as FC FF FF FF.
        Put(out, static_cast<uint32_t>(spec.height), 4);
        Put(out, 1, 2);
        Put(out, spec.bits, 2);
        Put(out, 0, 4); // uncompressed
        Put(out, stride * rows, 4);
        Put(out, 2835, 4);
        Put(out, 2835, 4);
        Put(out, indexed ? spec.colours : 0, 4);
        Put(out, 0, 4);
    }
    for (int i = 0; indexed && i < spec.colours; ++i) {
        // The three factors are odd, so within 256 entries no channel repeats a value and a wrong
        // index shows as a wrong colour. Entry 0 is blue 11, green 200, red 7.
        Put(out, (static_cast<uint32_t>(i) * 37 + 11) % 256, 1);  // blue
        Put(out, (static_cast<uint32_t>(i) * 91 + 200) % 256, 1); // green
        Put(out, (static_cast<uint32_t>(i) * 53 + 7) % 256, 1);   // red
        if (!spec.coreHeader)
            Put(out, 0, 1);
    }
    for (int y = 0; y < rows; ++y) {
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < spec.width; ++x) {
            uint32_t value = static_cast<uint32_t>(x * 7 + y * 3);
            if (indexed) {
                value %= static_cast<uint32_t>(spec.colours);
                size_t bit = static_cast<size_t>(x) * spec.bits;
                // The leftmost pel takes the highest bits: with 4 bits, pel 0 shifts by 4 and pel
                // 1 by 0 in the same byte. The remainder above keeps value within its bits, so the
                // OR cannot touch a neighbour.
                row[bit / 8] |= static_cast<uint8_t>(value << (8 - spec.bits - bit % 8));
            } else {
                for (int c = 0; c < spec.bits / 8; ++c)
                    row[static_cast<size_t>(x) * (spec.bits / 8) + c] =
                        static_cast<uint8_t>(value * (c + 5) + c);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

QByteArray Bytes(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

TEST(PictureCheck, BmpReadsAsQtReadsIt) {
    const BmpSpec specs[] = {
        {"1 bit, odd width", 13, 5, 1, 2, false},
        {"4 bits, 16 colours, odd width", 7, 4, 4, 16, false},
        {"4 bits, a short palette", 9, 3, 4, 5, false},
        {"8 bits", 10, 6, 8, 256, false},
        {"8 bits, 16 colours", 5, 5, 8, 16, false},
        {"24 bits, padded rows", 5, 3, 24, 0, false},
        {"32 bits", 4, 4, 32, 0, false},
        {"rows top down", 6, -4, 4, 16, false},
        {"core header", 11, 3, 4, 16, true},
        {"the product pictures' form", 177, 98, 4, 16, false},
    };
    for (const BmpSpec& spec : specs) {
        SCOPED_TRACE(spec.name);
        QByteArray file = Bytes(MakeBmp(spec));
        QImage ours = pf::DecodeBmp(file);
        QImage qt = QImage::fromData(file, "BMP");
        ASSERT_FALSE(qt.isNull());
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(ours.size(), qt.size());
        EXPECT_EQ(ours.colorCount(), qt.colorCount());
        EXPECT_EQ(ours.format() == QImage::Format_Indexed8, spec.bits <= 8);
        // In RGB32 indexed pictures compare by colour rather than by index, and the fourth byte of
        // a 32-bit pel, which MakeBmp also fills with the pattern, drops out.
        QImage a = ours.convertToFormat(QImage::Format_RGB32), b = qt.convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                differing += a.pixel(x, y) != b.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

TEST(PictureCheck, DamagedBmpIsRefusedAndOtherFormsGoToQt) {
    std::vector<uint8_t> good = MakeBmp({"", 8, 8, 4, 16, false});
    // The good file has 118 + 8 * 4 = 150 bytes; this copy keeps 145 while its header still states
    // 150.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
    std::vector<uint8_t> wrongMagic = good;
    wrongMagic[0] = 'X';
    std::vector<uint8_t> hugeSide = good;
    // Bytes 18 to 21 hold the width, now 0x7FFFFFFF, so that width times bits no longer fits in 32
    // bits.
    hugeSide[18] = 0xFF, hugeSide[19] = 0xFF, hugeSide[20] = 0xFF, hugeSide[21] = 0x7F;
    std::vector<uint8_t> pastPalette = good;
    pastPalette[10] = 0xFF, pastPalette[11] = 0xFF; // pels said to lie beyond the end
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"truncated", truncated}, {"magic", wrongMagic}, {"side", hugeSide}, {"offset", pastPalette}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(pf::DecodeBmp(Bytes(bytes)).isNull());
    }
    EXPECT_TRUE(pf::DecodeBmp(QByteArray()).isNull());

    // A picture in another form (PNG) still reads, through Qt.
    QImage source(3, 2, QImage::Format_RGB32);
    source.fill(qRgb(10, 20, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "PNG"));
    QString path = QString::fromStdString(testing::TempDir()) + QStringLiteral("/ks_picture_check.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    // Closing flushes what QFile has buffered, so ReadPicture finds the whole picture on disk.
    file.close();
    QImage read = pf::ReadPicture(path);
    EXPECT_EQ(read.size(), QSize(3, 2));
    EXPECT_EQ(read.pixel(2, 1), qRgb(10, 20, 30));
    QFile::remove(path);
    EXPECT_TRUE(pf::ReadPicture(path).isNull());
}

} // namespace
