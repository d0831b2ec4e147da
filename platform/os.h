// Operating-system services of the Kestrelon platform layer: threads, event semaphores, timers,
// the clock, memory blocks, files, programs and system queries, implemented on POSIX.
//
// Every call returns 0 (NO_ERROR) on success and one of the error codes below otherwise.
// Application code includes only this header (and win.h / gpi.h), never a POSIX or Qt header.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

// ---- return codes ------------------------------------------------------------------------
constexpr uint32_t NO_ERROR = 0;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_WRITE_FAULT = 29;
constexpr uint32_t ERROR_READ_FAULT = 30;
constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t ERROR_OPEN_FAILED = 110;
constexpr uint32_t ERROR_DISK_FULL = 112;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_TIMEOUT = 640;
constexpr uint32_t ERROR_ALREADY_POSTED = 299;
constexpr uint32_t ERROR_ALREADY_RESET = 300;
constexpr uint32_t ERROR_SEM_BUSY = 301;
constexpr uint32_t ERROR_INVALID_THREADID = 309;
constexpr uint32_t ERROR_GEN_FAILURE = 31;
constexpr uint32_t ERROR_INTERRUPT = 95;

// ---- threads -------------------------------------------------------------------------------
using ThreadId = uint32_t; // 0 is never a valid thread
using ThreadFunc = void (*)(void* arg);

// Smallest stack the layer gives a thread: Qt, the REXX interpreter and the C library need far
// more than the few kilobytes the application asks for.
constexpr uint32_t kMinimumStackBytes = 1u << 20;

// StartThread: run fn(arg) on a new thread. NOTE: a stack size below kMinimumStackBytes is
// raised to it; the caller's number is otherwise respected.
uint32_t StartThread(ThreadFunc fn, void* arg, uint32_t stackBytes, ThreadId* tid);
// WaitThread: wait up to timeoutMs (-1: no limit) for a thread started by StartThread to end.
// NOTE: NO_ERROR means the thread is gone, its thread-local clean-up included.
uint32_t WaitThread(ThreadId tid, int32_t timeoutMs);
// ThreadsStillRunning: how many threads started by StartThread have not returned yet; those that
// have are waited for to be gone, as WaitThread does.
uint32_t ThreadsStillRunning();
// CurrentThreadId: the calling thread's identity (the main thread's included).
ThreadId CurrentThreadId();
// IsMainThread: true on the thread that created the application (the user-interface thread).
bool IsMainThread();
// YieldThread: give up the rest of the time slice once.
void YieldThread();
// SleepMs: sleep at least ms milliseconds.
void SleepMs(uint32_t ms);
// PinCallingThread: bind the calling thread to one processor (0-based). False when the processor
// is not one the process may run on or the system refuses.
bool PinCallingThread(int processor);
// UnpinCallingThread: let the calling thread run again on every processor the process had at
// start.
bool UnpinCallingThread();
// PinnableProcessor: the processor a run is bound to when the user names none: the last one the
// process may run on (the first is the one most machines send their interrupts to); -1 when unknown.
int PinnableProcessor();
// KeepOtherThreadsOff: the process's other threads (and those they start) keep off processor;
// false when the process has no other processor. ReleaseOtherThreads gives them the whole set.
bool KeepOtherThreadsOff(int processor);
void ReleaseOtherThreads();
// ProcessorCanBePinned: true when the process may run on that processor.
bool ProcessorCanBePinned(int processor);
// ProcessorGovernor: the frequency governor of a processor ("performance", "powersave", ...), or
// an empty text where the system does not tell.
std::string ProcessorGovernor(int processor);

// ---- event semaphores ------------------------------------------------------------------------
constexpr int32_t kWaitForever = -1;
struct EventSem;

// CreateEventSem: a new event semaphore, reset unless initiallyPosted.
uint32_t CreateEventSem(EventSem** sem, bool initiallyPosted = false);
// CloseEventSem: destroy a semaphore nobody waits on any more.
uint32_t CloseEventSem(EventSem* sem);
// PostEventSem: post the semaphore; it stays posted until reset. ERROR_ALREADY_POSTED if it was.
uint32_t PostEventSem(EventSem* sem);
// ResetEventSem: reset the semaphore; postCount gets the posts since the last reset.
uint32_t ResetEventSem(EventSem* sem, uint32_t* postCount = nullptr);
// WaitEventSem: return at once while posted, else block up to timeoutMs (kWaitForever: no limit).
// NOTE: a post that happened before the wait is never lost.
uint32_t WaitEventSem(EventSem* sem, int32_t timeoutMs);

