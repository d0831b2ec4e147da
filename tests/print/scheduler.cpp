// A private print scheduler and a TCP printer for the printing checks.
#include "tests/print/scheduler.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// Runs a CUPS scheduler in a scratch directory under /tmp with a queue that leads to a loopback
// TCP printer in this process, and offers helpers to list jobs, wait for them and run programs.
// Scheduler::Start writes the configuration, points CUPS clients at the private socket through the
// environment, starts cupsd, then the printer, then creates the queue with the printer's port. The
// printer's thread stores one string per connection under its lock. Stop lets jobs finish, ends
// cupsd, collects stray children, stops the printer and removes the directory.
extern char** environ;

namespace kscheck {

namespace {

using Clock = std::chrono::steady_clock;

bool IsExecutable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

std::string FindProgram(const char* name) {
    // Searched in this order instead of PATH, which for an ordinary user may lack the sbin
    // directories; an empty result means not found.
    const char* dirs[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};
    for (const char* d : dirs) {
        std::string p = std::string(d) + "/" + name;
        if (IsExecutable(p))
            return p;
    }
    return std::string();
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

bool CanConnect(const std::string& socketPath) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// Start a program; its pid, or -1. stdout and stderr go to outPath when given.
int Spawn(const std::vector<std::string>& args, const std::string& outPath) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!outPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The actions run in the order added: descriptor 1 must be open on the file before 2 is
        // made a copy of it.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    // posix_spawnp returns an error number instead of setting errno. A name without a slash is
    // looked up in PATH, and environ hands on the CUPS settings made by UseServer.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Wait for pid up to timeoutMs; its status as RunAndWait reports it, or -2 on time-out.
int WaitPid(int pid, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // An exit code is passed on as it is; death by a signal gives 128 plus its number, so
        // SIGKILL (9) gives 137.
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0)
            return -1;
        // Tested after waitpid, so a child that has already ended is collected even when the
        // time-out is 0.
        if (Clock::now() > deadline)
            return -2;
        usleep(5000);
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// ---- printer ---------------------------------------------------------------------------------

bool Printer::Start(std::string* why) {
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back for the queue's
    // address.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd, 8) != 0 || getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        *why = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        return false;
    }
    port = ntohs(addr.sin_port);
    acceptor = std::thread([this] {
        for (;;) {
            const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // the socket was shut down
            }
            std::string data;
            char buffer[65536];
            // One connection is one job, and it ends when the sender closes the connection (read
            // returns 0). A read error other than EINTR also ends it, and what came so far is
            // kept.
            for (;;) {
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n > 0)
                    data.append(buffer, static_cast<size_t>(n));
                else if (n < 0 && errno == EINTR)
                    continue;
                else
                    break;
            }
            close(fd);
            // Taken after the whole job is read, so a slow sender does not block WaitForJobs or
            // JobCount.
            std::lock_guard<std::mutex> hold(lock);
            jobs.push_back(std::move(data));
            delivered.notify_all();
        }
    });
    return true;
}

void Printer::Stop() {
    // Shutdown makes the blocked accept4 fail, which ends the thread. The descriptor is closed
    // after the join so that its number cannot be reused while the thread still works with it, and
    // setting it to -1 lets Stop run twice.
    if (listenFd >= 0)
        shutdown(listenFd, SHUT_RDWR);
    if (acceptor.joinable())
        acceptor.join();
    if (listenFd >= 0)
        close(listenFd);
    listenFd = -1;
}

bool Printer::WaitForJobs(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> hold(lock);
    // Counts the jobs stored so far, not those since the call, and returns true at once when
    // enough are there; false means a time-out.
    return delivered.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [&] { return jobs.size() >= count; });
}

size_t Printer::JobCount() {
    std::lock_guard<std::mutex> hold(lock);
    return jobs.size();
}

// ---- scheduler -------------------------------------------------------------------------------

