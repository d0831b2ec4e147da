// The run hook, the current results run and the store thread that writes it.
//
// Invariants: the hook runs on the runner, between executions; it changes the current run under
// the lock and hands a copy of it to the store thread, then waits for the write (bounded), so a
// write never overlaps the next test's timed interval. Only the store thread touches the stores'
// connections. A session (the command line) is begun and ended on its own thread while no run
// goes on.
#include "results/recorder.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "results/figures.h"
#include "results/machine.h"
#include "results/numbers.h"
#include "results/spool.h"
#include "results/statistics.h"
#include "results/store.h"
#include "runner/tests.h"

namespace results {
namespace {

// How long the runner waits for a write before it goes on: past the statement timeout, by which
// a store that hangs has failed and the write has gone to the spool.
std::chrono::seconds WriteWait() {
    return std::chrono::seconds(StatementTimeoutSeconds() + 10);
}

const char* const kWindowNames[] = {"fixed", "semi", "proportional", "full"};

// ---- the store thread ------------------------------------------------------------------------------
class StoreThread {
  public:
    StoreThread() : worker([this] { Loop(); }) {}
    ~StoreThread() {
        if (worker.joinable() && End(std::chrono::milliseconds::max()))
            worker.join();
    }
    // Run: do the task on the store thread and wait for it at most limit, and no longer once the
    // program is ending (the task still runs).
    void Run(std::function<void()> task, std::chrono::seconds limit) {
        auto done = std::make_shared<bool>(false);
        {
            std::lock_guard<std::mutex> lock(mutex);
            tasks.push_back([task, done, this] {
                task();
                std::lock_guard<std::mutex> doneLock(mutex);
                *done = true;
            });
        }
        wake.notify_all();
        auto until = std::chrono::steady_clock::now() + limit;
        std::unique_lock<std::mutex> lock(mutex);
        while (!*done && std::chrono::steady_clock::now() < until && RunState.ShutdownRequested.load() == 0)
            finished.wait_for(lock, kEndingPoll, [&] { return *done; });
    }
    // End: the thread does the tasks it has, closes the stores and ends; false when it has not
    // ended within limit (then it may be asked again, or left to itself with Abandon).
    bool End(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex);
        ending = true;
        wake.notify_all();
        auto until = limit == std::chrono::milliseconds::max() ? std::chrono::steady_clock::time_point::max()
                                                               : std::chrono::steady_clock::now() + limit;
        while (!ended) {
            if (until == std::chrono::steady_clock::time_point::max())
                finished.wait(lock);
            else if (finished.wait_until(lock, until) == std::cv_status::timeout && !ended)
                return false;
        }
        lock.unlock();
        worker.join();
        return true;
    }
    // Abandon: the thread goes on by itself (with this object, which must then be kept).
    void Abandon() { worker.detach(); }
    bool IsCurrentThread() const { return std::this_thread::get_id() == worker.get_id(); }

  private:
    static constexpr auto kEndingPoll = std::chrono::milliseconds(20);
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return ending || !tasks.empty(); });
            if (tasks.empty())
                break;
            auto task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            task();
            finished.notify_all();
            lock.lock();
        }
        // The connections belong to this thread: close them here.
        lock.unlock();
        closeStores();
        lock.lock();
        ended = true;
        finished.notify_all();
    }

  public:
    std::function<void()> closeStores = [] {};

  private:
    std::mutex mutex;
    std::condition_variable wake, finished;
    std::deque<std::function<void()>> tasks;
    bool ending = false, ended = false;
    std::thread worker;
};

// How far the current run has reached a destination (store thread only).
struct Progress {
    bool failed = false; // failed in this run: the rest goes to the spool
    bool headWritten = false;
    size_t recordsWritten = 0;
};

