// Comparisons of constructed runs: the drift threshold and the verdicts it gives, tests whose
// parameters differ, machines that differ, the change's sign and the JSON of a comparison.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <cmath>

#include "results/comparison.h"

using namespace results;

namespace {

// Builds runs in memory with chosen medians and passes them to DriftOf, CompareRuns, ChangePercent
// and ComparisonJson, so no expectation depends on real timing. Stamp supplies the machine, Around
// five figures with a known median, MakeRun turns figures into records, and History strings such
// runs together as a machine's past. A comparison takes the base run, the new run and optionally
// that past, which sets how large a change must be before it gets a verdict. The tests are mostly
// tables of rows, and their expected texts depend on the default arguments of these builders.
QJsonObject Stamp(const QString& host) {
    return QJsonObject{{"host_name", host},
                       {"cpu_model", "Test CPU"},
                       {"fingerprint", host + "-print"},
                       {"kernel", "6.1.0"},
                       {"load_average", QJsonArray{0.5, 0.4, 0.3}},
                       {"drives", QJsonArray{QJsonObject{{"drive", "C:"}, {"file_system", "ext4"}}}}};
}

// A run of one test with these figures, its records' parameters params.
results::Run MakeRun(const QString& id, const QString& started, const QString& test, const std::vector<double>& values,
            const QJsonObject& params = QJsonObject{{"count", 1000}}, const QJsonObject& stamp = Stamp("lab-a"),
            const QJsonObject& settings = QJsonObject{{"repeat", 5}}) {
    // A NaN in values becomes a record with status error that still takes a repetition number, so
    // {1.0, NAN} gives repetitions 1 and 2 but one usable figure. DHRYSTONE is a rate where higher
    // is better; other test names are treated as seconds where lower is better, and that decides
    // the sign of the expected changes.
    results::Run run;
    run.runId = id;
    run.startedUtc = started;
    run.machine = stamp;
    run.settings = settings;
    int repetition = 0;
    for (double v : values) {
        Record r;
        r.test = test;
        r.repetition = ++repetition;
        r.status = std::isnan(v) ? "error" : "ok";
        r.value = v;
        r.unit = test == "DHRYSTONE" ? "Dhrystones per second" : "seconds";
        r.better = test == "DHRYSTONE" ? "higher" : "lower";
        r.params = params;
        run.records.push_back(r);
    }
    return run;
}

// The five figures lie symmetrically about centre, so their median is centre itself. The spread is
// absolute, not relative: Around(100) runs from 99.8 to 100.2, but Around(1.0) from 0.8 to 1.2.
// Two sets do not overlap once their centres are more than 0.4 apart.
std::vector<double> Around(double centre) {
    return {centre - 0.2, centre - 0.1, centre, centre + 0.1, centre + 0.2};
}

// Earlier runs of lab-a whose Sieve medians are these.
std::vector<results::Run> History(const std::vector<double>& medians, const QJsonObject& params = {{"count", 1000}},
                         const QJsonObject& stamp = Stamp("lab-a")) {
    // Ids run h1, h2 and so on, with start times one second apart in January, before the February
    // runs that the tests compare. The seconds are padded to two digits, so the times also sort
    // correctly as text; that holds for up to 59 medians.
    std::vector<results::Run> runs;
    int i = 0;
    for (double m : medians) {
        ++i;
        runs.push_back(MakeRun(QStringLiteral("h%1").arg(i), QStringLiteral("2026-01-01T00:00:%1.000Z").arg(i, 2, 10, QChar('0')),
                               "SIEVE", Around(m), params, stamp));
    }
    return runs;
}

// The expected threshold is t times the square root of 2 times the standard deviation in percent
// of the mean, with n - 1 degrees of freedom. The root of 2 is there because a comparison takes
// the difference of two runs, and both of them scatter.
TEST(Drift, ThresholdFromTheSpreadOfEarlierRunMedians) {
    struct Row {
        std::vector<double> medians;
        double percent;
        // Number of medians the estimate rests on; 0 means that the default threshold was used,
        // whatever the number of medians passed in.
        int runs;
    } rows[] = {
        {{}, kDefaultDriftPercent, 0},
        {{100, 101}, kDefaultDriftPercent, 0},                            // too few for an estimate
        {{100, 101, NAN}, kDefaultDriftPercent, 0},                       // a run without a median counts not
        {{100, 101, 99, 100.5, 99.5}, 4.6041 * std::sqrt(2.0) * 0.79057, 5}, // sd 0.79 of 100, t for 4
        {{100, 101, 99}, 9.9248 * std::sqrt(2.0) * 1.0, 3},                // three runs say little: t for 2
        {{100, 100, 100, 100}, kDriftFloorPercent, 4},                    // never below the floor
        {{100, 130, 80, 100, 120}, 4.6041 * std::sqrt(2.0) * 18.3899, 5}, // a drifting machine
    };
    // The last row shows that the divisor is the mean and not the median: the sd of 100, 130, 80,
    // 100, 120 is 19.49, which is 18.39 % of the mean 106 but would be 19.49 % of the median 100.
    // The tolerance of 0.01 tells the two apart.
    for (const Row& row : rows) {
        DriftThreshold t = DriftOf(row.medians);
        EXPECT_NEAR(t.percent, row.percent, 1e-2) << row.medians.size() << " medians";
        EXPECT_EQ(t.runs, row.runs);
    }
    EXPECT_EQ(DriftOf({}).text(), "5.00 % (default)");
    // For these five medians 4.6041 * 1.4142 * 0.79057 is 5.148, shown as 5.15. The text names the
    // number of runs so that a reader can tell an estimate from the default.
    EXPECT_EQ(DriftOf({100, 101, 99, 100.5, 99.5}).text(), "5.15 % (drift of 5 runs)");
}

// A machine whose speed steps now and then (a shared or virtual one): most runs agree, a few are
// much slower. Back-to-back runs of the same work then differ by the step, so the threshold
// covers it; a spread that leaves the few runs out as outliers would call such pairs different.
TEST(Drift, AMachineThatStepsBetweenSpeedsGetsAThresholdAboveTheStep) {
    // Seventeen medians near 100 and three near 160 have a mean of 108.95 and an sd of about 21.9,
    // or 20.1 %. With t = 2.861 for 19 degrees of freedom the threshold is about 81 %, above the
    // step of about 60 %.
    std::vector<double> medians = {100, 101, 99, 100, 160, 100, 101, 99, 100, 158,
                                   100, 99, 101, 100, 100, 161, 100, 101, 99, 100};
    DriftThreshold t = DriftOf(medians);
    EXPECT_EQ(t.runs, 20);
    EXPECT_GT(t.percent, 60.0);
    // A steady machine's threshold stays small.
    EXPECT_LT(DriftOf({100, 101, 99, 100, 100.5, 100, 101, 99, 100, 99.5}).percent, 4.0);
}

// The exceedance is the probability of both tails together: 0.05 with 10 degrees of freedom gives
// 2.228, the two-sided value. The one-sided quantile would be smaller and would make the drift
// thresholds too narrow. The table values have three decimals, hence the tolerance of 0.002.
TEST(Drift, StudentTQuantiles) {
    struct Row {
        double exceedance;
        int df;
        double t;
    } rows[] = {
        {0.01, 1, 63.657}, {0.01, 2, 9.925}, {0.01, 5, 4.032}, {0.01, 19, 2.861},
        {0.01, 30, 2.750}, {0.05, 1, 12.706}, {0.05, 10, 2.228}, {0.05, 120, 1.980},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(StudentTQuantile(row.exceedance, row.df), row.t, 2e-3) << row.exceedance << " " << row.df;
}

TEST(Verdicts, AChangeCountsOnlyBeyondTheDriftThreshold) {
    // Every new figure above every base figure (p = 0.0122 for 5 and 5): a 2.97 % slower Sieve.
    results::Run base = MakeRun("base", "2026-02-01T00:00:00.000Z", "SIEVE", Around(1.01 * 100));
    // The medians are 101 and 104, so the change is -3 / 101 = -2.97 %, under the default of 5 %.
    // The much slower run at 130 changes by -28.7 %, which is over the default but under the
    // threshold of about 120 % that the drifting history gives.
    results::Run next = MakeRun("next", "2026-02-01T00:01:00.000Z", "SIEVE", Around(1.04 * 100));
    results::Run muchSlower = MakeRun("slow", "2026-02-01T00:01:00.000Z", "SIEVE", Around(1.30 * 100));
    struct Row {
        const char* what;
        const results::Run* next;
        std::vector<results::Run> earlier;
        Verdict verdict;
        // The base run counts as part of the history: four matching earlier runs give 5, and five
        // give 6. Where none of the earlier runs match, the base run alone is too few for an
        // estimate and the count is 0.
        int runs;
    } rows[] = {
        {"no history: the default threshold holds the U test's p back", &next, {}, Verdict::NoDifference, 0},
        {"a steady machine: its earlier runs make the threshold small",
         &next,
         History({101, 101.05, 100.95, 101.02}),
         Verdict::Worse,
         5},
        {"a drifting machine: its earlier runs make the threshold large",
         &muchSlower,
         History({90, 125, 101, 140, 80}),
         Verdict::NoDifference,
         6},
        {"earlier runs of another count are not its history",
         &next,
         History({101, 101.05, 100.95, 101.02}, {{"count", 2000}}),
         Verdict::NoDifference,
         0},
        {"earlier runs of another machine are not its history",
         &next,
         History({101, 101.05, 100.95, 101.02}, {{"count", 1000}}, Stamp("lab-b")),
         Verdict::NoDifference,
         0},
        {"a large change is worse without a history", &muchSlower, {}, Verdict::Worse, 0},
    };
    // The p value is the same in every row because the figures never overlap, so only the
    // threshold can change the verdict. The 0.0122 is the normal approximation with continuity
    // correction, z = 12 / 4.787 = 2.507; the exact test would give 2 / 252 = 0.0079, which the
    // tolerance rejects.
    for (const Row& row : rows) {
        Comparison c = CompareRuns(base, *row.next, row.earlier);
        ASSERT_EQ(c.tests.size(), 1u) << row.what;
        const TestComparison& t = c.tests[0];
        EXPECT_EQ(t.verdict, row.verdict) << row.what << ": " << VerdictKey(t.verdict);
        EXPECT_EQ(t.threshold.runs, row.runs) << row.what;
        EXPECT_LT(t.changePercent, 0) << row.what << ": slower is negative";
        EXPECT_NEAR(t.p, 0.0122, 1e-4) << row.what;
    }
    // The new run itself never enters its own history.
    Comparison c = CompareRuns(base, next, {next, next, next});
    EXPECT_EQ(c.tests[0].threshold.runs, 0);
}

// Each row has figures of 100 against 150, a change far beyond the default threshold. A row that
// wrongly counts as comparable would therefore come out as Worse and not pass unnoticed as
// NoDifference.
TEST(Verdicts, TestsWhoseParametersDifferAreNotComparableAndNameTheDifference) {
    QJsonObject sieve{{"count", 40000}};
    QJsonObject disk{{"drive", "C:"}, {"directory", "/tmp"}, {"cache", "use"}, {"bytes", 1000}};
    QJsonObject user{{"timed", QJsonObject{{"command", "make"}, {"parameters", "-j4"}}}};
    QJsonObject otherDrives = Stamp("lab-a");
    // The host name and the fingerprint stay those of lab-a and only the file system of drive C:
    // changes. The file system is not among a disk test's parameters; it is looked up in the
    // machine's stamp by the drive that the test used.
    otherDrives["drives"] = QJsonArray{QJsonObject{{"drive", "C:"}, {"file_system", "xfs"}}};
    struct Row {
        const char* test;
        QJsonObject baseParams, newParams;
        QJsonObject newStamp, newSettings;
        // The expected text also fixes how absent values read: a missing inner_repetitions counts
        // as 1, a drive that the stamp does not list has file_system none, and a null
        // pinned_processor reads as pinned no. Parameters that agree, such as size in the HANOI
        // row, are left out.
        const char* says; // the verdict's text; nullptr: comparable
    } rows[] = {
        {"SIEVE", sieve, {{"count", 65536}}, Stamp("lab-a"), {}, "not comparable: count 40000 vs 65536"},
        {"SIEVE", sieve, {{"count", 40000}, {"inner_repetitions", 4}}, Stamp("lab-a"), {},
         "not comparable: inner_repetitions 1 vs 4"},
        {"DISKWRITE", disk, QJsonObject{{"drive", "C:"}, {"directory", "/tmp"}, {"cache", "bypass"}},
         Stamp("lab-a"), {}, "not comparable: cache use vs bypass"},
        {"DISKWRITE", disk, QJsonObject{{"drive", "D:"}, {"directory", "/tmp"}, {"cache", "use"}}, Stamp("lab-a"),
         {}, "not comparable: drive C: vs D:; file_system ext4 vs none"},
        {"DISKWRITE", disk, disk, otherDrives, {}, "not comparable: file_system ext4 vs xfs"},
        {"HANOI", {{"disks", 12}, {"size", 14}}, {{"disks", 14}, {"size", 14}}, Stamp("lab-a"), {},
         "not comparable: disks 12 vs 14"},
        {"METAFILE", {{"window", "semi"}}, {{"window", "full"}}, Stamp("lab-a"), {},
         "not comparable: window semi vs full"},
        {"USER", user, {{"timed", QJsonObject{{"command", "make"}, {"parameters", "-j8"}}}}, Stamp("lab-a"), {},
         "not comparable: timed (command make, parameters -j4) vs (command make, parameters -j8)"},
        {"SIEVE", sieve, sieve, Stamp("lab-a"), {{"pinned_processor", 13}}, "not comparable: pinned no vs yes"},
        // What a disk test moved is what it measured, not how it ran.
        {"DISKWRITE", disk, QJsonObject{{"drive", "C:"}, {"directory", "/srv"}, {"cache", "use"}, {"bytes", 5}},
         Stamp("lab-a"), {}, nullptr},
    };
    int n = 0;
    for (const Row& row : rows) {
        results::Run base = MakeRun("base", "2026-02-01T00:00:00.000Z", row.test, Around(100), row.baseParams, Stamp("lab-a"),
                           QJsonObject{{"pinned_processor", QJsonValue()}});
        // The base run has pinned_processor as an explicit null, so a row that says nothing about
        // pinning gets the same null here. The row with 13 keeps its value and is the one where
        // pinning differs.
        QJsonObject settings = row.newSettings;
        if (!settings.contains("pinned_processor"))
            settings["pinned_processor"] = QJsonValue();
        results::Run next = MakeRun("next", "2026-02-01T00:01:00.000Z", row.test, Around(150), row.newParams, row.newStamp,
                           settings);
        Comparison c = CompareRuns(base, next);
        ASSERT_EQ(c.tests.size(), 1u);
        const TestComparison& t = c.tests[0];
        if (row.says) {
            EXPECT_EQ(t.verdict, Verdict::NotComparable) << "row " << n;
            EXPECT_EQ(t.verdictText().toStdString(), row.says) << "row " << n;
            // The medians are known even here, but a p value would suggest that the two sets of
            // figures measured the same work, so it stays NaN.
            EXPECT_TRUE(std::isnan(t.p)) << "row " << n << ": no U test";
        } else {
            EXPECT_EQ(t.verdict, Verdict::Worse) << "row " << n;
            EXPECT_TRUE(t.differences.empty()) << "row " << n;
        }
        ++n;
    }

    // The runs' settings that differ are named, each with both values; pinned to another processor
    // is named but leaves the tests comparable.
    results::Run base = MakeRun("base", "2026-02-01T00:00:00.000Z", "SIEVE", Around(100), sieve, Stamp("lab-a"),
                       {{"pinned_processor", 12}, {"sieve_count", 40000}, {"selected", QJsonArray{"SIEVE"}}});
    results::Run next = MakeRun("next", "2026-02-01T00:01:00.000Z", "SIEVE", Around(100), sieve, Stamp("lab-a"),
                       {{"pinned_processor", 13}, {"sieve_count", 40000}, {"selected", QJsonArray{"SIEVE", "HANOI"}}});
    Comparison c = CompareRuns(base, next);
    // One difference is expected although the selected lists differ too: which other tests a run
    // contained is not reported as a difference. Equal settings such as sieve_count are not listed
    // either.
    ASSERT_EQ(c.differences.size(), 1u);
    EXPECT_EQ(c.differences[0].text(), "settings.pinned_processor 12 vs 13");
    EXPECT_EQ(c.tests[0].verdict, Verdict::NoDifference);
}

TEST(Verdicts, OtherMachinesAreComparedWithTheirDifferenceFirst) {
    QJsonObject other = Stamp("lab-b");
    other["kernel"] = "6.2.0";
    // The load differs clearly from lab-a's so that a comparison which took it for a property of
    // the machine would list a fourth difference. The fingerprints differ as well, and they are
    // not listed by name.
    other["load_average"] = QJsonArray{3.0, 2.0, 1.0};
    results::Run base = MakeRun("base", "2026-02-01T00:00:00.000Z", "DHRYSTONE", Around(100));
    results::Run next = MakeRun("next", "2026-02-01T00:01:00.000Z", "DHRYSTONE", Around(150), {{"count", 1000}}, other);
    Comparison c = CompareRuns(base, next, History({100, 100, 100, 100}));
    EXPECT_FALSE(c.sameMachine);
    QStringList named;
    for (const Difference& d : c.differences)
        named << d.text();
    // The order is part of the expectation: the line that names both machines comes first, and the
    // single fields follow it.
    EXPECT_EQ(named, (QStringList{"machine lab-a (Test CPU) vs lab-b (Test CPU)",
                                  "machine.host_name lab-a vs lab-b", "machine.kernel 6.1.0 vs 6.2.0"}))
        << "the load is no difference of the machines";
    ASSERT_EQ(c.tests.size(), 1u);
    EXPECT_EQ(c.tests[0].verdict, Verdict::Better) << "a higher rate on the other machine";
    EXPECT_EQ(c.tests[0].threshold.runs, 0) << "lab-a's history is not lab-b's";
}

TEST(Verdicts, TooFewAndTestsInOneRunOnly) {
    results::Run base = MakeRun("base", "2026-02-01T00:00:00.000Z", "SIEVE", {1.0, 1.1, 1.2, 1.3, NAN});
    results::Run next = MakeRun("next", "2026-02-01T00:01:00.000Z", "SIEVE", Around(5));
    // The loop binds to a member of the temporary run, which keeps the whole run alive until the
    // loop ends. The added record gives the new run a HANOI test that the base run lacks.
    for (const Record& r : MakeRun("x", "", "HANOI", {2.0}).records)
        next.records.push_back(r);
    Comparison c = CompareRuns(base, next);
    ASSERT_EQ(c.tests.size(), 2u);
    // Four usable figures against five are too few for a verdict, even though the medians 1.15 and
    // 5 are far apart. Tests of the base run come first in the result, so HANOI is at index 1.
    EXPECT_EQ(c.tests[0].baseN, 4) << "an error record is not a repetition";
    EXPECT_EQ(c.tests[0].verdict, Verdict::TooFew);
    EXPECT_EQ(c.tests[1].verdictText(), "not comparable: not in the base run");
    EXPECT_EQ(c.summary(), "0 better, 0 worse, 0 no difference, 1 not comparable, 1 too few");
}

TEST(Verdicts, WarmUpsCountInNoComparison) {
    // The first execution of each run was slow and is a warm-up; without it the runs are alike.
    results::Run base = MakeRun("base", "2026-02-01T00:00:00.000Z", "SIEVE", {9.0, 1.0, 1.01, 1.02, 1.03, 1.04});
    results::Run next = MakeRun("next", "2026-02-01T00:01:00.000Z", "SIEVE", {0.1, 1.0, 1.01, 1.02, 1.03, 1.04});
    // The two warm-ups pull in opposite directions. Counted in, 9.0 would move the base median
    // from 1.02 to 1.025 and 0.1 would move the new one to 1.015, so the exact change of 0 below
    // would fail.
    base.records[0].warmup = next.records[0].warmup = true;
    std::vector<results::Run> earlier = History({1.0, 1.0, 1.0});
    for (results::Run& run : earlier) {
        // The warm-up goes in front, as the first execution of its run. Counted in, the 50.0 would
        // raise each earlier median from 1.0 to 1.05, and the threshold would no longer match the
        // one computed from 1.0.
        run.records.insert(run.records.begin(), MakeRun("w", "", "SIEVE", {50.0}).records[0]);
        run.records[0].warmup = true;
    }
    Comparison c = CompareRuns(base, next, earlier);
    const TestComparison& t = c.tests[0];
    EXPECT_EQ(t.baseN, 5);
    EXPECT_EQ(t.newN, 5);
    EXPECT_DOUBLE_EQ(t.baseMedian, 1.02);
    EXPECT_EQ(t.changePercent, 0.0);
    EXPECT_EQ(t.verdict, Verdict::NoDifference);
    EXPECT_EQ(t.threshold.runs, 4) << "the earlier runs' medians leave their warm-ups out too";
    // The expected threshold comes from DriftOf itself, so this checks which medians go in, the
    // base run's 1.02 and three of 1.0, and leaves the formula to the Drift tests.
    EXPECT_DOUBLE_EQ(t.threshold.percent, DriftOf({1.02, 1.0, 1.0, 1.0}).percent);
}

TEST(Change, PositiveIsBetterWhateverTheDirection) {
    struct Row {
        double base, next;
        const char* better;
        // Percent of the base figure, with the sign turned where lower is better: 1.0 to 0.9
        // seconds is +10, while a rate from 100 to 90 is -10. A base of 0 or a NaN base has no
        // percentage and gives NaN.
        double change;
    } rows[] = {
        {1.0, 0.9, "lower", 10}, {1.0, 1.1, "lower", -10}, {100, 90, "higher", -10},
        {100, 110, "higher", 10}, {2.0, 2.0, "lower", 0},  {0.0, 1.0, "lower", NAN},
        {NAN, 1.0, "higher", NAN},
    };
    for (const Row& row : rows) {
        double change = ChangePercent(row.base, row.next, row.better);
        if (std::isnan(row.change))
            EXPECT_TRUE(std::isnan(change));
        else
            EXPECT_NEAR(change, row.change, 1e-9);
    }
    // Turning the sign of a zero change gives -0.0, which compares equal to 0.0 and so passes the
    // check above, but would be printed with a minus sign.
    EXPECT_FALSE(std::signbit(ChangePercent(2.0, 2.0, "lower"))) << "no -0";
}

TEST(Json, TheComparisonsFieldsAndNulls) {
    results::Run base = MakeRun("base", "2026-02-01T00:00:00.000Z", "SIEVE", Around(100), {{"count", 40000}});
    results::Run next = MakeRun("next", "2026-02-01T00:01:00.000Z", "SIEVE", Around(100), {{"count", 65536}});
    QJsonObject json = ComparisonJson(CompareRuns(base, next));
    EXPECT_EQ(json.value("base").toString(), "base");
    EXPECT_EQ(json.value("new").toString(), "next");
    // The differing count belongs to the test's parameters, so it appears in the test's own
    // differences and not in those of the runs.
    EXPECT_TRUE(json.value("differences").toArray().isEmpty());
    QJsonObject test = json.value("tests").toArray().at(0).toObject();
    for (const char* key : {"test", "base_median", "new_median", "change_percent", "verdict", "p",
                            "threshold_percent", "differences"})
        EXPECT_TRUE(test.contains(key)) << key;
    EXPECT_EQ(test.value("verdict").toString(), "not comparable");
    // JSON has no NaN, so a p value that was never computed is written as null; the key itself
    // stays, so a reader finds the same fields in each test.
    EXPECT_TRUE(test.value("p").isNull());
    EXPECT_EQ(test.value("change_percent").toDouble(), 0.0);
    QJsonObject difference = test.value("differences").toArray().at(0).toObject();
    // The values keep their JSON type: 40000 is a number here, not the text that the verdict
    // shows.
    EXPECT_EQ(difference, (QJsonObject{{"field", "count"}, {"base", 40000}, {"new", 65536}}));
}

} // namespace

int main(int argc, char** argv) {
    // This removes the test framework's own options from argv and must come before RUN_ALL_TESTS,
    // whose result is nonzero when a test failed.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
