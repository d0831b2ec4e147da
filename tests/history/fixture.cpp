// Stores of known runs for the History window's checks, benchmarks and screenshots.
#include "tests/history/fixture.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <cmath>

#include "results/figures.h"
#include "results/machine.h"
#include "results/store.h"

namespace history_fixture {

// Doubles from 256 for 14 steps, so the last is 256 * 2^13 = 2,097,152. MakeRun accepts walk times
// only in this number and pairs them with these sizes by index.
std::vector<double> MemoryRangeBytes() {
    std::vector<double> bytes;
    for (int i = 0; i < 14; ++i)
        bytes.push_back(256.0 * std::pow(2.0, i));
    return bytes;
}

// Adds the figure records first, then the Memory Access records, and computes the statistics last.
// Every record carries the run's own start time, and the run ends at the moment it starts.
results::Run MakeRun(const QJsonObject& stamp, const QString& runId, const QString& startedUtc,
                     const std::vector<Figures>& figures, const std::vector<double>& memorySeconds,
                     int memoryRepetitions) {
    results::Run run;
    run.runId = runId;
    run.startedUtc = startedUtc;
    run.endedUtc = startedUtc;
    run.machine = stamp;
    run.settings = QJsonObject{{"repeat", 5}, {"pause_s", 0}, {"cache", "use"}};
    // Looks up a test's unit and direction by keyword. An unknown keyword leaves both strings as
    // they were.
    auto unitOf = [](const QString& test, QString* unit, QString* better) {
        if (const results::Figure* f = results::FigureByKeyword(test)) {
            *unit = QString::fromLatin1(f->unit);
            *better = QString::fromLatin1(results::BetterName(f->better));
        }
    };
    for (const Figures& f : figures) {
        // Counts from 1 again for each Figures entry, so two entries for the same test would
        // repeat their repetition numbers.
        int repetition = 0;
        for (double value : f.values) {
            results::Record r;
            r.test = f.test;
            r.repetition = ++repetition;
            r.unit = f.unit;
            r.better = f.better;
            // Only an empty unit triggers the lookup, and the lookup fills better as well: a
            // better given without a unit is replaced when the keyword is known.
            if (r.unit.isEmpty())
                unitOf(f.test, &r.unit, &r.better);
            // A NaN marks a failed repetition: its status is "error" and it has no elapsed time
            // either, while a good one gets a fixed 0.5 s.
            r.status = std::isnan(value) ? "error" : "ok";
            r.value = value;
            r.elapsedSeconds = std::isnan(value) ? std::nan("") : 0.5;
            r.params = QJsonObject{{"count", 1000}};
            r.text = QStringLiteral("%1 %2").arg(f.test).arg(value);
            r.timeUtc = startedUtc;
            run.records.push_back(r);
        }
    }
    std::vector<double> bytes = MemoryRangeBytes();
    // The size test lets the default empty list through without adding anything. It also means
    // that a list of 13 times gives no Memory Access record and no error.
    for (int rep = 1; rep <= memoryRepetitions && memorySeconds.size() == bytes.size(); ++rep) {
        results::Record r;
        r.test = "MEMORYACCESS";
        r.repetition = rep;
        unitOf(r.test, &r.unit, &r.better);
        r.status = "ok";
        QJsonArray ranges;
        double total = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // The first repetition has the times as given and each later one is 1 % slower than
            // that: a walk of 0.002 s becomes 0.00204 s in the third.
            double seconds = memorySeconds[i] * (1 + 0.01 * (rep - 1));
            ranges.append(QJsonObject{{"bytes", bytes[i]}, {"seconds", seconds}});
            total += seconds;
        }
        // The sum over the ranges serves as both the figure and the elapsed time.
        r.value = r.elapsedSeconds = total;
        r.details = QJsonObject{{"ranges", ranges}};
        r.text = QStringLiteral("Total time %1 seconds").arg(total);
        r.timeUtc = startedUtc;
        run.records.push_back(r);
    }
    // Computed once all records are in place; a record added to the run afterwards would be
    // missing from its statistics.
    run.statistics = results::ComputeStatistics(run.records);
    return run;
}

QJsonObject OtherMachine(QJsonObject stamp, const QString& hostName) {
    stamp["host_name"] = hostName;
    // The old fingerprint is taken out before the new one is computed, so that it isn't part of
    // the object it is computed from. The stamp came by value, and the caller's keeps its host
    // name and fingerprint.
    stamp.remove("fingerprint");
    stamp["fingerprint"] = results::Fingerprint(stamp);
    return stamp;
}

