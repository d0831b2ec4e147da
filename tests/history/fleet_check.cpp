// The fleet over a store of two nights of three machines: who is in it for each choice of runs,
// the ranks and spreads of each test, the machine whose last run is slower than its history, and
// the reading of --since.
#include <gtest/gtest.h>

#include <QColor>
#include <QTemporaryDir>
#include <cmath>

#include "history/fleet.h"
#include "history/fleet_page.h"
#include "history/source.h"
#include "history/window.h"
#include "results/machine.h"
#include "results/store.h"
#include "tests/history/fixture.h"

using namespace history;

namespace {

class FleetOfThree : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QString path = dir.filePath("fleet.db"), error;
        QJsonObject stamp = results::TakeMachineStamp(results::DisplayFacts(), {});
        ASSERT_TRUE(history_fixture::WriteStore(path, history_fixture::FleetRuns(stamp), &error))
            << error.toStdString();
        results::StoreTarget target;
        target.kind = results::StoreTarget::Sqlite;
        target.path = path;
        ASSERT_TRUE(store.open(target, &error)) << error.toStdString();
    }
    Fleet Read(const FleetChoice& choice) {
        Fleet fleet;
        QString error;
        EXPECT_TRUE(ReadFleet(store, choice, &fleet, &error)) << error.toStdString();
        return fleet;
    }
    static int Column(const Fleet& fleet, const QString& test) {
        for (size_t i = 0; i < fleet.tests.size(); ++i)
            if (fleet.tests[i].test == test)
                return static_cast<int>(i);
        return -1;
    }
    static QStringList Hosts(const Fleet& fleet) {
        QStringList hosts;
        for (const FleetMachine& m : fleet.machines)
            hosts << m.hostName;
        return hosts;
    }
    QTemporaryDir dir;
    results::Store store;
};

TEST_F(FleetOfThree, TheLastNightRanksEachTestByItsDirectionAndNamesTheSlowedMachine) {
    for (const FleetChoice& choice : {FleetChoice{}, FleetChoice{"night-2", {}},
                                      FleetChoice{{}, "2026-12-21T00:00:00.000Z"}}) {
        SCOPED_TRACE(choice.describe().toStdString());
        Fleet fleet = Read(choice);
        ASSERT_EQ(Hosts(fleet), QStringList({"lab-a", "lab-b", "lab-c"}));
        // The program's order of tests; Hanoi only where lab-a ran it.
        ASSERT_EQ(fleet.tests.size(), 3u);
        EXPECT_EQ(fleet.tests[0].test, "SIEVE");
        int sieve = Column(fleet, "SIEVE"), dhrystone = Column(fleet, "DHRYSTONE"), hanoi = Column(fleet, "HANOI");
        ASSERT_GE(hanoi, 0);
        // Sieve: seconds, lower is better; Dhrystone: a rate, higher is better.
        std::vector<int> sieveRanks, dhrystoneRanks;
        for (const FleetMachine& m : fleet.machines) {
            sieveRanks.push_back(m.cells[sieve].rank);
            dhrystoneRanks.push_back(m.cells[dhrystone].rank);
        }
        EXPECT_EQ(sieveRanks, (std::vector<int>{1, 3, 2}));
        EXPECT_EQ(dhrystoneRanks, (std::vector<int>{1, 3, 2}));
        EXPECT_DOUBLE_EQ(fleet.machines[2].cells[sieve].median, 1.8);
        EXPECT_TRUE(fleet.machines[0].cells[hanoi].present);
        EXPECT_FALSE(fleet.machines[1].cells[hanoi].present);
        EXPECT_EQ(fleet.tests[hanoi].machines, 1);
        EXPECT_EQ(fleet.tests[sieve].machines, 3);
        EXPECT_DOUBLE_EQ(fleet.tests[sieve].min, 1.0);
        EXPECT_DOUBLE_EQ(fleet.tests[sieve].median, 1.8);
        EXPECT_DOUBLE_EQ(fleet.tests[sieve].max, 2.0);
        // Only lab-c's Sieve slowed, by 20 %; the others' figures are as they were.
        ASSERT_EQ(fleet.slower.size(), 1u);
        EXPECT_EQ(fleet.slower[0].hostName, "lab-c");
        EXPECT_EQ(fleet.slower[0].test, "SIEVE");
        EXPECT_NEAR(fleet.slower[0].slowerPercent, 20.0, 1e-9);
        EXPECT_EQ(fleet.slower[0].historyRuns, 1);
        QByteArray html = FleetHtml(fleet);
        for (const char* shown : {"lab-a", "lab-b", "lab-c", "Slower than their history", "20.0 %"})
            EXPECT_TRUE(html.contains(shown)) << shown;
        EXPECT_FALSE(html.contains("<script"));
    }
}

