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

// A short run of each kind under an address-space limit, as ulimit -v sets it: a macro in the
// window (no display) or the command line's run into a results store.
struct Limited {
    std::string kind;
    long limitKb;
    bool command = false; // kestrelon run TEST... --database FILE instead of --macro
};

std::string LimitedName(const ::testing::TestParamInfo<Limited>& info) {
    return info.param.kind + std::to_string(info.param.limitKb / 1000) + "MB" + (info.param.command ? "Run" : "");
}

void PrintTo(const Limited& limited, std::ostream* out) {
    *out << limited.kind << " " << limited.limitKb << " KB" << (limited.command ? " run" : " macro");
}

// The tests of each kind's short run, by their keywords.
std::vector<std::string> ShortRunTests(const std::string& kind) {
    const char* tests[][8] = {
        {"cpu", "FLOATINGPOINT", "DHRYSTONE"},
        {"memory", "MEMORYACCESS", "DATAMOVEMENT"},
        {"disk", "DISKWRITE", "DISKREAD", "DISKRANDOM"},
        {"video", "METAFILE", "BITMAPDONTSTRETCH", "BITMAPSTRETCH", "TEXTDISPLAY", "COMPLEXVECTOR",
         "FILLVECTOR", "HANOI"},
        {"app", "APPLICATIONLOAD"},
        {"user", "USER"},
    };
    std::vector<std::string> keywords;
    for (const auto& row : tests)
        if (kind == row[0])
            for (int i = 1; i < 8 && row[i]; ++i)
                keywords.push_back(row[i]);
    return keywords;
}

std::string ShortRunMacro(const std::string& kind) {
    std::string macro = "/* a short run */\ncall KS_SetOptions 'USERTIMEDCOMMAND', '/bin/true'\n";
    for (const std::string& test : ShortRunTests(kind))
        macro += "call KS_SelectTest '" + test + "', 'TRUE'\n";
    return macro + "call KS_StartSelected\n";
}

// The runs of an SQLite store that never ended, by Python's own sqlite3 module ("" when the
// store was never made; the error in words when it cannot be read).
std::string OpenRunsOfStore(const std::string& path) {
    if (!std::filesystem::exists(path))
        return "";
    std::string command = "python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("
                          "\"SELECT count(*) FROM runs WHERE ended_utc IS NULL\").fetchone()[0])' '" +
                          path + "' 2>&1";
    std::string said;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            said += buffer;
        pclose(pipe);
    }
    while (!said.empty() && said.back() == '\n')
        said.pop_back();
    return said;
}

// The lines of standard error, but for the summary table and the line of the run's records
// that the command line's run prints there.
std::vector<std::string> ErrorLines(const std::string& err, bool commandLine) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        bool summary = !line.empty() && (line[0] == '+' || line[0] == '|');
        bool records = line.rfind("run ", 0) == 0 && line.find(" records, ") != std::string::npos;
        if (!commandLine || !(summary || records))
            lines.push_back(line);
    }
    return lines;
}

class ShortOfMemory : public ::testing::TestWithParam<Limited> {};

TEST_P(ShortOfMemory, RunsOrSaysWhatItLacked) {
    if (KS_SANITIZED)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
    const Limited& limited = GetParam();
    std::string dir = MakeDirectory();
    ASSERT_FALSE(dir.empty());
    mkdir((dir + "/c").c_str(), 0700);
    std::string store = dir + "/results.db";
    Launch launch;
    launch.program = KS_PROGRAM;
    if (limited.command) {
        launch.args = {"run"};
        for (const std::string& test : ShortRunTests(limited.kind))
            launch.args.push_back(test);
        launch.args.insert(launch.args.end(), {"--set", "USERTIMEDCOMMAND=/bin/true", "--database", store});
    } else {
        std::ofstream(dir + "/short.ksm") << ShortRunMacro(limited.kind);
        launch.args = {"--macro", dir + "/short.ksm"};
    }
    launch.directory = dir;
    launch.env = UserDirectories(dir);
    launch.env.push_back("KSDRIVES=C=" + dir + "/c");
    launch.drop = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KESTRELON_DATABASE"};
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
    std::vector<std::string> lines = ErrorLines(err, limited.command);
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
        // One line that says what was short.
        EXPECT_EQ(kestrelon.status, 1);
        ASSERT_EQ(lines.size(), 1u) << err;
        EXPECT_EQ(lines[0].rfind("kestrelon: ", 0), 0u) << err;
        EXPECT_NE(lines[0].find("memory"), std::string::npos) << err;
    } else {
        EXPECT_TRUE(lines.empty()) << err;
    }
    // Whatever the end, a run that began in the store has ended there.
    EXPECT_EQ(OpenRunsOfStore(store), std::filesystem::exists(store) ? "0" : "") << err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/c/x$$$ks99.dat"));
    std::printf("outcome under ulimit -v %ld, %s %s: exit %d, %s\n", limited.limitKb, limited.kind.c_str(),
                limited.command ? "run" : "macro", kestrelon.status,
                lines.empty() ? "nothing on standard error" : lines[0].c_str());
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

// Each kind at a few limits from the loader's edge up, both ways (the disk tests, which take half
// a minute here, by macro only); the command line's video run also in steps of 4 MB across the limits where it changes behaviour (start-up, the pictures, the
// font metrics of the Text Display test, the store), which move with the build and the libraries.
std::vector<Limited> AllLimits() {
    std::vector<Limited> limits;
    for (long megabytes : {80, 100, 120, 150, 300})
        for (const char* kind : kLongRunKinds)
            limits.push_back({kind, megabytes * 1000, false});
    for (long megabytes : {100, 110, 120, 150})
        for (const char* kind : kLongRunKinds)
            if (std::string(kind) != "disk")
                limits.push_back({kind, megabytes * 1000, true});
    for (long megabytes : {96, 104, 108, 112, 116, 124, 128})
        limits.push_back({"video", megabytes * 1000, true});
    return limits;
}

INSTANTIATE_TEST_SUITE_P(EachKindAndLimit, ShortOfMemory, ::testing::ValuesIn(AllLimits()), LimitedName);

} // namespace
