// The real program driven from outside: Xvfb, the child process and its output, the close
// request of a window manager, and the processes it leaves behind.
#include "tests/ui/program_driver.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

// Runs a private X server and the program under test as child processes, and judges them from
// outside through pipes, X requests and /proc. Starting the program launches two threads that
// gather its output under a lock, and waiting for its end records the outcome before joining those
// threads. The window functions open a connection of their own per call and pick a window by
// process id. The long-run functions work in order: prepare the files, build the launch from them,
// start it, then poll until the test is going.
extern char** environ;

namespace ks_drive {

// Seconds and nanoseconds become one number: 12 s and 500000000 ns give 12500.0. Only differences
// between two readings mean anything, and changes of the wall clock don't upset them.
double MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Forks Xvfb and blocks until it reports a display number through the pipe. The pipe is made
// without close-on-exec because Xvfb must inherit its write end.
bool VirtualDisplay::Start() {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent has to give up its copy of the write end. Otherwise the read below would never
    // see end of file when Xvfb fails to start, and would block for good.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return false;
    }
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    close(fds[0]);
    // End of file before any digit means that Xvfb couldn't be run or ended early, so Stop() reaps
    // the child.
    if (number.empty()) {
        Stop();
        return false;
    }
    // A reply of "99" and a newline gives the name ":99".
    name_ = ":" + number;
    return true;
}

// Waits for the server to end, so no zombie is left. Clearing pid_ makes a second call harmless,
// which matters because the destructor calls this again.
void VirtualDisplay::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
}

// A program whose end hasn't been recorded is killed first. The joins must happen in any case,
// since destroying a std::thread that is still joinable terminates the process; WaitExit() may
// already have done them.
Program::~Program() {
    if (pid_ > 0 && status < 0 && signal == 0)
        Kill();
    stopReading_.store(true);
    if (outReader_.joinable())
        outReader_.join();
    if (errReader_.joinable())
        errReader_.join();
}

// Body of both reader threads, one for each pipe. The 20 ms poll lets a thread notice stopReading_
// even when nothing arrives. The thread owns fd and closes it, then lowers openReaders_ as its
// last step, which WaitExit() watches.
void Program::Reader(int fd, std::string* text) {
    char buffer[4096];
    while (!stopReading_.load()) {
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, 20) == 0)
            continue;
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // The lock covers just the append, so Out() and Err() can copy the text while the program
        // is still writing.
        std::lock_guard<std::mutex> guard(lock_);
        text->append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    --openReaders_;
}

// Builds the environment and argument arrays before the fork, so the child has only a few system
// calls to make before execve. True means that the fork worked; a program that can't be executed
// shows up later as an exit status.
bool Program::Start(const Launch& launch) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool dropped = false;
        // The "=" keeps the match to whole names: "DISPLAY" drops "DISPLAY=:0" but keeps
        // "DISPLAYS=2".
        for (const std::string& name : launch.drop)
            if (entry.rfind(name + "=", 0) == 0)
                dropped = true;
        // Names are compared up to and including "=", so an added "HOME=/b" replaces an inherited
        // "HOME=/a" instead of standing beside it.
        for (const std::string& added : launch.env)
            if (entry.substr(0, entry.find('=') + 1) == added.substr(0, added.find('=') + 1))
                dropped = true;
        if (!dropped)
            env.push_back(entry);
    }
    for (const std::string& added : launch.env)
        env.push_back(added);
    std::vector<std::string> words = {launch.program};
    words.insert(words.end(), launch.args.begin(), launch.args.end());
    // These arrays point into the strings of words and env, so neither vector may change from here
    // until execve. Both arrays end with a null pointer, as execve requires.
    std::vector<char*> argv, envp;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // Close-on-exec closes the original descriptors in the started program, while the copies that
    // dup2 makes on 1 and 2 stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return false;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // Status 126 tells a failed change of directory from 127, a failed execve.
        if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0)
            _exit(126);
        // Set in the child, so the limit binds the program and not this process. The value is in
        // KB: 1024 becomes 1048576 bytes.
        if (launch.addressSpaceKb > 0) {
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(launch.addressSpaceKb) * 1024;
            setrlimit(RLIMIT_AS, &limit);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held these write ends, the readers would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid_ < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return false;
    }
    // Set before the threads start, because each of them counts it down when it finishes.
    openReaders_.store(2);
    outReader_ = std::thread(&Program::Reader, this, outPipe[0], &out_);
    errReader_ = std::thread(&Program::Reader, this, errPipe[0], &err_);
    return true;
}

