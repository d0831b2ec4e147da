// Processor affinity: binding the calling thread to one processor for steadier figures, and the
// frequency governor the system reports for it.
//
// Invariants: the process's processor set is read once, when the program is loaded, before any
// thread has been bound; it is never written afterwards.
#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/os.h"

namespace pf {
namespace {

cpu_set_t StartSet() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        CPU_ZERO(&set);
    return set;
}
const cpu_set_t kProcessSet = StartSet();

} // namespace

bool ProcessorCanBePinned(int processor) {
    return processor >= 0 && processor < CPU_SETSIZE && CPU_ISSET(processor, &kProcessSet);
}

// PinCallingThread: bind the calling thread to one processor of the process's set.
bool PinCallingThread(int processor) {
    if (!ProcessorCanBePinned(processor))
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// UnpinCallingThread: the calling thread may use the process's whole set again.
bool UnpinCallingThread() {
    if (CPU_COUNT(&kProcessSet) == 0)
        return false;
    return sched_setaffinity(0, sizeof kProcessSet, &kProcessSet) == 0;
}

namespace {
// Set the processors of every thread of the process but the calling one.
void SetOtherThreads(const cpu_set_t& set) {
    pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return;
    while (dirent* entry = readdir(tasks)) {
        pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (tid > 0 && tid != self)
            sched_setaffinity(tid, sizeof set, &set); // a thread that has just ended is no matter
    }
    closedir(tasks);
}
} // namespace

// KeepOtherThreadsOff: every other thread of the process may use the process's set less the one
// processor (threads they start later inherit that). False when nothing else would be left.
bool KeepOtherThreadsOff(int processor) {
    if (!ProcessorCanBePinned(processor) || CPU_COUNT(&kProcessSet) < 2)
        return false;
    cpu_set_t set = kProcessSet;
    CPU_CLR(processor, &set);
    SetOtherThreads(set);
    return true;
}

void ReleaseOtherThreads() {
    if (CPU_COUNT(&kProcessSet) != 0)
        SetOtherThreads(kProcessSet);
}

int PinnableProcessor() {
    for (int processor = CPU_SETSIZE - 1; processor >= 0; --processor)
        if (CPU_ISSET(processor, &kProcessSet))
            return processor;
    return -1;
}

std::string ProcessorGovernor(int processor) {
    if (processor < 0)
        return std::string();
    std::string governor;
    if (!ReadWholeFile("/sys/devices/system/cpu/cpu" + std::to_string(processor) + "/cpufreq/scaling_governor",
                       &governor))
        return std::string();
    return governor.substr(0, governor.find('\n'));
}

} // namespace pf
