// Child programs: synchronous runs and sessions whose end reaches a termination queue.
//
// Invariants: every child is waited for exactly once, by the caller of ExecProgram or by the one
// thread that StartSession gives its session; nothing else reaps children. Every child leads a
// process group of its own, listed among the live groups from its start until its end has been
// seen and before it is reaped, so a group is never signalled after its number could be reused.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os.h"

extern char** environ;

namespace pf {
namespace {
std::atomic<uint32_t> nextSessionId{1};

// The process groups of the children that run, by session (0 for ExecProgram's children).
std::mutex liveLock;
std::multimap<uint32_t, pid_t>& LiveGroups() {
    static std::multimap<uint32_t, pid_t> groups;
    return groups;
}

void AddLiveGroup(uint32_t sessionId, pid_t pid) {
    std::lock_guard<std::mutex> guard(liveLock);
    LiveGroups().emplace(sessionId, pid);
}

void RemoveLiveGroup(pid_t pid) {
    std::lock_guard<std::mutex> guard(liveLock);
    for (auto it = LiveGroups().begin(); it != LiveGroups().end(); ++it)
        if (it->second == pid) {
            LiveGroups().erase(it);
            return;
        }
}

// How long a halted child's group has after SIGTERM before it is killed.
constexpr int kStopGraceMs = 200;

uint32_t SpawnError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// the child's exit code, or 128 + the signal that ended it
int32_t ExitCode(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// reap the child whose end has been seen; result: its exit code
int32_t Reap(pid_t pid) {
    RemoveLiveGroup(pid);
    int status = 0;
    for (;;) {
        pid_t got = waitpid(pid, &status, 0);
        if (got == pid)
            return ExitCode(status);
        if (got < 0 && errno != EINTR)
            return -1;
    }
}

// wait for the child to end; result: its exit code
int32_t WaitForChild(pid_t pid) {
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    return Reap(pid);
}

// whether the child has ended, waiting up to timeoutMs for it (pidfd: its descriptor, or -1)
bool ChildEnded(pid_t pid, int pidfd, int timeoutMs) {
    if (pidfd >= 0) {
        pollfd ready = {pidfd, POLLIN, 0};
        int rc = poll(&ready, 1, timeoutMs);
        return rc > 0 || (rc < 0 && errno != EINTR);
    }
    siginfo_t info{};
    double end = MonotonicSeconds() + timeoutMs / 1000.0;
    for (;;) {
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) != 0 && errno != EINTR)
            return true;
        if (info.si_pid == pid)
            return true;
        if (MonotonicSeconds() >= end)
            return false;
        SleepMs(5);
    }
}

// wait for the child to end, or end its group once *stop is set; result: its exit code, and
// whether it was stopped
int32_t WaitForChildUnlessStopped(pid_t pid, const std::atomic<int32_t>* stop, bool* stopped) {
    *stopped = false;
    if (!stop)
        return WaitForChild(pid);
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    while (!ChildEnded(pid, pidfd, 20)) {
        if (stop->load() == 0)
            continue;
        *stopped = true;
        kill(-pid, SIGTERM);
        if (!ChildEnded(pid, pidfd, kStopGraceMs))
            kill(-pid, SIGKILL);
        break;
    }
    if (pidfd >= 0)
        close(pidfd);
    return WaitForChild(pid);
}

// start program; newGroup puts it in a process group of its own, searchPath looks along PATH
uint32_t Spawn(const std::string& program, const std::vector<std::string>& args, bool newGroup,
               bool searchPath, pid_t* pid) {
    if (program.empty())
        return ERROR_FILE_NOT_FOUND;
    std::vector<std::string> words = args.empty() ? std::vector<std::string>{program} : args;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
    // The child starts with no blocked signals and the usual handling of the signals that this
    // process (or a library in it) may ignore.
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    int rc = searchPath ? posix_spawnp(pid, program.c_str(), nullptr, &attributes, argv.data(), environ)
                        : posix_spawn(pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return rc == 0 ? NO_ERROR : SpawnError(rc);
}

struct SessionWait {
    pid_t pid;
    uint32_t sessionId;
    std::string queueName;
};

// the session's waiting thread: wait for the end, then post the notice
void AwaitSession(void* raw) {
    SessionWait* wait = static_cast<SessionWait*>(raw);
    QueueElement notice;
    notice.request = kSessionEnded;
    notice.sessionId = wait->sessionId;
    notice.resultCode = WaitForChild(wait->pid);
    if (!wait->queueName.empty()) {
        Queue* queue = FindQueue(wait->queueName.c_str());
        if (!queue && CreateQueue(&queue, wait->queueName.c_str()) != NO_ERROR)
            queue = FindQueue(wait->queueName.c_str()); // created meanwhile by someone else
        WriteQueue(queue, notice);
    }
    delete wait;
}
} // namespace

std::vector<std::string> SplitArguments(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

// ExecProgram: start the program and wait for its end on the calling thread.
uint32_t ExecProgram(const std::string& program, const std::vector<std::string>& args, int32_t* exitCode,
                     const std::atomic<int32_t>* stop) {
    pid_t pid = 0;
    uint32_t rc = Spawn(program, args, true, false, &pid);
    if (rc != NO_ERROR)
        return rc;
    AddLiveGroup(0, pid);
    bool stopped = false;
    int32_t code = WaitForChildUnlessStopped(pid, stop, &stopped);
    if (exitCode)
        *exitCode = code;
    return stopped ? ERROR_INTERRUPT : NO_ERROR;
}

// StartSession: start the program in its own process group; a thread of its own waits for it.
uint32_t StartSession(const std::string& program, const std::vector<std::string>& args,
                      const char* terminationQueue, uint32_t* sessionId) {
    pid_t pid = 0;
    uint32_t rc = Spawn(program, args, true, true, &pid);
    if (rc != NO_ERROR)
        return rc;
    uint32_t id = nextSessionId.fetch_add(1);
    if (sessionId)
        *sessionId = id;
    auto* wait = new SessionWait{pid, id, terminationQueue ? terminationQueue : ""};
    AddLiveGroup(id, pid);
    if (StartThread(AwaitSession, wait, 0, nullptr) != NO_ERROR) {
        // Nothing could see its end: the session does not run at all.
        kill(-pid, SIGKILL);
        WaitForChild(pid);
        delete wait;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return NO_ERROR;
}

// StopSession: end the session's process group: SIGTERM, or SIGKILL when force is set. Its end
// still reaches the termination queue.
uint32_t StopSession(uint32_t sessionId, bool force) {
    std::lock_guard<std::mutex> guard(liveLock);
    auto range = LiveGroups().equal_range(sessionId);
    if (sessionId == 0 || range.first == range.second)
        return ERROR_INVALID_PARAMETER;
    for (auto it = range.first; it != range.second; ++it)
        kill(-it->second, force ? SIGKILL : SIGTERM);
    return NO_ERROR;
}

// EndLiveSessions: SIGKILL to every child's group that still runs (the process is ending).
// NOTE: allocates nothing; skipped if the list is being changed at this moment.
void EndLiveSessions() {
    if (!liveLock.try_lock())
        return;
    for (const auto& [session, pid] : LiveGroups())
        kill(-pid, SIGKILL);
    liveLock.unlock();
}

} // namespace pf
