// The SVG renderer of metafiles as the module kestrelon-svg.so gives it: the program loads the
// module (and with it Qt Svg) when the first metafile is read, not at its start.
#pragma once

#include <QByteArray>
#include <QPainter>
#include <QRectF>

namespace pf {

constexpr const char* kSvgModuleFile = "kestrelon-svg.so";
constexpr const char* kSvgModuleEntry = "KestrelonSvgModule";
// Kept in step with the program it is built with: a table of another layout is refused.
constexpr int kSvgModuleVersion = 1;

struct SvgCalls {
    int version;
    // Load: a renderer of the document, nullptr when it is not a valid SVG picture.
    void* (*load)(const QByteArray& data);
    void (*render)(void* renderer, QPainter* painter, const QRectF& bounds);
    void (*release)(void* renderer);
};

} // namespace pf

extern "C" const pf::SvgCalls* KestrelonSvgModule();