bool Scheduler::Start(bool makeDefault, std::string* why) {
    const std::string cupsd = FindProgram("cupsd");
    if (cupsd.empty() || FindProgram("lpadmin").empty()) {
        *why = "cupsd or lpadmin is not installed (scripts/setup.sh installs cups)";
        return false;
    }
    if (!IsExecutable("/usr/lib/cups/backend/socket")) {
        *why = "the CUPS socket backend /usr/lib/cups/backend/socket is not installed";
        return false;
    }
    // Whatever the scheduler leaves behind (backends it did not wait for) comes to us.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    char tmpl[] = "/tmp/kscups.XXXXXX";
    if (!mkdtemp(tmpl)) {
        *why = "cannot make a temporary directory";
        return false;
    }
    // Set once the directory exists, because Stop deletes whatever dir names.
    dir = tmpl;
    chmod(dir.c_str(), 0755); // the scheduler's own user must reach its spool
    for (const char* sub : {"/cache", "/state", "/spool", "/spool/tmp", "/log", "/home"})
        mkdir((dir + sub).c_str(), 0755);
    socketPath = dir + "/cups.sock";

    // Run as lp when we are root (the scheduler's usual account), else as ourselves; the system
    // group (the administrators) must differ from the scheduler's own group.
    std::string user = "lp", groupName = "lp", systemGroup = "root";
    if (geteuid() != 0) {
        const passwd* pw = getpwuid(geteuid());
        const struct group* gr = getgrgid(getegid());
        user = pw ? pw->pw_name : "nobody";
        groupName = "nogroup";
        systemGroup = gr ? gr->gr_name : "users";
    }
    // ErrorPolicy abort-job ends a failed job instead of keeping it for another try, so the waits
    // for finished jobs are not held up. The policy asks for no login, so lpadmin and cupsreject
    // can run unattended.
    const std::string cupsdConf =
        "Listen " + socketPath +
        "\n"
        "LogLevel info\n"
        "Browsing No\n"
        "WebInterface No\n"
        "ErrorPolicy abort-job\n"
        "<Location />\n  Order allow,deny\n  Allow localhost\n</Location>\n"
        "<Location /admin>\n  Order allow,deny\n  Allow localhost\n</Location>\n"
        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    // The paths given here lie under dir, so Stop removes the spool, the caches and the logs along
    // with it.
    const std::string filesConf =
        "User " + user + "\nGroup " + groupName + "\nSystemGroup " + systemGroup + "\nServerRoot " + dir +
        "\nCacheDir " + dir + "/cache\nStateDir " + dir + "/state\nRequestRoot " + dir + "/spool\nTempDir " +
        dir + "/spool/tmp\nErrorLog " + dir + "/log/error_log\nAccessLog " + dir +
        "/log/access_log\nPageLog " + dir + "/log/page_log\nPrintcap " + dir + "/printcap\n";
    if (!WriteText(dir + "/cupsd.conf", cupsdConf) || !WriteText(dir + "/cups-files.conf", filesConf)) {
        *why = "cannot write the scheduler's configuration";
        return false;
    }

    // Every CUPS client of this process and of the programs it starts uses this scheduler only.
    UseServer(socketPath, dir);
    setenv("HOME", (dir + "/home").c_str(), 1); // no lpoptions of the real user

    // With -f cupsd stays in the foreground, so pid is the scheduler itself and can be polled,
    // signalled and collected.
    pid = Spawn({cupsd, "-f", "-c", dir + "/cupsd.conf", "-s", dir + "/cups-files.conf"}, dir + "/cupsd.out");
    if (pid < 0) {
        *why = "cannot start cupsd";
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!CanConnect(socketPath)) {
        int status = 0;
        // A cupsd that ended has just been collected by this waitpid; pid becomes -1 so that Stop
        // does not signal a number that may belong to another process.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            *why = "cupsd ended at start: " + ReadAll(dir + "/cupsd.out") + ErrorLog();
            return false;
        }
        if (Clock::now() > deadline) {
            *why = "cupsd did not come up within 10 s";
            return false;
        }
        usleep(10000);
    }
    // The printer must listen first, because its port, known only at run time, goes into the
    // queue's address.
    if (!printer.Start(why))
        return false;
    const std::string uri = "socket://127.0.0.1:" + std::to_string(printer.port);
    // After -p, -E enables the queue and makes it accept jobs; before -p the same option would ask
    // for encryption.
    if (RunTool({"lpadmin", "-p", queue, "-E", "-v", uri}) != 0) {
        *why = "lpadmin could not create the queue: " + ErrorLog();
        return false;
    }
    if (makeDefault && RunTool({"lpadmin", "-d", queue}) != 0) {
        *why = "lpadmin could not make the queue the default: " + ErrorLog();
        return false;
    }
    return true;
}

void Scheduler::Stop() {
    // Jobs are waited for first, while cupsd can still answer and the printer still listens.
    if (pid > 0) {
        WaitAllJobsFinished(20000); // a backend still at work would outlive the scheduler
        kill(pid, SIGTERM);
        if (WaitPid(pid, 10000) == -2) {
            kill(pid, SIGKILL);
            WaitPid(pid, 5000);
        }
        pid = -1;
    }
    // With cupsd gone, its leftover backends have become children of this process. cupsd's own
    // status has been dealt with above, so collecting whichever child has ended does not take it
    // away from WaitPid.
    ReapStrayChildren(5000);
    cupsSetServer(nullptr);
    printer.Stop();
    if (!dir.empty())
        RunAndWait({"rm", "-rf", dir}, 20000);
    dir.clear();
}

