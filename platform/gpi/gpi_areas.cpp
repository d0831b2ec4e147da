// Areas and boxes: BeginArea, EndArea, Box.
#include <algorithm>

#include "platform/gpi/gpi_internal.h"

namespace pf {

// BeginArea: start collecting the outline of an area.
bool BeginArea(HPS ps, uint32_t options) {
    // A second BeginArea inside an open area fails and leaves the outline collected so far
    // untouched.
    bool ok = ValidPS(ps) && !ps->inArea;
    if (ok) {
        ps->inArea = true;
        ps->areaOptions = options;
        ps->areaPath = QPainterPath();
        // No figure exists yet; AreaFigure begins one at the current position when the first line
        // or curve arrives.
        ps->figureOpen = false;
    }
    Record(ps, DrawCall::BeginArea, ok, {}, {int32_t(options)});
    return ok;
}

// EndArea: close the figures, fill the area and draw its boundary when asked.
bool EndArea(HPS ps) {
    bool ok = false;
    if (ValidPS(ps) && ps->inArea) {
        // The bracket ends here, before drawing is tried, so an EndArea that cannot draw returns
        // false but still discards the outline and lets BeginArea work again.
        ps->inArea = false;
        if (ps->figureOpen)
            ps->areaPath.closeSubpath();
        ps->figureOpen = false;
        QPainterPath path = ps->areaPath;
        ps->areaPath = QPainterPath();
        path.setFillRule((ps->areaOptions & BA_WINDING) ? Qt::WindingFill : Qt::OddEvenFill);
        Drawing d(ps);
        if (d.ok()) {
            // The outline was collected in application coordinates with y upward; ToQt flips it
            // with the target's height.
            QPainterPath qt = ToQt(ps).map(path);
            d.painter().fillPath(qt, PatternBrush(ps));
            if (ps->areaOptions & BA_BOUNDARY)
                d.Stroke(qt);
            ok = true;
        }
    }
    Record(ps, DrawCall::EndArea, ok);
    return ok;
}

// Box: a rectangle from the current position to corner, optionally rounded.
bool Box(HPS ps, uint32_t control, Point corner, int32_t hRound, int32_t vRound) {
    bool ok = false;
    if (ValidPS(ps) && control >= DRO_FILL && control <= DRO_OUTLINEFILL && hRound >= 0 && vRound >= 0) {
        Point from = CurrentPos(ps);
        int x0 = std::min(from.x, corner.x), x1 = std::max(from.x, corner.x);
        int y0 = std::min(from.y, corner.y), y1 = std::max(from.y, corner.y);
        // Both corner pels belong to the box: x from 2 to 5 gives w = 4, and equal corners give
        // one pel.
        int w = x1 - x0 + 1, h = y1 - y0 + 1;
        // hRound and vRound are full axes of the corner ellipse, cut to the box size and halved:
        // hRound 10 with w 6 gives rx 3. If either is zero the corners are square.
        double rx = std::min(hRound, w) / 2.0, ry = std::min(vRound, h) / 2.0;
        bool round = rx > 0.0 && ry > 0.0;
        // Inside an area the box becomes a closed figure of its own and control has no effect;
        // EndArea's options decide about the boundary.
        if (ps->inArea) {
            QPainterPath& path = ps->areaPath;
            if (ps->figureOpen)
                path.closeSubpath();
            if (round)
                path.addRoundedRect(QRectF(x0, y0, w, h), rx, ry);
            else
                path.addRect(QRectF(x0, y0, w, h));
            ps->figureOpen = false;
            ok = true;
        } else {
            Drawing d(ps);
            if (d.ok()) {
                QPainter& painter = d.painter();
                // y1 is the upper edge, so it gives Qt's top row: height 100 with y 20 to 29
                // covers rows 70 to 79.
                QRect rect(x0, ps->height - 1 - y1, w, h);
                if (control & DRO_FILL) {
                    if (!round) {
                        painter.fillRect(rect, PatternBrush(ps));
                    } else {
                        d.UseNoPen();
                        painter.setBrush(PatternBrush(ps));
                        painter.drawRoundedRect(QRectF(rect), rx, ry); // UseLinePen drops the brush
                    }
                }
                if (control & DRO_OUTLINE) {
                    d.UseLinePen();
                    // Both outlines are shrunk so that a one-pel pen stays inside the filled
                    // rectangle; drawRect would otherwise reach one pel further right and down.
                    if (round)
                        painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), rx, ry);
                    else
                        painter.drawRect(rect.adjusted(0, 0, -1, -1));
                }
                ok = true;
            }
        }
    }
    Record(ps, DrawCall::Box, ok, {corner}, {int32_t(control), hRound, vRound});
    return ok;
}

} // namespace pf
