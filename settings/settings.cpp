// The settings and the page controls: the defaults with the drive and application scan, the
// copy of every control into its field (ReadControls) and of every field into its control
// (ShowSettings).
//
// Invariants: main thread only. While the program runs the page controls are the master copy;
// the fields are refreshed from them before they are used or saved.
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/os.h"
#include "runner/tests.h"
#include "settings/settings.h"
#include "shell/shell.h"

using namespace pf;

namespace {
// Stands in the Excel and DeScribe path fields until the drive scan of SetDefaults finds a
// directory to overwrite it. Only the fields get this text there; the page controls show it once
// ShowSettings runs.
const char* const kNotFound = "(not found)";
// The position in this list is the letter's distance from 'A', which SettleFields and ShowSettings
// rely on when they turn a stored drive into a position.
const char* const kDisketteList[] = {"A:", "B:"};
constexpr int32_t kHanoiMaxDisks = 16;
constexpr int32_t kHanoiMaxSize = 18;

// The Disk list and the pointers handed to the spin button.
std::vector<std::string> DiskDrives;
// These point into the strings of DiskDrives and hold only while that vector is unchanged, so
// whatever alters DiskDrives has to refill them and hand them to the spin button again.
std::vector<const char*> DiskDrivePointers;

HWND Page(int page) {
    return PageWindows[page];
}

// The cut at 254 leaves room for the terminating zero in a field of 255 bytes.
std::string Text(int page, uint16_t id) {
    std::string text = QueryDlgItemText(Page(page), id);
    if (text.size() > 254)
        text.resize(254);
    return text;
}

void SetText(int page, uint16_t id, const std::string& text) {
    SetDlgItemText(Page(page), id, text);
}

void SetNumber(int page, uint16_t id, int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    SetText(page, id, text);
}

// Reduces every state other than zero to 1, so the fields hold 0 or 1 only.
int32_t Checked(int page, uint16_t id) {
    return SendDlgItemMsg(Page(page), id, BM_QUERYCHECK, 0, 0) != 0 ? 1 : 0;
}

void Check(int page, uint16_t id, int32_t on) {
    SendDlgItemMsg(Page(page), id, BM_SETCHECK, on ? 1 : 0, 0);
}

// The message carries the address of the string, so the control's text is in it when
// SendDlgItemMsg returns. The cut gives callers the same length limit that SetFieldFromText
// applies.
std::string SpinText(int page, uint16_t id, size_t limit) {
    std::string text;
    SendDlgItemMsg(Page(page), id, SPBM_QUERYVALUE, reinterpret_cast<MParam>(&text), 0);
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

void SpinTo(int page, uint16_t id, long position) {
    SendDlgItemMsg(Page(page), id, SPBM_SETCURRENTVALUE, position, 0);
}

// Join a drive's directory and a name with one '/'.
std::string JoinPath(const std::string& directory, const char* name) {
    // A root directory "/" gives "/EXCEL" and not "//EXCEL". An empty directory also gives
    // "/EXCEL", so callers for whom empty means "no directory" test for it first, as
    // DefaultLogFileName and ProfilePath do.
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

// A number of seconds as the Fit Counts box shows it.
std::string ShortSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

const char* const kLogName = "Output.Log";

// The default log file lies in the user's state directory (made when the log is first written),
// never beside the program, whoever runs it. Without a home directory it is "Output.Log" in the
// current directory.
std::string DefaultLogFileName() {
    std::string state = UserStateDirectory();
    if (state.empty())
        return kLogName;
    return JoinPath(state, kLogName);
}

std::string Cut(const std::string& text, size_t limit) {
    return text.size() > limit ? text.substr(0, limit) : text;
}

// A number field's value, held at its upper bound.
int32_t Bounded(const std::string& text, int32_t bound) {
    // Only the upper side is held: with a bound of 16, the text "20" gives 16, while 0 or a
    // negative number comes back as it is.
    int32_t value = ParseWhole(text);
    return value > bound ? bound : value;
}

// Read a Hanoi field and rewrite it when its number was held at the bound.
void ReadBoundedNumber(uint16_t id, int32_t* field) {
    // SetFieldFromText cuts and bounds the text on its way into the field, so comparing the field
    // with the number of the uncut text shows whether anything was lost. If "20" is typed for the
    // disks and ends as 16, the control is rewritten to "16". The field passed in must be the one
    // SetFieldFromText fills for this id, or the comparison means nothing.
    std::string text = Text(PageVideo, id);
    SetFieldFromText(PageVideo, id, text);
    if (*field != ParseWhole(text))
        SetNumber(PageVideo, id, *field);
}

// The limits of the spin buttons' texts as they are read.
constexpr size_t kListTextLimit = 4;
// A drive is its letter and the colon, as in "C:".
constexpr size_t kDriveTextLimit = 2;

// CountedTests: the tests whose count is a field of their page, in TestId order.
const std::vector<const TestDescription*>& CountedTests() {
    // Built from kTests on the first call and kept for the rest of the run. The entries point into
    // kTests itself, and its order gives the order of this list.
    static const std::vector<const TestDescription*> counted = [] {
        std::vector<const TestDescription*> tests;
        for (const TestDescription& test : kTests)
            if (test.countField != 0)
                tests.push_back(&test);
        return tests;
    }();
    return counted;
}

// CountedBy: the test whose count is the control of the page; nullptr when it is no count field.
const TestDescription* CountedBy(int page, uint16_t control) {
    for (const TestDescription* test : CountedTests())
        if (test->page == page && test->countField == control)
            return test;
    return nullptr;
}

// SetDrive: the drive of every test of a group (the Disk list's tests, the Diskette list's).
void SetDrive(TestGroup group, const std::string& drive) {
    // Every test of the group gets the same drive, which is why other code can look at the Path of
    // TestDiskWrite or TestDisketteWrite alone to learn the drive of the whole list.
    for (const TestDescription& test : kTests)
        if (test.group == group)
            CopyField(TestTable[test.id].Path, drive.c_str());
}
} // namespace

// Entry i is the pause i / 10, so a pause of 2.5 is at position 25 and the last position, 40, is
// "4.0". SettleFields and ShowSettings compute positions this way, so the steps must stay even.
const char* const kPauseList[41] = {
    "0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0", "1.1", "1.2", "1.3",
    "1.4", "1.5", "1.6", "1.7", "1.8", "1.9", "2.0", "2.1", "2.2", "2.3", "2.4", "2.5", "2.6", "2.7",
    "2.8", "2.9", "3.0", "3.1", "3.2", "3.3", "3.4", "3.5", "3.6", "3.7", "3.8", "3.9", "4.0",
};
// A repeat count n is at position n - 1.
const char* const kRepeatList[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};

// The single way from a text to its field, used for control texts, for settled fields and for
// fitted counts. It touches no control, so it also works without a window. The result is false
// when the page has no text field with this control, and then no field has changed.
bool SetFieldFromText(int page, uint16_t control, const std::string& text) {
    std::string path = Cut(text, kPathCharacters);
    // A test's count field, cut to its length.
    if (const TestDescription* counted = CountedBy(page, control)) {
        // The cut comes before the parsing, so surplus digits are dropped and not rounded or
        // bounded: with countDigits of 5, "123456" gives 12345. A sign takes up one of the places.
        TestTable[counted->id].Number = ParseWhole(Cut(text, counted->countDigits));
        return true;
    }
    switch (page) {
    case PageVideo:
        if (control == IdHanoiNumber)
            TestTable[TestHanoi].Number = Bounded(Cut(text, kHanoiDigits), kHanoiMaxDisks);
        else if (control == IdHanoiSize)
            TestTable[TestHanoi].Size = Bounded(Cut(text, kHanoiDigits), kHanoiMaxSize);
        else
            return false;
        return true;
    case PageAppls:
        if (control == IdExcelPath)
            CopyField(TestTable[TestExcel].Path, path.c_str());
        else if (control == IdDeScribePath)
            CopyField(TestTable[TestDeScribe].Path, path.c_str());
        else
            return false;
        return true;
    case PageUser:
        // The control ids and the test ids both run on in steps of one, so the distance from the
        // first control picks the test: IdUserSetupCommand + 2 fills TestUser + 2. Reordering
        // either set breaks the pairing.
        if (control >= IdUserSetupCommand && control < IdUserSetupCommand + 3)
            CopyField(TestTable[TestUser + (control - IdUserSetupCommand)].Path, path.c_str());
        else if (control >= IdUserSetupParameters && control < IdUserSetupParameters + 3)
            CopyField(TestTable[TestUser + (control - IdUserSetupParameters)].Arguments, path.c_str());
        else
            return false;
        return true;
    case PageLogging:
        if (control != IdLogFileText)
            return false;
        CopyField(RunOptions.LogFileName, path.c_str());
        return true;
    case PageOptions:
        if (control == IdPause)
            RunOptions.Pause = ParseDecimal(Cut(text, kListTextLimit));
        else if (control == IdRepeat)
            RunOptions.Repeat = ParseWhole(Cut(text, kListTextLimit));
        else
            return false;
        return true;
    case PageDisks: {
        if (control != IdDiskDrive && control != IdDisketteDrive)
            return false;
        // Both lists go through SetDrive, so choosing a drive changes all the tests of that group
        // at once.
        SetDrive(control == IdDiskDrive ? GroupDisk : GroupDiskette, Cut(text, kDriveTextLimit));
        return true;
    }
    default:
        return false;
    }
}

// True means that the control has a field, even if a cleared size button left it alone. Each
// button sets its own field only: setting Deselect does not turn KeepSelected around, so a caller
// has to pass both buttons of a pair, as ReadControls does.
bool SetFieldFromCheck(int page, uint16_t control, bool checked) {
    int32_t on = checked ? 1 : 0;
    if (page == PageOptions) {
        switch (control) {
        case IdKeepSelected:
            RunOptions.KeepSelected = on;
            return true;
        case IdDeselect:
            RunOptions.Deselect = on;
            return true;
        case IdUseCache:
            RunOptions.UseCache = on;
            return true;
        case IdBypassCache:
            RunOptions.BypassCache = on;
            return true;
        default:
            // The size group: the checked button names the size; a cleared one changes nothing.
            if (control < IdGraphicsFixed || control > IdGraphicsFullScreen)
                return false;
            // ReadControls passes every button of the group in turn. If cleared ones stored their
            // number too, the last button read would win instead of the checked one.
            if (checked)
                RunOptions.GraphicsWindow = control - IdGraphicsFixed;
            return true;
        }
    }
    if (page != PageLogging)
        return false;
    if (control >= IdOutputResults && control < IdOutputResults + 4) {
        RunOptions.OutputTypes[control - IdOutputResults] = on;
        return true;
    }
    switch (control) {
    case IdLogAppend:
        RunOptions.LogAppend = on;
        return true;
    case IdLogWriteOver:
        RunOptions.LogWrite = on;
        return true;
    case IdLogOff:
        RunOptions.LogOff = on;
        return true;
    default:
        return false;
    }
}

// The text at a position counted from 0; nullptr when the position is off the list or the control
// has no list. A pointer from the Disk list belongs to DiskDrives and ends with the next
// SetDefaults.
const char* ListEntry(int page, uint16_t control, long position) {
    if (position < 0)
        return nullptr;
    size_t at = static_cast<size_t>(position);
    if (page == PageOptions && control == IdPause)
        return at < std::size(kPauseList) ? kPauseList[at] : nullptr;
    if (page == PageOptions && control == IdRepeat)
        return at < std::size(kRepeatList) ? kRepeatList[at] : nullptr;
    if (page == PageDisks && control == IdDiskDrive)
        return at < DiskDrives.size() ? DiskDrives[at].c_str() : nullptr;
    if (page == PageDisks && control == IdDisketteDrive)
        return at < std::size(kDisketteList) ? kDisketteList[at] : nullptr;
    return nullptr;
}

// Brings the fields to the values they would have after a trip through the controls, without using
// a control. Fields filled from a profile may hold numbers too long, switches other than 0 and 1,
// or drives that are not present; each is cut, reduced or replaced here. GraphicsWindow is left as
// it is.
void SettleFields() {
    // A spin button shown a value off its list stays at the first entry of a new window.
    auto settleList = [](uint16_t page, uint16_t control, long position) {
        const char* entry = ListEntry(page, control, position);
        if (!entry)
            entry = ListEntry(page, control, 0);
        // With no drives in the Disk list even position 0 has no entry, and the field then becomes
        // empty.
        SetFieldFromText(page, control, entry ? entry : "");
    };
    // A pause of 7.3 becomes position 73, beyond the last entry, and so settles at "0.0". In the
    // same way a repeat count of 25 settles at "1".
    settleList(PageOptions, IdPause, std::lround(RunOptions.Pause * 10.0));
    settleList(PageOptions, IdRepeat, static_cast<long>(RunOptions.Repeat) - 1);
    // The number goes through text so that the digit limit of its count field applies to it as it
    // would to typing.
    for (const TestDescription* counted : CountedTests())
        SetFieldFromText(counted->page, counted->countField, std::to_string(TestTable[counted->id].Number));
    SetFieldFromText(PageVideo, IdHanoiNumber, std::to_string(TestTable[TestHanoi].Number));
    SetFieldFromText(PageVideo, IdHanoiSize, std::to_string(TestTable[TestHanoi].Size));
    // Deselect and UseCache decide, and their partners are derived from them, because the profile
    // holds only these two. A stored value such as 5 ends as 1, with the partner at 0.
    RunOptions.KeepSelected = RunOptions.Deselect ? 0 : 1;
    RunOptions.Deselect = RunOptions.Deselect ? 1 : 0;
    RunOptions.BypassCache = RunOptions.UseCache ? 0 : 1;
    RunOptions.UseCache = RunOptions.UseCache ? 1 : 0;
    for (int32_t& type : RunOptions.OutputTypes)
        type = type ? 1 : 0;
    for (int32_t* mode : {&RunOptions.LogAppend, &RunOptions.LogWrite, &RunOptions.LogOff})
        *mode = *mode ? 1 : 0;
    // The Disk list names the drive of the same letter; the Diskette list has A: and B: only.
    char disk = static_cast<char>(std::toupper(static_cast<unsigned char>(TestTable[TestDiskWrite].Path[0])));
    // Position 0 stays when the letter is not in the list or the path is empty, so an absent drive
    // is replaced by the first one. ShowSettings differs: it leaves the spin button alone in that
    // case.
    long diskPosition = 0;
    for (size_t i = 0; i < DiskDrives.size(); ++i)
        if (disk != 0 && DiskDrives[i][0] == disk)
            diskPosition = static_cast<long>(i);
    // A profile gives a drive to TestDiskWrite only; this call spreads the settled drive to the
    // whole group through SetDrive.
    settleList(PageDisks, IdDiskDrive, diskPosition);
    char diskette =
        static_cast<char>(std::toupper(static_cast<unsigned char>(TestTable[TestDisketteWrite].Path[0])));
    // A letter from C to Z gives a position off the two entries, which settleList turns into "A:";
    // anything that is no letter takes position 0 directly.
    settleList(PageDisks, IdDisketteDrive, diskette >= 'A' && diskette <= 'Z' ? diskette - 'A' : 0);
}

const char* const kFitCountsTitle = "Fit Counts to This Machine";

// Takes over the results of a fit test by test and returns the text that reports them. With
// inControls the page controls are read and written, since they are the master copy while the
// window is open; otherwise the fields are. The repetition factors have no control and go to
// RunTuning either way.
std::string TakeFittedValues(bool inControls) {
    std::string report;
    report = "Fitted to at least " + ShortSeconds(RunTuning.FitTargetSeconds) + " seconds per execution:\n";
    for (const TunableTest& test : TunableTests()) {
        // FitTests has one bit per test id, so test 3 is the mask 8, and 0 stands for all tunable
        // tests. A test outside the choice is neither changed nor reported. The shift needs test
        // ids below 32.
        if (RunTuning.FitTests != 0 && (RunTuning.FitTests & (1u << test.testId)) == 0)
            continue;
        // Trailing blanks of the name would otherwise stand before the colon in the report.
        std::string name = TestTable[test.testId].Name;
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        int32_t k = RunTuning.FitRepetitions[test.testId];
        // A positive maxCount marks a test with a count field, whose fit is a count and a
        // repetition factor; the others have only the factor.
        if (test.maxCount > 0) {
            int32_t count = RunTuning.FitCounts[test.testId];
            const TestDescription& described = kTests[test.testId];
            uint16_t field = described.countField;
            std::string before = inControls ? QueryDlgItemText(Page(described.page), field)
                                            : std::to_string(TestTable[test.testId].Number);
            // Count and factor are taken together or not at all: if either is zero or negative,
            // the test keeps both of its old values.
            if (count <= 0 || k <= 0) {
                report += "\n" + name + ": could not be fitted, kept at " + before;
                continue;
            }
            std::string after = std::to_string(count);
            // The field changes as if the user had typed the new count.
            if (inControls)
                SetDlgItemText(Page(described.page), field, after);
            else
                SetFieldFromText(described.page, field, after);
            // The texts are compared, not the numbers, so a control that held "0500" is reported
            // as changed to "500".
            report += "\n" + name + ": count " + (before == after ? "kept at " + after : before + " -> " + after);
        } else {
            if (k <= 0) {
                report += "\n" + name + ": could not be fitted";
                continue;
            }
            report += "\n" + name + ":";
        }
        // The old factor has to be read before the next line replaces it, or the report would
        // always say "kept".
        int32_t beforeK = InnerRepetitionsOf(test.testId);
        RunTuning.InnerRepetitions[test.testId] = k;
        // Set only once a test's values are really taken, so a fit in which every test failed
        // leaves the earlier target standing.
        RunTuning.FittedTargetSeconds = RunTuning.FitTargetSeconds;
        report += beforeK == k ? " repetitions kept at " + std::to_string(k)
                               : " repetitions " + std::to_string(beforeK) + " -> " + std::to_string(k);
    }
    report += "\n\nSave Options keeps the fitted values in ks.ini for the next start.";
    return report;
}

const char* const kProfileName = "ks.ini";
const char* const kProfileApplication = "Kestrelon";
std::string ProfileFileOverride;

// An empty result means that there is no place for a profile; SaveSettings and LoadSettings both
// take it as a failure. A path in ProfileFileOverride is used as it stands, and SaveSettings then
// makes no directory for it.
std::string ProfilePath() {
    if (!ProfileFileOverride.empty())
        return ProfileFileOverride;
    std::string config = UserConfigDirectory();
    return config.empty() ? std::string() : JoinPath(config, kProfileName);
}

// Reads leading blanks, one sign and the digits up to the first other character, and never fails:
// " -12abc" gives -12, and a text without digits gives 0. ParseInteger in the profile code is the
// strict counterpart that refuses such texts.
int32_t ParseWhole(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at each digit keeps a long row of digits from overflowing. The limit
        // is one above INT_MAX so that "-2147483648" still reaches INT_MIN; a positive number that
        // large is brought down to INT_MAX afterwards.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return static_cast<int32_t>(value);
}

// The decimal sign is '.' whatever the locale. A text without digits gives 0, and reading stops at
// the first character that does not fit, with no error.
double ParseDecimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    double value = 0.0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = value * 10.0 + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        // "1.25" is summed as 1 + 2 * 0.1 + 5 * 0.01. Such sums can be off in the last binary
        // places, so code that turns a pause into a list position rounds instead of cutting off.
        double scale = 0.1;
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, scale /= 10.0)
            value += (text[i] - '0') * scale;
    }
    return negative ? -value : value;
}

