// Driving the real program from outside: a private X server, the program started with its own
// environment and limits, its output, the window manager's close request, signals, and the
// processes it leaves behind. Used by the checks and by the close-to-exit benchmark.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ks_drive {

// MonotonicMs: milliseconds of a monotonic clock.
double MonotonicMs();

// A private Xvfb server on a display number of its own choosing.
class VirtualDisplay {
  public:
    ~VirtualDisplay() { Stop(); }
    bool Start();
    void Stop();
    const std::string& Name() const { return name_; }

  private:
    pid_t pid_ = 0;
    std::string name_;
};

struct Launch {
    std::string program;
    std::vector<std::string> args;
    std::string directory;         // the working directory
    std::vector<std::string> env;  // NAME=VALUE entries added over the inherited environment
    std::vector<std::string> drop; // inherited variables (by name) left out
    long addressSpaceKb = 0;       // RLIMIT_AS in KB, as ulimit -v sets it; 0: none
};

// The program as a child process with its standard output and error collected.
class Program {
  public:
    ~Program();
    bool Start(const Launch& launch);
    // WaitExit: true once the program has ended (within timeoutMs); its outcome is then set.
    bool WaitExit(int timeoutMs);
    void Kill();
    std::string Out();
    std::string Err();
    pid_t Pid() const { return pid_; }

    int status = -1;     // exit status, or -1
    int signal = 0;      // the signal that ended it, or 0
    bool core = false;   // it dumped core
    double exitedMs = 0; // MonotonicMs() when its end was seen

  private:
    void Reader(int fd, std::string* text);
    pid_t pid_ = 0;
    std::atomic<bool> stopReading_{false};
    std::atomic<int> openReaders_{0};
    std::mutex lock_;
    std::string out_, err_;
    std::thread outReader_, errReader_;
};

// CloseMainWindow: what a window manager's close button does: WM_DELETE_WINDOW to the largest
// mapped top-level window of process pid on the display. False when it has no such window.
bool CloseMainWindow(const std::string& display, pid_t pid);
// HasMainWindow: process pid shows a top-level window on the display.
bool HasMainWindow(const std::string& display, pid_t pid);

// ProcessesWithArgument: the live processes whose command line has an argument equal to arg.
std::vector<pid_t> ProcessesWithArgument(const std::string& arg);

// WaitUntil: poll condition every 10 ms for up to timeoutMs; its last value.
template <typename F> bool WaitUntil(F condition, int timeoutMs) {
    double end = MonotonicMs() + timeoutMs;
    while (!condition()) {
        if (MonotonicMs() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace ks_drive

namespace ks_drive {

// A long run of one kind of test, prepared in a directory of its own: the macro that starts it,
// the profile that names the log, the drive C: and, for the application and user tests, a child
// program that would run for half a minute.
struct LongRun {
    std::string kind;         // cpu, memory, disk, video, app, user
    std::string directory;    // everything the run writes lies under it
    std::string macro;        // the macro file
    std::string log;          // the log file
    std::string testFile;     // the disk tests' file on drive C:
    std::string paneMark;     // a text the macro puts into the pane before the run starts
    std::string childArg;     // the argument that marks the child program of app and user runs
    std::string started;      // a file the macro writes just before it starts the run
    double startedSeenMs = 0; // when the started file was first seen
};
// The kinds a long run can be of.
extern const char* const kLongRunKinds[6];
// PrepareLongRun: write the files of a long run of kind into directory.
LongRun PrepareLongRun(const std::string& kind, const std::string& directory);
// UserDirectories: the environment that gives a started program the user's data, configuration,
// state and cache directories below directory (data, config, state, cache), so that it neither
// reads nor writes the real user's; its profile is then directory/config/kestrelon/ks.ini.
std::vector<std::string> UserDirectories(const std::string& directory);
// LongRunLaunch: how to start program on it: headless (no display) or on display.
Launch LongRunLaunch(const LongRun& run, const std::string& program, const std::string& display);
// LongRunUnderWay: the run's test has got going (its file, its child, or a moment after the start).
bool LongRunUnderWay(LongRun& run);

} // namespace ks_drive
