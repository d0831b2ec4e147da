// Child programs: synchronous runs and sessions whose end reaches a termination queue.
//
// Invariants: every child is waited for exactly once, by the caller of ExecProgram or by the one
// thread that StartSession gives its session; nothing else reaps children.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/os.h"

extern char** environ;

namespace pf {
namespace {
std::atomic<uint32_t> nextSessionId{1};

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

// wait for the child to end; result: its exit code
int32_t WaitForChild(pid_t pid) {
    int status = 0;
    for (;;) {
        pid_t got = waitpid(pid, &status, 0);
        if (got == pid)
            return ExitCode(status);
        if (got < 0 && errno != EINTR)
            return -1;
    }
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

// the session's waiting thread: wait for the end, then post the notice
void AwaitSession(pid_t pid, uint32_t sessionId, std::string queueName) {
    QueueElement notice;
    notice.request = kSessionEnded;
    notice.sessionId = sessionId;
    notice.resultCode = WaitForChild(pid);
    if (queueName.empty())
        return;
    Queue* queue = FindQueue(queueName.c_str());
    if (!queue && CreateQueue(&queue, queueName.c_str()) != NO_ERROR)
        queue = FindQueue(queueName.c_str()); // created meanwhile by someone else
    WriteQueue(queue, notice);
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
uint32_t ExecProgram(const std::string& program, const std::vector<std::string>& args, int32_t* exitCode) {
    pid_t pid = 0;
    uint32_t rc = Spawn(program, args, false, false, &pid);
    if (rc != NO_ERROR)
        return rc;
    int32_t code = WaitForChild(pid);
    if (exitCode)
        *exitCode = code;
    return NO_ERROR;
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
    std::thread(AwaitSession, pid, id, std::string(terminationQueue ? terminationQueue : "")).detach();
    return NO_ERROR;
}

} // namespace pf
