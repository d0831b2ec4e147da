// Comparisons of two runs: differences of settings, parameters and machines, drift thresholds
// and verdicts.
#include "results/comparison.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "results/numbers.h"
#include "results/statistics.h"
#include "results/store.h"

namespace results {
namespace {

// Stands for "no value" in medians, changes and p. Comparisons with it are false, so code that
// decides on such a number asks std::isfinite first.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Machine fields that change from run to run on the same machine and say nothing of it.
const char* const kMachineNoise[] = {"load_average", "fingerprint", "drives", "pinned_processor"};
// Settings that say which tests ran, not how.
const char* const kSettingsNoise[] = {"selected"};
// Record parameters that a test measured rather than ran with.
const char* const kMeasuredParameters[] = {"bytes"};
// The runs of a machine listed to find the earlier ones among them.
constexpr int kDriftRowsListed = 200;

// Writes a JSON value for people, calling itself for nested ones: an array reads [1, 2] and an
// object (a 1, b yes). An empty string is shown as two quotes so that it does not vanish from the
// line.
QString ValueText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Double:
        return QString::fromStdString(ExactNumber(value.toDouble()));
    case QJsonValue::String:
        return value.toString().isEmpty() ? QStringLiteral("\"\"") : value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue& v : value.toArray())
            parts << ValueText(v);
        return "[" + parts.join(", ") + "]";
    }
    case QJsonValue::Object: {
        QStringList parts;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            parts << it.key() + " " + ValueText(it.value());
        return "(" + parts.join(", ") + ")";
    }
    // Null ends up here, and so does a member that one side lacks, since DifferencesOf turns that
    // into null.
    default:
        return QStringLiteral("none");
    }
}

// A test without measured values has no median; NaN carries that on to ChangePercent and DriftOf,
// which both handle it.
double Median(std::vector<double> values) {
    return values.empty() ? kNaN : Summarize(std::move(values)).median;
}

// DifferencesOf: the members of a and b that differ, in key order, each named prefix + key.
std::vector<Difference> DifferencesOf(const QJsonObject& a, const QJsonObject& b, const QString& prefix,
                                      const QSet<QString>& skipped) {
    // Takes the keys of both sides, so a member that only b has is reported too; sorting makes the
    // order independent of the side a key came from.
    QStringList keys = a.keys();
    for (const QString& key : b.keys())
        if (!keys.contains(key))
            keys << key;
    keys.sort();
    std::vector<Difference> differences;
    for (const QString& key : keys) {
        if (skipped.contains(key))
            continue;
        QJsonValue x = a.value(key), y = b.value(key);
        // A missing member and an explicit null count as equal. Without this step they would be
        // listed as a difference.
        if (x.isUndefined())
            x = QJsonValue();
        if (y.isUndefined())
            y = QJsonValue();
        if (x != y)
            differences.push_back({prefix + key, x, y});
    }
    return differences;
}

QSet<QString> SetOf(const char* const* begin, const char* const* end) {
    QSet<QString> set;
    for (auto it = begin; it != end; ++it)
        set.insert(QString::fromLatin1(*it));
    return set;
}

// Gives the host name alone when the processor model is unknown, so that no empty brackets appear.
QString MachineName(const Run& run) {
    QString host = run.machine.value("host_name").toString();
    QString cpu = run.machine.value("cpu_model").toString();
    return cpu.isEmpty() ? host : host + " (" + cpu + ")";
}

// JSON has no NaN or infinity, so these become null.
QJsonValue JsonNumber(double value) {
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue();
}

QJsonArray DifferencesJson(const std::vector<Difference>& differences) {
    QJsonArray list;
    for (const Difference& d : differences)
        list.append(QJsonObject{{"field", d.field}, {"base", d.base}, {"new", d.next}});
    return list;
}

} // namespace

// These texts are also the keys of the JSON summary and the start of verdictText, so changing one
// changes the output format. TooFew leaves the switch for the last return, which also gives a
// value outside the enum a text.
const char* VerdictKey(Verdict verdict) {
    switch (verdict) {
    case Verdict::Better:
        return "better";
    case Verdict::Worse:
        return "worse";
    case Verdict::NoDifference:
        return "no difference";
    case Verdict::NotComparable:
        return "not comparable";
    case Verdict::TooFew:
        break;
    }
    return "too few";
}

