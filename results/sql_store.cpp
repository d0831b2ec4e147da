// The store over Qt SQL's QSQLITE and QPSQL drivers: its connections, schema and migrations, the
// writes of runs and the reads of them, and the watch over a server's answers. Part of the module
// kestrelon-store.so (store_backend.h).
#include "results/sql_store.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlDriver>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

#include "results/failure.h"

namespace results {
namespace {

QAtomicInt connectionCounter;

// How long SQLite waits for another writer, and a PostgreSQL server for the connection.
constexpr int kBusyTimeoutMs = 5000;
// SQLite's code for "database is locked", as Qt's driver gives it, and the pause before trying a
// statement that SQLite would not wait for again.
constexpr char kSqliteBusy[] = "5";
constexpr int kBusyRetryMs = 20;
constexpr int kConnectTimeoutSeconds = 5;

// Each migration brings the schema from the version before it to its own; none is ever changed
// once released, a change of the schema is a new migration.
struct Migration {
    int version;
    std::vector<const char*> statements;         // for both kinds of store
    std::vector<const char*> postgresStatements; // then these on a PostgreSQL server
    std::vector<const char*> sqliteStatements;   // or these in an SQLite file
};
const std::vector<Migration> kMigrations = {
    {1,
     {
         "CREATE TABLE machines (fingerprint TEXT PRIMARY KEY, host_name TEXT, cpu_model TEXT, "
         "logical_cores INTEGER, physical_cores INTEGER, memory_bytes DOUBLE PRECISION, "
         "first_seen_utc TEXT NOT NULL, stamp_json TEXT NOT NULL)",
         "CREATE TABLE runs (run_id TEXT PRIMARY KEY, fingerprint TEXT NOT NULL REFERENCES "
         "machines(fingerprint), label TEXT NOT NULL, started_utc TEXT NOT NULL, ended_utc TEXT, "
         "kestrelon_version TEXT, build_commit TEXT, machine_json TEXT NOT NULL, settings_json TEXT NOT "
         "NULL)",
         "CREATE INDEX runs_started ON runs (started_utc)",
         "CREATE TABLE records (run_id TEXT NOT NULL REFERENCES runs(run_id) ON DELETE CASCADE, "
         "seq INTEGER NOT NULL, test TEXT NOT NULL, repetition INTEGER NOT NULL, status TEXT NOT NULL, "
         "value DOUBLE PRECISION, unit TEXT NOT NULL, better TEXT NOT NULL, elapsed_s DOUBLE PRECISION, "
         "too_short INTEGER NOT NULL, params_json TEXT NOT NULL, details_json TEXT NOT NULL, "
         "text TEXT NOT NULL, time_utc TEXT NOT NULL, PRIMARY KEY (run_id, seq))",
         "CREATE INDEX records_test ON records (test)",
         "CREATE TABLE statistics (run_id TEXT NOT NULL REFERENCES runs(run_id) ON DELETE CASCADE, "
         "test TEXT NOT NULL, n INTEGER NOT NULL, median DOUBLE PRECISION, min DOUBLE PRECISION, "
         "max DOUBLE PRECISION, mean DOUBLE PRECISION, stdev DOUBLE PRECISION, cv_percent DOUBLE PRECISION, "
         "unit TEXT NOT NULL, better TEXT NOT NULL, too_short INTEGER NOT NULL, PRIMARY KEY (run_id, test))",
     },
     {},
     {}},
    // What a dashboard needs: on PostgreSQL, views with real times and JSON and the indexes that
    // let a query of the last days read only those days; in SQLite, the same two orders on the
    // stored texts (ISO 8601 in UTC sorts as time does).
    {2,
     {},
     {
         // The stored times are ISO 8601 in UTC, a form whose reading depends on no setting: an
         // index may be built over it (a plain cast to timestamptz is only stable, not immutable).
         "CREATE FUNCTION kestrelon_utc(text) RETURNS timestamptz LANGUAGE sql IMMUTABLE STRICT "
         "PARALLEL SAFE AS $$ SELECT CAST($1 AS timestamp) AT TIME ZONE 'UTC' $$",
         "CREATE INDEX runs_machine_time ON runs (fingerprint, kestrelon_utc(started_utc))",
         "CREATE INDEX runs_time ON runs (kestrelon_utc(started_utc))",
         "CREATE INDEX records_test_time ON records (test, kestrelon_utc(time_utc))",
         "CREATE VIEW kestrelon_runs AS SELECT r.run_id, r.label, kestrelon_utc(r.started_utc) AS "
         "started_at, "
         "kestrelon_utc(r.ended_utc) AS ended_at, r.fingerprint, m.host_name, m.cpu_model, m.logical_cores, "
         "m.physical_cores, m.memory_bytes, r.kestrelon_version, r.build_commit, "
         "CAST(r.machine_json AS jsonb) AS machine, CAST(r.settings_json AS jsonb) AS settings, "
         "(SELECT COUNT(*) FROM records c WHERE c.run_id = r.run_id) AS records, "
         "(SELECT COUNT(*) FROM records c WHERE c.run_id = r.run_id AND c.status <> 'ok') AS failed "
         "FROM runs r JOIN machines m ON m.fingerprint = r.fingerprint",
         "CREATE VIEW kestrelon_figures AS SELECT c.run_id, c.seq, kestrelon_utc(c.time_utc) AS recorded_at, "
         "kestrelon_utc(r.started_utc) AS run_started_at, r.label, r.fingerprint, m.host_name, m.cpu_model, "
         "c.test, c.repetition, c.status, c.value, c.unit, c.better, c.elapsed_s, c.too_short <> 0 AS "
         "too_short, "
         "CAST(c.params_json AS jsonb) AS parameters, CAST(c.details_json AS jsonb) AS details, "
         "CAST(r.settings_json AS jsonb) AS settings "
         "FROM records c JOIN runs r ON r.run_id = c.run_id JOIN machines m ON m.fingerprint = r.fingerprint",
     },
     {
         "CREATE INDEX runs_machine_time ON runs (fingerprint, started_utc)",
         "CREATE INDEX records_test_time ON records (test, time_utc)",
     }},
    // Warm-up executions: run before the measured repetitions and kept, but left out of every
    // statistic and comparison. Records stored before this version were all measured ones.
    {3,
     {
         "ALTER TABLE records ADD COLUMN warmup INTEGER NOT NULL DEFAULT 0",
     },
     {
         // A view may gain columns at its end only.
         "CREATE OR REPLACE VIEW kestrelon_figures AS SELECT c.run_id, c.seq, kestrelon_utc(c.time_utc) AS "
         "recorded_at, kestrelon_utc(r.started_utc) AS run_started_at, r.label, r.fingerprint, m.host_name, "
         "m.cpu_model, c.test, c.repetition, c.status, c.value, c.unit, c.better, c.elapsed_s, "
         "c.too_short <> 0 AS too_short, CAST(c.params_json AS jsonb) AS parameters, "
         "CAST(c.details_json AS jsonb) AS details, CAST(r.settings_json AS jsonb) AS settings, "
         "c.warmup <> 0 AS warmup "
         "FROM records c JOIN runs r ON r.run_id = c.run_id JOIN machines m ON m.fingerprint = r.fingerprint",
     },
     {}},
    // The newest run ("last") and the run lists read the runs in start order from one index,
    // ties broken by the run id, instead of sorting the whole table (a store taken back to an older
    // version by hand may still hold the index).
    {4,
     {
         "CREATE INDEX IF NOT EXISTS runs_newest ON runs (started_utc, run_id)",
     },
     {},
     {}},
};
constexpr int kLatestVersion = 4;
static_assert(kLatestVersion == kStoreSchemaVersion);

QVariant Number(double value) {
    return std::isfinite(value) ? QVariant(value) : QVariant(QMetaType::fromType<double>());
}
double NumberOf(const QVariant& value) {
    return value.isNull() ? std::nan("") : value.toDouble();
}
QString Json(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
QJsonObject ObjectOf(const QVariant& value) {
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
}

// Text for a NOT NULL column: an empty text rather than a null one.
QString Text(const QString& text) {
    return text.isNull() ? QString("") : text;
}

// The text of a failed statement: the driver's words, without any part of a connection string.
QString ErrorText(const QSqlError& sqlError) {
    QString text = sqlError.databaseText().trimmed();
    if (text.isEmpty())
        text = sqlError.driverText().trimmed();
    if (text.isEmpty())
        text = sqlError.text().trimmed();
    return MaskPassword(text.simplified());
}

// What keeps an SQLite file from being written, in words for a message ("" when nothing is seen).
QString WhyNotWritable(const StoreTarget& target) {
    if (target.kind != StoreTarget::Sqlite)
        return QString();
    QFileInfo file(target.path);
    struct statvfs fs {};
    if (statvfs(QFile::encodeName(file.absolutePath()).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return QStringLiteral(" (the file system is read-only)");
    QByteArray probe = QFile::encodeName(file.exists() ? file.absoluteFilePath() : file.absolutePath());
    if (access(probe.constData(), W_OK) != 0)
        return QStringLiteral(" (%1 cannot be written)").arg(file.exists() ? "the file" : "its directory");
    return QString();
}

// The directory of an SQLite file: Kestrelon's own data directory is made where it is missing,
// private to the user (it names the machine and its runs); any other directory must exist.
bool MakeDirectory(const QString& directory, QString* error) {
    if (QFileInfo(directory).isDir())
        return true;
    QString own = QFileInfo(DataDirectory()).absoluteFilePath();
    if (QFileInfo(directory).absoluteFilePath() != own)
        return Fail(error, QStringLiteral("the directory %1 does not exist").arg(directory));
    QDir().mkpath(QFileInfo(own).absolutePath());
    if (mkdir(QFile::encodeName(own).constData(), 0700) != 0 && !QFileInfo(own).isDir())
        return Fail(error, QStringLiteral("cannot make the directory %1: %2")
                               .arg(own, QString::fromLocal8Bit(strerror(errno))));
    return true;
}

// ---- the watch over a server's answers -------------------------------------------------------------
// libpq waits for a server's answer without a limit, so a server that has stopped (a backend held
// by a debugger or kill -STOP, a network that drops every packet) would hold a statement for
// ever. The watch shuts the socket of a statement that passes its deadline, which makes the
// waiting call return with an error; a process that is ending has every watched socket shut.
using Clock = std::chrono::steady_clock;
enum class WatchOutcome { Answered, TimedOut, Ended };

// Past the statement timeout, so that a server that still works ends the statement itself.
constexpr auto kWatchGrace = std::chrono::seconds(1);

class StatementWatch {
  public:
    // Kept for the life of the process, with its thread, which nothing joins.
    static StatementWatch& Instance() {
        static StatementWatch* watch = new StatementWatch;
        return *watch;
    }
    int arm(int socket, Clock::time_point deadline) {
        std::lock_guard<std::mutex> lock(mutex);
        int ticket = nextTicket++;
        entries[ticket] = {socket, deadline, WatchOutcome::Answered};
        if (ending)
            end(entries[ticket], WatchOutcome::Ended);
        if (!started) {
            started = true;
            std::thread([this] { Loop(); }).detach();
        }
        wake.notify_all();
        return ticket;
    }
    WatchOutcome disarm(int ticket) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = entries.find(ticket);
        if (it == entries.end())
            return WatchOutcome::Answered;
        WatchOutcome outcome = it->second.outcome;
        entries.erase(it);
        return outcome;
    }
    void endAll() {
        std::lock_guard<std::mutex> lock(mutex);
        ending = true;
        for (auto& [ticket, entry] : entries)
            end(entry, WatchOutcome::Ended);
    }
    bool isEnding() {
        std::lock_guard<std::mutex> lock(mutex);
        return ending;
    }

  private:
    struct Entry {
        int socket;
        Clock::time_point deadline;
        WatchOutcome outcome;
    };
    static void end(Entry& entry, WatchOutcome why) {
        if (entry.outcome != WatchOutcome::Answered)
            return;
        entry.outcome = why;
        ::shutdown(entry.socket, SHUT_RDWR);
    }
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            Clock::time_point next = Clock::time_point::max();
            for (auto& [ticket, entry] : entries) {
                if (entry.outcome != WatchOutcome::Answered)
                    continue;
                if (entry.deadline <= Clock::now())
                    end(entry, WatchOutcome::TimedOut);
                else
                    next = std::min(next, entry.deadline);
            }
            if (next == Clock::time_point::max())
                wake.wait(lock);
            else
                wake.wait_until(lock, next);
        }
    }
    std::mutex mutex;
    std::condition_variable wake;
    std::map<int, Entry> entries;
    int nextTicket = 1;
    bool started = false, ending = false;
};

} // namespace

// One statement under the watch: armed for a statement to a server, disarmed when it returns.
class SqlStore::Watched {
  public:
    explicit Watched(const SqlStore& store) : started(Clock::now()) {
        int socket = store.serverSocket();
        if (socket >= 0)
            ticket = StatementWatch::Instance().arm(
                socket, started + std::chrono::seconds(StatementTimeoutSeconds()) + kWatchGrace);
    }
    ~Watched() { finish(); }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
    WatchOutcome finish() {
        if (ticket) {
            outcome = StatementWatch::Instance().disarm(ticket);
            ticket = 0;
        }
        return outcome;
    }
    double seconds() const { return std::chrono::duration<double>(Clock::now() - started).count(); }

