// The prepared program, made in the cache from the shipped small program.
//
// Content: the small program's bytes, then the padding up to kPreparedProgramBytes. The padding
// is a fixed xorshift stream: no file system can compress or share it, and every machine gets the
// same bytes, so the disk figures of two machines read the same data.
//
// Invariants: the file under kPreparedProgramName is always whole; it is written under no name
// (or a temporary one) and renamed into place only after its last byte reached the disk. The
// expected digest is worked out once per small program (its device, inode, size and time).
#include "workloads/prepared/prepared_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/os.h"

const char* const kPreparedProgramName = "x$$$ks00.exe";
const char* const kLoadProgramName = "ks-load-program";
const uint64_t kPreparedProgramBytes = KS_LOAD_PROGRAM_BYTES;

namespace {
constexpr size_t kChunkBytes = 1 << 20;
constexpr uint64_t kPaddingSeed = 0x9E3779B97F4A7C15ull;
constexpr mode_t kProgramMode = 0755;

std::string sourceOverride;
std::string cacheOverride;

// The digest: words of eight bytes folded by multiply, rotate and xor (little-endian, the last
// word padded with zeros), then the length. It detects a truncated, damaged or foreign file; it is
// no defence against someone who means to forge one, who could as well replace the small program.
class Digest {
public:
    void Add(const unsigned char* bytes, size_t count) {
        length_ += count;
        for (size_t i = 0; i < count; ++i) {
            word_ |= static_cast<uint64_t>(bytes[i]) << (8 * filled_);
            if (++filled_ == 8)
                Fold();
        }
    }
    uint64_t Value() {
        if (filled_ > 0)
            Fold();
        uint64_t h = state_ ^ length_;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return h;
    }

private:
    void Fold() {
        state_ ^= word_ * 0x87C37B91114253D5ull;
        state_ = ((state_ << 31) | (state_ >> 33)) * 0x4CF5AD432745937Full;
        word_ = 0;
        filled_ = 0;
    }
    uint64_t state_ = 0x2545F4914F6CDD1Dull;
    uint64_t word_ = 0;
    uint64_t length_ = 0;
    unsigned filled_ = 0;
};

// The padding stream, chunk by chunk.
class Padding {
public:
    void Fill(unsigned char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 7;
            state_ ^= state_ << 17;
            bytes[i] = static_cast<unsigned char>(state_ >> 56);
        }
    }

private:
    uint64_t state_ = kPaddingSeed;
};

std::string SourcePath() {
    return sourceOverride.empty() ? pf::ProgramDirectory() + "/" + kLoadProgramName : sourceOverride;
}

std::string CacheDirectory() {
    return cacheOverride.empty() ? pf::UserCacheDirectory() : cacheOverride;
}

