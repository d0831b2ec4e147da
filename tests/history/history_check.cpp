// The History window on the offscreen platform over a store of known runs: the values of its
// charts' series, the comparison table's numbers and verdicts, the filters, Copy and Save
// Picture; and the report's sections and self-containment.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QDateTimeAxis>
#include <QJsonArray>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHorizontalStackedBarSeries>
#include <QImage>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "history/charts.h"
#include "history/report.h"
#include "results/comparison.h"
#include "results/numbers.h"
#include "history/window.h"
#include "results/machine.h"
#include "results/store.h"
#include "tests/history/fixture.h"

using namespace history;
using namespace history_fixture;

namespace {

// Set by HistoryCheck's suite setup and deleted by its teardown, so it is null outside that suite.
// The tests of other suites make a QTemporaryDir of their own.
QTemporaryDir* work = nullptr;
// Path or URL of the store that the HistoryCheck tests share. They just read it; the test that
// adds a run builds a separate store, so the counts of rows and points expected here stay true in
// whatever order the tests run.
QString storePath;

// Makes the parent directories first, so callers can name a deep path at once. ASSERT_TRUE needs a
// function returning void and leaves just this helper: on failure the test is marked failed but
// the caller carries on.
void WriteFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
}

// Gives the x value a chart holds for a time: milliseconds since the epoch, as a floating-point
// number. Values of about 1.8e12 are far below 2^53, so they are exact in a double and the tests
// may compare them with EXPECT_EQ.
qreal Ms(const char* iso) {
    return static_cast<qreal>(
        QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch());
}

// Reads a run through a connection of its own, not the window's. Going through ParseTarget lets
// storePath be a file or a server's URL. The && chain stops at the first step that fails, so error
// is that step's.
bool LoadRun(const char* runId, results::Run* run, QString* error) {
    results::Store store;
    results::StoreTarget target;
    return results::ParseTarget(storePath, &target, error) && store.open(target, error) &&
           store.loadRun(QString::fromLatin1(runId), run, error);
}

// Finds a series by object name and type together and returns the first match, so of several
// "machine" or "cache" series it gives one. The chart keeps ownership. Look the series up again
// after changing a filter or the selection, as the tests below do, rather than keep the old
// pointer.
template <typename T> T* Series(QChartView* view, const QString& name) {
    for (QAbstractSeries* s : view->chart()->series())
        if (s->objectName() == name)
            if (auto* t = qobject_cast<T*>(s))
                return t;
    return nullptr;
}

// The store and the fake system files are made once for the suite, while every test gets a new
// window, so filters and selections do not carry over from one test to the next.
class HistoryCheck : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        work = new QTemporaryDir;
        // This machine: a system whose caches are known (32 KiB data and instruction, 1 MiB, 16 MiB).
        QString cache = work->path() + "/root/sys/devices/system/cpu/cpu0/cache/";
        // Level, type and size of one cache per row, in the words Linux uses under /sys. The row's
        // index becomes the directory's number, index0 to index3. The instruction cache is there
        // so that the memory test can check that it is left out of the picture.
        const char* rows[][3] = {{"1", "Data", "32K"},
                                 {"1", "Instruction", "32K"},
                                 {"2", "Unified", "1024K"},
                                 {"3", "Unified", "16384K"}};
        for (int i = 0; i < 4; ++i) {
            QString dir = cache + QStringLiteral("index%1/").arg(i);
            WriteFile(dir + "level", rows[i][0]);
            WriteFile(dir + "type", rows[i][1]);
            WriteFile(dir + "size", rows[i][2]);
        }
        // Has to come before the stamp is taken, or the stamp would describe the caches of the
        // computer running the tests. It stays set until the suite ends, so the report test's own
        // stamp reads the same files.
        results::SetSystemRoot(work->path() + "/root");
        QJsonObject stamp = results::TakeMachineStamp(results::DisplayFacts(), {});
        // KS_HISTORY_STORE names another (empty) store, such as a private PostgreSQL server.
        storePath = qEnvironmentVariable("KS_HISTORY_STORE", work->path() + "/results.db");
        // The default path applies when the variable is unset; a variable set to an empty string
        // is taken as it is.
        QString error;
        ASSERT_TRUE(WriteStore(storePath, KnownRuns(stamp), &error)) << error.toStdString();
    }
    static void TearDownTestSuite() {
        // The root is global to the process, and the suites that follow take machine stamps too,
        // so it must not go on pointing into the directory deleted on the next line.
        results::SetSystemRoot(QString());
        delete work;
        work = nullptr;
    }

    void SetUp() override {
        window = std::make_unique<HistoryWindow>();
        QString error;
        ASSERT_TRUE(window->open(storePath, &error)) << error.toStdString();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    int rowOf(const char* runId) {
        for (int r = 0; r < window->runsView()->model()->rowCount(); ++r)
            if (window->runIdAt(r) == QLatin1String(runId))
                return r;
        return -1;
    }

    // Goes with the fixture object at the end of each test, hence before the suite's teardown
    // removes the directory holding the store.
    std::unique_ptr<HistoryWindow> window;
};