  private:
    Clock::time_point started;
    int ticket = 0;
    WatchOutcome outcome = WatchOutcome::Answered;
};

namespace {

StoreBackend* CreateStore() {
    return new SqlStore;
}

void EndStatements() {
    StatementWatch::Instance().endAll();
}

const StoreCalls kCalls = {kStoreModuleVersion, CreateStore, EndStatements};

} // namespace

// The PostgreSQL client library Qt's driver is built with.
constexpr char kLibpq[] = "libpq.so.5";

int SqlStore::serverSocket() const {
    if (where.kind != StoreTarget::Postgres || !db.isValid() || !db.driver())
        return -1;
    QVariant handle = db.driver()->handle();
    // Qt's PostgreSQL driver hands out its libpq connection, named by libpq's struct.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return -1;
    const void* connection = *static_cast<void* const*>(handle.constData());
    // libpq is the PostgreSQL driver's, loaded with it: the program is not linked with it, so a
    // start that opens no PostgreSQL store never maps libpq and the libraries it needs.
    using SocketCall = int (*)(const void*);
    static const SocketCall socketOf = [] {
        void* libpq = dlopen(kLibpq, RTLD_NOW | RTLD_NOLOAD);
        return libpq ? reinterpret_cast<SocketCall>(dlsym(libpq, "PQsocket")) : nullptr;
    }();
    return connection && socketOf ? socketOf(connection) : -1;
}

QString SqlStore::problemOf(const QSqlError& sqlError, Watched& watched) const {
    WatchOutcome outcome = watched.finish();
    // 57014: the server ended the statement (its statement timeout, which is the watch's too).
    constexpr char kQueryCanceled[] = "57014";
    bool serverTimedOut = sqlError.nativeErrorCode() == QLatin1String(kQueryCanceled) &&
                          watched.seconds() >= StatementTimeoutSeconds() - 0.5;
    if (outcome == WatchOutcome::TimedOut || serverTimedOut)
        return QStringLiteral("the results store did not answer within %1 s").arg(StatementTimeoutSeconds());
    if (outcome == WatchOutcome::Ended)
        return QStringLiteral("Kestrelon ended before the results store answered");
    return ErrorText(sqlError);
}


// ---- connection and schema -----------------------------------------------------------------------
SqlStore::SqlStore() : name(QStringLiteral("kestrelon-store-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {}

SqlStore::~SqlStore() {
    close();
}

void SqlStore::close() {
    if (db.isValid()) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    opened = false;
}

bool SqlStore::exec(const QString& sql, QString* error) {
    QSqlQuery query(db);
    return execute(query, sql, error);
}

bool SqlStore::prepare(QSqlQuery& query, const QString& sql, QString* error) {
    // PostgreSQL's driver sends a PREPARE: it is a statement of its own, which may fail or wait.
    Watched watched(*this);
    if (query.prepare(sql))
        return true;
    return Fail(error, problemOf(query.lastError(), watched));
}

bool SqlStore::execute(QSqlQuery& query, QString* error) {
    Watched watched(*this);
    if (query.exec())
        return true;
    return Fail(error, problemOf(query.lastError(), watched));
}

bool SqlStore::execute(QSqlQuery& query, const QString& sql, QString* error) {
    Watched watched(*this);
    if (query.exec(sql))
        return true;
    return Fail(error, problemOf(query.lastError(), watched));
}

bool SqlStore::bound(QSqlQuery& query, const QVariantList& values, QString* error) {
    for (const QVariant& value : values)
        query.addBindValue(value);
    return execute(query, error);
}

bool SqlStore::statement(QSqlQuery& query, const QString& sql, const QVariantList& values, QString* error) {
    return prepare(query, sql, error) && bound(query, values, error);
}

bool SqlStore::switchToWriteAheadLog(QSqlQuery& pragma, QString* error) {
    // Programs that meet a new store at the same moment all switch it to the write-ahead log.
    // SQLite answers the switch "database is locked" at once, without the busy timeout's wait,
    // when another program holds the lock, so the switch is tried again until that timeout.
    const QString sql = QStringLiteral("PRAGMA journal_mode=WAL");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    while (!pragma.exec(sql)) {
        if (pragma.lastError().nativeErrorCode() != QLatin1String(kSqliteBusy) ||
            std::chrono::steady_clock::now() >= deadline)
            return Fail(error, ErrorText(pragma.lastError()));
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyRetryMs));
    }
    return true;
}

bool SqlStore::begin(QString* error) {
    // SQLite takes the write lock at once, so two writers wait for each other instead of failing.
    return exec(where.kind == StoreTarget::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                  : QStringLiteral("BEGIN"),
                error);
}

bool SqlStore::commit(QString* error) {
    return exec(QStringLiteral("COMMIT"), error);
}

void SqlStore::rollback() {
    exec(QStringLiteral("ROLLBACK"), nullptr);
}

bool SqlStore::open(const StoreTarget& target, QString* error) {
    close();
    where = target;
    if (target.kind == StoreTarget::Off)
        return Fail(error, QStringLiteral("recording is off"));
    if (target.kind == StoreTarget::Postgres && StatementWatch::Instance().isEnding())
        return Fail(error, QStringLiteral("Kestrelon ended before the results store answered"));
    if (target.kind == StoreTarget::Sqlite) {
        QFileInfo file(target.path);
        if (!MakeDirectory(file.absolutePath(), error))
            return false;
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(target.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!target.host.isEmpty())
            db.setHostName(target.host);
        if (target.port > 0)
            db.setPort(target.port);
        db.setDatabaseName(target.database);
        if (!target.user.isEmpty())
            db.setUserName(target.user);
        if (!target.password.isEmpty())
            db.setPassword(target.password);
        QStringList options = target.options;
        bool timeoutGiven = false;
        for (const QString& option : options)
            timeoutGiven = timeoutGiven || option.startsWith(QLatin1String("connect_timeout="));
        if (!timeoutGiven)
            options << QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds);
        // A server that vanishes from the network is noticed in seconds, not at TCP's hours.
        bool keepalivesGiven = false;
        for (const QString& option : options)
            keepalivesGiven = keepalivesGiven || option.startsWith(QLatin1String("keepalives"));
        if (!keepalivesGiven)
            options << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=5")
                    << QStringLiteral("keepalives_interval=2") << QStringLiteral("keepalives_count=3");
        db.setConnectOptions(options.join(';'));
    }
    if (!db.isValid())
        return Fail(error, QStringLiteral("Qt SQL has no driver for %1 (install the Qt SQL drivers)")
                               .arg(target.kind == StoreTarget::Sqlite ? "SQLite" : "PostgreSQL"));
    if (!db.open()) {
        QString text = ErrorText(db.lastError()) + WhyNotWritable(target);
        close();
        return Fail(error, text);
    }
    if (target.kind == StoreTarget::Sqlite) {
        QSqlQuery pragma(db);
        if (!switchToWriteAheadLog(pragma, error)) {
            if (error)
                *error += WhyNotWritable(target);
            close();
            return false;
        }
        pragma.finish();
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"), nullptr);
        exec(QStringLiteral("PRAGMA foreign_keys=ON"), nullptr);
    } else {
        // The server ends a statement that waits too long (for a lock, say) itself; the watch ends
        // one the server does not answer at all.
        if (!exec(QStringLiteral("SET client_min_messages = WARNING"), error) ||
            !exec(QStringLiteral("SET statement_timeout = %1").arg(StatementTimeoutSeconds() * 1000),
                  error)) {
            close();
            return false;
        }
    }
    if (!migrate(error)) {
        close();
        return false;
    }
    opened = true;
    return true;
}

