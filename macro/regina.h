// The REXX interpreter as the macros reach it: Regina's library, loaded with the first macro, so
// that a start that runs none (a command-line run, a window that runs no macro) maps no Regina.
// The calls are the interpreter's own, named without their Rexx prefix.
#pragma once

#define INCL_REXXSAA
#include <rexxsaa.h>

#include <string>

namespace macro {

// The library the Debian package depends on (libregina3).
constexpr char kReginaLibrary[] = "libregina.so.3";

struct ReginaCalls {
    decltype(&RexxStart) start;
    decltype(&RexxRegisterFunctionExe) registerFunction;
    decltype(&RexxDeregisterFunction) deregisterFunction;
    decltype(&RexxRegisterExitExe) registerExit;
    decltype(&RexxDeregisterExit) deregisterExit;
    decltype(&RexxSetHalt) setHalt;
    decltype(&RexxAllocateMemory) allocateMemory;
    decltype(&RexxFreeMemory) freeMemory;
};

// Regina: the interpreter's calls, the library loaded on the first call (any thread); nullptr,
// with the reason in *error, when it cannot be loaded.
const ReginaCalls* Regina(std::string* error = nullptr);
// ReginaIfLoaded: the calls when a macro has loaded the library, else nullptr (never loads it).
const ReginaCalls* ReginaIfLoaded();

} // namespace macro