TEST_F(HistoryCheck, ListsRunsNewestFirstWithTheirStatusAndFilters) {
    QAbstractItemModel* model = window->runsView()->model();
    ASSERT_EQ(model->rowCount(), 5);
    // Ordered by start time, not by machine: B1 started at 12:00 on 2 March, two hours after A2,
    // so it stands between A3 and A2.
    const char* order[] = {kRunA4, kRunA3, kRunB1, kRunA2, kRunA1};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(window->runIdAt(r).toStdString(), order[r]) << "row " << r;
    EXPECT_EQ(model->index(0, 0).data().toString(), "2026-03-04 10:00:00");
    EXPECT_EQ(model->index(0, 1).data().toString(), "a4000000") << "the short run id";
    EXPECT_EQ(model->index(0, 4).data().toString(), "1 error");
    EXPECT_EQ(model->index(1, 4).data().toString(), "ok");
    EXPECT_EQ(model->index(1, 5).data().toString(),
              "Floating Point, Integer, Data Movement, Memory Access, Sieve, Dhrystone")
        << "tests in the program's order, by the window's names";
    EXPECT_EQ(model->index(2, 3).data().toString(), "lab-b");
    EXPECT_EQ(window->testFilter()->itemText(window->testFilter()->findData(QStringLiteral("FLOATINGPOINT"))),
              "Floating Point");

    // Each row sets both filters, so none depends on the row before. "lab-b" with "INTEGER"
    // expects no run, although each of the two alone finds one: the filters are combined, not
    // alternatives. The last row checks that clearing them brings back the full list.
    struct Row {
        const char* machine; // host name shown in the filter, "" for all
        const char* test;    // "" for all
        std::vector<const char*> runs;
    } rows[] = {
        {"lab-b", "", {kRunB1}},
        {"", "INTEGER", {kRunA3}},
        {"", "DHRYSTONE", {kRunA3, kRunB1, kRunA2}},
        {"lab-b", "INTEGER", {}},
        {"", "", {kRunA4, kRunA3, kRunB1, kRunA2, kRunA1}},
    };
    int n = 0;
    for (const Row& row : rows) {
        QComboBox* machines = window->machineFilter();
        // Index 0 is the entry for all machines and stays chosen when the row names none. The
        // match is on the start of the text because the entry may show more than the host name.
        int m = 0;
        if (*row.machine)
            for (int i = 0; i < machines->count(); ++i)
                if (machines->itemText(i).startsWith(QLatin1String(row.machine)))
                    m = i;
        machines->setCurrentIndex(m);
        QComboBox* tests = window->testFilter();
        // The entry's data is the test's key in the store, such as FLOATINGPOINT, while its text
        // is the window's name for it, so the lookup goes by data.
        tests->setCurrentIndex(*row.test ? tests->findData(QString::fromLatin1(row.test)) : 0);
        ASSERT_EQ(model->rowCount(), static_cast<int>(row.runs.size())) << "row " << n;
        for (size_t r = 0; r < row.runs.size(); ++r)
            EXPECT_EQ(window->runIdAt(static_cast<int>(r)).toStdString(), row.runs[r]) << "row " << n;
        ++n;
    }
}

