// The settings through the real window: defaults at the first start, the profile "ks.ini" saved,
// reverted to and ignored when it is not ours, the page controls as the master copy, and the
// drives and application directories found at start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/stat.h>

#include "tests/ui/ui_harness.h"
#include "settings/settings.h"

using namespace ks_check;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The items of the [Kestrelon] section, and the number of lines that are items.
std::map<std::string, std::string> ProfileItems(int* lines = nullptr) {
    std::istringstream in(ReadFile("ks.ini"));
    std::map<std::string, std::string> items;
    std::string line;
    bool inSection = false;
    int count = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[Kestrelon]";
            continue;
        }
        size_t eq = line.find('=');
        if (inSection && eq != std::string::npos) {
            items[line.substr(0, eq)] = line.substr(eq + 1);
            ++count;
        }
    }
    if (lines)
        *lines = count;
    return items;
}

void Command(uint16_t id) {
    pf::SendMsg(MainFrame, pf::WM_COMMAND, id, 0);
    Settle(10);
}

void SpinTo(int page, uint16_t id, int position) {
    pf::SendMsg(Control(page, id), pf::SPBM_SETCURRENTVALUE, position, 0);
}

void Type(int page, uint16_t id, const std::string& text) {
    Focus(page, id);
    QWidget* field = QApplication::focusWidget();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromStdString(text));
    Settle(10);
}

// What the pages show, control by control.
std::map<std::string, std::string> Shown() {
    std::map<std::string, std::string> shown;
    for (uint16_t id : {1010, 1011})
        shown[std::to_string(id)] = Text(PageCpu, id);
    for (uint16_t id : {1020, 1021})
        shown["video " + std::to_string(id)] = Text(PageVideo, id);
    for (uint16_t id : {1012, 1013})
        shown[std::to_string(id)] = Text(PageAppls, id);
    for (uint16_t id = 1014; id <= 1019; ++id)
        shown[std::to_string(id)] = Text(PageUser, id);
    shown["922"] = SpinText(PageOptions, 922);
    shown["923"] = SpinText(PageOptions, 923);
    for (uint16_t id : {819, 820, 821, 822, 830, 831, 832, 833})
        shown[std::to_string(id)] = Checked(PageOptions, id) ? "1" : "0";
    for (uint16_t id = 812; id <= 818; ++id)
        shown[std::to_string(id)] = Checked(PageLogging, id) ? "1" : "0";
    shown["940"] = Text(PageLogging, 940);
    shown["920"] = SpinText(PageDisks, 920);
    shown["921"] = SpinText(PageDisks, 921);
    return shown;
}

class Settings : public ::testing::Test {
  protected:
    void SetUp() override { ClearBoxes(); }
};

