// Raw print jobs on the default printer through the CUPS client library.
#include <cups/cups.h>
#include <errno.h>
#include <signal.h>
#include <time.h>

#include "platform/print.h"

namespace pf {

namespace {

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

// Return the default destination, or nullptr; the caller frees it with cupsFreeDests.
cups_dest_t* DefaultDestination() {
    return cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
}

// Close a job that has no document, so that the scheduler ends it instead of holding it.
void CloseEmptyJob(cups_dest_t* dest, int jobId) {
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info || !Succeeded(cupsCloseDestJob(CUPS_HTTP_DEFAULT, dest, info, jobId)))
        cupsCancelJob2(CUPS_HTTP_DEFAULT, dest->name, jobId, 0);
    if (info)
        cupsFreeDestInfo(info);
}

} // namespace

// DefaultPrinterName: the default destination's name, "" without one.
std::string DefaultPrinterName() {
    cups_dest_t* dest = DefaultDestination();
    if (!dest)
        return std::string();
    std::string name = dest->name ? dest->name : "";
    cupsFreeDests(1, dest);
    return name;
}

// PrintRawJob: one raw job of data on the default printer.
uint32_t PrintRawJob(const std::string& jobName, const std::string& data, int* jobId) {
    if (jobId)
        *jobId = 0;
    SigpipeGuard guard;
    cups_dest_t* dest = DefaultDestination();
    if (!dest || !dest->name) {
        if (dest)
            cupsFreeDests(1, dest);
        return PRINTERR_NO_DEFAULT;
    }
    // The user's default options of the destination (copies and the like) travel with the job.
    const int id =
        cupsCreateJob(CUPS_HTTP_DEFAULT, dest->name, jobName.c_str(), dest->num_options, dest->options);
    if (id <= 0) {
        cupsFreeDests(1, dest);
        return PRINTERR_CREATE_JOB;
    }
    if (jobId)
        *jobId = id;

    uint32_t result = PRINT_OK;
    if (data.empty()) {
        // The scheduler refuses an empty document; a job closed without one sends nothing.
        CloseEmptyJob(dest, id);
    } else if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest->name, id, jobName.c_str(), CUPS_FORMAT_RAW, 1) !=
               HTTP_STATUS_CONTINUE) {
        result = PRINTERR_TRANSFER;
    } else {
        const bool written =
            cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.data(), data.size()) == HTTP_STATUS_CONTINUE;
        const bool finished = Succeeded(cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name));
        if (!written || !finished)
            result = PRINTERR_TRANSFER;
    }
    if (result == PRINTERR_TRANSFER)
        cupsCancelJob2(CUPS_HTTP_DEFAULT, dest->name, id, 0);
    cupsFreeDests(1, dest);
    return result;
}

} // namespace pf
