// The settings profile "ks.ini" in the user's configuration directory (or the file --profile
// names): the 27 items of the application
// "Kestrelon", saved by the Save Options command and loaded at start-up and by Revert to Saved.
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "runner/tests.h"
#include "settings/profile_file.h"
#include "settings/settings.h"
#include "shell/shell.h"

using namespace pf;

namespace {
// The integer items in the order they are written and read; "Sieve" comes first and marks a
// profile of saved settings.
struct IntegerItem {
    const char* key;
    int32_t* field;
};
const IntegerItem kIntegerItems[] = {
    {"Sieve", &TestTable[TestSieve].Number},
    {"Dhrystone", &TestTable[TestDhrystone].Number},
    {"Hanoi1", &TestTable[TestHanoi].Number},
    {"Hanoi2", &TestTable[TestHanoi].Size},
    {"Deselect", &RunOptions.Deselect},
    {"UseCache", &RunOptions.UseCache},
    {"GraphicsWindow", &RunOptions.GraphicsWindow},
    {"OutputResults", &RunOptions.OutputTypes[0]},
    {"OutputErrors", &RunOptions.OutputTypes[1]},
    {"OutputInformation", &RunOptions.OutputTypes[2]},
    {"OutputHeader", &RunOptions.OutputTypes[3]},
    {"LogAppend", &RunOptions.LogAppend},
    {"LogWrite", &RunOptions.LogWrite},
    {"LogOff", &RunOptions.LogOff},
};

// The string items, each a field of 255 bytes.
struct StringItem {
    const char* key;
    char* field;
};
const StringItem kStringItems[] = {
    {"Excel", TestTable[TestExcel].Path},           {"Describe", TestTable[TestDeScribe].Path},
    {"User1C", TestTable[TestUser].Path},           {"User2C", TestTable[TestUserTimed].Path},
    {"User3C", TestTable[TestUserCleanup].Path},    {"User1P", TestTable[TestUser].Arguments},
    {"User2P", TestTable[TestUserTimed].Arguments}, {"User3P", TestTable[TestUserCleanup].Arguments},
    {"Disk", TestTable[TestDiskWrite].Path},        {"Diskette", TestTable[TestDisketteWrite].Path},
    {"LogFileName", RunOptions.LogFileName},
};
constexpr size_t kStringField = 255;
constexpr uint32_t kPrivateFileMode = 0600;

// An integer item is valid only as a whole 32-bit number and nothing else.
bool ParseInteger(const std::string& text, int32_t* value) {
    if (text.empty() || text.size() > 11)
        return false;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size())
        return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    long long number = std::stoll(text);
    if (number < INT32_MIN || number > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(number);
    return true;
}

// The section of what makes the figures steadier: the warm-up count, the processor the runs are
// bound to, and each tunable test's repetition factor. Its own section, so that the application's
// items stay as they have always been.
const char* const kTuningSection = "Kestrelon Tuning";
const char* const kWarmupKey = "Warmup";
const char* const kProcessorKey = "OneProcessor";
constexpr int32_t kMaxWarmup = 100;

void SaveTuning(ProfileItems* items) {
    items->emplace_back(kWarmupKey, std::to_string(RunTuning.Warmup.load()));
    items->emplace_back(kProcessorKey, std::to_string(RunTuning.PinProcessor.load()));
    for (const TunableTest& test : TunableTests())
        items->emplace_back(test.profileKey, std::to_string(InnerRepetitionsOf(test.testId)));
}

void LoadTuning(const ProfileItems& items) {
    std::string text;
    int32_t value = 0;
    if (FindProfileItem(items, kWarmupKey, &text) && ParseInteger(text, &value) && value >= 0 &&
        value <= kMaxWarmup)
        RunTuning.Warmup.store(value);
    for (const TunableTest& test : TunableTests())
        if (FindProfileItem(items, test.profileKey, &text) && ParseInteger(text, &value) && value >= 1 &&
            value <= kMaxInnerRepetitions)
            RunTuning.InnerRepetitions[test.testId] = value;
    // A processor this machine does not offer binds to the one the menu command would choose.
    if (FindProfileItem(items, kProcessorKey, &text) && ParseInteger(text, &value) && value >= -1)
        RunTuning.PinProcessor.store(value < 0 ? -1 : (ProcessorCanBePinned(value) ? value : PinnableProcessor()));
}

std::string SpinText(uint16_t id) {
    std::string text;
    SendDlgItemMsg(PageWindows[PageOptions], id, SPBM_QUERYVALUE, reinterpret_cast<MParam>(&text), 0);
    if (text.size() > 4)
        text.resize(4);
    return text;
}
} // namespace

int SaveSettings() {
    SetWaitPointer();
    ReadControls();
    ProfileItems items;
    for (const IntegerItem& item : kIntegerItems)
        items.emplace_back(item.key, std::to_string(*item.field));
    for (const StringItem& item : kStringItems)
        items.emplace_back(item.key, item.field);
    items.emplace_back("Pause", SpinText(IdPause));
    items.emplace_back("Repeat", SpinText(IdRepeat));
    // The profile's directory and a new profile are the user's alone (0700 and 0600).
    std::string path = ProfilePath();
    if (ProfileFileOverride.empty() && !path.empty())
        CreateDirectoryPath(UserConfigDirectory());
    bool saved = !path.empty() && WriteProfileSection(path, kProfileApplication, items, kPrivateFileMode);
    ProfileItems tuning;
    SaveTuning(&tuning);
    saved = saved && WriteProfileSection(path, kTuningSection, tuning, kPrivateFileMode);
    SetArrowPointer();
    // A save that did not reach the disk is said so; the old profile is still whole.
    if (!saved) {
        ShowErrorMessage("Unable to save the settings in ks.ini");
        return 1;
    }
    return 0;
}

int LoadSettings() {
    SetWaitPointer();
    ProfileItems items;
    std::string text;
    int32_t value = 0;
    // Without a valid "Sieve" the profile holds no saved settings and is ignored whole.
    std::string path = ProfilePath();
    if (path.empty() || !ReadProfileSection(path, kProfileApplication, &items) ||
        !FindProfileItem(items, "Sieve", &text) || !ParseInteger(text, &value)) {
        SetArrowPointer();
        return 1;
    }
    // An item that is missing or not of its form leaves its field as it is.
    for (const IntegerItem& item : kIntegerItems)
        if (FindProfileItem(items, item.key, &text) && ParseInteger(text, &value))
            *item.field = value;
    for (const StringItem& item : kStringItems)
        if (FindProfileItem(items, item.key, &text))
            CopyField(item.field, kStringField, text.c_str());
    if (FindProfileItem(items, "Pause", &text))
        RunOptions.Pause = ParseDecimal(text.substr(0, 9));
    if (FindProfileItem(items, "Repeat", &text))
        RunOptions.Repeat = ParseWhole(text.substr(0, 9));
    ProfileItems tuning;
    if (ReadProfileSection(path, kTuningSection, &tuning))
        LoadTuning(tuning);
    SetArrowPointer();
    return 0;
}