// The strings stay owned by this file, and the pointer is good until SetDefaults scans the drives
// again. With a count of 0 it must not be read through.
const std::string* DiskList(int* count) {
    *count = static_cast<int>(DiskDrives.size());
    return DiskDrives.data();
}

// Sets fields only: no control is touched and no drive is looked for. The Excel and DeScribe paths
// are left to SetDefaults, and the processor binding in RunTuning keeps its value.
void SetDefaultFields() {
    for (const TestDescription* counted : CountedTests())
        TestTable[counted->id].Number = counted->countDefault;
    TestTable[TestHanoi].Number = 12;
    TestTable[TestHanoi].Size = 14;
    for (int test = TestUser; test <= TestUserCleanup; ++test) {
        CopyField(TestTable[test].Path, "");
        CopyField(TestTable[test].Arguments, "");
    }
    // Every disk test on drive C:, every diskette test on A:, as the Disks page reads them.
    SetDrive(GroupDisk, "C:");
    SetDrive(GroupDiskette, "A:");
    RunOptions.Pause = 0.0;
    RunOptions.Repeat = 1;
    // Each test's own work once, no warm-up.
    for (int32_t& k : RunTuning.InnerRepetitions)
        k = 1;
    RunTuning.Warmup.store(0);
    RunOptions.Deselect = 0;
    RunOptions.KeepSelected = 1;
    RunOptions.UseCache = 0;
    RunOptions.BypassCache = 1;
    for (int32_t& type : RunOptions.OutputTypes)
        type = 1;
    RunOptions.LogAppend = 0;
    RunOptions.LogWrite = 0;
    RunOptions.LogOff = 1;
    // The number is the distance from IdGraphicsFixed, so 1 is the second button of the size
    // group.
    RunOptions.GraphicsWindow = 1;
    CopyField(RunOptions.LogFileName, DefaultLogFileName().c_str());
}

