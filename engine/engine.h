// The benchmark engine's core: the test table, run options and run state, timer slots, result
// reporting, the status word, the error box and the log file. The workloads are built over it;
// the runner (runner/) over them.
//
// Invariants: the records are process-wide and live for the whole program. The user-interface
// thread writes RunOptions and the parameter fields (Path, Arguments, Number, Size); during a run
// the runner and, while the runner waits for it, the graphics thread write Message, Status and
// Result of the test they run. Flags, selection words and counts are atomic 32-bit words.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/os.h"
#include "platform/win.h"
#include "shell/ids.h"

// ---- test table --------------------------------------------------------------------------------
constexpr int kTestCount = 29;

enum TestIdNumber : int {
    TestFloatingPoint = 0, TestInteger = 1, TestDataMovement = 2, TestMemoryAccess = 3, TestSieve = 4,
    TestCycles = 5, TestDhrystone = 6, TestDiskWrite = 7, TestDiskRead = 8, TestDiskRandom = 9,
    TestDisketteWrite = 10, TestDisketteRead = 11, TestDisketteRandom = 12, TestMetafile = 13,
    TestBitBlt = 14, TestBitmapScale = 15, TestTextDisplay = 16, TestSimpleVectors = 17,
    TestComplexVectors = 18, TestFilledVectors = 19, TestHanoi = 20, TestAppLoad = 21, TestExcel = 22,
    TestDeScribe = 23, TestUser = 24, TestUserTimed = 25, TestUserCleanup = 26, TestCpuComposite = 27,
    TestFullComposite = 28,
};

// Each test's name, keyword, figure and routine: its description in runner/tests.cpp.

enum TestStatus : int32_t { Ok = 0, Error = 1, Halted = 2 };
enum MessageType : int32_t { Results = 0, Errors = 1, Information = 2, Header = 3, Always = 9000 };

struct TestEntry {
    char Name[25];
    char Message[90];
    char Path[255];
    char Arguments[255];
    double Result;
    int32_t Status;
    int32_t Number;
    int32_t Size;
};

extern TestEntry TestTable[kTestCount];

struct RunOptionsRecord {
    std::atomic<int32_t> Selected[kTestCount];
    double Pause;
    int32_t Repeat;
    int32_t KeepSelected;
    int32_t Deselect;
    int32_t UseCache;
    int32_t BypassCache;
    int32_t GraphicsWindow;
    int32_t OutputTypes[4];
    int32_t LogAppend;
    int32_t LogWrite;
    int32_t LogOff;
    char LogFileName[255];
};
extern RunOptionsRecord RunOptions;

struct RunStateRecord {
    std::atomic<int32_t> HaltRequested{0};
    std::atomic<int32_t> ShutdownRequested{0};
    std::atomic<int32_t> CompositeActive{0};
    std::atomic<int32_t> ResultsCharCount{0};
    std::atomic<int32_t> DebugOutput{0};
    std::atomic<int32_t> HanoiActive{0};
    // 1 while the runner holds back the pane's text and the status around a timed interval: the
    // main window's timers draw nothing then (see HoldPaneOutput).
    std::atomic<int32_t> OutputHeld{0};
};
extern RunStateRecord RunState;