std::string Reason(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

bool WriteAll(int fd, const unsigned char* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Read the small program whole; it is a few kilobytes.
bool ReadSource(const std::string& path, std::vector<unsigned char>* bytes, struct stat* info,
                std::string* problem) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *problem = Reason("cannot read the small program", path, errno);
        return false;
    }
    bool ok = fstat(fd, info) == 0 && S_ISREG(info->st_mode);
    bytes->clear();
    unsigned char chunk[65536];
    ssize_t n = 0;
    while (ok && (n = read(fd, chunk, sizeof chunk)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    int error = errno;
    close(fd);
    if (!ok) {
        *problem = Reason("cannot read the small program", path, error ? error : EINVAL);
        return false;
    }
    if (bytes->empty() || bytes->size() >= kPreparedProgramBytes) {
        *problem = "the small program " + path + " is empty or not smaller than the prepared program";
        return false;
    }
    return true;
}

// Stream the prepared content to fd (when fd >= 0) and into digest.
bool Produce(const std::vector<unsigned char>& source, int fd, Digest* digest) {
    digest->Add(source.data(), source.size());
    if (fd >= 0 && !WriteAll(fd, source.data(), source.size()))
        return false;
    std::vector<unsigned char> chunk(kChunkBytes);
    Padding padding;
    for (uint64_t left = kPreparedProgramBytes - source.size(); left > 0;) {
        size_t count = left < chunk.size() ? static_cast<size_t>(left) : chunk.size();
        padding.Fill(chunk.data(), count);
        digest->Add(chunk.data(), count);
        if (fd >= 0 && !WriteAll(fd, chunk.data(), count))
            return false;
        left -= count;
    }
    return true;
}

// The expected digest of the prepared program, kept for the small program it was worked out for.
struct Expected {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec changed = {};
    uint64_t digest = 0;
};
std::mutex expectedLock;
Expected expected;

bool SameSource(const Expected& known, const struct stat& info) {
    return known.size == info.st_size && known.device == info.st_dev && known.inode == info.st_ino &&
           known.changed.tv_sec == info.st_mtim.tv_sec && known.changed.tv_nsec == info.st_mtim.tv_nsec;
}

void Remember(const struct stat& info, uint64_t digest) {
    expected = {info.st_dev, info.st_ino, info.st_size, info.st_mtim, digest};
}

// Write the prepared program into directory and rename it to target. The file has no name until
// it is whole where the file system allows (O_TMPFILE), so a process killed on the way leaves
// nothing behind; elsewhere a temporary name is removed on any failure.
bool Make(const std::vector<unsigned char>& source, const std::string& directory, const std::string& target,
          uint64_t* digest, std::string* problem) {
    uint32_t made = pf::CreateDirectoryPath(directory);
    if (made != pf::NO_ERROR) {
        *problem = Reason("cannot make the cache directory", directory,
                          made == pf::ERROR_ACCESS_DENIED ? EACCES : ENOENT);
        return false;
    }
    std::string temporary = target + ".XXXXXX";
    bool named = false;
    int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kProgramMode);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        fd = mkostemp(temporary.data(), O_CLOEXEC);
        named = fd >= 0;
    }
    if (fd < 0) {
        *problem = Reason("cannot write in the cache directory", directory, errno);
        return false;
    }
    Digest sum;
    bool ok = Produce(source, fd, &sum) && fchmod(fd, kProgramMode) == 0 && fsync(fd) == 0;
    int error = errno;
    if (ok && !named) {
        // Give the finished file a temporary name first: a link cannot replace an existing file.
        std::snprintf(temporary.data() + temporary.size() - 6, 7, "%06u", static_cast<unsigned>(getpid() % 1000000));
        std::string handle = "/proc/self/fd/" + std::to_string(fd);
        unlink(temporary.c_str());
        ok = linkat(AT_FDCWD, handle.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
        error = errno;
        named = ok;
    }
    close(fd);
    if (ok) {
        ok = rename(temporary.c_str(), target.c_str()) == 0;
        error = errno;
    }
    if (!ok) {
        if (named)
            unlink(temporary.c_str());
        *problem = Reason("cannot write the prepared program", target, error ? error : EIO);
        return false;
    }
    *digest = sum.Value();
    return true;
}
} // namespace

bool PreparedProgramDigest(const std::string& path, uint64_t* digest) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    Digest sum;
    std::vector<unsigned char> chunk(kChunkBytes);
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        sum.Add(chunk.data(), static_cast<size_t>(n));
    }
    close(fd);
    if (ok)
        *digest = sum.Value();
    return ok;
}

bool PreparedProgram(std::string* path, std::string* problem) {
    std::string directory = CacheDirectory();
    if (directory.empty()) {
        *problem = "there is no cache directory: neither XDG_CACHE_HOME nor a home directory is set";
        return false;
    }
    std::string target = directory + "/" + kPreparedProgramName;
    std::string source = SourcePath();
    std::vector<unsigned char> bytes;
    struct stat sourceInfo;
    std::lock_guard<std::mutex> hold(expectedLock);
    if (!ReadSource(source, &bytes, &sourceInfo, problem))
        return false;
    if (!SameSource(expected, sourceInfo)) {
        Digest digest;
        Produce(bytes, -1, &digest);
        Remember(sourceInfo, digest.Value());
    }
    // The file in place is used when it has the size and the digest of a fresh one.
    struct stat info;
    uint64_t digest = 0;
    if (lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uint64_t>(info.st_size) == kPreparedProgramBytes && (info.st_mode & S_IXUSR) &&
        PreparedProgramDigest(target, &digest) && digest == expected.digest) {
        *path = target;
        return true;
    }
    if (!Make(bytes, directory, target, &digest, problem))
        return false;
    *path = target;
    return true;
}

void SetLoadProgramSource(const std::string& path) {
    std::lock_guard<std::mutex> hold(expectedLock);
    sourceOverride = path;
}

void SetPreparedProgramCache(const std::string& directory) {
    std::lock_guard<std::mutex> hold(expectedLock);
    cacheOverride = directory;
}