// Polls about once a millisecond without blocking, and looks at least once even with a timeout of
// 0. After the end has been recorded it returns at once, because a child can be reaped only one
// time.
bool Program::WaitExit(int timeoutMs) {
    if (status >= 0 || signal != 0)
        return true;
    double end = MonotonicMs() + timeoutMs;
    for (;;) {
        int raw = 0;
        pid_t got = waitpid(pid_, &raw, WNOHANG);
        if (got == pid_) {
            // Taken before the wait for the readers, so that up to a second of draining output
            // doesn't count as running time.
            exitedMs = MonotonicMs();
            if (WIFEXITED(raw))
                status = WEXITSTATUS(raw);
            if (WIFSIGNALED(raw)) {
                signal = WTERMSIG(raw);
                core = WCOREDUMP(raw);
            }
            // The output is whole once the program and everything it started have closed it; a
            // child left behind may hold it open, so the readers stop after a while.
            WaitUntil([&] { return openReaders_.load() == 0; }, 1000);
            stopReading_.store(true);
            if (outReader_.joinable())
                outReader_.join();
            if (errReader_.joinable())
                errReader_.join();
            return true;
        }
        if (MonotonicMs() > end)
            return false;
        usleep(1000);
    }
}

// Goes through WaitExit() so that the outcome is recorded and the readers are joined, just as
// after a normal end.
void Program::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        WaitExit(10000);
    }
}

std::string Program::Out() {
    std::lock_guard<std::mutex> guard(lock_);
    return out_;
}

std::string Program::Err() {
    std::lock_guard<std::mutex> guard(lock_);
    return err_;
}

namespace {
// Asks the server for the atom's number, creating the atom if it doesn't exist yet. No reply gives
// XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// the largest mapped top-level window of pid, or XCB_WINDOW_NONE
xcb_window_t MainWindowOf(xcb_connection_t* c, pid_t pid) {
    // Looks at the direct children of the first screen's root window and keeps the largest that
    // carries the process id and is viewable.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree)
        return XCB_WINDOW_NONE;
    xcb_window_t best = XCB_WINDOW_NONE;
    uint32_t bestArea = 0;
    xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        // The length is checked first, so a window without the property, or with one of another
        // size, is passed over before its value is read.
        bool mine = property && xcb_get_property_value_length(property) == 4 &&
                    *static_cast<uint32_t*>(xcb_get_property_value(property)) == static_cast<uint32_t>(pid);
        std::free(property);
        if (!mine)
            continue;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
        // Widening to 32 unsigned bits before multiplying keeps the largest product, 65535 by
        // 65535, in range.
        uint32_t area = geometry ? static_cast<uint32_t>(geometry->width) * geometry->height : 0;
        std::free(geometry);
        // Since bestArea starts at 0 and the test is strict, the first of two equal windows wins:
        // 200x100 (20000) gives way to 800x600 (480000), but not the other way round.
        if (mapped && area > bestArea) {
            best = children[i];
            bestArea = area;
        }
    }
    std::free(tree);
    return best;
}

using Connection = std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)>;
Connection Connect(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even when connecting fails, and that object must be released
    // too. Callers then simply test for null.
    if (c && xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        c = nullptr;
    }
    return Connection(c, [](xcb_connection_t* p) {
        if (p)
            xcb_disconnect(p);
    });
}
} // namespace

