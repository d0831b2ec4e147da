// The fleet of a store's machines and its page: plain HTML and CSS, the spreads drawn as inline
// SVG written here, nothing to fetch and nothing to run.
#include "history/fleet.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>

#include "history/analysis.h"
#include "results/figures.h"
#include "results/numbers.h"
#include "results/statistics.h"

namespace history {
namespace {

// The size of a spread's picture (it scales to the page's width).
constexpr int kSpreadWidth = 360, kSpreadHeight = 36, kSpreadMargin = 8;

// The class names here are the ones FleetHtml and SpreadSvg write, so a renamed class has to
// change in both places. The spread's height is automatic, so it keeps the proportions of its
// viewBox when the width changes.
constexpr char kStyle[] = R"(
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; color: #1a1a1a; background: #fff;
       margin: 2em auto; max-width: 80em; padding: 0 1.5em; line-height: 1.4; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
h2 { font-size: 1.25em; border-bottom: 2px solid #1f5fa8; padding-bottom: 0.15em; margin-top: 1.8em; }
p.sub { color: #555; margin-top: 0; }
table { border-collapse: collapse; margin: 0.5em 0 1em; font-size: 0.9em; }
th, td { border: 1px solid #c8c8c8; padding: 0.2em 0.55em; text-align: left; vertical-align: middle; }
th { background: #eef2f7; }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.rank small { color: #333; }
td.missing { color: #888; text-align: center; }
svg.spread { width: 22em; height: auto; display: block; }
.note { color: #555; font-style: italic; }
@media print { body { margin: 0; max-width: none; font-size: 9pt; } tr { break-inside: avoid; } }
)";

// Host names, labels and units come from the store and may hold markup characters. Double quotes
// are escaped too, which the aria-label attribute in SpreadSvg relies on.
QString Esc(const QString& text) {
    return text.toHtmlEscaped();
}

QString Fixed(double value, int decimals) {
    return QString::fromStdString(results::FixedNumber(value, decimals));
}

// The tests' order: the program's own, then any other test by name.
int TestOrder(const QString& test) {
    // The place in the program's own table of figures is the sort key, and case is ignored in the
    // match.
    int place = 0;
    for (const results::Figure* f = results::FiguresBegin(); f != results::FiguresEnd(); ++f, ++place)
        if (test.compare(QLatin1String(f->keyword), Qt::CaseInsensitive) == 0)
            return place;
    // Puts an unknown test after the known ones, as long as the table has fewer than 1000 entries.
    // Unknown tests then tie, and MakeFleet's sort settles ties by name.
    return 1000;
}

// Takes a copy, so the caller's values keep their order. MakeFleet calls it only with at least one
// value.
double MedianOf(std::vector<double> values) {
    return results::Summarize(std::move(values)).median;
}

// A key the stamp lacks reads as 0, so a missing thread count drops the cores part instead of
// printing zeros. An empty stamp gives an empty text.
QString MachineText(const QJsonObject& stamp) {
    QStringList parts;
    int cores = stamp.value("physical_cores").toInt(), threads = stamp.value("logical_cores").toInt();
    if (threads > 0)
        parts << QStringLiteral("%1 cores / %2 threads").arg(cores).arg(threads);
    if (stamp.contains("memory_bytes"))
        parts << BytesText(stamp.value("memory_bytes").toDouble());
    return parts.join(QStringLiteral(", "));
}

// A test's spread: an axis from the fleet's smallest to its largest figure and a dot per machine,
// coloured by its rank.
QString SpreadSvg(const Fleet& fleet, size_t column) {
    const FleetTest& t = fleet.tests[column];
    double span = t.max - t.min;
    double inner = kSpreadWidth - 2 * kSpreadMargin;
    // Maps a figure to the picture's units: with width 360 and margin 8 the inner width is 344, so
    // the smallest figure lands at 8 and the largest at 352. With one machine, or equal figures,
    // the span is 0 and the dot goes to the middle, 180, without a division by zero.
    auto x = [&](double v) { return kSpreadMargin + (span > 0 ? (v - t.min) / span * inner : inner / 2); };
    QString svg = QStringLiteral("<svg class=\"spread\" viewBox=\"0 0 %1 %2\" role=\"img\" aria-label=\"%3\">")
                      .arg(kSpreadWidth)
                      .arg(kSpreadHeight)
                      .arg(Esc(t.test + " across the fleet"));
    int mid = kSpreadHeight / 2;
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%3\" x2=\"%2\" y2=\"%3\" stroke=\"#888\" stroke-width=\"1\"/>")
               .arg(kSpreadMargin)
               .arg(kSpreadWidth - kSpreadMargin)
               .arg(mid);
    // The fleet's median is a tick from 8 to 28 around the middle line at 18. It is drawn before
    // the dots, which cover it where they meet, but a dot's radius is 5, so the tick's ends still
    // show.
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#1f5fa8\" stroke-width=\"2\"/>")
               .arg(x(t.median), 0, 'f', 1)
               .arg(mid - 10)
               .arg(mid + 10);
    for (const FleetMachine& m : fleet.machines) {
        // Indexing by column holds because MakeFleet gives every machine one cell per test, in the
        // order of fleet.tests, including cells without a figure.
        const FleetCell& c = m.cells[column];
        if (!c.present)
            continue;
        // Colour and title are filled in by one arg call, so a percent sign in a host name is not
        // taken for a placeholder.
        svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"5\" fill=\"%3\" stroke=\"#333\" stroke-width=\"0.6\">"
                              "<title>%4</title></circle>")
                   .arg(x(c.median), 0, 'f', 1)
                   .arg(mid)
                   .arg(RankColour(c.rank, t.machines), Esc(m.hostName + ": " + FigureText(c.median)));
    }
    return svg + QStringLiteral("</svg>");
}

} // namespace

// Tests label before date, the same order as MakeFleet's choice, so the words match the runs
// picked. The text is written to fit inside a sentence of the page.
QString FleetChoice::describe() const {
    if (!label.isEmpty())
        return QStringLiteral("runs labelled \"%1\"").arg(label);
    if (!sinceUtc.isEmpty())
        return QStringLiteral("runs started since %1").arg(TimeText(sinceUtc));
    return QStringLiteral("each machine's newest run");
}

// The result is UTC text with milliseconds, because MakeFleet compares it with the runs' start
// times as text: 2026-12-01 becomes 2026-12-01T00:00:00.000Z. On failure utc is left as it was and
// error quotes the input.
bool ParseSince(const QString& text, QString* utc, QString* error) {
    QDateTime when;
    QDate day = QDate::fromString(text, Qt::ISODate);
    // A date with a time also begins with a date, so the length of 10 keeps this branch to plain
    // dates and no typed time is dropped.
    if (day.isValid() && text.size() == 10) {
        when = QDateTime(day, QTime(0, 0), Qt::UTC);
    } else {
        when = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!when.isValid())
            when = QDateTime::fromString(text, Qt::ISODate);
        // Text without an offset is parsed as local time. Setting the spec keeps the clock's
        // digits, so 18:00 means 18:00 UTC on any machine, where a conversion would shift it by
        // the local zone. Text with an offset skips this and is converted by toUTC below.
        if (when.isValid() && when.timeSpec() == Qt::LocalTime)
            when.setTimeSpec(Qt::UTC);
    }
    if (!when.isValid()) {
        *error = QStringLiteral("--since takes a date (2026-12-01) or a date and time (2026-12-01T18:00), not '%1'")
                     .arg(text);
        return false;
    }
    *utc = when.toUTC().toString(Qt::ISODateWithMs);
    return true;
}

// Rank 1 is green and rank equal to count is red: of 5 machines, rank 2 has share 0.25 and hue 90,
// rank 3 hue 60. A lone machine gets green, which also avoids dividing by zero. The rank must lie
// between 1 and count for the hue to stay between 0 and 120.
QString RankColour(int rank, int count) {
    // From green (hue 120) through yellow to red (hue 0), light enough for black text.
    double share = count > 1 ? static_cast<double>(rank - 1) / (count - 1) : 0.0;
    return QColor::fromHsl(static_cast<int>(std::lround(120 * (1 - share))), 170, 190).name();
}

// Gathers the rows by machine, picks runs, sets the columns, then fills the cells and the list of
// slower machines; ranks come last, since they need every machine's figure. The rows must come
// with each machine's runs oldest first, because the last run added is taken as the newest. An
// empty parametersOf turns off the check that earlier runs used the same parameters.
Fleet MakeFleet(const std::vector<results::FleetRow>& rows, const QMap<QString, QJsonObject>& stamps,
                const FleetChoice& choice, const ParametersOf& parametersOf) {
    Fleet fleet;
    fleet.choice = choice;
    auto chosen = [&](const results::FleetRow& row) {
        if (!choice.label.isEmpty())
            return row.label == choice.label;
        // A comparison of texts, with the bound included. It follows time only while both sides
        // have the same form of UTC timestamp.
        if (!choice.sinceUtc.isEmpty())
            return row.startedUtc >= choice.sinceUtc;
        return true;
    };
    // Per machine: its runs in order of start, and the chosen ones.
    struct MachineRuns {
        QString hostName, cpuModel;
        QStringList runs;                    // oldest first
        QSet<QString> known;                 // the same runs, to find one at once
        QMap<QString, QString> startOf, labelOf;
        QMap<QString, QMap<QString, double>> medians; // run -> test -> median
        QStringList chosen;
    };
    // Keyed by fingerprint, so a renamed machine stays one entry and two machines with the same
    // host name stay apart.
    std::map<QString, MachineRuns> machines;
    QMap<QString, std::pair<QString, QString>> testFacts; // test -> unit, better
    for (const results::FleetRow& row : rows) {
        MachineRuns& m = machines[row.fingerprint];
        // Overwritten by each row, so the name and processor of the machine's last row stand.
        m.hostName = row.hostName;
        m.cpuModel = row.cpuModel;
        // A run comes as one row per test: a run of three tests brings three rows, and only the
        // first enters it in the lists. The medians are stored outside this block so that the
        // other two count as well.
        if (!m.known.contains(row.runId)) {
            m.known.insert(row.runId);
            m.runs << row.runId;
            m.startOf[row.runId] = row.startedUtc;
            m.labelOf[row.runId] = row.label;
            if (chosen(row))
                m.chosen << row.runId;
        }
        m.medians[row.runId][row.test] = row.median;
        // Labels are collected from all rows, including runs that the choice leaves out.
        if (!row.label.isEmpty() && !fleet.labels.contains(row.label))
            fleet.labels << row.label;
        // The first row of a test settles unit and direction for its whole column.
        if (!testFacts.contains(row.test))
            testFacts[row.test] = {row.unit, row.better};
    }
    fleet.labels.sort();
    // Without a choice, each machine's newest run.
    if (choice.label.isEmpty() && choice.sinceUtc.isEmpty())
        for (auto& [fingerprint, m] : machines)
            m.chosen = QStringList{m.runs.last()};
    // A test gets a column only if a chosen run has a figure for it, so no column is without a
    // figure.
    QStringList tests;
    for (auto& [fingerprint, m] : machines)
        for (const QString& run : m.chosen)
            for (auto it = m.medians[run].begin(); it != m.medians[run].end(); ++it)
                if (!tests.contains(it.key()))
                    tests << it.key();
    std::stable_sort(tests.begin(), tests.end(), [](const QString& a, const QString& b) {
        int pa = TestOrder(a), pb = TestOrder(b);
        return pa != pb ? pa < pb : a < b;
    });
    for (const QString& test : tests) {
        FleetTest t;
        t.test = test;
        t.unit = testFacts[test].first;
        t.better = testFacts[test].second;
        fleet.tests.push_back(t);
    }
    for (auto& [fingerprint, m] : machines) {
        // With a label or a date a machine may have no chosen run. It is then left out of the
        // fleet, and the calls of last() below can count on a run being there.
        if (m.chosen.isEmpty())
            continue;
        FleetMachine machine;
        machine.fingerprint = fingerprint;
        machine.hostName = m.hostName;
        machine.cpuModel = m.cpuModel;
        machine.stamp = stamps.value(fingerprint);
        machine.chosenRuns = static_cast<int>(m.chosen.size());
        // This is the last chosen run. Under a label the machine may have newer runs, and those
        // play no part in the comparison below.
        machine.lastRunId = m.chosen.last();
        machine.lastStartedUtc = m.startOf[machine.lastRunId];
        machine.lastLabel = m.labelOf[machine.lastRunId];
        for (const FleetTest& t : fleet.tests) {
            FleetCell cell;
            std::vector<double> values;
            for (const QString& run : m.chosen)
                if (m.medians[run].contains(t.test))
                    values.push_back(m.medians[run][t.test]);
            // A machine's figure is the median of its chosen runs' medians: 10, 12 and 17 give 12.
            // Runs without the test are passed over, and cell.runs counts those that had it.
            if (!values.empty()) {
                cell.present = true;
                cell.runs = static_cast<int>(values.size());
                cell.median = MedianOf(values);
            }
            // Added even when it holds no figure, and before the continue statements below, so
            // that cells and fleet.tests keep the same indexes.
            machine.cells.push_back(cell);
            // The last chosen run against the machine's runs before it that ran the test with the
            // same parameters: a figure of other work is no history of this one.
            int lastPlace = static_cast<int>(m.runs.indexOf(machine.lastRunId));
            // The cell may come from an older chosen run. Without a figure in the last one there
            // is nothing to hold against the history.
            if (!m.medians[machine.lastRunId].contains(t.test))
                continue;
            QJsonObject parameters = parametersOf ? parametersOf(machine.lastRunId, t.test) : QJsonObject();
            // The history looks back at most kDriftRunsRead places from the last chosen run and
            // takes in runs outside the choice. The places are counted before the filter, so runs
            // without the test or with other parameters shorten the history and are not replaced
            // by older ones.
            std::vector<double> history;
            for (int i = std::max(0, lastPlace - results::kDriftRunsRead); i < lastPlace; ++i)
                if (m.medians[m.runs[i]].contains(t.test) &&
                    (!parametersOf || parametersOf(m.runs[i], t.test) == parameters))
                    history.push_back(m.medians[m.runs[i]][t.test]);
            // A machine's first run, or its first with these parameters, gets no verdict.
            if (history.empty())
                continue;
            SlowerMachine s;
            s.hostName = m.hostName;
            s.fingerprint = fingerprint;
            s.test = t.test;
            s.unit = t.unit;
            s.lastRunId = machine.lastRunId;
            s.lastMedian = m.medians[machine.lastRunId][t.test];
            s.historyMedian = MedianOf(history);
            s.historyRuns = static_cast<int>(history.size());
            // The comparison's own measure: the change with better positive, against the drift
            // this machine shows between its runs.
            s.slowerPercent = -results::ChangePercent(s.historyMedian, s.lastMedian, t.better);
            // The threshold comes from the same runs as the median. ChangePercent counts better as
            // positive and the sign is turned above, so a change of -8 % is 8 % slower and is
            // listed only if the threshold is under 8. A change that is not a finite number is not
            // listed.
            s.threshold = results::DriftOf(history);
            if (std::isfinite(s.slowerPercent) && s.slowerPercent > s.threshold.percent)
                fleet.slower.push_back(s);
        }
        fleet.machines.push_back(machine);
    }
    // Until here the machines are in order of fingerprint. The fingerprint still decides between
    // equal host names, which keeps the page's order fixed.
    std::stable_sort(fleet.machines.begin(), fleet.machines.end(), [](const FleetMachine& a, const FleetMachine& b) {
        return a.hostName != b.hostName ? a.hostName < b.hostName : a.fingerprint < b.fingerprint;
    });
    // The largest slowdown comes first; equal ones keep the order in which they were found.
    std::stable_sort(fleet.slower.begin(), fleet.slower.end(),
                     [](const SlowerMachine& a, const SlowerMachine& b) { return a.slowerPercent > b.slowerPercent; });
    // Ranks and spreads: the best figure ranks 1; machines with the same figure share a rank.
    for (size_t column = 0; column < fleet.tests.size(); ++column) {
        FleetTest& t = fleet.tests[column];
        // Any other value of better is treated as higher is better.
        bool lower = t.better == QLatin1String("lower");
        std::vector<double> values;
        for (const FleetMachine& m : fleet.machines)
            if (m.cells[column].present)
                values.push_back(m.cells[column].median);
        for (FleetMachine& m : fleet.machines) {
            FleetCell& c = m.cells[column];
            if (!c.present)
                continue;
            // The rank is one more than the number of strictly better figures: 10, 12, 12 and 15
            // with lower better rank 1, 2, 2 and 4. The full values are compared, so two figures
            // that look alike on the page can still differ in rank.
            c.rank = 1 + static_cast<int>(std::count_if(values.begin(), values.end(), [&](double v) {
                         return lower ? v < c.median : v > c.median;
                     }));
        }
        // Summarizes one figure per machine, so a machine with many runs weighs no more than one
        // with a single run. The count becomes the total shown beside each rank.
        results::Summary summary = results::Summarize(values);
        t.machines = summary.n;
        t.min = summary.min;
        t.median = summary.median;
        t.max = summary.max;
        t.cvPercent = summary.cvPercent;
    }
    return fleet;
}

// The caller's fleet is assigned only after every read has succeeded; on a failure it stays as it
// was and error holds the store's message.
bool ReadFleet(results::Store& store, const FleetChoice& choice, Fleet* fleet, QString* error) {
    // The store's first problem ends the reading.
    QString problem;
    auto failed = [&] {
        if (problem.isEmpty())
            return false;
        *error = problem;
        return true;
    };
    std::vector<results::FleetRow> rows = store.fleetRows(&problem);
    if (failed())
        return false;
    QMap<QString, QJsonObject> stamps = store.latestStamps(&problem);
    if (failed())
        return false;
    // The runs whose parameters are asked for (each machine's last chosen run and the runs before
    // it), read once each.
    std::map<QString, QMap<QString, QJsonObject>> parametersByRun;
    // MakeFleet asks once per test and run, so a run's parameters are read at the first question
    // and kept. A failed load is kept as an empty map; its message stays in problem, as this
    // function has no other way to report it.
    auto parametersOf = [&](const QString& runId, const QString& test) {
        auto it = parametersByRun.find(runId);
        if (it == parametersByRun.end()) {
            results::Run run;
            QMap<QString, QJsonObject> tests;
            // A run can hold several records of one test, and the parameters are worked out at the
            // first of them.
            if (store.loadRun(runId, &run, &problem)) {
                for (const results::Record& r : run.records)
                    if (!tests.contains(r.test))
                        tests.insert(r.test, results::TestParameters(run, r.test));
            }
            it = parametersByRun.emplace(runId, tests).first;
        }
        return it->second.value(test);
    };
    Fleet made = MakeFleet(rows, stamps, choice, parametersOf);
    // Problems met inside parametersOf show up only here. The fleet was then made with empty
    // parameters, so it is dropped.
    if (failed())
        return false;
    *fleet = std::move(made);
    return true;
}

// Builds the whole page as one string and returns it as UTF-8, the charset its head declares. It
// relies on MakeFleet's order of machines, cells and slower entries and sorts nothing itself.
QByteArray FleetHtml(const Fleet& fleet) {
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                                  "<title>Kestrelon fleet</title>\n<style>%1</style>\n</head>\n<body>\n")
                       .arg(QString::fromLatin1(kStyle));
    html += QStringLiteral("<h1>Kestrelon fleet</h1>\n<p class=\"sub\">%1 machines, %2.</p>\n")
                .arg(fleet.machines.size())
                .arg(Esc(fleet.choice.describe()));
    // Ends the page early but with its closing tags, so a choice that matches nothing still gives
    // a complete document.
    if (fleet.empty()) {
        html += QStringLiteral("<p class=\"note\">The store holds no run of %1.</p>\n</body>\n</html>\n")
                    .arg(Esc(fleet.choice.describe()));
        return html.toUtf8();
    }
    html += QStringLiteral("<h2>Figures</h2>\n<p class=\"sub\">The median of each machine's runs; its colour and "
                           "number are its rank among the machines, green for the best.</p>\n");
    html += QStringLiteral("<table class=\"fleet\">\n<tr><th>Machine</th>");
    for (const FleetTest& t : fleet.tests)
        html += QStringLiteral("<th>%1<br><small>%2, %3 is better</small></th>")
                    .arg(Esc(t.test), Esc(t.unit), Esc(t.better));
    html += QStringLiteral("</tr>\n");
    for (const FleetMachine& m : fleet.machines) {
        html += QStringLiteral("<tr><th>%1</th>").arg(Esc(m.hostName));
        for (size_t column = 0; column < fleet.tests.size(); ++column) {
            const FleetCell& c = m.cells[column];
            // The dash holds the place, so later figures stay under their own test's heading.
            if (!c.present) {
                html += QStringLiteral("<td class=\"missing\">-</td>");
                continue;
            }
            // Counts the machines that have a figure for this test, which may be fewer than the
            // fleet: in a fleet of five where three ran it, the second best shows (2/3).
            int count = fleet.tests[column].machines;
            html += QStringLiteral("<td class=\"n rank\" style=\"background:%1\">%2 <small>(%3/%4)</small></td>")
                        .arg(RankColour(c.rank, count), Esc(FigureText(c.median)))
                        .arg(c.rank)
                        .arg(count);
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n");

    html += QStringLiteral("<h2>Machines</h2>\n<table class=\"stamps\">\n<tr><th>Machine</th><th>Fingerprint</th>"
                           "<th>Processor</th><th>Cores, memory</th><th>System</th><th>Kestrelon</th>"
                           "<th>Last run</th><th>Runs</th></tr>\n");
    for (const FleetMachine& m : fleet.machines) {
        // A machine without a stamp has an empty object here, and its system and version cells
        // stay blank.
        const QJsonObject& s = m.stamp;
        QString system = s.value("distribution").toString();
        if (s.contains("kernel"))
            system += QStringLiteral(", Linux ") + s.value("kernel").toString();
        QString last = TimeText(m.lastStartedUtc);
        if (!m.lastLabel.isEmpty())
            last += QStringLiteral(" [%1]").arg(m.lastLabel);
        html += QStringLiteral("<tr><th>%1</th><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td><td>%7</td>"
                               "<td class=\"n\">%8</td></tr>\n")
                    .arg(Esc(m.hostName), Esc(m.fingerprint), Esc(m.cpuModel), Esc(MachineText(s)), Esc(system),
                         Esc(s.value("kestrelon_version").toString()), Esc(last))
                    .arg(m.chosenRuns);
    }
    html += QStringLiteral("</table>\n");

    html += QStringLiteral("<h2>Spread across the fleet</h2>\n<table class=\"spread\">\n<tr><th>Test</th>"
                           "<th>Machines</th><th>Best</th><th>Median</th><th>Worst</th><th>CV</th>"
                           "<th>Machines' figures</th></tr>\n");
    for (size_t column = 0; column < fleet.tests.size(); ++column) {
        const FleetTest& t = fleet.tests[column];
        // Decides which end is best: for figures from 10 to 40, lower is better gives best 10 and
        // worst 40, and otherwise the two swap. The picture beside them runs from smallest to
        // largest in both cases, so the best dot may be at either end.
        bool lower = t.better == QLatin1String("lower");
        html += QStringLiteral("<tr><th>%1</th><td class=\"n\">%2</td><td class=\"n\">%3</td><td class=\"n\">%4</td>"
                               "<td class=\"n\">%5</td><td class=\"n\">%6</td><td>%7</td></tr>\n")
                    .arg(Esc(t.test))
                    .arg(t.machines)
                    .arg(Esc(FigureText(lower ? t.min : t.max)), Esc(FigureText(t.median)),
                         Esc(FigureText(lower ? t.max : t.min)),
                         std::isfinite(t.cvPercent) ? Esc(Fixed(t.cvPercent, 1) + " %") : QStringLiteral("-"),
                         SpreadSvg(fleet, column));
    }
    html += QStringLiteral("</table>\n");

    html += QStringLiteral("<h2>Slower than their history</h2>\n");
    // The percentage and the number of runs are filled in from the constants in results, so the
    // explanation follows when they change.
    html += QStringLiteral("<p class=\"sub\">Machines whose last run's median is slower than the median of "
                           "their earlier runs of the test with the same parameters by more than the "
                           "comparison's threshold: the drift the machine shows between those runs, or %1 % "
                           "where it has fewer than %2 of them.</p>\n")
                .arg(Fixed(results::kDefaultDriftPercent, 0))
                .arg(results::kDriftMinimumRuns);
    // The list is also empty when no machine has earlier runs to compare with.
    if (fleet.slower.empty()) {
        html += QStringLiteral("<p class=\"note\">No machine's last run is slower than its history.</p>\n");
    } else {
        html += QStringLiteral("<table class=\"slower\">\n<tr><th>Machine</th><th>Test</th><th>Last run</th>"
                               "<th>History</th><th>Earlier runs</th><th>Slower by</th><th>Threshold</th></tr>\n");
        for (const SlowerMachine& s : fleet.slower)
            html += QStringLiteral("<tr><th>%1</th><td>%2</td><td class=\"n\">%3</td><td class=\"n\">%4</td>"
                                   "<td class=\"n\">%5</td><td class=\"n\">%6</td><td>%7</td></tr>\n")
                        .arg(Esc(s.hostName), Esc(s.test), Esc(FigureText(s.lastMedian) + " " + s.unit),
                             Esc(FigureText(s.historyMedian) + " " + s.unit))
                        .arg(s.historyRuns)
                        .arg(Esc(Fixed(s.slowerPercent, 1) + " %"), Esc(s.threshold.text()));
        html += QStringLiteral("</table>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    return html.toUtf8();
}

// Takes over the open file and closes it on success and failure alike, so a caller must not close
// it again. The path serves only for the message, and error is set only when the writing fails.
bool WriteFleetReport(const Fleet& fleet, pf::OutputFile* output, const QString& path, QString* error) {
    QByteArray bytes = FleetHtml(fleet);
    std::string reason;
    bool written = pf::WriteOutputFile(output, bytes.toStdString(), &reason);
    pf::CloseOutputFile(output);
    if (!written)
        *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(reason.c_str()));
    return written;
}

} // namespace history
