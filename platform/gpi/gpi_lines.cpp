// Current position and straight lines: SetCurrentPosition, QueryCurrentPosition, Move, Line,
// PolyLine.
#include <vector>

#include "platform/gpi/gpi_internal.h"

namespace pf {

QPainterPath& AreaFigure(HPS ps) {
    if (!ps->figureOpen) {
        ps->areaPath.moveTo(AppF(CurrentPos(ps)));
        ps->figureOpen = true;
    }
    return ps->areaPath;
}

QTransform ToQt(HPS ps) {
    return QTransform(1, 0, 0, -1, 0, ps->height - 1);
}

namespace {
// Begin a new figure of the area at the new current position.
void NewFigure(HPS ps) {
    if (ps->figureOpen)
        ps->areaPath.closeSubpath();
    ps->figureOpen = false;
}
} // namespace

// SetCurrentPosition: move the current position without drawing.
bool SetCurrentPosition(HPS ps, Point point) {
    bool ok = ValidPS(ps);
    if (ok) {
        if (ps->inArea)
            NewFigure(ps);
        SetCurrent(ps, point);
    }
    Record(ps, DrawCall::SetCurrentPosition, ok, {point});
    return ok;
}

bool QueryCurrentPosition(HPS ps, Point* point) {
    if (!ValidPS(ps) || !point)
        return false;
    *point = CurrentPos(ps);
    return true;
}

// Move: the same as SetCurrentPosition, recorded as a move.
bool Move(HPS ps, Point point) {
    bool ok = ValidPS(ps);
    if (ok) {
        if (ps->inArea)
            NewFigure(ps);
        SetCurrent(ps, point);
    }
    Record(ps, DrawCall::Move, ok, {point});
    return ok;
}

// Line: a line from the current position to point.
bool Line(HPS ps, Point point) {
    bool ok = false;
    if (ValidPS(ps) && ps->inArea) {
        AreaFigure(ps).lineTo(AppF(point));
        SetCurrent(ps, point);
        ok = true;
    } else {
        Drawing d(ps);
        if (d.ok()) {
            QPoint from = d.Q(CurrentPos(ps)), to = d.Q(point);
            if (!d.Segment(from, to)) {
                d.UseLinePen();
                d.painter().drawLine(from, to);
            }
            SetCurrent(ps, point);
            ok = true;
        }
    }
    Record(ps, DrawCall::Line, ok, {point});
    return ok;
}

// PolyLine: connected lines from the current position through the points.
bool PolyLine(HPS ps, int32_t count, const Point* points) {
    bool ok = false;
    if (count <= 0 || !points) {
        ok = false;
    } else if (ValidPS(ps) && ps->inArea) {
        QPainterPath& path = AreaFigure(ps);
        for (int32_t i = 0; i < count; ++i)
            path.lineTo(AppF(points[i]));
        SetCurrent(ps, points[count - 1]);
        ok = true;
    } else {
        Drawing d(ps);
        if (d.ok()) {
            thread_local std::vector<QPoint> qt;
            qt.resize(size_t(count) + 1);
            qt[0] = d.Q(CurrentPos(ps));
            for (int32_t i = 0; i < count; ++i)
                qt[size_t(i) + 1] = d.Q(points[i]);
            bool fast = true;
            for (int32_t i = 0; i < count && fast; ++i)
                fast = d.Segment(qt[size_t(i)], qt[size_t(i) + 1]);
            if (!fast) {
                d.UseLinePen();
                d.painter().drawPolyline(qt.data(), count + 1);
            }
            SetCurrent(ps, points[count - 1]);
            ok = true;
        }
    }
    RecordPoints(ps, DrawCall::PolyLine, ok, count, points);
    return ok;
}

} // namespace pf
