// The recorder over the real engine and runner: what a record keeps of an execution that ends,
// the summary block in the pane, and the spool when the store fails.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

#include "results/recorder.h"
#include "results/store.h"
#include "tests/engine/fixture.h"

using namespace kscheck;

namespace {

// Runs real tests of the engine with a recorder attached and then reads the stored run back
// through a second Store, comparing it with the text in the pane. A test starts the recorder,
// queues clock readings, selects engine tests, waits for the run and loads it with LastRun. The
// clock readings are taken in pairs, start and end, so the elapsed times are known in advance.
// Engine options and the recorder are state shared by the whole process, which is why they are
// reset around each test.
class Recording : public testing::Test {
  protected:
    QTemporaryDir dir;
    void SetUp() override {
        ResetEngine();
        ASSERT_TRUE(dir.isValid());
        // The recorder's spool lies below this directory, as kestrelon/spool.db. Setting it before
        // any recording starts keeps the spool of a failing store inside the temporary directory
        // and out of the user's own data.
        setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override {
        // Recording stops before the engine is reset, so that the recorder is no longer attached
        // while the engine's state is cleared. The temporary directory goes later, with the
        // fixture object.
        results::StopRecording();
        ResetEngine();
    }
    void Record(const QString& target, bool box = false) {
        results::RecorderSettings settings;
        settings.target = target;
        settings.errorBox = box;
        QString error;
        // The ASSERT macros return from the function they stand in, so a failure here ends this
        // helper and is reported, but the calling test continues.
        ASSERT_TRUE(results::StartRecording(settings, &error)) << error.toStdString();
    }
    // The last run of a store, read by a connection of the check's own.
    results::Run LastRun(const QString& path) {
        // This function returns a value, which rules out the ASSERT macros, so failures are
        // reported with EXPECT and whatever was loaded is returned. Callers therefore assert the
        // number of records before they index into them.
        results::Store store;
        results::StoreTarget target;
        target.kind = results::StoreTarget::Sqlite;
        target.path = path;
        QString error;
        results::Run run;
        EXPECT_TRUE(store.open(target, &error)) << error.toStdString();
        QString id = store.findRun("last", &error);
        EXPECT_TRUE(store.loadRun(id, &run, &error)) << error.toStdString();
        return run;
    }
};

TEST_F(Recording, EachRepetitionKeepsItsFullTimeParametersAndLineAndTheRunItsStatistics) {
    QString db = dir.filePath("results.db");
    Record(db);
    // Three executions of 0.1, 0.2 and 0.3 s at full resolution; the pane shows two decimals.
    UseFakeClock({0.0, 0.123456789, 1.0, 1.2, 2.0, 2.3});
    TestTable[TestSieve].Number = 5;
    RunOptions.Repeat = 3;
    RunOptions.Selected[TestSieve].store(1);
    ASSERT_TRUE(RunAndWait());
    results::Run run = LastRun(db);
    ASSERT_EQ(run.records.size(), 3u);
    // The expected times are written as subtractions because the checks below are exact: in
    // doubles 1.2 - 1.0 is slightly less than 0.2. A record rebuilt from the pane's two decimals
    // would fail here.
    const double elapsed[] = {0.123456789, 1.2 - 1.0, 2.3 - 2.0};
    std::string pane = PaneText();
    for (int i = 0; i < 3; ++i) {
        const results::Record& r = run.records[i];
        EXPECT_EQ(r.test, "SIEVE") << "row " << i;
        EXPECT_EQ(r.repetition, i + 1) << "row " << i;
        EXPECT_EQ(r.status, "ok") << "row " << i;
        EXPECT_EQ(r.elapsedSeconds, elapsed[i]) << "row " << i;
        EXPECT_EQ(r.value, elapsed[i]) << "row " << i;
        EXPECT_EQ(r.unit, "seconds");
        EXPECT_EQ(r.better, "lower");
        EXPECT_EQ(r.params.value("count").toInt(), 5) << "row " << i;
        EXPECT_NE(pane.find(r.text.toStdString() + "\n"), std::string::npos)
            << "row " << i << ": " << r.text.toStdString();
    }
    // The stored text has something in front of the test's own line, hence endsWith. The rate
    // comes from the unrounded time: 5 / 0.123456789 is 40.50, while 5 / 0.12 would be 41.67.
    EXPECT_TRUE(
        run.records[0].text.endsWith("Sieve: 5 iterations in 0.12 seconds (40.50 iterations per second)"))
        << run.records[0].text.toStdString();
    ASSERT_EQ(run.statistics.size(), 1u);
    const results::Statistic& s = run.statistics[0];
    EXPECT_EQ(s.n, 3);
    EXPECT_EQ(s.median, elapsed[1]);
    EXPECT_EQ(s.min, elapsed[0]);
    EXPECT_EQ(s.max, elapsed[2]);
    EXPECT_FALSE(run.endedUtc.isEmpty());
    EXPECT_FALSE(run.fingerprint().isEmpty());
    EXPECT_EQ(run.settings.value("repeat").toInt(), 3);
    // The summary block closes the run (CV from Python: stdev / mean * 100 = 42.600038...)'s text in the
    // pane, with the spread's warning.
    const std::string block =
        "\nSummary of the repetitions (n, median, minimum, maximum, CV):"
        "\n  Sieve: 3, 0.2, 0.123457, 0.3 seconds, CV 42.60 %"
        "\n  Warning: Sieve varied by 42.60 % between repetitions: the machine may have been busy";
    // Without this check a pane shorter than the block would make the subtraction below wrap
    // around, and substr would throw instead of giving a readable failure. The comparison also
    // demands that nothing follows the block, not even a line end.
    ASSERT_GE(pane.size(), block.size());
    EXPECT_EQ(pane.substr(pane.size() - block.size()), block) << pane;
}

// A repetition factor k runs a test's work k times in one interval: the record keeps the whole
// interval and the figure of one repetition; with k = 1 the pane's line is the test's own, byte
// for byte, and with k > 1 the line says so.
TEST_F(Recording, ARepetitionFactorKeepsTheFigureOfOneRepetitionAndSaysSo) {
    struct Row {
        int id;
        const char* k1;     // the line at k = 1 (the interval is 0.5 s)
        const char* k4;     // the line at k = 4
        // The figure of one repetition at k = 1 and at k = 4. Times are divided by k, 0.5 / 4 =
        // 0.125, while rates and scores grow with it: 1000 Dhrystones in 0.125 s are 8000 per
        // second. The composite's score is 243.5411 divided by the seconds of one repetition.
        double value1, value4;
    };
    const Row rows[] = {
        {TestFloatingPoint, "Floating Point: Time 0.500 seconds",
         "Floating Point: Time 0.1250 seconds per repetition (4 repetitions in 0.500 seconds)", 0.5, 0.125},
        {TestInteger, "Integer: Time = 0.500 seconds",
         "Integer: Time 0.1250 seconds per repetition (4 repetitions in 0.500 seconds)", 0.5, 0.125},
        {TestDataMovement, "Data Movement: Time 0.500 seconds",
         "Data Movement: Time 0.1250 seconds per repetition (4 repetitions in 0.500 seconds)", 0.5, 0.125},
        {TestSieve, "Sieve: 500 iterations in 0.50 seconds (1000.00 iterations per second)",
         "Sieve: 500 iterations in 0.125 seconds x 4 (4000.00 iterations per second)", 0.5, 0.125},
        {TestCycles, "Cycles: Processing rate  300.000 million cycles/second",
         "Cycles: Processing rate  1200.000 million cycles/second (4 repetitions in 0.500 seconds)", 300, 1200},
        {TestDhrystone, "Dhrystone: 2000 Dhrystones per second (1000 iterations in 0.50 seconds)",
         "Dhrystone: 8000 Dhrystones per second (1000 iterations in 0.125 seconds x 4)", 2000, 8000},
        {TestCpuComposite, "Kestrelon CPU: Score = 487.1 ",
         "Kestrelon CPU: Score = 1948.3 (4 repetitions in 0.500 seconds)", 243.5411 / 0.5, 243.5411 / 0.125},
    };
    for (const Row& row : rows) {
        for (int k : {1, 4}) {
            // The reset comes first in each round, because the options set below must survive
            // until the run and the previous round's selection must be gone; otherwise the run
            // would hold more than one record.
            ResetEngine();
            // A database for each pair of test and factor means that the last run found in it can
            // only be the one of this round.
            QString db = dir.filePath(QStringLiteral("k%1-%2.db").arg(row.id).arg(k));
            Record(db);
            TestTable[TestDhrystone].Number = 1000;
            RunTuning.InnerRepetitions[row.id] = k;
            UseFakeClock({0.0, 0.5});
            RunOptions.Selected[row.id].store(1);
            ASSERT_TRUE(RunAndWait(120000)) << row.id;
            results::StopRecording();
            results::Run run = LastRun(db);
            ASSERT_EQ(run.records.size(), 1u) << row.id;
            const results::Record& r = run.records[0];
            const std::string line = k == 1 ? row.k1 : row.k4;
            EXPECT_TRUE(r.text.endsWith(QString::fromStdString(line))) << r.text.toStdString() << " / " << line;
            // The space in front and the line end behind pin the whole line, so an addition at k =
            // 1 would be noticed. The space after 487.1 in the composite's row is part of that
            // line.
            EXPECT_NE(PaneText().find(" " + line + "\n"), std::string::npos) << PaneText();
            // The whole interval is kept whatever k is; only the value is divided. The tolerance
            // for the value below is relative, since the expected figures range from 0.125 to
            // 8000.
            EXPECT_DOUBLE_EQ(r.elapsedSeconds, 0.5) << row.id;
            EXPECT_NEAR(r.value, k == 1 ? row.value1 : row.value4, 1e-9 * (k == 1 ? row.value1 : row.value4))
                << row.id << " k " << k;
            // The factor is stored even when it is 1, both with the record and in the run's
            // settings, where it is found under the test's keyword.
            EXPECT_EQ(r.params.value("inner_repetitions").toInt(), k) << row.id;
            QString keyword = r.test;
            EXPECT_EQ(run.settings.value("inner_repetitions").toObject().value(keyword).toInt(), k) << row.id;
        }
    }
}

// Warm-ups run first, are recorded as such and count in no statistic and no summary line.
TEST_F(Recording, WarmupsComeFirstAreMarkedAndStayOutOfTheSummary) {
    QString db = dir.filePath("results.db");
    Record(db);
    // A slow warm-up of 10 s, then two repetitions of 0.1 and 0.3 s.
    UseFakeClock({0.0, 10.0, 20.0, 20.1, 30.0, 30.3});
    TestTable[TestSieve].Number = 5;
    RunTuning.Warmup.store(1);
    RunOptions.Repeat = 2;
    RunOptions.Selected[TestSieve].store(1);
    ASSERT_TRUE(RunAndWait());
    results::Run run = LastRun(db);
    ASSERT_EQ(run.records.size(), 3u);
    EXPECT_TRUE(run.records[0].warmup);
    EXPECT_EQ(run.records[0].repetition, 1);
    EXPECT_FALSE(run.records[1].warmup);
    // Warm-ups and repetitions are numbered separately, so the first real repetition is 1 again
    // although it is the second record of the run.
    EXPECT_EQ(run.records[1].repetition, 1);
    EXPECT_EQ(run.records[2].repetition, 2);
    EXPECT_EQ(run.settings.value("warmup").toInt(), 1);
    ASSERT_EQ(run.statistics.size(), 1u);
    EXPECT_EQ(run.statistics[0].n, 2);
    EXPECT_NEAR(run.statistics[0].max, 0.3, 1e-9);
    std::string pane = PaneText();
    EXPECT_NE(pane.find("\nWarm-up of Sieve: 1 execution, not in the figures\n"), std::string::npos) << pane;
    EXPECT_LT(pane.find("Warm-up of Sieve"), pane.find("Sieve: 5 iterations in 10.00 seconds")) << pane;
    // With two repetitions the median is the mean of both, (0.1 + 0.3) / 2 = 0.2. The count of 2
    // in the summary line leaves the warm-up out.
    EXPECT_NE(pane.find("\n  Sieve: 2, 0.2, 0.1, 0.3 seconds, CV"), std::string::npos) << pane;
}

TEST_F(Recording, OneRunWithoutRepetitionsHasNoSummaryAndAShortRunIsMarked) {
    QString db = dir.filePath("results.db");
    Record(db);
    // One interval of 0.02 s is below the length at which a time counts as reliable, so the record
    // and its statistic both carry the mark. The statistic is stored even for a single execution;
    // what is missing is the summary in the pane.
    UseFakeClock({0.0, 0.02});
    TestTable[TestSieve].Number = 5;
    RunOptions.Selected[TestSieve].store(1);
    ASSERT_TRUE(RunAndWait());
    results::Run run = LastRun(db);
    ASSERT_EQ(run.records.size(), 1u);
    EXPECT_TRUE(run.records[0].tooShort);
    EXPECT_TRUE(run.statistics[0].tooShort);
    EXPECT_EQ(PaneText().find("Summary"), std::string::npos);
}

TEST_F(Recording, MemoryAccessKeepsItsFourteenWalksAndAHaltIsAHaltedRecordWithoutFigure) {
    QString db = dir.filePath("results.db");
    Record(db);
    std::vector<double> times;
    double total = 0;
    for (int k = 0; k < 14; ++k) {
        times.push_back(10.0 * k);
        times.push_back(10.0 * k + 0.001 * (k + 1));
        // The total is built from the same subtractions in the same order as the clock readings,
        // to come as close as possible to the recorder's sum. It is about 0.105 s, the sum of the
        // walks, and not the 130 s that pass between the first reading and the last.
        total += (10.0 * k + 0.001 * (k + 1)) - 10.0 * k;
    }
    UseFakeClock(times);
    RunOptions.Selected[TestMemoryAccess].store(1);
    ASSERT_TRUE(RunAndWait(120000));
    results::Run run = LastRun(db);
    ASSERT_EQ(run.records.size(), 1u);
    QJsonArray ranges = run.records[0].details.value("ranges").toArray();
    ASSERT_EQ(ranges.size(), 14);
    EXPECT_EQ(ranges[0].toObject().value("bytes").toDouble(), 256);
    // 2097152 is 256 doubled 13 times, which fits fourteen walks with a doubling range.
    EXPECT_EQ(ranges[13].toObject().value("bytes").toDouble(), 2097152);
    EXPECT_EQ(ranges[13].toObject().value("seconds").toDouble(), 130.014 - 130.0);
    EXPECT_DOUBLE_EQ(run.records[0].elapsedSeconds, total);

    // The recorder is not started again: it stays attached across the reset, and the second run
    // goes into the same database, where LastRun finds it as the newest.
    ResetEngine();
    // There is a single reading and a hook that requests the halt, so the test has a start but no
    // completed interval. Value and elapsed time are therefore NaN rather than 0, which would look
    // like a measurement, and no statistic is formed.
    UseFakeClock({0.0}, 0, [] { RunState.HaltRequested.store(1); });
    RunOptions.Selected[TestDhrystone].store(1);
    ASSERT_TRUE(RunAndWait());
    run = LastRun(db);
    ASSERT_EQ(run.records.size(), 1u);
    EXPECT_EQ(run.records[0].status, "halted");
    EXPECT_TRUE(std::isnan(run.records[0].value));
    EXPECT_TRUE(std::isnan(run.records[0].elapsedSeconds));
    EXPECT_TRUE(run.records[0].text.endsWith("Dhrystone: was Halted")) << run.records[0].text.toStdString();
    EXPECT_TRUE(run.statistics.empty());
}

TEST_F(Recording, TheCompositeKeepsItsScoreAndSums) {
    QString db = dir.filePath("results.db");
    Record(db);
    // The score is 243.5411 divided by the elapsed seconds, so 2.435411 s gives exactly 100 within
    // rounding.
    UseFakeClock({0.0, 2.435411});
    RunOptions.Selected[TestCpuComposite].store(1);
    ASSERT_TRUE(RunAndWait(120000));
    results::Run run = LastRun(db);
    ASSERT_EQ(run.records.size(), 1u);
    EXPECT_EQ(run.records[0].test, "CPUSCORE");
    EXPECT_NEAR(run.records[0].value, 100.0, 1e-9);
    EXPECT_EQ(run.records[0].unit, "score");
    QJsonObject sums = run.records[0].details.value("sums").toObject();
    EXPECT_TRUE(sums.contains("integer") && sums.contains("floating_point") &&
                sums.contains("data_movement"));
}

TEST_F(Recording, AStoreThatFailsGivesOneBoxAndTheSpoolTakesTheRun) {
    QString db = dir.filePath("results.db");
    {
        // The inner block closes the file, and so writes it out, before the recorder opens it. The
        // content is not empty because SQLite accepts an empty file as a new database, while 4096
        // bytes without its header give the error text expected below.
        QFile rubbish(db);
        ASSERT_TRUE(rubbish.open(QIODevice::WriteOnly));
        rubbish.write(QByteArray(4096, 'r'));
    }
    // Starting is expected to succeed even though the file is unusable; the failure shows once
    // there is something to store, and the second argument asks for a box then.
    Record(db, true);
    TestTable[TestSieve].Number = 5;
    RunOptions.Repeat = 2;
    RunOptions.Selected[TestSieve].store(1);
    RunOptions.Selected[TestCycles].store(1);
    std::string before = PaneText();
    ASSERT_TRUE(RunAndWait(120000));
    ASSERT_TRUE(ServeUntil([] { return !Boxes().empty(); }, 5000));
    // The condition is never true, so this serves events for the full 200 ms and gives a second
    // box time to appear. Without the wait, the count of one would only show that the first box
    // came first.
    ServeUntil([] { return false; }, 200);
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << "one box for the run";
    EXPECT_NE(boxes[0].find("could not be stored in " + db.toStdString()), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("not a database"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("results push"), std::string::npos) << boxes[0];
    results::Run spooled = LastRun(dir.filePath("kestrelon/spool.db"));
    // Two tests with two repetitions each make four records and two statistics. The full number
    // shows that the spool holds the run from its first record on, not just what came after the
    // failure.
    EXPECT_EQ(spooled.records.size(), 4u);
    EXPECT_EQ(spooled.statistics.size(), 2u);
    EXPECT_NE(PaneText().find("Cycles: Processing rate"), std::string::npos) << "the run went on";
}

} // namespace