// ---- one-shot timers ---------------------------------------------------------------------------
using TimerHandle = uint32_t;
// AsyncTimer: post sem once, ms milliseconds from now.
uint32_t AsyncTimer(uint32_t ms, EventSem* sem, TimerHandle* handle = nullptr);
// StopTimer: cancel a timer that has not fired yet. Once it returns, the timer no longer touches
// its semaphore, whether it had fired or not.
uint32_t StopTimer(TimerHandle handle);

// ---- clock -------------------------------------------------------------------------------------
// MonotonicSeconds: seconds of a monotonic clock at its full resolution.
double MonotonicSeconds();
// MillisecondCount: milliseconds since the layer was first used (wraps at 2^32).
uint32_t MillisecondCount();

// ---- memory ------------------------------------------------------------------------------------
// AllocMem: a committed, readable and writable, page-aligned block of at least bytes bytes.
uint32_t AllocMem(void** block, size_t bytes);
// FreeMem: release a block from AllocMem.
uint32_t FreeMem(void* block);

// ---- files -------------------------------------------------------------------------------------
struct File;

// Open actions (combine one "if new" with one "if exists").
constexpr uint32_t OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
constexpr uint32_t OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
constexpr uint32_t OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
constexpr uint32_t OPEN_ACTION_FAIL_IF_NEW = 0x0000;
constexpr uint32_t OPEN_ACTION_CREATE_IF_NEW = 0x0010;
// Open modes.
constexpr uint32_t OPEN_ACCESS_READONLY = 0x0000;
constexpr uint32_t OPEN_ACCESS_WRITEONLY = 0x0001;
constexpr uint32_t OPEN_ACCESS_READWRITE = 0x0002;
constexpr uint32_t OPEN_SHARE_DENYREADWRITE = 0x0010;
constexpr uint32_t OPEN_SHARE_DENYWRITE = 0x0020;
constexpr uint32_t OPEN_SHARE_DENYREAD = 0x0030;
constexpr uint32_t OPEN_SHARE_DENYNONE = 0x0040;
constexpr uint32_t OPEN_FLAGS_NOINHERIT = 0x0080;
constexpr uint32_t OPEN_FLAGS_SEQUENTIAL = 0x0100;
constexpr uint32_t OPEN_FLAGS_RANDOM = 0x0200;
constexpr uint32_t OPEN_FLAGS_NO_CACHE = 0x1000;
constexpr uint32_t OPEN_FLAGS_WRITE_THROUGH = 0x4000;
// Attributes.
constexpr uint32_t FILE_NORMAL = 0x0000;
constexpr uint32_t FILE_ARCHIVED = 0x0020;
// Actions taken.
constexpr uint32_t FILE_EXISTED = 1;
constexpr uint32_t FILE_CREATED = 2;
constexpr uint32_t FILE_TRUNCATED = 3;
// Seek origins.
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;
// Copy options.
constexpr uint32_t DCPY_EXISTING = 1; // replace an existing target
constexpr uint32_t DCPY_APPEND = 2;   // append to an existing target

// OpenFile: open or create path. initialSize preallocates a created file.
// NOTE: OPEN_FLAGS_NO_CACHE with OPEN_FLAGS_WRITE_THROUGH bypasses the page cache (O_DIRECT and
// O_DSYNC, with a bounce buffer or fadvise where O_DIRECT cannot serve a transfer). The share modes
// are advisory locks among Kestrelon's own opens. Paths are never followed through a final
// symbolic link when the no-cache mode is asked for.
uint32_t OpenFile(const std::string& path, File** file, uint32_t* actionTaken, uint64_t initialSize,
                  uint32_t attributes, uint32_t openFlag, uint32_t openMode);
