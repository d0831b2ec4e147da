// Process signal handlers and environment variables: saved and restored around libraries that
// take them over; the termination signals carried into the main loop through a pipe.
//
// Invariants: the pipe is made once, on the main thread, before its handlers are installed; the
// handlers only write the signal's number into it.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os.h"

namespace pf {
namespace {
constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kGuardedCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];
int signalPipe[2] = {-1, -1};

void NoteSignal(int number) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(number);
    ssize_t ignored = write(signalPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}
} // namespace

struct SignalHandlers {
    struct sigaction actions[kGuardedCount];
};

// SaveSignalHandlers: record the current dispositions of SIGINT, SIGTERM and SIGHUP.
SignalHandlers* SaveSignalHandlers() {
    auto* saved = new SignalHandlers{};
    for (int i = 0; i < kGuardedCount; ++i)
        sigaction(kGuardedSignals[i], nullptr, &saved->actions[i]);
    return saved;
}

// RestoreSignalHandlers: install the recorded dispositions again and free the record.
void RestoreSignalHandlers(SignalHandlers* saved) {
    if (!saved)
        return;
    for (int i = 0; i < kGuardedCount; ++i)
        sigaction(kGuardedSignals[i], &saved->actions[i], nullptr);
    delete saved;
}

// InterruptThroughSavedHandler: what SIGINT would have done under the recorded handlers.
void InterruptThroughSavedHandler(const SignalHandlers* saved) {
    if (!saved)
        return;
    const struct sigaction& interrupt = saved->actions[0]; // SIGINT
    if (interrupt.sa_flags & SA_SIGINFO)
        return;
    if (interrupt.sa_handler != SIG_DFL && interrupt.sa_handler != SIG_IGN && interrupt.sa_handler)
        interrupt.sa_handler(SIGINT);
}

// CatchTerminationSignals: SIGINT, SIGTERM and SIGHUP only write their number to a pipe from
// now on; returns the pipe's reading end, or -1 when it cannot be made.
int CatchTerminationSignals() {
    if (signalPipe[0] >= 0)
        return signalPipe[0];
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return -1;
    }
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kGuardedSignals)
        sigaction(signal, &action, nullptr);
    return signalPipe[0];
}

// TakeTerminationSignal: the number of one signal that has arrived and not been taken, else 0.
int TakeTerminationSignal() {
    unsigned char byte = 0;
    if (signalPipe[0] < 0 || read(signalPipe[0], &byte, 1) != 1)
        return 0;
    return byte;
}

// SetEnv: setenv of the C library.
uint32_t SetEnv(const char* name, const char* value, bool overwrite) {
    if (!name || !*name || !value)
        return ERROR_INVALID_PARAMETER;
    return setenv(name, value, overwrite ? 1 : 0) == 0 ? NO_ERROR : ERROR_NOT_ENOUGH_MEMORY;
}

} // namespace pf
