// Code run with a guard on its thread's stack: an overflow of the stack (unbounded recursion in a
// macro) ends that code where it stood, instead of the whole process with SIGSEGV.
//
// Invariants: a guard belongs to the thread that runs under it (thread-local); the fault handler
// is installed once for the process and only acts for a fault in the guarded thread's stack;
// every other fault goes where it went before.
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdint>

#include "platform/os.h"

namespace pf {
namespace {
constexpr size_t kSignalStackBytes = 64 * 1024;
// How close to the low end of the stack (its guard pages lie below it) a fault counts as the
// stack running out.
constexpr uintptr_t kOverflowReach = 256 * 1024;

struct Guard {
    sigjmp_buf jump;
    uintptr_t stackLow;
};
thread_local Guard* guard = nullptr;
struct sigaction previousSegv {
}, previousBus{};

void OnFault(int signal, siginfo_t* info, void* context) {
    Guard* here = guard;
    uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    if (here && at + kOverflowReach >= here->stackLow && at < here->stackLow + kOverflowReach)
        siglongjmp(here->jump, 1);
    // Not the guarded stack running out: the handling the process had before.
    const struct sigaction& previous = signal == SIGBUS ? previousBus : previousSegv;
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL &&
        previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    // The default action when the faulting instruction runs again: a core, as without the guard.
    ::signal(signal, SIG_DFL);
}

// install OnFault for signal unless it is there already
void InstallFaultHandler(int signal, struct sigaction* previous) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnFault)
        return;
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, previous);
}
} // namespace

// RunWithStackGuard: fn(arg) on the calling thread, ended where it stands when it runs out of
// the thread's stack.
bool RunWithStackGuard(void (*fn)(void*), void* arg) {
    pthread_attr_t attributes;
    void* stackLow = nullptr;
    size_t stackSize = 0;
    bool known = pthread_getattr_np(pthread_self(), &attributes) == 0;
    if (known) {
        known = pthread_attr_getstack(&attributes, &stackLow, &stackSize) == 0;
        pthread_attr_destroy(&attributes);
    }
    // The handler needs a stack of its own: the thread's has run out when it is called.
    void* signalStack =
        known ? mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
              : MAP_FAILED;
    if (signalStack == MAP_FAILED) {
        fn(arg);
        return true;
    }
    stack_t ours{}, before{};
    ours.ss_sp = signalStack;
    ours.ss_size = kSignalStackBytes;
    sigaltstack(&ours, &before);
    InstallFaultHandler(SIGSEGV, &previousSegv);
    InstallFaultHandler(SIGBUS, &previousBus);

    Guard here;
    here.stackLow = reinterpret_cast<uintptr_t>(stackLow);
    bool completed = false;
    guard = &here;
    if (sigsetjmp(here.jump, 1) == 0) {
        fn(arg);
        completed = true;
    }
    guard = nullptr;
    sigaltstack(&before, nullptr);
    munmap(signalStack, kSignalStackBytes);
    return completed;
}

} // namespace pf
