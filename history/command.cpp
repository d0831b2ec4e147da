// "kestrelon results gui" (the History window alone) and "kestrelon results report" (a run's
// HTML report).
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "history/fleet.h"
#include "history/history.h"
#include "history/report.h"
#include "history/source.h"
#include "history/window.h"
#include "platform/win.h"
#include "results/store.h"

namespace history {
namespace {

constexpr char kUsage[] = "Usage: kestrelon results gui [--database URL]\n"
                          "       kestrelon results report RUN [--baseline RUN] -o FILE [--database URL]\n"
                          "       kestrelon results report --fleet [--label LABEL | --since DATE] -o FILE\n"
                          "                                [--database URL]\n"
                          "\n"
                          "gui opens the History window over the store. report writes one HTML file\n"
                          "with the run's machine, settings, figures, memory picture and, with\n"
                          "--baseline, its comparison against that run. RUN is a run id, a prefix of\n"
                          "one, or last. report --fleet writes one HTML page of every machine of the\n"
                          "store: a row per machine, a column per test (the median, coloured by its\n"
                          "rank), the machines' stamps, each test's spread, and the machines whose last\n"
                          "run is slower than their history; of the runs with LABEL, the runs started\n"
                          "since DATE (2026-12-01 or 2026-12-01T18:00, UTC), or each machine's newest.\n";

int Usage(const QString& problem) {
    std::fprintf(stderr, "kestrelon results: %s (see kestrelon results --help)\n",
                 problem.toLocal8Bit().constData());
    return 2;
}

int Failure(const QString& problem) {
    std::fprintf(stderr, "kestrelon results: %s\n", results::MaskPassword(problem).toLocal8Bit().constData());
    return 1;
}

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

struct Arguments {
    QString command, run, baseline, output, database;
    bool fleet = false;
    QString label, since;
};

int Parse(int argc, char** argv, Arguments* a) {
    a->command = QString::fromLocal8Bit(argv[1]);
    a->database = results::DefaultTargetText();
    for (int i = 2; i < argc; ++i) {
        QString arg = QString::fromLocal8Bit(argv[i]);
        auto value = [&](const char* name, QString* out) {
            QString prefix = QString::fromLatin1(name) + "=";
            if (arg.startsWith(prefix)) {
                *out = arg.mid(prefix.size());
                return !out->isEmpty();
            }
            // An option's value is never the next option.
            if (arg != QLatin1String(name) || i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0)
                return false;
            *out = QString::fromLocal8Bit(argv[++i]);
            return !out->isEmpty();
        };
        if (arg == "--database" || arg.startsWith("--database=")) {
            if (!value("--database", &a->database))
                return Usage("--database needs a URL");
        } else if (arg == "--baseline" || arg.startsWith("--baseline=")) {
            if (a->command != "report" || !value("--baseline", &a->baseline))
                return Usage(a->command == "report" ? "--baseline needs a RUN"
                                                    : "--baseline belongs to report");
        } else if (arg == "--fleet") {
            if (a->command != "report")
                return Usage("--fleet belongs to report");
            a->fleet = true;
        } else if (arg == "--label" || arg.startsWith("--label=")) {
            if (a->command != "report" || !value("--label", &a->label))
                return Usage(a->command == "report" ? "--label needs a LABEL" : "--label belongs to report --fleet");
        } else if (arg == "--since" || arg.startsWith("--since=")) {
            if (a->command != "report" || !value("--since", &a->since))
                return Usage(a->command == "report" ? "--since needs a DATE" : "--since belongs to report --fleet");
        } else if (arg == "-o" || arg == "--output" || arg.startsWith("--output=")) {
            if (a->command != "report" || !value(arg == "-o" ? "-o" : "--output", &a->output))
                return Usage(a->command == "report" ? "-o needs a file name" : "-o belongs to report");
        } else if (arg.startsWith("-") && arg != "-") {
            return Usage("unknown option " + arg);
        } else if (a->command == "report" && a->run.isEmpty() && !a->fleet) {
            a->run = arg;
        } else {
            return Usage(a->command != "report" ? "gui takes no run"
                         : a->fleet             ? "report --fleet takes no RUN"
                                                : "report takes one RUN");
        }
    }
    if (a->fleet) {
        if (!a->run.isEmpty())
            return Usage("report --fleet takes no RUN");
        if (!a->baseline.isEmpty())
            return Usage("--baseline belongs to the report of a run, not --fleet");
        if (!a->label.isEmpty() && !a->since.isEmpty())
            return Usage("report --fleet takes --label or --since, not both");
    } else if (!a->label.isEmpty() || !a->since.isEmpty()) {
        return Usage(QStringLiteral("%1 belongs to report --fleet").arg(a->label.isEmpty() ? "--since" : "--label"));
    }
    if (a->command == "report" && a->output.isEmpty() && a->fleet)
        return Usage("report --fleet needs -o FILE");
    if (a->command == "report" && a->run.isEmpty() && !a->fleet)
        return Usage("report takes one RUN");
    if (a->command == "report" && a->output.isEmpty())
        return Usage("report needs -o FILE");
    return -1;
}

} // namespace

int HistoryCommand(int argc, char** argv) {
    if (argc < 2)
        return Usage("name a command");
    if (argc > 2 && (std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Arguments a;
    int status = Parse(argc, argv, &a);
    if (status >= 0)
        return status;
    if (a.command == "gui" && !HasDisplay())
        return Usage("gui needs a display (DISPLAY or WAYLAND_DISPLAY)");
    // A report needs no display: Qt's offscreen platform draws its charts.
    if (a.command == "report" && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program's own start of Qt: numbers in the C locale's form, a private runtime directory
    // where the session has none.
    static int appArgc = 1;
    static char name[] = "kestrelon";
    static char* appArgv[] = {name, nullptr};
    if (!pf::InitializeApplication(appArgc, appArgv))
        return Failure("cannot start Qt");
    if (a.command == "gui") {
        // The window alone: closing it ends the program.
        QApplication::setQuitOnLastWindowClosed(true);
        HistoryWindow window;
        QString error;
        if (!window.open(a.database, &error))
            return Failure(error);
        window.show();
        return QApplication::exec();
    }
    QString sinceUtc, error;
    if (a.fleet && !a.since.isEmpty() && !ParseSince(a.since, &sinceUtc, &error))
        return Usage(error);
    Source source;
    if (!source.open(a.database, &error))
        return Failure(error);
    if (a.fleet) {
        Fleet fleet;
        FleetChoice choice{a.label, sinceUtc};
        if (!source.fleet(choice, &fleet, &error) || !WriteFleetReport(fleet, a.output, &error))
            return Failure(error);
        return 0;
    }
    results::Run run, baseline;
    QString runId = source.findRun(a.run, &error);
    if (runId.isEmpty() || !source.loadRun(runId, &run, &error))
        return Failure(error);
    if (!a.baseline.isEmpty()) {
        QString baselineId = source.findRun(a.baseline, &error);
        if (baselineId.isEmpty() || !source.loadRun(baselineId, &baseline, &error))
            return Failure(error);
    }
    std::vector<results::Run> earlier;
    if (!a.baseline.isEmpty()) {
        earlier = source.earlierRuns(run, &error);
        if (!error.isEmpty())
            return Failure(error);
    }
    if (!WriteReport(run, a.baseline.isEmpty() ? nullptr : &baseline, a.output, &error, earlier))
        return Failure(error);
    return 0;
}

} // namespace history