bool SqlStore::openForReading(const StoreTarget& target, QString* error) {
    // A mistyped path must not leave an empty store behind.
    if (target.kind == StoreTarget::Sqlite && !QFileInfo::exists(target.path)) {
        close();
        return Fail(error, QStringLiteral("no results store at %1").arg(target.path));
    }
    QString problem;
    if (open(target, &problem))
        return true;
    return Fail(error, QStringLiteral("cannot open the store %1: %2").arg(target.display(), problem));
}

bool SqlStore::migrate(QString* error) {
    if (!begin(error))
        return false;
    // Two processes that meet a new PostgreSQL database migrate one after the other.
    if (where.kind == StoreTarget::Postgres &&
        !exec(QStringLiteral("SELECT pg_advisory_xact_lock(7206351)"), error)) {
        rollback();
        return false;
    }
    // A store that is up to date needs no right beyond reading and writing rows: the version
    // table is made only where it is missing, and written only when a migration ran.
    QSqlQuery exists(db);
    bool known =
        execute(exists,
                where.kind == StoreTarget::Postgres
                    ? QStringLiteral("SELECT to_regclass('schema_version') IS NOT NULL")
                    : QStringLiteral("SELECT COUNT(*) > 0 FROM sqlite_master WHERE type = 'table' AND "
                                     "name = 'schema_version'"),
                error);
    if (!known) {
        rollback();
        return false;
    }
    bool present = exists.next() && exists.value(0).toBool();
    exists.finish();
    if (!present && !exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"), error)) {
        rollback();
        return false;
    }
    QSqlQuery query(db);
    if (!execute(query, QStringLiteral("SELECT MAX(version) FROM schema_version"), error)) {
        rollback();
        return false;
    }
    int version = query.next() && !query.value(0).isNull() ? query.value(0).toInt() : 0;
    query.finish();
    if (version > kLatestVersion) {
        rollback();
        return Fail(error, QStringLiteral("the store has schema version %1, newer than this Kestrelon's %2")
                               .arg(version)
                               .arg(kLatestVersion));
    }
    if (version == kLatestVersion)
        return commit(error);
    for (const Migration& migration : kMigrations) {
        if (migration.version <= version)
            continue;
        const auto& own =
            where.kind == StoreTarget::Postgres ? migration.postgresStatements : migration.sqliteStatements;
        for (const auto* list : {&migration.statements, &own}) {
            for (const char* statement : *list) {
                if (!exec(QString::fromLatin1(statement), error)) {
                    rollback();
                    return false;
                }
            }
        }
        version = migration.version;
    }
    QSqlQuery write(db);
    if (!execute(write, QStringLiteral("DELETE FROM schema_version"), error) ||
        !execute(write, QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(version),
                 error)) {
        rollback();
        return false;
    }
    return commit(error);
}

