// Store as the program holds it: each call goes to the connection of the store's module, which
// the first store opened loads (and with it Qt SQL and its drivers).
#include "results/store.h"

#include <atomic>
#include <mutex>
#include <string>

#include "platform/os.h"
#include "results/failure.h"
#include "results/store_backend.h"

namespace results {
namespace {

std::mutex loading;
const StoreCalls* loaded = nullptr; // under `loading`, set once
// Non-empty, it also marks the load as failed for good: Module does not try again, and each later
// open gets this same reason.
QString loadProblem;                // why the module could not be loaded, once tried
// EndStoreStatements was called: a module loaded after it ends its statements at once as well.
std::atomic<bool> statementsEnded{false};

// Module: the store module's table of calls, loaded on first use; nullptr with the reason.
const StoreCalls* Module(QString* error) {
    // Held to the end of the function, so two threads opening their first stores load the module
    // once and both read a settled result.
    std::lock_guard<std::mutex> hold(loading);
    if (!loaded && loadProblem.isEmpty()) {
        std::string reason;
        auto entry = reinterpret_cast<const StoreCalls* (*)()>(
            pf::LoadProgramModule(kStoreModuleFile, kStoreModuleEntry, &reason));
        const StoreCalls* found = entry ? entry() : nullptr;
        // The version is checked before any other field of the table is used. It is the first
        // member, so it can be read even from a table whose later fields are laid out differently.
        if (!found)
            loadProblem = QStringLiteral("cannot load the results store's module: %1")
                              .arg(QString::fromLocal8Bit(reason.c_str()));
        else if (found->version != kStoreModuleVersion)
            loadProblem = QStringLiteral("the results store's module %1 belongs to another Kestrelon")
                              .arg(QLatin1String(kStoreModuleFile));
        else
            loaded = found;
        // EndStoreStatements sets the flag before it waits for the lock. So either it finds the
        // module loaded, or this line finds the flag set; no order of the two threads misses the
        // module. Both can happen, so endStatements must bear being called twice.
        if (loaded && statementsEnded.load())
            loaded->endStatements();
    }
    if (!loaded)
        Fail(error, loadProblem);
    return loaded;
}

// Store::target returns a reference, so a store without a backend needs an object that outlives
// the call. Its kind is Off.
const StoreTarget kNoTarget;

} // namespace

void EndStoreStatements() {
    // The flag must be set before the lock is taken: set after it was released, a module loaded in
    // between would miss the call.
    statementsEnded.store(true);
    std::lock_guard<std::mutex> hold(loading);
    if (loaded)
        loaded->endStatements();
}

Store::Store() = default;

Store::~Store() {
    // The header only declares StoreBackend; the delete has to stand here, where the class is
    // complete and its virtual destructor is known.
    delete backend;
}

StoreBackend* Store::connection(QString* error) {
    // The backend is made once and kept through close and reopening. After a failed load it stays
    // null, and the next call asks Module again.
    if (!backend) {
        const StoreCalls* calls = Module(error);
        if (calls)
            backend = calls->create();
    }
    return backend;
}

StoreBackend* Store::ready(QString* error) const {
    // A store that was closed still has its backend, so the pointer alone does not tell; it fails
    // here just as one that was never opened.
    if (backend && backend->isOpen())
        return backend;
    Fail(error, QStringLiteral("the store is not open"));
    return nullptr;
}

bool Store::open(const StoreTarget& target, QString* error) {
    // Nothing is loaded for a store that is off.
    if (target.kind == StoreTarget::Off) {
        // Turning a store off ends the connection it had, so the calls after it fail as not open
        // instead of writing to the old target.
        close();
        return Fail(error, QStringLiteral("recording is off"));
    }
    StoreBackend* store = connection(error);
    return store && store->open(target, error);
}

bool Store::openForReading(const StoreTarget& target, QString* error) {
    QString problem;
    StoreBackend* store = connection(&problem);
    // Only a failed load is worded here, with display() so that no password shows; the backend
    // words its own failures.
    if (!store)
        return Fail(error, QStringLiteral("cannot open the store %1: %2").arg(target.display(), problem));
    return store->openForReading(target, error);
}

bool Store::isOpen() const {
    return backend && backend->isOpen();
}

void Store::close() {
    if (backend)
        backend->close();
}

const StoreTarget& Store::target() const {
    return backend ? backend->target() : kNoTarget;
}

QString Store::connectionName() const {
    return backend ? backend->connectionName() : QString();
}

bool Store::writeRunHead(const Run& run, QString* error) {
    StoreBackend* store = ready(error);
    // ready has already given the reason when it returns null, so the forwarding calls just pass
    // the failure on.
    return store && store->writeRunHead(run, error);
}

bool Store::writeRecords(const Run& run, size_t from, QString* error) {
    StoreBackend* store = ready(error);
    return store && store->writeRecords(run, from, error);
}

bool Store::writeRunEnd(const Run& run, QString* error) {
    StoreBackend* store = ready(error);
    return store && store->writeRunEnd(run, error);
}

bool Store::writeRun(const Run& run, QString* error) {
    StoreBackend* store = ready(error);
    return store && store->writeRun(run, error);
}

std::vector<RunRow> Store::listRuns(const RunQuery& which, QString* error) {
    StoreBackend* store = ready(error);
    // An empty list can mean no runs or a failure; only the error tells them apart. The same holds
    // for the other calls that return lists or text.
    return store ? store->listRuns(which, error) : std::vector<RunRow>();
}

QString Store::findRun(const QString& reference, QString* error) {
    StoreBackend* store = ready(error);
    return store ? store->findRun(reference, error) : QString();
}

bool Store::loadRun(const QString& runId, Run* run, QString* error) {
    StoreBackend* store = ready(error);
    return store && store->loadRun(runId, run, error);
}

QStringList Store::runIds(QString* error) {
    StoreBackend* store = ready(error);
    return store ? store->runIds(error) : QStringList();
}

std::vector<FleetRow> Store::fleetRows(QString* error) {
    StoreBackend* store = ready(error);
    return store ? store->fleetRows(error) : std::vector<FleetRow>();
}

QMap<QString, QJsonObject> Store::latestStamps(QString* error) {
    StoreBackend* store = ready(error);
    return store ? store->latestStamps(error) : QMap<QString, QJsonObject>();
}

bool Store::deleteRun(const QString& runId, QString* error) {
    StoreBackend* store = ready(error);
    return store && store->deleteRun(runId, error);
}

int Store::schemaVersion(QString* error) {
    StoreBackend* store = ready(error);
    // The -1 keeps a store that is not open apart from a real schema version.
    return store ? store->schemaVersion(error) : -1;
}

} // namespace results
