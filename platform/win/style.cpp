// The layer's style: the desktop's own Qt style, with the few things that style would draw from
// pictures of its own drawn here instead.
// NOTE: Qt reads a picture by trying every image plugin installed on the machine, loading each
// one into the process, before its built-in readers; the menu bar's extension button and Fusion's
// group box frame are such pictures, needed by every start. Drawn here, they keep those plugins
// (and the libraries they pull in) out of the program.
#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

// Fusion's room between the top of a titled group box and its frame, beside the title's height.
constexpr int kGroupBoxTopMargin = 3;
constexpr int kExtensionIconSize = 16;

class LayerStyle : public QProxyStyle {
  public:
    explicit LayerStyle(QStyle* base) : QProxyStyle(base), fusion_(base->name() == QLatin1String("fusion")) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            return ExtensionIcon(which == SP_ToolBarVerticalExtensionButton,
                                 option ? option->palette : QPalette());
        return QProxyStyle::standardIcon(which, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameGroupBox && fusion_) {
            DrawGroupBoxFrame(option, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

  private:
    // Two chevrons pointing the way the hidden items lie (right, or down for a vertical bar).
    static QIcon ExtensionIcon(bool vertical, const QPalette& palette) {
        QPixmap pixmap(kExtensionIconSize, kExtensionIconSize);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette.color(QPalette::ButtonText), 1.5));
        for (int offset : {4, 9}) {
            QPointF points[3] = {{qreal(offset), 4.0}, {offset + 3.5, 8.0}, {qreal(offset), 12.0}};
            if (vertical)
                for (QPointF& p : points)
                    p = QPointF(p.y(), p.x());
            painter.drawPolyline(points, 3);
        }
        return QIcon(pixmap);
    }

    // The frame Fusion gives a group box: a line darker than the background with a lighter line
    // inside it, corners cut by a pel, below the title (the style clips the title's place away).
    // Straight lines only: a rounded outline would have to be stroked as a path at every paint.
    void DrawGroupBoxFrame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
        const auto* box = qobject_cast<const QGroupBox*>(widget);
        int top = kGroupBoxTopMargin;
        if (!box || box->isCheckable() || !box->title().isEmpty())
            top +=
                qMax(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget), option->fontMetrics.height());
        QRect frame = option->rect.adjusted(0, top, -1, -1);
        if (frame.width() < 4 || frame.height() < 4)
            return;
        QColor background = option->palette.color(QPalette::Window);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        auto outline = [painter](QRect r, const QColor& colour) {
            painter->setPen(colour);
            painter->drawLine(r.left() + 1, r.top(), r.right() - 1, r.top());
            painter->drawLine(r.left() + 1, r.bottom(), r.right() - 1, r.bottom());
            painter->drawLine(r.left(), r.top() + 1, r.left(), r.bottom() - 1);
            painter->drawLine(r.right(), r.top() + 1, r.right(), r.bottom() - 1);
        };
        outline(frame.adjusted(1, 1, 0, 0), background.lighter(112));
        outline(frame.adjusted(0, 0, -1, -1), background.darker(140));
        painter->restore();
    }

    bool fusion_;
};

} // namespace

// UseLayerStyle: make the application's style the layer's, over the style Qt chose (the desktop's,
// or the one the user asked for).
void UseLayerStyle() {
    QStyle* current = QApplication::style();
    if (!current || dynamic_cast<LayerStyle*>(current))
        return;
    if (QStyle* base = QStyleFactory::create(current->name()))
        QApplication::setStyle(new LayerStyle(base));
}

} // namespace pf