int SqlStore::schemaVersion(QString* error) {
    QSqlQuery query(db);
    if (!execute(query, QStringLiteral("SELECT MAX(version) FROM schema_version"), error))
        return -1;
    if (!query.next()) {
        Fail(error, QStringLiteral("the store has no schema version"));
        return -1;
    }
    return query.value(0).toInt();
}

// ---- writes ----------------------------------------------------------------------------------------
bool SqlStore::headRows(const Run& run, QString* error) {
    const QJsonObject& m = run.machine;
    QSqlQuery machine(db);
    if (!statement(machine,
                   QStringLiteral("INSERT INTO machines (fingerprint, host_name, cpu_model, logical_cores, "
                                  "physical_cores, memory_bytes, first_seen_utc, stamp_json) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (fingerprint) DO NOTHING"),
                   {run.fingerprint(), Text(m.value("host_name").toString()), Text(m.value("cpu_model").toString()),
                    m.value("logical_cores").toInt(), m.value("physical_cores").toInt(),
                    Number(m.value("memory_bytes").toDouble()), Text(run.startedUtc), Json(m)},
                   error))
        return false;
    QSqlQuery row(db);
    return statement(
        row,
        QStringLiteral("INSERT INTO runs (run_id, fingerprint, label, started_utc, ended_utc, kestrelon_version, "
                       "build_commit, machine_json, settings_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (run_id) DO UPDATE SET ended_utc = COALESCE(excluded.ended_utc, runs.ended_utc)"),
        {run.runId, run.fingerprint(), Text(run.label), Text(run.startedUtc),
         run.endedUtc.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(run.endedUtc),
         m.value("kestrelon_version").toString(), m.value("build_commit").toString(), Json(m), Json(run.settings)},
        error);
}

