// The HTML report of a run: plain HTML and CSS with the charts as inline SVG, readable on screen
// and on paper, with nothing to fetch and nothing to run.
#include "history/report.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <memory>

#include "history/analysis.h"
#include "history/charts.h"
#include "results/numbers.h"
#include "results/statistics.h"

namespace history {

// ReportHtml pairs these headings by index with its array of bodies, so a section added, dropped
// or moved here needs the same change there.
const char* const kReportSections[7] = {"Run",     "Machine",      "Settings",      "Figures",
                                        "Comparison with the baseline", "Every record", "Memory picture"};

namespace {

// The size of the charts' pictures (they scale to the page's width).
constexpr QSize kChartSize(760, 380);
// The charts' font: one that Qt and the reader's browser both find on a Linux desktop, with the
// browser's own sans-serif where it is missing.
constexpr char kChartFont[] = "DejaVu Sans";

// The class names are shared with the builders below: n comes from Cell, warn from FiguresSection,
// differs from KeyValueTable and warmup from RecordsSection. A name changed on one side only loses
// its style without any error. The svg rule gives the charts their width, as InlineSvg removes
// their own.
constexpr char kStyle[] = R"(
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; color: #1a1a1a; background: #fff;
       margin: 2em auto; max-width: 62em; padding: 0 1.5em; line-height: 1.4; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
h2 { font-size: 1.25em; border-bottom: 2px solid #1f5fa8; padding-bottom: 0.15em; margin-top: 1.8em; }
h3 { font-size: 1.05em; margin-top: 1.2em; }
p.sub { color: #555; margin-top: 0; }
table { border-collapse: collapse; margin: 0.5em 0 1em; font-size: 0.9em; }
th, td { border: 1px solid #c8c8c8; padding: 0.2em 0.55em; text-align: left; vertical-align: top; }
th { background: #eef2f7; }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
table.kv th { width: 13em; }
tr.warn td { background: #fff4d6; }
tr.differs td, tr.differs th { background: #fdebd3; }
tr.warmup td { color: #777; }
p.summary { font-size: 1.1em; font-weight: bold; }
svg { width: 100%; height: auto; max-width: 860px; display: block; margin: 0.5em 0; }
.note { color: #555; font-style: italic; }
@media print {
  body { margin: 0; max-width: none; font-size: 10pt; }
  h2 { break-after: avoid; }
  svg, table.kv, table.stats, table.compare { break-inside: avoid; }
  tr { break-inside: avoid; }
}
)";

// Text is escaped once, at the point where it enters the markup. A second pass would turn "&lt;"
// into "&amp;lt;" and show the entity to the reader.
QString Esc(const QString& text) {
    return text.toHtmlEscaped();
}

// A number of a stamp or the settings: whole numbers grouped, others to 6 significant digits.
QString Num(double value) {
    return FigureText(value);
}

// A JSON value as the report shows it.
QString ValueText(const QJsonValue& value) {
    // The result is plain text that the caller escapes. Arrays and objects recurse, so nested
    // values flatten into one line: {"size": 4, "on": true} gives "on yes, size 4", as QJsonObject
    // goes through its keys in sorted order. Null and undefined give an empty text.
    switch (value.type()) {
    case QJsonValue::Double:
        return Num(value.toDouble());
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue& v : value.toArray())
            parts << ValueText(v);
        return parts.join(QStringLiteral(", "));
    }
    case QJsonValue::Object: {
        QStringList parts;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            parts << it.key() + " " + ValueText(it.value());
        return parts.join(QStringLiteral(", "));
    }
    default:
        return QString();
    }
}

QString StampValue(const QString& key, const QJsonValue& value) {
    // Keys with a form of their own are handled before the general case. A level 2 cache of type
    // "Unified" starts "L2 unified", followed by its size.
    if (key == QLatin1String("caches")) {
        QStringList parts;
        for (const QJsonValue& v : value.toArray()) {
            QJsonObject c = v.toObject();
            parts << QStringLiteral("L%1 %2 %3")
                         .arg(c.value("level").toInt())
                         .arg(c.value("type").toString().toLower(), BytesText(c.value("bytes").toDouble()));
        }
        return parts.join(QStringLiteral(", "));
    }
    if (key == QLatin1String("memory_bytes"))
        return BytesText(value.toDouble());
    // Drives are parted by semicolons because ValueText already puts commas between the members of
    // one drive.
    if (key == QLatin1String("drives")) {
        QStringList parts;
        for (const QJsonValue& v : value.toArray())
            parts << ValueText(v);
        return parts.join(QStringLiteral("; "));
    }
    // The settings hold test identifiers; they are turned into the names that the report's tables
    // use, so a reader can match them.
    if (key == QLatin1String("selected")) {
        QStringList names;
        for (const QJsonValue& v : value.toArray())
            names << TestName(v.toString());
        return names.join(QStringLiteral(", "));
    }
    // For the keys without a case above, a missing value shows as a dash, so a row that only one
    // of two runs has still fills both columns.
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("-");
    return ValueText(value);
}

// KeyValueTable: the members of object, their keys as words; with other, both side by side and
// the rows that differ marked.
QString KeyValueTable(const QJsonObject& object, const QJsonObject* other = nullptr) {
    // With a baseline, the rows are the union of both key sets. Sorting after the merge puts a key
    // that only the baseline has in its alphabetical place, not at the end.
    QStringList keys = object.keys();
    if (other)
        for (const QString& key : other->keys())
            if (!keys.contains(key))
                keys << key;
    keys.sort();
    QString html = QStringLiteral("<table class=\"kv\">\n");
    if (other)
        html += QStringLiteral("<tr><th></th><th>This run</th><th>Baseline</th></tr>\n");
    for (const QString& key : keys) {
        QString mine = StampValue(key, object.value(key));
        if (!other) {
            html += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(Esc(WordsOf(key)), Esc(mine));
            continue;
        }
        // The two sides are compared as the texts shown, not as JSON. Numbers that differ only
        // beyond the displayed digits are therefore not marked, and a marked row always has a
        // difference the reader can see.
        QString theirs = StampValue(key, other->value(key));
        html += QStringLiteral("<tr%1><th>%2</th><td>%3</td><td>%4</td></tr>\n")
                    .arg(mine != theirs ? QStringLiteral(" class=\"differs\"") : QString(), Esc(WordsOf(key)),
                         Esc(mine), Esc(theirs));
    }
    return html + QStringLiteral("</table>\n");
}

// InlineSvg: a chart's SVG for the page: the prolog, the namespaces and the fixed size left out
// (the HTML parser knows SVG; the picture scales to the page).
QString InlineSvg(QChart* chart) {
    // The font has to be set before the chart is drawn to SVG, because the family is written into
    // the text elements and the pattern below looks for it there. This changes the caller's chart.
    UseFontFamily(chart, QString::fromLatin1(kChartFont), 1.2);
    QString svg = QString::fromUtf8(ChartSvg(chart, kChartSize));
    // An XML declaration and a doctype belong at the start of a document, not in the middle of an
    // HTML body. The patterns are static so that they are compiled once for all charts.
    static const QRegularExpression prolog(QStringLiteral("<\\?xml[^>]*\\?>\\s*|<!DOCTYPE[^>]*>\\s*"));
    static const QRegularExpression head(QStringLiteral("<svg\\b[^>]*>"));
    static const QRegularExpression family(QStringLiteral("font-family=\"([^\"]*)\""));
    svg.remove(prolog);
    // Adds the fallback to each family named: font-family="DejaVu Sans" becomes
    // font-family="DejaVu Sans, sans-serif".
    svg.replace(family, QStringLiteral("font-family=\"\\1, sans-serif\""));
    // The view box must be the size the chart was drawn at, or the picture would be cropped or
    // leave a margin. Without width and height on the element, the style sheet decides the size.
    // The chart's title becomes the label for screen readers.
    svg.replace(head, QStringLiteral("<svg viewBox=\"0 0 %1 %2\" role=\"img\" aria-label=\"%3\">")
                          .arg(kChartSize.width())
                          .arg(kChartSize.height())
                          .arg(Esc(chart->title())));
    return svg + '\n';
}

// Escapes its text, so callers pass plain text; markup passed in would appear literally. A cell
// that needs its own style, such as the verdict's, is written out by hand.
QString Cell(const QString& text, bool number = false) {
    return number ? QStringLiteral("<td class=\"n\">%1</td>").arg(Esc(text))
                  : QStringLiteral("<td>%1</td>").arg(Esc(text));
}

// Returns plain text with the label as stored, so callers must escape it. Eight characters of the
// run's identifier are enough here, as RunSection gives it whole.
QString RunLine(const results::Run& run) {
    QString line = QStringLiteral("%1, started %2").arg(run.runId.left(8), TimeText(run.startedUtc));
    if (!run.label.isEmpty())
        line += QStringLiteral(", label \u201c%1\u201d").arg(run.label);
    return line;
}

QString RunSection(const results::Run& run) {
    QJsonObject facts;
    facts["run"] = run.runId;
    if (!run.label.isEmpty())
        facts["label"] = run.label;
    facts["started"] = TimeText(run.startedUtc);
    facts["ended"] = run.endedUtc.isEmpty() ? QStringLiteral("not ended") : TimeText(run.endedUtc);
    int ok = 0, errors = 0, halted = 0;
    // The conditional picks which counter to raise. A status that is neither "ok" nor "halted"
    // counts as an error, so the three always add up to the number of records: two ok, one halted
    // and one of another status read "4: 2 ok, 1 errors, 1 halted".
    for (const results::Record& r : run.records)
        (r.status == QLatin1String("ok") ? ok : r.status == QLatin1String("halted") ? halted : errors)++;
    facts["records"] = QStringLiteral("%1: %2 ok, %3 errors, %4 halted")
                           .arg(run.records.size())
                           .arg(ok)
                           .arg(errors)
                           .arg(halted);
    // In the order a reader wants them, not the JSON object's.
    QString html = QStringLiteral("<table class=\"kv\">\n");
    // An unlabelled run has no "label" member, and the contains check then leaves the row out. A
    // new fact needs its key in this list as well, or it never appears.
    for (const char* key : {"run", "label", "started", "ended", "records"})
        if (facts.contains(key))
            html += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n")
                        .arg(WordsOf(QString::fromLatin1(key)), Esc(facts.value(key).toString()));
    return html + QStringLiteral("</table>\n");
}

QString FiguresSection(const results::Run& run) {
    QString html;
    if (run.statistics.empty())
        html += QStringLiteral("<p class=\"note\">No test of this run gave a figure.</p>\n");
    else {
        html +=
            QStringLiteral("<table class=\"stats\">\n<tr><th>Test</th><th>n</th><th>Median</th><th>Min</th>"
                           "<th>Max</th><th>Mean</th><th>Std. dev.</th><th>CV</th><th>Unit</th>"
                           "<th>Better</th><th>Note</th></tr>\n");
        for (const results::Statistic& s : run.statistics) {
            // The spread of a single execution says nothing, so the CV counts only from two on,
            // and only when it is finite. The limit itself does not warn; the CV has to be above
            // it.
            bool warn = s.tooShort ||
                        (std::isfinite(s.cvPercent) && s.n > 1 && s.cvPercent > results::kBusyCvPercent);
            // The too-short note comes first, so a test that is both too short and scattered shows
            // just that one. The second branch can rely on warn meaning a high CV, because the
            // other cause is already ruled out.
            QString note = s.tooShort ? QStringLiteral("did not run long enough")
                           : warn     ? QStringLiteral("CV above %1 %: the machine may have been busy")
                                        .arg(results::kBusyCvPercent)
                                  : QString();
            // With n of 1 both the standard deviation and the CV show a dash, since a printed 0
            // would look like a perfectly steady test.
            html += QStringLiteral("<tr%1>").arg(warn ? QStringLiteral(" class=\"warn\"") : QString()) +
                    Cell(TestName(s.test)) + Cell(QString::number(s.n), true) + Cell(FigureText(s.median), true) +
                    Cell(FigureText(s.min), true) + Cell(FigureText(s.max), true) +
                    Cell(FigureText(s.mean), true) +
                    Cell(s.n > 1 ? FigureText(s.stdev) : QStringLiteral("-"), true) +
                    Cell(s.n > 1 && std::isfinite(s.cvPercent)
                             ? FixedText(s.cvPercent, 2) + " %"
                             : QStringLiteral("-"),
                         true) +
                    Cell(s.unit) + Cell(s.better) + Cell(note) + QStringLiteral("</tr>\n");
        }
        html += QStringLiteral("</table>\n");
    }
    return html;
}

QString RecordsSection(const results::Run& run) {
    QString html;
    // The note appears only where at least one row below is marked.
    if (std::any_of(run.records.begin(), run.records.end(), [](const results::Record& r) { return r.warmup; }))
        html += QStringLiteral("<p class=\"note\">Warm-up executions are marked; they count in no statistic, "
                               "comparison or chart.</p>\n");
    html += QStringLiteral(
        "<table class=\"records\">\n<tr><th>Test</th><th>Rep.</th>"
        "<th>Status</th><th>Figure</th><th>Unit</th><th>Elapsed s</th><th>Pane line</th></tr>\n");
    // One row per record in the run's order, warm-ups included. The marks add to the status, so a
    // short warm-up that succeeded reads "ok, warm-up, too short".
    for (const results::Record& r : run.records)
        html += QString::fromLatin1(r.warmup ? "<tr class=\"warmup\">" : "<tr>") + Cell(TestName(r.test)) +
                Cell(QString::number(r.repetition), true) +
                Cell(r.status + (r.warmup ? QStringLiteral(", warm-up") : QString()) +
                     (r.tooShort ? QStringLiteral(", too short") : QString())) +
                Cell(FigureText(r.value), true) + Cell(r.unit) + Cell(FigureText(r.elapsedSeconds), true) +
                Cell(r.text.trimmed()) + QStringLiteral("</tr>\n");
    return html + QStringLiteral("</table>\n");
}

QString ComparisonSection(const results::Comparison* comparison, const results::Run* baseline) {
    // A null comparison means that no baseline was given. When it is set, baseline must be set
    // too, as it is dereferenced right below; ReportHtml passes both or neither.
    if (!comparison)
        return QStringLiteral(
            "<p class=\"note\">No baseline was given (kestrelon results report RUN --baseline "
            "RUN).</p>\n");
    QString html = QStringLiteral("<p>Baseline: %1.</p>\n").arg(Esc(RunLine(*baseline)));
    if (!comparison->differences.empty()) {
        // The machines first where they differ, then the settings.
        html += QStringLiteral("<p>The runs differ in:</p>\n<ul>\n");
        for (const results::Difference& d : comparison->differences)
            html += QStringLiteral("<li>%1</li>\n").arg(Esc(d.text()));
        html += QStringLiteral("</ul>\n");
    }
    // The chart is owned here, and InlineSvg returns a text of its own, so nothing in the page
    // depends on the chart once this function ends.
    std::unique_ptr<QChart> chart(ComparisonChart(*comparison));
    html += InlineSvg(chart.get());
    html += QStringLiteral("<table class=\"compare\">\n<tr><th>Test</th><th>Base median</th><th>New median</th>"
                           "<th>Unit</th><th>Change</th><th>p</th><th>Threshold</th><th>Verdict</th></tr>\n");
    for (const results::TestComparison& r : comparison->tests) {
        // The verdict's colour is drawn as a thick left border, and the verdict is also in words,
        // so the row can still be read when printed without colour.
        QColor colour = VerdictColour(r.verdict);
        html += QStringLiteral("<tr>") + Cell(TestName(r.test)) +
                Cell(FigureText(r.baseMedian) + QStringLiteral(" (n %1)").arg(r.baseN), true) +
                Cell(FigureText(r.newMedian) + QStringLiteral(" (n %1)").arg(r.newN), true) + Cell(r.unit) +
                Cell(PercentText(r.changePercent), true) + Cell(PText(r.p), true) +
                Cell(ThresholdText(r.threshold), true) +
                QStringLiteral("<td style=\"border-left: 6px solid %1\">%2</td>")
                    .arg(colour.name(), Esc(VerdictText(r))) +
                QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n<p class=\"note\">The change is the new median against the base median. "
                           "Verdicts: %1.</p>\n")
                .arg(Esc(results::VerdictMethod()));
    return html;
}

QString MemorySection(const results::Run& run) {
    // The chart, the table and the list of caches all come from this one picture, so they agree
    // with each other. An empty one ends the section with a note before any chart is made.
    MemoryPicture picture = MemoryPictureOf(run);
    if (picture.empty())
        return QStringLiteral("<p class=\"note\">This run has no Memory Access figures.</p>\n");
    std::unique_ptr<QChart> chart(MemoryChart(picture));
    QString html = InlineSvg(chart.get());
    html +=
        QStringLiteral("<table class=\"stats\">\n<tr><th>Range size</th><th>Time per step (ns)</th></tr>\n");
    for (const MemoryPoint& p : picture.points)
        html += QStringLiteral("<tr>") + Cell(BytesText(p.bytes), true) +
                Cell(QString::fromStdString(results::FixedNumber(p.nanosecondsPerStep, 3)), true) +
                QStringLiteral("</tr>\n");
    html += QStringLiteral("</table>\n");
    QStringList caches;
    for (const CacheLine& c : picture.caches)
        caches << c.name();
    // The dashed lines of the chart are named here in words. Without caches in the picture, the
    // note explains why the chart has no such lines.
    html += caches.isEmpty()
                ? QStringLiteral("<p class=\"note\">The machine's stamp names no caches.</p>\n")
                : QStringLiteral("<p>Caches (dashed lines): %1.</p>\n").arg(Esc(caches.join(", ")));
    return html;
}

} // namespace

// Builds the whole page in memory and writes nothing. baseline may be null: the summary line is
// then left out, the machine and settings tables have one value column, and the comparison section
// holds a note. earlier is used only by the comparison.
QByteArray ReportHtml(const results::Run& run, const results::Run* baseline,
                      const std::vector<results::Run>& earlier) {
    QString host = run.machine.value("host_name").toString();
    // Both texts go into a single arg call, which fills the places in one pass. With chained
    // calls, a "%2" inside a host name would be taken for a place to fill.
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                                  "<title>Kestrelon report: %1</title>\n<style>%2</style>\n</head>\n<body>\n")
                       .arg(Esc(host + ", " + TimeText(run.startedUtc)), QString::fromLatin1(kStyle));
    html += QStringLiteral("<h1>Kestrelon report</h1>\n<p class=\"sub\">%1 on %2</p>\n")
                .arg(Esc(RunLine(run)), Esc(host));
    // Must be made before the bodies, because ComparisonSection takes its pointer and the summary
    // at the top quotes it. The baseline is the first argument and this run the second, so changes
    // read from old to new.
    std::unique_ptr<results::Comparison> comparison;
    if (baseline) {
        comparison = std::make_unique<results::Comparison>(results::CompareRuns(*baseline, run, earlier));
        html += QStringLiteral("<p class=\"summary\">Against the baseline %1: %2.</p>\n")
                    .arg(Esc(baseline->runId.left(8)), Esc(comparison->summary()));
    }
    // The order must match kReportSections, as the loop below pairs heading and body by index. A
    // wrong order would still compile and put tables under the wrong headings.
    QString bodies[7] = {RunSection(run),
                         KeyValueTable(run.machine, baseline ? &baseline->machine : nullptr),
                         KeyValueTable(run.settings, baseline ? &baseline->settings : nullptr),
                         FiguresSection(run),
                         ComparisonSection(comparison.get(), baseline),
                         RecordsSection(run),
                         MemorySection(run)};
    // The bodies are finished HTML and go in unescaped. They often hold percent signs, and the
    // single arg call for both texts keeps those from being read as places.
    for (int i = 0; i < 7; ++i)
        html += QStringLiteral("<section>\n<h2>%1</h2>\n%2</section>\n")
                    .arg(QString::fromLatin1(kReportSections[i]), bodies[i]);
    html += QStringLiteral("</body>\n</html>\n");
    return html.toUtf8();
}

// Opens the file before any of the report is worked out, so a path that cannot be opened fails
// early. The overload below then takes over the open file, which is why nothing is closed here.
bool WriteReport(const results::Run& run, const results::Run* baseline, const QString& path, QString* error,
                 const std::vector<results::Run>& earlier) {
    std::string reason;
    pf::OutputFile* output = pf::OpenOutputFile(path.toLocal8Bit().toStdString(), &reason);
    if (!output) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(reason.c_str()));
        return false;
    }
    return WriteReport(run, baseline, output, path, error, earlier);
}

// Takes over output and closes it whether or not the write succeeds, so the caller must not use it
// afterwards. path serves only for the message.
bool WriteReport(const results::Run& run, const results::Run* baseline, pf::OutputFile* output,
                 const QString& path, QString* error, const std::vector<results::Run>& earlier) {
    QByteArray bytes = ReportHtml(run, baseline, earlier);
    std::string reason;
    bool written = pf::WriteOutputFile(output, bytes.toStdString(), &reason);
    // Closed before the result is looked at, so that both outcomes release the file. The reason
    // was already filled in by the write.
    pf::CloseOutputFile(output);
    if (!written)
        *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(reason.c_str()));
    return written;
}

} // namespace history
