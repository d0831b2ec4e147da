// Renders Kestrelon's desktop icon from its SVG drawing into PNG files of the freedesktop sizes;
// run at build time. Usage: render_icon ICON.svg OUTDIR SIZE...  (writes OUTDIR/SIZExSIZE/apps/kestrelon.png)
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

// Draws the SVG afresh at each requested size, in argument order, and stops at the first bad size
// or failed write, so PNGs already written stay on disk. The exit status is 2 for too few
// arguments and 1 for a later failure.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_icon ICON.svg OUTDIR SIZE...\n");
        return 2;
    }
    // Qt picks its platform plugin while the application object is constructed, so this must come
    // first for a build without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        // Text without a leading number gives 0 and is refused below; "48x" passes as 48.
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "render_icon: bad size %s\n", argv[i]);
            return 1;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pels.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        // A failure here shows up when the save fails.
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/kestrelon.png");
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