bool SqlStore::recordRows(const Run& run, size_t from, QString* error) {
    if (from >= run.records.size())
        return true;
    QSqlQuery insert(db);
    if (!prepare(insert,
                 QStringLiteral(
                     "INSERT INTO records (run_id, seq, test, repetition, status, value, unit, better, elapsed_s, "
                     "too_short, warmup, "
                     "params_json, details_json, text, time_utc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                     "ON CONFLICT (run_id, seq) DO NOTHING"),
                 error))
        return false;
    for (size_t i = from; i < run.records.size(); ++i) {
        const Record& r = run.records[i];
        if (!bound(insert,
                   {run.runId, static_cast<int>(i), Text(r.test), r.repetition, Text(r.status), Number(r.value),
                    Text(r.unit), Text(r.better), Number(r.elapsedSeconds), r.tooShort ? 1 : 0, r.warmup ? 1 : 0,
                    Json(r.params), Json(r.details), Text(r.text), Text(r.timeUtc)},
                   error))
            return false;
    }
    return true;
}

bool SqlStore::endRows(const Run& run, QString* error) {
    QSqlQuery insert(db);
    if (!prepare(
            insert,
            QStringLiteral(
                "INSERT INTO statistics (run_id, test, n, median, min, max, mean, stdev, cv_percent, unit, "
                "better, "
                "too_short) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (run_id, test) DO UPDATE "
                "SET "
                "n = excluded.n, median = excluded.median, min = excluded.min, max = excluded.max, mean = "
                "excluded.mean, "
                "stdev = excluded.stdev, cv_percent = excluded.cv_percent, too_short = excluded.too_short"),
            error))
        return false;
    for (const Statistic& s : run.statistics)
        if (!bound(insert,
                   {run.runId, Text(s.test), s.n, Number(s.median), Number(s.min), Number(s.max), Number(s.mean),
                    Number(s.stdev), Number(s.cvPercent), Text(s.unit), Text(s.better), s.tooShort ? 1 : 0},
                   error))
            return false;
    if (run.endedUtc.isEmpty())
        return true;
    QSqlQuery end(db);
    return statement(end, QStringLiteral("UPDATE runs SET ended_utc = ? WHERE run_id = ?"), {run.endedUtc, run.runId},
                     error);
}

#define KS_IN_TRANSACTION(body)                                                                              \
    do {                                                                                                     \
        if (!opened)                                                                                         \
            return Fail(error, QStringLiteral("the store is not open"));                                     \
        if (!begin(error))                                                                                   \
            return false;                                                                                    \
        if (!(body)) {                                                                                       \
            rollback();                                                                                      \
            return false;                                                                                    \
        }                                                                                                    \
        return commit(error);                                                                                \
    } while (0)

bool SqlStore::writeRunHead(const Run& run, QString* error) {
    KS_IN_TRANSACTION(headRows(run, error));
}

bool SqlStore::writeRecords(const Run& run, size_t from, QString* error) {
    KS_IN_TRANSACTION(recordRows(run, from, error));
}

bool SqlStore::writeRunEnd(const Run& run, QString* error) {
    KS_IN_TRANSACTION(endRows(run, error));
}

bool SqlStore::writeRun(const Run& run, QString* error) {
    KS_IN_TRANSACTION(headRows(run, error) && recordRows(run, 0, error) && endRows(run, error));
}

// ---- reads -----------------------------------------------------------------------------------------
std::vector<RunRow> SqlStore::listRuns(const RunQuery& which, QString* error) {
    std::vector<RunRow> rows;
    QString sql =
        QStringLiteral("SELECT r.run_id, r.label, r.started_utc, r.ended_utc, m.host_name, r.fingerprint");
    if (which.withCounts)
        sql +=
            QStringLiteral(", (SELECT COUNT(*) FROM records c WHERE c.run_id = r.run_id), "
                           "(SELECT COUNT(*) FROM records c WHERE c.run_id = r.run_id AND c.status <> 'ok')");
    sql += QStringLiteral(" FROM runs r JOIN machines m ON m.fingerprint = r.fingerprint WHERE 1 = 1 ");
    if (!which.machine.isEmpty())
        sql += QStringLiteral("AND (m.host_name LIKE ? ESCAPE '!' OR r.fingerprint LIKE ? ESCAPE '!') ");
    if (!which.fingerprint.isEmpty())
        sql += QStringLiteral("AND r.fingerprint = ? ");
    // Each run is asked for its own records of the test, so a page of the list reads as many runs
    // as it shows, not every run with such a record.
    if (!which.test.isEmpty())
        sql += QStringLiteral("AND EXISTS (SELECT 1 FROM records t WHERE t.run_id = r.run_id AND t.test = ?) ");
    if (!which.beforeStartedUtc.isEmpty())
        sql += QStringLiteral("AND (r.started_utc, r.run_id) < (?, ?) ");
    // The order of the index runs_newest, the same as "last" takes.
    sql += QStringLiteral("ORDER BY r.started_utc DESC, r.run_id DESC");
    if (which.last > 0)
        sql += QStringLiteral(" LIMIT %1").arg(which.last);
    QVariantList values;
    if (!which.machine.isEmpty()) {
        QString pattern = which.machine;
        pattern.replace('!', "!!").replace('%', "!%").replace('_', "!_");
        values << "%" + pattern + "%" << pattern + "%";
    }
    if (!which.fingerprint.isEmpty())
        values << which.fingerprint;
    if (!which.test.isEmpty())
        values << which.test;
    if (!which.beforeStartedUtc.isEmpty())
        values << which.beforeStartedUtc << which.beforeRunId;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!statement(query, sql, values, error))
        return rows;
    while (query.next()) {
        RunRow row;
        row.runId = query.value(0).toString();
        row.label = query.value(1).toString();
        row.startedUtc = query.value(2).toString();
        row.endedUtc = query.value(3).toString();
        row.hostName = query.value(4).toString();
        row.fingerprint = query.value(5).toString();
        if (which.withCounts) {
            row.records = query.value(6).toInt();
            row.failed = query.value(7).toInt();
        }
        rows.push_back(row);
    }
    query.finish();
    if (!which.withCounts)
        return rows;
    QSqlQuery tests(db);
    if (!prepare(tests, QStringLiteral("SELECT DISTINCT test FROM records WHERE run_id = ? ORDER BY test"),
                 error))
        return {};
    for (RunRow& row : rows) {
        if (!bound(tests, {row.runId}, error))
            return {};
        while (tests.next())
            row.tests << tests.value(0).toString();
    }
    return rows;
}