TEST_F(HistoryCheck, TrendShowsThisMachinesMediansAndSpreadAndOtherMachines) {
    window->trendTest()->setCurrentIndex(window->trendTest()->findData(QStringLiteral("SIEVE")));
    QChartView* view = window->trendView();
    auto* median = Series<QLineSeries>(view, "median");
    auto* band = Series<QAreaSeries>(view, "band");
    auto* other = Series<QLineSeries>(view, "machine");
    // Stops the test here if a series is missing, as the pointers are used without a check from
    // now on.
    ASSERT_TRUE(median && band && other);
    // The runs of this machine with figures; the run of errors only has none.
    struct Point {
        const char* time;
        double median, min, max;
    } expected[] = {{"2026-03-01T10:00:00.000Z", 1.14, 1.10, 1.18},
                    {"2026-03-02T10:00:00.000Z", 1.02, 1.00, 1.04},
                    {"2026-03-03T10:00:00.000Z", 0.92, 0.90, 0.94}};
    // Three points from four runs of this machine: A4 holds an error and no figure, so it must
    // give no point rather than a zero. The band must have as many points as the median, or its
    // edges would not line up with it.
    ASSERT_EQ(median->count(), 3);
    ASSERT_EQ(band->upperSeries()->count(), 3);
    ASSERT_EQ(band->lowerSeries()->count(), 3);
    for (int i = 0; i < 3; ++i) {
        // Times are compared exactly and figures within 1e-12, since a median or an extreme read
        // back from the store may differ in its last bits.
        EXPECT_EQ(median->at(i).x(), Ms(expected[i].time)) << "point " << i;
        EXPECT_NEAR(median->at(i).y(), expected[i].median, 1e-12) << "point " << i;
        EXPECT_NEAR(band->lowerSeries()->at(i).y(), expected[i].min, 1e-12) << "point " << i;
        EXPECT_NEAR(band->upperSeries()->at(i).y(), expected[i].max, 1e-12) << "point " << i;
    }
    EXPECT_TRUE(median->name().endsWith(": median"));
    EXPECT_EQ(other->name(), "lab-b");
    ASSERT_EQ(other->count(), 1);
    EXPECT_EQ(other->at(0).x(), Ms("2026-03-02T12:00:00.000Z"));
    EXPECT_NEAR(other->at(0).y(), 0.71, 1e-12);

    // With lab-b chosen, it is the machine of the median and the band.
    QComboBox* machines = window->machineFilter();
    for (int i = 0; i < machines->count(); ++i)
        if (machines->itemText(i).startsWith(QLatin1String("lab-b")))
            machines->setCurrentIndex(i);
    // The choice of machine changes what the chart shows, so both series are fetched anew. Lab-b
    // has one run, hence one point where this machine had three.
    median = Series<QLineSeries>(view, "median");
    band = Series<QAreaSeries>(view, "band");
    ASSERT_TRUE(median && band);
    ASSERT_EQ(median->count(), 1);
    EXPECT_NEAR(median->at(0).y(), 0.71, 1e-12);
    EXPECT_NEAR(band->upperSeries()->at(0).y(), 0.72, 1e-12);

    // All machines again: this machine's series leads once more.
    machines->setCurrentIndex(0);
    median = Series<QLineSeries>(view, "median");
    ASSERT_TRUE(median);
    EXPECT_EQ(median->count(), 3);
}

TEST_F(HistoryCheck, ComparisonOfTwoRunsGivesChangesAndVerdicts) {
    // A3 is named first, yet A2 is the base: the changes below are from A2 to A3.
    window->selectRuns({kRunA3, kRunA2});
    QTableWidget* table = window->comparisonTable();
    // Base A2, new A3: Sieve's time fell and Dhrystone's rate fell, both with every value apart
    // (p of U = 0 for 5 and 5) and by more than the default threshold (the store holds too few
    // earlier runs for an estimate); Data Movement's values overlap; Floating Point has 2
    // repetitions. The change is positive where the new run is better.
    struct Row {
        // A null pointer marks a cell that is not checked. The p of 0.0122 is what the normal
        // approximation with continuity correction gives for U = 0 with 5 and 5 values: (12.5 -
        // 0.5) / sqrt(25 * 11 / 12) = 2.507, taken two-sided. The exact test would give 2 / 252 =
        // 0.0079, so a change of method shows up here.
        const char *test, *change, *verdict, *p, *threshold, *base, *next;
    } expected[] = {
        {"Sieve", "+9.80 %", "better", "0.0122", "\u00b15.00 % (default)", "1.02", "0.92"},
        {"Dhrystone", "-9.80 %", "worse", "0.0122", "\u00b15.00 % (default)", "102", "92"},
        {"Data Movement", "-16.67 %", "no difference", "0.6761", "\u00b15.00 % (default)", "30", "35"},
        {"Floating Point", "-4.76 %", "too few", "-", "\u00b15.00 % (default)", "2.1", "2.2"},
        {"Integer", "-", "not comparable: not in the base run", "-", nullptr, "-", "0.5"},
        {"Memory Access", "-", "not comparable: not in the base run", "-", nullptr, "-", nullptr},
    };
    ASSERT_EQ(table->rowCount(), 6);
    for (int r = 0; r < 6; ++r) {
        const Row& e = expected[r];
        const char* cells[] = {e.test, e.change, e.verdict, e.p, e.threshold, e.base, e.next};
        for (int c = 0; c < 7; ++c) {
            if (cells[c]) {
                EXPECT_EQ(table->item(r, c)->text().toStdString(), cells[c]) << "row " << r << " column " << c;
            }
        }
    }
    EXPECT_EQ(table->item(0, 7)->text(), "seconds");
    // The counts add up to the table's six rows: 1 + 1 + 1 + 2 + 1. Tests that cannot be compared
    // are counted here though they get no bar.
    EXPECT_TRUE(window->findChild<QLabel*>("comparisonRuns")->text().contains(
        "1 better, 1 worse, 1 no difference, 2 not comparable, 1 too few"));

    // There is one bar set per verdict, which gives each verdict its own colour and legend entry.
    // Every set has a value for every category, zero where the test has another verdict, so
    // stacking them leaves one visible bar per test.
    auto* bars = Series<QHorizontalStackedBarSeries>(window->comparisonView(), "changes");
    ASSERT_TRUE(bars);
    QBarCategoryAxis* axis = nullptr;
    for (QAbstractAxis* a : bars->attachedAxes())
        if (auto* c = qobject_cast<QBarCategoryAxis*>(a))
            axis = c;
    ASSERT_TRUE(axis);
    // From the bottom: the first test is drawn at the top; tests not in both runs have no bar.
    EXPECT_EQ(axis->categories(), (QStringList{"Floating Point", "Data Movement", "Dhrystone", "Sieve"}));
    // Better is to the right: a shorter time and a higher rate are positive.
    struct Bar {
        // The category counts from the bottom, so Sieve, first in the table, is 3. The values are
        // worked out unrounded: Sieve took 1.02 s and then 0.92 s, so 100 * 0.10 / 1.02 = 9.8039,
        // which the table shows as +9.80 %.
        const char* set;
        int category;
        double value;
    } drawn[] = {{"better", 3, 100.0 * 0.10 / 1.02},
                 {"worse", 2, -100.0 * 10 / 102},
                 {"no difference", 1, -100.0 * 5 / 30},
                 {"too few", 0, -100.0 * 0.1 / 2.1}};
    ASSERT_EQ(bars->count(), 4);
    for (QBarSet* set : bars->barSets()) {
        ASSERT_EQ(set->count(), 4);
        for (int c = 0; c < 4; ++c) {
            // Stays zero unless this set is the verdict of this category's test, so a bar drawn
            // under a second verdict fails as surely as a wrong length.
            double want = 0;
            for (const Bar& b : drawn)
                if (set->label() == QLatin1String(b.set) && c == b.category)
                    want = b.value;
            EXPECT_NEAR(set->at(c), want, 1e-9) << set->label().toStdString() << " category " << c;
        }
    }

    // One run chosen: nothing to compare.
    window->selectRuns({kRunA3});
    EXPECT_EQ(table->rowCount(), 0);
    // The single = is meant: it fetches the series again after the selection has changed, and the
    // loop below checks that one. The sets are still there but hold no values.
    EXPECT_TRUE(bars = Series<QHorizontalStackedBarSeries>(window->comparisonView(), "changes"));
    for (QBarSet* set : bars->barSets())
        EXPECT_EQ(set->count(), 0);
}

