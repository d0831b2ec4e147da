// Paths of the user's own files: the base directories, the program's shared data, directories made on first use, whether a
// directory can be written, and where a chain of symbolic links leads.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/os.h"

namespace pf {
namespace {
// Links followed before a path counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

// the user's home directory: HOME, else the password database's entry
std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    struct passwd* entry = getpwuid(getuid());
    if (entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return "";
}

// the directory part of path ("." when there is none)
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Kestrelon's directory under one of the user's base directories: the variable's value when it is
// an absolute path, else the fallback below the home directory; empty without a home directory.
// NOTE: a relative value is ignored, as the base-directory rules ask.
std::string BaseDirectory(const char* variable, const char* fallbackBelowHome) {
    const char* named = std::getenv(variable);
    if (named && named[0] == '/')
        return std::string(named) + "/kestrelon";
    std::string home = HomeDirectory();
    if (home.empty())
        return "";
    return (home == "/" ? "" : home) + "/" + fallbackBelowHome + "/kestrelon";
}
} // namespace

std::string UserDataDirectory() {
    return BaseDirectory("XDG_DATA_HOME", ".local/share");
}

std::string UserConfigDirectory() {
    return BaseDirectory("XDG_CONFIG_HOME", ".config");
}

std::string UserStateDirectory() {
    return BaseDirectory("XDG_STATE_HOME", ".local/state");
}

std::string UserCacheDirectory() {
    return BaseDirectory("XDG_CACHE_HOME", ".cache");
}

// The installed layout puts the executable in PREFIX/lib/kestrelon and the shared data in
// PREFIX/share/kestrelon; the build tree keeps the same two levels (build/lib/kestrelon and
// build/share/kestrelon), so one relative path serves both.
std::string ProgramDataDirectory() {
    std::string program = ProgramDirectory();
    std::string lib = DirectoryOf(program);
    std::string prefix = DirectoryOf(lib);
    return (prefix == "/" ? "" : prefix) + "/share/kestrelon";
}

// IsWritableDirectory: path is a directory in which the user may create files.
bool IsWritableDirectory(const std::string& path) {
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return access(path.c_str(), W_OK | X_OK) == 0;
}

// CreateDirectoryPath: make path and every missing directory above it.
// NOTE: the directories made are the user's alone (mode 0700), as the desktop's base directories
// are; existing ones keep their modes.
uint32_t CreateDirectoryPath(const std::string& path) {
    if (path.empty())
        return ERROR_PATH_NOT_FOUND;
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? NO_ERROR : ERROR_ACCESS_DENIED;
    std::string parent = DirectoryOf(path);
    if (parent != path && parent != "." && parent != "/") {
        uint32_t rc = CreateDirectoryPath(parent);
        if (rc != NO_ERROR)
            return rc;
    }
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return NO_ERROR;
    return errno == EACCES || errno == EPERM || errno == EROFS ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
}

// ResolveLinks: where path leads when its final name is a symbolic link, link after link.
// NOTE: the directories above are taken as they are; a link to a file that does not exist yet
// gives that file's path, so a save through the link creates it there.
uint32_t ResolveLinks(const std::string& path, std::string* target) {
    std::string current = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *target = current;
            return NO_ERROR;
        }
        std::string next(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        for (;;) {
            ssize_t n = readlink(current.c_str(), next.data(), next.size());
            if (n < 0)
                return ERROR_PATH_NOT_FOUND;
            if (static_cast<size_t>(n) < next.size()) {
                next.resize(static_cast<size_t>(n));
                break;
            }
            next.resize(next.size() * 2);
        }
        if (next.empty())
            return ERROR_PATH_NOT_FOUND;
        current = next[0] == '/' ? next : DirectoryOf(current) + "/" + next;
    }
    return ERROR_PATH_NOT_FOUND; // a loop of links
}

} // namespace pf