// Copy text into a fixed field, cut to the field's size less one.
void CopyField(char* field, size_t size, const char* text);
template <size_t N> void CopyField(char (&field)[N], const char* text) { CopyField(field, N, text); }
// SetMessage: printf-style text into a test's Message, cut to 89 characters.
void SetMessage(int testId, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- windows the engine reports to (set by the user interface) ---------------------------------
extern pf::HWND MainWindow;          // frame of the main window: receives RunFinished
extern pf::HWND ResultsPane;         // the results text
extern pf::HWND StatusIndicator;     // the one-word status
extern pf::HWND ScoreDisplays[2];    // CPU (IdCpuScore) and composite (IdCompositeScore) score displays
extern std::atomic<pf::HWND> GraphicsTestWindow; // receives the graphics requests (set by the graphics thread)
// GraphicsReady: posted by the graphics thread once its window takes requests (it stays posted).
// A host that starts the thread creates it first, so that the runner waits for the window instead
// of passing over a video test asked for at once; nullptr when no graphics thread is started.
extern pf::EventSem* GraphicsReady;

// RunFinished, FitFinished and the graphics requests are named in shell/ids.h.

// ---- timing --------------------------------------------------------------------------------------
void TimerStart(int slot);
void TimerStop(int slot);
float TimerElapsed(int slot);
// TimerElapsedExact: the same elapsed time in double precision, as the clock gave it.
double TimerElapsedExact(int slot);
// SetTimerClock: replace the clock behind the slots (seconds); nullptr restores the real one.
void SetTimerClock(double (*clock)());

// ---- reporting -----------------------------------------------------------------------------------
int ReportTest(int testId, MessageType type);
void WriteMessage(const char* text, MessageType type);
void SetStatusText(const char* text, int32_t colorIndex);
// The status word of a closing window; once the shutdown is asked for, no other word replaces it.
inline constexpr char kClosingStatus[] = "Closing";
void ShowErrorMessage(const char* text);
// AppendToResultsPane: add text at the end of the pane and count it.
void AppendToResultsPane(const char* text);
// SetResultsPaneListener: listener (nullptr: none) gets every text appended to the pane, on the
// main thread, right after the text is in the pane; set it on the main thread.
void SetResultsPaneListener(void (*listener)(const char* text));
// KeepPaneTextInMemory: for a run without the window, which has no Results pane: from now on the
// pane's text is kept in memory, in the pane's order and with its line ends, and the listener and
// the log get it as they would from the pane. Main thread, before the first text.
void KeepPaneTextInMemory();
// ExportPaneText: the pane's whole text (or the one kept in memory) with CR LF line ends;
// ClearPaneText empties it. Any thread.
std::string ExportPaneText();
void ClearPaneText();
// StreamResultsToStandardOutput: a pane listener that writes each text to standard output at
// once, lines ended by a line feed. EndStandardOutputLine ends its last line if that is open.
void StreamResultsToStandardOutput(const char* text);
void EndStandardOutputLine();
// LineHeaderTime: "HH:MM:SS" of the local time now; SetLineHeaderClock replaces it for checks.
void LineHeaderTime(char out[9]);

// ---- run progress ----------------------------------------------------------------------------------
// Where a run stands, for the status line: written by the runner between executions (never inside
// a timed interval), read by the main thread's timer. Active is 0 between runs.
struct RunProgressRecord {
    std::atomic<int32_t> Active{0};
    std::atomic<int32_t> TestId{-1};
    std::atomic<int32_t> TestIndex{0};   // 1-based number of the test in the run
    std::atomic<int32_t> TestCount{0};
    std::atomic<int32_t> Repetition{0};  // 1-based
    std::atomic<int32_t> Repetitions{0};
    std::atomic<int32_t> TestStartMs{0}; // ProgressClockMs() when the test's first execution began
};
extern RunProgressRecord RunProgress;
// ProgressClockMs: milliseconds since the program started, on the monotonic clock.
int32_t ProgressClockMs();
// FormatRunProgress: "Test k of n: NAME, elapsed m:ss" (with ", repetition r of R" before the
// elapsed time when R > 1) into out; empty between runs. Returns the executions done and the
// run's total through the pointers when given.
void FormatRunProgress(char* out, size_t size, int32_t nowMs, int* done = nullptr, int* total = nullptr);

// ---- steadier figures and fitted counts -----------------------------------------------------------
// PinProcessor: the processor the runner (and the graphics thread while it runs a video test) is
// bound to during a run, or -1; the program's other threads keep off it meanwhile. FitRequested: the
// next posted RunEvent fits the counts instead of running tests, each to last at least
// FitTargetSeconds. Written by the main thread before it posts RunEvent; the fitted values are
// written by the runner and read after FitFinished arrives.
struct RunTuningRecord {
    std::atomic<int32_t> PinProcessor{-1};
    std::atomic<int32_t> FitRequested{0};
    double FitTargetSeconds = 0.5;
    uint32_t FitTests = 0; // the tests to fit, a bit per TestId; 0: every tunable test
    int32_t FitCounts[kTestCount] = {};      // fitted counts (Sieve, Dhrystone); 0: none
    int32_t FitRepetitions[kTestCount] = {}; // fitted repetition factors; 0: none
    std::atomic<int32_t> FitHalted{0};
    double FittedTargetSeconds = 0.0; // the target of the last fitting that changed a value; 0: none
    std::atomic<int32_t> ReportsMuted{0}; // fitting runs the workloads without a line in the pane
    // The repetition factor k of each tunable test: its work runs k times inside one timed
    // interval and its figure is the interval divided by k. 0 or 1: once, as the test is defined.
    int32_t InnerRepetitions[kTestCount] = {};
    // Warm-up executions of each test before its measured repetitions (recorded as warm-ups).
    std::atomic<int32_t> Warmup{0};
};
extern RunTuningRecord RunTuning;

// A test whose figure fitting makes long enough to measure: one with a count field (the largest
// count fitting puts in the field, so that it shows every digit) or one whose work is fixed
// (maxCount 0), which fitting gives a repetition factor; the profile key of each. The list is
// TunableTests() (runner/tests.h), from the tests' descriptions.
struct TunableTest {
    int testId;
    int32_t maxCount;
    const char* profileKey;
};
// InnerRepetitionsOf: the repetition factor a tunable test runs with now (at least 1; 1 for the
// tests called inside a composite's mix, which keep the mix's own work). Only the tunable tests'
// factors are ever set.
int32_t InnerRepetitionsOf(int testId);
// kMaxInnerRepetitions: the largest repetition factor (a mistyped profile cannot make a run endless).
constexpr int32_t kMaxInnerRepetitions = 100000;
// NextSeriesValue: the smallest 1-2-5 series value (1, 2, 5, 10, 20, ...) at or above value.
int64_t NextSeriesValue(double value);
// PinRunThread / UnpinRunThread: bind the calling thread to PinProcessor for a run, and back.
void PinRunThread();
void UnpinRunThread();
// KeepOthersOffPinned / LetOthersBack: move every other thread of the program off PinProcessor
// for a run (the runner), and give them the whole set again after it.
void KeepOthersOffPinned();
void LetOthersBack();

// ---- the pane's text held around timed intervals -----------------------------------------------------
// HoldPaneOutput: on the runner, before an execution of a test that holds its output: the main
// thread draws what it has now, then pane text, status and score texts are kept in order (each is
// still counted) instead of being handed over. ReleasePaneOutput hands them all over, in order,
// and has the main thread draw them before the runner goes on.
void HoldPaneOutput();
void ReleasePaneOutput();

// ---- the run request ----------------------------------------------------------------------------
// RunEvent: posted by the main thread to start a run; the runner keeps it posted while the run goes
// on and resets it around a graphics request, which the graphics thread ends by posting it.
extern pf::EventSem* RunEvent;

// ---- the end of a test, for a results store ---------------------------------------------------------
// What an execution leaves besides its pane line. Written by the thread running the test outside
// its timed interval (ReportTest, and Memory Access, the disk tests and the composites for their
// own figures); cleared by the runner before the execution and read by it once the test returned.
constexpr int kMemoryRanges = 14;
struct TestEndRecord {
    int32_t Reported;      // 1 once the execution has reported its end (Results or Errors)
    int32_t Status;        // the status it ended with (ReportTest resets the entry's own Status)
    double ElapsedSeconds; // the measured interval at the clock's full resolution
    double Bytes;          // bytes moved by a disk test
    char Line[200];        // its last pane line, without the leading line end
    int32_t RangeCount;    // Memory Access: range sizes in bytes and their walk times
    double RangeBytes[kMemoryRanges];
    double RangeSeconds[kMemoryRanges];
    double Sums[3]; // composites: the integer, floating point and data movement sums
    int32_t InnerRepetitions; // the repetition factor it ran with (set by the runner; 0 read as 1)
    int32_t Warmup;           // 1 for a warm-up execution (set by the runner)
};
extern TestEndRecord TestEnds[kTestCount];

enum RunHookEvent : int32_t { HookRunStarted = 0, HookTestEnded = 1, HookRunEnded = 2 };
// RunHook: called on the runner at a run's start, after each execution that reported its end
// (testId, repetition from 0, its TestEnds record) and at the run's end before RunFinished; never
// inside a timed interval. Set by the host at start-up; nullptr when nothing records.
using RunHookFunction = void (*)(RunHookEvent event, int testId, int32_t repetition,
                                 const TestEndRecord* end);
extern std::atomic<RunHookFunction> RunHook;

// ---- log file --------------------------------------------------------------------------------------
void FlushResultsToLog();
// FlushLateResultsToLog: at the end, after the close's flush, the text that reached the pane since
// (a halted test's last lines) is added to the log that flush wrote, whatever the log mode.
void FlushLateResultsToLog();
void WriteLogHeader();
// SetDevConfigForTesting: replace the machine query behind the header; nullptr restores it.
void SetDevConfigForTesting(uint32_t (*query)(uint32_t item, uint8_t* value));