// Sets the default fields, then scans the drives for the two applications and rebuilds the Disk
// list. Paths that are found go to their controls at once; the other defaults reach the controls
// only through ShowSettings, and a ReadControls before that would overwrite them with what the
// controls still show.
void SetDefaults() {
    SetWaitPointer();
    SetDefaultFields();

    std::vector<DriveInfo> drives = QueryDriveMap();
    CopyField(TestTable[TestExcel].Path, kNotFound);
    CopyField(TestTable[TestDeScribe].Path, kNotFound);
    DiskDrives.clear();
    // A later drive overwrites an earlier find: the last drive that has the directory wins.
    for (const DriveInfo& drive : drives) {
        // A and B are left out because they have their own fixed list, kDisketteList.
        if (drive.letter < 'C' || drive.letter > 'Z')
            continue;
        std::string excel = JoinPath(drive.directory, "EXCEL");
        if (QueryPathInfo(excel) == NO_ERROR) {
            SetText(PageAppls, IdExcelPath, excel);
            CopyField(TestTable[TestExcel].Path, excel.c_str());
        }
        std::string describe = JoinPath(drive.directory, "DESCRIBE");
        if (QueryPathInfo(describe) == NO_ERROR) {
            SetText(PageAppls, IdDeScribePath, describe);
            CopyField(TestTable[TestDeScribe].Path, describe.c_str());
        }
        DiskDrives.push_back(std::string(1, drive.letter) + ":");
    }
    // The pointers are taken only after the last drive has been added. A growing vector moves its
    // strings, and a text as short as "C:" usually lies inside the string object, so pointers
    // taken earlier would dangle.
    DiskDrivePointers.clear();
    for (const std::string& drive : DiskDrives)
        DiskDrivePointers.push_back(drive.c_str());
    SendDlgItemMsg(Page(PageDisks), IdDiskDrive, SPBM_SETARRAY,
                   reinterpret_cast<MParam>(DiskDrivePointers.data()),
                   static_cast<MParam>(DiskDrivePointers.size()));
    SendDlgItemMsg(Page(PageDisks), IdDisketteDrive, SPBM_SETARRAY, reinterpret_cast<MParam>(kDisketteList),
                   2);
    SetArrowPointer();
}

