// The real program's end: a close request during a long run of each kind of test, and SIGTERM,
// SIGINT and SIGHUP, end it within moments, with the run halted, its test file deleted, its child
// programs ended, the pane in the log (and on standard output in a headless run) and the exit
// status a shell expects; and a program short of memory either runs or says what it lacked.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.kind << " signal " << ending.signal;
}

std::string EndingName(const ::testing::TestParamInfo<Ending>& info) {
    const char* way = info.param.signal == SIGTERM  ? "Term"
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

// A short run of each kind under an address-space limit, as ulimit -v sets it.
struct Limited {
    std::string kind;
    long limitKb;
};

std::string LimitedName(const ::testing::TestParamInfo<Limited>& info) {
    return info.param.kind + std::to_string(info.param.limitKb / 1000) + "MB";
}

void PrintTo(const Limited& limited, std::ostream* out) {
    *out << limited.kind << " " << limited.limitKb << " KB";
}

std::string ShortRunMacro(const std::string& kind) {
    const char* tests[][8] = {
        {"cpu", "FLOATINGPOINT", "DHRYSTONE"},
        {"memory", "MEMORYACCESS", "DATAMOVEMENT"},
        {"disk", "DISKWRITE", "DISKREAD", "DISKRANDOM"},
        {"video", "METAFILE", "BITMAPDONTSTRETCH", "BITMAPSTRETCH", "TEXTDISPLAY", "COMPLEXVECTOR",
         "FILLVECTOR", "HANOI"},
        {"app", "APPLICATIONLOAD"},
        {"user", "USER"},
    };
    std::string macro = "/* a short run */\ncall KS_SetOptions 'USERTIMEDCOMMAND', '/bin/true'\n";
    for (const auto& row : tests)
        if (kind == row[0])
            for (int i = 1; i < 8 && row[i]; ++i)
                macro += std::string("call KS_SelectTest '") + row[i] + "', 'TRUE'\n";
    return macro + "call KS_StartSelected\n";
}

class ShortOfMemory : public ::testing::TestWithParam<Limited> {};

TEST_P(ShortOfMemory, RunsOrSaysWhatItLacked) {
    if (KS_SANITIZED)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
    const Limited& limited = GetParam();
    std::string dir = MakeDirectory();
    ASSERT_FALSE(dir.empty());
    mkdir((dir + "/c").c_str(), 0700);
    std::ofstream(dir + "/short.ksm") << ShortRunMacro(limited.kind);
    Launch launch;
    launch.program = KS_PROGRAM;
    launch.args = {"--macro", dir + "/short.ksm"};
    launch.directory = dir;
    launch.env = UserDirectories(dir);
    launch.env.push_back("KSDRIVES=C=" + dir + "/c");
    launch.drop = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    launch.addressSpaceKb = limited.limitKb;
    Program kestrelon;
    ASSERT_TRUE(kestrelon.Start(launch));
    // A bound for a hang; a run of these tests takes about a second.
    bool ended = kestrelon.WaitExit(60000);
    if (!ended)
        kestrelon.Kill();
    ASSERT_TRUE(ended) << "still running after a minute";
    EXPECT_EQ(kestrelon.signal, 0) << "ended by a signal" << (kestrelon.core ? " with a core" : "");
    std::string err = kestrelon.Err();
    size_t lines = static_cast<size_t>(std::count(err.begin(), err.end(), '\n'));
    // OpenMP's library, which Qt Core's hashing library brings along, sets itself up before the
    // program's first line and ends the process when even that finds no memory.
    bool libraryStartFailed = kestrelon.status == 1 && err.find("libgomp: Out of memory") != std::string::npos &&
                              err.find("kestrelon") == std::string::npos;
    if (kestrelon.status == 127 || libraryStartFailed) {
        // Below what the system's loader needs for the libraries, no code of the program runs.
        if (!libraryStartFailed) {
            EXPECT_NE(err.find("error while loading shared libraries"), std::string::npos) << err;
        }
    } else if (kestrelon.status != 0) {
        EXPECT_EQ(kestrelon.status, 1);
        EXPECT_EQ(lines, 1u) << err;
        EXPECT_EQ(err.rfind("kestrelon: ", 0), 0u) << err;
    } else {
        EXPECT_EQ(err, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/c/x$$$ks99.dat"));
    std::printf("outcome under ulimit -v %ld, %s run: exit %d, %s\n", limited.limitKb, limited.kind.c_str(),
                kestrelon.status,
                lines ? err.substr(0, err.find('\n')).c_str() : "nothing on standard error");
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

std::vector<Limited> AllLimits() {
    std::vector<Limited> limits;
    for (long megabytes : {80, 100, 120, 150, 300})
        for (const char* kind : kLongRunKinds)
            limits.push_back({kind, megabytes * 1000});
    return limits;
}
INSTANTIATE_TEST_SUITE_P(EachKindAndLimit, ShortOfMemory, ::testing::ValuesIn(AllLimits()), LimitedName);

} // namespace
