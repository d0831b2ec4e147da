// The History window's queries over Qt SQL, against the store's documented schema, in SQL that
// SQLite and PostgreSQL both take (the one aggregate of texts aside).
#include "history/source.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cmath>

#include "results/failure.h"
#include "results/figures.h"
#include "results/machine.h"

namespace history {
namespace {

using results::Fail;

// Also serves where a query ran but gave no row, as in runCount: the driver has then set no error
// text, so a general sentence keeps the message from being empty.
QString ErrorOf(const QSqlQuery& query) {
    QString text = query.lastError().text().trimmed();
    return text.isEmpty() ? QStringLiteral("the store did not answer") : text;
}

double NumberOf(const QVariant& value) {
    return value.isNull() ? std::nan("") : value.toDouble();
}

// The place of a test among the program's tests; unknown keywords after them.
int TestOrder(const QString& keyword) {
    const results::Figure* figure = results::FigureByKeyword(keyword);
    // Two unknown keywords both get 1000 and so tie, and SortTests then orders them by name.
    return figure ? figure->testId : 1000;
}

void SortTests(QStringList* tests) {
    std::stable_sort(tests->begin(), tests->end(), [](const QString& a, const QString& b) {
        int oa = TestOrder(a), ob = TestOrder(b);
        return oa != ob ? oa < ob : a < b;
    });
}

} // namespace

// Needs the counts that Source::details fills in: on an ended run whose details have not been read
// they are all 0 and the text is "ok". A missing end time wins over any counts.
QString RunItem::status() const {
    if (endedUtc.isEmpty())
        return QStringLiteral("not ended");
    QStringList parts;
    if (errors > 0)
        parts << (errors == 1 ? QStringLiteral("1 error") : QStringLiteral("%1 errors").arg(errors));
    // The number of halted records is left out: 2 errors and 3 halted records give "2 errors,
    // halted".
    if (halted > 0)
        parts << QStringLiteral("halted");
    return parts.isEmpty() ? QStringLiteral("ok") : parts.join(QStringLiteral(", "));
}

QString MachineItem::display() const {
    return cpuModel.isEmpty() ? hostName : QStringLiteral("%1 (%2)").arg(hostName, cpuModel);
}

Source::Source() = default;

Source::~Source() {
    // Qt wants no handle left on a connection when it is removed, so this copy is dropped in the
    // body, before the members are destroyed.
    db = QSqlDatabase(); // the store closes its connection
}

bool Source::open(const QString& text, QString* error) {
    results::StoreTarget target;
    if (!results::ParseTarget(text, &target, error))
        return false;
    // "off" parses as a valid target but names nothing to read, so it is turned into a message
    // here.
    if (target.kind == results::StoreTarget::Off)
        return Fail(error, QStringLiteral("the results store is off: name one with --database or "
                                          "KESTRELON_DATABASE"));
    if (!store.openForReading(target, error))
        return false;
    // The window reads through the store's own connection: one set-up of its time limits,
    // keepalives and parameters.
    db = QSqlDatabase::database(store.connectionName(), false);
    return true;
}

std::vector<MachineItem> Source::machines(QString* error) {
    std::vector<MachineItem> items;
    QSqlQuery query(db);
    // Rows are read once from first to last, so Qt need not cache the ones already passed.
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT fingerprint, host_name, cpu_model FROM machines "
                                   "ORDER BY host_name, fingerprint"))) {
        Fail(error, ErrorOf(query));
        return items;
    }
    while (query.next())
        items.push_back({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return items;
}

// With records of A, A and B the recursion yields A, B and then null, since MIN over no rows is
// null. The null ends the recursion and the outer WHERE drops it, so a store without records gives
// an empty list. The names come out in the database's text order and are put in the program's
// order afterwards.
QStringList Source::tests(QString* error) {
    QStringList tests;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // One step down the index records_test per test, the smallest name after the last one found,
    // instead of reading every record for their few distinct names.
    if (!query.exec(QStringLiteral("WITH RECURSIVE t(test) AS (SELECT MIN(test) FROM records UNION ALL "
                                   "SELECT (SELECT MIN(test) FROM records WHERE test > t.test) FROM t "
                                   "WHERE t.test IS NOT NULL) SELECT test FROM t WHERE test IS NOT NULL"))) {
        Fail(error, ErrorOf(query));
        return tests;
    }
    while (query.next())
        tests << query.value(0).toString();
    SortTests(&tests);
    return tests;
}

// A page is found by the position of the last run already held, not by a row offset. An empty list
// without a message means that no runs are left.
std::vector<RunItem> Source::runsPage(const QString& fingerprint, const QString& test, const RunItem* after,
                                      int count, QString* error) {
    std::vector<RunItem> items;
    results::RunQuery which;
    which.fingerprint = fingerprint;
    which.test = test;
    which.last = count;
    // Start time and run id go together: two runs may have started at the same moment, and the
    // time alone could not tell which of them the list already holds.
    if (after) {
        which.beforeStartedUtc = after->startedUtc;
        which.beforeRunId = after->runId;
    }
    which.withCounts = false; // a run's counts are read when it is shown (details)
    // A text of its own, so that this call is judged by its own outcome even if error already
    // holds an earlier message.
    QString problem;
    std::vector<results::RunRow> rows = store.listRuns(which, &problem);
    if (!problem.isEmpty()) {
        Fail(error, problem);
        return items;
    }
    items.reserve(rows.size());
    for (const results::RunRow& row : rows) {
        RunItem item;
        item.runId = row.runId;
        item.label = row.label;
        item.startedUtc = row.startedUtc;
        item.endedUtc = row.endedUtc;
        item.hostName = row.hostName;
        item.fingerprint = row.fingerprint;
        items.push_back(item);
    }
    return items;
}

// -1 marks a failed read, which keeps it apart from an empty store's 0.
int Source::runCount(QString* error) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM runs")) || !query.next()) {
        Fail(error, ErrorOf(query));
        return -1;
    }
    return query.value(0).toInt();
}

