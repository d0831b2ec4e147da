// Loading the REXX interpreter's library on the first macro.
#include "macro/regina.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace macro {
namespace {

std::mutex loading;
ReginaCalls calls;
std::string loadProblem;                   // under `loading`, once tried
std::atomic<const ReginaCalls*> loaded{nullptr};

// Bind: the library's entry name into *call; false when the library has no such entry.
template <typename Call> bool Bind(void* library, const char* name, Call* call) {
    *call = reinterpret_cast<Call>(dlsym(library, name));
    return *call != nullptr;
}

} // namespace

const ReginaCalls* Regina(std::string* error) {
    if (const ReginaCalls* ready = loaded.load(std::memory_order_acquire))
        return ready;
    std::lock_guard<std::mutex> hold(loading);
    if (!loaded.load() && loadProblem.empty()) {
        // Kept for the life of the process: a macro's registrations live in the library.
        void* library = dlopen(kReginaLibrary, RTLD_NOW | RTLD_GLOBAL);
        if (!library) {
            const char* why = dlerror();
            loadProblem = why ? why : std::string("cannot load ") + kReginaLibrary;
        } else if (!Bind(library, "RexxStart", &calls.start) ||
                   !Bind(library, "RexxRegisterFunctionExe", &calls.registerFunction) ||
                   !Bind(library, "RexxDeregisterFunction", &calls.deregisterFunction) ||
                   !Bind(library, "RexxRegisterExitExe", &calls.registerExit) ||
                   !Bind(library, "RexxDeregisterExit", &calls.deregisterExit) ||
                   !Bind(library, "RexxSetHalt", &calls.setHalt) ||
                   !Bind(library, "RexxAllocateMemory", &calls.allocateMemory) ||
                   !Bind(library, "RexxFreeMemory", &calls.freeMemory)) {
            loadProblem = std::string(kReginaLibrary) + " lacks a call of the REXX programming interface";
        } else {
            loaded.store(&calls, std::memory_order_release);
        }
    }
    const ReginaCalls* ready = loaded.load();
    if (!ready && error)
        *error = loadProblem;
    return ready;
}

const ReginaCalls* ReginaIfLoaded() {
    return loaded.load(std::memory_order_acquire);
}

} // namespace macro
