// Comparisons of two runs, the memory picture of a run and the texts of numbers.
#include "history/analysis.h"

#include <QDateTime>
#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <map>

#include "results/figures.h"
#include "results/numbers.h"
#include "results/statistics.h"

namespace history {
namespace {

std::vector<double> OkValues(const results::Run& run, const QString& test) {
    std::vector<double> values;
    for (const results::Record& r : run.records)
        if (r.test == test && r.status == QLatin1String("ok") && std::isfinite(r.value))
            values.push_back(r.value);
    return values;
}

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Better:
        return "significantly better";
    case Verdict::Worse:
        return "significantly worse";
    case Verdict::Same:
        return "no significant difference";
    case Verdict::TooFew:
        return "too few repetitions to tell";
    case Verdict::NotInBoth:
        break;
    }
    return "not in both runs";
}

std::vector<ComparisonRow> Compare(const results::Run& base, const results::Run& next) {
    QStringList tests;
    for (const results::Run* run : {&base, &next})
        for (const results::Record& r : run->records)
            if (!tests.contains(r.test))
                tests << r.test;
    std::vector<ComparisonRow> rows;
    for (const QString& test : tests) {
        ComparisonRow row;
        row.test = test;
        for (const results::Run* run : {&next, &base})
            for (const results::Record& r : run->records)
                if (r.test == test) {
                    row.unit = r.unit;
                    row.better = r.better;
                }
        std::vector<double> a = OkValues(base, test), b = OkValues(next, test);
        row.baseN = static_cast<int>(a.size());
        row.newN = static_cast<int>(b.size());
        row.baseMedian = a.empty() ? std::nan("") : results::Summarize(a).median;
        row.newMedian = b.empty() ? std::nan("") : results::Summarize(b).median;
        row.changePercent = std::nan("");
        row.gainPercent = std::nan("");
        row.p = std::nan("");
        if (!a.empty() && !b.empty() && row.baseMedian != 0.0) {
            row.changePercent = (row.newMedian - row.baseMedian) / std::fabs(row.baseMedian) * 100.0;
            row.gainPercent = row.better == QLatin1String("lower") ? -row.changePercent : row.changePercent;
            if (row.gainPercent == 0.0)
                row.gainPercent = 0.0; // no "-0"
        }
        if (a.empty() || b.empty()) {
            row.verdict = Verdict::NotInBoth;
        } else if (row.baseN < results::kVerdictMinimum || row.newN < results::kVerdictMinimum) {
            row.verdict = Verdict::TooFew;
        } else {
            row.p = results::MannWhitneyU(a, b).p;
            bool gained = std::isfinite(row.gainPercent) && row.gainPercent > 0;
            bool lost = std::isfinite(row.gainPercent) && row.gainPercent < 0;
            if (row.p < results::kSignificance && (gained || lost))
                row.verdict = gained ? Verdict::Better : Verdict::Worse;
            else
                row.verdict = Verdict::Same;
        }
        rows.push_back(row);
    }
    return rows;
}

QString CacheLine::name() const {
    QString kind = type.compare(QLatin1String("Data"), Qt::CaseInsensitive) == 0 ? QStringLiteral(" data")
                   : type.compare(QLatin1String("Unified"), Qt::CaseInsensitive) == 0 ? QString()
                                                                                      : " " + type.toLower();
    return QStringLiteral("L%1%2 %3").arg(level).arg(kind, BytesText(bytes));
}

std::vector<CacheLine> CachesOf(const QJsonObject& stamp) {
    std::vector<CacheLine> caches;
    for (const QJsonValue& value : stamp.value("caches").toArray()) {
        QJsonObject c = value.toObject();
        CacheLine line;
        line.level = c.value("level").toInt();
        line.type = c.value("type").toString();
        line.bytes = c.value("bytes").toDouble();
        if (line.type.compare(QLatin1String("Instruction"), Qt::CaseInsensitive) == 0 || line.bytes <= 0)
            continue;
        bool seen = false;
        for (const CacheLine& other : caches)
            seen = seen || other.level == line.level;
        if (!seen)
            caches.push_back(line);
    }
    std::sort(caches.begin(), caches.end(), [](const CacheLine& a, const CacheLine& b) {
        return a.bytes < b.bytes || (a.bytes == b.bytes && a.level < b.level);
    });
    return caches;
}

MemoryPicture MemoryPictureOf(const results::Run& run) {
    MemoryPicture picture;
    picture.runId = run.runId;
    picture.caches = CachesOf(run.machine);
    std::map<double, std::vector<double>> byRange;
    for (const results::Record& r : run.records) {
        if (r.test != QLatin1String("MEMORYACCESS") || r.status != QLatin1String("ok"))
            continue;
        QJsonArray ranges = r.details.value("ranges").toArray();
        if (ranges.isEmpty())
            continue;
        ++picture.repetitions;
        for (const QJsonValue& value : ranges) {
            QJsonObject pair = value.toObject();
            double bytes = pair.value("bytes").toDouble(), seconds = pair.value("seconds").toDouble(-1);
            if (bytes > 0 && seconds >= 0)
                byRange[bytes].push_back(seconds / kMemoryWalkSteps * 1e9);
        }
    }
    for (auto& [bytes, times] : byRange)
        picture.points.push_back({bytes, results::Summarize(times).median});
    return picture;
}

QString FigureText(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("-");
    // Large rates whole, not in exponent form.
    if (std::fabs(value) >= 1e5)
        return FromStd(results::FixedNumber(value, 0));
    return FromStd(results::SignificantNumber(value, 6));
}

QString PercentText(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("-");
    return (value >= 0 ? QStringLiteral("+") : QString()) + FromStd(results::FixedNumber(value, 2)) + " %";
}

QString PText(double p) {
    if (!std::isfinite(p))
        return QStringLiteral("-");
    return FromStd(results::FixedNumber(p, 4));
}

QString BytesText(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    int decimals = bytes == std::floor(bytes) ? 0 : 1;
    return FromStd(results::FixedNumber(bytes, decimals)) + " " + units[unit];
}

QString TimeText(const QString& isoUtc) {
    QDateTime time = QDateTime::fromString(isoUtc, Qt::ISODateWithMs);
    if (!time.isValid())
        return isoUtc;
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC");
}

} // namespace history
