// "kestrelon results": list, show, export, push and compare the runs of the store.
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_common.h"
#include "cli/options.h"
#include "history/on_demand.h"
#include "results/comparison.h"
#include "results/export.h"
#include "results/numbers.h"
#include "results/spool.h"
#include "results/statistics.h"
#include "results/store.h"

namespace {

// Runs one results command from the parsed command line and returns the exit status.
// ResultsCommand notes the command in current, which Usage needs for its hint, and has ReadOptions
// check the values. The gui and report commands are then handed to the history module, and the
// others run in their own function under a QCoreApplication. The reading commands open the store
// with OpenStore, while Push moves runs from the spool to one or more stores. Status 1 means the
// work failed, 2 wrong usage or an output file that could not be opened, and 3 a regression over
// the limit.
cli::Command current = cli::Command::ResultsList;

int Usage(const QString& problem) {
    return cli::UsageError(current, problem);
}

// For errors in the work itself, as opposed to Usage for errors in the command line. Messages can
// carry a store's address, hence the masking.
int Failure(const QString& problem) {
    std::fprintf(stderr, "kestrelon results: %s\n", results::MaskPassword(problem).toLocal8Bit().constData());
    return 1;
}

// Text: a text of the store as the terminal may show it.
std::string Text(const QString& text) {
    // Returns a std::string by value, so the c_str() of a call inside printf's arguments stays
    // valid until that printf has returned.
    return Printable(text).toLocal8Bit().toStdString();
}

std::string Figure(double v) {
    // A missing or undefined value shows as "-". The choice goes by magnitude, so signs do not
    // matter: 1234.5 passes 1 to FixedNumber, 12.5 passes 4 and 0.25 passes 6.
    if (!std::isfinite(v))
        return "-";
    return results::FixedNumber(v, std::fabs(v) >= 1000 ? 1 : (std::fabs(v) >= 1 ? 4 : 6));
}

// The options of the results commands, read from the parsed command line.
struct Options {
    QStringList positional;
    QString database, machine, output;
    // 0 stands for "not given", which cannot clash with a real value because ReadOptions accepts
    // --last only from 1.
    int last = 0;
    bool json = false, csv = false;
    bool all = false;             // push --all
    QString compareJson;          // compare --json FILE|-
    double failOnRegression = -1; // compare --fail-on-regression PERCENT; -1: not given
};

// The exit status of a comparison with a test worse than --fail-on-regression allows.
constexpr int kRegressionStatus = 3;

// Returns -1 to go on, or the exit status once a usage error has been printed. The checks of
// operands and of clashing switches are left to each command.
int ReadOptions(const cli::Arguments& given, Options* options) {
    options->positional = given.operands;
    if (given.isSet("database")) {
        options->database = given.value("database");
        // An empty value has to be refused here, because OpenStore takes an empty database to mean
        // the default store and "--database ''" would silently go there.
        if (options->database.isEmpty())
            return Usage("--database needs a URL");
    }
    options->machine = given.value("machine");
    if (given.isSet("last")) {
        QString text = given.value("last");
        long long n = 0;
        // The upper bound also makes the cast to int below lossless. Text that ReadWhole does not
        // accept is refused with the same message as a number out of range.
        if (!results::ReadWhole(text.toStdString(), &n) || n < 1 || n > 1000000)
            return Usage("--last takes a whole number from 1, not '" + text + "'");
        options->last = static_cast<int>(n);
    }
    if (given.isSet("output")) {
        options->output = given.value("output");
        // Refused because an empty output means standard output further on.
        if (options->output.isEmpty())
            return Usage("-o needs a file name");
    }
    options->csv = given.isSet("csv");
    options->all = given.isSet("all");
    // --json takes a file name in compare but is a plain switch elsewhere, so it goes to
    // compareJson or to json and the other field keeps its default.
    if (given.command == cli::Command::ResultsCompare) {
        if (given.isSet("json")) {
            options->compareJson = given.value("json");
            if (options->compareJson.isEmpty())
                return Usage("--json needs a file name or - for standard output");
        }
        if (given.isSet("fail-on-regression")) {
            QString text = given.value("fail-on-regression");
            double percent = 0;
            // 0 is allowed and means that any worsening at all fails the comparison. Negative
            // numbers are refused, as -1 marks the option as not given.
            if (!results::ReadNumber(text.toStdString(), &percent) || percent < 0 || percent > 1e6)
                return Usage("--fail-on-regression takes a percentage from 0, not '" + text + "'");
            options->failOnRegression = percent;
        }
    } else {
        options->json = given.isSet("json");
    }
    return -1;
}

// OpenStore: the store named by --database or the default, for reading (list, show, export,
// compare) or, for push, for writing.
bool OpenStore(results::Store* store, const QString& database, QString* error, bool writing = false) {
    // The password warning applies to the default text as well as to one named with --database.
    QString text = database.isEmpty() ? results::DefaultTargetText() : database;
    WarnOfPasswordInUrl(text);
    results::StoreTarget target;
    if (!results::ParseTarget(text, &target, error))
        return false;
    // "off" parses without an error but names nothing to open, so it needs a message of its own.
    if (target.kind == results::StoreTarget::Off) {
        *error = QStringLiteral("the store is off (KESTRELON_DATABASE=off): name one with --database");
        return false;
    }
    if (writing && !store->open(target, error)) {
        *error = QStringLiteral("cannot open the store %1: %2").arg(target.display(), *error);
        return false;
    }
    return writing || store->openForReading(target, error);
}

bool LoadByReference(results::Store& store, const QString& reference, results::Run* run, QString* error) {
    // An empty id is how findRun reports that it has no run to give. loadRun is then not called,
    // and the caller prints what is in error.
    QString id = store.findRun(reference, error);
    return !id.isEmpty() && store.loadRun(id, run, error);
}

int List(const Options& options) {
    if (!options.positional.isEmpty())
        return Usage("list takes no run");
    if (options.json && options.csv)
        return Usage("list takes one of --json and --csv");
    results::Store store;
    QString error;
    if (!OpenStore(&store, options.database, &error))
        return Failure(error);
    std::vector<results::RunRow> rows = store.listRuns(options.machine, options.last, &error);
    // The error text, not an empty list, tells failure from success. A store without matching runs
    // prints just the heading and returns 0.
    if (!error.isEmpty())
        return Failure(error);
    if (options.json || options.csv) {
        QByteArray bytes = options.json ? results::ExportRunListJson(rows) : results::ExportRunListCsv(rows);
        // Written by length as raw bytes, without the text conversion that the table goes through.
        // The flush decides the status, so output refused at that point, for instance by a full
        // disk, gives 1.
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::printf("%-36s  %-24s  %-20s  %7s  %s\n", "run", "started (UTC)", "machine", "records",
                "tests / label");
    for (const results::RunRow& row : rows) {
        QString tests = row.tests.join(' ');
        if (!row.label.isEmpty())
            tests += "  [" + row.label + "]";
        // Failed records are appended after an exclamation mark: 12 records of which 2 failed show
        // as "12!2".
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
    // The steps are joined with || so that the first failure stops the rest and its message is the
    // one printed.
    if (!OpenStore(&store, options.database, &error) ||
        !LoadByReference(store, options.positional[0], &run, &error))
        return Failure(error);
    // A key missing from the machine's JSON reads as an empty text or 0, so a run with fewer
    // details still prints.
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
    // Equal values mean that both or neither were given, and either way there is no single format
    // to write.
    if (options.json == options.csv)
        return Usage("export takes one of --json and --csv");
    // "-" means standard output, the same as giving no -o. The file is opened before the store, so
    // a path that cannot be written is reported before any run is loaded.
    bool toFile = !options.output.isEmpty() && options.output != "-";
    pf::OutputFile* output = toFile ? OpenOutput(options.output, "kestrelon results") : nullptr;
    if (toFile && !output)
        return 2;
    results::Store store;
    QString error;
    results::Run run;
    if (!OpenStore(&store, options.database, &error) ||
        !LoadByReference(store, options.positional[0], &run, &error)) {
        // The output was opened before the run was loaded, so this path has to close it. The
        // normal path hands it to WriteOutput instead.
        pf::CloseOutputFile(output);
        return Failure(error);
    }
    QByteArray bytes = options.json ? results::ExportJson(run) : results::ExportCsv(run);
    if (!toFile) {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return WriteOutput(output, options.output, bytes, "kestrelon results") ? 0 : 1;
}

// Push: the spooled runs that have ended (or whose writer is gone), each to the store it was
// meant for, or with --database to that store the runs meant for it (all with --all).
int Push(const Options& options) {
    if (!options.positional.isEmpty())
        return Usage("push takes no run");
    // Without --database each run goes to its own store anyway, so --all would have nothing to
    // override.
    if (options.all && options.database.isEmpty())
        return Usage("--all needs --database: it sends every spooled run to that one store");
    QString error;
    results::StoreTarget named;
    if (!options.database.isEmpty()) {
        WarnOfPasswordInUrl(options.database);
        if (!results::ParseTarget(options.database, &named, &error))
            return Usage(error);
        if (named.kind == results::StoreTarget::Off)
            return Usage("the store is off: name one with --database");
        // A run is removed from the spool once it has been written to its target. With the spool
        // as target, that would delete the copy just written.
        if (named.sameStore(results::SpoolTarget()))
            return Usage("the store named is the spool itself");
    }
    // Checked before the lock and the opening, so a machine that has never spooled a run gets a
    // plain message and status 0.
    if (!QFileInfo::exists(results::SpoolPath())) {
        std::printf("nothing left to push: the spool is empty\n");
        return 0;
    }
    // A second push waits for the first, then finds what the first left.
    if (!results::LockSpoolForPush(&error))
        return Failure(error);
    results::Spool spool;
    if (!spool.open(&error))
        return Failure(QStringLiteral("cannot open the spool %1: %2").arg(results::SpoolPath(), error));
    std::vector<results::SpoolEntry> entries = spool.entries(&error);
    if (!error.isEmpty())
        return Failure(error);
    // A run spooled without its destination (by an older Kestrelon) was meant for the default store.
    results::StoreTarget standard;
    // Parsed before any run is moved, so a default that cannot be read ends the push with the
    // spool untouched.
    if (!results::ParseTarget(results::DefaultTargetText(), &standard, &error))
        return Failure(error);

    // Each run's store, in the order first met.
    struct Batch {
        results::StoreTarget target;
        // These point into entries, which therefore must not be changed or destroyed until the
        // pushing below is done.
        std::vector<const results::SpoolEntry*> runs;
    };
    std::vector<Batch> batches;
    int elsewhere = 0, live = 0;
    QString liveWriter;
    for (const results::SpoolEntry& entry : entries) {
        results::StoreTarget meant = standard;
        // One destination that cannot be read stops the whole push. Nothing has been sent yet,
        // because the stores are opened only after all the entries are sorted.
        if (!entry.destination.isEmpty() && !results::ParseTarget(entry.destination, &meant, &error))
            return Failure(QStringLiteral("run %1 in the spool names a store Kestrelon cannot read: %2")
                               .arg(entry.runId, error));
        // Tested before the check for live runs, so a run still being written for another store
        // counts only as elsewhere.
        if (!options.database.isEmpty() && !options.all && !meant.sameStore(named)) {
            ++elsewhere;
            continue;
        }
        // A run that is still being written stays, so that it arrives whole.
        if (!entry.ended && !entry.writerGone) {
            ++live;
            liveWriter = entry.writer;
            continue;
        }
        results::StoreTarget target = options.database.isEmpty() ? meant : named;
        // sameStore decides what belongs together, not the text of the destination. Runs meant for
        // A, B and A give two batches, A with two runs and B with one, so each store is opened
        // once.
        auto batch = std::find_if(batches.begin(), batches.end(),
                                  [&](const Batch& b) { return b.target.sameStore(target); });
        if (batch == batches.end())
            batch = batches.insert(batches.end(), Batch{target, {}});
        batch->runs.push_back(&entry);
    }

    // A failure sets status to 1 and nothing sets it back, so one unreachable store leaves the
    // exit status at 1 even when later stores succeed.
    int status = 0, pushedRuns = 0;
    for (const Batch& batch : batches) {
        results::Store store;
        if (!store.open(batch.target, &error)) {
            status = Failure(QStringLiteral("cannot push %1 runs to %2: %3 (they stay in the spool)")
                                 .arg(batch.runs.size())
                                 .arg(batch.target.display(), error));
            continue;
        }
        int runs = 0;
        size_t records = 0;
        for (const results::SpoolEntry* entry : batch.runs) {
            results::Run run;
            // Trouble with the spool itself ends the push at once, unlike trouble with a target
            // store, which only ends that store's batch.
            if (!spool.loadRun(entry->runId, &run, &error))
                return Failure(error);
            // The store's keys make a second push of the same run insert nothing.
            if (!store.writeRun(run, &error)) {
                // The break leaves this run and the rest of its batch in the spool and goes on to
                // the next store. Runs already pushed in this batch are still counted and reported
                // below.
                status = Failure(QStringLiteral("cannot push run %1 to %2: %3 (it stays in the spool)")
                                     .arg(entry->runId, batch.target.display(), error));
                break;
            }
            // The removal must come after the successful write. If the push stops between the two,
            // the run is in both places and not lost, and the next push can repeat it.
            if (!spool.remove(entry->runId, &error))
                return Failure(
                    QStringLiteral("run %1 was pushed but stays in the spool: %2").arg(entry->runId, error));
            ++runs;
            records += run.records.size();
        }
        if (runs > 0)
            std::printf("pushed %d runs (%zu records) to %s\n", runs, records,
                        Text(batch.target.display()).c_str());
        pushedRuns += runs;
    }
    if (live > 0)
        std::printf("%d runs still being written (by %s) stay in the spool until they have ended\n", live,
                    Text(liveWriter).c_str());
    // elsewhere is only counted when --database was given without --all, so named is always filled
    // in here.
    if (elsewhere > 0)
        std::printf("%d runs meant for other stores stay in the spool (push without --database sends each "
                    "where it was meant to go; --all sends them to %s)\n",
                    elsewhere, Text(named.display()).c_str());
    // Said only if nothing was pushed, kept back or failed, since each of those cases has printed
    // its own line already.
    if (pushedRuns == 0 && live == 0 && elsewhere == 0 && status == 0)
        std::printf("nothing left to push: the spool is empty\n");
    return status;
}

std::string Percent(double value) {
    if (!std::isfinite(value))
        return "-";
    // Only the plus sign is added by hand, zero included, as a negative number brings its own
    // minus.
    return (value >= 0 ? "+" : "") + results::FixedNumber(value, 2) + " %";
}

int Compare(const Options& options) {
    if (options.positional.size() != 2)
        return Usage("compare takes BASE and NEW");
    // With a file name the JSON goes there and the table still goes to standard output. With "-"
    // the JSON takes the table's place, so the output stays one valid document.
    bool jsonToFile = !options.compareJson.isEmpty() && options.compareJson != "-";
    pf::OutputFile* output = jsonToFile ? OpenOutput(options.compareJson, "kestrelon results") : nullptr;
    if (jsonToFile && !output)
        return 2;
    results::Store store;
    QString error;
    results::Run base, next;
    std::vector<results::Run> earlier;
    // The comma expression first stores the earlier runs and then tests error, because an empty
    // list is a valid answer and cannot signal failure. The order matters too: next must be loaded
    // before its earlier runs can be looked up.
    if (!OpenStore(&store, options.database, &error) ||
        !LoadByReference(store, options.positional[0], &base, &error) ||
        !LoadByReference(store, options.positional[1], &next, &error) ||
        (earlier = results::EarlierRuns(store, next, &error), !error.isEmpty())) {
        pf::CloseOutputFile(output);
        return Failure(error);
    }
    results::Comparison comparison = results::CompareRuns(base, next, earlier);

    bool jsonOnStdout = options.compareJson == "-";
    if (!options.compareJson.isEmpty()) {
        QByteArray bytes = QJsonDocument(results::ComparisonJson(comparison)).toJson(QJsonDocument::Indented);
        if (jsonOnStdout) {
            std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
            // Checked here because a script reading the JSON goes by the exit status, and a failed
            // write has to win over the regression check below.
            if (std::fflush(stdout) != 0)
                return Failure(QStringLiteral("cannot write the comparison to standard output"));
        } else if (!WriteOutput(output, options.compareJson, bytes, "kestrelon results")) {
            return 1;
        }
    }
    if (!jsonOnStdout) {
        auto head = [](const results::Run& run) {
            std::string text = Text(run.runId) + ", started " + Text(results::TimeText(run.startedUtc));
            if (!run.label.isEmpty())
                text += ", label \"" + Text(run.label) + "\"";
            return text;
        };
        std::printf("base %s\nnew  %s\n", head(base).c_str(), head(next).c_str());
        if (comparison.differences.empty())
            std::printf("differences: none in the settings and the machines\n");
        for (const results::Difference& d : comparison.differences)
            std::printf("differs: %s\n", Text(d.text()).c_str());
        std::printf("summary: %s\n\n", Text(comparison.summary()).c_str());
        std::printf("%-17s %14s %14s %10s %10s  %s\n", "test", "base median", "new median", "change",
                    "threshold", "verdict");
        for (const results::TestComparison& t : comparison.tests) {
            std::string verdict = Text(t.verdictText());
            // p is shown only where there is a finite one, and otherwise the verdict stands alone.
            if (std::isfinite(t.p))
                verdict += " (p = " + results::FixedNumber(t.p, 4) + ")";
            std::printf("%-17s %14s %14s %10s %10s  %s\n", Text(t.test).c_str(),
                        results::FigureNumber(t.baseMedian).c_str(), results::FigureNumber(t.newMedian).c_str(), Percent(t.changePercent).c_str(),
                        (results::FixedNumber(t.threshold.percent, 2) + " %").c_str(), verdict.c_str());
        }
        std::printf("\nVerdicts: %s.\n",
                    Text(results::VerdictMethod()).c_str());
        if (std::fflush(stdout) != 0)
            return Failure(QStringLiteral("cannot write to standard output"));
    }
    // changePercent is negative for a loss, so it is negated before it is compared. A test judged
    // worse with a change of -7.5 fails a limit of 5 but passes a limit of 7.5, as the limit
    // itself is still allowed. Both conditions must hold, so a large drop without the verdict
    // Worse does not count.
    if (options.failOnRegression >= 0) {
        bool regressed = false;
        for (const results::TestComparison& t : comparison.tests)
            if (t.verdict == results::Verdict::Worse && -t.changePercent > options.failOnRegression) {
                // Each test over the limit gets its line before the status is returned. The lines
                // go to standard error, so they never mix with JSON on standard output.
                std::fprintf(stderr, "kestrelon results: %s is %s%% worse, more than --fail-on-regression %s\n",
                             Text(t.test).c_str(), results::FixedNumber(-t.changePercent, 2).c_str(),
                             results::ExactNumber(options.failOnRegression).c_str());
                regressed = true;
            }
        if (regressed)
            return kRegressionStatus;
    }
    return 0;
}

} // namespace

int ResultsCommand(const cli::Arguments& given) {
    // Has to be set before ReadOptions, whose errors already go through Usage and would otherwise
    // point to the help of the list command.
    current = given.command;
    Options options;
    int status = ReadOptions(given, &options);
    if (status >= 0)
        return status;
    // This branch returns before the QCoreApplication below is made. Qt allows one application
    // object at a time, so none from here is in the way of HistoryCommand.
    if (given.command == cli::Command::ResultsGui || given.command == cli::Command::ResultsReport) {
        history::CommandRequest request;
        request.report = given.command == cli::Command::ResultsReport;
        // value(0) gives an empty string when no run was named, where an index would be out of
        // range.
        request.run = options.positional.value(0);
        request.baseline = given.value("baseline");
        request.output = options.output;
        request.database = options.database;
        request.fleet = given.isSet("fleet");
        request.label = given.value("label");
        request.since = given.value("since");
        // The request carries plain strings without a mark for "given", so an empty value must be
        // caught here, while isSet can still tell it from an absent option.
        if (given.isSet("baseline") && request.baseline.isEmpty())
            return Usage("--baseline needs a RUN");
        for (const char* name : {"label", "since"})
            if (given.isSet(name) && given.value(name).isEmpty())
                return Usage(QStringLiteral("--%1 needs a value").arg(QLatin1String(name)));
        return history::on_demand::HistoryCommand(request);
    }
    // Qt SQL loads its drivers through the application object.
    int appArgc = 1;
    // Qt keeps references to argc and argv for as long as the application lives, so these are
    // locals of the same function declared before it. The name is an array because argv must be
    // writable.
    char name[] = "kestrelon";
    char* appArgv[] = {name, nullptr};
    QCoreApplication app(appArgc, appArgv);
    // Each command creates its store inside its own function, so the store is gone before app is
    // destroyed.
    switch (given.command) {
    case cli::Command::ResultsList:
        return List(options);
    case cli::Command::ResultsShow:
        return Show(options);
    case cli::Command::ResultsExport:
        return Export(options);
    case cli::Command::ResultsPush:
        return Push(options);
    case cli::Command::ResultsCompare:
        return Compare(options);
    default:
        return Usage("unknown command");
    }
}
