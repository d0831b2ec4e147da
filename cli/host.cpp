// Which program the command line asks for, and recording around the window: the store named by
// --database or KESTRELON_DATABASE (the default SQLite file otherwise), off with --no-store; the
// profile named by --profile; --prepare makes the prepared program and ends.
#include <QString>
#include <cstdio>

#include "cli/cli.h"
#include "history/on_demand.h"
#include "macro/macro.h"
#include "platform/os.h"
#include "results/recorder.h"
#include "results/store.h"
#include "settings/settings.h"
#include "ui/ui.h"
#include "workloads/prepared/prepared_program.h"

namespace {

// kestrelon --prepare: make the prepared program in the cache now (as the first Application Load
// or disk read test would) and say where it lies.
int PrepareCommand() {
    std::string path, problem;
    if (!PreparedProgram(&path, &problem)) {
        std::fprintf(stderr, "kestrelon: %s\n", problem.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}

// OpenHistory: the Edit menu's History item; the window's module is loaded on its first use.
void OpenHistory() {
    QString error;
    if (!history::on_demand::OpenHistoryWindow(&error))
        pf::MessageBox(pf::DesktopWindow(), MainFrame, error.toLocal8Bit().toStdString(), "Kestrelon History", 0,
                       pf::MB_OK | pf::MB_ICONHAND | pf::MB_MOVEABLE);
}

int WindowMain(const cli::Arguments& arguments) {
    if (arguments.isSet("prepare"))
        return PrepareCommand();
    if (arguments.isSet("profile")) {
        ProfileFileOverride = arguments.value("profile").toLocal8Bit().toStdString();
        if (ProfileFileOverride.empty())
            return cli::UsageError(cli::Command::Window, QStringLiteral("--profile needs a file name"));
    }
    QString target = results::DefaultTargetText();
    if (arguments.isSet("database")) {
        target = arguments.value("database");
        if (target.isEmpty())
            return cli::UsageError(cli::Command::Window, QStringLiteral("--database needs a URL"));
    }
    if (arguments.isSet("no-store"))
        target = QStringLiteral("off");
    bool macro = arguments.isSet("macro");
    QByteArray macroFile = arguments.value("macro").toLocal8Bit();
    if (macro && macroFile.isEmpty())
        return cli::UsageError(cli::Command::Window, QStringLiteral("--macro needs a file name"));
    if (arguments.isSet("quiet") && !macro)
        return cli::UsageError(cli::Command::Window,
                               QStringLiteral("--quiet belongs to an unattended run: name its --macro FILE"));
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
    history::on_demand::SetStoreText(target);
    OpenHistoryHook = OpenHistory;
    history::on_demand::SetHelpHook([] { ShowHelpPanel(HelpPanelHistory); });
    RequestUnattendedRun(macro ? macroFile.constData() : nullptr, arguments.isSet("quiet"));
    // Qt sees the program's name only: every argument has been read above.
    char name[] = "kestrelon";
    char* startArgv[] = {name, nullptr};
    int status = RunKestrelon(1, startArgv);
    // A store thread left to itself must not meet the process's destructors.
    if (!results::StopRecording())
        pf::EndProcessNow(status);
    return status;
}

} // namespace

int KestrelonMain(int argc, char** argv) {
    cli::Arguments arguments;
    int status = cli::ParseArguments(argc, argv, &arguments);
    if (status >= 0)
        return status;
    switch (arguments.command) {
    case cli::Command::Window:
        return WindowMain(arguments);
    case cli::Command::Run:
        return RunCommand(arguments);
    default:
        return ResultsCommand(arguments);
    }
}
