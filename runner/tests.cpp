// The test table: one entry per test, in TestId order. A new test is its routine's file, its TestId
// (engine/engine.h) and one entry here; its check box has a place on its page (ui/notebook.cpp).
#include "runner/tests.h"

#include <cstring>
#include <strings.h>

#include "runner/runner.h"
#include "workloads/apps/apps.h"
#include "workloads/cpu/cpu.h"
#include "workloads/disk/disk.h"

namespace {

// Gives FloatingPointTest the form of a routine that takes a count and returns int, for its entry
// in the table. The 0 reports nothing: RunTestAction drops what a routine returns, and TimedRun
// judges an execution by the entry's Status and its time.
int FloatingPointRoutine(int32_t n) {
    FloatingPointTest(n);
    return 0;
}

// A plain duration, where less is better. The argument only changes the label, as "total time"
// does for Memory Access and "time to solve" for Hanoi. The last two values stay 0 here; Sieve and
// Dhrystone write their figures out in full because they need kShortestCountedRun in the last
// place.
constexpr FigureDescription Time(const char* figure = "time") {
    return {figure, "seconds", Better::Lower, FigureKind::Seconds, 0, 0};
}
// Shared by the disk and diskette entries. The kind is in bytes per second while the unit shown is
// MB/s, so the two differ in scale and must be changed with that in mind.
constexpr FigureDescription Throughput() {
    return {"throughput", "MB/s", Better::Higher, FigureKind::BytesPerSecond, 0, 0};
}
// The reference is a time in seconds, so halving the interval doubles the score: with 243.5411, an
// interval of 1 second scores 243.5411 and one of 2 seconds about 121.77. Another reference
// rescales the figure, and scores taken before and after the change can no longer be compared.
constexpr FigureDescription Score(const char* figure, double reference) {
    return {figure, "score", Better::Higher, FigureKind::Score, reference, 0};
}

} // namespace

