// Pictures from the program's resources and from files. BMP pictures, the form of every picture
// the program itself carries, are read here; only other forms go through Qt's image readers.
// NOTE: Qt looks for a reader among all its installed image plugins, loading every one of them,
// before it takes its own BMP reader; reading BMP here keeps those plugins out of the process.
#include <QFile>

#include <cstdint>
#include <cstring>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

constexpr int kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12; // the oldest header: 16-bit sizes, 3-byte palette entries
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kUncompressed = 0;
constexpr int32_t kMaxSide = 32768;

uint32_t Get16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Get32(const uint8_t* p) {
    return Get16(p) | Get16(p + 2) << 16;
}

} // namespace

// DecodeBmp: the picture of an uncompressed BMP file with 1, 4, 8, 24 or 32 bits per pel; a
// null image for anything else. Indexed pictures keep their colour table (Format_Indexed8, as
// many colours as the file gives); the others are Format_RGB32.
QImage DecodeBmp(const QByteArray& file) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.constData());
    const size_t size = static_cast<size_t>(file.size());
    if (size < kFileHeaderBytes + kCoreHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M')
        return {};
    const uint32_t pixelsAt = Get32(bytes + 10);
    const uint8_t* info = bytes + kFileHeaderBytes;
    const uint32_t headerBytes = Get32(info);
    int64_t width = 0, height = 0;
    uint32_t planes = 0, bits = 0, compression = kUncompressed, colours = 0;
    uint32_t entryBytes = 4;
    if (headerBytes == kCoreHeaderBytes) {
        width = Get16(info + 4);
        height = Get16(info + 6);
        planes = Get16(info + 8);
        bits = Get16(info + 10);
        entryBytes = 3;
    } else if (headerBytes >= kInfoHeaderBytes && size >= kFileHeaderBytes + size_t{kInfoHeaderBytes}) {
        width = static_cast<int32_t>(Get32(info + 4));
        height = static_cast<int32_t>(Get32(info + 8));
        planes = Get16(info + 12);
        bits = Get16(info + 14);
        compression = Get32(info + 16);
        colours = Get32(info + 32);
    } else {
        return {};
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (planes != 1 || compression != kUncompressed || width <= 0 || height <= 0 || width > kMaxSide ||
        height > kMaxSide || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return {};
    const bool indexed = bits <= 8;
    if (indexed && (colours == 0 || colours > (1u << bits)))
        colours = 1u << bits;
    const size_t paletteAt = kFileHeaderBytes + size_t{headerBytes};
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    if (indexed && paletteAt + size_t{colours} * entryBytes > size)
        return {};
    if (pixelsAt > size || stride * static_cast<size_t>(height) > size - pixelsAt)
        return {};

    const int w = static_cast<int>(width), h = static_cast<int>(height);
    QImage image(w, h, indexed ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    if (indexed) {
        QList<QRgb> table(static_cast<qsizetype>(colours));
        for (uint32_t i = 0; i < colours; ++i) {
            const uint8_t* entry = bytes + paletteAt + size_t{i} * entryBytes;
            table[i] = qRgb(entry[2], entry[1], entry[0]);
        }
        image.setColorTable(table);
    }
    const uint32_t mask = (1u << (indexed ? bits : 8)) - 1;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = bytes + pixelsAt + stride * static_cast<size_t>(topDown ? y : h - 1 - y);
        if (indexed) {
            uint8_t* out = image.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const size_t bit = static_cast<size_t>(x) * bits;
                uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
                out[x] = static_cast<uint8_t>(index < colours ? index : 0); // a pel past the table: colour 0
            }
        } else {
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            const size_t step = bits / 8;
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = row + static_cast<size_t>(x) * step;
                out[x] = qRgb(p[2], p[1], p[0]);
            }
        }
    }
    return image;
}

// ReadPicture: the picture of a resource (":/...") or a file; a null image when it cannot be read.
QImage ReadPicture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    QImage image = DecodeBmp(bytes);
    if (image.isNull())
        image = QImage::fromData(bytes); // another form, or a BMP form read only by Qt
    return image;
}

} // namespace pf
