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

// Turns stored runs into what is shown on screen and in reports: a cache list and median walk
// times from a run's JSON, and numbers as text. The digits come from the results functions, and
// Grouped then adds the commas, which p-values and byte sizes go without. MemoryPictureOf draws on
// CachesOf for the caches, and CacheLine::name on BytesText for the size.
QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// Grouped: a C-locale number text with its whole part grouped by thousands ("-1,234.5").
QString Grouped(const std::string& text) {
    QString out = FromStd(text);
    qsizetype start = out.startsWith('-') ? 1 : 0;
    qsizetype end = start;
    while (end < out.size() && out[end].isDigit())
        ++end;
    // Works from the right, so the positions still to come stay valid: 1234567 gets a comma at 4,
    // then at 1, and reads 1,234,567. Stopping at start keeps a comma from landing before the
    // first digit of 123 or -123.
    for (qsizetype at = end - 3; at > start; at -= 3)
        out.insert(at, ',');
    return out;
}

} // namespace

QString VerdictText(const results::TestComparison& test) {
    return test.verdictText();
}

QString CacheLine::name() const {
    // A unified cache gets no kind word, so level 2 with 2097152 bytes reads "L2 2 MiB".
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
        // The first entry of a level wins; later ones of the same level are dropped, whatever
        // their type or size.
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
    // The map keeps its keys sorted, so the points come out from the smallest range to the
    // largest.
    std::map<double, std::vector<double>> byRange;
    for (const results::Record& r : run.records) {
        if (r.test != QLatin1String("MEMORYACCESS") || !results::IsMeasured(r))
            continue;
        QJsonArray ranges = r.details.value("ranges").toArray();
        if (ranges.isEmpty())
            continue;
        // Counts records that carry a ranges list, even if some of its pairs are rejected below.
        ++picture.repetitions;
        for (const QJsonValue& value : ranges) {
            QJsonObject pair = value.toObject();
            // A missing time reads as -1 and is rejected, while a measured 0 is kept. A walk of
            // 0.004 s gives 0.004 / 2000000 * 1e9 = 2 ns per step.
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
    return Grouped(results::FigureNumber(value));
}

QString FixedText(double value, int decimals) {
    if (!std::isfinite(value))
        return QStringLiteral("-");
    return Grouped(results::FixedNumber(value, decimals));
}

QString PercentText(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("-");
    // A negative value brings its own minus sign from FixedText, so only the plus is added here.
    return (value >= 0 ? QStringLiteral("+") : QString()) + FixedText(value, 2) + " %";
}

QString PText(double p) {
    if (!std::isfinite(p))
        return QStringLiteral("-");
    return FromStd(results::FixedNumber(p, 4));
}

QString ThresholdText(const results::DriftThreshold& threshold) {
    return QStringLiteral("\u00b1") + threshold.text();
}

QString TestName(const QString& keyword) {
    return results::TestName(keyword);
}

QString WordsOf(const QString& key) {
    static const std::pair<const char*, const char*> kWords[] = {
        {"cpu", "CPU"}, {"mhz", "MHz"}, {"qt", "Qt"}, {"s", "(s)"}, {"id", "ID"}};
    QStringList words = key.split('_', Qt::SkipEmptyParts);
    // "s" stands for seconds only after another word, so a key that starts with "s" keeps it as a
    // plain word.
    for (qsizetype i = 0; i < words.size(); ++i)
        for (const auto& [from, to] : kWords)
            if (words[i] == QLatin1String(from) && (i > 0 || words[i] != QLatin1String("s")))
                words[i] = QString::fromLatin1(to);
    QString text = words.join(' ');
    if (!text.isEmpty() && text[0].isLower())
        text[0] = text[0].toUpper();
    return text;
}

QString BytesText(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    // Stops at TiB, so larger sizes stay in that unit. 1536 becomes 1.5 KiB with one decimal, and
    // 2097152 becomes a whole 2 MiB with none.
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    int decimals = bytes == std::floor(bytes) ? 0 : 1;
    return FromStd(results::FixedNumber(bytes, decimals)) + " " + units[unit];
}

} // namespace history