TEST_F(FleetOfThree, AFirstNightHasNoHistoryAndAnUnknownLabelNoMachine) {
    Fleet first = Read(FleetChoice{"night-1", {}});
    EXPECT_EQ(Hosts(first), QStringList({"lab-a", "lab-b", "lab-c"}));
    EXPECT_EQ(Column(first, "HANOI"), -1);
    EXPECT_TRUE(first.slower.empty());
    // Both nights since the first: each machine's figure is the median of its two runs.
    Fleet both = Read(FleetChoice{{}, "2026-12-20T00:00:00.000Z"});
    ASSERT_EQ(both.machines.size(), 3u);
    EXPECT_EQ(both.machines[2].chosenRuns, 2);
    EXPECT_DOUBLE_EQ(both.machines[2].cells[Column(both, "SIEVE")].median, 1.65);
    Fleet none = Read(FleetChoice{"no such label", {}});
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(FleetHtml(none).contains("holds no run of runs labelled"));
}

TEST(FleetPage, TheWindowShowsTheSameFleetAndFollowsTheChoiceOfRuns) {
    QTemporaryDir dir;
    QString path = dir.filePath("fleet.db"), error;
    QJsonObject stamp = results::TakeMachineStamp(results::DisplayFacts(), {});
    ASSERT_TRUE(history_fixture::WriteStore(path, history_fixture::FleetRuns(stamp), &error)) << error.toStdString();
    HistoryWindow window;
    ASSERT_TRUE(window.open(path, &error)) << error.toStdString();
    int tab = -1;
    for (int i = 0; i < window.tabs()->count(); ++i)
        if (window.tabs()->tabText(i) == "Fleet")
            tab = i;
    ASSERT_GE(tab, 0) << "no Fleet page";
    FleetPage* page = window.fleetView();
    QTableWidget* grid = page->figuresTable();
    // The page reads the store when it is first shown, not with the window's first screen.
    EXPECT_EQ(grid->rowCount(), 0);
    window.tabs()->setCurrentIndex(tab);
    ASSERT_EQ(grid->rowCount(), 3);
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->verticalHeaderItem(2)->text(), "lab-c");
    // lab-c's Sieve: 1.8 s, second of three, in the second rank's colour.
    QTableWidgetItem* cell = grid->item(2, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->text().startsWith("1.8")) << cell->text().toStdString();
    EXPECT_TRUE(cell->text().endsWith("(2/3)")) << cell->text().toStdString();
    EXPECT_EQ(cell->background().color(), QColor(RankColour(2, 3)));
    EXPECT_EQ(grid->item(1, 2)->text(), "-") << "lab-b ran no Hanoi";
    EXPECT_EQ(page->spreadTable()->rowCount(), 3);
    ASSERT_EQ(page->slowerTable()->rowCount(), 1);
    EXPECT_EQ(page->slowerTable()->item(0, 0)->text(), "lab-c");
    // The first night: nothing to be slower than; the choice is kept over a refresh.
    QComboBox* runs = page->runsChoice();
    ASSERT_GE(runs->findData("night-1"), 0);
    runs->setCurrentIndex(runs->findData("night-1"));
    EXPECT_EQ(page->slowerTable()->rowCount(), 0);
    EXPECT_EQ(grid->columnCount(), 2);
    window.refresh();
    EXPECT_EQ(runs->currentData().toString(), "night-1");
    EXPECT_TRUE(page->summaryLabel()->text().contains("night-1"));
}

TEST(Fleet, EqualFiguresShareARankAndColoursRunFromGreenToRed) {
    std::vector<results::FleetRow> rows;
    for (auto [host, median] : {std::pair{"x", 2.0}, {"y", 1.0}, {"z", 1.0}})
        rows.push_back({QString(host) + "-print", host, "cpu", QString(host) + "-run", "", "2026-12-20T01:00:00.000Z",
                        "SIEVE", "seconds", "lower", 3, median});
    Fleet fleet = MakeFleet(rows, {}, FleetChoice{});
    ASSERT_EQ(fleet.machines.size(), 3u);
    EXPECT_EQ(fleet.machines[0].cells[0].rank, 3);
    EXPECT_EQ(fleet.machines[1].cells[0].rank, 1);
    EXPECT_EQ(fleet.machines[2].cells[0].rank, 1);
    QColor best(RankColour(1, 3)), worst(RankColour(3, 3));
    EXPECT_GT(best.green(), best.red());
    EXPECT_GT(worst.red(), worst.green());
}

