// The results store as its module kestrelon-store.so gives it: the program loads the module, and
// with it Qt SQL and its drivers, when it first opens a store (store.cpp), not at its start. A
// start that records nothing (--no-store, a window that runs no test) maps no Qt SQL.
//
// The module holds the code that speaks SQL (sql_store.cpp, sql_spool.cpp) and the three files of
// the results layer it calls (the targets, the records and the statistics). The checks and
// benchmarks link it.
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

#include "results/record.h"
#include "results/spool.h"
#include "results/store.h"

namespace results {

constexpr const char* kStoreModuleFile = "kestrelon-store.so";
constexpr const char* kStoreModuleEntry = "KestrelonStoreModule";
// Kept in step with the program it is built with: a table of another layout is refused.
constexpr int kStoreModuleVersion = 1;

// One connection to a store, as Store and Spool use it (store.h and spool.h say what each call
// does). Used only on the thread that opened it.
class StoreBackend {
  public:
    virtual ~StoreBackend() = default;

    virtual bool open(const StoreTarget& target, QString* error) = 0;
    virtual bool openForReading(const StoreTarget& target, QString* error) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual const StoreTarget& target() const = 0;
    virtual QString connectionName() const = 0;

    virtual bool writeRunHead(const Run& run, QString* error) = 0;
    virtual bool writeRecords(const Run& run, size_t from, QString* error) = 0;
    virtual bool writeRunEnd(const Run& run, QString* error) = 0;
    virtual bool writeRun(const Run& run, QString* error) = 0;

    virtual std::vector<RunRow> listRuns(const RunQuery& which, QString* error) = 0;
    virtual QString findRun(const QString& reference, QString* error) = 0;
    virtual bool loadRun(const QString& runId, Run* run, QString* error) = 0;
    virtual QStringList runIds(QString* error) = 0;
    virtual std::vector<FleetRow> fleetRows(QString* error) = 0;
    virtual QMap<QString, QJsonObject> latestStamps(QString* error) = 0;
    virtual bool deleteRun(const QString& runId, QString* error) = 0;
    virtual int schemaVersion(QString* error) = 0;

    // The spool's own table, in a store opened on the spool's file.
    virtual bool makeSpoolTable(QString* error) = 0;
    virtual bool keepSpoolHead(const Run& run, const StoreTarget& destination, QString* error) = 0;
    virtual bool holdsRun(const QString& runId, QString* error) = 0;
    virtual std::vector<SpoolEntry> spoolEntries(QString* error) = 0;
    virtual bool removeSpooledRun(const QString& runId, QString* error) = 0;
};

struct StoreCalls {
    int version;
    // Create: a store that is not open yet.
    StoreBackend* (*create)();
    // EndStatements: EndStoreStatements for the module's connections.
    void (*endStatements)();
};

} // namespace results

extern "C" const results::StoreCalls* KestrelonStoreModule();
