// The records of a results run as the store and the exports keep them.
#pragma once

#include <QJsonObject>
#include <QString>
#include <vector>

namespace results {

// The version of the export's format (the store's schema has its own, kStoreSchemaVersion).
constexpr int kSchemaVersion = 1;

// One execution of a test that ended (ok, error or halted).
struct Record {
    QString test;       // the keyword ("SIEVE")
    int repetition = 1; // from 1 within the run
    QString status;     // "ok", "error" or "halted"
    double value = 0;   // the figure; NaN when the execution gave none
    QString unit;
    QString better;            // "lower" or "higher"
    double elapsedSeconds = 0; // NaN when the execution gave no interval
    QJsonObject params;        // what it ran with
    QJsonObject details;       // Memory Access's ranges, a composite's sums
    QString text;              // its pane line
    QString timeUtc;           // when it ended, ISO 8601 with milliseconds
    bool tooShort = false;     // it did not run long enough for its figure
    bool warmup = false;       // a warm-up execution: kept, but in no statistic or comparison
};

// The statistics of one test's ok records in a run.
struct Statistic {
    QString test;
    int n = 0;
    double median = 0, min = 0, max = 0, mean = 0, stdev = 0, cvPercent = 0;
    QString unit;
    QString better;
    bool tooShort = false; // at least one repetition did not run long enough
};

struct Run {
    QString runId; // a UUID without braces
    QString label;
    QString startedUtc;
    QString endedUtc;    // empty while the run goes on
    QJsonObject machine; // the stamp, "fingerprint" among its members
    QJsonObject settings;
    std::vector<Record> records;
    std::vector<Statistic> statistics;

    QString fingerprint() const { return machine.value("fingerprint").toString(); }
};

// ComputeStatistics: the statistics of the run's measured (not warm-up) ok records that have a value, one per test in
// the order of their first record.
std::vector<Statistic> ComputeStatistics(const std::vector<Record>& records);

QString NowUtc();
// TimeText: an ISO 8601 time as people read it, to the second ("2026-12-23 22:42:07 UTC").
QString TimeText(const QString& isoUtc);
QString NewRunId();

} // namespace results
