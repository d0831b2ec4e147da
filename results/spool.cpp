// The spool's own table, the identity of the process that writes a spooled run, and the lock that
// keeps pushes one at a time.
#include "results/spool.h"

#include <QFile>
#include <QSqlQuery>
#include <QSysInfo>
#include <QVariant>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace results {
namespace {

bool Fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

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

StoreTarget SpoolTarget() {
    StoreTarget target;
    target.kind = StoreTarget::Sqlite;
    target.path = SpoolPath();
    return target;
}

bool Spool::open(QString* error) {
    if (!store.open(SpoolTarget(), error))
        return false;
    if (!store.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS spooled_runs (run_id TEXT PRIMARY KEY, "
                                   "destination TEXT NOT NULL, writer_host TEXT NOT NULL, writer_pid INTEGER "
                                   "NOT NULL, writer_start TEXT NOT NULL)"),
                    error)) {
        store.close();
        return false;
    }
    return true;
}

bool Spool::keepHead(const Run& run, const StoreTarget& destination, QString* error) {
    if (!store.begin(error))
        return false;
    QSqlQuery row(store.db);
    qint64 pid = getpid();
    bool ok = store.headRows(run, error) &&
              store.statement(row,
                              QStringLiteral("INSERT INTO spooled_runs (run_id, destination, writer_host, "
                                             "writer_pid, writer_start) VALUES (?, ?, ?, ?, ?) ON CONFLICT "
                                             "(run_id) DO UPDATE SET writer_host = excluded.writer_host, "
                                             "writer_pid = excluded.writer_pid, writer_start = "
                                             "excluded.writer_start"),
                              {run.runId, destination.destination(), HostName(), pid, ProcessStart(pid)}, error);
    if (!ok) {
        store.rollback();
        return false;
    }
    return store.commit(error);
}

bool Spool::holds(const QString& runId, QString* error) {
    QSqlQuery query(store.db);
    return store.statement(query, QStringLiteral("SELECT COUNT(*) FROM runs WHERE run_id = ?"), {runId}, error) &&
           query.next() && query.value(0).toInt() > 0;
}

std::vector<SpoolEntry> Spool::entries(QString* error) {
    std::vector<SpoolEntry> entries;
    QSqlQuery query(store.db);
    query.setForwardOnly(true);
    if (!store.prepare(
            query,
            QStringLiteral("SELECT r.run_id, r.ended_utc, s.destination, s.writer_host, s.writer_pid, "
                           "s.writer_start, (SELECT COUNT(*) FROM records c WHERE c.run_id = "
                           "r.run_id) FROM runs r LEFT JOIN spooled_runs s ON s.run_id = r.run_id "
                           "ORDER BY r.started_utc, r.run_id"),
            error) ||
        !store.execute(query, error))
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

bool Spool::remove(const QString& runId, QString* error) {
    if (!store.begin(error))
        return false;
    for (const char* table : {"statistics", "records", "spooled_runs", "runs"}) {
        QSqlQuery query(store.db);
        if (!store.statement(query, QStringLiteral("DELETE FROM %1 WHERE run_id = ?").arg(QLatin1String(table)),
                             {runId}, error)) {
            store.rollback();
            return false;
        }
    }
    return store.commit(error);
}

bool LockSpoolForPush(QString* error) {
    QByteArray directory = QFile::encodeName(DataDirectory());
    int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Fail(error, QStringLiteral("cannot open %1: %2")
                               .arg(DataDirectory(), QString::fromLocal8Bit(strerror(errno))));
    // Held by this descriptor, which stays open until the process ends.
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            QString reason = QString::fromLocal8Bit(strerror(errno));
            ::close(fd);
            return Fail(error, QStringLiteral("cannot lock %1: %2").arg(DataDirectory(), reason));
        }
    }
    return true;
}

} // namespace results
