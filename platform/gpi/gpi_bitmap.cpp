// Bitmaps: LoadBitmap, LoadBitmapFile, CreateBitmap, QueryBitmapParameters, SetBitmap,
// DeleteBitmap, QueryPel.
#include "platform/gpi/gpi_internal.h"
#include "platform/win/win_internal.h"

namespace pf {
namespace {

// A bitmap object from a picture, with the bits per pel the picture had.
HBITMAP FromImage(const QImage& picture) {
    if (picture.isNull())
        return nullptr;
    auto* bitmap = new BitmapObject;
    if (picture.format() == QImage::Format_Indexed8 || picture.format() == QImage::Format_Mono ||
        picture.format() == QImage::Format_MonoLSB) {
        int colours = picture.colorCount();
        bitmap->bitCount = colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
    } else {
        bitmap->bitCount = picture.depth();
    }
    bitmap->image = picture.convertToFormat(QImage::Format_RGB32);
    return bitmap;
}

} // namespace

// LoadBitmap: a bitmap of the program's resources by number.
HBITMAP LoadBitmap(HPS ps, uint32_t id, int32_t cx, int32_t cy) {
    (void)ps;
    QImage picture = ReadPicture(QStringLiteral(":/kestrelon/bitmap%1.bmp").arg(id));
    HBITMAP bitmap = FromImage(picture);
    if (bitmap && cx > 0 && cy > 0 && (cx != bitmap->image.width() || cy != bitmap->image.height()))
        bitmap->image = bitmap->image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return bitmap;
}

// LoadBitmapFile: a bitmap from a picture file.
HBITMAP LoadBitmapFile(const std::string& path) {
    return FromImage(ReadPicture(QString::fromStdString(path)));
}

// CreateBitmap: a bitmap of given pels or white.
HBITMAP CreateBitmap(int32_t cx, int32_t cy, const uint32_t* pels) {
    if (cx <= 0 || cy <= 0 || cx > 32768 || cy > 32768)
        return nullptr;
    auto* bitmap = new BitmapObject;
    bitmap->image = QImage(cx, cy, QImage::Format_RGB32);
    if (bitmap->image.isNull()) {
        delete bitmap;
        return nullptr;
    }
    bitmap->image.fill(0xFFFFFFFFu);
    if (pels)
        for (int y = 0; y < cy; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bitmap->image.scanLine(cy - 1 - y));
            for (int x = 0; x < cx; ++x)
                row[x] = 0xFF000000u | (pels[size_t(y) * cx + x] & 0xFFFFFFu);
        }
    return bitmap;
}

bool QueryBitmapParameters(HBITMAP bitmap, BitmapInfo* info) {
    if (!bitmap || !info)
        return false;
    info->cx = bitmap->image.width();
    info->cy = bitmap->image.height();
    info->planes = 1;
    info->bitCount = bitmap->bitCount;
    return true;
}

// SetBitmap: select a bitmap into a memory space.
bool SetBitmap(HPS ps, HBITMAP bitmap) {
    bool ok = ValidPS(ps) && !ps->window && !ps->ownBitmap &&
              (!bitmap || !bitmap->selectedInto || bitmap->selectedInto == ps);
    if (ok) {
        EndPainter(ps);
        if (ps->bitmap)
            ps->bitmap->selectedInto = nullptr;
        ps->bitmap = bitmap;
        if (bitmap)
            bitmap->selectedInto = ps;
    }
    Record(ps, DrawCall::SetBitmap, ok);
    return ok;
}

// DeleteBitmap: free a bitmap, deselecting it first.
bool DeleteBitmap(HBITMAP bitmap) {
    if (!bitmap)
        return false;
    HPS ps = bitmap->selectedInto;
    if (ps && ps->ownBitmap == bitmap)
        return false;
    if (ps && !SetBitmap(ps, nullptr))
        return false;
    delete bitmap;
    return true;
}

// QueryPel: the colour of one pel.
int32_t QueryPel(HPS ps, Point point) {
    Drawing d(ps);
    if (!d.ok() || !ps->target)
        return -1;
    const QImage* image = ps->target;
    if (point.x < 0 || point.y < 0 || point.x >= image->width() || point.y >= image->height())
        return -1;
    return int32_t(image->pixel(point.x, image->height() - 1 - point.y) & 0xFFFFFFu);
}

} // namespace pf
