// Modules of the program: shared objects in the program directory, loaded on their first use.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/os.h"

namespace pf {

void* LoadProgramModule(const std::string& name, const char* entry, std::string* error) {
    // dlopen keeps one copy of a module however often it is asked for; the lock keeps the
    // loader's error text to the thread that asked.
    static std::mutex loading;
    std::lock_guard<std::mutex> hold(loading);
    // A process linked with the module (the checks link the modules they use) has the entry
    // already.
    if (void* linked = dlsym(RTLD_DEFAULT, entry))
        return linked;
    std::string path = ProgramDirectory() + "/" + name;
    // Every symbol is bound now, so a module built against another program fails here, with its
    // reason, instead of at some later call. The module's symbols stay its own.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        if (error)
            *error = why ? why : "cannot load " + path;
        return nullptr;
    }
    void* found = dlsym(module, entry);
    if (!found) {
        if (error)
            *error = path + " has no " + entry;
        return nullptr;
    }
    return found;
}

} // namespace pf
