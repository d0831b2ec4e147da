// The options of a run without the window: each option set straight into the fields, and a
// profile's values settled, give the fields that the real page controls give once they were set
// (or shown) and read back.
#include <cstring>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "tests/macro/fixture.h"

using namespace macrocheck;

namespace {

// Every field a control holds, as text, to compare and to show what differs.
std::vector<std::string> Fields() {
    std::vector<std::string> fields = {
        "pause " + std::to_string(RunOptions.Pause),
        "repeat " + std::to_string(RunOptions.Repeat),
        "keep " + std::to_string(RunOptions.KeepSelected),
        "deselect " + std::to_string(RunOptions.Deselect),
        "use cache " + std::to_string(RunOptions.UseCache),
        "bypass " + std::to_string(RunOptions.BypassCache),
        "window " + std::to_string(RunOptions.GraphicsWindow),
        "append " + std::to_string(RunOptions.LogAppend),
        "write " + std::to_string(RunOptions.LogWrite),
        "off " + std::to_string(RunOptions.LogOff),
        std::string("log ") + RunOptions.LogFileName,
    };
    for (int type = 0; type < 4; ++type)
        fields.push_back("type " + std::to_string(RunOptions.OutputTypes[type]));
    for (int id = 0; id < kTestCount; ++id)
        fields.push_back(std::to_string(id) + ": " + std::to_string(TestTable[id].Number) + " " +
                         std::to_string(TestTable[id].Size) + " '" + TestTable[id].Path + "' '" +
                         TestTable[id].Arguments + "'");
    return fields;
}

// The start of each case: the defaults, shown in the controls and read back.
void FreshSettings() {
    ResetProgram();
    SetDefaults();
    ShowSettings();
    ReadControls();
}

// The spin buttons at the first entries of their lists, where a new window has them.
void SpinToFirstEntries() {
    for (uint16_t id : {IdPause, IdRepeat})
        pf::SendDlgItemMsg(PageWindows[PageOptions], id, pf::SPBM_SETCURRENTVALUE, 0, 0);
    for (uint16_t id : {IdDiskDrive, IdDisketteDrive})
        pf::SendDlgItemMsg(PageWindows[PageDisks], id, pf::SPBM_SETCURRENTVALUE, 0, 0);
}

struct OptionRow {
    const char* keyword;
    std::vector<std::string> values;
};

TEST(OptionFields, EachOptionSetsTheFieldsTheControlsWould) {
    const std::string longPath(300, 'p');
    const std::vector<OptionRow> rows = {
        {"SIEVE", {"12345"}},          {"SIEVE", {"000001"}},   {"DHRYSTONE", {"2147483647"}},
        {"HANOI", {"16", "18"}},       {"HANOI", {"3", "4"}},   {"EXCEL", {"/opt/excel"}},
        {"DESCRIBE", {longPath}},      {"USERSETUPCOMMAND", {"/bin/true"}},
        {"USERTIMEDPARAMETERS", {"-a b"}},                      {"USERCLEANUPCOMMAND", {"rm x"}},
        {"DISK", {"d:"}},              {"DISK", {"Q"}},         {"DISKETTE", {"b"}},
        {"DISKETTE", {"C"}},           {"PAUSE", {"1.5"}},      {"PAUSE", {"0.29"}},
        {"PAUSE", {"4.1"}},            {"REPEAT", {"10"}},      {"REPEAT", {"11"}},
        {"DESELECT", {}},              {"KEEPSELECTED", {}},    {"USECACHE", {}},
        {"BYPASSCACHE", {}},           {"OUTPUTRESULTS", {"FALSE"}},
        {"OUTPUTHEADER", {"TRUE"}},    {"LOGAPPEND", {}},       {"LOGWRITEOVER", {}},
        {"LOGOFF", {}},                {"GRAPHICSPROP", {}},    {"GRAPHICSFULL", {}},
    };
    for (const OptionRow& row : rows) {
        FreshSettings();
        ASSERT_TRUE(ApplyOptionSetting(row.keyword, row.values, true)) << row.keyword;
        ReadControls();
        std::vector<std::string> byControls = Fields();
        FreshSettings();
        ASSERT_TRUE(ApplyOptionSetting(row.keyword, row.values, false)) << row.keyword;
        EXPECT_EQ(Fields(), byControls) << row.keyword << " " << (row.values.empty() ? "" : row.values[0]);
    }
    FreshSettings();
}

// A profile's values as LoadSettings leaves them in the fields, before the window shows them.
struct ProfileRow {
    const char* name;
    void (*set)();
};

TEST(OptionFields, AProfileSettlesAsTheControlsShowAndReadIt) {
    const std::vector<ProfileRow> rows = {
        {"pause between tenths", [] { RunOptions.Pause = 1.26; }},
        {"pause off the list", [] { RunOptions.Pause = 9.5; }},
        {"negative pause", [] { RunOptions.Pause = -0.3; }},
        {"repeat off the list", [] { RunOptions.Repeat = 25; }},
        {"repeat zero", [] { RunOptions.Repeat = 0; }},
        {"counts wider than their fields", [] {
             TestTable[TestSieve].Number = 1234567;
             TestTable[TestDhrystone].Number = -5;
         }},
        {"hanoi beyond its bounds", [] {
             TestTable[TestHanoi].Number = 99;
             TestTable[TestHanoi].Size = 123;
         }},
        {"flags other than 0 and 1", [] {
             RunOptions.Deselect = 3;
             RunOptions.UseCache = 7;
             RunOptions.OutputTypes[2] = 5;
             RunOptions.LogAppend = 2;
             RunOptions.LogOff = 0;
         }},
        {"every log mode at once", [] {
             RunOptions.LogAppend = RunOptions.LogWrite = RunOptions.LogOff = 1;
         }},
        {"graphics size off its group", [] { RunOptions.GraphicsWindow = 7; }},
        {"drives in lower case and off their lists", [] {
             for (int id = TestDiskWrite; id <= TestDiskRandom; ++id)
                 CopyField(TestTable[id].Path, "d:\\work");
             for (int id = TestDisketteWrite; id <= TestDisketteRandom; ++id)
                 CopyField(TestTable[id].Path, "z:");
         }},
        {"a disk the machine does not have", [] {
             for (int id = TestDiskWrite; id <= TestDiskRandom; ++id)
                 CopyField(TestTable[id].Path, "Q:");
             for (int id = TestDisketteWrite; id <= TestDisketteRandom; ++id)
                 CopyField(TestTable[id].Path, "b:");
         }},
    };
    for (const ProfileRow& row : rows) {
        // As a new window: its lists at their first entries before the profile is shown.
        FreshSettings();
        SpinToFirstEntries();
        row.set();
        ShowSettings();
        ReadControls();
        std::vector<std::string> byControls = Fields();
        FreshSettings();
        row.set();
        SettleFields();
        EXPECT_EQ(Fields(), byControls) << row.name;
    }
    FreshSettings();
}

} // namespace
