// The end of the process when it cannot go on as usual: the test files and sessions that must not
// outlive it, the one line that says why, and the handling of memory and thread shortages.
//
// Invariants: the file list is changed under its lock by any thread; the end itself only reads
// it (with a lock it does not wait for), allocates nothing and calls only what is safe while
// memory has run out.
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os.h"

namespace pf {

void EndLiveSessions(); // process.cpp
[[noreturn]] void FinishTheEnd(int status);

namespace {
std::mutex filesLock;
std::vector<std::string>& EarlyEndFiles() {
    static std::vector<std::string> files;
    return files;
}
std::atomic<bool> ending{false};
thread_local bool endingHere = false;
void (*endHook)() = nullptr;
void (*shortageHook)() = nullptr;

// Stacks of threads started without a size of their own (Qt's worker pools among them): small,
// so that a process with a limited address space can still have one per processor.
constexpr size_t kDefaultThreadStackBytes = 512 * 1024;
constexpr int kMallocArenas = 2;

// Only one thread ends the process, once: another that comes to its end (out of memory at the
// same moment) waits for it, and memory that runs out inside the end itself ends it at once.
void ClaimTheEnd(int status) {
    if (endingHere)
        _exit(status);
    if (ending.exchange(true))
        for (;;)
            pause();
    endingHere = true;
}

void NoMemoryLeft() {
    EndForShortage("not enough memory");
}
void UncaughtException() {
    EndForCurrentException();
}
} // namespace

// EndForCurrentException: the line that names the exception being handled (or thrown and not
// caught), then EndProcessNow(1).
void EndForCurrentException() {
    const char* text = "ended by an unexpected error";
    if (std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::bad_alloc&) {
            text = "not enough memory";
        } catch (const std::system_error& e) {
            if (e.code() == std::errc::resource_unavailable_try_again ||
                e.code() == std::errc::not_enough_memory)
                text = "not enough memory to start a thread";
        } catch (...) {
        }
    }
    EndForShortage(text);
}

// RemoveIfProcessEndsEarly: path is a test file of the running test; EndProcessNow deletes it.
void RemoveIfProcessEndsEarly(const std::string& path) {
    std::lock_guard<std::mutex> guard(filesLock);
    for (const std::string& file : EarlyEndFiles())
        if (file == path)
            return;
    EarlyEndFiles().push_back(path);
}

// ForgetEarlyEndFile: path has been deleted; nothing to do for it at the end any more.
void ForgetEarlyEndFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(filesLock);
    std::vector<std::string>& files = EarlyEndFiles();
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i] == path) {
            files.erase(files.begin() + static_cast<long>(i));
            return;
        }
}

// EndProcessNow: delete the test files in use, end the sessions that still run with their
// process groups, flush the standard streams and end the process with status.
// NOTE: other threads are not waited for and no destructors run; the first caller ends it, a
// second one waits for that.
void EndProcessNow(int status) {
    ClaimTheEnd(status);
    FinishTheEnd(status);
}

// SetProcessEndHook: hook runs last in EndProcessNow (one hook; nullptr: none).
void SetProcessEndHook(void (*hook)()) {
    endHook = hook;
}

// the end itself, once ClaimTheEnd has let the caller through
void FinishTheEnd(int status) {
    EndLiveSessions();
    if (filesLock.try_lock()) {
        // Only a test file of ours: a symbolic or hard link in its place stays as it is.
        for (const std::string& file : EarlyEndFiles()) {
            struct stat info;
            if (lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1)
                unlink(file.c_str());
        }
        filesLock.unlock();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (endHook)
        endHook();
    _exit(status);
}

// SetShortageHook: hook runs in EndForShortage after its line (one hook; nullptr: none).
void SetShortageHook(void (*hook)()) {
    shortageHook = hook;
}

// EndForShortage: the one line "kestrelon: TEXT" on standard error, then EndProcessNow(1).
void EndForShortage(const char* text) {
    ClaimTheEnd(1);
    // One write, so the line is whole whatever else ends; nothing here needs memory.
    char line[256];
    int length = std::snprintf(line, sizeof line, "kestrelon: %s\n", text);
    if (length > 0) {
        ssize_t ignored = write(2, line, std::min(static_cast<size_t>(length), sizeof line - 1));
        (void)ignored;
    }
    // Memory that runs out again in the hook ends the process at once (ClaimTheEnd).
    if (shortageHook)
        shortageHook();
    FinishTheEnd(1);
}

// HasAddressSpace: whether bytes more of address space can be had now (a limit such as ulimit -v
// counts every mapping, so a trial reservation answers it).
bool HasAddressSpace(size_t bytes) {
    void* trial = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (trial == MAP_FAILED)
        return false;
    munmap(trial, bytes);
    return true;
}

// EndAtOnceOnExitFromAnotherThread: from now on, exit() called on a thread other than the main
// thread (a library giving up) ends the process at once, with status 1, before the destructors
// that registered earlier.
void EndAtOnceOnExitFromAnotherThread() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit([] {
            if (!IsMainThread())
                EndProcessNow(1);
        });
    });
}

// PrepareForShortages: a failed allocation or an uncaught exception on any thread ends the
// process with its line instead of a core, and threads started without a stack size get small
// stacks.
void PrepareForShortages() {
    // Each further allocation arena reserves 64 MB of address space; two are plenty for the few
    // threads that allocate, and a limited address space is left to the program's own work.
    mallopt(M_ARENA_MAX, kMallocArenas);
    std::set_new_handler(NoMemoryLeft);
    std::set_terminate(UncaughtException);
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) == 0) {
        size_t size = 0;
        if (pthread_attr_getstacksize(&attributes, &size) == 0 && size > kDefaultThreadStackBytes) {
            pthread_attr_setstacksize(&attributes, kDefaultThreadStackBytes);
            pthread_setattr_default_np(&attributes);
        }
        pthread_attr_destroy(&attributes);
    }
}

} // namespace pf
