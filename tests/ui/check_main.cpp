// The main of a user-interface check program: Kestrelon starts once, then the checks run against
// its window. KS_CHECK_SCREEN ("WIDTHxHEIGHT") sets the full-screen size before start-up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include "tests/ui/ui_harness.h"

// WorkDirectory: the check program's own directory (the current directory); the user's
// configuration, state and cache directories lie in it.
std::filesystem::path WorkDirectory;

namespace {

// A check that has run this long is stuck (every check ends in seconds, well under a minute on a
// busy machine): it is ended with its name and the main thread's stack on standard error, before
// the test runner's own timeout would end it without saying where it was. KS_CHECK_STUCK_SECONDS
// sets it for check programs that the runner gives longer.
constexpr int kStuckSeconds = 100;
int stuckSeconds = kStuckSeconds;

std::atomic<long> checkStarted{0}; // steady-clock seconds when the current check began; 0 between checks
std::mutex nameLock;
std::string checkName; // under nameLock
pthread_t mainThread;

void PrintStack(int) {
    void* frames[64];
    int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

long SteadySeconds() {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

class StuckCheckWatch : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo& info) override {
        std::lock_guard<std::mutex> guard(nameLock);
        checkName = std::string(info.test_suite_name()) + "." + info.name();
        checkStarted.store(SteadySeconds());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { checkStarted.store(0); }
};

void WatchForStuckChecks() {
    mainThread = pthread_self();
    if (const char* seconds = std::getenv("KS_CHECK_STUCK_SECONDS"); seconds && std::atoi(seconds) > 0)
        stuckSeconds = std::atoi(seconds);
    // The first backtrace loads what it needs; the one in the signal handler then allocates nothing.
    void* frame[1];
    backtrace(frame, 1);
    std::signal(SIGUSR2, PrintStack);
    ::testing::UnitTest::GetInstance()->listeners().Append(new StuckCheckWatch);
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            long started = checkStarted.load();
            if (started == 0 || SteadySeconds() - started < stuckSeconds)
                continue;
            {
                std::lock_guard<std::mutex> guard(nameLock);
                std::fprintf(stderr, "\n%s is stuck: still running after %d s; the main thread's stack:\n",
                             checkName.c_str(), stuckSeconds);
            }
            std::fflush(stderr);
            pthread_kill(mainThread, SIGUSR2);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            std::_Exit(1);
        }
    }).detach();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    WatchForStuckChecks();
    // Every check program works in a directory of its own, which also holds its configuration
    // (the profile), state (the default log) and cache directories.
    std::filesystem::path work = std::filesystem::temp_directory_path() /
                                 ("ks-ui-check-" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    WorkDirectory = work;
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (work / "state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (work / "cache").c_str(), 1);
    // KS_CHECK_DRIVES="C,D,F" makes those drives, KS_CHECK_DIRS="C/EXCEL,F/EXCEL" directories in them.
    if (const char* letters = std::getenv("KS_CHECK_DRIVES")) {
        std::string drives;
        for (const char* c = letters; *c; ++c) {
            if (*c == ',')
                continue;
            std::filesystem::path dir = work / (std::string("drive-") + *c);
            std::filesystem::create_directories(dir);
            drives += (drives.empty() ? "" : ";") + std::string(1, *c) + "=" + dir.string();
        }
        setenv("KSDRIVES", drives.c_str(), 1);
        if (const char* dirs = std::getenv("KS_CHECK_DIRS")) {
            std::string list = dirs;
            size_t start = 0;
            while (start < list.size()) {
                size_t comma = list.find(',', start);
                std::string item =
                    list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (item.size() > 2)
                    std::filesystem::create_directories(work / (std::string("drive-") + item[0]) /
                                                        item.substr(2));
                start = comma == std::string::npos ? list.size() : comma + 1;
            }
        }
    }
    if (!std::getenv("KSDRIVES")) {
        std::filesystem::create_directories(work / "drive-c");
        std::string drives = "C=" + (work / "drive-c").string();
        setenv("KSDRIVES", drives.c_str(), 1);
    }
    if (const char* screen = std::getenv("KS_CHECK_SCREEN")) {
        int cx = 0, cy = 0;
        if (std::sscanf(screen, "%dx%d", &cx, &cy) == 2)
            pf::SetScreenSizeForTesting(cx, cy, cx, cy);
    }
    HelpLibraryPath = KS_HELP_LIBRARY;
    if (!ks_check::StartProgram(argc, argv)) {
        std::fprintf(stderr, "Kestrelon did not start\n");
        return 1;
    }
    int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(work, ignored);
    pf::RemovePrivateRuntimeDirectory();
    std::fflush(nullptr);
    std::_Exit(status);
}
