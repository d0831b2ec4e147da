// Windows on an X server show their background colour from their first frame: the server fills
// a window with its background pixel as soon as it is mapped, before the program has painted it.
// Qt asks the server for no background (it paints every pixel itself), so until its first paint
// reaches the screen a new window shows black; the fill closes that gap.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <dlfcn.h>

#include <cstdint>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

// The two calls of the X client library that the fill needs, taken from the copy that Qt's xcb
// platform has loaded (the program does not link the library itself).
struct XcbCalls {
    using ChangeAttributes = uint32_t (*)(void* connection, uint32_t window, uint32_t mask, const void* values);
    using Flush = int (*)(void* connection);
    ChangeAttributes changeAttributes = nullptr;
    Flush flush = nullptr;
};

constexpr uint32_t kBackPixel = 2; // the value mask bit of a window's background pixel

const XcbCalls& Xcb() {
    static const XcbCalls calls = [] {
        XcbCalls found;
        if (void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
            found.changeAttributes =
                reinterpret_cast<XcbCalls::ChangeAttributes>(dlsym(library, "xcb_change_window_attributes"));
            found.flush = reinterpret_cast<XcbCalls::Flush>(dlsym(library, "xcb_flush"));
        }
        return found;
    }();
    return calls;
}

class FirstFrameFill : public QObject {
  public:
    bool eventFilter(QObject* object, QEvent* event) override {
        // A window's show event comes after its native window exists and before it is mapped.
        if (event->type() != QEvent::Show || !object->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(object);
        if (!widget->isWindow() || !widget->internalWinId())
            return false;
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        const XcbCalls& xcb = Xcb();
        if (!x11 || !xcb.changeAttributes || !xcb.flush)
            return false;
        uint32_t pixel = widget->palette().color(widget->backgroundRole()).rgb();
        xcb.changeAttributes(x11->connection(), static_cast<uint32_t>(widget->internalWinId()), kBackPixel, &pixel);
        xcb.flush(x11->connection());
        return false;
    }
};

} // namespace

void InstallFirstFrameFill() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    static FirstFrameFill* fill = new FirstFrameFill;
    qApp->installEventFilter(fill);
}

} // namespace pf
