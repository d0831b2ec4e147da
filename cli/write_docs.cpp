// Writes the files that describe the command line, from its table: the manual page (the
// template's "@SYNOPSIS@" line replaced by its SYNOPSIS section, "@OPTIONS@" by its OPTIONS and
// COMMANDS sections) and the bash completion script.
// Usage: ks_write_cli_docs TEMPLATE MANUAL_PAGE COMPLETION
#include <QFile>
#include <QSaveFile>
#include <cstdio>

#include "cli/cli.h"
#include "cli/options.h"

namespace {

bool Write(const QString& path, const QString& text) {
    QSaveFile file(path);
    QByteArray bytes = text.toUtf8();
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    std::fprintf(stderr, "ks_write_cli_docs: cannot write %s: %s\n", path.toLocal8Bit().constData(),
                 file.errorString().toLocal8Bit().constData());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: ks_write_cli_docs TEMPLATE MANUAL_PAGE COMPLETION\n", stderr);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "ks_write_cli_docs: cannot read %s\n", argv[1]);
        return 1;
    }
    QString page = QString::fromUtf8(in.readAll());
    for (const char* marker : {"@SYNOPSIS@\n", "@OPTIONS@\n"}) {
        if (page.count(QLatin1String(marker)) != 1) {
            std::fprintf(stderr, "ks_write_cli_docs: %s must have one line %s", argv[1], marker);
            return 1;
        }
    }
    page.replace(QStringLiteral("@SYNOPSIS@\n"), cli::ManualSynopsis());
    page.replace(QStringLiteral("@OPTIONS@\n"), cli::ManualOptions());
    bool ok = Write(QString::fromLocal8Bit(argv[2]), page);
    return Write(QString::fromLocal8Bit(argv[3]), cli::BashCompletion(RunOperandWords())) && ok ? 0 : 1;
}
