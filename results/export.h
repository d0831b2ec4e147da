// Exports of a run: JSON described by docs/results.schema.json, and CSV with one row per record.
// Numbers are in the C locale's form whatever the user's locale.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <vector>

#include "results/record.h"

namespace results {

struct RunRow;

QJsonObject RunToJson(const Run& run);
QByteArray ExportJson(const Run& run); // indented, ends with a line feed
QByteArray ExportCsv(const Run& run);  // a header row, then one row per record
// RunFromJson: a run read back from its export (for checks and imports); false when the text
// is no such export.
bool RunFromJson(const QByteArray& text, Run* run);
// The store's list of runs, one object (or row) per run: id, started, machine, label, tests and
// records.
QByteArray ExportRunListJson(const std::vector<RunRow>& rows); // an array, indented
QByteArray ExportRunListCsv(const std::vector<RunRow>& rows);  // a header row, then one per run

} // namespace results