bool Source::details(RunItem* item, QString* error) {
    // Set before the query, so a read that fails is not tried again each time the view asks for
    // the row; the row then shows zero counts.
    item->detailed = true;
    item->records = item->errors = item->halted = 0;
    item->tests.clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT test, status, COUNT(*) FROM records WHERE run_id = ? GROUP BY test, status"));
    query.addBindValue(item->runId);
    if (!query.exec())
        return Fail(error, ErrorOf(query));
    // One row per pair of test and status. A with 5 "ok" and 1 "error" and B with 3 "ok" give 9
    // records, 1 error and the tests A, B; A arrives twice, hence the check before it is added.
    // Any other status counts towards records alone.
    while (query.next()) {
        QString test = query.value(0).toString(), status = query.value(1).toString();
        int count = query.value(2).toInt();
        item->records += count;
        if (status == QLatin1String("error"))
            item->errors += count;
        else if (status == QLatin1String("halted"))
            item->halted += count;
        if (!item->tests.contains(test))
            item->tests << test;
    }
    SortTests(&item->tests);
    return true;
}

// On a failed query the result has no machines and error holds the reason. Otherwise each machine
// gets a series when its first usable row is met, and the order of points and machines is settled
// after the loop.
Trend Source::trend(const QString& test, const QString& mainFingerprint, QString* error, int newestRuns) {
    Trend trend;
    trend.test = test;
    trend.newestRuns = std::max(0, newestRuns);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Newest first, so that the newest runs are read from the index runs_newest and the reading
    // stops after them (the cross join keeps SQLite from starting at the statistics instead); the
    // points are put oldest first below.
    query.prepare(QStringLiteral(
        "SELECT r.run_id, r.started_utc, r.fingerprint, m.host_name, s.n, s.median, s.min, s.max, s.unit, "
        "s.better FROM runs r CROSS JOIN statistics s JOIN machines m ON m.fingerprint = r.fingerprint "
        "WHERE s.run_id = r.run_id AND s.test = ? AND s.n > 0 ORDER BY r.started_utc DESC, r.run_id DESC") +
        (trend.newestRuns > 0 ? QStringLiteral(" LIMIT %1").arg(trend.newestRuns) : QString()));
    // The limit counts the runs of all machines together, so a machine whose runs are all older
    // than the newest ones read has no series.
    query.addBindValue(test);
    if (!query.exec()) {
        Fail(error, ErrorOf(query));
        return trend;
    }
    bool named = false;
    // Counts the rows skipped below too, because it is compared with the query's limit: 1000 rows
    // with 3 unusable ones still reached a limit of 1000.
    int read = 0;
    while (query.next()) {
        ++read;
        TrendPoint point;
        point.runId = query.value(0).toString();
        point.startedUtc = query.value(1).toString();
        QDateTime time = QDateTime::fromString(point.startedUtc, Qt::ISODateWithMs);
        // Without a valid start the point has no place on the time axis.
        if (!time.isValid())
            continue;
        point.msSinceEpoch = time.toMSecsSinceEpoch();
        point.n = query.value(4).toInt();
        point.median = NumberOf(query.value(5));
        point.min = NumberOf(query.value(6));
        point.max = NumberOf(query.value(7));
        if (!std::isfinite(point.median))
            continue;
        // One missing end drops both: median 10, min 9 and no max become 10, 10, 10, a point
        // without a spread.
        if (!std::isfinite(point.min) || !std::isfinite(point.max))
            point.min = point.max = point.median;
        if (!named) { // the newest run's unit and direction
            trend.unit = query.value(8).toString();
            trend.better = query.value(9).toString();
            named = true;
        }
        QString fingerprint = query.value(2).toString();
        auto series = std::find_if(trend.machines.begin(), trend.machines.end(),
                                   [&](const TrendSeries& s) { return s.fingerprint == fingerprint; });
        if (series == trend.machines.end()) {
            trend.machines.push_back({fingerprint, query.value(3).toString(), {}});
            // push_back may have moved the vector's storage, so the iterator is taken anew.
            series = trend.machines.end() - 1;
        }
        series->points.push_back(point);
    }
    // 40 rows read against a limit of 1000 mean that nothing was cut off. Without a limit the
    // value is 0 already and the test fails.
    if (read < trend.newestRuns)
        trend.newestRuns = 0; // every run of the test was read
    // Read newest first: each series oldest first, and the machines in the order of their
    // oldest run read.
    for (TrendSeries& series : trend.machines)
        std::reverse(series.points.begin(), series.points.end());
    std::stable_sort(trend.machines.begin(), trend.machines.end(), [](const TrendSeries& a, const TrendSeries& b) {
        // front() is valid because a series is created together with its first point, and after
        // the reversal it is the oldest one.
        const TrendPoint &x = a.points.front(), &y = b.points.front();
        return x.startedUtc != y.startedUtc ? x.startedUtc < y.startedUtc : x.runId < y.runId;
    });
    // Moves the main machine's series to the front and keeps the others in order; if it has no
    // series, nothing changes.
    std::stable_partition(trend.machines.begin(), trend.machines.end(),
                          [&](const TrendSeries& s) { return s.fingerprint == mainFingerprint; });
    return trend;
}

