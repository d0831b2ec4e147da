// A thread whose calls nest until its stack runs out, in two steps instead of SIGSEGV.
//
// First a tripwire: pages that cannot be touched, kStackReserveBytes above the low end of the
// stack. The thread's first touch of them faults; the handler (on a stack of its own) opens them
// again, tells the owner (who asks the thread's work to end, an interpreter's halt), and the
// thread goes on where it was, with the reserve to end its work in its own orderly way. The
// thread may have been anywhere (inside the allocator, holding its lock): nothing here waits or
// allocates.
//
// Should the thread run on into the guard below its stack all the same, it is stopped where it
// stands: the handler wakes the rescue thread through a pipe, then blocks every signal and waits
// for the end. The rescue thread sets a deadline, then calls the owner's ending; should that wait
// for ever on what the stopped thread holds, the deadline ends the process with the owner's last
// words and status 1.
//
// Invariants: one thread is guarded at a time (the macro thread); its stack bounds and alternate
// stack are written before the handler can see them and stay valid until the process ends (the
// thread is never asked to end while guarded by a fault).
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/os.h"

namespace pf {
namespace {

// The handler's own stack, one for the guarded thread.
constexpr size_t kAlternateStackBytes = 64 * 1024;
// The tripwire: this much just below the reserve's top.
constexpr uintptr_t kTripwireBytes = 64 * 1024;
// A fault this far above the low end of the stack still counts as running out of it (a call's
// first touch of its frame may land just above the guard).
constexpr uintptr_t kLowEndSlack = 4096;
// How long the owner's function has to end the process before the deadline does.
constexpr unsigned kEndDeadlineSeconds = 10;
constexpr size_t kLastWordsBytes = 256;

struct Guarded {
    std::atomic<uintptr_t> stackLow{0};  // lowest address of the thread's stack proper
    std::atomic<uintptr_t> guardLow{0};  // lowest address of the guard below it
    std::atomic<uintptr_t> altLow{0};    // the alternate stack, to tell the guarded thread
    std::atomic<uintptr_t> altHigh{0};
    std::atomic<uintptr_t> tripLow{0};   // the tripwire while it is armed
    std::atomic<uintptr_t> tripHigh{0};
};
Guarded guarded;
std::atomic<bool> overflowed{false};
std::atomic<bool> ranLow{false};
int rescuePipe[2] = {-1, -1};
void (*onNearEnd)() = nullptr;
void (*onOverflow)() = nullptr;
char lastWords[kLastWordsBytes];
size_t lastWordsLength = 0;
struct sigaction previousSegv {}, previousBus {};
std::once_flag installOnce;
bool installed = false;

void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t done = write(fd, text, length);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        text += done;
        length -= static_cast<size_t>(done);
    }
}

void Deadline(int) {
    WriteAll(2, lastWords, lastWordsLength);
    _exit(1);
}

bool OnGuardedThreadsAlternateStack() {
    char here;
    auto at = reinterpret_cast<uintptr_t>(&here);
    return at >= guarded.altLow.load() && at < guarded.altHigh.load();
}

bool InTripwire(uintptr_t address) {
    return address >= guarded.tripLow.load() && address < guarded.tripHigh.load();
}

// OpenTripwire: the pages are the thread's stack again (once: later calls find it open).
void OpenTripwire() {
    uintptr_t low = guarded.tripLow.exchange(0), high = guarded.tripHigh.exchange(0);
    if (low != 0 && high > low)
        mprotect(reinterpret_cast<void*>(low), high - low, PROT_READ | PROT_WRITE);
}

bool InGuard(uintptr_t address) {
    uintptr_t low = guarded.guardLow.load(), stack = guarded.stackLow.load();
    return stack != 0 && address >= low && address < stack + kLowEndSlack;
}

