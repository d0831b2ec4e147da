// Metafiles: pictures kept as SVG files, loaded with Qt's SVG renderer (in the module
// kestrelon-svg.so, loaded with the first metafile) and played into a space.
#include <QByteArray>
#include <QFile>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/gpi/gpi_internal.h"
#include "platform/gpi/svg_module.h"
#include "platform/os.h"

namespace pf {
namespace {

// The title and the number of top-level drawing elements of an SVG document.
void Describe(const QByteArray& data, std::string* title, int32_t* elements) {
    QXmlStreamReader xml(data);
    int depth = 0;
    bool inTitle = false;
    *elements = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 2) {
                if (xml.name() == QLatin1String("title"))
                    inTitle = true;
                else if (xml.name() != QLatin1String("desc") && xml.name() != QLatin1String("defs") &&
                         xml.name() != QLatin1String("metadata"))
                    ++*elements;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 2)
                inTitle = false;
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (inTitle)
                *title += xml.text().toString().toStdString();
            break;
        default:
            break;
        }
    }
}

// The SVG module's calls, loaded on the first metafile; nullptr (said once on standard error)
// when the module cannot be loaded.
const SvgCalls* Svg() {
    static std::once_flag once;
    static const SvgCalls* calls = nullptr;
    std::call_once(once, [] {
        std::string reason;
        auto entry = reinterpret_cast<const SvgCalls* (*)()>(LoadProgramModule(kSvgModuleFile, kSvgModuleEntry, &reason));
        const SvgCalls* found = entry ? entry() : nullptr;
        if (found && found->version == kSvgModuleVersion)
            calls = found;
        else
            std::fprintf(stderr, "kestrelon: metafiles need the module %s: %s\n", kSvgModuleFile,
                         found ? "it belongs to another Kestrelon" : reason.c_str());
    });
    return calls;
}

} // namespace

MetaFileObject::~MetaFileObject() {
    if (renderer && Svg())
        Svg()->release(renderer);
}

// LoadMetaFile: read and check an SVG picture.
HMF LoadMetaFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray data = file.readAll();
    file.close();
    const SvgCalls* svg = Svg();
    void* renderer = svg ? svg->load(data) : nullptr;
    if (!renderer)
        return nullptr;
    auto* metafile = new MetaFileObject;
    metafile->renderer = renderer;
    Describe(data, &metafile->title, &metafile->elements);
    return metafile;
}

// PlayMetaFile: draw the picture over the space's whole drawing area.
bool PlayMetaFile(HPS ps, HMF metafile, int32_t optionCount, const int32_t* options, int32_t* segments,
                  int32_t descriptionSize, char* description) {
    (void)options;
    bool ok = false;
    if (metafile && optionCount >= 0) {
        Drawing d(ps);
        if (d.ok() && ps->target) {
            QPainter& painter = d.painter();
            painter.save();
            Svg()->render(metafile->renderer, &painter, QRectF(0, 0, ps->target->width(), ps->target->height()));
            painter.restore();
            ps->penDirty = ps->brushDirty = true;
            if (segments)
                *segments = metafile->elements;
            if (description && descriptionSize > 0) {
                std::strncpy(description, metafile->title.c_str(), size_t(descriptionSize) - 1);
                description[descriptionSize - 1] = '\0';
            }
            ok = true;
        }
    }
    Record(ps, DrawCall::PlayMetaFile, ok, {}, {optionCount});
    return ok;
}

bool DeleteMetaFile(HMF metafile) {
    if (!metafile)
        return false;
    delete metafile;
    return true;
}

} // namespace pf
