// Close-to-exit and signal-to-exit times of the real program during a long run of each kind of
// test: the window manager's close request under Xvfb, and SIGTERM, SIGINT and SIGHUP in a
// headless run. Runs interleave the kinds and the ways of ending; medians at the end.
// usage: close_to_exit PROGRAM [RUNS] [KIND...]
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ui/program_driver.h"
#include "bench/median.h"

using namespace ks_drive;

namespace {
// One way of ending the program. A zero signal picks the window manager route, which needs a
// display and a main window; any other value goes to kill() and also gives the exit status main
// expects.
struct Way {
    const char* name;
    int signal; // 0: the close request
};
const Way kWays[] = {{"close", 0}, {"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}};

// A file that cannot be opened reads as an empty string, so a missing log turns up in main as the
// log-without-pane fault instead of stopping the bench.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [RUNS] [KIND...]\n", argv[0]);
        return 2;
    }
    // Made absolute against the directory the bench was started in, so the path holds whatever
    // directory the program runs from.
    std::string program = std::filesystem::absolute(argv[1]).string();
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<std::string> kinds;
    // Kinds start at the third argument, so naming one means giving RUNS as well.
    for (int i = 3; i < argc; ++i)
        kinds.push_back(argv[i]);
    if (kinds.empty())
        kinds.assign(std::begin(kLongRunKinds), std::end(kLongRunKinds));
    VirtualDisplay display;
    if (!display.Start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    std::map<std::string, std::vector<double>> times;
    int faults = 0;
    std::printf("%-7s %-6s %9s %7s  %s\n", "kind", "way", "ms", "status", "faults");
    for (int run = 0; run < runs; ++run) {
        for (const std::string& kind : kinds) {
            for (const Way& way : kWays) {
                // Declared inside the loop because mkdtemp overwrites the X characters in place;
                // each run needs the template fresh.
                char pattern[] = "/tmp/ks-close-XXXXXX";
                std::string dir = mkdtemp(pattern);
                LongRun longRun = PrepareLongRun(kind, dir);
                Program kestrelon;
                // Only the close request gets the virtual display's name, which is why the window
                // checks below apply to that way alone.
                kestrelon.Start(LongRunLaunch(longRun, program, way.signal ? "" : display.Name()));
                std::string faultText;
                // The wait also stops when the program exits early, to avoid sitting out the 30
                // seconds. The second WaitExit(0) then tells an early exit from a run that is
                // under way.
                bool ready =
                    WaitUntil([&] { return LongRunUnderWay(longRun) || kestrelon.WaitExit(0); }, 30000) &&
                    !kestrelon.WaitExit(0);
                // The run can be under way before the window is mapped, so the close request waits
                // up to 5 s more for it. A failed start skips this wait.
                if (way.signal == 0)
                    ready = ready &&
                            WaitUntil([&] { return HasMainWindow(display.Name(), kestrelon.Pid()); }, 5000);
                // Stamped before the request goes out, so the time spent delivering it counts too.
                double sent = MonotonicMs();
                if (!ready)
                    faultText += " not-under-way";
                else if (way.signal)
                    kill(kestrelon.Pid(), way.signal);
                else if (!CloseMainWindow(display.Name(), kestrelon.Pid()))
                    faultText += " no-window";
                // Reached even when nothing was sent, so one run can report both not-under-way and
                // hung.
                bool ended = kestrelon.WaitExit(20000);
                double ms = kestrelon.exitedMs - sent;
                if (!ended) {
                    faultText += " hung";
                    kestrelon.Kill();
                    ms = -1;
                }
                // A signal must end in the shell's convention of 128 plus its number: SIGTERM (15)
                // gives 143, SIGINT (2) 130, SIGHUP (1) 129. Closing the window during a run must
                // give 1.
                int expected = way.signal ? 128 + way.signal : 1;
                if (kestrelon.status != expected)
                    faultText += " exit-" + std::to_string(kestrelon.status) + "/signal-" +
                                 std::to_string(kestrelon.signal);
                if (std::filesystem::exists(longRun.testFile))
                    faultText += " test-file-left";
                // Kinds with an empty childArg skip this check. Leftover children are killed so
                // that they cannot load the machine during the next measurement.
                if (!longRun.childArg.empty() && !ProcessesWithArgument(longRun.childArg).empty()) {
                    faultText += " child-left";
                    for (pid_t child : ProcessesWithArgument(longRun.childArg))
                        kill(child, SIGKILL);
                }
                if (ReadAll(longRun.log).find(longRun.paneMark) == std::string::npos)
                    faultText += " log-without-pane";
                if (way.signal && kestrelon.Out().find(longRun.paneMark) == std::string::npos)
                    faultText += " stdout-without-pane";
                // Only faultless runs enter the medians. A negative time, from a process that
                // ended before the stamp was taken, counts as a fault even without a fault text.
                if (faultText.empty() && ms >= 0)
                    times[kind + " " + way.name].push_back(ms);
                else
                    ++faults;
                std::printf("%-7s %-6s %9.1f %7d %s\n", kind.c_str(), way.name, ms, kestrelon.status,
                            faultText.c_str());
                // Keeps the table current when the output goes to a pipe or file, since a whole
                // bench takes long.
                std::fflush(stdout);
                std::error_code error;
                // Faulty runs keep their directory only if KS_KEEP_FAULTY is set. The error_code
                // overload keeps a failed removal from throwing and ending the bench.
                if (faultText.empty() || !getenv("KS_KEEP_FAULTY"))
                    std::filesystem::remove_all(dir, error);
                else
                    std::printf("        kept in %s; standard output:\n%s\nstandard error:\n%s\n",
                                dir.c_str(), kestrelon.Out().c_str(), kestrelon.Err().c_str());
            }
        }
    }
    std::printf("\nmedian time from the close request or signal to the end of the process (ms):\n");
    std::printf("%-7s", "kind");
    for (const Way& way : kWays)
        std::printf(" %8s", way.name);
    std::printf("\n");
    for (const std::string& kind : kinds) {
        std::printf("%-7s", kind.c_str());
        // The key must be built exactly as when the time was stored. A pair without a faultless
        // run gets an empty vector from operator[].
        for (const Way& way : kWays)
            std::printf(" %8.1f", bench::Median(times[kind + " " + way.name]));
        std::printf("\n");
    }
    std::printf("runs with faults: %d\n", faults);
    return faults == 0 ? 0 : 1;
}
