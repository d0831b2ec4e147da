// Drives: which drive letters exist and which directory each of them names.
//
// The map is built anew on every query, from KSDRIVES when it is set, otherwise from the user's
// home directory and the mounted file systems; nothing is kept between queries.
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/os.h"

namespace pf {
namespace {
// return the user's home directory
std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    struct passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

// undo the octal escapes (\040 for a blank) of a mountinfo field
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// Lines: the lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Fields: the first `wanted` words of a line, as blanks and tabs part them.
std::vector<std::string> Fields(const std::string& line, size_t wanted) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (fields.size() < wanted) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            break;
        size_t end = line.find_first_of(" \t", at);
        if (end == std::string::npos)
            end = line.size();
        fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// the drives KSDRIVES names: "C=/home/ana;D=/mnt/data;A=/media/stick"; malformed parts are skipped
std::vector<DriveInfo> DrivesFromVariable(const std::string& value) {
    std::vector<DriveInfo> drives;
    for (size_t start = 0; start <= value.size();) {
        size_t end = value.find(';', start);
        if (end == std::string::npos)
            end = value.size();
        std::string part = value.substr(start, end - start);
        start = end + 1;
        if (part.empty())
            continue;
        size_t equals = part.find('=');
        if (equals == std::string::npos)
            continue;
        std::string name = part.substr(0, equals);
        std::string directory = part.substr(equals + 1);
        name.erase(std::remove_if(name.begin(), name.end(),
                                  [](unsigned char c) { return std::isspace(c) || c == ':'; }),
                   name.end());
        if (name.size() != 1 || !std::isalpha(static_cast<unsigned char>(name[0])) || directory.empty())
            continue;
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        bool taken = std::any_of(drives.begin(), drives.end(),
                                 [letter](const DriveInfo& d) { return d.letter == letter; });
        if (!taken)
            drives.push_back({letter, directory, letter == 'A' || letter == 'B'});
    }
    return drives;
}

// the drives of the machine: the home directory, the user's writable local file systems, media
std::vector<DriveInfo> DrivesFromMounts() {
    std::vector<DriveInfo> drives;
    std::string home = HomeDirectory();
    drives.push_back({'C', home, false});
    char nextFixed = 'D';
    char nextRemovable = 'A';
    std::set<std::string> devices; // each file system once, however often it is mounted
    std::set<std::string> seen{home};
    struct stat homeInfo;
    if (stat(home.c_str(), &homeInfo) == 0) // the file system of C: is no further drive
        devices.insert(std::to_string(major(homeInfo.st_dev)) + ":" + std::to_string(minor(homeInfo.st_dev)));
    std::string mounts;
    if (!ReadWholeFile("/proc/self/mountinfo", &mounts))
        mounts.clear();
    for (const std::string& line : Lines(mounts)) {
        // id parent major:minor root mount-point options ... - type source super-options
        std::vector<std::string> fields = Fields(line, 5);
        if (fields.size() < 5)
            continue;
        const std::string& device = fields[2];
        std::string mountPoint = fields[4];
        mountPoint = Unescape(mountPoint);
        if (StartsWith(device, "0:"))
            continue; // not a block device: proc, tmpfs, overlay and the like
        struct stat info;
        if (stat(mountPoint.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        if (!devices.insert(device).second || !seen.insert(mountPoint).second)
            continue;
        bool removable = StartsWith(mountPoint, "/media/") || StartsWith(mountPoint, "/run/media/");
        if (removable) {
            if (nextRemovable <= 'B')
                drives.push_back({nextRemovable++, mountPoint, true});
        } else if (nextFixed <= 'Z' && access(mountPoint.c_str(), W_OK) == 0) {
            drives.push_back({nextFixed++, mountPoint, false});
        }
    }
    std::sort(drives.begin(), drives.end(),
              [](const DriveInfo& a, const DriveInfo& b) { return a.letter < b.letter; });
    return drives;
}
} // namespace

// QueryDriveMap: the drives that exist, in letter order.
// NOTE: KSDRIVES, when set, names exactly the drives that exist (even an empty value: none);
// otherwise C: is the home directory, D: to Z: the further file systems of block devices that the
// user can write to, in mount order, and A: and B: removable media under /media or /run/media.
// The file system that holds the home directory is not counted again.
std::vector<DriveInfo> QueryDriveMap() {
    std::string value;
    if (ScanEnv("KSDRIVES", &value) == NO_ERROR) {
        std::vector<DriveInfo> drives = DrivesFromVariable(value);
        std::sort(drives.begin(), drives.end(),
                  [](const DriveInfo& a, const DriveInfo& b) { return a.letter < b.letter; });
        return drives;
    }
    return DrivesFromMounts();
}

// DriveDirectory: the directory of "C:" (or "c:", "C"), empty when there is no such drive.
std::string DriveDirectory(const std::string& drive) {
    if (drive.empty() || !std::isalpha(static_cast<unsigned char>(drive[0])))
        return "";
    if (drive.size() > 2 || (drive.size() == 2 && drive[1] != ':'))
        return "";
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    for (const DriveInfo& info : QueryDriveMap())
        if (info.letter == letter)
            return info.directory;
    return "";
}

} // namespace pf