QString SqlStore::findRun(const QString& reference, QString* error) {
    QSqlQuery query(db);
    if (reference == QLatin1String("last")) {
        if (!execute(query,
                     QStringLiteral("SELECT run_id FROM runs ORDER BY started_utc DESC, run_id DESC LIMIT 1"),
                     error))
            return QString();
        if (query.next())
            return query.value(0).toString();
        Fail(error, QStringLiteral("the store holds no run yet"));
        return QString();
    }
    static const QRegularExpression idPrefix(QStringLiteral("^[0-9a-fA-F-]{1,36}$"));
    if (!idPrefix.match(reference).hasMatch()) {
        Fail(error, QStringLiteral("%1 is no run id (a run id, a prefix of one, or last)").arg(reference));
        return QString();
    }
    if (!statement(query, QStringLiteral("SELECT run_id FROM runs WHERE run_id LIKE ? ORDER BY run_id LIMIT 2"),
                   {reference.toLower() + "%"}, error))
        return QString();
    QStringList found;
    while (query.next())
        found << query.value(0).toString();
    if (found.isEmpty())
        Fail(error, QStringLiteral("no run has the id %1").arg(reference));
    else if (found.size() > 1)
        Fail(error, QStringLiteral("more than one run has an id that begins with %1").arg(reference));
    return found.size() == 1 ? found.first() : QString();
}

