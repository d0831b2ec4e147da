// Statistics per test of a run, and the identities and times the records carry.
#include "results/record.h"

#include <QDateTime>
#include <QUuid>
#include <cmath>

#include "results/statistics.h"

namespace results {

std::vector<Statistic> ComputeStatistics(const std::vector<Record>& records) {
    std::vector<Statistic> statistics;
    // values[i] holds the figures of statistics[i]; both grow together, so one index serves both.
    std::vector<std::vector<double>> values;
    for (const Record& record : records) {
        // A test whose records are all skipped here gets no entry, so each list summarized below
        // has at least one value.
        if (record.warmup || record.status != QLatin1String("ok") || !std::isfinite(record.value))
            continue;
        size_t at = 0;
        while (at < statistics.size() && statistics[at].test != record.test)
            ++at;
        if (at == statistics.size()) {
            Statistic s;
            s.test = record.test;
            // Unit and direction come from the test's first counted record; later ones are not
            // compared with it.
            s.unit = record.unit;
            s.better = record.better;
            statistics.push_back(s);
            values.emplace_back();
        }
        values[at].push_back(record.value);
        statistics[at].tooShort = statistics[at].tooShort || record.tooShort;
    }
    for (size_t i = 0; i < statistics.size(); ++i) {
        Summary summary = Summarize(values[i]);
        Statistic& s = statistics[i];
        s.n = summary.n;
        s.median = summary.median;
        s.min = summary.min;
        s.max = summary.max;
        s.mean = summary.mean;
        s.stdev = summary.stdev;
        s.cvPercent = summary.cvPercent;
    }
    return statistics;
}

QString NowUtc() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString TimeText(const QString& isoUtc) {
    QDateTime time = QDateTime::fromString(isoUtc, Qt::ISODateWithMs);
    // Text that does not parse, such as the empty end time of a run still going on, comes back
    // unchanged.
    if (!time.isValid())
        return isoUtc;
    // Milliseconds are dropped, not rounded, and a time with an offset is converted:
    // 23:42:07.900+01:00 reads 22:42:07 UTC.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC");
}

QString NewRunId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace results
