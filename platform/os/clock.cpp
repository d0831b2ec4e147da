// The clock: a monotonic clock in seconds at full resolution, and a millisecond counter.
#include <time.h>

#include "platform/os.h"

namespace pf {

double MonotonicSeconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

uint32_t MillisecondCount() {
    static const double start = MonotonicSeconds();
    return static_cast<uint32_t>(static_cast<uint64_t>((MonotonicSeconds() - start) * 1000.0));
}

} // namespace pf