struct Recorder {
    RecorderSettings settings;
    StoreTarget target;
    std::mutex lock;
    results::Run run; // the current run (under lock)
    bool runOpen = false;
    bool session = false;
    bool sessionStarted = false;
    int repetitionOffset = 0;
    std::atomic<bool> failed{false};
    // Store thread only.
    Store store;
    Spool spool;
    Progress stored, spooled;
    QString storeError;
    bool toldThisRun = false, toldLost = false;
    DisplayFacts display;
    bool displayKnown = false;
    std::unique_ptr<StoreThread> thread;
    bool abandoned = false; // its store thread was left to itself at the end
};
Recorder* recorder = nullptr;
// Neither the store nor the spool took all of the current or last run (read after the end).
std::atomic<bool> recordsLost{false};

// How long an ending program waits for the store thread, before and after it has the statements
// to a server ended.
constexpr auto kEndingWait = std::chrono::milliseconds(300);

// ---- facts for the stamp and the settings -----------------------------------------------------------
DisplayFacts QueryDisplay() {
    DisplayFacts facts;
    pf::RunOnMainThread([&facts] {
        if (!qGuiApp)
            return;
        facts.platform = QGuiApplication::platformName();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            facts.screenWidth = screen->size().width();
            facts.screenHeight = screen->size().height();
            facts.screenDepth = screen->depth();
        }
    });
    return facts;
}

// The drives of the selected tests that record one.
std::vector<DriveFacts> DrivesOfRun() {
    std::vector<DriveFacts> drives;
    for (const TestDescription& test : kTests) {
        int id = test.id;
        if ((test.record & RecordDrive) == 0 || RunOptions.Selected[id].load() != 1)
            continue;
        QString letter = QString::fromLocal8Bit(TestTable[id].Path);
        bool known = false;
        for (const DriveFacts& d : drives)
            known = known || d.letter == letter;
        if (!known)
            drives.push_back({letter, QString::fromStdString(pf::DriveDirectory(TestTable[id].Path))});
    }
    return drives;
}

QJsonObject SettingsOfRun() {
    QJsonObject s;
    s["pause_s"] = RunOptions.Pause;
    s["repeat"] = RunOptions.Repeat;
    s["cache"] = RunOptions.UseCache ? "use" : "bypass";
    int window = RunOptions.GraphicsWindow;
    s["window"] = window >= 0 && window < 4 ? kWindowNames[window] : "unknown";
    s["sieve_count"] = TestTable[TestSieve].Number;
    s["dhrystone_count"] = TestTable[TestDhrystone].Number;
    s["hanoi_disks"] = TestTable[TestHanoi].Number;
    s["hanoi_size"] = TestTable[TestHanoi].Size;
    s["disk"] = QString::fromLocal8Bit(TestTable[TestDiskWrite].Path);
    s["diskette"] = QString::fromLocal8Bit(TestTable[TestDisketteWrite].Path);
    QJsonArray selected;
    for (int id = 0; id < kTestCount; ++id)
        if (RunOptions.Selected[id].load() != 0)
            if (const Figure* f = FigureOf(id))
                selected.append(QString::fromLatin1(f->keyword));
    s["selected"] = selected;
    int pinned = RunTuning.PinProcessor.load();
    s["pinned_processor"] = pinned >= 0 ? QJsonValue(pinned) : QJsonValue();
    if (RunTuning.FittedTargetSeconds > 0.0)
        s["fitted_to_s"] = RunTuning.FittedTargetSeconds;
    // The repetition factor of each test that has one, by keyword (1: the test's own work once).
    QJsonObject repetitions;
    for (const TunableTest& test : TunableTests())
        if (const Figure* f = FigureOf(test.testId))
            repetitions[QString::fromLatin1(f->keyword)] = InnerRepetitionsOf(test.testId);
    s["inner_repetitions"] = repetitions;
    s["warmup"] = RunTuning.Warmup.load();
    return s;
}

// ---- writing ------------------------------------------------------------------------------------------
// Set while a program that ran out of memory ends its run: its one line says why it ends.
std::atomic<bool> endingForShortage{false};

