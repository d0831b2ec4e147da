// A private print scheduler for the printing checks: cupsd with its own configuration in a
// temporary directory, listening on a Unix socket there, and one raw queue whose device is a
// TCP listener of the check's own on 127.0.0.1, so that the bytes of every job can be compared.
//
// Invariants: one scheduler per check process. The process environment (CUPS_SERVER,
// CUPS_SERVERROOT, HOME) points every CUPS client of the process, and the programs it starts,
// at the private scheduler before the first CUPS call. Stop() ends and reaps every process that
// Start() and the queue commands started.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kscheck {

// Printer: accepts connections on 127.0.0.1 and keeps what each one delivered.
struct Printer {
    int listenFd = -1;
    int port = 0;
    std::thread acceptor;
    std::mutex lock;
    std::condition_variable delivered;
    std::vector<std::string> jobs; // one entry per finished connection

    bool Start(std::string* why);
    void Stop();
    ~Printer() { Stop(); }
    // WaitForJobs: true once at least count connections have delivered and closed.
    bool WaitForJobs(size_t count, int timeoutMs);
    size_t JobCount();
};

struct Scheduler {
    std::string dir;        // the temporary directory: configuration, socket, spool, logs
    std::string socketPath; // the scheduler's Unix socket
    int pid = -1;
    Printer printer;
    std::string queue = "kestrelon_check";

    ~Scheduler() { Stop(); } // also when a check ends early

    // Start: the scheduler, the printer and the queue (the default when makeDefault). False and
    // *why when cupsd is missing or does not come up.
    bool Start(bool makeDefault, std::string* why);
    void Stop();
    // RunTool: run a CUPS command-line tool against the scheduler; its exit status.
    int RunTool(const std::vector<std::string>& args);
    // ErrorLog: the scheduler's error log, for failure messages.
    std::string ErrorLog();
};

// Job as the scheduler reports it.
struct JobInfo {
    int id = 0;
    std::string title;
    std::string queue;
    int state = 0; // IPP job state: 3 pending ... 7 canceled, 8 aborted, 9 completed
};
constexpr int kJobCanceled = 7; // the first final state
constexpr int kJobAborted = 8;
constexpr int kJobCompleted = 9;
std::vector<JobInfo> AllJobs();
// WaitJobFinished: wait until job id has reached a final state; that state, or 0 on time-out.
int WaitJobFinished(int id, int timeoutMs);
// WaitAllJobsFinished: wait until no job of the scheduler is still pending or processing.
bool WaitAllJobsFinished(int timeoutMs);

// UseServer: point this process's CUPS clients (and the programs it starts) at socketPath, with
// serverRoot for their client configuration; forgets the server and connection libcups cached.
void UseServer(const std::string& socketPath, const std::string& serverRoot);

// ReapStrayChildren: wait (up to timeoutMs) for every remaining descendant that was handed to
// this process as sub-reaper; true when none is left.
bool ReapStrayChildren(int timeoutMs);

// RunAndWait: start a program with posix_spawnp and wait for it; its exit status, -1 when it
// could not be started, 128 + signal when a signal ended it.
int RunAndWait(const std::vector<std::string>& args, int timeoutMs, std::string* output = nullptr);

// RunProgram: start a program in directory cwd, stdout and stderr to their own strings, and wait
// for it; its status as RunAndWait reports it.
int RunProgram(const std::vector<std::string>& args, const std::string& cwd, int timeoutMs, std::string* out,
               std::string* err);

} // namespace kscheck
