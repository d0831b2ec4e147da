// Files: open with actions, share modes and the no-cache, write-through mode; read, write, seek,
// size, close, delete, copy and path queries; the write-back of a file system.
//
// Invariants: a File belongs to the thread that uses it (one handle is never used by two threads
// at once). The table of open files, which the share modes are checked against, is guarded by
// its own mutex and holds one record per open handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os.h"

namespace pf {

struct File {
    int fd = -1;
    uint64_t position = 0;
    uint32_t access = OPEN_ACCESS_READONLY; // as asked for
    uint32_t share = OPEN_SHARE_DENYNONE;
    bool direct = false;       // O_DIRECT is in force on fd
    bool dropPages = false;    // no-cache without O_DIRECT: pages are dropped after each transfer
    bool canRead = false;      // fd was opened with read access (the bounce buffer needs it)
    bool writeThrough = false; // O_DSYNC is in force on fd
    uint32_t align = 1;        // step of positions and lengths that O_DIRECT takes as they are
    uint32_t memAlign = 1;     // alignment that O_DIRECT asks of buffers
    dev_t device = 0;
    ino_t inode = 0;
    char* bounce = nullptr; // aligned bounce buffer for transfers O_DIRECT cannot do as asked
    size_t bounceBytes = 0;
};

namespace {
// Alignment of O_DIRECT transfers where the system does not say: right for drives of 512- and
// of 4096-byte sectors alike.
constexpr uint32_t kFallbackAlign = 4096;
// Largest folio in which the page cache may hold a file.
constexpr uint64_t kFolioSpan = 2u << 20;
// Largest piece moved through the bounce buffer at once.
constexpr uint64_t kBounceChunk = 1u << 20;

std::atomic<bool> refuseDirectIo{false}; // checks only
std::atomic<uint64_t> indirectTransfers{0};

std::mutex openFilesLock;
std::vector<File*> openFiles; // guarded by openFilesLock

// map an errno value to a return code
uint32_t ErrorFromErrno(int error, uint32_t fallback = ERROR_GEN_FAILURE) {
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
    case EISDIR:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return fallback;
    }
}

bool ReadsOf(uint32_t access) {
    return access == OPEN_ACCESS_READONLY || access == OPEN_ACCESS_READWRITE;
}
bool WritesOf(uint32_t access) {
    return access == OPEN_ACCESS_WRITEONLY || access == OPEN_ACCESS_READWRITE;
}
bool DeniesRead(uint32_t share) {
    return share == OPEN_SHARE_DENYREAD || share == OPEN_SHARE_DENYREADWRITE;
}
bool DeniesWrite(uint32_t share) {
    return share == OPEN_SHARE_DENYWRITE || share == OPEN_SHARE_DENYREADWRITE;
}

// whether a new open of the file conflicts with the share modes of the opens it already has
bool ShareConflict(const File& candidate) {
    for (const File* other : openFiles) {
        if (other->device != candidate.device || other->inode != candidate.inode)
            continue;
        if ((ReadsOf(candidate.access) && DeniesRead(other->share)) ||
            (WritesOf(candidate.access) && DeniesWrite(other->share)) ||
            (ReadsOf(other->access) && DeniesRead(candidate.share)) ||
            (WritesOf(other->access) && DeniesWrite(candidate.share)))
            return true;
    }
    return false;
}

// release everything a File holds
void DisposeFile(File* file) {
    if (file->fd >= 0)
        close(file->fd);
    std::free(file->bounce);
    delete file;
}

// make the bounce buffer at least bytes large
bool EnsureBounce(File* file, size_t bytes) {
    if (file->bounceBytes >= bytes)
        return true;
    std::free(file->bounce);
    file->bounce = nullptr;
    file->bounceBytes = 0;
    void* block = nullptr;
    if (posix_memalign(&block, std::max<size_t>(file->memAlign, kFallbackAlign), bytes) != 0)
        return false;
    file->bounce = static_cast<char*>(block);
    file->bounceBytes = bytes;
    return true;
}

// whether O_DIRECT takes a transfer of the file as it is asked for
bool Aligned(const File* file, uint64_t position, uint64_t length, const void* buffer) {
    return position % file->align == 0 && length % file->align == 0 &&
           reinterpret_cast<uintptr_t>(buffer) % file->memAlign == 0;
}

bool UsableAlignment(uint64_t value) {
    return value >= 1 && value <= (1u << 20) && (value & (value - 1)) == 0;
}

// the logical block size of a block device from sysfs (readable by any user), 0 if unknown; a
// partition has none of its own and takes its disk's
uint32_t SysfsLogicalBlockSize(unsigned major, unsigned minor) {
    std::string device = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    for (const char* leaf : {"/queue/logical_block_size", "/../queue/logical_block_size"}) {
        int fd = open((device + leaf).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char text[32] = {};
        ssize_t got = read(fd, text, sizeof text - 1);
        close(fd);
        if (got > 0) {
            unsigned long value = std::strtoul(text, nullptr, 10);
            if (UsableAlignment(value) && value >= 512)
                return static_cast<uint32_t>(value);
        }
    }
    return 0;
}

// The alignment O_DIRECT asks of the file's positions and lengths, and of buffers: what the file
// system reports for the file, else the logical block size of the device it lies on, else 4096.
void QueryDirectAlignment(int fd, const struct stat& info, uint32_t* align, uint32_t* memAlign) {
    *align = 0;
    *memAlign = 0;
#ifdef STATX_DIOALIGN
    struct statx extended;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &extended) == 0 &&
        (extended.stx_mask & STATX_DIOALIGN) && UsableAlignment(extended.stx_dio_offset_align)) {
        *align = extended.stx_dio_offset_align;
        if (UsableAlignment(extended.stx_dio_mem_align))
            *memAlign = extended.stx_dio_mem_align;
    }
#endif
    if (*align == 0 && major(info.st_dev) != 0)
        *align = SysfsLogicalBlockSize(major(info.st_dev), minor(info.st_dev));
    if (*align == 0)
        *align = kFallbackAlign;
    if (*memAlign == 0)
        *memAlign = *align;
}

