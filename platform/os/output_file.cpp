// Files that take a program's output (exports, reports): checked before the work that fills
// them, then written whole with every step checked. A regular file is replaced in one step; a
// device, a FIFO or a descriptor of the process is written where it is, since renaming a
// regular file over /dev/null or a shell's pipe would destroy what the name stood for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os.h"

namespace pf {

struct OutputFile {
    std::string path; // a regular file's path, replaced at the write
    int fd = -1;      // an output written in place, opened by OpenOutputFile
    bool written = false;
};

namespace {
constexpr int kMaxHops = 40;

std::string Reason(int error) {
    return std::strerror(error);
}

bool NamesADescriptor(const std::string& path) {
    return path.rfind("/proc/", 0) == 0 || path.rfind("/dev/fd/", 0) == 0 || path == "/dev/stdout" ||
           path == "/dev/stderr";
}

std::string Parent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whether path, or a symbolic link on the way from it to its file, names an open descriptor of
// a process (/dev/stdout, /dev/fd/N, /proc/PID/fd/N): its target is the descriptor's file, and
// that file may be a shell's redirection that must keep its identity.
bool LeadsThroughADescriptor(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        if (NamesADescriptor(current))
            return true;
        char next[4096];
        ssize_t n = readlink(current.c_str(), next, sizeof next - 1);
        if (n <= 0)
            return false;
        next[n] = '\0';
        if (next[0] != '/') // "pipe:[1234]" and relative links
            return next[0] != '\0' && std::strchr(next, ':') != nullptr;
        current = next;
    }
    return false;
}

// a regular file of that name (or none yet) can be made or replaced: its directory exists and
// takes files, and an existing file may be written
bool CheckReplaceable(const std::string& path, std::string* reason) {
    std::string target;
    if (ResolveLinks(path, &target) != NO_ERROR) {
        *reason = Reason(ELOOP);
        return false;
    }
    if (target.empty() || target.back() == '/') {
        *reason = Reason(EISDIR);
        return false;
    }
    struct stat directory;
    std::string parent = Parent(target);
    if (stat(parent.c_str(), &directory) != 0) {
        *reason = Reason(errno);
        return false;
    }
    if (!S_ISDIR(directory.st_mode)) {
        *reason = Reason(ENOTDIR);
        return false;
    }
    if (access(parent.c_str(), W_OK | X_OK) != 0 ||
        (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0)) {
        *reason = Reason(errno);
        return false;
    }
    return true;
}
} // namespace

// OpenOutputFile: check that path can take the output, opening it now when it is written in
// place.
OutputFile* OpenOutputFile(const std::string& path, std::string* reason) {
    if (path.empty()) {
        *reason = Reason(ENOENT);
        return nullptr;
    }
    struct stat info;
    bool exists = stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        *reason = Reason(EISDIR);
        return nullptr;
    }
    bool inPlace = exists && (!S_ISREG(info.st_mode) || LeadsThroughADescriptor(path));
    auto* file = new OutputFile;
    if (!inPlace) {
        if (!CheckReplaceable(path, reason)) {
            delete file;
            return nullptr;
        }
        file->path = path;
        return file;
    }
    // A regular file behind a descriptor is a redirection the shell has opened (and emptied, or
    // means to add to): the output follows what it holds.
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (S_ISREG(info.st_mode) ? O_APPEND : 0);
    do
        file->fd = open(path.c_str(), flags);
    while (file->fd < 0 && errno == EINTR);
    if (file->fd < 0) {
        *reason = Reason(errno);
        delete file;
        return nullptr;
    }
    return file;
}

// WriteOutputFile: the whole content, every step checked.
bool WriteOutputFile(OutputFile* file, const std::string& data, std::string* reason) {
    if (!file || file->written) {
        *reason = Reason(EBADF);
        return false;
    }
    file->written = true;
    if (file->fd < 0) {
        int error = 0;
        if (ReplaceFileContent(file->path, data, 0666, &error) == NO_ERROR)
            return true;
        *reason = Reason(error ? error : EIO);
        return false;
    }
    size_t done = 0;
    int error = 0;
    while (done < data.size() && error == 0) {
        ssize_t n = write(file->fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        else if (n == 0)
            error = EIO;
        else
            done += static_cast<size_t>(n);
    }
    // A regular file behind a descriptor must hold the output once it is reported as written;
    // devices and pipes have nothing to flush (their fsync fails with EINVAL).
    struct stat info;
    if (error == 0 && fstat(file->fd, &info) == 0 && S_ISREG(info.st_mode) && fsync(file->fd) != 0)
        error = errno;
    if (close(file->fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    file->fd = -1;
    if (error != 0) {
        *reason = Reason(error);
        return false;
    }
    return true;
}

// OutputIsStandardOutput: the same open file as descriptor 1.
bool OutputIsStandardOutput(const OutputFile* file) {
    struct stat ours, standard;
    return file && file->fd >= 0 && fstat(file->fd, &ours) == 0 && fstat(STDOUT_FILENO, &standard) == 0 &&
           ours.st_dev == standard.st_dev && ours.st_ino == standard.st_ino;
}

// CloseOutputFile: release the output.
void CloseOutputFile(OutputFile* file) {
    if (!file)
        return;
    if (file->fd >= 0)
        close(file->fd);
    delete file;
}

} // namespace pf