uint32_t ReadFile(File* file, void* buffer, uint32_t length, uint32_t* bytesRead);
uint32_t WriteFile(File* file, const void* buffer, uint32_t length, uint32_t* bytesWritten);
uint32_t SetFilePtr(File* file, int64_t distance, uint32_t origin, uint64_t* newPosition);
uint32_t QueryFileSize(File* file, uint64_t* size);
uint32_t CloseFile(File* file);
uint32_t DeleteFile(const std::string& path);
// CopyFile: copy source to target; DCPY_EXISTING replaces, DCPY_EXISTING|DCPY_APPEND appends.
uint32_t CopyFile(const std::string& source, const std::string& target, uint32_t options);
// PathExists: NO_ERROR when path names an existing file or directory.
uint32_t QueryPathInfo(const std::string& path);
// ReadWholeFile: every byte of a file (a plain file or one of the kernel's, such as /proc's) into
// *content; false when it cannot be opened or read. NOTE: a FIFO would wait for a writer; callers
// that may be handed one check the kind of file first.
bool ReadWholeFile(const std::string& path, std::string* content);

// ---- system queries ------------------------------------------------------------------------------
// Device configuration items: the machine model and sub-model (processor family and model
// numbers; 0 where there are none) and the co-processor flag (1 with a floating-point unit).
constexpr uint32_t DEVINFO_MODEL = 1;
constexpr uint32_t DEVINFO_SUBMODEL = 2;
constexpr uint32_t DEVINFO_COPROCESSOR = 3;
uint32_t DevConfig(uint32_t item, uint8_t* value);
// QueryVersion: the running kernel's major number times ten, and its minor number.
uint32_t QueryVersion(uint32_t* major, uint32_t* minor);
// SystemName: the running system's own name ("Linux"), as uname gives it.
std::string SystemName();
// UseFixedNumberFormats: numbers and dates are written and read in the C locale's form from now
// on, whatever LANG and LC_* say; the character set stays the user's.
void UseFixedNumberFormats();
// ScanEnv: NO_ERROR and the value when the variable exists, ERROR_FILE_NOT_FOUND otherwise.
uint32_t ScanEnv(const char* name, std::string* value);
// ProgramDirectory: the directory of the running executable, of any length.
std::string ProgramDirectory();
// LoadProgramModule: the entry point named entry of the module file name in the program
// directory, loading the module on the first call (later calls return the same entry); nullptr
// and the loader's reason when the module cannot be loaded or lacks the entry. A process linked
// with the module gets the entry it holds. The modules hold
// the parts of the program that need large libraries only some of its uses open (the History
// window's charts), so a start without them never maps those libraries.
void* LoadProgramModule(const std::string& name, const char* entry, std::string* error);

} // namespace pf

namespace pf {
// ---- drives ------------------------------------------------------------------------------------
// Drive letters name directories (KSDRIVES, or the scan of the user's file systems).
struct DriveInfo {
    char letter;           // 'A' .. 'Z'
    std::string directory; // the drive's root directory
    bool removable;
};
// QueryDriveMap: the drives that exist, in letter order.
std::vector<DriveInfo> QueryDriveMap();
// DriveDirectory: the directory of "C:" (or "c:", "C"), empty when there is no such drive.
std::string DriveDirectory(const std::string& drive);

// ---- queues ------------------------------------------------------------------------------------
// A named first-in first-out queue of the process; the termination queue of child sessions.
struct Queue;
uint32_t CreateQueue(Queue** queue, const char* name);
Queue* FindQueue(const char* name); // nullptr when no queue of that name exists
} // namespace pf

