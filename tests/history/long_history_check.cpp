// A long history: the window's run list read a page at a time in the order "last" takes, runs
// sharing a start split across pages; the trend read from the newest runs only and thinned with
// the newest and the chosen runs kept as points of their own.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>

#include "history/source.h"
#include "history/window.h"
#include "results/machine.h"
#include "tests/history/fixture.h"

using namespace history;
using namespace history_fixture;

namespace {

// Two pages and a few runs more, on two machines; every three runs share a start, so the first
// page ends inside such a three.
constexpr int kLongRuns = 2 * kRunsPage + 5;

// The tests share one store, written once for the suite; each opens it for itself and only asks it
// for lists and trends. The counts and orders they expect follow from the loop in SetUpTestSuite,
// so a change to the loop changes them too.
class LongHistory : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        path = dir->filePath("long.db");
        QJsonObject here = results::TakeMachineStamp(results::DisplayFacts(), {});
        QJsonObject lab = OtherMachine(here, "lab-long");
        QDateTime start = QDateTime::fromString("2026-01-01T00:00:00.000Z", Qt::ISODateWithMs);
        std::vector<results::Run> runs;
        for (int i = 0; i < kLongRuns; ++i) {
            // The run's number becomes eight hex digits with leading zeros, so ids compare as text
            // in the order the runs were made: i = 9 gives 0000000a and i = 15 gives 00000010. The
            // tests need this where the id decides between equal starts.
            QString id = QStringLiteral("%1-0000-4000-8000-000000000000").arg(i + 1, 8, 16, QLatin1Char('0'));
            // Integer division puts runs 0, 1 and 2 at 00:00 and runs 3, 4 and 5 at 01:00. The
            // text is UTC and of fixed width, so comparing two starts as text compares the times.
            QString started = start.addSecs(static_cast<qint64>(i / 3) * 3600).toString(Qt::ISODateWithMs);
            double sieve = 1.0 + 0.001 * i;
            // Machines change with every run but starts with every third, so a shared start mixes
            // both: runs 0 and 2 are from here and 1 from the lab, then 3 and 5 from the lab. One
            // machine's list therefore has ties as well.
            runs.push_back(MakeRun(i % 2 ? lab : here, id, started, {{"SIEVE", {}, {}, {sieve, sieve * 1.01}}}));
        }
        QString error;
        ASSERT_TRUE(WriteStore(path, runs, &error)) << error.toStdString();
    }
    static void TearDownTestSuite() { delete dir; }

    // The model counts only the rows it has loaded, so all pages are fetched before the ids are
    // read. Called again after the machine filter changes, it reads the new list the same way.
    static QStringList Listed(HistoryWindow& window) {
        QAbstractItemModel* model = window.runsView()->model();
        while (model->canFetchMore(QModelIndex()))
            model->fetchMore(QModelIndex());
        QStringList ids;
        for (int r = 0; r < model->rowCount(); ++r)
            ids << window.runIdAt(r);
        return ids;
    }

    static QTemporaryDir* dir;
    static QString path;
};
QTemporaryDir* LongHistory::dir = nullptr;
QString LongHistory::path;

// Source::runs gives the whole list in one call and is the measure for the window's pages. A page
// that continued by start time alone would skip or repeat runs sharing the start at its edge, and
// the comparison shows either.
TEST_F(LongHistory, TheListReadsAPageAtATimeNewestFirstAsLastDoes) {
    Source source;
    QString error;
    ASSERT_TRUE(source.open(path, &error)) << error.toStdString();
    QStringList whole;
    for (const RunItem& item : source.runs(QString(), QString(), &error))
        whole << item.runId;
    ASSERT_EQ(whole.size(), kLongRuns);
    EXPECT_EQ(whole.first(), source.findRun("last", &error));

    HistoryWindow window;
    ASSERT_TRUE(window.open(path, &error)) << error.toStdString();
    EXPECT_EQ(window.runsView()->model()->rowCount(), kRunsPage) << "the first screen reads one page";
    QStringList listed = Listed(window);
    EXPECT_EQ(listed, whole) << "every run once, in the same order, across the pages";
    // Two equal lists could both hold a run twice; the set shows that neither does.
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), kLongRuns);

    // One machine's runs: its half, still page by page.
    QComboBox* machines = window.machineFilter();
    int lab = -1;
    for (int i = 0; i < machines->count(); ++i)
        if (machines->itemText(i).startsWith("lab-long"))
            lab = i;
    // The index stays -1 if no entry matches, and selecting -1 would clear the box instead of
    // choosing a machine.
    ASSERT_GE(lab, 0);
    machines->setCurrentIndex(lab);
    QStringList labRuns = Listed(window);
    QStringList expected;
    for (const RunItem& item : source.runs(machines->currentData().toString(), QString(), &error))
        expected << item.runId;
    // The lab has the odd indexes of an odd total, so the smaller half: with a page of p runs, (2p
    // + 5) / 2 = p + 2. That is two more than a page, so this list needs a second fetch too.
    EXPECT_EQ(expected.size(), kLongRuns / 2);
    EXPECT_EQ(labRuns, expected);
}

