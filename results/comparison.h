// The comparison of two runs, test by test, that the command line, the History window and the
// reports all show: both medians, the change with better positive, whether the runs can be compared
// at all (their settings, each test's parameters, the machines), and a verdict that survives the
// machine's drift between runs.
//
// A verdict of better or worse needs both: a two-sided Mann-Whitney U test on the repetitions at
// p < kSignificance, and a change larger than the drift threshold. The U test alone sees only the
// spread inside each run; two back-to-back runs of the same work differ by more than that, so the
// threshold stands for what this machine does between runs. It is estimated from the medians of the
// machine's earlier runs of the test with the same parameters (DriftOf), and is kDefaultDriftPercent
// where the store holds too few of them.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <vector>

#include "results/record.h"

namespace results {

enum class Verdict { Better, Worse, NoDifference, NotComparable, TooFew };
// VerdictKey: "better", "worse", "no difference", "not comparable", "too few".
const char* VerdictKey(Verdict verdict);

// A setting, a machine field or a test parameter that differs between the runs.
struct Difference {
    QString field; // "count"; run-wide ones "settings.repeat", "machine.kernel"
    QJsonValue base, next;
    QString text() const; // "count 40000 vs 65536"
};

// The drift threshold of one test on one machine.
struct DriftThreshold {
    double percent = 0; // a change within plus or minus this is no difference
    int runs = 0;       // the earlier runs it was estimated from; 0: the default
    QString text() const; // "5 % (default)", "2.31 % (drift of 8 runs)"
};
// The default where the store has fewer than kDriftMinimumRuns comparable runs.
constexpr double kDefaultDriftPercent = 5.0;
// The least threshold an estimate gives: below it a change is within the timer's and the
// scheduler's reach whatever the earlier runs say.
constexpr double kDriftFloorPercent = 1.0;
constexpr int kDriftMinimumRuns = 3;
// How many of the machine's latest earlier runs are read for the estimate.
constexpr int kDriftRunsRead = 20;
// The share of back-to-back runs of the same work whose change the threshold may leave beyond it.
constexpr double kDriftExceedance = 0.01;

// DriftOf: the threshold from the medians of earlier runs of one test with the same parameters on
// one machine: the bound that the change between two more such runs exceeds only in kDriftExceedance
// of pairs (two-sided), taken as normal figures: the Student t quantile for n - 1 degrees of freedom
// times sqrt 2 times the medians' standard deviation relative to their mean. Few runs give a wide
// bound, as they say little of the machine; never below kDriftFloorPercent; kDefaultDriftPercent
// for fewer than kDriftMinimumRuns medians. A machine whose new median is beyond this from its
// own history is slower or faster than it was.
DriftThreshold DriftOf(std::vector<double> runMedians);
// StudentTQuantile: the t that Student's t with df degrees of freedom exceeds in absolute value with
// probability exceedance (two-sided; 63.66 for 0.01 and 1, 2.845 for 0.01 and 20).
double StudentTQuantile(double exceedance, int df);

// ChangePercent: the change from base to next in percent of base, positive when next is better
// whatever the test's direction ("lower" or "higher"); NaN without both or with a zero base.
double ChangePercent(double base, double next, const QString& better);

// IsMeasured: an ok record with a figure that counts in statistics (warm-ups do not).
bool IsMeasured(const Record& record);
// MeasuredValues: the figures of the run's measured records of test.
std::vector<double> MeasuredValues(const Run& run, const QString& test);
// TestParameters: what test ran with in the run as a comparison weighs it: the parameters of its
// first record without what it measured, the file system of its drive, and whether it was pinned.
QJsonObject TestParameters(const Run& run, const QString& test);

// One test of a comparison.
struct TestComparison {
    QString test, unit, better;
    int baseN = 0, newN = 0;              // measured repetitions
    double baseMedian = 0, newMedian = 0; // NaN where a run has none
    double changePercent = 0;             // positive = better; NaN without both medians
    double p = 0;                         // NaN without a U test
    DriftThreshold threshold;
    Verdict verdict = Verdict::TooFew;
    std::vector<Difference> differences; // the test's parameters that differ, or "test" when in one run only
    QString verdictText() const; // "better", "not comparable: count 40000 vs 65536", ...
};

struct Comparison {
    QString base, next; // run ids
    bool sameMachine = true;
    // The machines' fields (first, where the machines differ) and the settings that differ.
    std::vector<Difference> differences;
    std::vector<TestComparison> tests; // in the order of their first records, the base's first
    int count(Verdict verdict) const;
    QString summary() const; // "2 better, 1 worse, 3 no difference, 1 not comparable, 0 too few"
};

// CompareRuns: base against next; earlier: other runs of next's machine for the drift thresholds
// (base and next among them are left out or used as fits: base counts as an earlier run when it ran
// on next's machine, next never does).
Comparison CompareRuns(const Run& base, const Run& next, const std::vector<Run>& earlier = {});

// The method in words, for the outputs that show verdicts.
QString VerdictMethod();

// ComparisonJson: the comparison as "results compare --json" writes it (docs/results.md).
QJsonObject ComparisonJson(const Comparison& comparison);

class Store;
// EarlierRuns: up to kDriftRunsRead runs of next's machine that started before it, newest first,
// without next itself. Empty with a message when the store cannot be read.
std::vector<Run> EarlierRuns(Store& store, const Run& next, QString* error);

} // namespace results