QString Difference::text() const {
    return field + " " + ValueText(base) + " vs " + ValueText(next);
}

// Zero runs marks the default threshold that DriftOf uses when it has too few medians.
QString DriftThreshold::text() const {
    QString number = QString::fromStdString(FixedNumber(percent, percent >= 10 ? 1 : 2));
    if (runs == 0)
        return number + " % (default)";
    return number + QStringLiteral(" % (drift of %1 runs)").arg(runs);
}

namespace {
// P(|T| < t) for Student's t with df degrees of freedom, by the closed forms for whole df
// (Abramowitz and Stegun 26.7.3 and 26.7.4).
double StudentTCentralShare(double t, int df) {
    // The angle replaces t in the closed forms. With df 1 the sum is empty and the share is 2
    // theta / pi, so t = 1 gives 0.5; with df 2 it is sin(theta), so t = 1 gives about 0.577. df
    // must be at least 1.
    double theta = std::atan(t / std::sqrt(static_cast<double>(df)));
    double c = std::cos(theta), c2 = c * c, s = std::sin(theta);
    double term = df % 2 == 1 ? c : 1.0;
    double total = df == 1 ? 0.0 : term;
    // Each term comes from the one before. For df 5 the sum is c + 2/3 c^3, for df 4 it is 1 + 1/2
    // c^2. Odd and even df start at different k, and the step of 2 keeps them apart.
    for (int k = df % 2 == 1 ? 3 : 2; k <= df - 2; k += 2) {
        term *= c2 * (k - 1) / k;
        total += term;
    }
    return df % 2 == 1 ? 2.0 / M_PI * (theta + s * total) : s * total;
}
} // namespace

