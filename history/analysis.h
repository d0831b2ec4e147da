// What the History window and the reports show, worked out from stored runs: the comparison of
// two runs test by test, the memory picture of a Memory Access run, and the numbers' texts.
// No widgets and no charts here.
#pragma once

#include <QJsonObject>
#include <QString>
#include <vector>

#include "results/comparison.h"
#include "results/record.h"

namespace history {

// The comparison of two runs is results::CompareRuns, the same for the window, the reports and
// the command line; here only how its verdicts read.
using results::Verdict;
// VerdictText: the verdict in the window's and the report's words, with its reason for a test that
// is not comparable ("not comparable: count 40000 vs 65536").
QString VerdictText(const results::TestComparison& test);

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

// Texts of numbers in the C locale's form, whatever the user's locale, thousands grouped with
// commas.
QString FigureText(double value);            // 6 significant digits, whole from 100,000; "-" for NaN
QString FixedText(double value, int decimals); // "1,234.50"
QString PercentText(double value);           // "+1.25 %", "-" for NaN
QString PText(double p);                     // "0.0079"; "-" for NaN
QString BytesText(double bytes);             // "32 KiB", "2 MiB", "256 B"
QString ThresholdText(const results::DriftThreshold& threshold); // "\u00b15.00 % (default)"
using results::TimeText;                     // "2026-12-23 22:42:07 UTC"
// TestName: the test's name as the window shows it ("Floating Point").
QString TestName(const QString& keyword);
// WordsOf: a snake_case key as words ("pause_s" "pause (s)", "cpu_model" "CPU model").
QString WordsOf(const QString& key);

} // namespace history