// The Sieve count field holds five digits; the Dhrystone field takes ten, but shows eight whole.
// The composites' figures are their reference times divided by the interval.
const TestDescription kTests[kTestCount] = {
    {.id = TestFloatingPoint,
     .name = "Floating Point",
     .keyword = "FLOATINGPOINT",
     .page = PageCpu,
     .checkBox = TestCheckBox(TestFloatingPoint),
     .group = GroupCpu,
     .figure = Time(),
     .action = Call(FloatingPointRoutine, 8000),
     .profileKey = "FloatingPoint",
     .record = RecordCount},
    {.id = TestInteger,
     .name = "Integer",
     .keyword = "INTEGER",
     .page = PageCpu,
     .checkBox = TestCheckBox(TestInteger),
     .group = GroupCpu,
     .figure = Time(),
     .action = Call(IntegerTest, 700),
     .profileKey = "Integer",
     .record = RecordCount},
    {.id = TestDataMovement,
     .name = "Data Movement",
     .keyword = "DATAMOVEMENT",
     .page = PageCpu,
     .checkBox = TestCheckBox(TestDataMovement),
     .group = GroupCpu,
     .figure = Time(),
     .action = Call(DataMovementTest, 5000),
     .profileKey = "DataMovement",
     .record = RecordCount},
    {.id = TestMemoryAccess,
     .name = "Memory Access",
     .keyword = "MEMORYACCESS",
     .page = PageCpu,
     .checkBox = TestCheckBox(TestMemoryAccess),
     .group = GroupCpu,
     .figure = Time("total time"),
     .action = Call(MemoryAccessTest),
     .profileKey = "MemoryAccess",
     .record = RecordRanges},
    {.id = TestSieve,
     .name = "Sieve",
     .keyword = "SIEVE",
     .page = PageCpu,
     .checkBox = TestCheckBox(TestSieve),
     .group = GroupCpu,
     .figure = {"time", "seconds", Better::Lower, FigureKind::Seconds, 0, kShortestCountedRun},
     .action = Call(SieveTest, 0),
     .countField = IdSieveNumber,
     .countDigits = kSieveDigits,
     .countDefault = 500,
     .countLimit = 99999,
     .fitLargest = 99999,
     .profileKey = "Sieve",
     .record = RecordCount},
    {.id = TestCycles,
     .name = "Cycles",
     .keyword = "CYCLES",
     .page = PageCpu,
     .checkBox = TestCheckBox(TestCycles),
     .group = GroupCpu,
     .figure = {"processing rate", "million cycles per second", Better::Higher, FigureKind::MegaPerSecond,
                kCyclesMillions, 0},
     .action = Call(CyclesTest),
     .profileKey = "Cycles",
     .record = 0},
    {.id = TestDhrystone,
     .name = "Dhrystone",
     .keyword = "DHRYSTONE",
     .page = PageCpu,
     .checkBox = TestCheckBox(TestDhrystone),
     .group = GroupCpu,
     .figure = {"rate", "Dhrystones per second", Better::Higher, FigureKind::CountPerSecond, 0,
                kShortestCountedRun},
     .action = Call(DhrystoneTest),
     .countField = IdDhrystoneNumber,
     .countDigits = kDhrystoneDigits,
     .countDefault = 500000,
     .countLimit = 2147483647,
     .fitLargest = 99999999,
     .profileKey = "Dhrystone",
     .record = RecordCount},
    {.id = TestDiskWrite,
     .name = "Disk Write",
     .keyword = "DISKWRITE",
     .page = PageDisks,
     .checkBox = TestCheckBox(TestDiskWrite),
     .group = GroupDisk,
     .figure = Throughput(),
     .action = Call(DiskWriteTest, 50),
     .record = RecordDrive},
    {.id = TestDiskRead,
     .name = "Disk Read",
     .keyword = "DISKREAD",
     .page = PageDisks,
     .checkBox = TestCheckBox(TestDiskRead),
     .group = GroupDisk,
     .figure = Throughput(),
     .action = Call(DiskReadTest),
     .record = RecordDrive},
    {.id = TestDiskRandom,
     .name = "Disk Random Access",
     .keyword = "DISKRANDOM",
     .page = PageDisks,
     .checkBox = TestCheckBox(TestDiskRandom),
     .group = GroupDisk,
     .figure = Throughput(),
     .action = Call(DiskRandomTest),
     .record = RecordDrive},
    {.id = TestDisketteWrite,
     .name = "Diskette Write",
     .keyword = "DISKETTEWRITE",
     .page = PageDisks,
     .checkBox = TestCheckBox(TestDisketteWrite),
     .group = GroupDiskette,
     .figure = Throughput(),
     .action = Call(DisketteWriteTest),
     .record = RecordDrive},
    {.id = TestDisketteRead,
     .name = "Diskette Read",
     .keyword = "DISKETTEREAD",
     .page = PageDisks,
     .checkBox = TestCheckBox(TestDisketteRead),
     .group = GroupDiskette,
     .figure = Throughput(),
     .action = Call(DisketteReadTest),
     .record = RecordDrive},
    // The name keeps its trailing blank, as the pane has always shown it.
    {.id = TestDisketteRandom,
     .name = "Diskette Random Access ",
     .keyword = "DISKETTERANDOM",
     .page = PageDisks,
     .checkBox = TestCheckBox(TestDisketteRandom),
     .group = GroupDiskette,
     .figure = Throughput(),
     .action = Call(DisketteRandomTest),
     .record = RecordDrive},
    {.id = TestMetafile,
     .name = "Metafile",
     .keyword = "METAFILE",
     .page = PageVideo,
     .checkBox = TestCheckBox(TestMetafile),
     .group = GroupVideo,
     .figure = Time(),
     .action = Draw(kMsgMetafile, 0),
     .draws = true,
     .record = RecordWindow},
    {.id = TestBitBlt,
     .name = "Bitmap (BitBlt)",
     .keyword = "BITMAPDONTSTRETCH",
     .page = PageVideo,
     .checkBox = TestCheckBox(TestBitBlt),
     .group = GroupVideo,
     .figure = Time(),
     .action = Draw(kMsgBitBlt, 10),
     .draws = true,
     .record = RecordWindow},
    {.id = TestBitmapScale,
     .name = "Bitmap (Scale)",
     .keyword = "BITMAPSTRETCH",
     .page = PageVideo,
     .checkBox = TestCheckBox(TestBitmapScale),
     .group = GroupVideo,
     .figure = Time(),
     .action = Draw(kMsgScale, 1),
     .draws = true,
     .record = RecordWindow},
    {.id = TestTextDisplay,
     .name = "Text Display",
     .keyword = "TEXTDISPLAY",
     .page = PageVideo,
     .checkBox = TestCheckBox(TestTextDisplay),
     .group = GroupVideo,
     .figure = Time(),
     .action = Draw(kMsgText, 70),
     .draws = true,
     .record = RecordWindow},
    {.id = TestSimpleVectors,
     .name = "Simple Vectors",
     .keyword = "SIMPLEVECTOR",
     .page = PageVideo,
     .checkBox = TestCheckBox(TestSimpleVectors),
     .group = GroupVideo,
     .figure = Time(),
     .action = Draw(kMsgSimpleVectors, 5),
     .draws = true,
     .record = RecordWindow},
    {.id = TestComplexVectors,
     .name = "Complex Vectors",
     .keyword = "COMPLEXVECTOR",
     .page = PageVideo,
     .checkBox = TestCheckBox(TestComplexVectors),
     .group = GroupVideo,
     .figure = Time(),
     .action = Draw(kMsgComplexVectors, 0),
     .draws = true,
     .record = RecordWindow},
    {.id = TestFilledVectors,
     .name = "Filled Vectors",
     .keyword = "FILLVECTOR",
     .page = PageVideo,
     .checkBox = TestCheckBox(TestFilledVectors),
     .group = GroupVideo,
     .figure = Time(),
     .action = Draw(kMsgFilledVectors, 0),
     .draws = true,
     .record = RecordWindow},
    {.id = TestHanoi,
     .name = "Towers of Hanoi",
     .keyword = "HANOI",
     .page = PageVideo,
     .checkBox = TestCheckBox(TestHanoi),
     .group = GroupVideo,
     .figure = Time("time to solve"),
     .action = Draw(kMsgHanoi, 0),
     .draws = true,
     .record = RecordWindow | RecordHanoi},
    {.id = TestAppLoad,
     .name = "Application Load",
     .keyword = "APPLICATIONLOAD",
     .page = PageAppls,
     .checkBox = TestCheckBox(TestAppLoad),
     .group = GroupApps,
     .figure = Time(),
     .action = Call(AppLoadTest),
     .record = 0},
    {.id = TestExcel,
     .name = "Excel",
     .keyword = "EXCEL",
     .page = PageAppls,
     .checkBox = TestCheckBox(TestExcel),
     .group = GroupApps,
     .figure = Time(),
     .action = Call(ExcelTest),
     .record = RecordDirectory},
    {.id = TestDeScribe,
     .name = "DeScribe",
     .keyword = "DESCRIBE",
     .page = PageAppls,
     .checkBox = TestCheckBox(TestDeScribe),
     .group = GroupApps,
     .figure = Time(),
     .action = Call(DeScribeTest),
     .record = RecordDirectory},
    {.id = TestUser,
     .name = "User Test 1",
     .keyword = "USER",
     .page = PageUser,
     .checkBox = TestCheckBox(TestUser),
     .group = GroupUser,
     .figure = Time(),
     .action = Call(UserTest),
     .record = RecordUserCommands},
    // The user test's timed command and clean-up have entries for their fields only.
    {.id = TestUserTimed,
     .name = "(null)",
     .keyword = nullptr,
     .page = PageUser,
     .checkBox = 0,
     .group = GroupNone},
    {.id = TestUserCleanup,
     .name = "(null)",
     .keyword = nullptr,
     .page = PageUser,
     .checkBox = 0,
     .group = GroupNone},
    {.id = TestCpuComposite,
     .name = "Kestrelon CPU",
     .keyword = "CPUSCORE",
     .page = -1,
     .checkBox = 0,
     .group = GroupCpuScore,
     .figure = Score("Kestrelon CPU score", 243.5411),
     .action = Call(RunCpuComposite),
     .profileKey = "CpuScore",
     .record = RecordSums},
    {.id = TestFullComposite,
     .name = "Kestrelon Composite",
     .keyword = "COMPOSITE",
     .page = -1,
     .checkBox = 0,
     .group = GroupComposite,
     .figure = Score("Kestrelon Composite score", 834.135679),
     .action = Call(RunFullComposite),
     .draws = true,
     .profileKey = "Composite",
     .record = RecordSums},
};