void Tell(const QString& said) {
    if (endingForShortage.load())
        return;
    QString text = MaskPassword(said);
    std::fprintf(stderr, "kestrelon: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (recorder && recorder->settings.errorBox) {
        std::string copy = text.toStdString();
        // The box waits for the user on the main thread; the run goes on meanwhile.
        QMetaObject::invokeMethod(
            qApp, [copy] { ShowErrorMessage(copy.c_str()); }, Qt::QueuedConnection);
    }
}

// WriteToStore: write what the store lacks of the run; on the store thread.
bool WriteToStore(const results::Run& run, bool end, QString* error) {
    Recorder& r = *recorder;
    if (!r.store.isOpen() && !r.store.open(r.target, error))
        return false;
    if (!r.stored.headWritten && !(r.stored.headWritten = r.store.writeRunHead(run, error)))
        return false;
    if (!r.store.writeRecords(run, r.stored.recordsWritten, error))
        return false;
    r.stored.recordsWritten = run.records.size();
    return !end || r.store.writeRunEnd(run, error);
}

// KeepInSpool: the same for the spool, which takes the whole run, also what the store may have
// taken before it failed.
bool KeepInSpool(const results::Run& run, bool end, QString* error) {
    Recorder& r = *recorder;
    if (!r.spool.isOpen() && !r.spool.open(error))
        return false;
    // A run taken from under its writer (by an older Kestrelon's push) is written whole again.
    if (r.spooled.headWritten && !r.spool.holds(run.runId, nullptr))
        r.spooled = Progress();
    if (!r.spooled.headWritten && !(r.spooled.headWritten = r.spool.keepHead(run, r.target, error)))
        return false;
    if (!r.spool.keepRecords(run, r.spooled.recordsWritten, error))
        return false;
    r.spooled.recordsWritten = run.records.size();
    return !end || r.spool.keepEnd(run, error);
}

// Flush: write what the destinations lack of the run; on the store thread. The first failure of
// a run is told once: where the records are kept instead, or that they are kept nowhere.
void Flush(const results::Run& run, bool end) {
    Recorder& r = *recorder;
    if (!r.stored.failed) {
        QString error;
        if (WriteToStore(run, end, &error))
            return;
        r.stored.failed = true;
        r.store.close(); // the next run connects again
        r.failed.store(true);
        r.storeError = error;
    }
    if (r.spooled.failed)
        return;
    QString spoolError;
    bool kept = KeepInSpool(run, end, &spoolError);
    if (!kept) {
        r.spooled.failed = true;
        recordsLost.store(true);
    }
    QString spoolPath = SpoolPath();
    if (!r.toldThisRun) {
        r.toldThisRun = true;
        if (kept)
            Tell(QStringLiteral("the results could not be stored in %1: %2. They are kept in %3; "
                                "\"kestrelon results push\" sends them there later.")
                     .arg(r.target.display(), r.storeError, spoolPath));
        else
            Tell(
                QStringLiteral("%1: the results could not be stored in %2: %3, nor kept in the spool %4: %5.")
                    .arg(r.stored.recordsWritten > 0 ? QStringLiteral("the rest of this run was not kept")
                                                     : QStringLiteral("nothing of this run was kept"),
                         r.target.display(), r.storeError, spoolPath, spoolError));
        r.toldLost = !kept;
    } else if (!kept && !r.toldLost) {
        r.toldLost = true;
        Tell(QStringLiteral("the rest of this run was not kept: the spool %1 failed too: %2.")
                 .arg(spoolPath, spoolError));
    }
}

void ResetDestinations() {
    Recorder& r = *recorder;
    r.stored = Progress();
    r.spooled = Progress();
    r.storeError.clear();
    r.toldThisRun = r.toldLost = false;
    r.failed.store(false);
    recordsLost.store(false);
}

// Write the run's copy on the store thread and wait for it there.
void WriteNow(bool end) {
    Recorder& r = *recorder;
    if (r.target.kind == StoreTarget::Off)
        return;
    results::Run copy;
    {
        std::lock_guard<std::mutex> lock(r.lock);
        if (r.run.records.empty())
            return;
        copy = r.run;
    }
    r.thread->Run([copy, end] { Flush(copy, end); }, WriteWait());
}

