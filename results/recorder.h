// Recording: the host's side of the engine's run hook. Each execution that ends becomes a record
// of the current results run, written by a store thread of its own between tests (the runner
// waits for it there, so no write falls inside a timed interval); a store that fails hands the
// run to the spool.
#pragma once

#include <QString>
#include <functional>

#include "engine/engine.h"
#include "results/record.h"

namespace results {

struct RecorderSettings {
    QString target;        // a database URL; "off" keeps the records in memory only
    QString label;         // the runs' label
    bool errorBox = false; // tell a failed store in the error box too (the window, once per run)
    // Called on the runner after each record has been written, and at the end of each run of
    // the engine (the command line's progress and pacing).
    std::function<void(const Record&)> testEnded;
    std::function<void()> runEnded;
};

// StartRecording: parse the target and set the engine's hook. False with a message for a bad
// target (then nothing is set).
bool StartRecording(const RecorderSettings& settings, QString* error);
// StopRecording: clear the hook and end the store thread (after the runner has ended). When the
// program is ending (a close, a signal) it waits well under a second; false when it left a store
// thread that would not end (the process must then end without its destructors).
bool StopRecording();

// A session makes one results run of several runs of the engine (the command line's passes);
// the repetitions of a pass count on from the offset. EndSession ends the session, writes its
// statistics and returns the run.
void BeginSession();
void SetRepetitionOffset(int offset);
Run EndSession();
// StoreFailed: whether the store failed during the current or last run.
bool StoreFailed();
// RecordsLost: whether the store and the spool both failed during the current or last run, so
// that records of it are kept nowhere.
bool RecordsLost();

// SummaryBlock: the pane's summary of a run's repetitions; empty when no test repeated.
QString SummaryBlock(const Run& run);

// RecordOf: the record of an execution from the engine's records (the hook's own work).
Record RecordOf(int testId, int repetition, const TestEndRecord& end);

} // namespace results