// Another fault goes where it went before: the earlier handler (a sanitizer's), or the default
// action, which the faulting instruction meets again once this handler returns.
void PassOn(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = signal == SIGBUS ? previousBus : previousSegv;
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

void OnFault(int signal, siginfo_t* info, void* context) {
    auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (InTripwire(address) && OnGuardedThreadsAlternateStack()) {
        OpenTripwire();
        ranLow.store(true);
        if (onNearEnd)
            onNearEnd();
        return; // the faulting access is made again, now on open pages
    }
    if (!InGuard(address) || !OnGuardedThreadsAlternateStack()) {
        PassOn(signal, info, context);
        return;
    }
    if (!overflowed.exchange(true)) {
        char wake = 1;
        WriteAll(rescuePipe[1], &wake, 1);
    }
    // This thread never runs on: every signal blocked, it waits for the process to end.
    sigset_t all;
    sigfillset(&all);
    for (;;)
        sigsuspend(&all);
}

void* Rescue(void*) {
    char wake = 0;
    while (read(rescuePipe[0], &wake, 1) < 0 && errno == EINTR) {
    }
    struct sigaction deadline {};
    deadline.sa_handler = Deadline;
    sigemptyset(&deadline.sa_mask);
    sigaction(SIGALRM, &deadline, nullptr);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    alarm(kEndDeadlineSeconds);
    if (onOverflow)
        onOverflow();
    // The owner's function ends the process; should it return, the deadline does.
    for (;;)
        pause();
    return nullptr;
}

void Install() {
    if (pipe2(rescuePipe, O_CLOEXEC) != 0)
        return;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kMinimumStackBytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // The rescue thread takes no termination signal: those go to the threads that handle them.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t rescue;
    int rc = pthread_create(&rescue, &attributes, Rescue, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
    if (rc != 0)
        return;
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
    installed = true;
}

} // namespace

bool GuardStackOverflow(const StackGuard& guard) {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return false;
    void* low = nullptr;
    size_t size = 0, guardBytes = 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_getguardsize(&attributes, &guardBytes);
    pthread_attr_destroy(&attributes);

    static void* alternate = nullptr; // one guarded thread at a time: its stack is reused
    if (!alternate) {
        alternate = mmap(nullptr, kAlternateStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (alternate == MAP_FAILED) {
            alternate = nullptr;
            return false;
        }
    }
    stack_t signalStack{};
    signalStack.ss_sp = alternate;
    signalStack.ss_size = kAlternateStackBytes;
    if (sigaltstack(&signalStack, nullptr) != 0)
        return false;

    onNearEnd = guard.nearEnd;
    onOverflow = guard.ending;
    size_t length = std::strlen(guard.lastWords);
    lastWordsLength = length < kLastWordsBytes ? length : kLastWordsBytes;
    std::memcpy(lastWords, guard.lastWords, lastWordsLength);
    ranLow.store(false);
    auto stackLow = reinterpret_cast<uintptr_t>(low);
    guarded.altLow.store(reinterpret_cast<uintptr_t>(alternate));
    guarded.altHigh.store(reinterpret_cast<uintptr_t>(alternate) + kAlternateStackBytes);
    guarded.guardLow.store(stackLow - guardBytes);
    guarded.stackLow.store(stackLow);
    std::call_once(installOnce, Install);
    if (!installed)
        return false;
    // The tripwire, when the stack is deep enough to have one below where the thread is now.
    long page = sysconf(_SC_PAGESIZE);
    uintptr_t high = (stackLow + kStackReserveBytes) & ~static_cast<uintptr_t>(page - 1);
    uintptr_t tripLow = high - kTripwireBytes;
    char here;
    if (tripLow > stackLow && high + kTripwireBytes < reinterpret_cast<uintptr_t>(&here) &&
        mprotect(reinterpret_cast<void*>(tripLow), high - tripLow, PROT_NONE) == 0) {
        guarded.tripLow.store(tripLow);
        guarded.tripHigh.store(high);
    }
    return true;
}

void EndStackGuard() {
    OpenTripwire();
    guarded.stackLow.store(0);
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
}

bool StackRanLow() {
    return ranLow.load();
}

} // namespace pf