TEST(Fleet, ASlowerLastRunIsNamedOnlyBeyondTheMachinesOwnDrift) {
    // Both machines' last Sieve is 3 % slower than the median of their history; the steady one
    // drifts by a tenth of a percent between runs, the noisy one by several percent.
    std::vector<results::FleetRow> rows;
    auto add = [&rows](const QString& host, const std::vector<double>& medians) {
        int day = 10;
        for (double median : medians)
            rows.push_back({host + "-print", host, "cpu", QStringLiteral("%1-%2").arg(host).arg(day), "nightly",
                            QStringLiteral("2026-12-%1T01:00:00.000Z").arg(day++), "SIEVE", "seconds", "lower", 3,
                            median});
    };
    add("steady", {1.0, 1.001, 0.999, 1.0005, 0.9995, 1.03});
    add("noisy", {1.0, 1.1, 0.9, 1.05, 0.95, 1.03});
    Fleet fleet = MakeFleet(rows, {}, FleetChoice{});
    ASSERT_EQ(fleet.slower.size(), 1u);
    EXPECT_EQ(fleet.slower[0].hostName, "steady");
    EXPECT_EQ(fleet.slower[0].historyRuns, 5);
    EXPECT_NEAR(fleet.slower[0].slowerPercent, 3.0, 1e-9);
    EXPECT_EQ(fleet.slower[0].threshold.runs, 5);
    EXPECT_LT(fleet.slower[0].threshold.percent, 3.0);
}

TEST(Fleet, AMachinesHistoryOfATestIsItsRunsWithTheSameParameters) {
    // "recounted" doubled its Sieve count for the last night, so its time doubled: no slowdown.
    // "mixed" ran the larger count for three nights and the usual one for two before its last:
    // against those two, its last Sieve is 20 % slower, though faster than the median of all five.
    QJsonObject stamp = results::TakeMachineStamp(results::DisplayFacts(), {});
    std::vector<results::Run> runs;
    auto add = [&](const QString& host, const std::vector<std::pair<int, double>>& nights) {
        int night = 0;
        for (auto [count, seconds] : nights) {
            ++night;
            results::Run run = history_fixture::MakeRun(
                history_fixture::OtherMachine(stamp, host),
                QStringLiteral("%1%2000000-0000-4000-8000-000000000000").arg(host == "mixed" ? "a" : "b").arg(night),
                QStringLiteral("2026-12-1%1T01:00:00.000Z").arg(night),
                {{"SIEVE", {}, {}, {seconds * 0.99, seconds, seconds * 1.01}}});
            for (results::Record& r : run.records)
                r.params["count"] = count;
            runs.push_back(run);
        }
    };
    add("recounted", {{1000, 1.0}, {1000, 1.0}, {1000, 1.0}, {2000, 2.0}});
    add("mixed", {{2000, 2.0}, {2000, 2.0}, {2000, 2.0}, {1000, 1.0}, {1000, 1.0}, {1000, 1.2}});
    QTemporaryDir dir;
    QString path = dir.filePath("fleet.db"), error;
    ASSERT_TRUE(history_fixture::WriteStore(path, runs, &error)) << error.toStdString();
    results::StoreTarget target;
    target.kind = results::StoreTarget::Sqlite;
    target.path = path;
    results::Store store;
    ASSERT_TRUE(store.open(target, &error)) << error.toStdString();
    Fleet fleet;
    ASSERT_TRUE(ReadFleet(store, FleetChoice{}, &fleet, &error)) << error.toStdString();
    ASSERT_EQ(fleet.slower.size(), 1u);
    EXPECT_EQ(fleet.slower[0].hostName, "mixed");
    EXPECT_EQ(fleet.slower[0].historyRuns, 2);
    EXPECT_NEAR(fleet.slower[0].slowerPercent, 20.0, 1e-9);
}

TEST(Fleet, SinceReadsDatesAndTimesInUtc) {
    struct Case {
        const char* text;
        const char* utc; // nullptr: refused
    };
    const Case cases[] = {{"2026-12-01", "2026-12-01T00:00:00.000Z"},
                          {"2026-12-01T18:00", "2026-12-01T18:00:00.000Z"},
                          {"2026-12-01T18:00:00+02:00", "2026-12-01T16:00:00.000Z"},
                          {"2026-12-01T18:00:00.250Z", "2026-12-01T18:00:00.250Z"},
                          {"yesterday", nullptr},
                          {"2026-13-01", nullptr},
                          {"", nullptr}};
    for (const Case& c : cases) {
        QString utc, error;
        bool read = ParseSince(c.text, &utc, &error);
        EXPECT_EQ(read, c.utc != nullptr) << c.text;
        if (c.utc)
            EXPECT_EQ(utc.toStdString(), c.utc) << c.text;
        else
            EXPECT_TRUE(error.contains("--since")) << c.text;
    }
}

} // namespace
