// System queries: processor model numbers, the floating-point unit, the kernel version, the
// environment and the program's own directory.
#include <sys/utsname.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/os.h"

namespace pf {

// DevConfig: model (processor family), sub-model (processor model) and co-processor flag.
// NOTE: on x86 the family and model come from CPUID with the extended fields folded in; other
// processors report 0 for both.
uint32_t DevConfig(uint32_t item, uint8_t* value) {
    if (!value)
        return ERROR_INVALID_PARAMETER;
    unsigned family = 0, model = 0, fpu = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        unsigned baseFamily = (eax >> 8) & 0xF;
        unsigned baseModel = (eax >> 4) & 0xF;
        family = baseFamily == 0xF ? baseFamily + ((eax >> 20) & 0xFF) : baseFamily;
        model = (baseFamily == 0x6 || baseFamily == 0xF) ? (((eax >> 16) & 0xF) << 4) | baseModel : baseModel;
        fpu = edx & 1;
    }
#else
    fpu = 1;
#endif
    switch (item) {
    case DEVINFO_MODEL:
        *value = static_cast<uint8_t>(family);
        return NO_ERROR;
    case DEVINFO_SUBMODEL:
        *value = static_cast<uint8_t>(model);
        return NO_ERROR;
    case DEVINFO_COPROCESSOR:
        *value = static_cast<uint8_t>(fpu);
        return NO_ERROR;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

// QueryVersion: Linux 6.1 gives 60 and 1.
uint32_t QueryVersion(uint32_t* major, uint32_t* minor) {
    struct utsname name;
    if (uname(&name) != 0)
        return ERROR_GEN_FAILURE;
    unsigned a = 0, b = 0;
    if (std::sscanf(name.release, "%u.%u", &a, &b) < 1)
        return ERROR_GEN_FAILURE;
    if (major)
        *major = a * 10;
    if (minor)
        *minor = b;
    return NO_ERROR;
}

// SystemName: "Linux" on Linux; empty when the system cannot be asked.
std::string SystemName() {
    struct utsname name;
    if (uname(&name) != 0)
        return std::string();
    return name.sysname;
}

// UseFixedNumberFormats: the numeric and time categories of the process locale become "C".
// NOTE: the locale is process-wide, so every thread, started before or after, formats figures
// with a '.' and dates in English; LC_CTYPE keeps the user's setting, so file names, macro text
// and the pane keep their UTF-8 characters.
void UseFixedNumberFormats() {
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");
}

uint32_t ScanEnv(const char* name, std::string* value) {
    const char* found = name ? std::getenv(name) : nullptr;
    if (!found)
        return ERROR_FILE_NOT_FOUND;
    if (value)
        *value = found;
    return NO_ERROR;
}

// ProgramDirectory: directory of /proc/self/exe, whatever argv[0] says.
std::string ProgramDirectory() {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return ".";
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(n));
            size_t slash = path.rfind('/');
            if (slash == std::string::npos)
                return ".";
            return slash == 0 ? "/" : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace pf
