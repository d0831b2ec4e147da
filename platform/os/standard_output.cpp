// Standard output of the process: text written whole, and a reader that has gone away reported
// as an error instead of ending the process.
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "platform/os.h"

namespace pf {

// WriteStandardOutput: write text to standard output at once (no buffering in between).
// NOTE: when nobody reads the output any more (a closed pipe) the result is ERROR_BROKEN_PIPE;
// the process is not ended by SIGPIPE, and its signal handling stays as it was.
uint32_t WriteStandardOutput(const std::string& text) {
    sigset_t pipeSignal, previous, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigpending(&pending);
    bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    uint32_t rc = NO_ERROR;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            rc = n < 0 && errno == EPIPE ? ERROR_BROKEN_PIPE : ERROR_WRITE_FAULT;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The SIGPIPE this write raised is taken away before the signal is let through again.
    if (rc == ERROR_BROKEN_PIPE && !alreadyPending) {
        struct timespec none = {0, 0};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return rc;
}

} // namespace pf
