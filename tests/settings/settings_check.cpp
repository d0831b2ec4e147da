// The settings through the real window: defaults at the first start, the profile "ks.ini" in the
// user's configuration directory saved (private to the user), reverted to and ignored when it is
// not ours, one in the current directory never read, another named by --profile, the page controls as the master copy, and the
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

// The profile in effect: ks.ini in the check's own configuration directory.
std::string Profile() {
    return ProfilePath();
}
std::filesystem::path ProfileDirectory() {
    return std::filesystem::path(ProfilePath()).parent_path();
}

// A file that is missing or can't be opened gives an empty string, not an error. Binary mode keeps
// each byte as it is, so two reads can be compared to show that a file was left alone.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream replaces the old content, and is flushed and closed on return, so a command sent next
// reads the whole text. It creates the file but no directory: the profile's directory must be
// there already.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The items of the [Kestrelon] section, and the number of lines that are items.
std::map<std::string, std::string> ProfileItems(int* lines = nullptr) {
    // Parsed here line by line, independently of the program's own profile reader, so that a save
    // is judged by what lies in the file.
    std::istringstream in(ReadFile(Profile()));
    std::map<std::string, std::string> items;
    std::string line;
    bool inSection = false;
    int count = 0;
    while (std::getline(in, line)) {
        // Each header line ends the section before it, and only the exact text "[Kestrelon]" opens
        // ours. Items ahead of the first header are not counted.
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[Kestrelon]";
            continue;
        }
        // The first '=' splits the line, so a value may hold others: "User1C=a=b" gives the key
        // "User1C" and the value "a=b".
        size_t eq = line.find('=');
        if (inSection && eq != std::string::npos) {
            items[line.substr(0, eq)] = line.substr(eq + 1);
            // Counts lines, not keys: an item written twice leaves one entry in the map but adds
            // two here, which is how a caller can tell.
            ++count;
        }
    }
    if (lines)
        *lines = count;
    return items;
}

// The command goes to the frame as a WM_COMMAND message with its identifier, without a menu being
// opened or a button being clicked.
void Command(uint16_t id) {
    pf::SendMsg(MainFrame, pf::WM_COMMAND, id, 0);
    Settle(10);
}

// The position is an index into the spin button's entries, not the value shown: position 3 of the
// pause is "0.3", and position 2 of the drives C:, D: and F: is "F:".
void SpinTo(int page, uint16_t id, int position) {
    pf::SendMsg(Control(page, id), pf::SPBM_SETCURRENTVALUE, position, 0);
}

// The old text is selected and deleted first; without that an empty text, which sends no keys,
// would leave the field as it was. The keys go to whatever widget has the focus after Focus, as a
// user's would, so the field's own length limit applies.
void Type(int page, uint16_t id, const std::string& text) {
    Focus(page, id);
    QWidget* field = QApplication::focusWidget();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromStdString(text));
    Settle(10);
}

// What the pages show, control by control.
// The key of a control in what Shown gives: its page and identifier.
std::string Key(int page, uint16_t id) {
    return std::to_string(page) + ":" + std::to_string(id);
}
// Takes a snapshot of the pages as plain text, so that a whole state can be kept and compared with
// a later one in a single check. A control that is not read here can change without those
// comparisons noticing.
std::map<std::string, std::string> Shown() {
    std::map<std::string, std::string> shown;
    for (uint16_t id : {IdSieveNumber, IdDhrystoneNumber})
        shown[Key(PageCpu, id)] = Text(PageCpu, id);
    for (uint16_t id : {IdHanoiNumber, IdHanoiSize})
        shown[Key(PageVideo, id)] = Text(PageVideo, id);
    for (uint16_t id : {IdExcelPath, IdDeScribePath})
        shown[Key(PageAppls, id)] = Text(PageAppls, id);
    // Relies on the identifiers from the first to the last being consecutive; the same holds for
    // the Logging page's loop below.
    for (uint16_t id = IdUserSetupCommand; id <= IdUserCleanupParameters; ++id)
        shown[Key(PageUser, id)] = Text(PageUser, id);
    shown[Key(PageOptions, IdPause)] = SpinText(PageOptions, IdPause);
    shown[Key(PageOptions, IdRepeat)] = SpinText(PageOptions, IdRepeat);
    for (uint16_t id : {IdKeepSelected, IdDeselect, IdUseCache, IdBypassCache, IdGraphicsFixed,
                        IdGraphicsSemiProportional, IdGraphicsProportional, IdGraphicsFullScreen})
        shown[Key(PageOptions, id)] = Checked(PageOptions, id) ? "1" : "0";
    for (uint16_t id = IdOutputResults; id <= IdLogOff; ++id)
        shown[Key(PageLogging, id)] = Checked(PageLogging, id) ? "1" : "0";
    shown[Key(PageLogging, IdLogFileText)] = Text(PageLogging, IdLogFileText);
    shown[Key(PageDisks, IdDiskDrive)] = SpinText(PageDisks, IdDiskDrive);
    shown[Key(PageDisks, IdDisketteDrive)] = SpinText(PageDisks, IdDisketteDrive);
    return shown;
}

