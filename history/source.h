// The History window's reads of the results store: the list of runs, the machines and tests, one
// test's figures over time, and single runs. Each read asks only for what is shown.
//
// Invariants: a Source is used only on the thread that opened it (the main thread). It holds the
// store (which opens and brings the schema forward) and reads through its connection.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "history/analysis.h"
#include "history/fleet.h"
#include "results/record.h"
#include "results/store.h"

namespace history {

// One row of the list of runs. The head comes with the list; the counts and tests are read when
// the row is first shown (Source::details).
struct RunItem {
    QString runId, label, startedUtc, endedUtc, hostName, fingerprint;
    bool detailed = false;
    int records = 0, errors = 0, halted = 0;
    QStringList tests;      // in the order of the program's tests
    QString status() const; // "ok", "2 errors", "halted", "not ended"
};

struct MachineItem {
    QString fingerprint, hostName, cpuModel;
    QString display() const; // "host (cpu model)"
};

// One run's statistics of a test, at the run's start; or, where a long history is thinned, the
// runs of a stretch of time as one point: the median of their medians, their lowest and highest
// figure, at the middle run's start (runs > 1, runId empty).
struct TrendPoint {
    QString runId, startedUtc;
    qint64 msSinceEpoch = 0;
    int n = 0;
    double median = 0, min = 0, max = 0;
    int runs = 1;
};
struct TrendSeries {
    QString fingerprint, hostName;
    std::vector<TrendPoint> points; // oldest first
};
// A test's figures over time: the main machine's series first, then every other machine's.
struct Trend {
    QString test, unit, better;
    std::vector<TrendSeries> machines;
    int newestRuns = 0; // holds only the newest so many runs of the test, of more (0: every run)
    bool empty() const { return machines.empty(); }
};

class Source {
  public:
    Source();
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // Open: the store named by text (a database URL or file, as for --database). False with a
    // message for a bad name, "off", or a store that cannot be opened.
    bool open(const QString& text, QString* error);
    const results::StoreTarget& target() const { return store.target(); }

    std::vector<MachineItem> machines(QString* error);
    QStringList tests(QString* error); // the tests the store holds records of
    // Runs, newest first, their heads only; fingerprint and test empty for all, else only the
    // machine's runs and the runs with a record of the test. RunsPage: at most count of them
    // (0: all), those after the run after in the list (null: from the newest).
    std::vector<RunItem> runs(const QString& fingerprint, const QString& test, QString* error) {
        return runsPage(fingerprint, test, nullptr, 0, error);
    }
    std::vector<RunItem> runsPage(const QString& fingerprint, const QString& test, const RunItem* after, int count,
                                  QString* error);
    // RunCount: how many runs the store holds (-1 with a message).
    int runCount(QString* error);
    // Details: the run's counts of records, errors and halts, and its tests.
    bool details(RunItem* item, QString* error);
    // Trend: the test's per-run statistics, the machine of mainFingerprint first; of the newest
    // newestRuns runs with the test when it is not 0 (what the History window reads, through the
    // index runs_newest, so that its first screen takes as long over any store).
    Trend trend(const QString& test, const QString& mainFingerprint, QString* error, int newestRuns = 0);
    // MemoryOf: the memory picture of a run (its Memory Access records and its stamp only).
    MemoryPicture memoryOf(const QString& runId, QString* error);

    // Fleet: every machine side by side, as chosen.
    bool fleet(const FleetChoice& choice, Fleet* fleet, QString* error) {
        return ReadFleet(store, choice, fleet, error);
    }

    QString findRun(const QString& reference, QString* error) { return store.findRun(reference, error); }
    bool loadRun(const QString& runId, results::Run* run, QString* error) {
        return store.loadRun(runId, run, error);
    }

    // EarlierRuns: the runs of next's machine before it that the drift thresholds come from.
    std::vector<results::Run> earlierRuns(const results::Run& next, QString* error) {
        return results::EarlierRuns(store, next, error);
    }

  private:
    results::Store store;
    QSqlDatabase db; // the store's connection
};

// The runs the History window's trend reads: the newest of the test (at a run a night, almost
// three years).
constexpr int kTrendRuns = 1000;
// The most points a machine's series of a trend has once thinned: about one for every few
// pixels of the chart's width.
constexpr int kTrendPoints = 120;
// ThinTrend: each machine's series of more than limit points drawn as at most about limit:
// its runs gathered into stretches of equal time, each stretch one point. The newest run of each
// machine and the runs named in keep stay points of their own.
void ThinTrend(Trend* trend, int limit = kTrendPoints, const QStringList& keep = {});

// ThisMachine: the fingerprint of the machine the program runs on.
QString ThisMachine();

} // namespace history