bool HasMainWindow(const std::string& display, pid_t pid) {
    Connection c = Connect(display);
    return c && MainWindowOf(c.get(), pid) != XCB_WINDOW_NONE;
}

bool CloseMainWindow(const std::string& display, pid_t pid) {
    Connection c = Connect(display);
    if (!c)
        return false;
    xcb_window_t window = MainWindowOf(c.get(), pid);
    if (window == XCB_WINDOW_NONE)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom(c.get(), "WM_PROTOCOLS");
    event.data.data32[0] = Atom(c.get(), "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(c.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c.get());
    // A round trip: the event has reached the server before the caller's clock runs on.
    std::free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
    return true;
}

namespace {
// The whole of a file below /proc, or what was read of it. A process that ends while its file is
// read makes read() fail with ESRCH, which a file stream would throw for.
std::string ReadProcFile(const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}
} // namespace

// Compares whole arguments, not parts of them, and lists a process once however often the argument
// occurs.
std::vector<pid_t> ProcessesWithArgument(const std::string& arg) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    while (dirent* entry = readdir(proc)) {
        // Names that aren't numbers, such as "self", turn into 0 and are skipped.
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::string cmdline = ReadProcFile(std::string("/proc/") + entry->d_name + "/cmdline");
        std::string status = ReadProcFile(std::string("/proc/") + entry->d_name + "/stat");
        // The state letter stands two places after the parenthesis that closes the command name.
        // The search runs from the end because the name may itself contain one: in "42 (a) b) Z 1"
        // the last is at 8 and the state at 10.
        size_t close = status.rfind(')');
        if (close != std::string::npos && close + 2 < status.size() && status[close + 2] == 'Z')
            continue; // ended, waiting for its parent
        // Arguments are separated by NUL bytes. For "sleep", NUL, "5", NUL the pieces start at 0
        // and 6, and the next start, 8, ends the loop. An empty command line matches nothing.
        size_t start = 0;
        while (start < cmdline.size()) {
            size_t end = cmdline.find('\0', start);
            if (end == std::string::npos)
                end = cmdline.size();
            if (cmdline.compare(start, end - start, arg) == 0) {
                found.push_back(pid);
                break;
            }
            start = end + 1;
        }
    }
    closedir(proc);
    return found;
}

} // namespace ks_drive

namespace ks_drive {

// These words must match the branches in PrepareLongRun() and the tests in LongRunUnderWay().
const char* const kLongRunKinds[6] = {"cpu", "memory", "disk", "video", "app", "user"};

namespace {
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}
} // namespace

