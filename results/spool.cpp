// The spool as the program uses it: a store on the spool's file, whose own table the store's
// module writes (sql_spool.cpp), and the lock that keeps pushes one at a time.
#include "results/spool.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "results/failure.h"
#include "results/store_backend.h"

namespace results {

StoreTarget SpoolTarget() {
    StoreTarget target;
    target.kind = StoreTarget::Sqlite;
    target.path = SpoolPath();
    return target;
}

bool Spool::open(QString* error) {
    if (!store.open(SpoolTarget(), error))
        return false;
    if (!store.backend->makeSpoolTable(error)) {
        store.close();
        return false;
    }
    return true;
}

bool Spool::keepHead(const Run& run, const StoreTarget& destination, QString* error) {
    StoreBackend* backend = store.ready(error);
    return backend && backend->keepSpoolHead(run, destination, error);
}

bool Spool::holds(const QString& runId, QString* error) {
    StoreBackend* backend = store.ready(error);
    return backend && backend->holdsRun(runId, error);
}

std::vector<SpoolEntry> Spool::entries(QString* error) {
    StoreBackend* backend = store.ready(error);
    return backend ? backend->spoolEntries(error) : std::vector<SpoolEntry>();
}

bool Spool::remove(const QString& runId, QString* error) {
    StoreBackend* backend = store.ready(error);
    return backend && backend->removeSpooledRun(runId, error);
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
