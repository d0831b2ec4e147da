// Metafiles: pictures kept as SVG files, loaded with QSvgRenderer and played into a space.
#include <QByteArray>
#include <QFile>
#include <QXmlStreamReader>

#include <cstring>

#include "platform/gpi/gpi_internal.h"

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

} // namespace

// LoadMetaFile: read and check an SVG picture.
HMF LoadMetaFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray data = file.readAll();
    file.close();
    auto renderer = std::make_unique<QSvgRenderer>(data);
    if (!renderer->isValid())
        return nullptr;
    auto* metafile = new MetaFileObject;
    metafile->renderer = std::move(renderer);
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
            metafile->renderer->render(&painter, QRectF(0, 0, ps->target->width(), ps->target->height()));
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