void OpenRun() {
    Recorder& r = *recorder;
    if (!r.displayKnown) {
        r.display = QueryDisplay();
        r.displayKnown = true;
    }
    results::Run run;
    run.runId = NewRunId();
    run.label = r.settings.label;
    run.startedUtc = NowUtc();
    run.machine = TakeMachineStamp(r.display, DrivesOfRun());
    // A run bound to one processor names it and its governor (outside the fingerprint).
    int pinned = RunTuning.PinProcessor.load();
    if (pinned >= 0) {
        run.machine["pinned_processor"] = pinned;
        std::string governor = pf::ProcessorGovernor(pinned);
        run.machine["pinned_governor"] =
            governor.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(governor));
    }
    run.settings = SettingsOfRun();
    {
        std::lock_guard<std::mutex> lock(r.lock);
        r.run = run;
        r.runOpen = true;
    }
    if (r.thread)
        r.thread->Run([] { ResetDestinations(); }, WriteWait());
}

void CloseRun() {
    Recorder& r = *recorder;
    {
        std::lock_guard<std::mutex> lock(r.lock);
        r.run.endedUtc = NowUtc();
        r.run.statistics = ComputeStatistics(r.run.records);
        r.runOpen = false;
    }
    WriteNow(true);
}

// A runner still inside a test when the program ends may call the hook while recording stops:
// it then finds `stopping` set and leaves the recorder alone.
std::atomic<int> hookUsers{0};
std::atomic<bool> stopping{false};

void RecordEvent(RunHookEvent event, int testId, int32_t repetition, const TestEndRecord* end);

void Hook(RunHookEvent event, int testId, int32_t repetition, const TestEndRecord* end) {
    hookUsers.fetch_add(1);
    if (!stopping.load())
        RecordEvent(event, testId, repetition, end);
    hookUsers.fetch_sub(1);
}

void RecordEvent(RunHookEvent event, int testId, int32_t repetition, const TestEndRecord* end) {
    Recorder& r = *recorder;
    switch (event) {
    case HookRunStarted:
        if (!r.session || !r.sessionStarted)
            OpenRun();
        r.sessionStarted = true;
        break;
    case HookTestEnded: {
        if (!end || !FigureOf(testId))
            break;
        // Warm-ups number their own executions from 1; the measured ones count on across passes.
        Record record = RecordOf(testId, repetition + 1 + (end->Warmup ? 0 : r.repetitionOffset), *end);
        {
            std::lock_guard<std::mutex> lock(r.lock);
            r.run.records.push_back(record);
        }
        WriteNow(false);
        if (r.settings.testEnded)
            r.settings.testEnded(record);
        break;
    }
    case HookRunEnded:
        if (r.session) {
            if (r.settings.runEnded)
                r.settings.runEnded();
            break;
        }
        CloseRun();
        {
            QString block;
            {
                std::lock_guard<std::mutex> lock(r.lock);
                block = SummaryBlock(r.run);
            }
            if (!block.isEmpty())
                WriteMessage(block.toUtf8().constData(), Information);
        }
        if (r.settings.runEnded)
            r.settings.runEnded();
        break;
    }
}

} // namespace