bool SqlStore::loadRun(const QString& runId, Run* run, QString* error) {
    *run = Run();
    QSqlQuery head(db);
    if (!statement(head,
                   QStringLiteral("SELECT run_id, label, started_utc, ended_utc, machine_json, settings_json "
                                  "FROM runs WHERE run_id = ?"),
                   {runId}, error))
        return false;
    if (!head.next())
        return Fail(error, QStringLiteral("no run has the id %1").arg(runId));
    run->runId = head.value(0).toString();
    run->label = head.value(1).toString();
    run->startedUtc = head.value(2).toString();
    run->endedUtc = head.value(3).toString();
    run->machine = ObjectOf(head.value(4));
    run->settings = ObjectOf(head.value(5));
    QSqlQuery records(db);
    records.setForwardOnly(true);
    if (!statement(records,
                   QStringLiteral("SELECT test, repetition, status, value, unit, better, elapsed_s, too_short, "
                                  "params_json, details_json, text, time_utc, warmup FROM records "
                                  "WHERE run_id = ? ORDER BY seq"),
                   {runId}, error))
        return false;
    while (records.next()) {
        Record r;
        r.test = records.value(0).toString();
        r.repetition = records.value(1).toInt();
        r.status = records.value(2).toString();
        r.value = NumberOf(records.value(3));
        r.unit = records.value(4).toString();
        r.better = records.value(5).toString();
        r.elapsedSeconds = NumberOf(records.value(6));
        r.tooShort = records.value(7).toInt() != 0;
        r.params = ObjectOf(records.value(8));
        r.details = ObjectOf(records.value(9));
        r.text = records.value(10).toString();
        r.timeUtc = records.value(11).toString();
        r.warmup = records.value(12).toInt() != 0;
        run->records.push_back(r);
    }
    QSqlQuery statistics(db);
    statistics.setForwardOnly(true);
    if (!statement(statistics,
                   QStringLiteral("SELECT test, n, median, min, max, mean, stdev, cv_percent, unit, better, "
                                  "too_short FROM statistics WHERE run_id = ?"),
                   {runId}, error))
        return false;
    std::vector<Statistic> stored;
    while (statistics.next()) {
        Statistic s;
        s.test = statistics.value(0).toString();
        s.n = statistics.value(1).toInt();
        s.median = NumberOf(statistics.value(2));
        s.min = NumberOf(statistics.value(3));
        s.max = NumberOf(statistics.value(4));
        s.mean = NumberOf(statistics.value(5));
        s.stdev = NumberOf(statistics.value(6));
        s.cvPercent = NumberOf(statistics.value(7));
        s.unit = statistics.value(8).toString();
        s.better = statistics.value(9).toString();
        s.tooShort = statistics.value(10).toInt() != 0;
        stored.push_back(s);
    }
    // In the order of the tests' first records, as the run computed them.
    for (const Statistic& s : ComputeStatistics(run->records))
        for (const Statistic& t : stored)
            if (t.test == s.test)
                run->statistics.push_back(t);
    for (const Statistic& t : stored) {
        bool listed = false;
        for (const Statistic& s : run->statistics)
            listed = listed || s.test == t.test;
        if (!listed)
            run->statistics.push_back(t);
    }
    return true;
}