// Gives a pointer into the static table, valid for the life of the program and not to be freed, or
// nullptr for an id outside it. Callers rely on the nullptr: RunTestAction then does nothing,
// PageOfTest answers -1 and IsTunable false.
const TestDescription* DescriptionOf(int testId) {
    // The id is used directly as the index and is not compared with the entry's own id, so an
    // entry out of TestId order would answer for another test. The lower bound matters because -1
    // stands for "no test" in the runner's hooks and progress words.
    return testId >= 0 && testId < kTestCount ? &kTests[testId] : nullptr;
}

// Finds a test by its whole keyword, ignoring case: "sieve" finds Sieve, "siev" finds nothing. The
// search goes in table order, so of two entries with one keyword the later would never be found.
const TestDescription* DescriptionByKeyword(const char* keyword) {
    // strcasecmp must not be given a null pointer; this guards the caller's side, and the test in
    // the loop guards the entries that have no keyword.
    if (!keyword)
        return nullptr;
    // The loop variable has to be a reference: the address returned must be that of the table's
    // entry, not of a copy that ends with the loop.
    for (const TestDescription& test : kTests)
        if (test.keyword && strcasecmp(test.keyword, keyword) == 0)
            return &test;
    // An unknown keyword gives the same answer as a null one, so a caller that must tell them
    // apart has to look at its argument first.
    return nullptr;
}

