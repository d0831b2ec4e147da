// "kestrelon run": the chosen tests headless, as the window would run them, with their records in
// the store, the pane's text on standard output, progress and the summary table on standard
// error, and the run's export as JSON or CSV.
//
// The run creates no main window: the settings come from the profile and --set straight into the
// run options, the runner thread runs as it does under the window, and the pane's text is kept in
// memory for the output and the log. A run of tests that draw (the video tests, the composite
// score's mix) creates the graphics window and its thread, nothing else; one of tests that draw
// nothing creates no window at all.
//
// Invariants: the arguments are read on the main thread before the application exists; the
// driver thread sets the options and starts the runs one after another, while the main thread
// runs the message loop; the run it hands back is read by the main thread after the driver
// thread has ended.
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_common.h"
#include "cli/options.h"
#include "engine/engine.h"
#include "macro/macro.h"
#include "results/export.h"
#include "results/figures.h"
#include "results/numbers.h"
#include "results/recorder.h"
#include "results/store.h"
#include "runner/runner.h"
#include "runner/tests.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "ui/ui.h"
#include "workloads/video/video.h"

namespace {

struct Setting {
    std::string keyword;
    std::vector<std::string> values;
};

struct RunArguments {
    bool tests[kTestCount] = {};
    int repeat = 1;
    std::vector<Setting> settings;
    QString json, csv, label, database;
    bool noStore = false;
    double fitSeconds = 0.0; // 0: no fitting
    int pin = -1;
    bool quiet = false; // none of the pane's text is copied out
    int warmup = -1; // -1: one warm-up when the tests repeat, none otherwise
};

// ---- what the threads share -------------------------------------------------------------------------
RunArguments arguments;
FILE* paneStream = stdout;
bool paneLineOpen = false;
bool paneOutputClosed = false;
std::atomic<bool> loopEnded{false};
results::Run finishedRun;
std::atomic<int> plannedExecutions{0};
std::atomic<int> endedExecutions{0};
double startSeconds = 0;
int earlySignal = 0; // a termination signal that came before the message loop
bool progress = false;
// Whether the run draws (then with the graphics window), the signal that ended it.
bool draws = false;
int endingSignal = 0;
pf::ThreadId runnerThread = 0;
pf::ThreadId graphicsThread = 0;

// ---- the terminal's progress line ---------------------------------------------------------------------
// In the words of the Results page's status line, redrawn twice a second on the main thread and
// cleared before pane text is written, so the two never share a line.
std::atomic<int> repetitionOffset{0};
bool liveLineShown = false;

void ClearProgressLine() {
    if (!liveLineShown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    liveLineShown = false;
}

void DrawProgressLine() {
    if (RunState.OutputHeld.load() != 0)
        return; // not inside a timed interval: the next tick draws it
    int id = RunProgress.TestId.load();
    if (RunProgress.Active.load() == 0 || id < 0 || id >= kTestCount || RunProgress.TestIndex.load() < 1) {
        ClearProgressLine();
        return;
    }
    QString name = QString::fromLatin1(TestTable[id].Name).trimmed();
    int seconds = std::max(0, (ProgressClockMs() - RunProgress.TestStartMs.load()) / 1000);
    QString text = QStringLiteral("Test %1 of %2: %3")
                       .arg(RunProgress.TestIndex.load())
                       .arg(RunProgress.TestCount.load())
                       .arg(name);
    if (arguments.repeat > 1)
        text += QStringLiteral(", repetition %1 of %2")
                    .arg(RunProgress.Repetition.load() + repetitionOffset.load())
                    .arg(arguments.repeat);
    text += QStringLiteral(", elapsed %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    std::fprintf(stderr, "\r\033[Kkestrelon: %s", text.toLocal8Bit().constData());
    std::fflush(stderr);
    liveLineShown = true;
}

// Each text of the pane as it arrives, line ends as a terminal wants them.
void PaneToStream(const char* text) {
    ClearProgressLine();
    if (arguments.quiet)
        return;
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '\r') {
            out.push_back('\n');
            if (c[1] == '\n')
                ++c;
        } else {
            out.push_back(*c);
        }
    }
    if (out.empty())
        return;
    paneLineOpen = out.back() != '\n';
    if (paneStream == stdout) {
        // A reader that has gone stops the copy, not the run (the store and the log still get it).
        if (!paneOutputClosed && pf::WriteStandardOutput(out) != pf::NO_ERROR)
            paneOutputClosed = true;
        return;
    }
    std::fwrite(out.data(), 1, out.size(), paneStream);
    std::fflush(paneStream);
}

int Usage(const std::string& problem) {
    return cli::UsageError(cli::Command::Run, QString::fromLocal8Bit(problem.c_str()));
}

bool SelectByName(const std::string& word) {
    QString name = QString::fromStdString(word);
    for (const TestGroupName& group : kTestGroupNames) {
        if (name.compare(QLatin1String(group.name), Qt::CaseInsensitive) == 0) {
            for (const TestDescription& test : kTests)
                if (InGroup(test, group.group))
                    arguments.tests[test.id] = true;
            return true;
        }
    }
    // A test by its keyword: those with a check box (the scores go by their group names).
    for (const TestDescription& test : kTests) {
        if (Selectable(test) && name.compare(QLatin1String(test.keyword), Qt::CaseInsensitive) == 0) {
            arguments.tests[test.id] = true;
            return true;
        }
    }
    return false;
}

std::vector<std::string> SplitValues(const std::string& text) {
    std::vector<std::string> values;
    if (text.empty())
        return values;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        values.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return values;
}

// Parse: the parsed command line into `arguments`, checked; -1 to go on, else the exit status.
int Parse(const cli::Arguments& given) {
    bool anyTest = false;
    std::string text;
    auto number = [&](const char* name) { return given.value(name).toStdString(); };
    if (given.isSet("repeat")) {
        text = number("repeat");
        long long n = 0;
        if (!results::ReadWhole(text, &n) || n < 1 || n > 100)
            return Usage("--repeat takes a whole number from 1 to 100, not '" + text + "'");
        arguments.repeat = static_cast<int>(n);
    }
    for (const QString& each : given.values("set")) {
        text = each.toStdString();
        size_t equals = text.find('=');
        Setting setting{text.substr(0, equals), equals == std::string::npos
                                                    ? std::vector<std::string>()
                                                    : SplitValues(text.substr(equals + 1))};
        if (QString::fromStdString(setting.keyword).compare("REPEAT", Qt::CaseInsensitive) == 0) {
            long long n = 0;
            if (setting.values.size() != 1 || !results::ReadWhole(setting.values[0], &n) || n < 1 || n > 100)
                return Usage("--set " + text + ": REPEAT takes a whole number from 1 to 100");
            arguments.repeat = static_cast<int>(n);
            continue;
        }
        std::string problem;
        if (!CheckOptionSetting(setting.keyword, setting.values, &problem))
            return Usage("--set " + text + ": " + problem);
        arguments.settings.push_back(setting);
    }
    for (const char* name : {"json", "csv"}) {
        if (!given.isSet(name))
            continue;
        if (given.value(name).isEmpty())
            return Usage(std::string("--") + name + " needs a file name or -");
        (std::strcmp(name, "json") == 0 ? arguments.json : arguments.csv) = given.value(name);
    }
    arguments.label = given.value("label");
    if (given.isSet("database")) {
        arguments.database = given.value("database");
        if (arguments.database.isEmpty())
            return Usage("--database needs a URL");
    }
    if (given.isSet("profile")) {
        ProfileFileOverride = given.value("profile").toLocal8Bit().toStdString();
        if (ProfileFileOverride.empty())
            return Usage("--profile needs a file name");
    }
    arguments.noStore = given.isSet("no-store");
    arguments.quiet = given.isSet("quiet");
    if (given.isSet("fit")) {
        text = number("fit");
        double seconds = 0.0;
        if (!results::ReadNumber(text, &seconds) || !FitTargetAllowed(seconds))
            return Usage("--fit takes a number of seconds from 0.01 to 60, not '" + text + "'");
        arguments.fitSeconds = seconds;
    }
    if (given.isSet("pin")) {
        text = number("pin");
        long long processor = -1;
        if (!results::ReadWhole(text, &processor) || processor < 0 || processor > 1023 ||
            !pf::ProcessorCanBePinned(static_cast<int>(processor)))
            return Usage("--pin takes the number of a processor this program may run on, not '" + text + "'");
        arguments.pin = static_cast<int>(processor);
    }
    if (given.isSet("warmup")) {
        text = number("warmup");
        long long n = 0;
        if (!results::ReadWhole(text, &n) || n < 0 || n > 100)
            return Usage("--warmup takes a whole number from 0 to 100, not '" + text + "'");
        arguments.warmup = static_cast<int>(n);
    }
    for (const QString& word : given.operands) {
        if (!SelectByName(word.toStdString()))
            return Usage("unknown test or group '" + word.toStdString() + "'");
        anyTest = true;
    }
    if (!anyTest)
        return Usage("name at least one test or group, such as: kestrelon run cpu");
    if (arguments.warmup < 0)
        arguments.warmup = arguments.repeat >= 2 ? 1 : 0;
    if (arguments.json == "-" && arguments.csv == "-")
        return Usage("--json - and --csv - cannot both have standard output");
    return -1;
}

// Whether any test of the run draws in the graphics window (its description says so: the video
// tests, and the composite score, whose mix makes graphics requests).
bool RunDraws() {
    for (const TestDescription& test : kTests)
        if (arguments.tests[test.id] && test.draws)
            return true;
    return false;
}

// ---- the run without the window -------------------------------------------------------------------
// How long the end lets the runner finish the test it is in (every test ends within a few
// milliseconds of a halt) before the process ends without it.
constexpr int32_t kRunnerExitWaitMs = 350;

// The end of the run, as the main window's close: the test under way sees the halt, the pane's
// text goes to the log, the loop ends. Main thread.
void CloseWithoutWindow() {
    if (RunState.ShutdownRequested.exchange(1) == 1)
        return;
    RunState.HaltRequested.store(1);
    FlushResultsToLog();
    pf::PostQuitMessage();
}

void SignalWithoutWindow(int signal) {
    if (endingSignal == 0)
        endingSignal = signal;
    CloseWithoutWindow();
}

// The start of a run without the window: Qt's platform (no window of it), the settings from the
// defaults and the profile as the window would show and read them, the runner thread and the
// log's header; 0, or the exit status of a failed start.
int StartWithoutWindow(int& argc, char** argv) {
    ProgramDir = pf::ProgramDirectory();
    pf::WatchShortages();
    // The graphics window is a widget: a run that draws needs Qt's widgets, the others only its
    // platform.
    if (!(draws ? pf::InitializeApplication(argc, argv) : pf::InitializeWindowlessApplication(argc, argv)))
        return 1;
    if (draws)
        pf::SkipControlPaintingWithoutScreen();
    pf::WatchTerminationSignals(SignalWithoutWindow);
    if (!pf::CreateMsgQueue())
        return 1;
    SetDefaults();
    LoadSettings();
    SettleFields();
    RunState.HaltRequested.store(0);
    RunState.HanoiActive.store(0);
    RunState.CompositeActive.store(0);
    RunState.ResultsCharCount.store(0);
    RunState.DebugOutput.store(pf::ScanEnv("KSDB10", nullptr) == pf::NO_ERROR ? 1 : 0);
    for (std::atomic<int32_t>& selected : RunOptions.Selected)
        selected.store(0);
    KeepPaneTextInMemory();
    pf::CreateEventSem(&RunEvent);
    pf::CreateEventSem(&RunDoneEvent);
    if (draws)
        pf::CreateEventSem(&GraphicsReady);
    if (pf::StartThread(TestRunner, nullptr, 32767, &runnerThread) != pf::NO_ERROR ||
        (draws && pf::StartThread(GraphicsThread, nullptr, 8192, &graphicsThread) != pf::NO_ERROR))
        pf::EndForShortage("not enough memory to start a thread");
    WriteLogHeader();
    return 0;
}

// The end of a run without the window, once the loop has ended: the runner and the graphics
// thread end, the pane's text of a halted test reaches the log.
void ShutdownWithoutWindow() {
    RunState.HaltRequested.store(1);
    RunState.ShutdownRequested.store(1);
    pf::PostEventSem(RunEvent);
    if (pf::HWND window = GraphicsTestWindow.load())
        pf::PostMsg(window, pf::WM_QUIT, 0, 0);
    double end = pf::MonotonicSeconds() + kRunnerExitWaitMs / 1000.0;
    for (pf::ThreadId* thread : {&runnerThread, &graphicsThread}) {
        while (*thread && pf::WaitThread(*thread, 2) == pf::ERROR_TIMEOUT && pf::MonotonicSeconds() < end)
            pf::ProcessPendingEvents();
        *thread = 0;
    }
    FlushLateResultsToLog();
    pf::DestroyMsgQueue();
    pf::TerminateApplication();
}

// ---- the driver thread ------------------------------------------------------------------------------
bool Stopping() {
    return loopEnded.load() || RunState.ShutdownRequested.load() != 0;
}

// One run of the engine with the tests of the pass, repeat times each; false when the run was
// halted or the program is ending.
bool RunPass(const std::vector<int>& tests, bool composite, int repeat) {
    for (int id = 0; id <= TestUser; ++id)
        SelectTestForRun(id, false);
    ApplyOptionSetting("REPEAT", {std::to_string(repeat)}, false);
    pf::ResetEventSem(RunDoneEvent);
    if (composite) {
        for (int id : tests)
            RunOptions.Selected[id].store(1);
    } else {
        for (int id : tests)
            SelectTestForRun(id, true);
    }
    // As the Start Selected command and the end of the run in the window, the options already
    // in their fields.
    if (Stopping())
        return false;
    pf::PostEventSem(RunEvent);
    while (!Stopping() && pf::WaitEventSem(RunDoneEvent, 100) != pf::NO_ERROR) {
    }
    RunOptions.Selected[TestCpuComposite].store(0);
    RunOptions.Selected[TestFullComposite].store(0);
    RunState.HaltRequested.store(RunState.ShutdownRequested.load() ? 1 : 0);
    return !Stopping() && RunState.HaltRequested.load() == 0;
}

// The fitting without the window: the runner fits, the fitted values go into the fields, and the
// Fit Counts box's report is answered on standard error as the window's would be.
bool FitWithoutWindow(uint32_t tests) {
    RunTuning.FitTargetSeconds = arguments.fitSeconds;
    RunTuning.FitTests = tests;
    if (Stopping())
        return false;
    RunTuning.FitRequested.store(1);
    pf::ResetEventSem(RunDoneEvent);
    pf::PostEventSem(RunEvent);
    while (!Stopping() && pf::WaitEventSem(RunDoneEvent, 100) != pf::NO_ERROR) {
    }
    bool halted = RunTuning.FitHalted.load() != 0;
    RunState.HaltRequested.store(RunState.ShutdownRequested.load() ? 1 : 0);
    if (Stopping())
        return false;
    std::string report = halted ? "Fitting was halted; the counts are as they were." : TakeFittedValues(false);
    pf::MessageBox(pf::DesktopWindow(), nullptr, report, kFitCountsTitle, 0,
                   pf::MB_OK | pf::MB_ICONASTERISK | pf::MB_MOVEABLE);
    return !halted;
}

// Fit the counts as the Options menu's command does, and wait until the window has taken them.
bool FitFirst() {
    // Only the tests of the run are fitted.
    uint32_t tests = 0;
    for (int id = 0; id < kTestCount; ++id)
        if (arguments.tests[id])
            tests |= 1u << id;
    return FitWithoutWindow(tests);
}

// The end of the driver's work, as the window's close.
void EndTheRun() {
    pf::RunOnMainThread(CloseWithoutWindow);
}

void Driver(void*) {
    pf::CreateMsgQueue();
    for (const Setting& setting : arguments.settings)
        ApplyOptionSetting(setting.keyword, setting.values, false);
    RunTuning.PinProcessor.store(arguments.pin);
    std::vector<int> tests, composites;
    for (int id = 0; id < kTestCount; ++id)
        if (arguments.tests[id])
            (id >= TestCpuComposite ? composites : tests).push_back(id);
    plannedExecutions.store(static_cast<int>(tests.size() + composites.size()) * arguments.repeat);
    // A fitting that does not end (halted, or the program is closing) runs nothing: the run fails.
    if (arguments.fitSeconds > 0.0 && !FitFirst()) {
        if (!Stopping())
            EndTheRun();
        pf::DestroyMsgQueue();
        return;
    }
    startSeconds = pf::MonotonicSeconds();
    results::BeginSession();
    bool going = true;
    // The pages repeat at most 10 times: a longer repeat runs the selection again.
    for (const std::vector<int>* list : {&tests, &composites}) {
        if (list->empty())
            continue;
        for (int done = 0; going && done < arguments.repeat; done += 10) {
            results::SetRepetitionOffset(done);
            repetitionOffset.store(done);
            // The warm-ups come before the first pass only.
            RunTuning.Warmup.store(done == 0 ? arguments.warmup : 0);
            going = RunPass(*list, list == &composites, std::min(10, arguments.repeat - done));
        }
    }
    finishedRun = results::EndSession();
    if (!Stopping()) {
        QString block = results::SummaryBlock(finishedRun);
        if (!block.isEmpty())
            WriteMessage(block.toUtf8().constData(), Information);
        EndTheRun();
    }
    pf::DestroyMsgQueue();
}

void ShowProgress(const results::Record&) {
    endedExecutions.fetch_add(1);
}

// ---- the end: exports, table, status ------------------------------------------------------------------
bool WriteExport(const QString& path, pf::OutputFile* output, const QByteArray& bytes, const char* what) {
    if (path == "-") {
        if (pf::WriteStandardOutput(bytes.toStdString()) == pf::NO_ERROR)
            return true;
        std::fprintf(stderr, "kestrelon run: the %s export could not be written: standard output is closed\n",
                     what);
        return false;
    }
    return WriteOutput(output, path, bytes, "kestrelon run");
}

// Whether a termination signal has come that nobody has taken yet (it is kept in earlySignal).
bool SignalledBeforeTheLoop() {
    if (earlySignal == 0)
        earlySignal = pf::TakeTerminationSignal();
    return earlySignal != 0;
}

// The status of a run ended by a termination signal, as a shell gives it to a killed program.
int EndedBySignal(int signal) {
    std::fprintf(stderr, "kestrelon run: ended by signal %d\n", signal);
    return 128 + signal;
}

// The export files, checked before the run: a run whose figures cannot be kept is not started.
pf::OutputFile* jsonOutput = nullptr;
pf::OutputFile* csvOutput = nullptr;

bool OpenExports() {
    for (auto [path, output] :
         {std::pair{&arguments.json, &jsonOutput}, std::pair{&arguments.csv, &csvOutput}}) {
        if (path->isEmpty() || *path == "-")
            continue;
        *output = OpenOutput(*path, "kestrelon run");
        if (!*output)
            return false;
        // An export to the file standard output writes to takes standard output to itself.
        if (pf::OutputIsStandardOutput(*output))
            paneStream = stderr;
    }
    return true;
}

} // namespace

QStringList RunOperandWords() {
    QStringList words;
    for (const TestGroupName& group : kTestGroupNames)
        words << QLatin1String(group.name);
    for (const TestDescription& test : kTests)
        if (Selectable(test))
            words << QString::fromLatin1(test.keyword).toLower();
    return words;
}

int RunCommand(const cli::Arguments& given) {
    int status = Parse(given);
    if (status >= 0)
        return status;
    if (arguments.json == "-" || arguments.csv == "-")
        paneStream = stderr;
    if (!OpenExports())
        return 2;
    // From here on a termination signal ends the run however early it comes, with 128 + its
    // number: before the message loop it is taken between the steps of the start.
    pf::CatchTerminationSignals();
    SelectHeadlessPlatform();
    AnswerBoxesOnStandardError();
    progress = isatty(STDERR_FILENO) != 0;

    results::RecorderSettings settings;
    settings.target = arguments.noStore ? QStringLiteral("off")
                                        : (arguments.database.isEmpty() ? results::DefaultTargetText()
                                                                        : arguments.database);
    settings.label = arguments.label;
    settings.testEnded = ShowProgress;
    QString error;
    if (!results::StartRecording(settings, &error))
        return Usage(results::MaskPassword(error).toStdString());
    WarnOfPasswordInUrl(settings.target);
    if (SignalledBeforeTheLoop()) {
        results::StopRecording();
        return EndedBySignal(earlySignal);
    }

    SetResultsPaneListener(PaneToStream);
    char name[] = "kestrelon";
    char* startArgv[] = {name, nullptr};
    int startArgc = 1;
    draws = RunDraws();
    status = StartWithoutWindow(startArgc, startArgv);
    if (status != 0) {
        results::StopRecording();
        return status;
    }
    // A signal noted before the loop watched for signals ends the run as soon as the loop runs.
    if (SignalledBeforeTheLoop())
        CloseWithoutWindow();
    pf::ThreadId driver = 0;
    pf::StartThread(Driver, nullptr, 65536, &driver);
    QTimer progressLine;
    if (progress) {
        progressLine.setInterval(500);
        QObject::connect(&progressLine, &QTimer::timeout, [] { DrawProgressLine(); });
        progressLine.start();
    }
    pf::RunMessageLoop();
    progressLine.stop();
    ClearProgressLine();
    loopEnded.store(true);
    if (driver)
        while (pf::WaitThread(driver, 5) == pf::ERROR_TIMEOUT)
            pf::ProcessPendingEvents();
    // The pane's last texts (those of a test halted by the close) still reach the output.
    ShutdownWithoutWindow();
    SetResultsPaneListener(nullptr);
    if (paneLineOpen)
        PaneToStream("\n");
    bool storeEnded = results::StopRecording();

    int signal = earlySignal ? earlySignal : endingSignal;
    PrintSummaryTable(finishedRun, stderr);
    bool written = true;
    // A run ended before it began has no id, machine or records: no export is better than one
    // that says nothing true.
    if (finishedRun.runId.isEmpty() && (!arguments.json.isEmpty() || !arguments.csv.isEmpty())) {
        std::fputs("kestrelon run: the run ended before any test ran: no export is written\n", stderr);
        pf::CloseOutputFile(jsonOutput);
        pf::CloseOutputFile(csvOutput);
    } else {
        if (!arguments.json.isEmpty())
            written =
                WriteExport(arguments.json, jsonOutput, results::ExportJson(finishedRun), "JSON") && written;
        if (!arguments.csv.isEmpty())
            written =
                WriteExport(arguments.csv, csvOutput, results::ExportCsv(finishedRun), "CSV") && written;
    }
    if (signal == 0 && SignalledBeforeTheLoop())
        signal = earlySignal; // came while the exports were written: they are whole
    if (signal != 0) {
        status = EndedBySignal(signal);
        // A store thread left to itself must not meet the process's destructors.
        if (!storeEnded)
            pf::EndProcessNow(status);
        return status;
    }
    // Every execution counts for the status, the warm-ups too; only the measured ones are planned.
    int ok = 0, measured = 0, warmupsOk = 0, warmups = 0;
    for (const results::Record& record : finishedRun.records) {
        bool good = record.status == QLatin1String("ok");
        (record.warmup ? warmupsOk : ok) += good ? 1 : 0;
        (record.warmup ? warmups : measured) += 1;
    }
    // A run kept in neither the store nor the spool has said so on standard error.
    if (!written || results::RecordsLost())
        status = 1;
    else
        status = ok == plannedExecutions.load() && ok == measured && warmupsOk == warmups ? 0 : 1;
    // A store thread left to itself must not meet the process's destructors.
    if (!storeEnded)
        pf::EndProcessNow(status);
    return status;
}
