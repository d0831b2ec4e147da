// Controls on Qt's offscreen platform in an unattended run: the platform shows its windows to
// nobody, so the controls' pictures are never made. Every text, state and message of a control is
// as always; the windows of registered classes (the main window's client and pages, the graphics
// window, the dialogs' clients) still paint, so their WM_PAINT and the graphics window's picture
// are as on a screen.
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

class ControlPaintFilter : public QObject {
  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || !object->isWidgetType())
            return false;
        QVariant bound = object->property("ks_hwnd");
        if (bound.isValid()) {
            auto* w = reinterpret_cast<const Window*>(bound.value<quintptr>());
            if (w->kind == Kind::Client || w->kind == Kind::Frame)
                return false;
        }
        return true; // a control, a part of one, or a window of Qt's own: a picture nobody sees
    }
};

bool skipWanted = false;

} // namespace

// SkipControlPaintingWithoutScreen: on Qt's offscreen platform, controls make no pictures (from
// InitializeApplication on, or from now on when the application exists; main thread).
void SkipControlPaintingWithoutScreen() {
    skipWanted = true;
    ApplyControlPainting();
}

// ApplyControlPainting: what SkipControlPaintingWithoutScreen asked for, once the application exists.
void ApplyControlPainting() {
    static ControlPaintFilter* filter = nullptr;
    if (!skipWanted || filter || !IsMainThread() || !qApp ||
        QGuiApplication::platformName() != QLatin1String("offscreen"))
        return;
    filter = new ControlPaintFilter;
    qApp->installEventFilter(filter);
}

} // namespace pf
