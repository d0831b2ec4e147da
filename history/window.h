// The History window: the list of runs of the results store, filtered by machine and test; one
// test's figures over time; the comparison of two chosen runs; the memory picture of a run; and a
// report of the chosen run. Main thread only.
#pragma once

#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QWidget>
#include <memory>

#include "history/source.h"

namespace history {

class RunsModel;
class FleetPage;

// The list of runs reads this many runs at a time, the next ones when it is scrolled to its end.
constexpr int kRunsPage = 200;

class HistoryWindow : public QWidget {
  public:
    explicit HistoryWindow(QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // Open: read the store named by text and show its newest run; false with a message (shown
    // in the window too).
    bool open(const QString& text, QString* error);
    // Refresh: read the store again (the runs recorded since), keeping the choices made.
    void refresh();

    // What the window shows, for its users' scripts and checks.
    QTableView* runsView() const { return runs; }
    QChartView* trendView() const { return trend; }
    QChartView* comparisonView() const { return comparison; }
    QChartView* memoryView() const { return memory; }
    QTableWidget* comparisonTable() const { return table; }
    QComboBox* machineFilter() const { return machineBox; }
    QComboBox* testFilter() const { return testBox; }
    QComboBox* trendTest() const { return trendBox; }
    QTabWidget* tabs() const { return pages; }
    FleetPage* fleetView() const { return fleet; }
    QString runIdAt(int row) const;
    // SelectRuns: choose these runs of the list (by id), as a user's clicks would.
    void selectRuns(const QStringList& runIds);
    // WriteReport: the report of the newest chosen run, against the other chosen run if there
    // is one, to path; false with a message.
    bool writeReport(const QString& path, QString* error);

  private:
    void reloadRuns();
    void showTrend();
    void showFleetIfShown();
    void chosenChanged();
    void showComparison(const QStringList& chosen);
    void showMemory(const QStringList& chosen);
    void setChart(QChartView* view, QChart* chart);
    QChartView* currentChart() const;
    void copyChart(QChartView* view);
    void saveChart(QChartView* view);
    void saveReport();
    QStringList chosenRuns() const; // newest first
    void tell(const QString& text);

    std::unique_ptr<Source> source;
    QString thisMachine; // this machine's fingerprint when the store holds runs of it
    QString mainMachine; // the machine of the trend's median and band
    RunsModel* model = nullptr;
    QComboBox *machineBox = nullptr, *testBox = nullptr, *trendBox = nullptr;
    QTableView* runs = nullptr;
    QTabWidget* pages = nullptr;
    QChartView *trend = nullptr, *comparison = nullptr, *memory = nullptr;
    QTableWidget* table = nullptr;
    FleetPage* fleet = nullptr;
    QLabel *status = nullptr, *comparisonLabel = nullptr;
    bool filling = false;
    bool fleetStale = false; // the Fleet page has not read the store since it was last read
};

} // namespace history