// Copies the controls into the fields; SaveSettings calls it first, so that what is saved is what
// the pages show. It also writes to the pages in one case: a Hanoi number that was cut or held is
// put back into its control.
void ReadControls() {
    SetFieldFromText(PageLogging, IdLogFileText, Text(PageLogging, IdLogFileText));
    SetFieldFromText(PageOptions, IdPause, SpinText(PageOptions, IdPause, kListTextLimit));
    SetFieldFromText(PageOptions, IdRepeat, SpinText(PageOptions, IdRepeat, kListTextLimit));
    // Both buttons of each pair are read, because SetFieldFromCheck does not derive one from the
    // other.
    for (uint16_t id : {IdKeepSelected, IdDeselect, IdUseCache, IdBypassCache})
        SetFieldFromCheck(PageOptions, id, Checked(PageOptions, id) != 0);
    for (uint16_t id = IdGraphicsFixed; id <= IdGraphicsFullScreen; ++id)
        SetFieldFromCheck(PageOptions, id, Checked(PageOptions, id) != 0);
    for (int type = 0; type < 4; ++type) {
        uint16_t id = static_cast<uint16_t>(IdOutputResults + type);
        SetFieldFromCheck(PageLogging, id, Checked(PageLogging, id) != 0);
    }
    for (uint16_t id : {IdLogAppend, IdLogWriteOver, IdLogOff})
        SetFieldFromCheck(PageLogging, id, Checked(PageLogging, id) != 0);
    for (const TestDescription* counted : CountedTests())
        SetFieldFromText(counted->page, counted->countField, Text(counted->page, counted->countField));
    SetFieldFromText(PageAppls, IdExcelPath, Text(PageAppls, IdExcelPath));
    SetFieldFromText(PageAppls, IdDeScribePath, Text(PageAppls, IdDeScribePath));
    for (int i = 0; i < 3; ++i) {
        for (uint16_t id : {static_cast<uint16_t>(IdUserSetupCommand + i), static_cast<uint16_t>(IdUserSetupParameters + i)})
            SetFieldFromText(PageUser, id, Text(PageUser, id));
    }
    ReadBoundedNumber(IdHanoiNumber, &TestTable[TestHanoi].Number);
    ReadBoundedNumber(IdHanoiSize, &TestTable[TestHanoi].Size);
    SetFieldFromText(PageDisks, IdDiskDrive, SpinText(PageDisks, IdDiskDrive, kDriveTextLimit));
    SetFieldFromText(PageDisks, IdDisketteDrive, SpinText(PageDisks, IdDisketteDrive, kDriveTextLimit));
}