// The change of each test has one sign and one value in the table, the bar, Copy, the report
// and the comparison's JSON: positive where the new run is better.
TEST_F(HistoryCheck, TheChangeHasOneSignEverywhere) {
    // The same pair of runs is taken along five paths: the window's table and chart, its copied
    // text, and the report and JSON made from runs loaded separately.
    window->selectRuns({kRunA3, kRunA2});
    results::Run base, next;
    QString error;
    ASSERT_TRUE(LoadRun(kRunA2, &base, &error) && LoadRun(kRunA3, &next, &error)) << error.toStdString();
    QJsonArray tests = results::ComparisonJson(results::CompareRuns(base, next)).value("tests").toArray();
    QString html = QString::fromUtf8(ReportHtml(next, &base));
    // Emptied first, so that text left by an earlier copy cannot satisfy the checks below.
    QApplication::clipboard()->clear();
    QTest::mouseClick(window->findChild<QPushButton*>("comparisonCopy"), Qt::LeftButton);
    QString copied = QApplication::clipboard()->text();
    auto* bars = Series<QHorizontalStackedBarSeries>(window->comparisonView(), "changes");
    ASSERT_TRUE(bars);
    struct Row {
        const char *test, *name;
        double change; // percent, better positive
    } rows[] = {{"SIEVE", "Sieve", 100.0 * 0.10 / 1.02},
                {"DHRYSTONE", "Dhrystone", -100.0 * 10 / 102},
                {"DATAMOVEMENT", "Data Movement", -100.0 * 5 / 30}};
    QTableWidget* table = window->comparisonTable();
    for (const Row& row : rows) {
        QString text = PercentText(row.change); // "+9.80 %"
        // Finds the row by the test's name, so the check does not depend on the table's order. The
        // assertion after it keeps a missing name from reading past the last row.
        int r = 0;
        while (r < table->rowCount() && table->item(r, 0)->text() != QLatin1String(row.name))
            ++r;
        ASSERT_LT(r, table->rowCount()) << row.name;
        EXPECT_EQ(table->item(r, 1)->text(), text) << row.name << ": the table";
        // Sums the drawn values that equal the expected change, sign included. Sieve and Dhrystone
        // both change by 9.8039 %, in opposite directions, so a flipped sign matches nothing and
        // leaves 0, while a bar drawn in two sets would give twice the change.
        double bar = 0;
        for (QBarSet* set : bars->barSets())
            for (int i = 0; i < set->count(); ++i)
                bar += set->at(i) != 0 && std::fabs(set->at(i) - row.change) < 1e-9 ? set->at(i) : 0;
        EXPECT_NEAR(bar, row.change, 1e-9) << row.name << ": the bar";
        QString figure = QString::fromStdString(results::FixedNumber(row.change, 2));
        bool barCopied = false;
        for (const QString& line : copied.split('\n')) {
            QStringList cells = line.split('\t');
            // The copy holds the chart's figures and the table. A line of five cells is the
            // chart's: the test's name and one column per verdict, with the change as a bare
            // number such as 9.80. The table's lines have eight cells and write +9.80 %, so they
            // cannot be mistaken for it.
            barCopied = barCopied || (cells.size() == 5 && cells[0] == QLatin1String(row.name) && cells.contains(figure));
        }
        EXPECT_TRUE(barCopied) << row.name << ": the copied bar\n" << copied.toStdString();
        EXPECT_TRUE(copied.contains(QStringLiteral("%1\t%2\t").arg(row.name, text))) << row.name << ": the copied table";
        EXPECT_TRUE(html.contains(QStringLiteral("<td>%1</td>").arg(row.name)) &&
                    html.contains(QStringLiteral("<td class=\"n\">%1</td>").arg(text)))
            << row.name << ": the report";
        // Without this flag a test absent from the JSON would pass, since the comparison inside
        // the loop would not run at all.
        bool found = false;
        for (const QJsonValue& v : tests)
            if (v.toObject().value("test") == QLatin1String(row.test)) {
                found = true;
                EXPECT_NEAR(v.toObject().value("change_percent").toDouble(), row.change, 1e-9) << row.test;
            }
        EXPECT_TRUE(found) << row.test << ": the JSON";
    }
}

