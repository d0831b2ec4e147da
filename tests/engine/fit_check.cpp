// Fitting's choice of count and repetition factor, against a model of a machine: every run of the
// fitted work lasts the target, the values are of the 1-2-5 series, a count stays within what its
// field shows, and two fittings with different noise agree (where the noise does not straddle a
// step of the series).
#include <cmath>

#include "runner/runner.h"
#include "runner/tests.h"
#include "tests/engine/fixture.h"

namespace {

const TunableTest& Tunable(int testId) {
    for (const TunableTest& test : TunableTests())
        if (test.testId == testId)
            return test;
    return TunableTests()[0];
}

bool InSeries(int64_t v) {
    for (int64_t decade = 1; decade <= v; decade *= 10)
        if (v == decade || v == 2 * decade || v == 5 * decade)
            return true;
    return false;
}

// A machine on which one unit of work (one iteration of the count, or one repetition of a fixed
// test) takes unitSeconds, each run slowed or sped up by the next of a list of factors.
struct Machine {
    double unitSeconds;
    std::vector<double> noise;
    size_t next = 0;
    int runs = 0;
    double Run(const TunableTest& test, int32_t count, int32_t k) {
        ++runs;
        double factor = noise[next++ % noise.size()];
        double units = static_cast<double>(test.maxCount > 0 ? count : 1) * k;
        return units * unitSeconds * factor;
    }
};

TEST(Fitting, EveryRunOfTheFittedWorkLastsTheTargetAndTheValuesAreStable) {
    struct Row {
        int testId;
        double unitSeconds;
        double target;
    };
    const Row rows[] = {
        {TestFloatingPoint, 0.0021, 0.5}, // 2 ms: the factor carries it
        {TestCycles, 0.009, 0.05},        //
        {TestCpuComposite, 0.7, 0.5},     // one execution is long enough already
        {TestSieve, 2.2e-6, 2.0},         // the count fills its field, the factor the rest
        {TestSieve, 2e-4, 0.5},           // the count alone
        {TestDhrystone, 9e-8, 0.5},
    };
    // The fitted run may be 10 % faster than the probes were; the probes themselves vary.
    const std::vector<double> quiet = {1.0}, noisy = {1.1, 0.95, 1.05, 0.9};
    for (const Row& row : rows) {
        const TunableTest& test = Tunable(row.testId);
        FittedWork a{}, b{};
        Machine first{row.unitSeconds, quiet}, second{row.unitSeconds, noisy};
        ASSERT_TRUE(FitWork(test, row.target, [&](int32_t c, int32_t k) { return first.Run(test, c, k); }, &a));
        ASSERT_TRUE(FitWork(test, row.target, [&](int32_t c, int32_t k) { return second.Run(test, c, k); }, &b));
        EXPECT_EQ(a.count, b.count) << row.testId << ": two fittings disagree";
        EXPECT_EQ(a.k, b.k) << row.testId << ": two fittings disagree";
        EXPECT_TRUE(InSeries(a.k)) << a.k;
        if (test.maxCount > 0) {
            EXPECT_TRUE(InSeries(a.count)) << a.count;
            EXPECT_LE(a.count, test.maxCount);
            // The factor carries work only once the count is as large as the field shows.
            if (a.k > 1) {
                EXPECT_EQ(a.count, test.testId == TestSieve ? 50000 : 50000000) << row.testId;
            }
        } else {
            EXPECT_EQ(a.count, 0);
        }
        // Ten repetitions of the fitted run, each up to 10 % faster than the model.
        Machine run{row.unitSeconds, {0.9, 1.0, 0.93, 1.2}};
        for (int rep = 0; rep < 10; ++rep) {
            double seconds = run.Run(test, static_cast<int32_t>(a.count), static_cast<int32_t>(a.k));
            EXPECT_GE(seconds, row.target) << row.testId << " repetition " << rep;
        }
        // The probes are short: fitting costs a few times the target, not a doubling's worth of runs.
        EXPECT_LE(first.runs, 30) << row.testId;
    }
}

// Other programs take the processor now and then: every other run of the fitting lasts ten times
// as long. Fitting goes by the fastest of a probe's and a check's timings, so the runs after it,
// on the machine's own speed, still last the target.
TEST(Fitting, RunsSlowedByOtherProgramsDoNotFitTooLittleWork) {
    const struct {
        int testId;
        double unitSeconds, target;
    } rows[] = {{TestFloatingPoint, 0.0021, 0.5}, {TestDhrystone, 9e-8, 0.15}, {TestSieve, 2e-4, 0.5}};
    for (const auto& row : rows) {
        const TunableTest& test = Tunable(row.testId);
        for (size_t phase = 0; phase < 2; ++phase) {
            Machine shared{row.unitSeconds, {10.0, 1.0}, phase};
            FittedWork work{};
            ASSERT_TRUE(FitWork(test, row.target, [&](int32_t c, int32_t k) { return shared.Run(test, c, k); }, &work));
            Machine own{row.unitSeconds, {1.0}};
            EXPECT_GE(own.Run(test, static_cast<int32_t>(work.count), static_cast<int32_t>(work.k)), row.target)
                << row.testId << " phase " << phase << ": count " << work.count << " k " << work.k;
            EXPECT_LE(shared.runs, 40) << row.testId;
        }
    }
}

TEST(Fitting, AFailedOrHaltedRunEndsTheFitting) {
    FittedWork work{};
    int runs = 0;
    EXPECT_FALSE(FitWork(Tunable(TestInteger), 0.5,
                         [&](int32_t, int32_t) { return ++runs < 3 ? 0.001 : -1.0; }, &work));
    EXPECT_EQ(runs, 3);
}

TEST(Fitting, TheSeriesRoundsUp) {
    const struct {
        double value;
        int64_t series;
    } cases[] = {{0.3, 1}, {1, 1}, {1.01, 2}, {2, 2}, {2.5, 5}, {5, 5}, {7, 10}, {10, 10}, {11, 20}, {49999, 50000},
                 {50001, 100000}};
    for (const auto& c : cases)
        EXPECT_EQ(NextSeriesValue(c.value), c.series) << c.value;
}

} // namespace
