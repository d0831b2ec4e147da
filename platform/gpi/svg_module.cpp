// kestrelon-svg.so: Qt's SVG renderer behind the module's table of calls.
#include "platform/gpi/svg_module.h"

#include <QSvgRenderer>

namespace {

void* Load(const QByteArray& data) {
    auto* renderer = new QSvgRenderer(data);
    if (!renderer->isValid()) {
        // The caller gets only nullptr, so nobody else could free this renderer.
        delete renderer;
        return nullptr;
    }
    return renderer;
}

void Render(void* renderer, QPainter* painter, const QRectF& bounds) {
    static_cast<QSvgRenderer*>(renderer)->render(painter, bounds);
}

void Release(void* renderer) {
    // Deleting through void* would be undefined, so the type is restored first.
    delete static_cast<QSvgRenderer*>(renderer);
}

const pf::SvgCalls calls = {pf::kSvgModuleVersion, Load, Render, Release};

} // namespace

// C linkage keeps the symbol equal to kSvgModuleEntry; default visibility exports it even when the
// build hides symbols.
extern "C" __attribute__((visibility("default"))) const pf::SvgCalls* KestrelonSvgModule() {
    return &calls;
}