// The way back from ReadControls. LoadSettings fills only the fields, so this has to run before
// the next ReadControls, or the values just loaded are replaced by the old ones on the pages.
void ShowSettings() {
    // The pause is rounded to its tenth, so that every value of one decimal selects its own entry.
    SpinTo(PageOptions, IdPause, std::lround(RunOptions.Pause * 10.0));
    SpinTo(PageOptions, IdRepeat, static_cast<long>(RunOptions.Repeat) - 1);
    for (const TestDescription* counted : CountedTests())
        SetNumber(counted->page, counted->countField, TestTable[counted->id].Number);
    SetNumber(PageVideo, IdHanoiNumber, TestTable[TestHanoi].Number);
    SetNumber(PageVideo, IdHanoiSize, TestTable[TestHanoi].Size);

    // The profile has no item for KeepSelected or BypassCache, so after a load they may contradict
    // their partners until they are derived again here.
    RunOptions.KeepSelected = RunOptions.Deselect ? 0 : 1;
    Check(PageOptions, IdDeselect, RunOptions.Deselect);
    Check(PageOptions, IdKeepSelected, RunOptions.KeepSelected);
    RunOptions.BypassCache = RunOptions.UseCache ? 0 : 1;
    Check(PageOptions, IdUseCache, RunOptions.UseCache);
    Check(PageOptions, IdBypassCache, RunOptions.BypassCache);
    // Within an exclusive group the others are cleared before the chosen one is checked.
    uint16_t chosen = static_cast<uint16_t>(IdGraphicsFixed + RunOptions.GraphicsWindow);
    for (uint16_t id = IdGraphicsFixed; id <= IdGraphicsFullScreen; ++id)
        if (id != chosen)
            Check(PageOptions, id, 0);
    // A GraphicsWindow outside the group leaves all its buttons cleared. ReadControls then finds
    // none checked and keeps the number.
    if (chosen >= IdGraphicsFixed && chosen <= IdGraphicsFullScreen)
        Check(PageOptions, chosen, 1);

    for (int type = 0; type < 4; ++type)
        Check(PageLogging, static_cast<uint16_t>(IdOutputResults + type), RunOptions.OutputTypes[type]);
    // The order follows the control ids from IdLogAppend on. Both passes below work from this
    // copy, so every button is either cleared in the first or checked in the second.
    const int32_t logModes[3] = {RunOptions.LogAppend, RunOptions.LogWrite, RunOptions.LogOff};
    for (int i = 0; i < 3; ++i)
        if (!logModes[i])
            Check(PageLogging, static_cast<uint16_t>(IdLogAppend + i), 0);
    for (int i = 0; i < 3; ++i)
        if (logModes[i])
            Check(PageLogging, static_cast<uint16_t>(IdLogAppend + i), 1);

    SetText(PageAppls, IdExcelPath, TestTable[TestExcel].Path);
    SetText(PageAppls, IdDeScribePath, TestTable[TestDeScribe].Path);
    for (int i = 0; i < 3; ++i) {
        SetText(PageUser, static_cast<uint16_t>(IdUserSetupCommand + i), TestTable[TestUser + i].Path);
        SetText(PageUser, static_cast<uint16_t>(IdUserSetupParameters + i),
                TestTable[TestUser + i].Arguments);
    }
    SetText(PageLogging, IdLogFileText, RunOptions.LogFileName);

    // A drive letter that is not in the list leaves its spin button where it is.
    // NOTE: drive letters are A to Z, so making one upper case needs no code page or country.
    char disk = static_cast<char>(std::toupper(static_cast<unsigned char>(TestTable[TestDiskWrite].Path[0])));
    // The position is the place in the list, not the distance between letters: with drives C:, D:
    // and F:, the path "f:" selects position 2.
    for (size_t i = 0; i < DiskDrives.size(); ++i)
        if (disk != 0 && DiskDrives[i][0] == disk)
            SpinTo(PageDisks, IdDiskDrive, static_cast<long>(i));
    char diskette =
        static_cast<char>(std::toupper(static_cast<unsigned char>(TestTable[TestDisketteWrite].Path[0])));
    if (diskette >= 'A' && diskette <= 'Z')
        SpinTo(PageDisks, IdDisketteDrive, diskette - 'A');
}