namespace pf {
// ---- calls that nest until a thread's stack runs out ----------------------------------------
// What a guarded thread's stack does when the thread's calls nest without end.
struct StackGuard {
    // Called on the guarded thread inside its fault handler once only kStackReserveBytes of
    // its stack are left (the thread then goes on): it must be safe in a signal handler, and
    // ask the thread's work to end (an interpreter's halt).
    void (*nearEnd)() = nullptr;
    // Called on a thread of its own when the stack has run out all the same: the guarded thread
    // has been stopped where it stood, for good, with whatever it held; ending() must end the
    // process. Should the process still be there some seconds later (ending() waited on what the
    // stopped thread held, a lock of the allocator), it ends with lastWords on standard error and
    // status 1.
    void (*ending)() = nullptr;
    const char* lastWords = "";
};
constexpr size_t kStackReserveBytes = 256 * 1024;
// GuardStackOverflow: guard the calling thread's stack as guard says, instead of SIGSEGV when it
// runs out. Other faults go where they went before (a sanitizer's handler, or the default
// action). False when the guard cannot be set. NOTE: one thread is guarded at a time;
// EndStackGuard on that thread ends its guard.
bool GuardStackOverflow(const StackGuard& guard);
void EndStackGuard();
// StackRanLow: whether the guarded thread's stack came down to its reserve since its guard was set.
bool StackRanLow();

// ---- process signals and environment -----------------------------------------------------------
// The handlers of SIGINT, SIGTERM and SIGHUP as the process has them, so that a library that
// installs its own (the REXX interpreter does on its first call in a thread) can be undone.
struct SignalHandlers;
// SaveSignalHandlers: record the process's current handlers of SIGINT, SIGTERM and SIGHUP.
SignalHandlers* SaveSignalHandlers();
// RestoreSignalHandlers: put the recorded handlers back and release the record (nullptr: nothing).
void RestoreSignalHandlers(SignalHandlers* saved);
// InterruptThroughSavedHandler: call the recorded handler of SIGINT as the signal would (nothing
// for the default action or none). Safe in a signal handler.
void InterruptThroughSavedHandler(const SignalHandlers* saved);
// SetEnv: set an environment variable of the process. NOTE: call it before other threads read
// the environment; overwrite false keeps a value that is already there.
uint32_t SetEnv(const char* name, const char* value, bool overwrite);
// CatchTerminationSignals: from now on SIGINT, SIGTERM and SIGHUP only note their number, to be
// taken with TakeTerminationSignal; the result is a descriptor that becomes readable when one has
// arrived (-1: the signals keep their handling). NOTE: nothing else runs in the signal handler.
int CatchTerminationSignals();
// TakeTerminationSignal: the number of one noted signal that was not taken yet, else 0.
int TakeTerminationSignal();

// ---- the end of the process ---------------------------------------------------------------------
// RemoveIfProcessEndsEarly: path is the file of a test under way; should the process end before
// the test deletes it, EndProcessNow deletes it. DeleteFile and DeleteRegularFile forget it.
void RemoveIfProcessEndsEarly(const std::string& path);
void ForgetEarlyEndFile(const std::string& path);
// EndProcessNow: end the process at once with status: the files above are deleted, sessions that
// still run are ended with their process groups, the standard streams are flushed.
// NOTE: no destructors run and other threads are not waited for.
[[noreturn]] void EndProcessNow(int status);
// SetProcessEndHook: a function EndProcessNow calls last, before the process ends (nullptr: none).
void SetProcessEndHook(void (*hook)());
// EndForShortage: "kestrelon: TEXT" as the one line on standard error, then EndProcessNow(1).
[[noreturn]] void EndForShortage(const char* text);
// SetShortageHook: a function EndForShortage calls after its line, before the process ends
// (nullptr: none). It may be called on any thread, with any lock of that thread held: it must
// wait for nothing without a bound, and say nothing on standard error.
void SetShortageHook(void (*hook)());
// EndForCurrentException: in a handler (or the terminate handler): EndForShortage with the text
// for the exception: "not enough memory" for std::bad_alloc, "not enough memory to start a
// thread" for a thread that could not be made, else "ended by an unexpected error".
[[noreturn]] void EndForCurrentException();
// PrepareForShortages: call first thing in main. A failed allocation or an uncaught exception
// on any thread then ends the process through EndForShortage ("not enough memory", "not enough
// memory to start a thread") instead of aborting, and threads started without a stack size of
// their own get small stacks.
void PrepareForShortages();
// HasAddressSpace: whether bytes more of address space are free now (under a limit such as
// ulimit -v).
bool HasAddressSpace(size_t bytes);
// EndAtOnceOnExitFromAnotherThread: an exit() on a thread other than the main thread (a library
// that gives up, out of memory) ends the process with EndProcessNow(1) instead of running the
// destructors of what the other threads still use. Later calls do nothing more.
void EndAtOnceOnExitFromAnotherThread();
} // namespace pf