// Tells whether a request for a group covers a test. The composites have groups of their own, so
// GroupCpu takes in Sieve but not the CPU score.
bool InGroup(const TestDescription& test, TestGroup group) {
    // No entry carries GroupAll; it is a request that Selectable decides. GroupNone matches
    // nothing, even though the user test's timed command and clean-up carry it: without the last
    // condition, asking for GroupNone would return those two.
    return group == GroupAll ? Selectable(test) : test.group == group && group != GroupNone;
}

// The count built into a test's action, or 0 when there is none to tell. Integer gives 700; Sieve
// gives 0, as its count comes from its field.
int32_t FixedCount(const TestDescription& test) {
    // The argument is a count only where RecordCount says so: Disk Write also has one, 50, but is
    // marked RecordDrive and yields 0. The mask is needed because record can combine flags, as
    // Hanoi's does.
    return (test.record & RecordCount) != 0 ? test.action.argument : 0;
}

// Returns each entry to zeros plus its name, so counts, statuses and results are lost and
// countDefault is not put back. It also runs during static initialisation through kNamesFilled,
// which must stay below kTests in this file so that the table is ready by then.
void ResetTestTable() {
    for (int id = 0; id < kTestCount; ++id) {
        TestEntry& entry = TestTable[id];
        // Clearing by bytes requires TestEntry to remain plain data; a member such as a
        // std::string would be corrupted. As entry is a reference, sizeof gives the size of the
        // whole entry.
        std::memset(&entry, 0, sizeof entry);
        // Has to follow the clearing, which would wipe the name. The entries without a real name
        // hold the text "(null)", so there is a string to copy for each id.
        CopyField(entry.Name, kTests[id].name);
    }
}

// The names are in place before any other code runs.
static const int kNamesFilled = (ResetTestTable(), 0);

// The answer -1 has two meanings: an id outside the table, or a composite, which has no page.
// Check for it before using the result as an index.
int PageOfTest(int testId) {
    const TestDescription* test = DescriptionOf(testId);
    return test ? test->page : -1;
}

// Made once and never destroyed: a runner still inside a run while the program ends may ask.
const std::vector<TunableTest>& TunableTests() {
    // The list is built on the first call. The language makes the initialisation of a local static
    // happen once even if two threads arrive together, so the runner and the main thread need no
    // lock here.
    static const std::vector<TunableTest>* const tests = [] {
        auto* list = new std::vector<TunableTest>;
        // A profileKey is what makes a test tunable. fitLargest becomes the maxCount that fitting
        // works within: Dhrystone accepts 2147483647 but is fitted up to 99999999, so its largest
        // 1-2-5 count is 50000000, and Sieve's 99999 gives 50000. The list keeps table order,
        // which is also the order in which FitCounts takes the tests.
        for (const TestDescription& test : kTests)
            if (test.profileKey)
                list->push_back({test.id, test.fitLargest, test.profileKey});
        // From here on the list is seen only as const, so references to it and its elements stay
        // valid and threads may read it together.
        return list;
    }();
    return *tests;
}

// Must use the same condition as TunableTests. Execute records a factor of 1 for a test that is
// not tunable, so if the two disagreed, a fitted test could run with one factor and be recorded
// with another.
bool IsTunable(int testId) {
    const TestDescription* test = DescriptionOf(testId);
    return test && test->profileKey;
}