// The trend's time axis: its ticks at round times a step apart that its title names, whatever
// the runs' times; the figures' axis labelled by thousands without spurious decimals.
TEST(HistoryTrend, TicksAreWhereTheirLabelsSay) {
    // The cases go from seconds to days. A single run has no span, yet must still get an axis with
    // a step. Two hours across midnight need the date in their labels, while five hours within one
    // day do not.
    struct Row {
        std::vector<const char*> times;
        const char* every;
        const char* format;
    } rows[] = {
        {{"2026-12-25T12:49:03.120Z", "2026-12-25T12:50:34.900Z", "2026-12-25T12:52:05.000Z"}, "30 s", "HH:mm:ss"},
        {{"2026-12-25T12:49:03.120Z"}, "2 s", "HH:mm:ss"},
        {{"2026-12-25T08:00:00.000Z", "2026-12-25T13:10:00.000Z"}, "1 h", "HH:mm"},
        {{"2026-12-24T23:00:00.000Z", "2026-12-25T01:10:00.000Z"}, "30 min", "MM-dd HH:mm"},
        {{"2026-03-01T10:00:00.000Z", "2026-03-04T10:00:00.000Z"}, "12 h", "MM-dd HH:mm"},
        {{"2026-03-01T10:00:00.000Z", "2026-03-09T10:00:00.000Z"}, "2 days", "yyyy-MM-dd"},
    };
    for (const Row& row : rows) {
        Trend trend;
        trend.test = "DHRYSTONE";
        trend.unit = "Dhrystones per second";
        trend.better = "higher";
        TrendSeries series;
        // Each later point is 400,000 higher, with an uneven spread of 500,000 below and 700,000
        // above. Figures in the tens of millions make the axis need two thousands separators.
        double value = 49'000'000;
        for (const char* time : row.times) {
            TrendPoint p;
            p.msSinceEpoch = QDateTime::fromString(QString::fromLatin1(time), Qt::ISODateWithMs).toMSecsSinceEpoch();
            p.median = value;
            p.min = value - 500'000;
            p.max = value + 700'000;
            value += 400'000;
            series.points.push_back(p);
        }
        trend.machines.push_back(series);
        // The chart is not put into a view, so the test owns it and has to delete it.
        std::unique_ptr<QChart> chart(TrendChart(trend));
        EXPECT_EQ(chart->title(), "Dhrystone over time");
        QDateTimeAxis* x = nullptr;
        QCategoryAxis* y = nullptr;
        for (QAbstractAxis* axis : chart->axes()) {
            // The loop tells the axes apart by type, not by position. The figures' axis is a
            // category axis because its labels are texts set by the chart, which is what lets them
            // have thousands separators.
            if (auto* d = qobject_cast<QDateTimeAxis*>(axis))
                x = d;
            if (auto* c = qobject_cast<QCategoryAxis*>(axis))
                y = c;
        }
        ASSERT_TRUE(x && y);
        EXPECT_TRUE(x->titleText().endsWith(QStringLiteral("ticks every %1").arg(row.every)))
            << row.every << ": " << x->titleText().toStdString();
        EXPECT_EQ(x->format().toStdString(), row.format) << row.every;
        qint64 first = x->min().toMSecsSinceEpoch(), last = x->max().toMSecsSinceEpoch();
        ASSERT_GT(x->tickCount(), 1);
        // QDateTimeAxis spreads its ticks evenly from minimum to maximum, so they fall on round
        // times only if the first one does and the span is a whole number of steps. For the first
        // row, an axis from 12:49:00 to 12:52:30 would have 8 ticks, 210 / 7 = 30 s apart. The
        // assertion above rules out a division by zero.
        qint64 step = (last - first) / (x->tickCount() - 1);
        EXPECT_EQ((last - first) % (x->tickCount() - 1), 0) << "evenly spaced";
        EXPECT_EQ(first % step, 0) << row.every << ": the first tick on a round time";
        EXPECT_LE(first, QDateTime::fromString(QString::fromLatin1(row.times.front()), Qt::ISODateWithMs).toMSecsSinceEpoch());
        EXPECT_GE(last, QDateTime::fromString(QString::fromLatin1(row.times.back()), Qt::ISODateWithMs).toMSecsSinceEpoch());
        QStringList labels = y->categoriesLabels();
        ASSERT_GE(labels.size(), 3);
        for (const QString& label : labels)
            EXPECT_TRUE(QRegularExpression("^\\d{1,3}(,\\d{3})*$").match(label).hasMatch()) << label.toStdString();
    }
}