// Builds a partial run: just the machine and, for each record, the test, status, details and
// warm-up flag. If MemoryPictureOf comes to need another field, it has to be read here as well.
MemoryPicture Source::memoryOf(const QString& runId, QString* error) {
    results::Run run;
    run.runId = runId;
    QSqlQuery head(db);
    head.setForwardOnly(true);
    head.prepare(QStringLiteral("SELECT machine_json FROM runs WHERE run_id = ?"));
    head.addBindValue(runId);
    if (!head.exec()) {
        Fail(error, ErrorOf(head));
        return MemoryPicture();
    }
    // For an unknown run id there is no row and the machine stays an empty object; the record
    // query then finds nothing either.
    if (head.next())
        run.machine = QJsonDocument::fromJson(head.value(0).toString().toUtf8()).object();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT status, details_json, warmup FROM records WHERE run_id = ? AND "
                                 "test = 'MEMORYACCESS' ORDER BY seq"));
    query.addBindValue(runId);
    if (!query.exec()) {
        Fail(error, ErrorOf(query));
        return MemoryPicture();
    }
    while (query.next()) {
        results::Record record;
        record.test = QStringLiteral("MEMORYACCESS");
        record.status = query.value(0).toString();
        record.details = QJsonDocument::fromJson(query.value(1).toString().toUtf8()).object();
        record.warmup = query.value(2).toInt() != 0;
        run.records.push_back(record);
    }
    return MemoryPictureOf(run);
}

