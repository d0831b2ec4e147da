// Curves: PolySpline (cubic Bezier curves) and PolyFillet (a smooth curve tangent to the lines
// joining its points).
#include "platform/gpi/gpi_internal.h"

namespace pf {
namespace {

// Add the curves of a poly-spline from the path's current point.
void AddSpline(QPainterPath& path, int32_t count, const Point* points) {
    for (int32_t i = 0; i + 2 < count; i += 3)
        path.cubicTo(AppF(points[i]), AppF(points[i + 1]), AppF(points[i + 2]));
}

// Add a fillet from start through the points: one quadratic piece per inner point, from the
// middle of the line before it to the middle of the line after it (the ends at the first and
// last points), so the curve is tangent to every joining line and smooth where pieces meet.
void AddFillet(QPainterPath& path, Point start, int32_t count, const Point* points) {
    if (count == 1) {
        path.lineTo(AppF(points[0]));
        return;
    }
    (void)start;
    for (int32_t i = 0; i + 1 < count; ++i) {
        QPointF control = AppF(points[i]);
        QPointF end = i + 2 == count ? AppF(points[i + 1]) : (AppF(points[i]) + AppF(points[i + 1])) / 2.0;
        path.quadTo(control, end);
    }
}

// Draw or add to the area a curve built by add; the current position ends at the last point.
template <typename Add> bool Curve(HPS ps, int32_t count, const Point* points, Point last, Add add) {
    if (ValidPS(ps) && ps->inArea) {
        add(AreaFigure(ps));
        SetCurrent(ps, last);
        return true;
    }
    Drawing d(ps);
    if (!d.ok())
        return false;
    QPainterPath path(AppF(CurrentPos(ps)));
    add(path);
    d.Stroke(ToQt(ps).map(path));
    SetCurrent(ps, last);
    (void)count;
    (void)points;
    return true;
}

} // namespace

// PolySpline: cubic Bezier curves, three points per curve.
bool PolySpline(HPS ps, int32_t count, const Point* points) {
    bool ok = false;
    if (count >= 3 && points) {
        int32_t whole = count - count % 3;
        ok = Curve(ps, whole, points, points[whole - 1],
                   [&](QPainterPath& path) { AddSpline(path, whole, points); });
    }
    RecordPoints(ps, DrawCall::PolySpline, ok, count, points);
    return ok;
}

// PolyFillet: one smooth curve from the current position to the last point.
bool PolyFillet(HPS ps, int32_t count, const Point* points) {
    bool ok = false;
    if (count >= 1 && points && ValidPS(ps)) {
        Point start = CurrentPos(ps);
        ok = Curve(ps, count, points, points[count - 1],
                   [&](QPainterPath& path) { AddFillet(path, start, count, points); });
    }
    RecordPoints(ps, DrawCall::PolyFillet, ok, count, points);
    return ok;
}

} // namespace pf