TEST_F(HistoryCheck, MemoryPictureHasTheWalkTimesAndTheCacheSizes) {
    // The newest run has no Memory Access: the picture is of the newest run that has.
    window->selectRuns({kRunA4});
    auto* walk = Series<QLineSeries>(window->memoryView(), "walk");
    ASSERT_TRUE(walk);
    ASSERT_EQ(walk->count(), 14);
    for (int i = 0; i < 14; ++i) {
        // The ranges double from 0.25 KiB: the first point is 256 bytes and the last, with i = 13,
        // is 0.25 * 8192 = 2048 KiB. Powers of two are exact, so no tolerance is needed for x.
        EXPECT_DOUBLE_EQ(walk->at(i).x(), 0.25 * std::pow(2.0, i)) << "range " << i << " in KiB";
        EXPECT_NEAR(walk->at(i).y(), KnownNanosecondsPerStep(i), 1e-9) << "range " << i;
    }
    EXPECT_TRUE(window->memoryView()->chart()->title().contains("a3000000"));
    struct Line {
        const char* name;
        double kib;
    } caches[] = {{"L1 data 32 KiB", 32}, {"L2 1 MiB", 1024}, {"L3 16 MiB", 16384}};
    // Collected by hand because Series returns the first match, and here the number of lines and
    // their order matter as well.
    std::vector<QLineSeries*> lines;
    for (QAbstractSeries* s : window->memoryView()->chart()->series())
        if (s->objectName() == "cache")
            lines.push_back(qobject_cast<QLineSeries*>(s));
    ASSERT_EQ(lines.size(), 3u) << "the instruction cache is not drawn";
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i]->name().toStdString(), caches[i].name);
        ASSERT_EQ(lines[i]->count(), 2);
        EXPECT_EQ(lines[i]->at(0).x(), caches[i].kib);
        EXPECT_EQ(lines[i]->at(1).x(), caches[i].kib) << "a vertical line";
        EXPECT_LT(lines[i]->at(0).y(), lines[i]->at(1).y());
    }
    // The x axis reaches the largest cache.
    for (QAbstractAxis* a : walk->attachedAxes()) {
        if (auto* log = qobject_cast<QLogValueAxis*>(a)) {
            // The walk ends at 2048 KiB, so an axis fitted to its points alone would leave the L3
            // line at 16384 KiB outside the picture.
            EXPECT_GE(log->max(), 16384.0);
        }
    }
}

