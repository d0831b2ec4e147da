// Text: QueryFontMetrics and CharStringAt in the space's font.
#include <QFontMetrics>

#include <cstring>

#include "platform/gpi/gpi_internal.h"

namespace pf {

void ResolveText(HPS ps) {
    ps->current.x += QFontMetrics(ps->font).horizontalAdvance(ps->pendingText);
    ps->pendingText.clear();
    ps->textPending = false;
}

// QueryFontMetrics: the metrics of the space's current font.
bool QueryFontMetrics(HPS ps, FontMetrics* metrics) {
    if (!ValidPS(ps) || !metrics)
        return false;
    QFontMetrics fm(ps->font);
    *metrics = FontMetrics{};
    std::string face = ps->font.family().toStdString();
    std::strncpy(metrics->faceName, face.c_str(), sizeof metrics->faceName - 1);
    metrics->emHeight = fm.height();
    metrics->maxAscender = fm.ascent();
    metrics->maxDescender = fm.descent();
    metrics->averageCharWidth = fm.averageCharWidth();
    metrics->maxCharIncrement = fm.maxWidth();
    metrics->externalLeading = fm.leading();
    return true;
}

// CharStringAt: draw count characters with the base line's left end at point.
bool CharStringAt(HPS ps, Point point, int32_t count, const char* text) {
    bool ok = false;
    int32_t length = 0;
    if (text && count >= 0) {
        length = int32_t(strnlen(text, size_t(count)));
        Drawing d(ps);
        if (d.ok()) {
            QString string = QString::fromLatin1(text, length);
            QPainter& painter = d.painter();
            painter.setPen(Rgb(ps->charColor));
            ps->penDirty = true;
            painter.drawText(QPoint(point.x, ps->height - point.y), string);
            // The end of the string is measured only when a later call needs the position.
            ps->current = point;
            ps->pendingText = string;
            ps->textPending = true;
            ok = true;
        }
    }
    Record(ps, DrawCall::CharStringAt, ok, {point}, {count}, text, length);
    return ok;
}

} // namespace pf
