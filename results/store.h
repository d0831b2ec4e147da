// The results store: an SQLite file or a PostgreSQL server through Qt SQL, one schema and one
// code path for both, forward migrations keyed by the schema version, and the spool that keeps
// what a failed store could not take. The code that speaks SQL is the module kestrelon-store.so,
// which the first opened store loads (store_backend.h); this header maps no Qt SQL.
//
// Invariants: a Store is used only on the thread that opened it (Qt SQL's rule for connections).
// Every write is idempotent: rows are keyed by the run's UUID (and a record's sequence number),
// so writing a run twice, or pushing a spooled run twice, inserts nothing twice.
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

#include "results/record.h"

namespace results {

// The version of the store's schema this program writes (the export's format has its own,
// kSchemaVersion).
constexpr int kStoreSchemaVersion = 4;

struct StoreTarget {
    enum Kind { Off, Sqlite, Postgres } kind = Off;
    QString path; // Sqlite: the file
    // Postgres: the parts of the connection URI. An empty password leaves it to libpq
    // (PGPASSWORD, ~/.pgpass).
    QString host;
    int port = -1;
    QString database, user, password;
    QStringList options; // "key=value" connection options
    // Display: the target as a user may see it; a password never appears in it.
    QString display() const;
    // Destination: the target as a URL without its password, which ParseTarget reads back (a
    // spooled run keeps it to know where it was going).
    QString destination() const;
    // SameStore: whether both name one store (one file, or one database on one server), whatever
    // the URLs' other differences (the role that logs in, connection options).
    bool sameStore(const StoreTarget& other) const;
};

// ParseTarget: "off"; a libpq connection URI ("postgresql://user@host:port/db?host=/dir");
// "sqlite:FILE" or a file name. False with a message naming what is wrong.
bool ParseTarget(const QString& text, StoreTarget* target, QString* error);
// DataDirectory: $XDG_DATA_HOME/kestrelon, or ~/.local/share/kestrelon.
QString DataDirectory();
// DefaultTargetText: KESTRELON_DATABASE if set, else the default SQLite file.
QString DefaultTargetText();
QString SpoolPath();
// MaskPassword: the text with the secrets of any URL in it shown as "****": the password of a
// PostgreSQL URI (its role name stays), the whole user-info of any other, and password=...
QString MaskPassword(const QString& text);
// StatementTimeoutSeconds: how long one statement to a store may take before it fails with "the
// results store did not answer within N s": KESTRELON_STORE_TIMEOUT (whole seconds, 1 to 3600),
// else 20.
int StatementTimeoutSeconds();
// EndStoreStatements: the process is ending: every statement to a server under way fails at
// once, and so does every later one and every connection, so no thread waits on a server.
void EndStoreStatements();

// One row of a list of runs.
struct RunRow {
    QString runId, label, startedUtc, endedUtc, hostName, fingerprint;
    int records = 0, failed = 0;
    QStringList tests;
};

// Which runs a run list holds, newest first (a start shared by several runs: the greater run id first).
struct RunQuery {
    QString machine;        // a part of the host name or the start of the fingerprint; empty: any
    QString fingerprint;    // exactly this machine; empty: any
    QString test;           // only runs with a record of this test; empty: any
    int last = 0;           // the newest so many; 0: all
    // Only the runs after this one in the list (the next page of a list read a page at a time);
    // empty: from the newest.
    QString beforeStartedUtc, beforeRunId;
    bool withCounts = true; // count each run's records and failures and name its tests
};

// One test's statistics in one run, with the run and its machine: what a view of a whole fleet
// of machines reads.
struct FleetRow {
    QString fingerprint, hostName, cpuModel, runId, label, startedUtc, test, unit, better;
    int n = 0;
    double median = 0;
};

class StoreBackend;

// Store: one connection to a results store. The connection itself is the store module's
// (store_backend.h), loaded with the first open; a Store that is never opened loads nothing.
class Store {
  public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Open: connect and bring the schema up to this version, making an SQLite file (and
    // Kestrelon's own data directory) where there is none: a writer's opening. False with the
    // reason.
    bool open(const StoreTarget& target, QString* error);
    // OpenForReading: a reader's opening, which makes nothing: a file that does not exist is "no
    // results store at PATH"; any other failure "cannot open the store TARGET: reason".
    bool openForReading(const StoreTarget& target, QString* error);
    bool isOpen() const;
    void close();
    const StoreTarget& target() const;

    // The run's machine and run rows (insert or update of the end time and settings).
    bool writeRunHead(const Run& run, QString* error);
    // Records [from, end) of the run, in one transaction.
    bool writeRecords(const Run& run, size_t from, QString* error);
    // The run's statistics and end time.
    bool writeRunEnd(const Run& run, QString* error);
    // The whole run in one transaction.
    bool writeRun(const Run& run, QString* error);

    // ListRuns: the run list every reader of runs uses (results list, the History window).
    std::vector<RunRow> listRuns(const RunQuery& which, QString* error);
    std::vector<RunRow> listRuns(const QString& machine, int last, QString* error) {
        RunQuery which;
        which.machine = machine;
        which.last = last;
        return listRuns(which, error);
    }
    // FindRun: the run id of "last", a UUID or a unique prefix of one; empty with a message.
    QString findRun(const QString& reference, QString* error);
    bool loadRun(const QString& runId, Run* run, QString* error);
    QStringList runIds(QString* error);
    // FleetRows: every run's statistics, by machine, then oldest run first.
    std::vector<FleetRow> fleetRows(QString* error);
    // LatestStamps: each machine's stamp as its newest run took it, by fingerprint.
    QMap<QString, QJsonObject> latestStamps(QString* error);
    bool deleteRun(const QString& runId, QString* error);
    int schemaVersion(QString* error);

    // ConnectionName: the name of the store's one Qt SQL connection, with its time limits and
    // keepalives, for readers that query the schema directly (the History window takes it with
    // QSqlDatabase::database); valid while the store is open.
    QString connectionName() const;

  private:
    friend class Spool;
    // Ready: the connection of an open store, or nullptr with "the store is not open".
    StoreBackend* ready(QString* error) const;
    // Connection: the module's connection, made on first use; nullptr with the reason when the
    // module cannot be loaded.
    StoreBackend* connection(QString* error);

    StoreBackend* backend = nullptr; // owned
};

} // namespace results