namespace pf {
// ---- files: test files and the page cache ------------------------------------------------------
// OPEN_FLAGS_NO_LINKS: refuse a final symbolic link and a file of more than one name (implied by
// OPEN_FLAGS_NO_CACHE), so that opening a test file can never write over another file.
constexpr uint32_t OPEN_FLAGS_NO_LINKS = 0x00010000;
// DeleteRegularFile: delete path only when it is a regular file of one name; a symbolic link, a
// hard link or a directory is left as it is (ERROR_ACCESS_DENIED).
uint32_t DeleteRegularFile(const std::string& path);
// EvictFileCache: write the file's data to its drive and drop its pages from the page cache, so
// that the next no-cache read really comes from the drive.
uint32_t EvictFileCache(const std::string& path);
// RefuseDirectIoForTesting: let later no-cache opens behave as on a file system that refuses
// O_DIRECT (write-through and dropped pages instead), so checks can run that path anywhere.
void RefuseDirectIoForTesting(bool refuse);
// QueryTransferAlignment: the step of positions and lengths at which a transfer of the file goes
// to its drive in one piece, as it was asked for: for a no-cache file with O_DIRECT the direct
// I/O alignment of its drive (the device's logical block size; 4096 where the system does not
// say), for a no-cache file on a file system that refuses O_DIRECT the page size; 1 for a file
// that goes through the cache.
uint32_t QueryTransferAlignment(File* file, uint32_t* alignment);
// IndirectTransferCount: how many no-cache transfers so far could not go to the drive as asked
// (moved through the aligned bounce buffer, or written past the cache another way) because of
// their position, length or buffer.
uint64_t IndirectTransferCount();
// SyncFileSystem: write back the dirty pages of the file system that holds directory, so that
// what other programs (or earlier tests) left to write does not land in a timed interval.
uint32_t SyncFileSystem(const std::string& directory);
} // namespace pf

namespace pf {
// ---- programs and sessions ---------------------------------------------------------------------
constexpr uint32_t ERROR_BAD_EXE_FORMAT = 193;
constexpr uint32_t ERROR_QUE_DUPLICATE = 332;
constexpr uint32_t ERROR_QUE_EMPTY = 342;
constexpr uint32_t ERROR_QUE_NAME_NOT_EXIST = 343;
constexpr uint32_t ERROR_QUE_INVALID_HANDLE = 337;

// SplitArguments: the words of a parameter string. Blanks (and tabs) separate words; double quotes
// group blanks into a word and are removed ("a b" is one word, "" an empty one); no other
// character is special, so what the user typed reaches the program without a shell.
std::vector<std::string> SplitArguments(const std::string& text);

// ExecProgram: run program with args (args[0] is the name the program is given; empty args give
// it the program's path), inheriting the environment, and wait until it has ended.
// NOTE: program is a path and is not searched along PATH; no shell is involved. NO_ERROR once
// the program has run; *exitCode gets its exit code, or 128 + the signal that ended it. The
// program leads a process group of its own; once *stop (when given) is nonzero, the group gets
// SIGTERM, then SIGKILL if it has not ended within a fifth of a second, and the result is
// ERROR_INTERRUPT.
uint32_t ExecProgram(const std::string& program, const std::vector<std::string>& args, int32_t* exitCode,
                     const std::atomic<int32_t>* stop = nullptr);

// A termination notice: what the termination queue receives when a session has ended.
struct QueueElement {
    uint32_t request = 0;   // kSessionEnded for a termination notice
    uint32_t sessionId = 0; // the session that ended
    int32_t resultCode = 0; // its exit code, or 128 + the signal that ended it
};
constexpr uint32_t kSessionEnded = 0;

// StartSession: start program with args (as ExecProgram) as a session: a process group of its
// own, not waited for here. When it ends, a thread that waits for it writes a termination notice
// to the queue named terminationQueue (created then if it does not exist).
// NOTE: a program name without '/' is searched along PATH, as a command the user typed would be.
uint32_t StartSession(const std::string& program, const std::vector<std::string>& args,
                      const char* terminationQueue, uint32_t* sessionId);
// StopSession: end a session that still runs with its whole process group: SIGTERM, or SIGKILL
// with force. Its termination notice follows as for any end.
uint32_t StopSession(uint32_t sessionId, bool force);

// Queues (CreateQueue and FindQueue above). NOTE: names compare without regard to case; a queue
// lives until CloseQueue, and a closed queue's handle stays safe to pass (ERROR_QUE_INVALID_HANDLE).
uint32_t WriteQueue(Queue* queue, const QueueElement& element);
// ReadQueue: take the first element; wait for one when wait is set, else ERROR_QUE_EMPTY.
uint32_t ReadQueue(Queue* queue, QueueElement* element, bool wait);
// ReadQueueTimed: take the first element, waiting up to timeoutMs for one (ERROR_TIMEOUT).
uint32_t ReadQueueTimed(Queue* queue, QueueElement* element, int32_t timeoutMs);
// PurgeQueue: discard every element.
uint32_t PurgeQueue(Queue* queue);
uint32_t CloseQueue(Queue* queue);
} // namespace pf

