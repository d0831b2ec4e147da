// The spool: an SQLite file beside the default store, with the store's schema, that keeps the runs
// a failed store could not take until "kestrelon results push" sends them where they were going.
//
// Invariants: each spooled run has a row in the spool's own table naming its destination (the
// store's URL without a password) and the process that spools it (host, process id and that
// process's start), so a push takes only runs that have ended or whose writer is gone, and sends
// each to its own store. A Spool, like a Store, is used only on the thread that opened it.
#pragma once

#include <QString>
#include <vector>

#include "results/record.h"
#include "results/store.h"

namespace results {

// A spooled run as push sees it.
struct SpoolEntry {
    QString runId;
    // Where it was going, as a URL without a password; empty for a run spooled by an older
    // Kestrelon, which did not say.
    QString destination;
    bool ended = false;     // its end is in the spool: nobody writes it any more
    bool writerGone = true; // the process that spooled it has ended (or is not known)
    QString writer;         // "process PID on HOST", for messages
    int records = 0;
};

// SpoolTarget: the spool's file as a store target.
StoreTarget SpoolTarget();

class Spool {
  public:
    // Open: the spool, made where it is missing. False with the reason.
    bool open(QString* error);
    bool isOpen() const { return store.isOpen(); }
    void close() { store.close(); }

    // Keep: write what the spool lacks of the run: its head and destination on the first call,
    // then records [from, end), then the end when the run has ended. A run that a push took from
    // under a live writer (an older push did) is written whole again.
    bool keepHead(const Run& run, const StoreTarget& destination, QString* error);
    bool holds(const QString& runId, QString* error);
    bool keepRecords(const Run& run, size_t from, QString* error) {
        return store.writeRecords(run, from, error);
    }
    bool keepEnd(const Run& run, QString* error) { return store.writeRunEnd(run, error); }

    std::vector<SpoolEntry> entries(QString* error);
    bool loadRun(const QString& runId, Run* run, QString* error) { return store.loadRun(runId, run, error); }
    // Remove: the run and its row, once it is in its store.
    bool remove(const QString& runId, QString* error);

  private:
    Store store;
};

// LockSpoolForPush: one push at a time (a second waits for the first, then finds what is left).
// The lock is the data directory's, held until the process ends.
bool LockSpoolForPush(QString* error);

} // namespace results