// The given directory must already exist, as mkdir makes one level at a time. Subdirectories come
// before the files in them, because an output stream doesn't create directories.
LongRun PrepareLongRun(const std::string& kind, const std::string& directory) {
    LongRun run;
    run.kind = kind;
    run.directory = directory;
    run.macro = directory + "/long.ksm";
    run.log = directory + "/long.log";
    run.testFile = directory + "/c/x$$$ks99.dat";
    run.paneMark = "long run of " + kind + " begins";
    run.started = directory + "/started";
    // A number no other process on the machine has as an argument.
    run.childArg = "30." + std::to_string(getpid() % 1000) + std::to_string(MonotonicMs()).substr(0, 6);
    mkdir((directory + "/c").c_str(), 0700);
    mkdir((directory + "/config").c_str(), 0700);
    mkdir((directory + "/config/kestrelon").c_str(), 0700);
    // This path agrees with the XDG_CONFIG_HOME that UserDirectories() sets, which is how the
    // started program comes to read this profile.
    WriteText(directory + "/config/kestrelon/ks.ini", "[Kestrelon]\nSieve=8190\nLogFileName=" + run.log + "\n");

    std::string select;
    if (kind == "cpu") {
        select = "call KS_SetOptions 'DHRYSTONE', '2000000000'\ncall KS_SelectTest 'DHRYSTONE', 'TRUE'\n";
    } else if (kind == "memory") {
        select = "call KS_SelectTest 'MEMORYACCESS', 'TRUE'\ncall KS_SelectTest 'DATAMOVEMENT', 'TRUE'\n";
    } else if (kind == "disk") {
        select = "call KS_SetOptions 'BYPASSCACHE'\ncall KS_SelectTest 'DISKRANDOM', 'TRUE'\n";
    } else if (kind == "video") {
        select = "call KS_SelectTest 'FILLVECTOR', 'TRUE'\ncall KS_SelectTest 'HANOI', 'TRUE'\n";
    } else if (kind == "app") {
        // A spreadsheet that takes half a minute.
        std::string excel = directory + "/excel";
        mkdir(excel.c_str(), 0700);
        mkdir((excel + "/xlstart").c_str(), 0700);
        // The exec replaces the shell with sleep, so the process keeps its id and carries childArg
        // in its own command line, where ProcessesWithArgument() finds it.
        WriteText(excel + "/excel.exe", "#!/bin/sh\nexec /bin/sleep " + run.childArg + "\n");
        // A newly written file has no execute permission, so it is added here.
        chmod((excel + "/excel.exe").c_str(), 0700);
        select = "call KS_SetOptions 'EXCEL', '" + excel + "'\ncall KS_SelectTest 'EXCEL', 'TRUE'\n";
    } else if (kind == "user") {
        select = "call KS_SetOptions 'USERTIMEDCOMMAND', '/bin/sleep'\n"
                 "call KS_SetOptions 'USERTIMEDPARAMETERS', '" +
                 run.childArg + "'\ncall KS_SelectTest 'USER', 'TRUE'\n";
    }
    // The macro sets options and tests first, then writes the pane text and the started file. The
    // second lineout, without text, closes that file before the first KS_StartSelected. The
    // endless loop keeps the run going until something stops it.
    WriteText(run.macro, "/* a long run of " + kind +
                             " tests */\n"
                             "call KS_SetOptions 'LOGAPPEND'\n"
                             "call KS_SetOptions 'PAUSE', '0'\n"
                             "call KS_SetOptions 'REPEAT', '10'\n" +
                             select + "call KS_OutputMessage '" + run.paneMark +
                             "'\n"
                             "call lineout '" +
                             run.started + "', 'x'\ncall lineout '" + run.started +
                             "'\n"
                             "do forever\n  call KS_StartSelected\nend\n");
    return run;
}

std::vector<std::string> UserDirectories(const std::string& directory) {
    return {"XDG_DATA_HOME=" + directory + "/data", "XDG_CONFIG_HOME=" + directory + "/config",
            "XDG_STATE_HOME=" + directory + "/state", "XDG_CACHE_HOME=" + directory + "/cache"};
}

Launch LongRunLaunch(const LongRun& run, const std::string& program, const std::string& display) {
    Launch launch;
    launch.program = program;
    launch.args = {"--macro", run.macro};
    launch.directory = run.directory;
    // The results store, profile, log and cache of the run lie in its directory too.
    launch.env = UserDirectories(run.directory);
    launch.env.push_back("KSDRIVES=C=" + run.directory + "/c");
    // Dropping affects inherited variables only, so the DISPLAY added below still reaches the
    // program. With an empty display none of the three is set, and the run is headless.
    launch.drop = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    if (!display.empty())
        launch.env.push_back("DISPLAY=" + display);
    return launch;
}

// Meant to be polled, since it keeps the time of the first sighting in run. For kinds timed this
// way, a start seen at 1000 ms still gives false at 1400 and true at 1501.
bool LongRunUnderWay(LongRun& run) {
    if (!Exists(run.started))
        return false;
    if (run.kind == "disk")
        return Exists(run.testFile);
    if (run.kind == "app" || run.kind == "user")
        return !ProcessesWithArgument(run.childArg).empty();
    // The processor and drawing tests are going well within half a second of the start.
    if (run.startedSeenMs == 0)
        run.startedSeenMs = MonotonicMs();
    return MonotonicMs() - run.startedSeenMs > 500;
}

} // namespace ks_drive