// Builds one run for each row of the table, each with three values 1 % apart, so that the table's
// figure is the middle one: 1.5 gives 1.485, 1.5 and 1.515.
std::vector<results::Run> FleetRuns(const QJsonObject& stamp) {
    struct Night {
        const char* host;
        int night;
        double sieve, dhrystone;
    };
    // From 1.5 to 1.8 is the 20 % slowdown of lab-c; the other two hosts repeat their figures
    // exactly.
    const Night nights[] = {{"lab-a", 1, 1.0, 100}, {"lab-a", 2, 1.0, 100}, {"lab-b", 1, 2.0, 50},
                            {"lab-b", 2, 2.0, 50},  {"lab-c", 1, 1.5, 80},  {"lab-c", 2, 1.8, 80}};
    std::vector<results::Run> runs;
    int serial = 0;
    for (const Night& n : nights) {
        std::vector<Figures> figures = {{"SIEVE", {}, {}, {n.sieve * 0.99, n.sieve, n.sieve * 1.01}},
                                        {"DHRYSTONE", {}, {}, {n.dhrystone * 0.99, n.dhrystone, n.dhrystone * 1.01}}};
        // The host is a plain char pointer, so it is wrapped to compare the text and not the
        // address.
        if (QLatin1String(n.host) == QLatin1String("lab-a") && n.night == 2)
            figures.push_back({"HANOI", {}, {}, {3.0, 3.0, 3.0}});
        results::Run run = MakeRun(OtherMachine(stamp, n.host), QStringLiteral("f%1000000-0000-4000-8000-00000000000%2")
                                                                     .arg(n.night)
                                                                     .arg(++serial),
                                   QStringLiteral("2026-12-2%1T01:00:00.000Z").arg(n.night - 1), figures);
        // The label is shared by the runs of one night on all hosts, which lets them be picked out
        // together.
        run.label = QStringLiteral("night-%1").arg(n.night);
        runs.push_back(run);
    }
    return runs;
}

// A straight line, so that no two ranges share a figure: range 0 gives 1.0 ns and range 13 gives
// 7.5 ns.
double KnownNanosecondsPerStep(int range) {
    return 1.0 + 0.5 * range;
}

std::vector<results::Run> KnownRuns(const QJsonObject& stamp) {
    QJsonObject lab = OtherMachine(stamp, "lab-b");
    std::vector<double> walk;
    // Turns nanoseconds a step into the seconds of a walk of 2e6 steps: 1.0 ns gives 0.002 s for
    // range 0, and 7.5 ns gives 0.015 s for range 13.
    for (int i = 0; i < 14; ++i)
        walk.push_back(KnownNanosecondsPerStep(i) * 2e6 / 1e9);
    const double nan = std::nan("");
    // The Sieve medians fall from 1.14 to 1.02 to 0.92 over the first three runs, and the fourth
    // has no usable figure. INTEGER occurs in the third run only, so no other run has a figure to
    // set against it. Checks rely on these numbers, so a change here has to be carried over to
    // them.
    return {
        MakeRun(stamp, kRunA1, "2026-03-01T10:00:00.000Z",
                {{"SIEVE", {}, {}, {1.10, 1.12, 1.14, 1.16, 1.18}}}),
        MakeRun(stamp, kRunA2, "2026-03-02T10:00:00.000Z",
                {{"SIEVE", {}, {}, {1.00, 1.01, 1.02, 1.03, 1.04}},
                 {"DHRYSTONE", {}, {}, {100, 101, 102, 103, 104}},
                 {"DATAMOVEMENT", {}, {}, {10, 20, 30, 40, 50}},
                 {"FLOATINGPOINT", {}, {}, {2.0, 2.2}}}),
        MakeRun(stamp, kRunA3, "2026-03-03T10:00:00.000Z",
                {{"SIEVE", {}, {}, {0.90, 0.91, 0.92, 0.93, 0.94}},
                 {"DHRYSTONE", {}, {}, {90, 91, 92, 93, 94}},
                 {"DATAMOVEMENT", {}, {}, {15, 25, 35, 45, 55}},
                 {"FLOATINGPOINT", {}, {}, {2.1, 2.3}},
                 {"INTEGER", {}, {}, {0.5}}},
                walk),
        MakeRun(stamp, kRunA4, "2026-03-04T10:00:00.000Z", {{"SIEVE", {}, {}, {nan}}}),
        MakeRun(lab, kRunB1, "2026-03-02T12:00:00.000Z",
                {{"SIEVE", {}, {}, {0.70, 0.71, 0.72}}, {"DHRYSTONE", {}, {}, {150, 151, 152}}}),
    };
}

// Returns false at the first step that fails, with error passed on to that step.
bool WriteStore(const QString& store, const std::vector<results::Run>& runs, QString* error) {
    results::StoreTarget target;
    if (!results::ParseTarget(store, &target, error))
        return false;
    // Only the parsed target tells whether there is a file to delete. Deleting it keeps runs of an
    // earlier call out of the store; with any other kind of target, what is already there stays.
    if (target.kind == results::StoreTarget::Sqlite)
        QFile::remove(target.path);
    results::Store writer;
    if (!writer.open(target, error))
        return false;
    // Runs written before a failure are not taken back here.
    for (const results::Run& run : runs)
        if (!writer.writeRun(run, error))
            return false;
    return true;
}