namespace {

// Sorts the values in place first. It needs at least one, since n = 0 would index before the
// start. 1, 2, 3, 10 give (2 + 3) / 2 = 2.5.
double MedianOfSorted(std::vector<double>* values) {
    std::sort(values->begin(), values->end());
    size_t n = values->size();
    return n % 2 ? (*values)[n / 2] : ((*values)[n / 2 - 1] + (*values)[n / 2]) / 2;
}

// The stretch's runs as one point (a stretch of one run is that run's point).
TrendPoint Gathered(const std::vector<const TrendPoint*>& runs) {
    if (runs.size() == 1)
        return *runs[0];
    // The runs are oldest first; of an even number this is the later of the two middle ones, index
    // 2 of 4.
    const TrendPoint& middle = *runs[runs.size() / 2];
    // runId stays empty, which marks the point as gathered.
    TrendPoint point;
    point.startedUtc = middle.startedUtc;
    point.msSinceEpoch = middle.msSinceEpoch;
    point.min = runs[0]->min;
    point.max = runs[0]->max;
    std::vector<double> medians;
    for (const TrendPoint* p : runs) {
        point.n += p->n;
        point.runs += p->runs;
        point.min = std::min(point.min, p->min);
        point.max = std::max(point.max, p->max);
        medians.push_back(p->median);
    }
    // Three single runs add up to 1 + 1 + 1 + 1 = 4, less one is 3.
    point.runs -= 1; // counted from the one the point starts with
    point.median = MedianOfSorted(&medians);
    return point;
}

} // namespace

void ThinTrend(Trend* trend, int limit, const QStringList& keep) {
    // At least 3 leaves two or more stretches beside the newest run, so the division below is
    // never by zero.
    limit = std::max(limit, 3);
    for (TrendSeries& series : trend->machines) {
        std::vector<TrendPoint>& points = series.points;
        if (static_cast<int>(points.size()) <= limit)
            continue;
        // Stretches of equal time between the oldest and the newest run, the newest a point of
        // its own.
        qint64 first = points.front().msSinceEpoch, last = points.back().msSinceEpoch;
        int stretches = limit - 1;
        // At least 1 ms, for runs that all started together. With limit 120, a history of 1190
        // days gives 119 stretches of 10 days.
        double width = std::max(1.0, static_cast<double>(last - first) / stretches);
        std::vector<TrendPoint> thinned;
        // Points into points, so it must be emptied by close before points is replaced at the end.
        std::vector<const TrendPoint*> stretch;
        qint64 stretchIndex = -1;
        auto close = [&] {
            if (!stretch.empty())
                thinned.push_back(Gathered(stretch));
            stretch.clear();
        };
        for (size_t i = 0; i < points.size(); ++i) {
            const TrendPoint& p = points[i];
            // Closing first keeps the output in time order. Runs after a kept one in the same
            // stretch of time start a new point, so kept runs can push the total above limit.
            if (i + 1 == points.size() || (!p.runId.isEmpty() && keep.contains(p.runId))) {
                close();
                thinned.push_back(p);
                continue;
            }
            // Runs started at the same time as the newest one belong to the last stretch.
            auto index = std::min<qint64>(stretches - 1,
                                          static_cast<qint64>(static_cast<double>(p.msSinceEpoch - first) / width));
            // Stretches of time without a run produce no point.
            if (index != stretchIndex)
                close();
            stretchIndex = index;
            stretch.push_back(&p);
        }
        close();
        points = std::move(thinned);
    }
}

QString ThisMachine() {
    return results::Fingerprint(results::TakeMachineStamp(results::DisplayFacts(), {}));
}

} // namespace history