// Runs first: the check program started in an empty directory.
TEST_F(Settings, AFirstStartWithoutAProfileShowsTheDefaults) {
    ASSERT_FALSE(std::filesystem::exists("ks.ini"));
    std::map<std::string, std::string> shown = Shown();
    const std::map<std::string, std::string> expected = {
        {"1010", "500"},
        {"1011", "500000"},
        {"video 1020", "12"},
        {"video 1021", "14"},
        {"1013", "(not found)"},
        {"1014", ""},
        {"1017", ""},
        {"922", "0.0"},
        {"923", "1"},
        {"819", "1"},
        {"820", "0"},
        {"821", "0"},
        {"822", "1"},
        {"830", "0"},
        {"831", "1"},
        {"832", "0"},
        {"833", "0"},
        {"812", "1"},
        {"813", "1"},
        {"814", "1"},
        {"815", "1"},
        {"816", "0"},
        {"817", "0"},
        {"818", "1"},
        {"921", "A:"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(shown[key], value) << "control " << key;
    // The program directory is the running executable's, whatever the start path said.
    std::string directory = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(shown["940"], directory + "/Output.Log");
    EXPECT_EQ(shown["1012"], (WorkDirectory / "drive-F" / "EXCEL").string());
    EXPECT_EQ(shown["920"], "C:");
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Settings, SaveWritesAll27ItemsUnderKestrelon) {
    Command(1100);
    int lines = 0;
    std::map<std::string, std::string> items = ProfileItems(&lines);
    EXPECT_EQ(lines, 27);
    const char* const keys[] = {
        "Sieve",        "Dhrystone",      "Hanoi1",        "Hanoi2",       "Deselect",
        "UseCache",     "GraphicsWindow", "OutputResults", "OutputErrors", "OutputInformation",
        "OutputHeader", "LogAppend",      "LogWrite",      "LogOff",       "Excel",
        "Describe",     "User1C",         "User2C",        "User3C",       "User1P",
        "User2P",       "User3P",         "Disk",          "Diskette",     "LogFileName",
        "Pause",        "Repeat"};
    for (const char* key : keys)
        EXPECT_EQ(items.count(key), 1u) << key;
    EXPECT_EQ(items["Sieve"], "500");
    EXPECT_EQ(items["GraphicsWindow"], "1");
    EXPECT_EQ(items["Pause"], "0.0");
    EXPECT_EQ(items["Repeat"], "1");
    // Nothing but the profile is left in the directory.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.is_regular_file()) {
            EXPECT_EQ(entry.path().filename(), "ks.ini");
        }
}

TEST_F(Settings, RevertToSavedBringsBackEveryControlAndRevertToDefaultsLeavesTheFile) {
    Type(PageCpu, 1010, "321");
    Type(PageCpu, 1011, "1234567890");
    Type(PageVideo, 1020, "9");
    Type(PageVideo, 1021, "7");
    Type(PageUser, 1014, "/bin/true");
    Type(PageUser, 1018, "-x \"a b\"");
    SpinTo(PageOptions, 922, 3);
    SpinTo(PageOptions, 923, 9);
    SpinTo(PageDisks, 920, 2);
    SpinTo(PageDisks, 921, 1);
    Command(606);
    Click(PageOptions, 820);
    Click(PageOptions, 821);
    Click(PageOptions, 833);
    Command(607);
    Click(PageLogging, 813);
    Click(PageLogging, 816);
    Command(1100);
    std::map<std::string, std::string> saved = Shown();
    EXPECT_EQ(saved["922"], "0.3");
    EXPECT_EQ(saved["920"], "F:");
    EXPECT_EQ(saved["1011"], "1234567890");
    std::string file = ReadFile("ks.ini");

    // Change every option again.
    Type(PageCpu, 1010, "5");
    Type(PageCpu, 1011, "6");
    Type(PageVideo, 1020, "3");
    Type(PageVideo, 1021, "4");
    Type(PageUser, 1014, "other");
    Type(PageUser, 1018, "");
    SpinTo(PageOptions, 922, 40);
    SpinTo(PageOptions, 923, 0);
    SpinTo(PageDisks, 920, 0);
    SpinTo(PageDisks, 921, 0);
    Command(606);
    Click(PageOptions, 819);
    Click(PageOptions, 822);
    Click(PageOptions, 832);
    Command(607);
    Click(PageLogging, 813);
    Click(PageLogging, 818);
    EXPECT_NE(Shown(), saved);
    Command(1101);
    EXPECT_EQ(Shown(), saved);

    Command(1102);
    EXPECT_EQ(Shown()["1010"], "500");
    EXPECT_EQ(Shown()["922"], "0.0");
    EXPECT_EQ(ReadFile("ks.ini"), file);
    Command(1101);
    EXPECT_EQ(Shown(), saved);
    Command(1102);
}

TEST_F(Settings, AProfileWithoutSieveOrNotOursIsIgnoredWhole) {
    Command(1102);
    std::map<std::string, std::string> defaults = Shown();
    struct Row {
        const char* name;
        std::string content;
    } rows[] = {
        {"no Sieve", "[Kestrelon]\nDhrystone=7\nHanoi1=3\nExcel=/x\nPause=2.5\nRepeat=4\n"},
        {"Sieve not a number", "[Kestrelon]\nSieve=12abc\nDhrystone=7\n"},
        {"Sieve beyond 32 bits", "[Kestrelon]\nSieve=99999999999\nDhrystone=7\n"},
        {"Sieve in another section", "[Other]\nSieve=5\n[Kestrelon]\nDhrystone=7\n"},
        {"rubbish", std::string("\x01\xff\xfe[Kes\0trelon]=\n==\n[[[\n", 22)},
        {"empty", ""},
    };
    // A pipe named ks.ini is not read (reading it would wait for a writer for ever).
    std::filesystem::remove("ks.ini");
    ASSERT_EQ(mkfifo("ks.ini", 0600), 0);
    Command(1101);
    EXPECT_EQ(Shown(), defaults) << "pipe";
    std::filesystem::remove("ks.ini");
    for (const Row& row : rows) {
        WriteFile("ks.ini", row.content);
        Command(1101);
        EXPECT_EQ(Shown(), defaults) << row.name;
    }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Settings, ATruncatedProfileKeepsWhatItLacks) {
    Command(1102);
    WriteFile("ks.ini", "[Kestrelon]\nSieve=77\nDhrystone=12x\nHanoi1=5\nExcel=/opt/EXCEL\nPause=1.2\nRep");
    Command(1101);
    std::map<std::string, std::string> shown = Shown();
    EXPECT_EQ(shown["1010"], "77");
    EXPECT_EQ(shown["1011"], "500000");
    EXPECT_EQ(shown["video 1020"], "5");
    EXPECT_EQ(shown["video 1021"], "14");
    EXPECT_EQ(shown["1012"], "/opt/EXCEL");
    EXPECT_EQ(shown["922"], "1.2");
    EXPECT_EQ(shown["923"], "1");
    Command(1102);
}

TEST_F(Settings, LongestUserCommandAndLogFileNameRoundTrip) {
    std::string command(254, 'c');
    command[0] = '/';
    std::string log = "/tmp/" + std::string(249, 'l');
    Type(PageUser, 1015, command);
    SetText(PageLogging, 940, log);
    EXPECT_EQ(Text(PageUser, 1015), command);
    Command(1100);
    EXPECT_EQ(ProfileItems()["User2C"], command);
    Type(PageUser, 1015, "short");
    SetText(PageLogging, 940, "x");
    Command(1101);
    EXPECT_EQ(Text(PageUser, 1015), command);
    EXPECT_EQ(Text(PageLogging, 940), log);
    // A 255th character cannot be typed.
    Type(PageUser, 1015, command + "z");
    EXPECT_EQ(Text(PageUser, 1015), command);
    Command(1102);
}

TEST_F(Settings, HanoiNumbersAboveTheirLimitsAreCutWhenARunStarts) {
    Type(PageVideo, 1020, "20");
    Type(PageVideo, 1021, "99");
    Command(805);
    ASSERT_TRUE(WaitFor([] { return StatusText() == "Idle" && Enabled(PageResults, 805); }));
    EXPECT_EQ(TestTable[TestHanoi].Number, 16);
    EXPECT_EQ(Text(PageVideo, 1020), "16");
    EXPECT_EQ(TestTable[TestHanoi].Size, 18);
    EXPECT_EQ(Text(PageVideo, 1021), "18");
    Command(1102);
}

TEST_F(Settings, EveryPauseOfOneDecimalShowsItsOwnEntry) {
    const double pauses[] = {0.0, 0.3, 0.6, 0.7, 1.2, 2.3, 2.5, 3.9, 4.0};
    for (double pause : pauses) {
        RunOptions.Pause = pause;
        ShowSettings();
        char expected[8];
        std::snprintf(expected, sizeof expected, "%.1f", pause);
        EXPECT_EQ(SpinText(PageOptions, 922), expected) << pause;
        ReadControls();
        EXPECT_NEAR(RunOptions.Pause, pause, 1e-9) << pause;
    }
    RunOptions.Repeat = 10;
    ShowSettings();
    EXPECT_EQ(SpinText(PageOptions, 923), "10");
    Command(1100);
    EXPECT_EQ(ProfileItems()["Repeat"], "10");
    Command(1102);
}

TEST_F(Settings, TheDrivesAreExactlyTheNamedOnesAndTheLastDriveWithExcelWins) {
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::string> list;
        SpinTo(PageDisks, 920, 0);
        for (int i = 0; i < 30; ++i) {
            pf::SendMsg(Control(PageDisks, 920), pf::SPBM_SETCURRENTVALUE, i, 0);
            std::string text = SpinText(PageDisks, 920);
            if (!list.empty() && list.back() == text)
                break;
            list.push_back(text);
        }
        EXPECT_EQ(list, (std::vector<std::string>{"C:", "D:", "F:"})) << "pass " << pass;
        EXPECT_EQ(Text(PageAppls, 1012), (WorkDirectory / "drive-F" / "EXCEL").string()) << "pass " << pass;
        EXPECT_EQ(Text(PageAppls, 1013), "(not found)") << "pass " << pass;
        Command(1102);
    }
    // A saved "F:" is shown as "F:".
    RunOptions.GraphicsWindow = 1;
    CopyField(TestTable[TestDiskWrite].Path, "f:");
    ShowSettings();
    EXPECT_EQ(SpinText(PageDisks, 920), "F:");
    CopyField(TestTable[TestDiskWrite].Path, "Q:");
    ShowSettings();
    EXPECT_EQ(SpinText(PageDisks, 920), "F:");
}

