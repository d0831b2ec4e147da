// Process signal handlers and environment variables: saved and restored around libraries that
// take them over.
#include <signal.h>
#include <stdlib.h>

#include "platform/os.h"

namespace pf {
namespace {
constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kGuardedCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];
} // namespace

struct SignalHandlers {
    struct sigaction actions[kGuardedCount];
};

// SaveSignalHandlers: record the current dispositions of SIGINT, SIGTERM and SIGHUP.
SignalHandlers* SaveSignalHandlers() {
    auto* saved = new SignalHandlers{};
    for (int i = 0; i < kGuardedCount; ++i)
        sigaction(kGuardedSignals[i], nullptr, &saved->actions[i]);
    return saved;
}

// RestoreSignalHandlers: install the recorded dispositions again and free the record.
void RestoreSignalHandlers(SignalHandlers* saved) {
    if (!saved)
        return;
    for (int i = 0; i < kGuardedCount; ++i)
        sigaction(kGuardedSignals[i], &saved->actions[i], nullptr);
    delete saved;
}

// SetEnv: setenv of the C library.
uint32_t SetEnv(const char* name, const char* value, bool overwrite) {
    if (!name || !*name || !value)
        return ERROR_INVALID_PARAMETER;
    return setenv(name, value, overwrite ? 1 : 0) == 0 ? NO_ERROR : ERROR_NOT_ENOUGH_MEMORY;
}

} // namespace pf
