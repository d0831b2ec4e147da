// Which program the command line asks for, and recording around the window: the store named by
// --database or KESTRELON_DATABASE (the default SQLite file otherwise), off with --no-store.
#include <QString>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/cli.h"
#include "history/history.h"
#include "results/recorder.h"
#include "results/store.h"
#include "ui/ui.h"

namespace {

int WindowMain(int argc, char** argv) {
    QString target = results::DefaultTargetText();
    bool macro = false;
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--no-store") == 0) {
            target = QStringLiteral("off");
        } else if (i > 0 && std::strcmp(argv[i], "--database") == 0) {
            if (i + 1 >= argc) {
                std::fputs("kestrelon: --database needs a URL\n", stderr);
                return 2;
            }
            target = QString::fromLocal8Bit(argv[++i]);
        } else if (i > 0 && std::strncmp(argv[i], "--database=", 11) == 0) {
            target = QString::fromLocal8Bit(argv[i] + 11);
        } else {
            if (i > 0 && std::strncmp(argv[i], "--macro", 7) == 0)
                macro = true;
            kept.push_back(argv[i]);
        }
    }
    kept.push_back(nullptr);
    int keptCount = static_cast<int>(kept.size()) - 1;
    bool recording = target.compare(QLatin1String("off"), Qt::CaseInsensitive) != 0;
    if (recording) {
        results::RecorderSettings settings;
        settings.target = target;
        settings.errorBox = !macro; // an unattended run answers boxes on standard error itself
        QString error;
        if (!results::StartRecording(settings, &error)) {
            std::fprintf(stderr, "kestrelon: %s\n", results::MaskPassword(error).toLocal8Bit().constData());
            return 2;
        }
    }
    history::SetStoreText(target);
    OpenHistoryHook = history::OpenHistoryWindow;
    int status = RunKestrelon(keptCount, kept.data());
    results::StopRecording();
    return status;
}

} // namespace

int KestrelonMain(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "run") == 0)
        return RunCommand(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "results") == 0)
        return ResultsCommand(argc - 1, argv + 1);
    return WindowMain(argc, argv);
}
