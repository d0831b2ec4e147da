// "kestrelon results": list, show, export, push and compare the runs of the store.
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_common.h"
#include "history/history.h"
#include "results/export.h"
#include "results/numbers.h"
#include "results/statistics.h"
#include "results/store.h"

namespace {

constexpr char kUsage[] =
    "Usage: kestrelon results list [--machine TEXT] [--last N] [--database URL]\n"
    "       kestrelon results show RUN [--database URL]\n"
    "       kestrelon results export RUN --json|--csv [-o FILE] [--database URL]\n"
    "       kestrelon results push [--database URL]\n"
    "       kestrelon results compare BASE NEW [--database URL]\n"
    "       kestrelon results gui [--database URL]\n"
    "       kestrelon results report RUN [--baseline RUN] -o FILE [--database URL]\n"
    "\n"
    "RUN, BASE and NEW are a run id, a prefix of one, or last. The store is --database URL,\n"
    "else KESTRELON_DATABASE, else $XDG_DATA_HOME/kestrelon/results.db. push sends the runs\n"
    "that a failed store left in the spool to the store; pushing twice sends nothing twice.\n"
    "compare gives per test both medians, the change, and whether it is significant: a\n"
    "two-sided Mann-Whitney U test at p < 0.05 where both runs have at least 5 repetitions.\n";

int Usage(const QString& problem) {
    std::fprintf(stderr, "kestrelon results: %s (see kestrelon results --help)\n",
                 problem.toLocal8Bit().constData());
    return 2;
}

int Failure(const QString& problem) {
    std::fprintf(stderr, "kestrelon results: %s\n", results::MaskPassword(problem).toLocal8Bit().constData());
    return 1;
}

std::string Text(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

std::string Figure(double v) {
    if (!std::isfinite(v))
        return "-";
    return results::FixedNumber(v, std::fabs(v) >= 1000 ? 1 : (std::fabs(v) >= 1 ? 4 : 6));
}

struct Options {
    QStringList positional;
    QString database, machine, output;
    int last = 0;
    bool json = false, csv = false;
};

int ParseOptions(const QStringList& args, Options* options) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        auto value = [&](const char* name, QString* out) {
            QString prefix = QString::fromLatin1(name) + "=";
            if (arg.startsWith(prefix)) {
                *out = arg.mid(prefix.size());
                return true;
            }
            if (arg != QLatin1String(name) || i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        QString text;
        if (arg == "--database" || arg.startsWith("--database=")) {
            if (!value("--database", &options->database) || options->database.isEmpty())
                return Usage("--database needs a URL");
        } else if (arg == "--machine" || arg.startsWith("--machine=")) {
            if (!value("--machine", &options->machine))
                return Usage("--machine needs a text");
        } else if (arg == "--last" || arg.startsWith("--last=")) {
            long long n = 0;
            if (!value("--last", &text) || !results::ReadWhole(text.toStdString(), &n) || n < 1 ||
                n > 1000000)
                return Usage("--last takes a whole number from 1, not '" + text + "'");
            options->last = static_cast<int>(n);
        } else if (arg == "-o" || arg == "--output" || arg.startsWith("--output=")) {
            if (!value(arg == "-o" ? "-o" : "--output", &options->output) || options->output.isEmpty())
                return Usage("-o needs a file name");
        } else if (arg == "--json") {
            options->json = true;
        } else if (arg == "--csv") {
            options->csv = true;
        } else if (arg.startsWith("-") && arg != "-") {
            return Usage("unknown option " + arg);
        } else {
            options->positional << arg;
        }
    }
    return -1;
}

bool OpenStore(results::Store* store, const QString& database, QString* error) {
    QString text = database.isEmpty() ? results::DefaultTargetText() : database;
    WarnOfPasswordInUrl(text);
    results::StoreTarget target;
    if (!results::ParseTarget(text, &target, error))
        return false;
    if (target.kind == results::StoreTarget::Off) {
        *error = QStringLiteral("the store is off (KESTRELON_DATABASE=off): name one with --database");
        return false;
    }
    if (!store->open(target, error)) {
        *error = QStringLiteral("cannot open the store %1: %2").arg(target.display(), *error);
        return false;
    }
    return true;
}

bool LoadByReference(results::Store& store, const QString& reference, results::Run* run, QString* error) {
    QString id = store.findRun(reference, error);
    return !id.isEmpty() && store.loadRun(id, run, error);
}

int List(const Options& options) {
    if (!options.positional.isEmpty())
        return Usage("list takes no run");
    results::Store store;
    QString error;
    if (!OpenStore(&store, options.database, &error))
        return Failure(error);
    std::vector<results::RunRow> rows = store.listRuns(options.machine, options.last, &error);
    if (!error.isEmpty())
        return Failure(error);
    std::printf("%-36s  %-24s  %-20s  %7s  %s\n", "run", "started (UTC)", "machine", "records",
                "tests / label");
    for (const results::RunRow& row : rows) {
        QString tests = row.tests.join(' ');
        if (!row.label.isEmpty())
            tests += "  [" + row.label + "]";
        QString records =
            QString::number(row.records) + (row.failed ? QString("!%1").arg(row.failed) : QString());
        std::printf("%-36s  %-24s  %-20s  %7s  %s\n", Text(row.runId).c_str(), Text(row.startedUtc).c_str(),
                    Text(row.hostName).c_str(), Text(records).c_str(), Text(tests).c_str());
    }
    return 0;
}

int Show(const Options& options) {
    if (options.positional.size() != 1)
        return Usage("show takes one RUN");
    results::Store store;
    QString error;
    results::Run run;
    if (!OpenStore(&store, options.database, &error) ||
        !LoadByReference(store, options.positional[0], &run, &error))
        return Failure(error);
    const QJsonObject& m = run.machine;
    std::printf("run        %s\n", Text(run.runId).c_str());
    if (!run.label.isEmpty())
        std::printf("label      %s\n", Text(run.label).c_str());
    std::printf("started    %s\nended      %s\n", Text(run.startedUtc).c_str(),
                run.endedUtc.isEmpty() ? "(not ended)" : Text(run.endedUtc).c_str());
    std::printf("machine    %s (%s), %s, %d cores / %d threads, %s\n",
                Text(m.value("host_name").toString()).c_str(), Text(run.fingerprint()).c_str(),
                Text(m.value("cpu_model").toString()).c_str(), m.value("physical_cores").toInt(),
                m.value("logical_cores").toInt(), Text(m.value("distribution").toString()).c_str());
    std::printf("Kestrelon  %s (%s)\n\n", Text(m.value("kestrelon_version").toString()).c_str(),
                Text(m.value("build_commit").toString()).c_str());
    std::printf("%-17s %4s  %-7s %16s  %-26s %14s\n", "test", "rep", "status", "value", "unit", "elapsed s");
    for (const results::Record& r : run.records)
        std::printf("%-17s %4d  %-7s %16s  %-26s %14s\n", Text(r.test).c_str(), r.repetition,
                    Text(r.status).c_str(), Figure(r.value).c_str(), Text(r.unit).c_str(),
                    results::ExactNumber(r.elapsedSeconds).c_str());
    std::printf("\n");
    std::fflush(stdout);
    PrintSummaryTable(run, stdout);
    return 0;
}

int Export(const Options& options) {
    if (options.positional.size() != 1)
        return Usage("export takes one RUN");
    if (options.json == options.csv)
        return Usage("export takes one of --json and --csv");
    QString problem;
    if (!options.output.isEmpty() && options.output != "-" && !CheckWritable(options.output, &problem))
        return Usage(problem);
    results::Store store;
    QString error;
    results::Run run;
    if (!OpenStore(&store, options.database, &error) ||
        !LoadByReference(store, options.positional[0], &run, &error))
        return Failure(error);
    QByteArray bytes = options.json ? results::ExportJson(run) : results::ExportCsv(run);
    if (options.output.isEmpty() || options.output == "-") {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QSaveFile file(options.output);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Failure(QStringLiteral("cannot write %1: %2").arg(options.output, file.errorString()));
    return 0;
}

int Push(const Options& options) {
    if (!options.positional.isEmpty())
        return Usage("push takes no run");
    if (!QFileInfo::exists(results::SpoolPath())) {
        std::printf("nothing to push: the spool is empty\n");
        return 0;
    }
    results::Store spool;
    results::StoreTarget spoolTarget;
    spoolTarget.kind = results::StoreTarget::Sqlite;
    spoolTarget.path = results::SpoolPath();
    QString error;
    if (!spool.open(spoolTarget, &error))
        return Failure(QStringLiteral("cannot open the spool %1: %2").arg(spoolTarget.path, error));
    results::Store store;
    if (!OpenStore(&store, options.database, &error))
        return Failure(error);
    if (store.target().kind == results::StoreTarget::Sqlite &&
        QFileInfo(store.target().path).canonicalFilePath() == QFileInfo(spoolTarget.path).canonicalFilePath())
        return Usage("the store named is the spool itself");
    QStringList ids = spool.runIds(&error);
    if (!error.isEmpty())
        return Failure(error);
    int runs = 0;
    size_t records = 0;
    for (const QString& id : ids) {
        results::Run run;
        if (!spool.loadRun(id, &run, &error))
            return Failure(error);
        // The store's keys make a second push of the same run insert nothing.
        if (!store.writeRun(run, &error))
            return Failure(QStringLiteral("cannot push run %1 to %2: %3 (it stays in the spool)")
                               .arg(id, store.target().display(), error));
        if (!spool.deleteRun(id, &error))
            return Failure(QStringLiteral("run %1 was pushed but stays in the spool: %2").arg(id, error));
        ++runs;
        records += run.records.size();
    }
    std::printf("pushed %d runs (%zu records) to %s\n", runs, records,
                Text(store.target().display()).c_str());
    return 0;
}

int Compare(const Options& options) {
    if (options.positional.size() != 2)
        return Usage("compare takes BASE and NEW");
    results::Store store;
    QString error;
    results::Run base, next;
    if (!OpenStore(&store, options.database, &error) ||
        !LoadByReference(store, options.positional[0], &base, &error) ||
        !LoadByReference(store, options.positional[1], &next, &error))
        return Failure(error);
    auto values = [](const results::Run& run, const QString& test) {
        std::vector<double> v;
        for (const results::Record& r : run.records)
            if (r.test == test && r.status == QLatin1String("ok") && std::isfinite(r.value))
                v.push_back(r.value);
        return v;
    };
    QStringList tests;
    for (const results::Run* run : {&base, &next})
        for (const results::Record& r : run->records)
            if (!tests.contains(r.test))
                tests << r.test;
    std::printf("base %s, new %s\n", Text(base.runId).c_str(), Text(next.runId).c_str());
    std::printf("%-17s %14s %14s %18s  %s\n", "test", "base median", "new median", "change", "verdict");
    for (const QString& test : tests) {
        std::vector<double> a = values(base, test), b = values(next, test);
        if (a.empty() || b.empty()) {
            std::printf("%-17s %14s %14s %18s  %s\n", Text(test).c_str(),
                        a.empty() ? "-" : Figure(results::Summarize(a).median).c_str(),
                        b.empty() ? "-" : Figure(results::Summarize(b).median).c_str(), "-",
                        "not in both runs");
            continue;
        }
        double ma = results::Summarize(a).median, mb = results::Summarize(b).median;
        QString better;
        for (const results::Record& r : base.records)
            if (r.test == test)
                better = r.better;
        std::string change = "-";
        if (ma != 0.0) {
            double percent = (mb - ma) / std::fabs(ma) * 100.0;
            bool improved = better == QLatin1String("lower") ? percent < 0 : percent > 0;
            change = (percent >= 0 ? "+" : "") + results::FixedNumber(percent, 2) + " % " +
                     (percent == 0.0 ? "same"
                      : improved     ? "better"
                                     : "worse");
        }
        std::string verdict;
        if (static_cast<int>(a.size()) < results::kVerdictMinimum ||
            static_cast<int>(b.size()) < results::kVerdictMinimum) {
            verdict = "too few repetitions to tell";
        } else {
            results::MannWhitney test = results::MannWhitneyU(a, b);
            verdict = (test.p < results::kSignificance ? "significant difference (p = "
                                                       : "no significant difference (p = ") +
                      results::FixedNumber(test.p, 4) + ")";
        }
        std::printf("%-17s %14s %14s %18s  %s\n", Text(test).c_str(), Figure(ma).c_str(), Figure(mb).c_str(),
                    change.c_str(), verdict.c_str());
    }
    return 0;
}

} // namespace

int ResultsCommand(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty())
        return Usage("name a command: list, show, export, push, compare, gui or report");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args[0] == "gui" || args[0] == "report")
        return history::HistoryCommand(argc, argv);
    QString command = args.takeFirst();
    Options options;
    int status = ParseOptions(args, &options);
    if (status >= 0)
        return status;
    // Qt SQL loads its drivers through the application object.
    int appArgc = 1;
    char name[] = "kestrelon";
    char* appArgv[] = {name, nullptr};
    QCoreApplication app(appArgc, appArgv);
    if (command == "list")
        return List(options);
    if (command == "show")
        return Show(options);
    if (command == "export")
        return Export(options);
    if (command == "push")
        return Push(options);
    if (command == "compare")
        return Compare(options);
    return Usage("unknown command " + command);
}
