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
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/os.h"
#include "settings/settings.h"
#include "shell/shell.h"

using namespace pf;

namespace {
const char* const kNotFound = "(not found)";
const char* const kDisketteList[] = {"A:", "B:"};
constexpr int32_t kHanoiMaxDisks = 16;
constexpr int32_t kHanoiMaxSize = 18;

// The Disk list and the pointers handed to the spin button.
std::vector<std::string> DiskDrives;
std::vector<const char*> DiskDrivePointers;

HWND Page(int page) {
    return PageWindows[page];
}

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

int32_t Checked(int page, uint16_t id) {
    return SendDlgItemMsg(Page(page), id, BM_QUERYCHECK, 0, 0) != 0 ? 1 : 0;
}

void Check(int page, uint16_t id, int32_t on) {
    SendDlgItemMsg(Page(page), id, BM_SETCHECK, on ? 1 : 0, 0);
}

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
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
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

// Read a number field and hold it at its upper bound, rewriting the field when it was cut.
int32_t BoundedNumber(int page, uint16_t id, int32_t bound) {
    int32_t value = ParseWhole(Text(page, id));
    if (value > bound) {
        value = bound;
        SetNumber(page, id, bound);
    }
    return value;
}
} // namespace

const char* const kProfileName = "ks.ini";
const char* const kProfileApplication = "Kestrelon";
std::string ProfileFileOverride;

std::string ProfilePath() {
    if (!ProfileFileOverride.empty())
        return ProfileFileOverride;
    std::string config = UserConfigDirectory();
    return config.empty() ? std::string() : JoinPath(config, kProfileName);
}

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
        double scale = 0.1;
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, scale /= 10.0)
            value += (text[i] - '0') * scale;
    }
    return negative ? -value : value;
}

const std::string* DiskList(int* count) {
    *count = static_cast<int>(DiskDrives.size());
    return DiskDrives.data();
}

void SetDefaultFields() {
    TestTable[TestSieve].Number = 500;
    TestTable[TestDhrystone].Number = 500000;
    TestTable[TestHanoi].Number = 12;
    TestTable[TestHanoi].Size = 14;
    for (int test = TestUser; test <= TestUserCleanup; ++test) {
        CopyField(TestTable[test].Path, "");
        CopyField(TestTable[test].Arguments, "");
    }
    // Every disk test on drive C:, every diskette test on A:, as the Disks page reads them.
    for (int test = TestDiskWrite; test <= TestDiskRandom; ++test)
        CopyField(TestTable[test].Path, "C:");
    for (int test = TestDisketteWrite; test <= TestDisketteRandom; ++test)
        CopyField(TestTable[test].Path, "A:");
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
    RunOptions.GraphicsWindow = 1;
    CopyField(RunOptions.LogFileName, DefaultLogFileName().c_str());
}

void SetDefaults() {
    SetWaitPointer();
    SetDefaultFields();

    std::vector<DriveInfo> drives = QueryDriveMap();
    CopyField(TestTable[TestExcel].Path, kNotFound);
    CopyField(TestTable[TestDeScribe].Path, kNotFound);
    DiskDrives.clear();
    // A later drive overwrites an earlier find: the last drive that has the directory wins.
    for (const DriveInfo& drive : drives) {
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

void ReadControls() {
    CopyField(RunOptions.LogFileName, Text(PageLogging, IdLogFileText).c_str());
    RunOptions.Pause = ParseDecimal(SpinText(PageOptions, IdPause, 4));
    RunOptions.Repeat = ParseWhole(SpinText(PageOptions, IdRepeat, 4));
    RunOptions.KeepSelected = Checked(PageOptions, IdKeepSelected);
    RunOptions.Deselect = Checked(PageOptions, IdDeselect);
    RunOptions.UseCache = Checked(PageOptions, IdUseCache);
    RunOptions.BypassCache = Checked(PageOptions, IdBypassCache);
    for (uint16_t id = IdGraphicsFixed; id <= IdGraphicsFullScreen; ++id)
        if (Checked(PageOptions, id))
            RunOptions.GraphicsWindow = id - IdGraphicsFixed;
    for (int type = 0; type < 4; ++type)
        RunOptions.OutputTypes[type] = Checked(PageLogging, static_cast<uint16_t>(IdOutputResults + type));
    RunOptions.LogAppend = Checked(PageLogging, IdLogAppend);
    RunOptions.LogWrite = Checked(PageLogging, IdLogWriteOver);
    RunOptions.LogOff = Checked(PageLogging, IdLogOff);
    TestTable[TestSieve].Number = ParseWhole(Text(PageCpu, IdSieveNumber));
    TestTable[TestDhrystone].Number = ParseWhole(Text(PageCpu, IdDhrystoneNumber));
    CopyField(TestTable[TestExcel].Path, Text(PageAppls, IdExcelPath).c_str());
    CopyField(TestTable[TestDeScribe].Path, Text(PageAppls, IdDeScribePath).c_str());
    for (int i = 0; i < 3; ++i) {
        CopyField(TestTable[TestUser + i].Path,
                  Text(PageUser, static_cast<uint16_t>(IdUserSetupCommand + i)).c_str());
        CopyField(TestTable[TestUser + i].Arguments,
                  Text(PageUser, static_cast<uint16_t>(IdUserSetupParameters + i)).c_str());
    }
    TestTable[TestHanoi].Number = BoundedNumber(PageVideo, IdHanoiNumber, kHanoiMaxDisks);
    TestTable[TestHanoi].Size = BoundedNumber(PageVideo, IdHanoiSize, kHanoiMaxSize);
    std::string disk = SpinText(PageDisks, IdDiskDrive, 2);
    for (int test = TestDiskWrite; test <= TestDiskRandom; ++test)
        CopyField(TestTable[test].Path, disk.c_str());
    std::string diskette = SpinText(PageDisks, IdDisketteDrive, 2);
    for (int test = TestDisketteWrite; test <= TestDisketteRandom; ++test)
        CopyField(TestTable[test].Path, diskette.c_str());
}

void ShowSettings() {
    // The pause is rounded to its tenth, so that every value of one decimal selects its own entry.
    SpinTo(PageOptions, IdPause, std::lround(RunOptions.Pause * 10.0));
    SpinTo(PageOptions, IdRepeat, static_cast<long>(RunOptions.Repeat) - 1);
    SetNumber(PageCpu, IdSieveNumber, TestTable[TestSieve].Number);
    SetNumber(PageCpu, IdDhrystoneNumber, TestTable[TestDhrystone].Number);
    SetNumber(PageVideo, IdHanoiNumber, TestTable[TestHanoi].Number);
    SetNumber(PageVideo, IdHanoiSize, TestTable[TestHanoi].Size);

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
    if (chosen >= IdGraphicsFixed && chosen <= IdGraphicsFullScreen)
        Check(PageOptions, chosen, 1);

    for (int type = 0; type < 4; ++type)
        Check(PageLogging, static_cast<uint16_t>(IdOutputResults + type), RunOptions.OutputTypes[type]);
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
    for (size_t i = 0; i < DiskDrives.size(); ++i)
        if (disk != 0 && DiskDrives[i][0] == disk)
            SpinTo(PageDisks, IdDiskDrive, static_cast<long>(i));
    char diskette =
        static_cast<char>(std::toupper(static_cast<unsigned char>(TestTable[TestDisketteWrite].Path[0])));
    if (diskette >= 'A' && diskette <= 'Z')
        SpinTo(PageDisks, IdDisketteDrive, diskette - 'A');
}