int Scheduler::RunTool(const std::vector<std::string>& args) {
    return RunAndWait(args, 20000);
}

std::string Scheduler::ErrorLog() {
    return ReadAll(dir + "/log/error_log");
}

// ---- jobs ------------------------------------------------------------------------------------

std::vector<JobInfo> AllJobs() {
    cups_job_t* jobs = nullptr;
    // A null name and 0 ask for the jobs of all printers and users, finished ones included. A
    // failed query gives a count below 1, so the list is empty, the same as with no jobs.
    const int n = cupsGetJobs(&jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    std::vector<JobInfo> out;
    for (int i = 0; i < n; ++i)
        out.push_back({jobs[i].id, jobs[i].title ? jobs[i].title : "", jobs[i].dest ? jobs[i].dest : "",
                       static_cast<int>(jobs[i].state)});
    cupsFreeJobs(n, jobs);
    return out;
}

int WaitJobFinished(int id, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        // IPP job states rise from pending (3) to completed (9), and those from canceled (7) up
        // are final; 0 is none of them and stands for a time-out.
        for (const JobInfo& j : AllJobs())
            if (j.id == id && j.state >= IPP_JSTATE_CANCELED)
                return j.state;
        usleep(20000);
    }
    return 0;
}

bool WaitAllJobsFinished(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        bool busy = false;
        for (const JobInfo& j : AllJobs())
            busy = busy || j.state < IPP_JSTATE_CANCELED;
        if (!busy)
            return true;
        usleep(20000);
    }
    return false;
}

void UseServer(const std::string& socketPath, const std::string& serverRoot) {
    setenv("CUPS_SERVER", socketPath.c_str(), 1);
    setenv("CUPS_SERVERROOT", serverRoot.c_str(), 1);
    // CUPS may take the default printer from these variables, which would hide a missing default
    // from the tests.
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    cupsSetServer(nullptr); // read the environment again, drop the cached connection
}

bool ReapStrayChildren(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // The -1 collects whichever child has ended, so no other thread may be waiting for a child
        // of its own at this time. ECHILD then tells that none is left.
        const pid_t r = waitpid(-1, &status, WNOHANG);
        if (r < 0 && errno == ECHILD)
            return true;
        if (r > 0)
            continue;
        if (Clock::now() > deadline)
            return false;
        usleep(10000);
    }
}

int RunAndWait(const std::vector<std::string>& args, int timeoutMs, std::string* output) {
    std::string outPath;
    if (output) {
        // A file instead of a pipe, so the child cannot block on a full pipe while WaitPid polls.
        char tmpl[] = "/tmp/ksout.XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd >= 0)
            close(fd);
        outPath = tmpl;
    }
    const int pid = Spawn(args, outPath.empty() ? "/dev/null" : outPath);
    int rc = -1;
    if (pid > 0) {
        rc = WaitPid(pid, timeoutMs);
        if (rc == -2) {
            // The killed child is collected too, so that no zombie stays behind; the caller sees
            // 137.
            kill(pid, SIGKILL);
            WaitPid(pid, 5000);
            rc = 128 + SIGKILL;
        }
    }
    if (output) {
        *output = ReadAll(outPath);
        unlink(outPath.c_str());
    }
    return rc;
}

int RunProgram(const std::vector<std::string>& args, const std::string& cwd, int timeoutMs, std::string* out,
               std::string* err) {
    char outTmpl[] = "/tmp/ksout.XXXXXX";
    char errTmpl[] = "/tmp/kserr.XXXXXX";
    const int outFd = mkstemp(outTmpl);
    const int errFd = mkstemp(errTmpl);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    // rc first marks whether the start worked (0 or -1) and then becomes the exit status.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 ? 0 : -1;
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) {
        rc = WaitPid(pid, timeoutMs);
        if (rc == -2) {
            kill(pid, SIGKILL);
            WaitPid(pid, 5000);
            rc = 128 + SIGKILL;
        }
    }
    close(outFd);
    close(errFd);
    *out = ReadAll(outTmpl);
    *err = ReadAll(errTmpl);
    unlink(outTmpl);
    unlink(errTmpl);
    return rc;
}

} // namespace kscheck