QStringList SqlStore::runIds(QString* error) {
    QStringList ids;
    QSqlQuery query(db);
    if (!execute(query, QStringLiteral("SELECT run_id FROM runs ORDER BY started_utc"), error)) {
        return ids;
    }
    while (query.next())
        ids << query.value(0).toString();
    return ids;
}

std::vector<FleetRow> SqlStore::fleetRows(QString* error) {
    std::vector<FleetRow> rows;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!execute(query,
                 QStringLiteral(
            "SELECT r.fingerprint, m.host_name, m.cpu_model, r.run_id, r.label, r.started_utc, s.test, s.unit, "
            "s.better, s.n, s.median FROM statistics s JOIN runs r ON r.run_id = s.run_id "
            "JOIN machines m ON m.fingerprint = r.fingerprint WHERE s.n > 0 AND s.median IS NOT NULL "
            "ORDER BY r.fingerprint, r.started_utc, r.run_id"),
                 error)) {
        return rows;
    }
    while (query.next()) {
        FleetRow row;
        row.fingerprint = query.value(0).toString();
        row.hostName = query.value(1).toString();
        row.cpuModel = query.value(2).toString();
        row.runId = query.value(3).toString();
        row.label = query.value(4).toString();
        row.startedUtc = query.value(5).toString();
        row.test = query.value(6).toString();
        row.unit = query.value(7).toString();
        row.better = query.value(8).toString();
        row.n = query.value(9).toInt();
        row.median = query.value(10).toDouble();
        rows.push_back(row);
    }
    return rows;
}

QMap<QString, QJsonObject> SqlStore::latestStamps(QString* error) {
    QMap<QString, QJsonObject> stamps;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!execute(query,
                 QStringLiteral(
            "SELECT r.fingerprint, r.machine_json FROM runs r WHERE r.run_id = (SELECT x.run_id FROM runs x "
            "WHERE x.fingerprint = r.fingerprint ORDER BY x.started_utc DESC, x.run_id DESC LIMIT 1)"),
                 error)) {
        return stamps;
    }
    while (query.next())
        stamps.insert(query.value(0).toString(), ObjectOf(query.value(1)));
    return stamps;
}

bool SqlStore::deleteRun(const QString& runId, QString* error) {
    auto remove = [&]() {
        for (const char* table : {"statistics", "records", "runs"}) {
            QSqlQuery query(db);
            if (!statement(query, QStringLiteral("DELETE FROM %1 WHERE run_id = ?").arg(QLatin1String(table)),
                           {runId}, error))
                return false;
        }
        return true;
    };
    KS_IN_TRANSACTION(remove());
}

} // namespace results

extern "C" __attribute__((visibility("default"))) const results::StoreCalls* KestrelonStoreModule() {
    return &results::kCalls;
}