// ---- records ------------------------------------------------------------------------------------------
Record RecordOf(int testId, int repetition, const TestEndRecord& end) {
    const Figure& figure = *FigureOf(testId);
    const TestEntry& entry = TestTable[testId];
    Record record;
    record.test = QString::fromLatin1(figure.keyword);
    record.repetition = repetition;
    record.warmup = end.Warmup != 0;
    record.status = end.Status == Ok ? "ok" : end.Status == Error ? "error" : "halted";
    record.unit = QString::fromLatin1(figure.unit);
    record.better = QString::fromLatin1(BetterName(figure.better));
    record.timeUtc = NowUtc();
    QString line = QString::fromLocal8Bit(end.Line);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    record.text = line;
    QJsonObject& p = record.params;
    const TestDescription& test = kTests[testId];
    const uint32_t parts = test.record;
    // The counted tests: a fixed count of the runner's, or the entry's own (Sieve, Dhrystone).
    if (parts & RecordCount)
        p["count"] = CountOf(figure, entry.Number);
    // The repetition factor: the work of `count` ran k times in the interval; the value is per k.
    int32_t k = end.InnerRepetitions > 1 ? end.InnerRepetitions : 1;
    if (IsTunable(testId))
        p["inner_repetitions"] = k;
    if (parts & RecordHanoi) {
        p["disks"] = entry.Number;
        p["size"] = entry.Size;
    }
    if (parts & RecordDrive) {
        p["drive"] = QString::fromLocal8Bit(entry.Path);
        p["directory"] = QString::fromStdString(pf::DriveDirectory(entry.Path));
        p["cache"] = RunOptions.UseCache ? "use" : "bypass";
        p["bytes"] = end.Bytes;
    }
    if (parts & RecordWindow) {
        int window = RunOptions.GraphicsWindow;
        p["window"] = window >= 0 && window < 4 ? kWindowNames[window] : "unknown";
    }
    if (parts & RecordDirectory)
        p["directory"] = QString::fromLocal8Bit(entry.Path);
    // The user's test keeps its three commands in its own entry and the two after it.
    if ((parts & RecordUserCommands) && testId + 2 < kTestCount) {
        const char* names[] = {"setup", "timed", "cleanup"};
        for (int i = 0; i < 3; ++i) {
            QJsonObject command;
            command["command"] = QString::fromLocal8Bit(TestTable[testId + i].Path);
            command["parameters"] = QString::fromLocal8Bit(TestTable[testId + i].Arguments);
            p[names[i]] = command;
        }
    }
    if ((parts & RecordRanges) && end.RangeCount > 0) {
        QJsonArray ranges;
        for (int i = 0; i < end.RangeCount && i < kMemoryRanges; ++i) {
            QJsonObject pair;
            pair["bytes"] = end.RangeBytes[i];
            pair["seconds"] = end.RangeSeconds[i];
            ranges.append(pair);
        }
        record.details["ranges"] = ranges;
    }
    if (parts & RecordSums) {
        QJsonObject sums;
        sums["integer"] = end.Sums[0];
        sums["floating_point"] = end.Sums[1];
        sums["data_movement"] = end.Sums[2];
        record.details["sums"] = sums;
    }
    if (end.Status == Ok) {
        record.elapsedSeconds = end.ElapsedSeconds;
        record.value = FigureValue(figure, end.ElapsedSeconds / k, entry.Number, end.Bytes);
        record.tooShort = figure.minimumSeconds > 0 && !(end.ElapsedSeconds > figure.minimumSeconds);
    } else {
        record.elapsedSeconds = std::nan("");
        record.value = std::nan("");
    }
    return record;
}

QString SummaryBlock(const Run& run) {
    std::vector<Statistic> statistics =
        run.statistics.empty() ? ComputeStatistics(run.records) : run.statistics;
    bool repeated = false;
    for (const Statistic& s : statistics)
        repeated = repeated || s.n >= 2;
    if (!repeated)
        return QString();
    QString block = QStringLiteral("\nSummary of the repetitions (n, median, minimum, maximum, CV):");
    QStringList warnings;
    for (const Statistic& s : statistics) {
        QString name = TestName(s.test);
        block +=
            QStringLiteral("\n  %1: %2, %3, %4, %5 %6, CV %7")
                .arg(name)
                .arg(s.n)
                .arg(QString::fromStdString(SignificantNumber(s.median, 6)),
                     QString::fromStdString(SignificantNumber(s.min, 6)),
                     QString::fromStdString(SignificantNumber(s.max, 6)), s.unit,
                     std::isfinite(s.cvPercent) ? QString::fromStdString(FixedNumber(s.cvPercent, 2)) + " %"
                                                : QStringLiteral("-"));
        if (std::isfinite(s.cvPercent) && s.cvPercent > kBusyCvPercent)
            warnings << QStringLiteral(
                            "\n  Warning: %1 varied by %2 % between repetitions: the machine may have "
                            "been busy")
                            .arg(name, QString::fromStdString(FixedNumber(s.cvPercent, 2)));
        if (s.tooShort)
            warnings
                << QStringLiteral("\n  Warning: %1 did not run long enough; increase iterations").arg(name);
    }
    return block + warnings.join(QString());
}

