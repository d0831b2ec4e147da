// Reports: one self-contained HTML file of a run (the machine's stamp, the settings, every
// figure with its statistics, the comparison against a baseline and the memory picture), its
// charts inline SVG, with no script and no reference to anything outside the file.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "platform/os.h"
#include "results/record.h"

namespace history {

// The report's section headings, in order.
extern const char* const kReportSections[7];

// ReportHtml: the report of run, against baseline where it is not null; earlier: the runs of
// run's machine before it, for the comparison's drift thresholds.
QByteArray ReportHtml(const results::Run& run, const results::Run* baseline,
                      const std::vector<results::Run>& earlier = {});
// WriteReport: the report written to path whole, or not at all; false with a message.
bool WriteReport(const results::Run& run, const results::Run* baseline, const QString& path, QString* error,
                 const std::vector<results::Run>& earlier = {});
// WriteReport: the same into an output opened before the runs were loaded (released here).
bool WriteReport(const results::Run& run, const results::Run* baseline, pf::OutputFile* output,
                 const QString& path, QString* error, const std::vector<results::Run>& earlier = {});

} // namespace history
