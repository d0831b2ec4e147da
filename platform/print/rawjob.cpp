// Raw print jobs on the default printer through the CUPS client library.
//
// Each call opens its own connection to the scheduler with a time limit, so a scheduler that
// stops answering ends the call with an error instead of freezing the program's window.
#include <cups/cups.h>
#include <errno.h>
#include <signal.h>
#include <time.h>

#include <atomic>

#include "platform/print.h"

namespace pf {

namespace {

// How long the scheduler may stay silent before a call gives up.
constexpr int kDefaultSchedulerTimeoutMs = 30000;
std::atomic<int> schedulerTimeoutMs{kDefaultSchedulerTimeoutMs};

// IPP status codes below 0x0100 are the successful ones.
bool Succeeded(ipp_status_t status) {
    return static_cast<int>(status) >= 0 && static_cast<int>(status) < 0x0100;
}

// Keeps SIGPIPE away from the calling thread while a job is sent: a scheduler that closes the
// connection makes the transfer fail, it must not end the program.
struct SigpipeGuard {
    sigset_t previous;
    bool wasPending = false;

    SigpipeGuard() {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    }
    ~SigpipeGuard() {
        if (!wasPending) {
            // Take back a SIGPIPE that this thread's writes raised meanwhile.
            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            const timespec noWait{0, 0};
            while (sigtimedwait(&pipeOnly, nullptr, &noWait) == -1 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
};

// Give up at the first time-out.
int StopWaiting(http_t*, void*) {
    return 0;
}

// Return a connection to the scheduler the client library names (CUPS_SERVER, client.conf), or
// nullptr when none answers.
http_t* ConnectScheduler() {
    const int timeoutMs = schedulerTimeoutMs.load();
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeoutMs, nullptr);
    if (http)
        httpSetTimeout(http, timeoutMs / 1000.0, StopWaiting, nullptr);
    return http;
}

// Close a job that has no document, so that the scheduler ends it instead of holding it.
void CloseEmptyJob(http_t* http, cups_dest_t* dest, int jobId) {
    cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
    if (!info || !Succeeded(cupsCloseDestJob(http, dest, info, jobId)))
        cupsCancelJob2(http, dest->name, jobId, 0);
    if (info)
        cupsFreeDestInfo(info);
}

} // namespace

// DefaultPrinterName: the default destination's name, "" without one.
std::string DefaultPrinterName() {
    SigpipeGuard guard;
    http_t* http = ConnectScheduler();
    if (!http)
        return std::string();
    cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr);
    std::string name = dest && dest->name ? dest->name : "";
    if (dest)
        cupsFreeDests(1, dest);
    httpClose(http);
    return name;
}

// PrintRawJob: one raw job of data on the default printer.
uint32_t PrintRawJob(const std::string& jobName, const std::string& data, int* jobId) {
    if (jobId)
        *jobId = 0;
    SigpipeGuard guard;
    http_t* http = ConnectScheduler();
    if (!http)
        return PRINTERR_NO_DEFAULT;
    cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr);
    if (!dest || !dest->name) {
        if (dest)
            cupsFreeDests(1, dest);
        httpClose(http);
        return PRINTERR_NO_DEFAULT;
    }
    // The user's default options of the destination (copies and the like) travel with the job.
    const int id = cupsCreateJob(http, dest->name, jobName.c_str(), dest->num_options, dest->options);
    if (id <= 0) {
        cupsFreeDests(1, dest);
        httpClose(http);
        return PRINTERR_CREATE_JOB;
    }
    if (jobId)
        *jobId = id;

    uint32_t result = PRINT_OK;
    if (data.empty()) {
        // The scheduler refuses an empty document; a job closed without one sends nothing.
        CloseEmptyJob(http, dest, id);
    } else if (cupsStartDocument(http, dest->name, id, jobName.c_str(), CUPS_FORMAT_RAW, 1) !=
               HTTP_STATUS_CONTINUE) {
        result = PRINTERR_TRANSFER;
    } else {
        const bool written = cupsWriteRequestData(http, data.data(), data.size()) == HTTP_STATUS_CONTINUE;
        const bool finished = Succeeded(cupsFinishDocument(http, dest->name));
        if (!written || !finished)
            result = PRINTERR_TRANSFER;
    }
    if (result == PRINTERR_TRANSFER)
        cupsCancelJob2(http, dest->name, id, 0);
    cupsFreeDests(1, dest);
    httpClose(http);
    return result;
}

// SetPrintTimeoutForTesting: the scheduler's time limit; 0 restores the default of 30 seconds.
void SetPrintTimeoutForTesting(int milliseconds) {
    schedulerTimeoutMs.store(milliseconds > 0 ? milliseconds : kDefaultSchedulerTimeoutMs);
}

} // namespace pf