// Finds the t that |T| exceeds with the given probability by inverting StudentTCentralShare, which
// grows with t. An exceedance of 0.05 with 10 degrees of freedom gives about 2.228.
double StudentTQuantile(double exceedance, int df) {
    double share = 1.0 - exceedance;
    double low = 0.0, high = 1.0;
    // Doubles the upper end until it encloses the answer; the cap ends the search for an
    // exceedance too small to be reached.
    while (StudentTCentralShare(high, df) < share && high < 1e12)
        high *= 2.0;
    // The share at low stays below the target while high closes in from above. The width is judged
    // relative to high, and the count bounds the loop in any case.
    for (int i = 0; i < 200 && high - low > 1e-12 * high; ++i) {
        double middle = 0.5 * (low + high);
        (StudentTCentralShare(middle, df) < share ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

// Turns the medians of a machine's runs into the change that must be passed before two runs count
// as different. Medians that are not finite go first, because a single NaN would spoil the mean
// and a run without values must not count towards the minimum.
DriftThreshold DriftOf(std::vector<double> runMedians) {
    runMedians.erase(std::remove_if(runMedians.begin(), runMedians.end(),
                                    [](double v) { return !std::isfinite(v); }),
                     runMedians.end());
    DriftThreshold threshold;
    const int n = static_cast<int>(runMedians.size());
    if (n < kDriftMinimumRuns) {
        threshold.percent = kDefaultDriftPercent;
        return threshold;
    }
    double mean = 0.0;
    for (double m : runMedians)
        mean += m / n;
    double squares = 0.0;
    for (double m : runMedians)
        squares += (m - mean) * (m - mean);
    // The sample standard deviation in percent of the mean. Dividing by n - 1 relies on
    // kDriftMinimumRuns being at least 2; a mean of zero gives NaN and so the default percentage.
    double relative = mean != 0.0 ? std::sqrt(squares / (n - 1)) / std::fabs(mean) * 100.0 : kNaN;
    threshold.runs = n;
    // The difference of two runs spreads sqrt 2 times as widely as one run. With 11 medians, a
    // deviation of 1 % and an exceedance of 0.05 the threshold is 2.228 * 1.414 * 1, about 3.15 %.
    // The floor keeps nearly equal medians from making every tiny change count.
    threshold.percent =
        std::isfinite(relative)
            ? std::max(kDriftFloorPercent, StudentTQuantile(kDriftExceedance, n - 1) * std::sqrt(2.0) * relative)
            : kDefaultDriftPercent;
    return threshold;
}

// The sign is turned so that positive means better: from 100 to 80 is -20 %, but +20 % when lower
// is better. Any other text in better is taken as higher. A base of zero has no percentage and
// gives NaN, which CompareRuns judges as too few.
double ChangePercent(double base, double next, const QString& better) {
    if (!std::isfinite(base) || !std::isfinite(next) || base == 0.0)
        return kNaN;
    // Dividing by the absolute value keeps the direction for a negative base: from -10 to -5 is
    // +50 %.
    double change = (next - base) / std::fabs(base) * 100.0;
    if (better == QLatin1String("lower"))
        change = -change;
    return change == 0.0 ? 0.0 : change; // no "-0"
}

// The one rule for which records count; warm-ups, failed repetitions and values that are not
// finite are left out of medians and of the U test alike.
bool IsMeasured(const Record& record) {
    return !record.warmup && record.status == QLatin1String("ok") && std::isfinite(record.value);
}

std::vector<double> MeasuredValues(const Run& run, const QString& test) {
    std::vector<double> values;
    for (const Record& r : run.records)
        if (r.test == test && IsMeasured(r))
            values.push_back(r.value);
    return values;
}

// Reduces a test's parameters to a form that can be compared for equality between runs. A run
// without the test still gets the defaults set below, so an equal result does not prove that the
// test ran; CompareRuns checks that separately.
QJsonObject TestParameters(const Run& run, const QString& test) {
    const Record* first = nullptr;
    // Takes the first record of the test and replaces it at most once, by the first measured one,
    // so a warm-up or failed record serves only when nothing was measured.
    for (const Record& r : run.records)
        if (r.test == test && (!first || (IsMeasured(r) && !IsMeasured(*first))))
            first = &r;
    QJsonObject params = first ? first->params : QJsonObject();
    for (const char* key : kMeasuredParameters)
        params.remove(QString::fromLatin1(key));
    // One repetition inside the interval where a run says nothing of it.
    if (!params.contains("inner_repetitions"))
        params["inner_repetitions"] = 1;
    // A disk test's drive by its file system; the directory a drive stands for is the machine's.
    if (params.contains("drive")) {
        // Two runs with the same drive in different directories still compare, while a different
        // file system sets them apart.
        params.remove("directory");
        for (const QJsonValue& v : run.machine.value("drives").toArray()) {
            QJsonObject drive = v.toObject();
            if (drive.value("drive") == params.value("drive") && drive.contains("file_system"))
                params["file_system"] = drive.value("file_system");
        }
    }
    // Only whether the run was pinned counts, not to which processor. The type is tested rather
    // than the value, so processor 0 counts as pinned.
    params["pinned"] = run.settings.value("pinned_processor").isDouble();
    return params;
}

// A difference named "test" carries a whole sentence in next and is printed alone: "not
// comparable: not in the base run". Others read like "inner_repetitions 1 vs 4".
QString TestComparison::verdictText() const {
    QString key = QString::fromLatin1(VerdictKey(verdict));
    if (verdict != Verdict::NotComparable)
        return key;
    QStringList parts;
    for (const Difference& d : differences)
        parts << (d.field == QLatin1String("test") ? d.next.toString() : d.text());
    return key + ": " + parts.join("; ");
}

int Comparison::count(Verdict verdict) const {
    return static_cast<int>(std::count_if(tests.begin(), tests.end(),
                                          [verdict](const TestComparison& t) { return t.verdict == verdict; }));
}

QString Comparison::summary() const {
    return QStringLiteral("%1 better, %2 worse, %3 no difference, %4 not comparable, %5 too few")
        .arg(count(Verdict::Better))
        .arg(count(Verdict::Worse))
        .arg(count(Verdict::NoDifference))
        .arg(count(Verdict::NotComparable))
        .arg(count(Verdict::TooFew));
}

// Works in two layers: the differences of machine and settings are gathered for the reader and
// decide no verdict, while each test is judged by its own parameters, values and drift threshold.
// earlier serves only to estimate the drift and may be empty.
Comparison CompareRuns(const Run& base, const Run& next, const std::vector<Run>& earlier) {
    Comparison c;
    c.base = base.runId;
    c.next = next.runId;
    c.sameMachine = base.fingerprint() == next.fingerprint();
    if (!c.sameMachine)
        c.differences.push_back({QStringLiteral("machine"), MachineName(base), MachineName(next)});
    for (Difference& d : DifferencesOf(base.machine, next.machine, QStringLiteral("machine."),
                                       SetOf(std::begin(kMachineNoise), std::end(kMachineNoise))))
        c.differences.push_back(d);
    for (Difference& d : DifferencesOf(base.settings, next.settings, QStringLiteral("settings."),
                                       SetOf(std::begin(kSettingsNoise), std::end(kSettingsNoise))))
        c.differences.push_back(d);

    // The runs the drift is estimated from: next's machine, started before next.
    std::vector<const Run*> history;
    // base joins the history only when it ran on next's machine. next is kept out, so its own
    // result cannot widen the threshold it is judged by, and base is skipped in earlier so that it
    // is not counted twice.
    if (c.sameMachine)
        history.push_back(&base);
    for (const Run& run : earlier)
        if (run.runId != next.runId && run.runId != base.runId && run.fingerprint() == next.fingerprint())
            history.push_back(&run);

    // Tests keep the order of the base run, followed by those that only next has.
    QStringList tests;
    for (const Run* run : {&base, &next})
        for (const Record& r : run->records)
            if (!tests.contains(r.test))
                tests << r.test;
    for (const QString& test : tests) {
        TestComparison t;
        t.test = test;
        // Unit and direction come together from the first record that names a unit, base before
        // next.
        for (const Run* run : {&base, &next})
            for (const Record& r : run->records)
                if (r.test == test && t.unit.isEmpty()) {
                    t.unit = r.unit;
                    t.better = r.better;
                }
        std::vector<double> a = MeasuredValues(base, test), b = MeasuredValues(next, test);
        t.baseN = static_cast<int>(a.size());
        t.newN = static_cast<int>(b.size());
        t.baseMedian = Median(a);
        t.newMedian = Median(b);
        t.changePercent = ChangePercent(t.baseMedian, t.newMedian, t.better);
        // p stays NaN, and null in the JSON, unless the U test is really run.
        t.p = kNaN;
        auto inRun = [&test](const Run& run) {
            return std::any_of(run.records.begin(), run.records.end(),
                               [&test](const Record& r) { return r.test == test; });
        };
        // next's parameters are the yardstick twice: for base, to see whether the runs compare,
        // and for the history, to pick the runs that did the same work.
        QJsonObject params = TestParameters(next, test);
        if (!inRun(base)) {
            t.differences.push_back({QStringLiteral("test"), QJsonValue(), QStringLiteral("not in the base run")});
        } else if (!inRun(next)) {
            t.differences.push_back({QStringLiteral("test"), QJsonValue(), QStringLiteral("not in the new run")});
        } else {
            t.differences = DifferencesOf(TestParameters(base, test), params, QString(), {});
        }
        // An earlier run with no measured values adds a NaN here, which DriftOf drops.
        std::vector<double> medians;
        for (const Run* run : history)
            if (TestParameters(*run, test) == params)
                medians.push_back(Median(MeasuredValues(*run, test)));
        t.threshold = DriftOf(medians);
        // The order matters: differing parameters rule out a verdict however many values there
        // are, and the U test runs only once both sides have enough values and the change is a
        // number.
        if (!t.differences.empty()) {
            t.verdict = Verdict::NotComparable;
        } else if (t.baseN < kVerdictMinimum || t.newN < kVerdictMinimum || !std::isfinite(t.changePercent)) {
            t.verdict = Verdict::TooFew;
        } else {
            // Both conditions are needed. A change of 3 % with a tiny p is still no difference
            // under a threshold of 5 %, and so is a large change that the test finds
            // insignificant. ChangePercent has already turned the sign, so positive is better for
            // either direction.
            t.p = MannWhitneyU(a, b).p;
            bool beyond = std::fabs(t.changePercent) > t.threshold.percent;
            if (t.p < kSignificance && beyond)
                t.verdict = t.changePercent > 0 ? Verdict::Better : Verdict::Worse;
            else
                t.verdict = Verdict::NoDifference;
        }
        c.tests.push_back(t);
    }
    return c;
}

// The numbers come from the constants the verdicts use, so the text follows when one changes. The
// arguments fill %1 to %7 in order; a percent sign followed by a blank or punctuation is plain
// text.
QString VerdictMethod() {
    return QStringLiteral(
               "better or worse: a two-sided Mann-Whitney U test at p < %1 on at least %2 repetitions a "
               "side, and a change beyond the drift threshold: the change that two runs of the same work "
               "exceed in only %3 % of pairs, from the spread of the medians of this machine's earlier "
               "runs of the test with the same parameters (Student's t for their number times sqrt 2 "
               "times their standard deviation; at least %4 runs, the latest %5; never below %6 %), "
               "else %7 %; the change is positive when the new run is better")
        .arg(QString::fromStdString(ExactNumber(kSignificance)))
        .arg(kVerdictMinimum)
        .arg(QString::fromStdString(ExactNumber(kDriftExceedance * 100.0)))
        .arg(kDriftMinimumRuns)
        .arg(kDriftRunsRead)
        .arg(QString::fromStdString(ExactNumber(kDriftFloorPercent)))
        .arg(QString::fromStdString(ExactNumber(kDefaultDriftPercent)));
}

// The key names are the output format. A number that is missing is written as null, not left out,
// so each test object has the same members.
QJsonObject ComparisonJson(const Comparison& comparison) {
    QJsonObject object;
    object["base"] = comparison.base;
    object["new"] = comparison.next;
    object["same_machine"] = comparison.sameMachine;
    object["method"] = VerdictMethod();
    object["differences"] = DifferencesJson(comparison.differences);
    QJsonObject summary;
    // Verdicts that did not occur are written too, with a count of 0.
    for (Verdict v : {Verdict::Better, Verdict::Worse, Verdict::NoDifference, Verdict::NotComparable,
                      Verdict::TooFew})
        summary[QString::fromLatin1(VerdictKey(v))] = comparison.count(v);
    object["summary"] = summary;
    QJsonArray tests;
    for (const TestComparison& t : comparison.tests) {
        QJsonObject test;
        test["test"] = t.test;
        test["unit"] = t.unit;
        test["better"] = t.better;
        test["base_n"] = t.baseN;
        test["new_n"] = t.newN;
        test["base_median"] = JsonNumber(t.baseMedian);
        test["new_median"] = JsonNumber(t.newMedian);
        test["change_percent"] = JsonNumber(t.changePercent);
        test["verdict"] = QString::fromLatin1(VerdictKey(t.verdict));
        test["p"] = JsonNumber(t.p);
        test["threshold_percent"] = JsonNumber(t.threshold.percent);
        test["threshold_runs"] = t.threshold.runs;
        test["differences"] = DifferencesJson(t.differences);
        tests.append(test);
    }
    object["tests"] = tests;
    return object;
}

// Collects the runs for CompareRuns's earlier, at most kDriftRunsRead of them. error must point to
// a string; any text in it after the listing counts as failure.
std::vector<Run> EarlierRuns(Store& store, const Run& next, QString* error) {
    std::vector<Run> runs;
    // Newest first; more than needed, as next and runs after it are among them.
    RunQuery which;
    which.fingerprint = next.fingerprint();
    // The limit applies before the filter below, so a run beyond the first 200 listed is not
    // considered.
    which.last = kDriftRowsListed;
    which.withCounts = false;
    std::vector<RunRow> rows = store.listRuns(which, error);
    if (!error->isEmpty())
        return runs;
    for (const RunRow& row : rows) {
        if (static_cast<int>(runs.size()) >= kDriftRunsRead)
            break;
        // Only runs started strictly before next may shape its threshold. This is decided from the
        // row, so a run that is not wanted is never loaded.
        if (row.runId == next.runId || row.fingerprint != next.fingerprint() || row.startedUtc >= next.startedUtc)
            continue;
        Run run;
        // One run that cannot be loaded discards those already read, so the caller gets no partial
        // history.
        if (!store.loadRun(row.runId, &run, error))
            return {};
        runs.push_back(std::move(run));
    }
    return runs;
}

} // namespace results
