// Reports: one self-contained HTML file of a run (the machine's stamp, the settings, every
// figure with its statistics, the comparison against a baseline and the memory picture), its
// charts inline SVG, with no script and no reference to anything outside the file.
#pragma once

#include <QByteArray>
#include <QString>

#include "results/record.h"

namespace history {

// The report's section headings, in order.
extern const char* const kReportSections[6];

// ReportHtml: the report of run, against baseline where it is not null.
QByteArray ReportHtml(const results::Run& run, const results::Run* baseline);
// WriteReport: the report written to path whole, or not at all; false with a message.
bool WriteReport(const results::Run& run, const results::Run* baseline, const QString& path, QString* error);

} // namespace history
