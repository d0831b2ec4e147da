// Internals of the drawing layer shared by its files.
//
// Invariants: a presentation space is used by one thread at a time. A window's space keeps one
// QPainter open on the window's backing image from its first drawing call to ReleasePS; the
// painter is ended and begun again when the window's size changed (the presentation layer
// re-sizes the image only inside BackingImage, which this layer calls on the drawing thread).
// Every drawing into a window's image happens under BackingImageMutex of that window.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <mutex>

#include "platform/gpi.h"

namespace pf {

constexpr uint32_t kLiveSpace = 0x4B535053;

struct BitmapObject {
    QImage image; // Format_RGB32, row 0 at the top
    int32_t bitCount = 32;
    HPS selectedInto = nullptr;
};

struct DeviceContext {
    HPS ps = nullptr; // the presentation space associated with it
};

struct MetaFileObject {
    void* renderer = nullptr; // the SVG module's (svg_module.h), released with the object
    ~MetaFileObject();
    std::string title;
    int32_t elements = 0;
};

struct PresentationSpace {
    uint32_t magic = 0; // kLiveSpace while the handle is valid
    uint32_t serial = 0;
    HWND window = nullptr;       // a window's space, or nullptr
    HDC dc = nullptr;            // a memory space's device context
    HBITMAP bitmap = nullptr;    // the selected bitmap of a memory space
    HBITMAP ownBitmap = nullptr; // a recording space's own bitmap
    DrawRecorder* recorder = nullptr;
    // The painter and what it draws on.
    QPainter painter;
    QImage* target = nullptr;
    int boundCx = -1, boundCy = -1; // window size the painter was begun for
    int height = 0;                 // of the target image, for the one y conversion
    // Attributes.
    int32_t lineColor = CLR_DEFAULT, areaColor = CLR_DEFAULT, charColor = CLR_DEFAULT;
    int32_t backColor = CLR_BACKGROUND;
    int32_t lineWidth = LINEWIDTH_NORMAL;
    int32_t pattern = PATSYM_DEFAULT;
    bool penDirty = true, brushDirty = true;
    QBrush areaBrush;
    Point current;            // read with CurrentPos, written with SetCurrent
    bool textPending = false; // current is the start of pendingText, not yet measured
    QString pendingText;
    // Area bracket.
    bool inArea = false;
    bool figureOpen = false; // a figure of the area has begun at its first point
    uint32_t areaOptions = 0;
    QPainterPath areaPath;
    QFont font;
};

// ResolveText: move the current position to the end of the last string drawn.
void ResolveText(HPS ps);
inline Point CurrentPos(HPS ps) {
    if (ps->textPending)
        ResolveText(ps);
    return ps->current;
}
inline void SetCurrent(HPS ps, Point p) {
    ps->textPending = false;
    ps->current = p;
}

// Rgb: the colour of a colour index or system colour.
QColor Rgb(int32_t color);
// PatternBrush: the area brush of the space (solid or an 8 x 8 picture aligned to its origin).
const QBrush& PatternBrush(HPS ps);
// PatternPel: the pattern's colour 0xAARRGGBB at application pel (x, y) of the space.
uint32_t PatternPel(HPS ps, int32_t x, int32_t y);

// Drawing: holds the space ready for one drawing call (the painter open on the right image, the
// window's image mutex held) and asks for a repaint of the window afterwards.
class Drawing {
  public:
    explicit Drawing(HPS ps);
    ~Drawing();
    bool ok() const { return ok_; }
    QPainter& painter() { return ps_->painter; }
    // Q: the Qt pel of an application point.
    QPoint Q(Point p) const { return QPoint(p.x, ps_->height - 1 - p.y); }
    QPointF QF(Point p) const { return QPointF(p.x, ps_->height - 1 - p.y); }
    void UseLinePen();
    void UseNoPen();
    // Segment: a one-pel line in the line colour, both end pels included (Qt pels); false when
    // it is not a plain one-pel line for the fast path (the caller then uses the painter).
    bool Segment(QPoint a, QPoint b);
    // Stroke: the outline of a path (Qt coordinates) in the line colour.
    void Stroke(const QPainterPath& path);

  private:
    HPS ps_;
    std::unique_lock<std::mutex> lock_;
    bool ok_ = false;
    int64_t startNs_ = -1; // when draw timing is on
};

// ValidPS: true for a live presentation space handle.
bool ValidPS(HPS ps);
// EndPainter: end the painter of the space (before its image goes away).
void EndPainter(HPS ps);
// TargetImage: the image the space draws into, or nullptr (no lock taken; memory spaces).
QImage* TargetImage(HPS ps);
// Record: add a call to the space's recorder, if it has one.
void Record(HPS ps, DrawCall call, bool ok, std::initializer_list<Point> points = {},
            std::initializer_list<int32_t> args = {}, const char* text = nullptr, int32_t textLength = 0);
void RecordPoints(HPS ps, DrawCall call, bool ok, int32_t count, const Point* points);
// AreaFigure: the area's path, its current figure begun at the current position (application
// coordinates; the figure is closed and flipped at EndArea).
QPainterPath& AreaFigure(HPS ps);
// ToQt: the transform from application coordinates of the space to Qt's.
QTransform ToQt(HPS ps);
// QP: an application point as a Qt-free floating point in application coordinates.
inline QPointF AppF(Point p) {
    return QPointF(p.x, p.y);
}

} // namespace pf
