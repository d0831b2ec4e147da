// The fleet: every machine of a store side by side, one row per machine and one column per test,
// each figure ranked among the machines, the spread of each test across them, and the machines
// whose last run is slower than their own history. Worked out from stored statistics; no widgets.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/os.h"
#include "results/comparison.h"
#include "results/store.h"

namespace history {

// Which runs make up the fleet: those with a label, those started since a time, or (neither set)
// each machine's newest run.
struct FleetChoice {
    QString label;
    QString sinceUtc; // ISO 8601 in UTC, compared with the runs' starts
    QString describe() const;
};

// ParseSince: a date ("2026-12-01") or a date and time ("2026-12-01T18:00", UTC unless it says
// otherwise) as ISO 8601 in UTC; false with a message.
bool ParseSince(const QString& text, QString* utc, QString* error);

// One machine's figure for one test: the median of its chosen runs' medians.
struct FleetCell {
    bool present = false;
    double median = 0;
    int runs = 0;
    int rank = 0; // 1 for the best figure among the machines that have one
};

struct FleetMachine {
    QString fingerprint, hostName, cpuModel;
    QJsonObject stamp;        // as its newest run took it
    QString lastRunId, lastStartedUtc, lastLabel;
    int chosenRuns = 0;
    std::vector<FleetCell> cells; // one per FleetTest, in the same order
};

struct FleetTest {
    QString test, unit, better;
    int machines = 0; // machines with a figure
    double min = 0, median = 0, max = 0, cvPercent = 0;
};

// A machine's last run set against its own earlier runs (among the latest results::kDriftRunsRead)
// of the test with the same parameters.
struct SlowerMachine {
    QString hostName, fingerprint, test, unit, lastRunId;
    double lastMedian = 0, historyMedian = 0;
    int historyRuns = 0;
    double slowerPercent = 0;           // how much slower, positive
    results::DriftThreshold threshold; // the comparison's threshold from the same earlier runs
};

struct Fleet {
    FleetChoice choice;
    std::vector<FleetTest> tests;       // in the program's order of tests
    std::vector<FleetMachine> machines; // by host name
    std::vector<SlowerMachine> slower;  // the most slowed first
    QStringList labels;                 // every label of the store's runs, in order
    bool empty() const { return machines.empty(); }
};

// ParametersOf: what a test ran with in a run, as a comparison weighs it (results::TestParameters).
using ParametersOf = std::function<QJsonObject(const QString& runId, const QString& test)>;

// MakeFleet: the fleet of the rows (Store::fleetRows) and stamps (Store::latestStamps) as chosen.
// An earlier run is history of a machine's last run for a test only where parametersOf gives the
// same parameters for both, as in a comparison; without parametersOf every earlier run is.
Fleet MakeFleet(const std::vector<results::FleetRow>& rows, const QMap<QString, QJsonObject>& stamps,
                const FleetChoice& choice, const ParametersOf& parametersOf = {});
// ReadFleet: the same from an open store, with the parameters of the runs it reads for the
// machines' histories; false with a message.
bool ReadFleet(results::Store& store, const FleetChoice& choice, Fleet* fleet, QString* error);

// RankColour: the colour of a rank among count machines, green for the best to red for the worst.
QString RankColour(int rank, int count);

// FleetHtml: the fleet as one self-contained HTML page (inline SVG, no script, nothing outside).
QByteArray FleetHtml(const Fleet& fleet);
// WriteFleetReport: the page written whole into output (opened for path before the store was
// read, released here), or not at all; false with a message.
bool WriteFleetReport(const Fleet& fleet, pf::OutputFile* output, const QString& path, QString* error);

} // namespace history