// ---- the host's calls -----------------------------------------------------------------------------------
// How long a program that ran out of memory waits for the end of its run to be written.
constexpr std::chrono::seconds kShortageEndWait{2};

// EndRunAfterShortage: the program ends at once for a shortage: the run being recorded is
// ended in the store first, so that it is not left open there. Nothing is done when the
// shortage came on the store thread or with the run's lock held.
void EndRunAfterShortage() {
    Recorder* r = recorder;
    if (!r || !r->thread || stopping.load() || r->thread->IsCurrentThread())
        return;
    std::unique_lock<std::mutex> lock(r->lock, std::try_to_lock);
    if (!lock.owns_lock() || !r->runOpen || r->run.records.empty())
        return;
    r->run.endedUtc = NowUtc();
    r->run.statistics = ComputeStatistics(r->run.records);
    r->runOpen = false;
    results::Run copy = r->run;
    lock.unlock();
    endingForShortage.store(true);
    r->thread->Run([copy] { Flush(copy, true); }, kShortageEndWait);
}

bool StartRecording(const RecorderSettings& settings, QString* error) {
    StoreTarget target;
    if (!ParseTarget(settings.target, &target, error))
        return false;
    StopRecording();
    recorder = new Recorder;
    stopping.store(false);
    recordsLost.store(false);
    recorder->settings = settings;
    recorder->target = target;
    if (target.kind != StoreTarget::Off) {
        recorder->thread = std::make_unique<StoreThread>();
        recorder->thread->closeStores = [r = recorder] {
            r->store.close();
            r->spool.close();
        };
    }
    RunHook.store(Hook);
    pf::SetShortageHook(EndRunAfterShortage);
    return true;
}

bool StopRecording() {
    RunHook.store(nullptr);
    if (!recorder)
        return true;
    if (recorder->abandoned)
        return false;
    stopping.store(true);
    // A close or a termination signal ends the program within a second: the store gets a
    // moment to finish, then every statement to a server fails at once (the run goes to the
    // spool), and a store that still holds on (an SQLite file locked by another program) is left
    // to itself.
    bool ending = RunState.ShutdownRequested.load() != 0;
    auto hookWait = ending ? kEndingWait : std::chrono::milliseconds(5000);
    auto until = std::chrono::steady_clock::now() + hookWait;
    while (hookUsers.load() != 0) {
        if (std::chrono::steady_clock::now() > until) {
            recorder->abandoned = true;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (recorder->thread && !recorder->thread->End(ending ? kEndingWait : std::chrono::milliseconds::max())) {
        EndStoreStatements();
        if (!recorder->thread->End(kEndingWait)) {
            Tell(QStringLiteral("the results store did not let go in time: what it had not yet written of "
                                "this run is not kept"));
            recorder->thread->Abandon();
            recorder->thread.release(); // still in use by the thread left to itself
            recorder->abandoned = true;
            return false;
        }
    }
    recorder->thread.reset();
    delete recorder;
    recorder = nullptr;
    stopping.store(false);
    return true;
}

void BeginSession() {
    if (!recorder)
        return;
    recorder->session = true;
    recorder->sessionStarted = false;
    recorder->repetitionOffset = 0;
}

void SetRepetitionOffset(int offset) {
    if (recorder)
        recorder->repetitionOffset = offset;
}

Run EndSession() {
    if (!recorder)
        return Run();
    if (recorder->sessionStarted)
        CloseRun();
    recorder->session = false;
    std::lock_guard<std::mutex> lock(recorder->lock);
    return recorder->sessionStarted ? recorder->run : Run();
}

bool StoreFailed() {
    return recorder && recorder->failed.load();
}

bool RecordsLost() {
    return recordsLost.load();
}

} // namespace results
