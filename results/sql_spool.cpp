// The spool's own table and rows, which name where each spooled run was going and the process
// that writes it. Part of the module kestrelon-store.so, with the store it is one of.
#include <QFile>
#include <QSqlQuery>
#include <QSysInfo>
#include <QVariant>
#include <unistd.h>

#include "results/sql_store.h"

namespace results {
namespace {

// The start of a process as the kernel counts it (clock ticks since boot) with the boot's id, so
// a process id used again by another process, or after a reboot, is not taken for the writer.
QString ProcessStart(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    QByteArray text = stat.readAll();
    // The fields after the command's name, which is in parentheses and may hold anything.
    qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return QString();
    QList<QByteArray> fields = text.mid(close + 2).split(' ');
    constexpr int kStartTimeField = 19; // field 22 of the file, the 20th after the name
    if (fields.size() <= kStartTimeField)
        return QString();
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    QByteArray bootId = boot.open(QIODevice::ReadOnly) ? boot.readAll().trimmed() : QByteArray();
    return QString::fromLatin1(bootId + "/" + fields[kStartTimeField]);
}

QString HostName() {
    return QSysInfo::machineHostName();
}

} // namespace

bool SqlStore::makeSpoolTable(QString* error) {
    return exec(QStringLiteral("CREATE TABLE IF NOT EXISTS spooled_runs (run_id TEXT PRIMARY KEY, "
                               "destination TEXT NOT NULL, writer_host TEXT NOT NULL, writer_pid INTEGER "
                               "NOT NULL, writer_start TEXT NOT NULL)"),
                error);
}

bool SqlStore::keepSpoolHead(const Run& run, const StoreTarget& destination, QString* error) {
    if (!begin(error))
        return false;
    QSqlQuery row(db);
    qint64 pid = getpid();
    bool ok = headRows(run, error) &&
              statement(row,
                              QStringLiteral("INSERT INTO spooled_runs (run_id, destination, writer_host, "
                                             "writer_pid, writer_start) VALUES (?, ?, ?, ?, ?) ON CONFLICT "
                                             "(run_id) DO UPDATE SET writer_host = excluded.writer_host, "
                                             "writer_pid = excluded.writer_pid, writer_start = "
                                             "excluded.writer_start"),
                              {run.runId, destination.destination(), HostName(), pid, ProcessStart(pid)}, error);
    if (!ok) {
        rollback();
        return false;
    }
    return commit(error);
}

bool SqlStore::holdsRun(const QString& runId, QString* error) {
    QSqlQuery query(db);
    return statement(query, QStringLiteral("SELECT COUNT(*) FROM runs WHERE run_id = ?"), {runId}, error) &&
           query.next() && query.value(0).toInt() > 0;
}

std::vector<SpoolEntry> SqlStore::spoolEntries(QString* error) {
    std::vector<SpoolEntry> entries;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!prepare(
            query,
            QStringLiteral("SELECT r.run_id, r.ended_utc, s.destination, s.writer_host, s.writer_pid, "
                           "s.writer_start, (SELECT COUNT(*) FROM records c WHERE c.run_id = "
                           "r.run_id) FROM runs r LEFT JOIN spooled_runs s ON s.run_id = r.run_id "
                           "ORDER BY r.started_utc, r.run_id"),
            error) ||
        !execute(query, error))
        return entries;
    QString here = HostName();
    while (query.next()) {
        SpoolEntry entry;
        entry.runId = query.value(0).toString();
        entry.ended = !query.value(1).isNull() && !query.value(1).toString().isEmpty();
        entry.destination = query.value(2).toString();
        QString host = query.value(3).toString();
        qint64 pid = query.value(4).toLongLong();
        QString start = query.value(5).toString();
        entry.records = query.value(6).toInt();
        if (!host.isEmpty()) {
            entry.writer = QStringLiteral("process %1 on %2").arg(pid).arg(host);
            // A writer on another machine (a home shared over the network) cannot be seen from
            // here: its run waits until it has ended.
            entry.writerGone = host == here && (start.isEmpty() || ProcessStart(pid) != start);
        }
        entries.push_back(entry);
    }
    return entries;
}

bool SqlStore::removeSpooledRun(const QString& runId, QString* error) {
    if (!begin(error))
        return false;
    for (const char* table : {"statistics", "records", "spooled_runs", "runs"}) {
        QSqlQuery query(db);
        if (!statement(query, QStringLiteral("DELETE FROM %1 WHERE run_id = ?").arg(QLatin1String(table)),
                             {runId}, error)) {
            rollback();
            return false;
        }
    }
    return commit(error);
}

} // namespace results