TEST_F(Settings, ASaveThatCannotReplaceTheProfileSaysSoAndLeavesNothingBehind) {
    // A directory named ks.ini cannot be replaced by the new profile, nor read as one.
    std::filesystem::remove("ks.ini");
    std::filesystem::create_directory("ks.ini");
    Command(1101);
    EXPECT_TRUE(Boxes.empty());
    Command(1100);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "Unable to save the settings in ks.ini");
    EXPECT_TRUE(std::filesystem::is_directory("ks.ini"));
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find("ks.ini.tmp"), std::string::npos) << entry.path();
    std::filesystem::remove("ks.ini");
    // Other sections of a profile survive a save.
    WriteFile("ks.ini", "[Other]\nkeep=this\n");
    Command(1100);
    std::string text = ReadFile("ks.ini");
    EXPECT_NE(text.find("[Other]\nkeep=this\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Kestrelon]\nSieve="), std::string::npos) << text;
}

TEST(SettingsNumbers, WholeAndDecimalNumbersAreReadLikeTheMacroFunctionsReadThem) {
    struct Row {
        const char* text;
        int32_t whole;
        double decimal;
    } rows[] = {
        {"500", 500, 500.0},
        {"  42", 42, 42.0},
        {"-7", -7, -7.0},
        {"+3", 3, 3.0},
        {"12abc", 12, 12.0},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {"0.3", 0, 0.3},
        {"3.9", 3, 3.9},
        {"9999999999", INT32_MAX, 9999999999.0},
        {"-9999999999", INT32_MIN, -9999999999.0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ParseWhole(row.text), row.whole) << "'" << row.text << "'";
        EXPECT_NEAR(ParseDecimal(row.text), row.decimal, 1e-9) << "'" << row.text << "'";
    }
}

} // namespace
