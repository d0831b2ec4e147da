// What the History window and the reports show, worked out from stored runs: the comparison of
// two runs test by test, the memory picture of a Memory Access run, and the numbers' texts.
// No widgets and no charts here.
#pragma once

#include <QJsonObject>
#include <QString>
#include <vector>

#include "results/record.h"

namespace history {

// The verdict of the statistical test on one test's figures in two runs.
enum class Verdict {
    Better,   // significantly better in the new run
    Worse,    // significantly worse
    Same,     // no significant difference
    TooFew,   // fewer repetitions on a side than a verdict needs
    NotInBoth // the test has figures in one run only
};
const char* VerdictName(Verdict verdict); // "significantly better", ...

// One test of a comparison of a base run with a new run.
struct ComparisonRow {
    QString test, unit, better; // better: "lower" or "higher"
    int baseN = 0, newN = 0;
    double baseMedian = 0, newMedian = 0; // NaN where a run has no figure
    double changePercent = 0;             // (new - base) / |base| * 100; NaN without both medians
    double gainPercent = 0;               // the change with better positive (drawn to the right)
    double p = 1;                         // the test's two-sided p; NaN without a verdict
    Verdict verdict = Verdict::NotInBoth;
};

// Compare: per test of either run (in the order of their first records), both medians, the
// change and the verdict of a two-sided Mann-Whitney U test at the store's level, for tests with
// at least the store's minimum of ok repetitions on each side.
std::vector<ComparisonRow> Compare(const results::Run& base, const results::Run& next);

// A processor cache as the machine's stamp describes it.
struct CacheLine {
    int level = 0;
    QString type; // "Data", "Unified" ("Instruction" caches are not drawn)
    double bytes = 0;
    QString name() const; // "L1 data 48 KiB"
};

// Memory Access's walk times: for each range size, the median over the run's repetitions of the
// time one step of the walk takes.
struct MemoryPoint {
    double bytes = 0;
    double nanosecondsPerStep = 0;
};
struct MemoryPicture {
    QString runId;
    int repetitions = 0; // ok Memory Access records with walk times
    std::vector<MemoryPoint> points;
    std::vector<CacheLine> caches; // data and unified caches, smallest first
    bool empty() const { return points.empty(); }
};
// The steps of each walk of the Memory Access test.
constexpr double kMemoryWalkSteps = 2000000;

// MemoryPictureOf: the picture of a run's Memory Access records, with the caches of its stamp.
MemoryPicture MemoryPictureOf(const results::Run& run);
// CachesOf: the data and unified caches of a machine's stamp, smallest first, one per level.
std::vector<CacheLine> CachesOf(const QJsonObject& stamp);

// Texts of numbers in the C locale's form, whatever the user's locale.
QString FigureText(double value);        // 4 significant digits or more; "-" for NaN
QString PercentText(double value);       // "+1.25 %", "-" for NaN
QString PText(double p);                 // "0.0079"; "-" for NaN
QString BytesText(double bytes);         // "32 KiB", "2 MiB", "256 B"
QString TimeText(const QString& isoUtc); // "2026-12-23 22:42 UTC"

} // namespace history
