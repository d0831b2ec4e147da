// The store over Qt SQL, as the module kestrelon-store.so holds it: one Qt SQL connection, every
// statement prepared and executed under the watch over a server's answer.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "results/store_backend.h"

namespace results {

class SqlStore final : public StoreBackend {
  public:
    SqlStore();
    ~SqlStore() override;
    SqlStore(const SqlStore&) = delete;
    SqlStore& operator=(const SqlStore&) = delete;

    bool open(const StoreTarget& target, QString* error) override;
    bool openForReading(const StoreTarget& target, QString* error) override;
    bool isOpen() const override { return opened; }
    void close() override;
    const StoreTarget& target() const override { return where; }
    QString connectionName() const override { return name; }

    bool writeRunHead(const Run& run, QString* error) override;
    bool writeRecords(const Run& run, size_t from, QString* error) override;
    bool writeRunEnd(const Run& run, QString* error) override;
    bool writeRun(const Run& run, QString* error) override;

    std::vector<RunRow> listRuns(const RunQuery& which, QString* error) override;
    QString findRun(const QString& reference, QString* error) override;
    bool loadRun(const QString& runId, Run* run, QString* error) override;
    QStringList runIds(QString* error) override;
    std::vector<FleetRow> fleetRows(QString* error) override;
    QMap<QString, QJsonObject> latestStamps(QString* error) override;
    bool deleteRun(const QString& runId, QString* error) override;
    int schemaVersion(QString* error) override;

    bool makeSpoolTable(QString* error) override;
    bool keepSpoolHead(const Run& run, const StoreTarget& destination, QString* error) override;
    bool holdsRun(const QString& runId, QString* error) override;
    std::vector<SpoolEntry> spoolEntries(QString* error) override;
    bool removeSpooledRun(const QString& runId, QString* error) override;

  private:
    class Watched;
    // Every statement goes through prepare and execute, under the watch over the server's answer.
    bool prepare(QSqlQuery& query, const QString& sql, QString* error);
    bool execute(QSqlQuery& query, QString* error);
    bool execute(QSqlQuery& query, const QString& sql, QString* error);
    // Bound: values bound in order into a query prepared before, then executed (a statement
    // prepared once and executed for many rows). Statement: sql prepared, values bound, executed.
    bool bound(QSqlQuery& query, const QVariantList& values, QString* error);
    bool statement(QSqlQuery& query, const QString& sql, const QVariantList& values, QString* error);
    QString problemOf(const QSqlError& sqlError, Watched& watched) const;
    int serverSocket() const;
    bool exec(const QString& sql, QString* error);
    bool switchToWriteAheadLog(QSqlQuery& pragma, QString* error);
    bool begin(QString* error);
    bool commit(QString* error);
    void rollback();
    bool migrate(QString* error);
    bool headRows(const Run& run, QString* error);
    bool recordRows(const Run& run, size_t from, QString* error);
    bool endRows(const Run& run, QString* error);

    QString name;
    QSqlDatabase db;
    StoreTarget where;
    bool opened = false;
};

} // namespace results
