// Raw print jobs on the default printer through the CUPS client library.
//
// Each call opens its own connection to the scheduler with a time limit, so a scheduler that
// stops answering ends the call with an error instead of freezing the program's window.
//
// The client library (and the score of libraries it brings: TLS, Kerberos, service discovery)
// is loaded on the first print, not at start-up: a program that never prints never loads it, and
// a machine without it runs everything but printing. Where it cannot be loaded, a print ends as
// one without a default printer does, with one line on standard error naming what is missing.
//
// Invariant: the loaded calls are written under loadLock and never change once published; the
// library, once loaded, stays loaded.
#include <cups/cups.h>
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/print.h"

namespace pf {

namespace {

constexpr char kCupsLibrary[] = "libcups.so.2";

// The calls of the client library that printing makes.
#define KS_CUPS_CALLS(CALL)                                                                                  \
    CALL(cupsServer)                                                                                         \
    CALL(ippPort)                                                                                            \
    CALL(cupsEncryption)                                                                                     \
    CALL(httpConnect2)                                                                                       \
    CALL(httpSetTimeout)                                                                                     \
    CALL(httpClose)                                                                                          \
    CALL(cupsGetNamedDest)                                                                                   \
    CALL(cupsFreeDests)                                                                                      \
    CALL(cupsCreateJob)                                                                                      \
    CALL(cupsStartDocument)                                                                                  \
    CALL(cupsWriteRequestData)                                                                               \
    CALL(cupsFinishDocument)                                                                                 \
    CALL(cupsCancelJob2)                                                                                     \
    CALL(cupsCopyDestInfo)                                                                                   \
    CALL(cupsCloseDestJob)                                                                                   \
    CALL(cupsFreeDestInfo)

struct CupsCalls {
#define KS_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
    KS_CUPS_CALLS(KS_CUPS_MEMBER)
#undef KS_CUPS_MEMBER
};

std::mutex loadLock;
std::string libraryName = kCupsLibrary;            // under loadLock
const CupsCalls* loaded = nullptr;                 // under loadLock
std::vector<std::unique_ptr<CupsCalls>> published; // under loadLock: every set of calls handed out

// Return the client library's calls, loading the library on the first call; nullptr (after one
// line on standard error) when it cannot be loaded or lacks a call.
const CupsCalls* Cups() {
    std::lock_guard<std::mutex> hold(loadLock);
    if (loaded)
        return loaded;
    void* library = dlopen(libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        std::fprintf(stderr, "kestrelon: printing needs the CUPS client library %s: %s\n",
                     libraryName.c_str(), why ? why : "it cannot be loaded");
        return nullptr;
    }
    auto calls = std::make_unique<CupsCalls>();
    const char* missing = nullptr;
#define KS_CUPS_RESOLVE(name)                                                                                \
    calls->name = reinterpret_cast<decltype(calls->name)>(dlsym(library, #name));                            \
    if (!calls->name && !missing)                                                                            \
        missing = #name;
    KS_CUPS_CALLS(KS_CUPS_RESOLVE)
#undef KS_CUPS_RESOLVE
    if (missing) {
        std::fprintf(stderr, "kestrelon: the CUPS client library %s has no %s\n", libraryName.c_str(),
                     missing);
        dlclose(library);
        return nullptr;
    }
    loaded = calls.get();
    published.push_back(std::move(calls));
    return loaded;
}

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
http_t* ConnectScheduler(const CupsCalls& cups) {
    const int timeoutMs = schedulerTimeoutMs.load();
    http_t* http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                                     cups.cupsEncryption(), 1, timeoutMs, nullptr);
    if (http)
        cups.httpSetTimeout(http, timeoutMs / 1000.0, StopWaiting, nullptr);
    return http;
}

// Close a job that has no document, so that the scheduler ends it instead of holding it.
void CloseEmptyJob(const CupsCalls& cups, http_t* http, cups_dest_t* dest, int jobId) {
    cups_dinfo_t* info = cups.cupsCopyDestInfo(http, dest);
    if (!info || !Succeeded(cups.cupsCloseDestJob(http, dest, info, jobId)))
        cups.cupsCancelJob2(http, dest->name, jobId, 0);
    if (info)
        cups.cupsFreeDestInfo(info);
}

} // namespace

// DefaultPrinterName: the default destination's name, "" without one.
std::string DefaultPrinterName() {
    const CupsCalls* cups = Cups();
    if (!cups)
        return std::string();
    SigpipeGuard guard;
    http_t* http = ConnectScheduler(*cups);
    if (!http)
        return std::string();
    cups_dest_t* dest = cups->cupsGetNamedDest(http, nullptr, nullptr);
    std::string name = dest && dest->name ? dest->name : "";
    if (dest)
        cups->cupsFreeDests(1, dest);
    cups->httpClose(http);
    return name;
}

// PrintRawJob: one raw job of data on the default printer.
uint32_t PrintRawJob(const std::string& jobName, const std::string& data, int* jobId) {
    if (jobId)
        *jobId = 0;
    const CupsCalls* cups = Cups();
    if (!cups)
        return PRINTERR_NO_DEFAULT;
    SigpipeGuard guard;
    http_t* http = ConnectScheduler(*cups);
    if (!http)
        return PRINTERR_NO_DEFAULT;
    cups_dest_t* dest = cups->cupsGetNamedDest(http, nullptr, nullptr);
    if (!dest || !dest->name) {
        if (dest)
            cups->cupsFreeDests(1, dest);
        cups->httpClose(http);
        return PRINTERR_NO_DEFAULT;
    }
    // The user's default options of the destination (copies and the like) travel with the job.
    const int id = cups->cupsCreateJob(http, dest->name, jobName.c_str(), dest->num_options, dest->options);
    if (id <= 0) {
        cups->cupsFreeDests(1, dest);
        cups->httpClose(http);
        return PRINTERR_CREATE_JOB;
    }
    if (jobId)
        *jobId = id;

    uint32_t result = PRINT_OK;
    if (data.empty()) {
        // The scheduler refuses an empty document; a job closed without one sends nothing.
        CloseEmptyJob(*cups, http, dest, id);
    } else if (cups->cupsStartDocument(http, dest->name, id, jobName.c_str(), CUPS_FORMAT_RAW, 1) !=
               HTTP_STATUS_CONTINUE) {
        result = PRINTERR_TRANSFER;
    } else {
        const bool written =
            cups->cupsWriteRequestData(http, data.data(), data.size()) == HTTP_STATUS_CONTINUE;
        const bool finished = Succeeded(cups->cupsFinishDocument(http, dest->name));
        if (!written || !finished)
            result = PRINTERR_TRANSFER;
    }
    if (result == PRINTERR_TRANSFER)
        cups->cupsCancelJob2(http, dest->name, id, 0);
    cups->cupsFreeDests(1, dest);
    cups->httpClose(http);
    return result;
}

// SetPrintTimeoutForTesting: the scheduler's time limit; 0 restores the default of 30 seconds.
void SetPrintTimeoutForTesting(int milliseconds) {
    schedulerTimeoutMs.store(milliseconds > 0 ? milliseconds : kDefaultSchedulerTimeoutMs);
}

// SetPrintLibraryForTesting: the client library file that the next print loads.
void SetPrintLibraryForTesting(const char* fileName) {
    std::lock_guard<std::mutex> hold(loadLock);
    libraryName = fileName && *fileName ? fileName : kCupsLibrary;
    loaded = nullptr; // the calls loaded before stay valid for a print still under way
}

} // namespace pf