// Only the recorded message boxes are cleared before a test. The window, the options and the
// profile on disk carry over from one test to the next, since the program starts once for them
// all; that is why tests which change settings end with Revert to defaults.
class Settings : public ::testing::Test {
  protected:
    void SetUp() override { ClearBoxes(); }
};

// Runs first: the check program started in an empty directory.
TEST_F(Settings, AFirstStartWithoutAProfileShowsTheDefaults) {
    // Any earlier save would create the profile, so this test depends on running in the order of
    // definition. It stops here if a profile exists, as the values below would then prove nothing
    // about a first start.
    ASSERT_FALSE(std::filesystem::exists(Profile()));
    std::map<std::string, std::string> shown = Shown();
    const std::map<std::string, std::string> expected = {
        {Key(PageCpu, IdSieveNumber), "500"},
        {Key(PageCpu, IdDhrystoneNumber), "500000"},
        {Key(PageVideo, IdHanoiNumber), "12"},
        {Key(PageVideo, IdHanoiSize), "14"},
        {Key(PageAppls, IdDeScribePath), "(not found)"},
        {Key(PageUser, IdUserSetupCommand), ""},
        {Key(PageUser, IdUserSetupParameters), ""},
        {Key(PageOptions, IdPause), "0.0"},
        {Key(PageOptions, IdRepeat), "1"},
        {Key(PageOptions, IdKeepSelected), "1"},
        {Key(PageOptions, IdDeselect), "0"},
        {Key(PageOptions, IdUseCache), "0"},
        {Key(PageOptions, IdBypassCache), "1"},
        {Key(PageOptions, IdGraphicsFixed), "0"},
        {Key(PageOptions, IdGraphicsSemiProportional), "1"},
        {Key(PageOptions, IdGraphicsProportional), "0"},
        {Key(PageOptions, IdGraphicsFullScreen), "0"},
        {Key(PageLogging, IdOutputResults), "1"},
        {Key(PageLogging, IdOutputErrors), "1"},
        {Key(PageLogging, IdOutputInformation), "1"},
        {Key(PageLogging, IdOutputHeader), "1"},
        {Key(PageLogging, IdLogAppend), "0"},
        {Key(PageLogging, IdLogWriteOver), "0"},
        {Key(PageLogging, IdLogOff), "1"},
        {Key(PageDisks, IdDisketteDrive), "A:"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(shown[key], value) << "control " << key;
    // The default log lies in the user's state directory, never beside the program.
    EXPECT_EQ(shown[Key(PageLogging, IdLogFileText)], (WorkDirectory / "state" / "kestrelon" / "Output.Log").string());
    // Depends on the environment of the check program: KS_CHECK_DRIVES must make drive-F and
    // KS_CHECK_DIRS must put an EXCEL directory in it.
    EXPECT_EQ(shown[Key(PageAppls, IdExcelPath)], (WorkDirectory / "drive-F" / "EXCEL").string());
    EXPECT_EQ(shown[Key(PageDisks, IdDiskDrive)], "C:");
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Settings, SaveWritesAll27ItemsUnderKestrelon) {
    Command(CmdSaveOptions);
    int lines = 0;
    std::map<std::string, std::string> items = ProfileItems(&lines);
    // Together with the loop over the keys this proves that the section holds exactly these items,
    // each once: 27 lines for 27 different names leave no room for a duplicate or an unknown one.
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
    // One item stands for the four graphics radio buttons; 1 goes with the semi-proportional one,
    // which is the default.
    EXPECT_EQ(items["GraphicsWindow"], "1");
    EXPECT_EQ(items["Pause"], "0.0");
    EXPECT_EQ(items["Repeat"], "1");
    // The profile and its directory are the user's alone.
    struct stat info;
    ASSERT_EQ(stat(Profile().c_str(), &info), 0);
    // The mask drops the file type but keeps the set-id and sticky bits along with the
    // permissions, so the comparison is exact.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(ProfileDirectory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(Profile(), (WorkDirectory / "config" / "kestrelon" / "ks.ini").string());
    // Nothing but the profile is left in the directory.
    for (const auto& entry : std::filesystem::directory_iterator(ProfileDirectory()))
        if (entry.is_regular_file()) {
            // A temporary file left over from the save would be caught here.
            EXPECT_EQ(entry.path().filename(), "ks.ini");
        }
}

// Every option of the pages set through its control: the fields typed, the spin buttons moved, the
// choices of the Options and Logging pages clicked.
struct EveryOption {
    // The rows are filled in by position, so a new field must be added to both uses in the same
    // place. The numbers are spin button positions, and the last four are the identifiers of the
    // buttons to click, not the values stored.
    const char *sieve, *dhrystone, *hanoiDisks, *hanoiSize, *setupCommand, *timedParameters;
    int pause, repeat, disk, diskette;
    uint16_t selection, cache, graphicsWindow, logMode;
};

void SetEveryOption(const EveryOption& o) {
    Type(PageCpu, IdSieveNumber, o.sieve);
    Type(PageCpu, IdDhrystoneNumber, o.dhrystone);
    Type(PageVideo, IdHanoiNumber, o.hanoiDisks);
    Type(PageVideo, IdHanoiSize, o.hanoiSize);
    Type(PageUser, IdUserSetupCommand, o.setupCommand);
    Type(PageUser, IdUserTimedParameters, o.timedParameters);
    SpinTo(PageOptions, IdPause, o.pause);
    SpinTo(PageOptions, IdRepeat, o.repeat);
    SpinTo(PageDisks, IdDiskDrive, o.disk);
    SpinTo(PageDisks, IdDisketteDrive, o.diskette);
    Command(CmdPageOptions);
    for (uint16_t id : {o.selection, o.cache, o.graphicsWindow})
        Click(PageOptions, id);
    Command(CmdPageLogging);
    // Output Errors is clicked each time: it is turned off, then on again.
    Click(PageLogging, IdOutputErrors);
    Click(PageLogging, o.logMode);
}

TEST_F(Settings, RevertToSavedBringsBackEveryControlAndRevertToDefaultsLeavesTheFile) {
    // The values are chosen to strain the file format: ten digits that still fit in 32 signed
    // bits, and parameters with a space and quotation marks that must come back unchanged.
    SetEveryOption({"321", "1234567890", "9", "7", "/bin/true", "-x \"a b\"", 3, 9, 2, 1, IdDeselect, IdUseCache,
                    IdGraphicsFullScreen, IdLogAppend});
    Command(CmdSaveOptions);
    std::map<std::string, std::string> saved = Shown();
    EXPECT_EQ(saved[Key(PageOptions, IdPause)], "0.3");
    EXPECT_EQ(saved[Key(PageDisks, IdDiskDrive)], "F:");
    EXPECT_EQ(saved[Key(PageCpu, IdDhrystoneNumber)], "1234567890");
    // Kept byte for byte, to show later that Revert to defaults writes nothing.
    std::string file = ReadFile(Profile());

    // Every option changed again.
    SetEveryOption({"5", "6", "3", "4", "other", "", 40, 0, 0, 0, IdKeepSelected, IdBypassCache,
                    IdGraphicsProportional, IdLogOff});
    // Makes sure the second set really changed the pages; otherwise the equality after the revert
    // would hold even if the revert did nothing.
    EXPECT_NE(Shown(), saved);
    Command(CmdRevertToSaved);
    EXPECT_EQ(Shown(), saved);

    Command(CmdRevertToDefaults);
    EXPECT_EQ(Shown()[Key(PageCpu, IdSieveNumber)], "500");
    EXPECT_EQ(Shown()[Key(PageOptions, IdPause)], "0.0");
    EXPECT_EQ(ReadFile(Profile()), file);
    // The defaults were only on the pages, so the saved settings can still be fetched from the
    // file afterwards.
    Command(CmdRevertToSaved);
    EXPECT_EQ(Shown(), saved);
    Command(CmdRevertToDefaults);
}

TEST_F(Settings, AProfileWithoutSieveOrNotOursIsIgnoredWhole) {
    // From the defaults, a profile that is ignored shows as no change at all, while one that is
    // read in part would give itself away, for instance by a Dhrystone of 7.
    Command(CmdRevertToDefaults);
    std::map<std::string, std::string> defaults = Shown();
    struct Row {
        const char* name;
        // A std::string and not a character pointer, because the rubbish row holds a zero byte
        // that would otherwise end its text early.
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
    std::filesystem::remove(Profile());
    // mkfifo fails when the name is taken, hence the removal before it.
    ASSERT_EQ(mkfifo(Profile().c_str(), 0600), 0);
    Command(CmdRevertToSaved);
    EXPECT_EQ(Shown(), defaults) << "pipe";
    // The pipe must be gone before WriteFile runs: opening a pipe for writing waits for a reader,
    // and the check would hang.
    std::filesystem::remove(Profile());
    // Sieve decides whether the profile counts, and it is judged more strictly than ParseWhole
    // would judge it: "12abc" gives 12 there, and a number that is too large is cut to the limit,
    // but here either one rejects the whole profile.
    for (const Row& row : rows) {
        WriteFile(Profile(), row.content);
        Command(CmdRevertToSaved);
        EXPECT_EQ(Shown(), defaults) << row.name;
    }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Settings, ATruncatedProfileKeepsWhatItLacks) {
    Command(CmdRevertToDefaults);
    // Sieve is good, so the profile is accepted and each item then stands alone. "12x" is no
    // number, so Dhrystone stays 500000; Hanoi2 is absent, so the size stays 14; "Rep" was cut off
    // before its '=', so Repeat stays 1.
    WriteFile(Profile(), "[Kestrelon]\nSieve=77\nDhrystone=12x\nHanoi1=5\nExcel=/opt/EXCEL\nPause=1.2\nRep");
    Command(CmdRevertToSaved);
    std::map<std::string, std::string> shown = Shown();
    EXPECT_EQ(shown[Key(PageCpu, IdSieveNumber)], "77");
    EXPECT_EQ(shown[Key(PageCpu, IdDhrystoneNumber)], "500000");
    EXPECT_EQ(shown[Key(PageVideo, IdHanoiNumber)], "5");
    EXPECT_EQ(shown[Key(PageVideo, IdHanoiSize)], "14");
    EXPECT_EQ(shown[Key(PageAppls, IdExcelPath)], "/opt/EXCEL");
    EXPECT_EQ(shown[Key(PageOptions, IdPause)], "1.2");
    EXPECT_EQ(shown[Key(PageOptions, IdRepeat)], "1");
    Command(CmdRevertToDefaults);
}

TEST_F(Settings, LongestUserCommandAndLogFileNameRoundTrip) {
    // 254 characters, the longest the field takes. The log file name below has the same length: 5
    // for "/tmp/" and 249 more.
    std::string command(254, 'c');
    command[0] = '/';
    std::string log = "/tmp/" + std::string(249, 'l');
    Type(PageUser, IdUserTimedCommand, command);
    SetText(PageLogging, IdLogFileText, log);
    EXPECT_EQ(Text(PageUser, IdUserTimedCommand), command);
    Command(CmdSaveOptions);
    EXPECT_EQ(ProfileItems()["User2C"], command);
    // Short values replace the long ones first, so that the revert has to bring back the full
    // length from the file.
    Type(PageUser, IdUserTimedCommand, "short");
    SetText(PageLogging, IdLogFileText, "x");
    Command(CmdRevertToSaved);
    EXPECT_EQ(Text(PageUser, IdUserTimedCommand), command);
    EXPECT_EQ(Text(PageLogging, IdLogFileText), log);
    // A 255th character cannot be typed.
    Type(PageUser, IdUserTimedCommand, command + "z");
    // Of the 255 characters typed the last, "z", was refused, which leaves the 254 of the command.
    EXPECT_EQ(Text(PageUser, IdUserTimedCommand), command);
    Command(CmdRevertToDefaults);
}

TEST_F(Settings, HanoiNumbersAboveTheirLimitsAreCutWhenARunStarts) {
    Type(PageVideo, IdHanoiNumber, "20");
    Type(PageVideo, IdHanoiSize, "99");
    Command(CmdStartSelected);
    ASSERT_TRUE(WaitFor([] { return StatusText() == "Idle" && Enabled(PageResults, CmdStartSelected); }));
    // The cut is checked in both places, the table and the field: 20 disks become 16, and a size
    // of 99 becomes 18.
    EXPECT_EQ(TestTable[TestHanoi].Number, 16);
    EXPECT_EQ(Text(PageVideo, IdHanoiNumber), "16");
    EXPECT_EQ(TestTable[TestHanoi].Size, 18);
    EXPECT_EQ(Text(PageVideo, IdHanoiSize), "18");
    Command(CmdRevertToDefaults);
}

TEST_F(Settings, EveryPauseOfOneDecimalShowsItsOwnEntry) {
    const double pauses[] = {0.0, 0.3, 0.6, 0.7, 1.2, 2.3, 2.5, 3.9, 4.0};
    for (double pause : pauses) {
        // Each value makes a round trip: from RunOptions to the spin button through ShowSettings,
        // and back through ReadControls. In binary, 0.3 / 0.1 comes out just below 3, so a
        // position that was cut instead of rounded would show "0.2".
        RunOptions.Pause = pause;
        ShowSettings();
        char expected[8];
        std::snprintf(expected, sizeof expected, "%.1f", pause);
        EXPECT_EQ(SpinText(PageOptions, IdPause), expected) << pause;
        ReadControls();
        // ReadControls has overwritten the value with one made from the control, so it is compared
        // within a tolerance.
        EXPECT_NEAR(RunOptions.Pause, pause, 1e-9) << pause;
    }
    RunOptions.Repeat = 10;
    ShowSettings();
    EXPECT_EQ(SpinText(PageOptions, IdRepeat), "10");
    Command(CmdSaveOptions);
    EXPECT_EQ(ProfileItems()["Repeat"], "10");
    Command(CmdRevertToDefaults);
}

TEST_F(Settings, TheDrivesAreExactlyTheNamedOnesAndTheLastDriveWithExcelWins) {
    // The second pass follows a Revert to defaults, after which the drives and directories must
    // come out the same, with none lost or listed twice.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::string> list;
        SpinTo(PageDisks, IdDiskDrive, 0);
        for (int i = 0; i < 30; ++i) {
            pf::SendMsg(Control(PageDisks, IdDiskDrive), pf::SPBM_SETCURRENTVALUE, i, 0);
            std::string text = SpinText(PageDisks, IdDiskDrive);
            // A position beyond the last entry leaves the text unchanged, so a repeated text marks
            // the end: C:, D:, F:, then F: again at position 3. The limit of 30 only keeps the
            // loop finite.
            if (!list.empty() && list.back() == text)
                break;
            list.push_back(text);
        }
        EXPECT_EQ(list, (std::vector<std::string>{"C:", "D:", "F:"})) << "pass " << pass;
        EXPECT_EQ(Text(PageAppls, IdExcelPath), (WorkDirectory / "drive-F" / "EXCEL").string())
            << "pass " << pass;
        EXPECT_EQ(Text(PageAppls, IdDeScribePath), "(not found)") << "pass " << pass;
        Command(CmdRevertToDefaults);
    }
    // A saved "F:" is shown as "F:".
    RunOptions.GraphicsWindow = 1;
    // Written in lower case straight into the disk test's entry of the table, to show that the
    // drive is matched in either case.
    CopyField(TestTable[TestDiskWrite].Path, "f:");
    ShowSettings();
    EXPECT_EQ(SpinText(PageDisks, IdDiskDrive), "F:");
    // Q: is not among the drives, and the spin button goes on showing an entry of the list.
    CopyField(TestTable[TestDiskWrite].Path, "Q:");
    ShowSettings();
    EXPECT_EQ(SpinText(PageDisks, IdDiskDrive), "F:");
}

TEST_F(Settings, AProfileInTheCurrentDirectoryIsReadOnlyWhenNamed) {
    Command(CmdRevertToDefaults);
    std::filesystem::remove(Profile());
    // The plain name lies in the current directory, which the check program has set to its work
    // directory.
    WriteFile("ks.ini", "[Kestrelon]\nSieve=20000\n");
    Command(CmdRevertToSaved);
    EXPECT_EQ(Shown()[Key(PageCpu, IdSieveNumber)], "500");
    // --profile names it: it is read, and saved there; the profile of the user is left alone.
    ProfileFileOverride = "ks.ini";
    Command(CmdRevertToSaved);
    EXPECT_EQ(Shown()[Key(PageCpu, IdSieveNumber)], "20000");
    Type(PageCpu, IdSieveNumber, "1234");
    Command(CmdSaveOptions);
    // The override is global and would outlast this test. It is cleared before Profile() is asked
    // again, so that the check below looks at the user's own profile.
    ProfileFileOverride.clear();
    EXPECT_NE(ReadFile("ks.ini").find("Sieve=1234\n"), std::string::npos);
    // It was removed at the start of the test, so a save that went to the wrong place would have
    // created it again.
    EXPECT_FALSE(std::filesystem::exists(Profile()));
    std::filesystem::remove("ks.ini");
    Command(CmdRevertToDefaults);
}

TEST_F(Settings, ASaveThatCannotReplaceTheProfileSaysSoAndLeavesNothingBehind) {
    // A directory named ks.ini cannot be replaced by the new profile, nor read as one.
    std::filesystem::remove(Profile());
    std::filesystem::create_directory(Profile());
    Command(CmdRevertToSaved);
    EXPECT_TRUE(Boxes.empty());
    Command(CmdSaveOptions);
    // Stops the test when there is no box, since the next line reads the first one.
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "Unable to save the settings in ks.ini");
    EXPECT_TRUE(std::filesystem::is_directory(Profile()));
    for (const auto& entry : std::filesystem::directory_iterator(ProfileDirectory()))
        EXPECT_EQ(entry.path().filename().string().find("ks.ini.tmp"), std::string::npos) << entry.path();
    // The directory is empty, so remove can delete it; the name must be free before a file is
    // written there.
    std::filesystem::remove(Profile());
    // Other sections of a profile survive a save.
    WriteFile(Profile(), "[Other]\nkeep=this\n");
    Command(CmdSaveOptions);
    std::string text = ReadFile(Profile());
    EXPECT_NE(text.find("[Other]\nkeep=this\n"), std::string::npos) << text;
    // Sieve has to be the first item, directly below the section's header.
    EXPECT_NE(text.find("[Kestrelon]\nSieve="), std::string::npos) << text;
}

// Both functions skip leading blanks, take a sign and stop at the first character that doesn't
// fit, giving 0 when there is no number. ParseWhole drops the fraction without rounding, so "3.9"
// gives 3, and holds at the 32-bit limits, so "9999999999" gives 2147483647; ParseDecimal keeps
// the full value.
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