// Builds all runs in memory and then writes them. One record of each run is kept for Memory Access
// and the rest are shared among the six tests. machines must be at least 1, as it is used as a
// divisor.
bool WriteLargeStore(const QString& path, const QJsonObject& stamp, int runs, int recordsPerRun, int machines,
                     QString* error) {
    struct Test {
        const char* keyword;
        double base, drift;
    } tests[] = {{"FLOATINGPOINT", 0.82, -0.02}, {"INTEGER", 0.64, 0.01},    {"DATAMOVEMENT", 0.71, 0.0},
                 {"SIEVE", 0.55, -0.03},         {"DHRYSTONE", 3.1e7, 0.04}, {"CYCLES", 2900, 0.02}};
    // Machine 0 is the given stamp itself; only the further ones get a made-up host name.
    std::vector<QJsonObject> stamps{stamp};
    for (int m = 1; m < machines; ++m)
        stamps.push_back(OtherMachine(stamp, QStringLiteral("lab-%1").arg(m)));
    // A walk takes about 1.2 ns a step inside the first cache, 3.5 ns inside the second, 6 ns
    // in the third and 70 ns beyond.
    std::vector<double> walk;
    for (double bytes : MemoryRangeBytes()) {
        // The limits are inclusive: 32,768 bytes still takes 1.2 ns, and 65,536 takes 3.5 ns,
        // which makes a walk of 0.007 s.
        double ns = bytes <= 32768 ? 1.2 : bytes <= 1048576 ? 3.5 : bytes <= 33554432 ? 6.0 : 70;
        walk.push_back(ns * 2e6 / 1e9);
    }
    // A fixed seed gives the same figures for the same arguments on every call. The lambda holds
    // it by reference, so each call moves the sequence on.
    uint32_t seed = 12345;
    auto noise = [&seed]() {
        // Unsigned arithmetic wraps by definition, which this generator relies on.
        seed = seed * 1103515245u + 12345u;
        // Drops the low 8 bits, which repeat with short periods in a generator of this kind. The
        // result runs from -0.5 to 0.4999, so a factor of 0.02 means about 1 % either way.
        return ((seed >> 8) % 10000) / 10000.0 - 0.5;
    };
    std::vector<results::Run> all;
    QDateTime start = QDateTime::fromString("2026-01-01T09:00:00.000Z", Qt::ISODateWithMs);
    // With 20 records a run, 19 are left for the tests and each gets 19 / 6 = 3. The minimum of 1
    // covers small runs, where the first tests use up the records and the later ones get none.
    int perTest = std::max(1, (recordsPerRun - 1) / static_cast<int>(std::size(tests)));
    for (int i = 0; i < runs; ++i) {
        int m = i % machines;
        // Runs from 0 for the first run to 1 for the last. The maximum avoids a division by zero
        // when there is only one run.
        double when = static_cast<double>(i) / std::max(1, runs - 1);
        std::vector<Figures> figures;
        int left = recordsPerRun - 1;
        for (const Test& t : tests) {
            Figures f{t.keyword, {}, {}, {}};
            // Drift grows over the whole series and each further machine adds 15 %: Sieve in the
            // last run on machine 2 is 0.55 * 0.97 * 1.3, about 0.694.
            double level = t.base * (1 + t.drift * when) * (1 + 0.15 * m);
            for (int r = 0; r < perTest && left > 0; ++r, --left)
                f.values.push_back(level * (1 + 0.02 * noise()));
            figures.push_back(f);
        }
        // Hands the remainder of the division to the first test, so that the record count comes
        // out exact: in the example of 20, the one record left after 6 * 3.
        while (left-- > 0)
            figures[0].values.push_back(tests[0].base * (1 + 0.02 * noise()));
        // The run number in hexadecimal fills both ends of the id, which keeps ids unique: the
        // 16th run starts with 00000010 and ends with 000000000010.
        QString id = QStringLiteral("%1-0000-4000-8000-%2")
                         .arg(i + 1, 8, 16, QLatin1Char('0'))
                         .arg(static_cast<qulonglong>(i + 1), 12, 16, QLatin1Char('0'));
        // Runs are three hours apart. The cast comes before the multiplication because i * 10,800
        // would overflow an int once i passes 198,841.
        QString started = start.addSecs(static_cast<qint64>(i) * 3 * 3600).toString(Qt::ISODateWithMs);
        all.push_back(MakeRun(stamps[static_cast<size_t>(m)], id, started, figures, walk, 1));
    }
    return WriteStore(path, all, error);
}

} // namespace history_fixture