namespace pf {
// ---- the user's files --------------------------------------------------------------------------
// Kestrelon's directories under the user's base directories, each empty when there is no home
// directory: results in UserDataDirectory ($XDG_DATA_HOME/kestrelon, ~/.local/share/kestrelon),
// the profile in UserConfigDirectory ($XDG_CONFIG_HOME, ~/.config), the default log in
// UserStateDirectory ($XDG_STATE_HOME, ~/.local/state), files made again at will (the prepared
// program) in UserCacheDirectory ($XDG_CACHE_HOME, ~/.cache). None is made here.
std::string UserDataDirectory();
std::string UserConfigDirectory();
std::string UserStateDirectory();
std::string UserCacheDirectory();
// ProgramDataDirectory: the program's architecture-independent files (metafiles, the spreadsheet
// macro, the document, the help library): share/kestrelon two levels above the program directory.
// The program never writes there.
std::string ProgramDataDirectory();
// IsWritableDirectory: path is a directory in which the user may create files.
bool IsWritableDirectory(const std::string& path);
// CreateDirectoryPath: make path and the missing directories above it (mode 0700); NO_ERROR
// when it is a directory afterwards.
uint32_t CreateDirectoryPath(const std::string& path);
// ResolveLinks: the path a chain of symbolic links at path's final name leads to (path itself
// when it is no link, also when nothing exists there).
uint32_t ResolveLinks(const std::string& path, std::string* target);
// ReplaceFileContent: make data the whole content of path in one step (a temporary file beside
// it, renamed over it). A symbolic link stays a link and its target is replaced; the temporaries
// that killed saves of the same file left behind are removed. An existing file keeps its mode; a
// new one gets newFileMode less the umask. *systemError (when given) gets the system's error
// number of a failure, 0 on success.
uint32_t ReplaceFileContent(const std::string& path, const std::string& data, uint32_t newFileMode = 0666,
                            int* systemError = nullptr);

// ---- files that take a program's output --------------------------------------------------------
struct OutputFile;
// OpenOutputFile: check, before the work whose result it will take, that path can be written.
// A regular file (or a name where nothing is yet) is checked and later replaced whole by
// ReplaceFileContent; anything else (a character device, a FIFO, a terminal, a socket, a
// descriptor named as /dev/fd/N or /proc/self/fd/N, also one that leads to a regular file) is
// opened now and later written in place, never renamed over. nullptr with *reason (the system's
// words, such as "Permission denied") when it cannot be written.
// NOTE: opening a FIFO waits, as a shell's redirection does, until a reader has opened it.
OutputFile* OpenOutputFile(const std::string& path, std::string* reason);
// WriteOutputFile: data as the output's whole content. Every write, the flush to the drive and
// the close are checked: false with *reason when one fails, and a regular file keeps its old
// content (or stays absent). One write per OutputFile.
bool WriteOutputFile(OutputFile* file, const std::string& data, std::string* reason);
// OutputIsStandardOutput: the output is the file that standard output writes to.
bool OutputIsStandardOutput(const OutputFile* file);
// CloseOutputFile: release file without writing (nullptr: nothing).
void CloseOutputFile(OutputFile* file);

// ---- standard output ---------------------------------------------------------------------------
constexpr uint32_t ERROR_BROKEN_PIPE = 109;
// WriteStandardOutput: text to standard output at once; ERROR_BROKEN_PIPE when nobody reads it
// any more (the process goes on).
uint32_t WriteStandardOutput(const std::string& text);
} // namespace pf