TEST_F(LongHistory, TheTrendReadsTheNewestRunsOnly) {
    Source source;
    QString error;
    ASSERT_TRUE(source.open(path, &error)) << error.toStdString();
    // Joins the series machine after machine, so the result is in time order only within each
    // machine; that is why the whole trend is sorted below.
    auto points = [](const Trend& trend) {
        std::vector<TrendPoint> all;
        for (const TrendSeries& s : trend.machines)
            all.insert(all.end(), s.points.begin(), s.points.end());
        return all;
    };
    Trend whole = source.trend("SIEVE", QString(), &error);
    // The limit counts runs of both machines together: the two series share the 100 points.
    Trend newest = source.trend("SIEVE", QString(), &error, 100);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    std::vector<TrendPoint> all = points(whole), part = points(newest);
    ASSERT_EQ(all.size(), static_cast<size_t>(kLongRuns));
    EXPECT_EQ(whole.newestRuns, 0);
    ASSERT_EQ(part.size(), 100u);
    EXPECT_EQ(newest.newestRuns, 100);
    // The newest 100 of the whole trend, each series still oldest first.
    std::sort(all.begin(), all.end(), [](const TrendPoint& a, const TrendPoint& b) {
        // Later start first, then higher id, as in the run list. Without the id, a cut inside a
        // shared start could pick other runs than the source does.
        return a.startedUtc != b.startedUtc ? a.startedUtc > b.startedUtc : a.runId > b.runId;
    });
    QSet<QString> wanted;
    for (size_t i = 0; i < 100; ++i)
        wanted << all[i].runId;
    for (const TrendSeries& s : newest.machines) {
        for (size_t i = 0; i < s.points.size(); ++i) {
            EXPECT_TRUE(wanted.contains(s.points[i].runId)) << s.points[i].runId.toStdString();
            if (i > 0) {
                EXPECT_LE(s.points[i - 1].startedUtc, s.points[i].startedUtc);
            }
        }
    }
    // Asking for more runs than there are reads them all, and says so.
    EXPECT_EQ(source.trend("SIEVE", QString(), &error, kLongRuns + 1).newestRuns, 0);
}

TEST_F(LongHistory, ThinningKeepsTheNewestTheChosenAndEveryRunsRange) {
    Source source;
    QString error;
    ASSERT_TRUE(source.open(path, &error)) << error.toStdString();
    Trend trend = source.trend("SIEVE", QString(), &error);
    ASSERT_EQ(trend.machines.size(), 2u);
    const TrendSeries& first = trend.machines[0];
    // A run a third of the way along is far from the newest, so it is kept for being chosen and
    // not for its place at the end.
    QString chosen = first.points[first.points.size() / 3].runId;
    Trend thinned = trend;
    constexpr int kLimit = 20;
    ThinTrend(&thinned, kLimit, {chosen});
    for (size_t m = 0; m < trend.machines.size(); ++m) {
        const std::vector<TrendPoint>& before = trend.machines[m].points;
        const std::vector<TrendPoint>& after = thinned.machines[m].points;
        // The two extra points leave room for the newest and the chosen run beside the merged
        // ones. The lower bound catches thinning that merges far more than the limit asks.
        EXPECT_LE(after.size(), static_cast<size_t>(kLimit + 2)) << "machine " << m;
        EXPECT_GT(after.size(), static_cast<size_t>(kLimit / 2)) << "machine " << m;
        EXPECT_EQ(after.back().runId, before.back().runId) << "the newest run is a point of its own";
        EXPECT_EQ(after.back().runs, 1);
        int runs = 0, n = 0;
        double low = after[0].min, high = after[0].max;
        for (size_t i = 0; i < after.size(); ++i) {
            runs += after[i].runs;
            n += after[i].n;
            low = std::min(low, after[i].min);
            high = std::max(high, after[i].max);
            // A merged point stands for several runs and has no id; a point of one run keeps its
            // id.
            EXPECT_EQ(after[i].runId.isEmpty(), after[i].runs > 1) << i;
            if (i > 0) {
                EXPECT_LE(after[i - 1].msSinceEpoch, after[i].msSinceEpoch) << i;
            }
            EXPECT_LE(after[i].min, after[i].median);
            EXPECT_LE(after[i].median, after[i].max);
        }
        int nBefore = 0;
        double lowBefore = before[0].min, highBefore = before[0].max;
        for (const TrendPoint& p : before) {
            nBefore += p.n;
            lowBefore = std::min(lowBefore, p.min);
            highBefore = std::max(highBefore, p.max);
        }
        // Together with n and the extremes below, this shows that merging loses nothing: a run
        // dropped or counted twice would change a sum, and a lost peak would narrow the range.
        EXPECT_EQ(runs, static_cast<int>(before.size())) << "every run is in one point";
        EXPECT_EQ(n, nBefore);
        EXPECT_DOUBLE_EQ(low, lowBefore);
        EXPECT_DOUBLE_EQ(high, highBefore);
    }
    const std::vector<TrendPoint>& kept = thinned.machines[0].points;
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const TrendPoint& p) { return p.runId == chosen; }))
        << "the chosen run is a point of its own";
    // A series as short as the limit stays as it is.
    Trend shortOne = trend;
    ThinTrend(&shortOne, kLongRuns);
    EXPECT_EQ(shortOne.machines[0].points.size(), trend.machines[0].points.size());
}

} // namespace
