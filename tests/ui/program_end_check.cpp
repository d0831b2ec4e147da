// The real program's end: a close request during a long run of each kind of test, and SIGTERM,
// SIGINT and SIGHUP, end it within moments, with the run halted, its test file deleted, its child
// programs ended, the pane in the log (and on standard output in a headless run) and the exit
// status a shell expects; and a program short of memory either runs or says what it lacked.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ui/program_driver.h"

using namespace ks_drive;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string MakeDirectory() {
    char pattern[] = "/tmp/ks-end-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

VirtualDisplay* display = nullptr;

// One Xvfb for every close request of the suite.
class DisplayEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        display = new VirtualDisplay;
        if (!display->Start()) {
            delete display;
            display = nullptr;
        }
    }
    void TearDown() override {
        delete display;
        display = nullptr;
    }
};
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

struct Ending {
    std::string kind;
    int signal; // 0: the window manager's close request
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.kind << " signal " << ending.signal; }

std::string EndingName(const ::testing::TestParamInfo<Ending>& info) {
    const char* way = info.param.signal == SIGTERM ? "Term"
                      : info.param.signal == SIGINT ? "Int"
                      : info.param.signal == SIGHUP ? "Hup"
                                                    : "Close";
    return info.param.kind + way;
}

class ProgramEnd : public ::testing::TestWithParam<Ending> {};

TEST_P(ProgramEnd, DuringALongRun) {
    const Ending& ending = GetParam();
    if (ending.signal == 0 && !display)
        GTEST_SKIP() << "no Xvfb";
    std::string dir = MakeDirectory();
    ASSERT_FALSE(dir.empty());
    LongRun run = PrepareLongRun(ending.kind, dir);
    Program kestrelon;
    // Signals in a headless run, where standard output carries the pane; the close on a display.
    ASSERT_TRUE(kestrelon.Start(LongRunLaunch(run, KS_PROGRAM, ending.signal ? "" : display->Name())));
    ASSERT_TRUE(WaitUntil([&] { return LongRunUnderWay(run) || kestrelon.WaitExit(0); }, 60000))
        << kestrelon.Err();
    ASSERT_FALSE(kestrelon.WaitExit(0)) << "ended by itself: " << kestrelon.Err();
    if (ending.signal) {
        kill(kestrelon.Pid(), ending.signal);
    } else {
        ASSERT_TRUE(WaitUntil([&] { return HasMainWindow(display->Name(), kestrelon.Pid()); }, 10000));
        ASSERT_TRUE(CloseMainWindow(display->Name(), kestrelon.Pid()));
    }
    // A bound for a hang, not a measurement (bench/ui/close_to_exit.sh measures).
    bool ended = kestrelon.WaitExit(10000);
    if (!ended)
        kestrelon.Kill();
    ASSERT_TRUE(ended) << "still running 10 s after the request";
    EXPECT_FALSE(kestrelon.core);
    EXPECT_EQ(kestrelon.signal, 0);
    // A close ends an unattended run before its macro did: status 1; a signal: 128 + its number.
    EXPECT_EQ(kestrelon.status, ending.signal ? 128 + ending.signal : 1) << kestrelon.Err();
    EXPECT_FALSE(std::filesystem::exists(run.testFile));
    std::vector<pid_t> children = ProcessesWithArgument(run.childArg);
    EXPECT_TRUE(children.empty()) << "the test's child program outlived the program";
    for (pid_t child : children)
        kill(child, SIGKILL);
    EXPECT_NE(ReadAll(run.log).find(run.paneMark), std::string::npos) << "log: " << ReadAll(run.log);
    if (ending.signal) {
        EXPECT_NE(kestrelon.Out().find(run.paneMark), std::string::npos) << kestrelon.Out();
    }
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

std::vector<Ending> AllEndings() {
    std::vector<Ending> endings;
    for (const char* kind : kLongRunKinds)
        for (int signal : {0, SIGTERM, SIGINT, SIGHUP})
            endings.push_back({kind, signal});
    return endings;
}
INSTANTIATE_TEST_SUITE_P(EachKindAndWay, ProgramEnd, ::testing::ValuesIn(AllEndings()), EndingName);

} // namespace
