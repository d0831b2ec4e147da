// Stores of known runs for the History window's checks, benchmarks and screenshots.
#pragma once

#include <QJsonObject>
#include <QString>
#include <vector>

#include "results/record.h"

namespace history_fixture {

// One test's figures in a run, one record per value; a NaN value is an error record.
struct Figures {
    QString test, unit, better;
    std::vector<double> values;
};

// MakeRun: a run of stamp started at startedUtc with these records (and their statistics);
// memorySeconds, when given, are the 14 walk times of a Memory Access record (repeated
// memoryRepetitions times, each later one scaled by 1 + 0.01 * repetition).
results::Run MakeRun(const QJsonObject& stamp, const QString& runId, const QString& startedUtc,
                     const std::vector<Figures>& figures, const std::vector<double>& memorySeconds = {},
                     int memoryRepetitions = 1);
// OtherMachine: the stamp with another host name and its own fingerprint.
QJsonObject OtherMachine(QJsonObject stamp, const QString& hostName);
// Memory Access's range sizes in bytes (256 B to 2 MiB).
std::vector<double> MemoryRangeBytes();

// KnownRuns: the runs the checks know the figures of: four runs of stamp (the third with Memory
// Access walk times, the fourth with an error only) and one of a second machine, "lab-b".
constexpr char kRunA1[] = "a1000000-0000-4000-8000-000000000001";
constexpr char kRunA2[] = "a2000000-0000-4000-8000-000000000002";
constexpr char kRunA3[] = "a3000000-0000-4000-8000-000000000003";
constexpr char kRunA4[] = "a4000000-0000-4000-8000-000000000004";
constexpr char kRunB1[] = "b1000000-0000-4000-8000-000000000001";
std::vector<results::Run> KnownRuns(const QJsonObject& stamp);
// The known walk times of the third run: 1 + 0.5 i nanoseconds a step for range i.
double KnownNanosecondsPerStep(int range);

// FleetRuns: two nights ("night-1", "night-2", a day apart from 2026-12-20) of three machines,
// lab-a (the fastest), lab-b (the slowest) and lab-c, whose second night's Sieve is 20 % slower
// than its first; lab-a alone runs Hanoi, on the second night.
std::vector<results::Run> FleetRuns(const QJsonObject& stamp);

// WriteStore: the runs into a new store: an SQLite file (made anew) or a database URL.
bool WriteStore(const QString& store, const std::vector<results::Run>& runs, QString* error);
// WriteLargeStore: runs of recordsPerRun records over machines machines, days apart, with
// plausible figures of the CPU tests and a Memory Access record in every run.
bool WriteLargeStore(const QString& path, const QJsonObject& stamp, int runs, int recordsPerRun, int machines,
                     QString* error);

} // namespace history_fixture
