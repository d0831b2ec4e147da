// Files replaced whole: the new content is written to a temporary file beside the file and
// renamed over it, so that a reader sees the old content or the new, never a part.
//
// A temporary is named after the file, ".tmp" and six digits ("ks.ini.tmp042917"). Its writer
// holds an exclusive lock on it from just after creating it until it has been renamed; the kernel
// drops the lock when the writer dies. A temporary that nobody holds locked and that is older
// than a few seconds (the time between creating and locking it) is a leftover of a writer that
// was killed, and the next save of the same file removes it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

#include "platform/os.h"

namespace pf {
namespace {
constexpr char kTemporaryMark[] = ".tmp";
constexpr size_t kTemporaryDigits = 6;
// A temporary younger than this may still be on its way to being locked by its writer.
constexpr time_t kStaleAfterSeconds = 5;
constexpr int kNameAttempts = 100;

uint32_t ErrorOf(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    default:
        return ERROR_WRITE_FAULT;
    }
}

// whether name is base followed by the temporary mark and exactly the temporary's digits
bool IsTemporaryOf(const std::string& name, const std::string& base) {
    std::string prefix = base + kTemporaryMark;
    if (name.size() != prefix.size() + kTemporaryDigits || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

// remove the temporary at path if its writer is gone: unlocked, old enough, still the same file
void RemoveIfStale(const std::string& path) {
    struct stat before;
    if (lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
        return;
    if (std::time(nullptr) - before.st_mtime < kStaleAfterSeconds)
        return;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened, now;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && lstat(path.c_str(), &now) == 0 &&
        opened.st_dev == now.st_dev && opened.st_ino == now.st_ino && opened.st_nlink == 1)
        unlink(path.c_str());
    close(fd);
}

// remove the stale temporaries of the file base in directory
void RemoveStaleTemporaries(const std::string& directory, const std::string& base) {
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (IsTemporaryOf(name, base))
            RemoveIfStale(directory + "/" + name);
    }
    closedir(dir);
}

// write all of data to fd
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

// ReplaceFileContent: make data the whole content of path in one step.
// NOTE: a path that is a symbolic link keeps being one: the file it leads to is replaced. The
// file keeps its permission bits (a new one gets newFileMode less the umask); the new content is on the drive before it takes the old one's
// place. Stale temporaries of earlier saves that were killed are removed.
uint32_t ReplaceFileContent(const std::string& path, const std::string& data, uint32_t newFileMode,
                            int* systemError) {
    int ignored = 0;
    int& failure = systemError ? *systemError : ignored;
    failure = 0;
    std::string target;
    uint32_t rc = ResolveLinks(path, &target);
    if (rc != NO_ERROR) {
        failure = ELOOP;
        return rc;
    }
    size_t slash = target.rfind('/');
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) {
        failure = EISDIR;
        return ERROR_PATH_NOT_FOUND;
    }
    RemoveStaleTemporaries(directory, base);

    struct stat existing;
    bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        failure = EISDIR;
        return ERROR_ACCESS_DENIED;
    }

    std::random_device random;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        char digits[kTemporaryDigits + 1];
        std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(random() % 1000000));
        temporary = target + kTemporaryMark + digits;
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(newFileMode & 07777));
        if (fd < 0 && errno != EEXIST) {
            failure = errno;
            return ErrorOf(errno);
        }
    }
    if (fd < 0) {
        failure = EEXIST;
        return ERROR_WRITE_FAULT;
    }
    flock(fd, LOCK_EX | LOCK_NB); // new and ours alone, so it cannot be held by anyone else

    bool ok = (!exists || fchmod(fd, existing.st_mode & 07777) == 0) && WriteAll(fd, data) && fsync(fd) == 0;
    int error = errno;
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        close(fd);
        failure = error;
        return ErrorOf(error);
    }
    // The rename itself reaches the drive with its directory.
    int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    close(fd); // the lock goes only now, after the temporary's name is gone
    return NO_ERROR;
}

} // namespace pf
