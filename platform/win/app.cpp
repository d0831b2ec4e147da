// The application object: Qt's QApplication on the main thread.
#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QThreadPool>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/win/win_internal.h"

namespace pf {

void CreateMainDispatcher();

namespace {
QApplication* application = nullptr;
bool ownsApplication = false;
// The runtime directory made for Qt ("" when none); its name is handed over once to whoever
// removes it, so removal at exit and an earlier call never both run. The process holds a lock on
// the directory for its lifetime, which the kernel drops however the process ends.
std::string runtimeDirectory;
std::atomic<bool> runtimeDirectoryTaken{false};
constexpr char kRuntimePrefix[] = "kestrelon-runtime-";
// A directory younger than this may still be on its way to being locked by its process.
constexpr time_t kRuntimeStaleSeconds = 5;

// Remove the runtime directories of the user's earlier processes that ended without removing
// theirs (killed, or ended by a signal): unlocked, old enough, and the user's own.
void RemoveStaleRuntimeDirectories(const std::string& base) {
    DIR* dir = opendir(base.c_str());
    if (!dir)
        return;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() != sizeof kRuntimePrefix - 1 + 6 ||
            name.compare(0, sizeof kRuntimePrefix - 1, kRuntimePrefix) != 0)
            continue;
        std::string path = base + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
            std::time(nullptr) - info.st_mtime < kRuntimeStaleSeconds)
            continue;
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened;
        if (fstat(fd, &opened) == 0 && opened.st_ino == info.st_ino && opened.st_dev == info.st_dev &&
            flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        close(fd);
    }
    closedir(dir);
}

// Qt wants a runtime directory of the user's alone and warns on standard error when the session
// names none (a headless run, a service, su): without one, make a private directory for the
// process's lifetime, so the output holds only Kestrelon's own text.
void ProvideRuntimeDirectory() {
    const char* named = std::getenv("XDG_RUNTIME_DIR");
    if (named && *named)
        return;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    RemoveStaleRuntimeDirectories(base);
    std::string pattern = base + "/" + kRuntimePrefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) // mode 0700
        return;
    int lock = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock >= 0)
        flock(lock, LOCK_EX | LOCK_NB); // kept open until the process ends
    runtimeDirectory = pattern;
    setenv("XDG_RUNTIME_DIR", runtimeDirectory.c_str(), 1);
    std::atexit(RemovePrivateRuntimeDirectory);
}
} // namespace

void RemovePrivateRuntimeDirectory() {
    if (runtimeDirectory.empty() || runtimeDirectoryTaken.exchange(true))
        return;
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDirectory, ignored);
}

namespace {

// Before Qt starts: the offscreen platform where there is no desktop and the user chose none, and
// a runtime directory Qt can use.
void PrepareApplicationEnvironment() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((!display || !*display) && (!wayland || !*wayland) && (!platform || !*platform))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ProvideRuntimeDirectory();
}

// What every kind of application of the layer has once Qt has started: the C number formats, no
// quit when a last window closes, Qt's pool threads kept, the main thread's message dispatcher.
void SetUpApplication() {
    UseFixedNumberFormats();
    QLocale::setDefault(QLocale::c());
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Qt's pool threads (image scaling and conversion) end by themselves once idle for a while;
    // one that ended while the process ends would run Qt's thread clean-up under the static
    // destructors. Kept for the life of the process, they wait untouched until it is gone.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    CreateMainDispatcher();
}

} // namespace

// InitializeApplication: create the QApplication (or adopt one that exists) on the main thread.
// NOTE: without DISPLAY or WAYLAND_DISPLAY, and with no QT_QPA_PLATFORM chosen by the user, Qt's
// offscreen platform is used, so the program also runs (invisibly) where there is no desktop.
// NOTE: Qt takes the whole process locale from the environment when it starts; numbers and dates
// are put back to the C locale's form right after, so figures, dates and the numbers read from
// macros, fields and ks.ini are the same under any LANG. Qt's own widgets follow the same form.
bool InitializeApplication(int& argc, char** argv) {
    if (!IsMainThread())
        return false;
    if (!QCoreApplication::instance()) {
        PrepareApplicationEnvironment();
        application = new QApplication(argc, argv);
        ownsApplication = true;
    } else {
        application = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!application)
            return false;
    }
    UseLayerStyle();
    ApplyControlPainting();
    SetUpApplication();
    InstallInputFilter();
    InstallFirstFrameFill();
    return true;
}

// InitializeWindowlessApplication: a QGuiApplication with the layer's message queues, the C
// number formats and the runtime directory of InitializeApplication, for a program that creates no
// window of its own at first: no widget style, no input filter, no first-frame fill. The platform
// and its screen are there (the records name them, and a graphics window can still be made).
bool InitializeWindowlessApplication(int& argc, char** argv) {
    if (!IsMainThread())
        return false;
    if (QCoreApplication::instance())
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    PrepareApplicationEnvironment();
    new QGuiApplication(argc, argv);
    ownsApplication = true;
    SetUpApplication();
    return true;
}

// TerminateApplication: let pending deletions run; the QApplication itself ends with the process.
// NOTE: the application object is kept, since threads that the program does not wait for may
// still reach the main thread's queue while the process ends.
void TerminateApplication() {
    if (!QCoreApplication::instance() || !IsMainThread())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void EndProcess(int status, int32_t waitMs) {
    double end = MonotonicSeconds() + waitMs / 1000.0;
    while (ThreadsStillRunning() > 0 && MonotonicSeconds() < end) {
        ProcessPendingEvents();
        SleepMs(1);
    }
    if (ThreadsStillRunning() == 0)
        std::exit(status);
    RemovePrivateRuntimeDirectory();
    EndProcessNow(status);
}

} // namespace pf
