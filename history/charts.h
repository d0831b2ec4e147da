// The History window's and the reports' charts (Qt Charts): a test's figures over time, the
// comparison of two runs, and the memory picture; and a chart as text, PNG and SVG.
#pragma once

#include <QByteArray>
#include <QChart>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

#include "history/analysis.h"
#include "history/source.h"

namespace history {

// The colours of the verdicts (the comparison's bars and the report's table).
QColor VerdictColour(Verdict verdict);
// VerdictLegend: the verdict's name in a chart's legend ("better", "no difference").
const char* VerdictLegend(Verdict verdict);

// TrendChart: the main machine's medians with the band from min to max, and a line of medians
// for every other machine; time ticks at round times that the axis's title names ("ticks every
// 30 s"), figures grouped by thousands with the decimals their ticks need.
QChart* TrendChart(const Trend& trend);
// ComparisonChart: one bar per comparable test with a change, the change in percent with better
// to the right, in the colour of its verdict (one bar set per verdict, stacked).
QChart* ComparisonChart(const results::Comparison& comparison);
// MemoryChart: the time per step against the range size on a logarithmic axis, and a vertical
// line at each cache's size.
QChart* MemoryChart(const MemoryPicture& picture);

// UseFontFamily: the chart's texts in family, their sizes times scale (a report's charts use a
// font the reader's browser has).
void UseFontFamily(QChart* chart, const QString& family, qreal scale);
// ChartText: the chart's title and every series' values as tab-separated lines (a bar's change
// to two decimals, as the comparison's table shows it).
QString ChartText(QChart* chart);
// Pictures of a chart at size (in pixels of the picture, times ratio for PNG).
QByteArray ChartSvg(QChart* chart, QSize size);
QImage ChartImage(QChart* chart, QSize size, qreal ratio);
// SaveChart: PNG or SVG by the name's ending (PNG for any other); false with a message.
bool SaveChart(QChart* chart, QSize size, qreal ratio, const QString& path, QString* error);

} // namespace history
