// The log file: modes, failures and the header lines.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

#include <regex>

#include "tests/engine/fixture.h"

using namespace kscheck;

namespace {
// Opens in binary mode so that the CR LF pairs of the log come back unchanged. A file that can't
// be opened gives an empty string and not an error, so a check for absence needs Exists.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Gives each test a fresh temporary directory and a log name in it that no file has yet, so append
// and write-over both start from nothing.
class LogFile : public testing::Test {
protected:
    void SetUp() override {
        ResetEngine();
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kslogXXXXXX";
        dir = mkdtemp(pattern);
        path = dir + "/Output.Log";
        CopyField(RunOptions.LogFileName, path.c_str());
    }
    void TearDown() override {
        // The file goes first because rmdir takes only an empty directory. Where a test made no
        // log, remove just fails and its result is ignored.
        std::remove(path.c_str());
        rmdir(dir.c_str());
        ResetEngine();
    }
    void SetMode(int append, int write, int off) {
        RunOptions.LogAppend = append;
        RunOptions.LogWrite = write;
        RunOptions.LogOff = off;
    }
    std::string dir, path;
};

// Answers 0 for everything except the coprocessor, which leads the header to drop the model line
// and report a coprocessor as installed.
uint32_t ZeroModel(uint32_t item, uint8_t* value) {
    *value = item == pf::DEVINFO_COPROCESSOR ? 1 : 0;
    return pf::NO_ERROR;
}
// The opposite case: a model and sub-model to print, and 0 for the coprocessor, which gives the
// "No Math co-processor" line.
uint32_t KnownModel(uint32_t item, uint8_t* value) {
    *value = item == pf::DEVINFO_MODEL ? 6 : (item == pf::DEVINFO_SUBMODEL ? 158 : 0);
    return pf::NO_ERROR;
}
} // namespace

TEST_F(LogFile, AppendCreatesANewFileWithTheChunk) {
    SetMode(1, 0, 0);
    WriteMessage("\nfirst line\nsecond", Results);
    FlushResultsToLog();
    // The pane holds bare "\n"; the file must have "\r\n" for each of them, including the leading
    // one.
    EXPECT_EQ(ReadFile(path), "\r\nfirst line\r\nsecond");
    EXPECT_EQ(PaneText(), "");
    EXPECT_EQ(RunState.ResultsCharCount.load(), 0);
    WriteMessage("\nthird", Results);
    FlushResultsToLog();
    // Only "\r\nthird" is added. Had the first flush left its text in the pane, that text would
    // stand in the file twice.
    EXPECT_EQ(ReadFile(path), "\r\nfirst line\r\nsecond\r\nthird");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LogFile, WriteOverKeepsOnlyTheLastChunk) {
    SetMode(0, 1, 0);
    // The first chunk is longer on purpose: writing over it without truncating would leave its
    // tail behind "second".
    WriteMessage("\nfirst chunk, the longer one", Results);
    FlushResultsToLog();
    WriteMessage("\nsecond", Results);
    FlushResultsToLog();
    EXPECT_EQ(ReadFile(path), "\r\nsecond");
}

TEST_F(LogFile, LogOffTouchesNoFileButEmptiesThePane) {
    SetMode(0, 0, 1);
    SetStatusText("Running", 12);
    // Cleared after the status is set, so that an entry seen later can come only from the flush.
    ClearStatusHistory();
    WriteMessage("\ntext", Results);
    FlushResultsToLog();
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(PaneText(), "");
    EXPECT_EQ(RunState.ResultsCharCount.load(), 0);
    EXPECT_TRUE(StatusHistory().empty());
}

TEST_F(LogFile, TheWholePaneIsWrittenHoweverLong) {
    SetMode(0, 1, 0);
    std::string line(999, 'x');
    for (int i = 0; i < 120; ++i)
        WriteMessage(("\n" + line).c_str(), Results);
    FlushResultsToLog();
    // Each message is 1 + 999 = 1000 characters in the pane and 1001 bytes in the file once its
    // newline is expanded, 120,120 bytes in all.
    EXPECT_EQ(ReadFile(path).size(), 120u * 1001u);
}

TEST_F(LogFile, AMissingDirectoryShowsTheOpenFailureAndStillEmptiesThePane) {
    SetMode(1, 0, 0);
    // The parent directories don't exist, so the open fails, and nothing is created that would
    // keep TearDown from removing dir.
    CopyField(RunOptions.LogFileName, (dir + "/no/such/dir/Output.Log").c_str());
    WriteMessage("\nlost", Results);
    FlushResultsToLog();
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "Kestrelon - Error Message|Unable to open log file. Check Log file name."});
    EXPECT_EQ(PaneText(), "");
    EXPECT_EQ(DisplayText(StatusIndicator), "Logging");
}

TEST_F(LogFile, HeaderLines) {
    SetDevConfigForTesting(KnownModel);
    WriteLogHeader();
    std::string known = PaneText();
    SetDevConfigForTesting(ZeroModel);
    ResetEngine();
    WriteLogHeader();
    std::string zero = PaneText();
    ResetEngine();
    RunOptions.OutputTypes[Header] = 0;
    WriteLogHeader();
    std::string off = PaneText();
    SetDevConfigForTesting(nullptr);

    const std::string created = R"(\nKestrelon Output Log \nCreated [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}\n\n)";
    const std::string tail = R"(Kestrelon Version 1\.01\nLinux Version \d+\.\d\d\n)";
    EXPECT_TRUE(std::regex_match(known, std::regex(created + "Model ID 6, Sub-Model ID 158\nNo Math co-processor\n" + tail)))
        << known;
    EXPECT_TRUE(std::regex_match(zero, std::regex(created + "Math co-processor installed\n" + tail))) << zero;
    EXPECT_EQ(off, "");

    // The system line is the running kernel's: "6.1.0-13-amd64" is "Linux Version 6.01".
    struct utsname system;
    ASSERT_EQ(uname(&system), 0);
    unsigned major = 0, minor = 0;
    // One converted number is enough: a release without a minor part leaves minor at the 0 it was
    // given above.
    ASSERT_GE(std::sscanf(system.release, "%u.%u", &major, &minor), 1) << system.release;
    char version[128];
    std::snprintf(version, sizeof version, "\n%s Version %u.%02u\n", system.sysname, major, minor);
    // The expected text begins with a newline, so the match covers the whole last line and not
    // just the end of a longer one.
    EXPECT_TRUE(known.size() > std::strlen(version) && known.ends_with(version)) << known << " / " << version;
}
