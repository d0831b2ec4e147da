// "kestrelon results gui" (the History window alone) and "kestrelon results report" (a run's
// HTML report).
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "history/fleet.h"
#include "history/history.h"
#include "history/report.h"
#include "history/source.h"
#include "history/window.h"
#include "platform/win.h"
#include "results/store.h"

namespace history {
namespace {

// Returns 2, the status for a request that cannot be carried out as typed, where Failure returns 1
// for work that went wrong. HistoryCommand passes either on as its own result. The text goes
// through MaskPassword because a message can quote what the user typed.
int Usage(const QString& problem) {
    std::fprintf(stderr, "kestrelon: %s\nTry 'kestrelon results --help' for more information.\n",
                 results::MaskPassword(problem).toLocal8Bit().constData());
    return 2;
}

int Failure(const QString& problem) {
    std::fprintf(stderr, "kestrelon results: %s\n", results::MaskPassword(problem).toLocal8Bit().constData());
    return 1;
}

// A variable that is set but empty counts as unset. QT_QPA_PLATFORM is enough by itself, since it
// can name a platform that draws without a display. No connection is tried here.
bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace

// Wrong combinations of options are turned down before Qt starts. After that the window runs its
// event loop, or one of the two reports is written. The result is 2 for a bad request or an output
// file that cannot be opened, and 1 for a failure later on.
int HistoryCommand(const CommandRequest& request) {
    const CommandRequest& a = request;
    QString database = a.database.isEmpty() ? results::DefaultTargetText() : a.database;
    if (a.fleet) {
        if (!a.run.isEmpty())
            return Usage("report --fleet takes no RUN");
        if (!a.baseline.isEmpty())
            return Usage("--baseline belongs to the report of a run, not --fleet");
        // MakeFleet looks at the label first and would then ignore the date, so the pair is
        // refused.
        if (!a.label.isEmpty() && !a.since.isEmpty())
            return Usage("report --fleet takes --label or --since, not both");
    } else if (!a.label.isEmpty() || !a.since.isEmpty()) {
        return Usage(QStringLiteral("%1 belongs to report --fleet").arg(a.label.isEmpty() ? "--since" : "--label"));
    } else if (a.report && a.run.isEmpty()) {
        return Usage("report takes one RUN");
    }
    if (a.report && a.output.isEmpty())
        return Usage(a.fleet ? "report --fleet needs -o FILE" : "report needs -o FILE");
    if (!a.report && !HasDisplay())
        return Usage("gui needs a display (DISPLAY or WAYLAND_DISPLAY)");
    // A report needs no display: Qt's offscreen platform draws its charts.
    if (a.report && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program's own start of Qt: numbers in the C locale's form, a private runtime directory
    // where the session has none.
    static int appArgc = 1;
    // Qt keeps references to argc and argv for as long as the application object lives, so these
    // are static and not locals of the call.
    static char name[] = "kestrelon";
    static char* appArgv[] = {name, nullptr};
    if (!pf::InitializeApplication(appArgc, appArgv))
        return Failure("cannot start Qt");
    if (!a.report) {
        // The window alone: closing it ends the program.
        QApplication::setQuitOnLastWindowClosed(true);
        HistoryWindow window;
        QString error;
        if (!window.open(database, &error))
            return Failure(error);
        window.show();
        return QApplication::exec();
    }
    QString sinceUtc, error;
    if (a.fleet && !a.since.isEmpty() && !ParseSince(a.since, &sinceUtc, &error))
        return Usage(error);
    // The report's file is checked before the store is read.
    std::string reason;
    pf::OutputFile* output = pf::OpenOutputFile(a.output.toLocal8Bit().toStdString(), &reason);
    // Once the file is open, a path that returns before a report writer is called has to close it.
    if (!output) {
        std::fprintf(stderr, "kestrelon results: cannot write %s: %s\n", a.output.toLocal8Bit().constData(),
                     reason.c_str());
        return 2;
    }
    Source source;
    if (a.fleet) {
        Fleet fleet;
        FleetChoice choice{a.label, sinceUtc};
        if (!source.open(database, &error) || !source.fleet(choice, &fleet, &error)) {
            pf::CloseOutputFile(output);
            return Failure(error);
        }
        // No close here: WriteFleetReport closes the file whether or not the writing succeeds.
        return WriteFleetReport(fleet, output, a.output, &error) ? 0 : Failure(error);
    }
    results::Run run, baseline;
    // Each step runs only if the ones before it succeeded, so error keeps the first failure's
    // message and a single exit below closes the file.
    bool loaded = source.open(database, &error);
    QString runId = loaded ? source.findRun(a.run, &error) : QString();
    loaded = loaded && !runId.isEmpty() && source.loadRun(runId, &run, &error);
    if (loaded && !a.baseline.isEmpty()) {
        QString baselineId = source.findRun(a.baseline, &error);
        loaded = !baselineId.isEmpty() && source.loadRun(baselineId, &baseline, &error);
    }
    std::vector<results::Run> earlier;
    if (loaded && !a.baseline.isEmpty()) {
        // The list alone cannot tell a failure from a run with no predecessors, so error's text
        // decides.
        earlier = source.earlierRuns(run, &error);
        loaded = error.isEmpty();
    }
    if (!loaded) {
        pf::CloseOutputFile(output);
        return Failure(error);
    }
    if (!WriteReport(run, a.baseline.isEmpty() ? nullptr : &baseline, output, a.output, &error, earlier))
        return Failure(error);
    return 0;
}

} // namespace history
