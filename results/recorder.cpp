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
#include "results/statistics.h"
#include "results/store.h"

namespace results {
namespace {

// How long the runner waits for a write before it goes on (a server that hangs).
constexpr auto kWriteWait = std::chrono::seconds(30);

const char* const kWindowNames[] = {"fixed", "semi", "proportional", "full"};

// ---- the store thread ------------------------------------------------------------------------------
class StoreThread {
  public:
    StoreThread() : worker([this] { Loop(); }) {}
    ~StoreThread() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ending = true;
        }
        wake.notify_all();
        worker.join();
    }
    // Run: do the task on the store thread and wait for it at most limit.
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
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait_for(lock, limit, [&] { return *done; });
    }

  private:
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
    }

  public:
    std::function<void()> closeStores = [] {};

  private:
    std::mutex mutex;
    std::condition_variable wake, finished;
    std::deque<std::function<void()>> tasks;
    bool ending = false;
    std::thread worker;
};

// What the store thread keeps of the current run's destinations.
struct Destination {
    Store store;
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
    Destination main, spool;
    QString spoolRunId;
    bool toldThisRun = false;
    DisplayFacts display;
    bool displayKnown = false;
    std::unique_ptr<StoreThread> thread;
};
Recorder* recorder = nullptr;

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

bool IsDiskTest(int id) {
    return id >= TestDiskWrite && id <= TestDisketteRandom;
}