// Answer the next file dialog with path.
void AnswerFileDialog(const QString& path) {
    // Call this before the click that opens the dialog. The click does not return until the dialog
    // closes, so the answer has to come from a timer that fires inside the dialog's own event
    // loop. If the dialog is not up yet, the function schedules itself again.
    QTimer::singleShot(0, [path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            AnswerFileDialog(path);
            return;
        }
        dialog->selectFile(path);
        // Called by name because accept is protected in QFileDialog, and queued so that the dialog
        // closes after this callback has returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
}

TEST_F(HistoryCheck, CopyAndSavePictureOfEveryChart) {
    // Both this and the next line are needed before the loop: the pair of runs fills the
    // comparison, A3 supplies the memory picture, and the trend has to show Sieve for the texts
    // expected below.
    window->selectRuns({kRunA3, kRunA2});
    window->trendTest()->setCurrentIndex(window->trendTest()->findData(QStringLiteral("SIEVE")));
    struct Row {
        const char* chart;
        std::vector<const char*> copied; // texts the copied figures contain
    } rows[] = {
        {"trend", {"Sieve over time", "2026-03-01T10:00:00.000Z\t1.14", "lab-b", "1.1\t1.18"}},
        {"comparison",
         {"Sieve\t9.80", "worse",
          "Data Movement\t-16.67 %\tno difference\t0.6761\t\u00b15.00 % (default)\t30\t35\tseconds"}},
        {"memory", {"L2 1 MiB", "1024\t", "\n0.25\t1", "\n2048\t7."}},
    };
    for (const Row& row : rows) {
        QString name = QString::fromLatin1(row.chart);
        QApplication::clipboard()->clear();
        auto* copy = window->findChild<QPushButton*>(name + "Copy");
        ASSERT_TRUE(copy) << row.chart;
        QTest::mouseClick(copy, Qt::LeftButton);
        QString text = QApplication::clipboard()->text();
        for (const char* part : row.copied)
            EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << row.chart << ": " << part << "\n"
                                                                  << text.toStdString();
        for (const char* ending : {".png", ".svg"}) {
            QString path = work->path() + "/" + name + ending;
            // With the old file gone, the check for existence proves that this click wrote it, and
            // the dialog has no reason to ask about overwriting.
            QFile::remove(path);
            AnswerFileDialog(path);
            QTest::mouseClick(window->findChild<QPushButton*>(name + "Save"), Qt::LeftButton);
            ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
            // The file's ending is the one thing that differs between the two saves, so it alone
            // must select the format.
            if (QString(ending) == ".png") {
                QImage image(path);
                EXPECT_FALSE(image.isNull()) << row.chart;
                EXPECT_GE(image.width(), 300) << row.chart;
                // Not blank: some pixels are far from the background.
                int dark = 0;
                // Looks at every third pixel in both directions, about one in nine, which is quick
                // and still meets plenty of text and lines.
                for (int y = 0; y < image.height(); y += 3)
                    for (int x = 0; x < image.width(); x += 3)
                        dark += qGray(image.pixel(x, y)) < 128;
                EXPECT_GT(dark, 50) << row.chart;
            } else {
                QSvgRenderer svg(path);
                EXPECT_TRUE(svg.isValid()) << row.chart;
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                // Labels must be written as text elements, not as outlines, so that they can be
                // searched and selected in the saved picture.
                EXPECT_TRUE(file.readAll().contains("<text")) << row.chart << ": text stays text";
            }
        }
    }
}

TEST_F(HistoryCheck, ReportOfTheChosenRunsIsSelfContained) {
    window->selectRuns({kRunA3, kRunA2});
    QString path = work->path() + "/report.html";
    QString error;
    ASSERT_TRUE(window->writeReport(path, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString html = QString::fromUtf8(file.readAll());
    for (const char* section : kReportSections)
        EXPECT_TRUE(html.contains(QStringLiteral("<h2>%1</h2>").arg(section))) << section;
    EXPECT_EQ(html.count("<svg"), 2) << "the comparison and the memory picture";
    for (const char* outside : {"<script", "http:", "https:", "file:", "src=", "@import", "<link", "<iframe"})
        EXPECT_FALSE(html.contains(QString::fromLatin1(outside), Qt::CaseInsensitive)) << outside;
    // The lookahead lets url(#name) pass, which refers to something inside the same document, and
    // catches any other target.
    EXPECT_FALSE(html.contains(QRegularExpression("url\\((?!#)"))) << "only references inside the file";
    EXPECT_TRUE(html.contains("Baseline: a2000000, started 2026-03-02 10:00:00 UTC"));
    EXPECT_TRUE(html.contains(">better<"));
    EXPECT_TRUE(html.contains("L3 16 MiB"));

    // Warm-ups are in the table of every record, marked.
    results::Run warmed = MakeRun(results::TakeMachineStamp(results::DisplayFacts(), {}), kRunA1,
                                  "2026-03-01T10:00:00.000Z", {{"SIEVE", {}, {}, {3.0, 1.1}}});
    // Two Sieve values give two records, and just the first is marked. The count of one further
    // down shows that the mark does not spread to the second.
    warmed.records[0].warmup = true;
    QString warmHtml = QString::fromUtf8(ReportHtml(warmed, nullptr));
    EXPECT_TRUE(warmHtml.contains("<tr class=\"warmup\"><td>Sieve</td><td class=\"n\">1</td><td>ok, warm-up</td>"))
        << warmHtml.toStdString();
    EXPECT_EQ(warmHtml.count("warm-up</td>"), 1);

    // Without a baseline the comparison says so; a report that cannot be written leaves nothing.
    window->selectRuns({kRunA1});
    ASSERT_TRUE(window->writeReport(path, &error)) << error.toStdString();
    // The QFile is still open from the first reading, and an open QFile cannot be opened again.
    // Closing it and opening it anew reads the report that has just replaced the old one.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    html = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(html.contains("No baseline was given"));
    EXPECT_TRUE(html.contains("This run has no Memory Access figures"));
    QString blocked = work->path() + "/no-such-directory/report.html";
    EXPECT_FALSE(window->writeReport(blocked, &error));
    EXPECT_TRUE(error.contains("cannot write")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(blocked));
}

// Adds a run, so it works on its own store and leaves the shared one of HistoryCheck as the other
// tests expect it.
TEST(HistoryRefresh, ShowsRunsRecordedSinceAndKeepsTheChoices) {
    QTemporaryDir dir;
    QString store = dir.path() + "/results.db", error;
    QJsonObject stamp = results::TakeMachineStamp(results::DisplayFacts(), {});
    ASSERT_TRUE(WriteStore(store, KnownRuns(stamp), &error)) << error.toStdString();
    HistoryWindow window;
    ASSERT_TRUE(window.open(store, &error)) << error.toStdString();
    window.show();
    // Waits for the window to be active, not merely exposed, because the test presses a key and
    // Qt's shortcuts work in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.testFilter()->setCurrentIndex(window.testFilter()->findData(QStringLiteral("SIEVE")));
    window.trendTest()->setCurrentIndex(window.trendTest()->findData(QStringLiteral("SIEVE")));
    ASSERT_EQ(window.runsView()->model()->rowCount(), 5);

    // Another program records a run of a new test.
    {
        // The block ends the writer's life before the refresh, so the window has to find the new
        // run in the store itself and not through this connection.
        results::Store writer;
        results::StoreTarget target;
        target.kind = results::StoreTarget::Sqlite;
        target.path = store;
        ASSERT_TRUE(writer.open(target, &error)) << error.toStdString();
        ASSERT_TRUE(
            writer.writeRun(MakeRun(stamp, "c1000000-0000-4000-8000-000000000001", "2026-03-05T10:00:00.000Z",
                                    {{"SIEVE", {}, {}, {0.8}}, {"HANOI", {}, {}, {2.5}}}),
                            &error))
            << error.toStdString();
    }
    QTest::keyClick(&window, Qt::Key_F5);
    // The new run has a Sieve record, so it passes the filter that is still set and makes six
    // rows. It is the newest, hence row 0 in the list but the last point, index 3, in the trend,
    // which runs from old to new.
    EXPECT_EQ(window.runsView()->model()->rowCount(), 6);
    EXPECT_EQ(window.runIdAt(0), "c1000000-0000-4000-8000-000000000001");
    EXPECT_EQ(window.testFilter()->currentData().toString(), "SIEVE");
    EXPECT_EQ(window.trendTest()->currentData().toString(), "SIEVE");
    EXPECT_GE(window.trendTest()->findData(QStringLiteral("HANOI")), 0) << "the new test is offered";
    auto* median = Series<QLineSeries>(window.trendView(), "median");
    ASSERT_TRUE(median);
    EXPECT_EQ(median->count(), 4);
    EXPECT_NEAR(median->at(3).y(), 0.8, 1e-12);
}

TEST(HistoryOpen, BadStoresSayWhatIsWrong) {
    QTemporaryDir dir;
    QString rubbish = dir.path() + "/rubbish.db";
    // A file that exists and can be read but lacks SQLite's header, which is a different failure
    // from a missing file.
    WriteFile(rubbish, QByteArray(4096, 'x'));
    struct Row {
        // The third target is a well-formed URL whose host is a directory. PostgreSQL clients take
        // that as the place of a local socket, and with no server there the connection fails
        // without touching the network.
        QString target;
        const char* says;
    } rows[] = {
        {"off", "off"},
        {rubbish, "cannot open the store"},
        {"postgresql://bench:secret@/kestrelon?host=" + dir.path(), "cannot open the store"},
    };
    int n = 0;
    for (const Row& row : rows) {
        HistoryWindow window;
        QString error;
        EXPECT_FALSE(window.open(row.target, &error)) << "row " << n;
        EXPECT_TRUE(error.contains(QString::fromLatin1(row.says)))
            << "row " << n << ": " << error.toStdString();
        // The window shows its status to the user, so a failed connection must not put the
        // password from the URL on the screen.
        EXPECT_FALSE(window.findChild<QLabel*>("status")->text().contains("secret")) << "row " << n;
        ++n;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, since that is when Qt picks its platform
    // plugin; later it would have no effect. This lets the tests run where there is no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives until main returns, so it outlasts the windows that the tests create and destroy
    // within RUN_ALL_TESTS.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