// pread until length bytes, the end of the file or an error; result: bytes read or -1
ssize_t PreadFull(int fd, char* buffer, size_t length, uint64_t position) {
    size_t done = 0;
    while (done < length) {
        ssize_t got = pread(fd, buffer + done, length - done, static_cast<off_t>(position + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// pwrite until length bytes or an error; *error gets errno on failure
size_t PwriteFull(int fd, const char* buffer, size_t length, uint64_t position, int* error) {
    size_t done = 0;
    *error = 0;
    while (done < length) {
        ssize_t put = pwrite(fd, buffer + done, length - done, static_cast<off_t>(position + done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            break;
        }
        if (put == 0) {
            *error = ENOSPC;
            break;
        }
        done += static_cast<size_t>(put);
    }
    return done;
}

// Drop the cached pages of a range. The cache keeps a file in folios of up to 2 MiB and drops
// only the folios that lie wholly inside the range, so the range is widened to them.
void DropRange(int fd, uint64_t position, uint64_t length) {
    uint64_t start = position / kFolioSpan * kFolioSpan;
    uint64_t end = (position + length + kFolioSpan - 1) / kFolioSpan * kFolioSpan;
    posix_fadvise(fd, static_cast<off_t>(start), static_cast<off_t>(end - start), POSIX_FADV_DONTNEED);
}

// with the no-cache mode on a file system that refuses O_DIRECT: drop the pages just moved
void DropPages(File* file, uint64_t position, uint64_t length, bool written) {
    if (!file->dropPages || length == 0)
        return;
    // Dirty pages cannot be dropped: without write-through they are written out first.
    if (written && !file->writeThrough)
        sync_file_range(file->fd, static_cast<off_t>(position), static_cast<off_t>(length),
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    DropRange(file->fd, position, length);
}

// turn O_DIRECT on or off for an open file descriptor
bool SetDirect(int fd, bool on) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    flags = on ? (flags | O_DIRECT) : (flags & ~O_DIRECT);
    return fcntl(fd, F_SETFL, flags) == 0;
}

// read through the aligned bounce buffer: one chunk at position; result bytes or -1
ssize_t BounceRead(File* file, char* out, size_t length, uint64_t position) {
    uint64_t start = position / file->align * file->align;
    uint64_t end = (position + length + file->align - 1) / file->align * file->align;
    if (!EnsureBounce(file, end - start)) {
        errno = ENOMEM;
        return -1;
    }
    ssize_t got = PreadFull(file->fd, file->bounce, end - start, start);
    if (got < 0)
        return -1;
    uint64_t skip = position - start;
    if (static_cast<uint64_t>(got) <= skip)
        return 0;
    size_t usable = std::min<size_t>(length, static_cast<size_t>(got - skip));
    std::memcpy(out, file->bounce + skip, usable);
    return static_cast<ssize_t>(usable);
}

// write through the aligned bounce buffer (read, patch, write back); result bytes written
size_t BounceWrite(File* file, const char* data, size_t length, uint64_t position, int* error) {
    *error = 0;
    struct stat info;
    if (fstat(file->fd, &info) != 0) {
        *error = errno;
        return 0;
    }
    uint64_t oldSize = static_cast<uint64_t>(info.st_size);
    uint64_t start = position / file->align * file->align;
    uint64_t end = (position + length + file->align - 1) / file->align * file->align;
    size_t span = static_cast<size_t>(end - start);
    if (!EnsureBounce(file, span)) {
        *error = ENOMEM;
        return 0;
    }
    ssize_t got = start < oldSize ? PreadFull(file->fd, file->bounce, span, start) : 0;
    if (got < 0) {
        *error = errno;
        return 0;
    }
    std::memset(file->bounce + got, 0, span - static_cast<size_t>(got));
    std::memcpy(file->bounce + (position - start), data, length);
    size_t put = PwriteFull(file->fd, file->bounce, span, start, error);
    if (put < span) {
        // Only the part of the caller's data that reached the file counts.
        uint64_t reached = start + put;
        size_t counted =
            reached > position ? static_cast<size_t>(std::min<uint64_t>(reached - position, length)) : 0;
        if (start + put > oldSize)
            (void)ftruncate(file->fd, static_cast<off_t>(std::max<uint64_t>(oldSize, position + counted)));
        return counted;
    }
    uint64_t newSize = std::max<uint64_t>(oldSize, position + length);
    if (end > newSize) {
        // The aligned write went past the true end of the data: cut the file back to it.
        if (ftruncate(file->fd, static_cast<off_t>(newSize)) != 0 || fdatasync(file->fd) != 0) {
            *error = errno;
            return 0;
        }
    }
    return length;
}

// open path with the caller's access; result fd or -1 with errno
int OpenDescriptor(const std::string& path, int accessFlags, int extraFlags) {
    int fd;
    do {
        fd = open(path.c_str(), accessFlags | extraFlags | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

// OpenFile: open or create path as the actions and the mode say.
// NOTE: handles are never inherited by child programs. Share modes are checked among this
// process's own opens (ERROR_SHARING_VIOLATION). The file must be a regular file: directories,
// devices and pipes are refused. With OPEN_FLAGS_NO_CACHE or OPEN_FLAGS_NO_LINKS a final
// symbolic link, or a file with more than one name (a hard link), is refused, so a test file
// cannot be turned into a way of writing over another file. initialSize is given to a file that
// is created or replaced; a created file whose space cannot be reserved is removed again
// (ERROR_DISK_FULL).
uint32_t OpenFile(const std::string& path, File** file, uint32_t* actionTaken, uint64_t initialSize,
                  uint32_t attributes, uint32_t openFlag, uint32_t openMode) {
    (void)attributes; // Linux files keep no archive or system attributes.
    if (!file)
        return ERROR_INVALID_PARAMETER;
    *file = nullptr;
    if (actionTaken)
        *actionTaken = 0;
    uint32_t ifExists = openFlag & 0x000F;
    uint32_t ifNew = openFlag & 0x00F0;
    uint32_t access = openMode & 0x0007;
    uint32_t share = openMode & 0x0070;
    if (access > OPEN_ACCESS_READWRITE || ifExists > OPEN_ACTION_REPLACE_IF_EXISTS ||
        (ifNew != OPEN_ACTION_FAIL_IF_NEW && ifNew != OPEN_ACTION_CREATE_IF_NEW) || path.empty())
        return ERROR_INVALID_PARAMETER;
    if (share == 0)
        share = OPEN_SHARE_DENYNONE;
    bool noCache = (openMode & OPEN_FLAGS_NO_CACHE) != 0;
    bool writeThrough = (openMode & OPEN_FLAGS_WRITE_THROUGH) != 0;
    bool noLinks = noCache || (openMode & OPEN_FLAGS_NO_LINKS) != 0;

    int accessFlags =
        access == OPEN_ACCESS_READONLY ? O_RDONLY : (access == OPEN_ACCESS_WRITEONLY ? O_WRONLY : O_RDWR);
    // The bounce buffer of the no-cache mode reads what it patches, so it asks for read access too.
    bool widened = noCache && access == OPEN_ACCESS_WRITEONLY;
    int extra = (noLinks ? O_NOFOLLOW : 0) | (writeThrough ? O_DSYNC : 0);

    int fd = -1;
    bool created = false;
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
        fd = OpenDescriptor(path, widened ? O_RDWR : accessFlags, extra);
        if (fd < 0 && widened && errno == EACCES) {
            widened = false;
            fd = OpenDescriptor(path, accessFlags, extra);
        }
        if (fd >= 0)
            break;
        if (errno != ENOENT || ifNew != OPEN_ACTION_CREATE_IF_NEW)
            return ErrorFromErrno(errno, ERROR_OPEN_FAILED);
        fd = OpenDescriptor(path, widened ? O_RDWR : accessFlags, extra | O_CREAT | O_EXCL);
        if (fd >= 0) {
            created = true;
            break;
        }
        if (errno != EEXIST)
            return ErrorFromErrno(errno, ERROR_OPEN_FAILED);
        // Someone created it between the two opens: open it as an existing file.
    }
    if (fd < 0)
        return ERROR_OPEN_FAILED;

    auto* handle = new File;
    handle->fd = fd;
    handle->access = access;
    handle->share = share;
    handle->canRead = widened || ReadsOf(access);
    handle->writeThrough = writeThrough;
    auto fail = [&](uint32_t rc) {
        if (created)
            unlink(path.c_str());
        DisposeFile(handle);
        return rc;
    };

    struct stat info;
    if (fstat(fd, &info) != 0)
        return fail(ErrorFromErrno(errno));
    if (!S_ISREG(info.st_mode) || (noLinks && info.st_nlink > 1))
        return fail(ERROR_ACCESS_DENIED);
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    handle->device = info.st_dev;
    handle->inode = info.st_ino;
    if (!created && ifExists == OPEN_ACTION_FAIL_IF_EXISTS) {
        DisposeFile(handle);
        return ERROR_OPEN_FAILED;
    }
    {
        std::lock_guard<std::mutex> guard(openFilesLock);
        if (ShareConflict(*handle)) {
            DisposeFile(handle);
            return ERROR_SHARING_VIOLATION;
        }
        openFiles.push_back(handle);
    }
    auto unregister = [&](uint32_t rc) {
        {
            std::lock_guard<std::mutex> guard(openFilesLock);
            openFiles.erase(std::remove(openFiles.begin(), openFiles.end(), handle), openFiles.end());
        }
        return fail(rc);
    };

    uint32_t action = created ? FILE_CREATED : FILE_EXISTED;
    if (!created && ifExists == OPEN_ACTION_REPLACE_IF_EXISTS) {
        if (!WritesOf(access) || ftruncate(fd, 0) != 0)
            return unregister(WritesOf(access) ? ErrorFromErrno(errno) : ERROR_ACCESS_DENIED);
        action = FILE_TRUNCATED;
    }
    if (action != FILE_EXISTED && initialSize > 0) {
        int rc = fallocate(fd, 0, 0, static_cast<off_t>(initialSize));
        if (rc != 0 && (errno == EOPNOTSUPP || errno == ENOSYS))
            rc = ftruncate(fd, static_cast<off_t>(initialSize));
        if (rc != 0)
            return unregister(ErrorFromErrno(errno, ERROR_DISK_FULL));
    }

    if (noCache) {
        // Whatever the cache already holds of this file is dropped, so reads come from the drive.
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        if (!refuseDirectIo.load() && SetDirect(fd, true)) {
            handle->direct = true;
            QueryDirectAlignment(fd, info, &handle->align, &handle->memAlign);
        } else {
            // The file system refuses O_DIRECT (tmpfs on older kernels). No read-ahead either, so
            // that the pages dropped after each transfer are all the transfer brought in.
            handle->dropPages = true;
            posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
        }
    } else if (openMode & OPEN_FLAGS_SEQUENTIAL) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    } else if (openMode & OPEN_FLAGS_RANDOM) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    }
    if (actionTaken)
        *actionTaken = action;
    *file = handle;
    return NO_ERROR;
}

// ReadFile: read up to length bytes at the file pointer; fewer only at the end of the file.
uint32_t ReadFile(File* file, void* buffer, uint32_t length, uint32_t* bytesRead) {
    if (bytesRead)
        *bytesRead = 0;
    if (!file)
        return ERROR_INVALID_HANDLE;
    if (!ReadsOf(file->access))
        return ERROR_ACCESS_DENIED;
    if (length > 0 && !buffer)
        return ERROR_INVALID_PARAMETER;
    char* out = static_cast<char*>(buffer);
    uint64_t start = file->position;
    size_t done = 0;
    uint32_t rc = NO_ERROR;
    if (!file->direct || Aligned(file, start, length, buffer)) {
        ssize_t got = PreadFull(file->fd, out, length, start);
        if (got < 0)
            rc = ErrorFromErrno(errno, ERROR_READ_FAULT);
        else
            done = static_cast<size_t>(got);
    } else {
        ++indirectTransfers;
        while (done < length) {
            size_t piece = static_cast<size_t>(std::min<uint64_t>(length - done, kBounceChunk));
            ssize_t got = BounceRead(file, out + done, piece, start + done);
            if (got < 0) {
                rc = ErrorFromErrno(errno, ERROR_READ_FAULT);
                break;
            }
            done += static_cast<size_t>(got);
            if (static_cast<size_t>(got) < piece)
                break;
        }
    }
    DropPages(file, start, done, false);
    file->position = start + done;
    if (bytesRead)
        *bytesRead = static_cast<uint32_t>(done);
    return rc;
}

// WriteFile: write length bytes at the file pointer.
// NOTE: a full drive gives ERROR_DISK_FULL with the bytes that were written.
uint32_t WriteFile(File* file, const void* buffer, uint32_t length, uint32_t* bytesWritten) {
    if (bytesWritten)
        *bytesWritten = 0;
    if (!file)
        return ERROR_INVALID_HANDLE;
    if (!WritesOf(file->access))
        return ERROR_ACCESS_DENIED;
    if (length > 0 && !buffer)
        return ERROR_INVALID_PARAMETER;
    const char* data = static_cast<const char*>(buffer);
    uint64_t start = file->position;
    size_t done = 0;
    int error = 0;
    if (!file->direct || Aligned(file, start, length, buffer)) {
        done = PwriteFull(file->fd, data, length, start, &error);
    } else if (file->canRead) {
        ++indirectTransfers;
        while (done < length && error == 0) {
            size_t piece = static_cast<size_t>(std::min<uint64_t>(length - done, kBounceChunk));
            done += BounceWrite(file, data + done, piece, start + done, &error);
        }
    } else {
        // A write-only handle cannot read what the bounce buffer patches: write past the cache
        // the other way for this one transfer.
        ++indirectTransfers;
        SetDirect(file->fd, false);
        done = PwriteFull(file->fd, data, length, start, &error);
        if (!file->writeThrough)
            fdatasync(file->fd);
        DropRange(file->fd, start, done);
        SetDirect(file->fd, true);
    }
    DropPages(file, start, done, true);
    file->position = start + done;
    if (bytesWritten)
        *bytesWritten = static_cast<uint32_t>(done);
    return error == 0 ? NO_ERROR : ErrorFromErrno(error, ERROR_WRITE_FAULT);
}

// SetFilePtr: move the file pointer; a position before the start is refused.
uint32_t SetFilePtr(File* file, int64_t distance, uint32_t origin, uint64_t* newPosition) {
    if (!file)
        return ERROR_INVALID_HANDLE;
    int64_t base = 0;
    switch (origin) {
    case FILE_BEGIN:
        base = 0;
        break;
    case FILE_CURRENT:
        base = static_cast<int64_t>(file->position);
        break;
    case FILE_END: {
        struct stat info;
        if (fstat(file->fd, &info) != 0)
            return ErrorFromErrno(errno);
        base = info.st_size;
        break;
    }
    default:
        return ERROR_INVALID_PARAMETER;
    }
    if ((distance < 0 && base + distance < 0))
        return ERROR_INVALID_PARAMETER;
    file->position = static_cast<uint64_t>(base + distance);
    if (newPosition)
        *newPosition = file->position;
    return NO_ERROR;
}

// QueryFileSize: the file's size in bytes now.
uint32_t QueryFileSize(File* file, uint64_t* size) {
    if (!file)
        return ERROR_INVALID_HANDLE;
    struct stat info;
    if (fstat(file->fd, &info) != 0)
        return ErrorFromErrno(errno);
    if (size)
        *size = static_cast<uint64_t>(info.st_size);
    return NO_ERROR;
}

// CloseFile: close the handle; a write error the system reports only now is returned.
uint32_t CloseFile(File* file) {
    if (!file)
        return ERROR_INVALID_HANDLE;
    {
        std::lock_guard<std::mutex> guard(openFilesLock);
        openFiles.erase(std::remove(openFiles.begin(), openFiles.end(), file), openFiles.end());
    }
    int rc = close(file->fd);
    int error = errno;
    file->fd = -1;
    DisposeFile(file);
    return rc == 0 || error == EINTR ? NO_ERROR : ErrorFromErrno(error, ERROR_WRITE_FAULT);
}

// DeleteFile: remove the name path. NOTE: a symbolic link is removed itself, not what it names.
uint32_t DeleteFile(const std::string& path) {
    if (unlink(path.c_str()) != 0)
        return ErrorFromErrno(errno);
    ForgetEarlyEndFile(path);
    return NO_ERROR;
}

// DeleteRegularFile: remove path when it is a regular file of one name; a symbolic link, a hard
// link, a directory or anything else is left as it is (ERROR_ACCESS_DENIED).
uint32_t DeleteRegularFile(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return ErrorFromErrno(errno);
    if (!S_ISREG(info.st_mode) || info.st_nlink > 1)
        return ERROR_ACCESS_DENIED;
    return DeleteFile(path);
}

// CopyFile: copy source to target.
// NOTE: the target is never written through a final symbolic link nor when it has other names
// (ERROR_ACCESS_DENIED; the link stays as it is); without DCPY_EXISTING an existing target is
// refused (ERROR_ACCESS_DENIED). A failed copy may leave a partial target.
uint32_t CopyFile(const std::string& source, const std::string& target, uint32_t options) {
    bool replace = (options & DCPY_EXISTING) != 0;
    bool append = (options & DCPY_APPEND) != 0;
    File* in = nullptr;
    uint32_t rc =
        OpenFile(source, &in, nullptr, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                 OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_SEQUENTIAL);
    if (rc != NO_ERROR)
        return rc;
    uint32_t ifExists = !replace ? OPEN_ACTION_FAIL_IF_EXISTS
                                 : (append ? OPEN_ACTION_OPEN_IF_EXISTS : OPEN_ACTION_REPLACE_IF_EXISTS);
    File* out = nullptr;
    uint32_t action = 0;
    rc = OpenFile(target, &out, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | ifExists,
                  OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE | OPEN_FLAGS_NO_LINKS);
    if (rc != NO_ERROR) {
        CloseFile(in);
        return rc == ERROR_OPEN_FAILED ? ERROR_ACCESS_DENIED : rc;
    }
    if (in->device == out->device && in->inode == out->inode) {
        CloseFile(in);
        CloseFile(out);
        return ERROR_ACCESS_DENIED;
    }
    uint64_t outPos = 0;
    if (append)
        QueryFileSize(out, &outPos);
    off_t inOff = 0;
    off_t outOff = static_cast<off_t>(outPos);
    rc = NO_ERROR;
    bool kernelCopy = true;
    std::vector<char> chunk;
    for (;;) {
        if (kernelCopy) {
            ssize_t n = copy_file_range(in->fd, &inOff, out->fd, &outOff, 1u << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                errno == EBADF) {
                kernelCopy = false;
                chunk.resize(1u << 20);
                continue;
            }
            rc = ErrorFromErrno(errno, ERROR_WRITE_FAULT);
            break;
        }
        ssize_t got = PreadFull(in->fd, chunk.data(), chunk.size(), static_cast<uint64_t>(inOff));
        if (got < 0) {
            rc = ErrorFromErrno(errno, ERROR_READ_FAULT);
            break;
        }
        if (got == 0)
            break;
        int error = 0;
        size_t put = PwriteFull(out->fd, chunk.data(), static_cast<size_t>(got),
                                static_cast<uint64_t>(outOff), &error);
        inOff += got;
        outOff += static_cast<off_t>(put);
        if (error != 0) {
            rc = ErrorFromErrno(error, ERROR_WRITE_FAULT);
            break;
        }
    }
    CloseFile(in);
    uint32_t closeRc = CloseFile(out);
    return rc != NO_ERROR ? rc : closeRc;
}

// QueryPathInfo: NO_ERROR when path names an existing file or directory.
uint32_t QueryPathInfo(const std::string& path) {
    struct stat info;
    if (path.empty())
        return ERROR_PATH_NOT_FOUND;
    if (stat(path.c_str(), &info) != 0)
        return ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    return NO_ERROR;
}

void RefuseDirectIoForTesting(bool refuse) {
    refuseDirectIo.store(refuse);
}

uint32_t QueryTransferAlignment(File* file, uint32_t* alignment) {
    if (!file)
        return ERROR_INVALID_HANDLE;
    if (alignment) {
        if (file->direct)
            *alignment = file->align;
        else if (file->dropPages)
            *alignment = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
        else
            *alignment = 1;
    }
    return NO_ERROR;
}

uint64_t IndirectTransferCount() {
    return indirectTransfers.load();
}

// SyncFileSystem: syncfs on a descriptor of the directory.
uint32_t SyncFileSystem(const std::string& directory) {
    int fd;
    do {
        fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
    uint32_t rc = syncfs(fd) == 0 ? NO_ERROR : ErrorFromErrno(errno, ERROR_WRITE_FAULT);
    close(fd);
    return rc;
}

// EvictFileCache: write the file's data to its drive and drop its pages from the page cache.
uint32_t EvictFileCache(const std::string& path) {
    int fd = OpenDescriptor(path, O_RDONLY, O_NOFOLLOW);
    if (fd < 0)
        return ErrorFromErrno(errno);
    uint32_t rc = NO_ERROR;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        rc = ERROR_ACCESS_DENIED;
    else if (fdatasync(fd) != 0)
        rc = ErrorFromErrno(errno, ERROR_WRITE_FAULT);
    else
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
    return rc;
}

bool ReadWholeFile(const std::string& path, std::string* content) {
    // Plain reads, not a stream: a stream's locale is set up on first use, which costs a program
    // that reads a few small files more memory than the files themselves.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            return false;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    *content = std::move(text);
    return true;
}

} // namespace pf