std::vector<DriveFacts> DrivesOfRun() {
    std::vector<DriveFacts> drives;
    for (int id = TestDiskWrite; id <= TestDisketteRandom; ++id) {
        if (RunOptions.Selected[id].load() != 1)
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
    for (const TunableTest& test : kTunableTests)
        if (const Figure* f = FigureOf(test.testId))
            repetitions[QString::fromLatin1(f->keyword)] = InnerRepetitionsOf(test.testId);
    s["inner_repetitions"] = repetitions;
    s["warmup"] = RunTuning.Warmup.load();
    return s;
}

// ---- writing ------------------------------------------------------------------------------------------
void Tell(const QString& text) {
    std::fprintf(stderr, "kestrelon: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (recorder && recorder->settings.errorBox) {
        std::string copy = text.toStdString();
        // The box waits for the user on the main thread; the run goes on meanwhile.
        QMetaObject::invokeMethod(
            qApp, [copy] { ShowErrorMessage(copy.c_str()); }, Qt::QueuedConnection);
    }
}

// Flush: write what the destinations lack of the run; on the store thread.
void Flush(const results::Run& run, bool end) {
    Recorder& r = *recorder;
    QString error;
    if (!r.main.failed && r.target.kind != StoreTarget::Off) {
        bool ok = r.main.store.isOpen() || r.main.store.open(r.target, &error);
        if (ok && !r.main.headWritten)
            ok = r.main.headWritten = r.main.store.writeRunHead(run, &error);
        if (ok && r.main.store.writeRecords(run, r.main.recordsWritten, &error))
            r.main.recordsWritten = run.records.size();
        else
            ok = false;
        if (ok && end)
            ok = r.main.store.writeRunEnd(run, &error);
        if (!ok) {
            r.main.failed = true;
            r.main.store.close(); // the next run connects again
            r.failed.store(true);
            QString spoolError;
            StoreTarget spoolTarget;
            spoolTarget.kind = StoreTarget::Sqlite;
            spoolTarget.path = SpoolPath();
            bool spooled = r.spool.store.isOpen() || r.spool.store.open(spoolTarget, &spoolError);
            if (!r.toldThisRun) {
                r.toldThisRun = true;
                if (spooled)
                    Tell(QStringLiteral("the results could not be stored in %1: %2. They are kept in %3; "
                                        "\"kestrelon results push\" sends them there later.")
                             .arg(r.target.display(), error, spoolTarget.path));
                else
                    Tell(QStringLiteral("the results could not be stored in %1: %2, nor kept in %3: %4.")
                             .arg(r.target.display(), error, spoolTarget.path, spoolError));
            }
        }
    }
    if (!r.main.failed)
        return;
    if (!r.spool.store.isOpen()) {
        StoreTarget spoolTarget;
        spoolTarget.kind = StoreTarget::Sqlite;
        spoolTarget.path = SpoolPath();
        if (!r.spool.store.open(spoolTarget, &error))
            return;
    }
    // The spool takes the whole run, also what the store may have taken before it failed.
    bool ok = r.spool.headWritten || (r.spool.headWritten = r.spool.store.writeRunHead(run, &error));
    if (ok && r.spool.store.writeRecords(run, r.spool.recordsWritten, &error))
        r.spool.recordsWritten = run.records.size();
    else
        ok = false;
    if (ok && end)
        ok = r.spool.store.writeRunEnd(run, &error);
    if (!ok && !r.spool.failed) {
        r.spool.failed = true;
        Tell(QStringLiteral("the results could not be kept in the spool %1 either: %2")
                 .arg(SpoolPath(), error));
    }
}

void ResetDestinations() {
    Recorder& r = *recorder;
    for (Destination* d : {&r.main, &r.spool}) {
        d->failed = false;
        d->headWritten = false;
        d->recordsWritten = 0;
    }
    r.toldThisRun = false;
    r.failed.store(false);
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
    r.thread->Run([copy, end] { Flush(copy, end); }, kWriteWait);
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
        r.thread->Run([] { ResetDestinations(); }, kWriteWait);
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
    // The counted tests: a fixed count of the runner's, or the entry's own (Sieve, Dhrystone).
    if (figure.kind == FigureKind::CountPerSecond || testId == TestSieve ||
        (figure.kind == FigureKind::Seconds && figure.constant > 0))
        p["count"] = CountOf(figure, entry.Number);
    // The repetition factor: the work of `count` ran k times in the interval; the value is per k.
    int32_t k = end.InnerRepetitions > 1 ? end.InnerRepetitions : 1;
    if (IsTunable(testId))
        p["inner_repetitions"] = k;
    if (testId == TestHanoi) {
        p["disks"] = entry.Number;
        p["size"] = entry.Size;
    }
    if (IsDiskTest(testId)) {
        p["drive"] = QString::fromLocal8Bit(entry.Path);
        p["directory"] = QString::fromStdString(pf::DriveDirectory(entry.Path));
        p["cache"] = RunOptions.UseCache ? "use" : "bypass";
        p["bytes"] = end.Bytes;
    }
    if (testId >= TestMetafile && testId <= TestHanoi) {
        int window = RunOptions.GraphicsWindow;
        p["window"] = window >= 0 && window < 4 ? kWindowNames[window] : "unknown";
    }
    if (testId == TestExcel || testId == TestDeScribe)
        p["directory"] = QString::fromLocal8Bit(entry.Path);
    if (testId == TestUser) {
        const char* names[] = {"setup", "timed", "cleanup"};
        for (int i = 0; i < 3; ++i) {
            QJsonObject command;
            command["command"] = QString::fromLocal8Bit(TestTable[TestUser + i].Path);
            command["parameters"] = QString::fromLocal8Bit(TestTable[TestUser + i].Arguments);
            p[names[i]] = command;
        }
    }
    if (testId == TestMemoryAccess && end.RangeCount > 0) {
        QJsonArray ranges;
        for (int i = 0; i < end.RangeCount && i < kMemoryRanges; ++i) {
            QJsonObject pair;
            pair["bytes"] = end.RangeBytes[i];
            pair["seconds"] = end.RangeSeconds[i];
            ranges.append(pair);
        }
        record.details["ranges"] = ranges;
    }
    if (testId == TestCpuComposite || testId == TestFullComposite) {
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
bool StartRecording(const RecorderSettings& settings, QString* error) {
    StoreTarget target;
    if (!ParseTarget(settings.target, &target, error))
        return false;
    StopRecording();
    recorder = new Recorder;
    stopping.store(false);
    recorder->settings = settings;
    recorder->target = target;
    if (target.kind != StoreTarget::Off) {
        recorder->thread = std::make_unique<StoreThread>();
        recorder->thread->closeStores = [] {
            recorder->main.store.close();
            recorder->spool.store.close();
        };
    }
    RunHook.store(Hook);
    return true;
}

void StopRecording() {
    RunHook.store(nullptr);
    if (!recorder)
        return;
    stopping.store(true);
    // A hook call under way ends first; one that does not end within seconds (a store that
    // hangs) keeps the recorder, which the ending process then leaves as it is.
    for (int waited = 0; hookUsers.load() != 0; ++waited) {
        if (waited == 5000)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    recorder->thread.reset();
    delete recorder;
    recorder = nullptr;
    stopping.store(false);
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

} // namespace results
