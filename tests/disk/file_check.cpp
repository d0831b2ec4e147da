// The file layer beneath the disk tests: open actions, share modes, transfers past the page cache
// at any position, refusals of links and special files, copies, drives and memory blocks.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "tests/disk/disk_fixture.h"

using namespace diskcheck;

namespace {
// Checks the platform's file, memory and drive calls against the real file system and environment.
// Most tests walk a table of rows, each holding the inputs and the expected outcome, and confirm
// the result by plain C++ streams or system calls, not by the layer under test alone. File tests
// work in a scratch directory of their own. The direct I/O refusal switch and the environment
// variables belong to the whole process, so a test that changes them has to put them back before
// the next one runs.
constexpr uint32_t kCreateOrOpen = pf::OPEN_ACTION_CREATE_IF_NEW | pf::OPEN_ACTION_OPEN_IF_EXISTS;
// The no-cache mode used throughout. It is added to an access and share mode with a bitwise or.
constexpr uint32_t kBypass = pf::OPEN_FLAGS_NO_CACHE | pf::OPEN_FLAGS_WRITE_THROUGH;
constexpr uint32_t kReadWrite = pf::OPEN_ACCESS_READWRITE | pf::OPEN_SHARE_DENYNONE;

// how many of the file's pages the page cache holds
long ResidentPages(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    struct stat info;
    // Stays -1 when the file cannot be opened, is empty or cannot be mapped, so a failed
    // measurement does not pass for zero resident pages.
    long resident = -1;
    if (fd >= 0 && fstat(fd, &info) == 0 && info.st_size > 0) {
        void* map = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        long page = sysconf(_SC_PAGESIZE);
        // mincore fills one byte for each page, so a partial last page counts as a whole one: with
        // 4096-byte pages, 4097 bytes need 2 entries.
        std::vector<unsigned char> pages(static_cast<size_t>((info.st_size + page - 1) / page));
        // The mapped bytes are never read here, because touching them would bring in the very
        // pages being counted. The low bit of each entry tells whether that page is resident.
        if (map != MAP_FAILED && mincore(map, static_cast<size_t>(info.st_size), pages.data()) == 0) {
            resident = 0;
            for (unsigned char p : pages)
                resident += p & 1;
        }
        if (map != MAP_FAILED)
            munmap(map, static_cast<size_t>(info.st_size));
    }
    if (fd >= 0)
        close(fd);
    return resident;
}

// Gives each test a new directory and deletes it with its contents afterwards, so file names can
// repeat between tests. If no directory can be made, the assertion in SetUp keeps the test body
// from running.
class FileLayer : public testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        dir = MakeScratchDirectory();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { RemoveTree(dir); }
    std::string Path(const char* name) const { return dir + "/" + name; }
};
} // namespace

TEST_F(FileLayer, OpenActionsAndInitialSize) {
    // When exists is set, a 100-byte file is put in place before the open. The action is compared
    // just for opens that succeed; after a refused open the test looks at the handle and at
    // whether the name exists.
    struct Row {
        const char* name;
        bool exists;
        uint32_t openFlag;
        uint32_t rc;
        uint32_t action;
        uint64_t sizeAfter;
    };
    const Row rows[] = {
        {"missing, fail if new", false, pf::OPEN_ACTION_FAIL_IF_NEW | pf::OPEN_ACTION_OPEN_IF_EXISTS,
         pf::ERROR_FILE_NOT_FOUND, 0, 0},
        {"missing, create", false, kCreateOrOpen, pf::NO_ERROR, pf::FILE_CREATED, 300000},
        {"existing, open", true, kCreateOrOpen, pf::NO_ERROR, pf::FILE_EXISTED, 100},
        {"existing, replace", true, pf::OPEN_ACTION_CREATE_IF_NEW | pf::OPEN_ACTION_REPLACE_IF_EXISTS,
         pf::NO_ERROR, pf::FILE_TRUNCATED, 300000},
        {"existing, fail if exists", true, pf::OPEN_ACTION_CREATE_IF_NEW | pf::OPEN_ACTION_FAIL_IF_EXISTS,
         pf::ERROR_OPEN_FAILED, 0, 100},
    };
    // Every row runs once with the cache and once without, since both modes must agree on actions
    // and sizes.
    for (uint32_t mode : {kReadWrite, kReadWrite | kBypass}) {
        for (const Row& row : rows) {
            std::string path = Path("f.dat");
            // Clears what the previous row left. The result is ignored because the file may not be
            // there.
            unlink(path.c_str());
            if (row.exists)
                WriteBytes(path, std::vector<uint8_t>(100, 7));
            pf::File* file = nullptr;
            uint32_t action = 99;
            // The initial size of 300000 applies when the file is created or replaced; opening an
            // existing file keeps its 100 bytes. As 300000 is no multiple of 4096, a size rounded
            // up to whole blocks in no-cache mode would show.
            uint32_t rc = pf::OpenFile(path, &file, &action, 300000, pf::FILE_NORMAL, row.openFlag, mode);
            EXPECT_EQ(rc, row.rc) << row.name << " mode " << mode;
            if (rc == pf::NO_ERROR) {
                EXPECT_EQ(action, row.action) << row.name;
                uint64_t size = 0;
                EXPECT_EQ(pf::QueryFileSize(file, &size), pf::NO_ERROR);
                EXPECT_EQ(size, row.sizeAfter) << row.name << " mode " << mode;
                EXPECT_EQ(pf::CloseFile(file), pf::NO_ERROR);
            } else {
                // A refused open hands back no handle, and neither creates a missing file nor
                // removes an existing one.
                EXPECT_EQ(file, nullptr);
                EXPECT_EQ(Exists(path), row.exists) << row.name;
            }
        }
    }
}

TEST_F(FileLayer, ShareModesAmongOurOwnOpens) {
    // The second open is tried while the first handle is still held, and rc is what that second
    // open must return.
    struct Row {
        uint32_t firstMode, secondMode;
        uint32_t rc;
    };
    using namespace pf;
    // Denial works in both directions. In row 1 the second open wants to write, which the first
    // denies; in row 3 the second denies writing, which the first already holds. Row 4 passes
    // because the first denies reading and the second asks just to write.
    const Row rows[] = {
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, NO_ERROR},
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE,
         ERROR_SHARING_VIOLATION},
        {OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE,
         ERROR_SHARING_VIOLATION},
        {OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE,
         ERROR_SHARING_VIOLATION},
        {OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREAD, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, NO_ERROR},
        {OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, NO_ERROR},
    };
    std::string path = Path("shared.dat");
    WriteBytes(path, std::vector<uint8_t>(10, 1));
    int row = 0;
    for (const Row& r : rows) {
        pf::File *first = nullptr, *second = nullptr;
        // The first open must succeed, or the second would have nothing to conflict with.
        ASSERT_EQ(OpenFile(path, &first, nullptr, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, r.firstMode), NO_ERROR)
            << row;
        EXPECT_EQ(OpenFile(path, &second, nullptr, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, r.secondMode), r.rc)
            << "row " << row;
        if (second)
            CloseFile(second);
        // Closing has to give up the first handle's access and denials, which the repeated second
        // open below then proves.
        CloseFile(first);
        // Once the first handle is closed nothing stands in the way.
        EXPECT_EQ(OpenFile(path, &second, nullptr, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, r.secondMode), NO_ERROR)
            << row;
        CloseFile(second);
        ++row;
    }
}

TEST_F(FileLayer, NoCacheTransfersAtAnyPositionMatchAPlainModel) {
    // Reads and writes of every alignment through the no-cache mode give the bytes a plain
    // buffered file would, and leave nothing of the file in the page cache, with O_DIRECT and
    // on a file system that refuses it.
    for (int variant = 0; variant < 4; ++variant) {
        // Variants 0 and 1 use direct I/O where the file system has it, 2 and 3 have it refused;
        // the odd ones open for writing alone. A write that covers part of a block must keep the
        // bytes around it even on a handle without read access.
        uint32_t access = variant % 2 == 0 ? pf::OPEN_ACCESS_READWRITE : pf::OPEN_ACCESS_WRITEONLY;
        pf::RefuseDirectIoForTesting(variant >= 2);
        std::string path = Path("direct.dat");
        std::vector<uint8_t> model = Pattern(200000, 4);
        WriteBytes(path, model);
        // WriteBytes goes through the page cache, so its pages are dropped here. Otherwise the
        // count at the end could include pages that the no-cache transfers never brought in.
        ASSERT_EQ(pf::EvictFileCache(path), pf::NO_ERROR);
        pf::File* file = nullptr;
        ASSERT_EQ(pf::OpenFile(path, &file, nullptr, 0, 0, pf::OPEN_ACTION_OPEN_IF_EXISTS,
                               access | pf::OPEN_SHARE_DENYNONE | kBypass),
                  pf::NO_ERROR);
        void* block = nullptr;
        ASSERT_EQ(pf::AllocMem(&block, 70000), pf::NO_ERROR);
        auto* buffer = static_cast<uint8_t*>(block);
        // A fixed seed for each variant repeats the same steps on every run, so a reported step
        // number can be reproduced.
        std::mt19937 random(variant + 11);
        for (int step = 0; step < 300; ++step) {
            // Positions reach up to 4999 bytes past the end, so reads beyond the end and writes
            // that leave a gap both occur. The range grows with the model.
            uint64_t position = random() % (model.size() + 5000);
            uint32_t length = random() % 3 == 0 ? 4096 : random() % 66000;
            uint32_t offset = random() % 2 == 0 ? 0 : random() % 64; // unaligned buffers too
            if (offset + length > 70000)
                length = 70000 - offset;
            ASSERT_EQ(pf::SetFilePtr(file, static_cast<int64_t>(position), pf::FILE_BEGIN, nullptr),
                      pf::NO_ERROR);
            // Even steps write and odd steps read. In the write-only variants an odd step just
            // moves the position and checks the size.
            if (step % 2 == 0) {
                std::vector<uint8_t> data = Pattern(length, static_cast<uint8_t>(step));
                std::copy(data.begin(), data.end(), buffer + offset);
                uint32_t written = 0;
                ASSERT_EQ(pf::WriteFile(file, buffer + offset, length, &written), pf::NO_ERROR)
                    << "step " << step;
                ASSERT_EQ(written, length);
                // A gap before the written bytes must read as zeros. With 200000 bytes in the
                // file, a write of 4096 at 203000 makes it 207096 long, and bytes 200000 to 202999
                // are zero.
                if (model.size() < position + length)
                    model.resize(position + length, 0);
                std::copy(data.begin(), data.end(), model.begin() + static_cast<long>(position));
            } else if (access == pf::OPEN_ACCESS_READWRITE) {
                uint32_t got = 0;
                ASSERT_EQ(pf::ReadFile(file, buffer + offset, length, &got), pf::NO_ERROR) << "step " << step;
                // A read across the end is short but succeeds: with 200000 bytes, 4096 asked for
                // at 199000 give 1000. At or past the end it gives 0, still without an error.
                uint64_t expected =
                    position >= model.size() ? 0 : std::min<uint64_t>(length, model.size() - position);
                ASSERT_EQ(got, expected) << "step " << step;
                ASSERT_TRUE(std::equal(buffer + offset, buffer + offset + got,
                                       model.begin() + static_cast<long>(position)))
                    << "step " << step;
            }
            // Checked after every step, so that padding from a transfer in whole blocks cannot
            // stay at the end of the file unnoticed.
            uint64_t size = 0;
            pf::QueryFileSize(file, &size);
            ASSERT_EQ(size, model.size()) << "step " << step;
        }
        EXPECT_EQ(pf::CloseFile(file), pf::NO_ERROR);
        EXPECT_EQ(pf::FreeMem(block), pf::NO_ERROR);
        pf::RefuseDirectIoForTesting(false);
        // The count has to come before ReadBytes, which reads through the page cache and would
        // fill it. The handle is already closed, so anything written at closing is counted too.
        EXPECT_EQ(ResidentPages(path), 0) << "variant " << variant;
        EXPECT_TRUE(ReadBytes(path) == model) << "variant " << variant;
    }
}

TEST_F(FileLayer, NoCacheTransfersAtTheDrivesStepGoStraightToIt) {
    std::string path = Path("step.dat");
    WriteBytes(path, Pattern(1 << 20, 5));
    // Opens the file with the extra mode bits and returns the step that positions, lengths and
    // buffers must keep to for a direct transfer. It closes the handle again, so each call sees
    // the current refusal setting.
    auto stepOf = [&](uint32_t mode) {
        pf::File* file = nullptr;
        uint32_t step = 0;
        EXPECT_EQ(pf::OpenFile(path, &file, nullptr, 0, 0, pf::OPEN_ACTION_OPEN_IF_EXISTS, kReadWrite | mode),
                  pf::NO_ERROR);
        EXPECT_EQ(pf::QueryTransferAlignment(file, &step), pf::NO_ERROR);
        pf::CloseFile(file);
        return step;
    };
    // A cached handle has a step of 1, so it sets no alignment rule.
    EXPECT_EQ(stepOf(0), 1u);
    pf::RefuseDirectIoForTesting(true);
    // With direct I/O refused, the step falls back to the page size.
    EXPECT_EQ(stepOf(kBypass), static_cast<uint32_t>(sysconf(_SC_PAGESIZE)));
    pf::RefuseDirectIoForTesting(false);
    uint32_t step = stepOf(kBypass);
    // This step comes from the real drive, so the rows below are worked out from it instead of
    // assuming a block size.
    ASSERT_GE(step, 512u);
    // The rows move 4096 bytes, which must be a multiple of the step to go direct. With a step of
    // 8192, even the first row would not qualify.
    if (step > 4096)
        GTEST_SKIP() << "the cases below are for drives of blocks up to 4096 bytes, not " << step;
#ifdef STATX_DIOALIGN
    // Where the system reports the direct I/O alignment of the file, that is the step.
    struct statx extended;
    // The mask tells whether the kernel filled in the alignment fields, and an offset alignment of
    // 0 means the file does not support direct I/O. In either case there is nothing to compare
    // with.
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_DIOALIGN, &extended) == 0 &&
        (extended.stx_mask & STATX_DIOALIGN) && extended.stx_dio_offset_align != 0) {
        EXPECT_EQ(step, extended.stx_dio_offset_align);
    }
#endif

    struct Row {
        uint64_t position;
        uint32_t length;
        uint32_t bufferOffset;
        bool direct;
    };
    // A transfer goes direct when position, length and buffer all fit. With a step of 512,
    // position 3584 fits while 3585 and 256 do not; a length of 4097 or a buffer one byte off also
    // forces the indirect way.
    const Row rows[] = {
        {0, 4096, 0, true},           {step, 4096, 0, true},
        {7ull * step, 4096, 0, true}, {7ull * step + 1, 4096, 0, false},
        {step / 2, 4096, 0, false},   {step, 4096 + 1, 0, false},
        {step, 4096, 1, false},
    };
    pf::File* file = nullptr;
    ASSERT_EQ(pf::OpenFile(path, &file, nullptr, 0, 0, pf::OPEN_ACTION_OPEN_IF_EXISTS, kReadWrite | kBypass),
              pf::NO_ERROR);
    void* block = nullptr;
    // The block starts on a page boundary, so a row's buffer offset is the sole cause of a
    // misaligned buffer.
    ASSERT_EQ(pf::AllocMem(&block, 16384), pf::NO_ERROR);
    auto* buffer = static_cast<uint8_t*>(block);
    for (const Row& row : rows) {
        // The read comes first, so the write puts the same bytes back at the same place.
        for (bool write : {false, true}) {
            // The counter keeps running over the whole process, so the difference around one call
            // is what counts.
            uint64_t before = pf::IndirectTransferCount();
            uint32_t moved = 0;
            pf::SetFilePtr(file, static_cast<int64_t>(row.position), pf::FILE_BEGIN, nullptr);
            uint32_t rc = write ? pf::WriteFile(file, buffer + row.bufferOffset, row.length, &moved)
                                : pf::ReadFile(file, buffer + row.bufferOffset, row.length, &moved);
            EXPECT_EQ(rc, pf::NO_ERROR);
            EXPECT_EQ(moved, row.length);
            // An indirect transfer counts once for the whole call, however many blocks it touches.
            // Both ways must still move the full length.
            EXPECT_EQ(pf::IndirectTransferCount() - before, row.direct ? 0u : 1u)
                << (write ? "write" : "read") << " of " << row.length << " at " << row.position
                << ", buffer +" << row.bufferOffset;
        }
    }
    EXPECT_EQ(pf::CloseFile(file), pf::NO_ERROR);
    EXPECT_EQ(pf::FreeMem(block), pf::NO_ERROR);
}

TEST_F(FileLayer, LinksAndSpecialFilesAreRefusedWhereAsked) {
    std::string target = Path("target");
    WriteBytes(target, {1, 2, 3});
    std::string soft = Path("soft"), hard = Path("hard"), fifo = Path("fifo");
    ASSERT_EQ(symlink(target.c_str(), soft.c_str()), 0);
    // After this the target file has two names, and either of them counts as a hard link.
    ASSERT_EQ(link(target.c_str(), hard.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Row {
        std::string path;
        uint32_t mode;
        uint32_t rc;
    };
    const uint32_t read = pf::OPEN_ACCESS_READONLY | pf::OPEN_SHARE_DENYNONE;
    // A plain open follows the symbolic link. The no-cache mode refuses it even without the
    // no-links flag, so kBypass brings that refusal with it.
    const Row rows[] = {
        {soft, read, pf::NO_ERROR},
        {soft, read | pf::OPEN_FLAGS_NO_LINKS, pf::ERROR_ACCESS_DENIED},
        {soft, read | kBypass, pf::ERROR_ACCESS_DENIED},
        {hard, read | pf::OPEN_FLAGS_NO_LINKS, pf::ERROR_ACCESS_DENIED},
        {fifo, read, pf::ERROR_ACCESS_DENIED}, // refused at once, not waited on
        {dir, read, pf::ERROR_ACCESS_DENIED},
    };
    for (const Row& row : rows) {
        pf::File* file = nullptr;
        EXPECT_EQ(pf::OpenFile(row.path, &file, nullptr, 0, 0, pf::OPEN_ACTION_OPEN_IF_EXISTS, row.mode),
                  row.rc)
            << row.path << " mode " << row.mode;
        if (file)
            pf::CloseFile(file);
    }
    EXPECT_EQ(pf::DeleteRegularFile(soft), pf::ERROR_ACCESS_DENIED);
    EXPECT_EQ(pf::DeleteRegularFile(hard), pf::ERROR_ACCESS_DENIED);
    EXPECT_EQ(pf::DeleteRegularFile(dir), pf::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Exists(soft) && Exists(hard) && Exists(dir));
    // Dropping the second name leaves target with a link count of 1, so the deletion refused for
    // hard above is now allowed. In the other order it would be refused.
    unlink(hard.c_str());
    EXPECT_EQ(pf::DeleteRegularFile(target), pf::NO_ERROR);
    EXPECT_FALSE(Exists(target));
}

TEST_F(FileLayer, CopyReplacesAppendsAndRefuses) {
    std::string a = Path("a"), b = Path("b"), target = Path("t"), link = Path("link"),
                victim = Path("victim");
    // The two sources differ in length and content, so a replacement that failed to cut the old
    // 100000 bytes down to 3333 would show.
    std::vector<uint8_t> first = Pattern(100000, 1), second = Pattern(3333, 2);
    WriteBytes(a, first);
    WriteBytes(b, second);
    // The target does not exist yet: the flag permits replacing a file but does not require one.
    EXPECT_EQ(pf::CopyFile(a, target, pf::DCPY_EXISTING), pf::NO_ERROR);
    EXPECT_TRUE(ReadBytes(target) == first);
    EXPECT_EQ(pf::CopyFile(b, target, pf::DCPY_EXISTING | pf::DCPY_APPEND), pf::NO_ERROR);
    // Appending keeps the old bytes in front, 100000 + 3333 = 103333 in all.
    std::vector<uint8_t> both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_TRUE(ReadBytes(target) == both);
    EXPECT_EQ(pf::CopyFile(b, target, pf::DCPY_EXISTING), pf::NO_ERROR); // replaced, shorter
    EXPECT_TRUE(ReadBytes(target) == second);
    // Without the flag an existing target is refused and keeps its content.
    EXPECT_EQ(pf::CopyFile(a, target, 0), pf::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(ReadBytes(target) == second);
    EXPECT_EQ(pf::CopyFile(Path("missing"), target, pf::DCPY_EXISTING), pf::ERROR_FILE_NOT_FOUND);
    // A file copied onto itself is refused before anything of it is cut or written.
    EXPECT_EQ(pf::CopyFile(target, target, pf::DCPY_EXISTING), pf::ERROR_SHARING_VIOLATION);
    EXPECT_EQ(pf::CopyFile(target, target, pf::DCPY_EXISTING | pf::DCPY_APPEND), pf::ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(ReadBytes(target) == second);
    // The target is never written through a link, and the link stays.
    WriteBytes(victim, {9, 9, 9});
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_EQ(pf::CopyFile(a, link, pf::DCPY_EXISTING), pf::ERROR_ACCESS_DENIED);
    EXPECT_EQ(pf::CopyFile(a, link, pf::DCPY_EXISTING | pf::DCPY_APPEND), pf::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(ReadBytes(victim) == (std::vector<uint8_t>{9, 9, 9}));
    // lstat looks at the link itself, where stat would follow it and report the victim.
    struct stat info;
    EXPECT_TRUE(lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode));
}

TEST_F(FileLayer, PathInfoAndDeletion) {
    std::string file = Path("x$$$ks99.dat");
    EXPECT_EQ(pf::QueryPathInfo(dir), pf::NO_ERROR);
    // Just failure is required here, not a particular code; the same goes for the empty path.
    EXPECT_NE(pf::QueryPathInfo(file), pf::NO_ERROR);
    EXPECT_NE(pf::QueryPathInfo(""), pf::NO_ERROR);
    WriteBytes(file, {1});
    EXPECT_EQ(pf::QueryPathInfo(file), pf::NO_ERROR);
    EXPECT_EQ(pf::DeleteFile(file), pf::NO_ERROR);
    // Deleting a second time reports the missing file instead of passing silently.
    EXPECT_EQ(pf::DeleteFile(file), pf::ERROR_FILE_NOT_FOUND);
}

TEST(MemoryBlocks, PageAlignedCommittedAndOurOwn) {
    // The sizes cover less than a page, exact multiples of 4096 and a length that ends inside a
    // page.
    for (size_t bytes : {size_t{1}, size_t{4096}, size_t{65536}, size_t{1000001}}) {
        void* block = nullptr;
        ASSERT_EQ(pf::AllocMem(&block, bytes), pf::NO_ERROR) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u) << bytes;
        // Writing every byte touches every page, so memory that was reserved but not usable would
        // stop the test here.
        std::fill(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + bytes, 0x5A);
        EXPECT_EQ(pf::FreeMem(block), pf::NO_ERROR) << bytes;
    }
    void* none = nullptr;
    EXPECT_NE(pf::AllocMem(&none, 0), pf::NO_ERROR);
    // An address that AllocMem never handed out must be refused with an error, not released. The
    // null pointer is treated the same way.
    int notOurs[4] = {};
    EXPECT_NE(pf::FreeMem(notOurs + 1), pf::NO_ERROR);
    EXPECT_NE(pf::FreeMem(nullptr), pf::NO_ERROR);
}

TEST(Drives, TheMapFromKsDrives) {
    struct Row {
        const char* value;
        std::string letters; // letter and directory, "A=/m C=/c"
    };
    // Letters become upper case, blanks around an entry are dropped and the result is sorted by
    // letter. An entry is left out if it lacks the equals sign, the letter or the directory, or if
    // its name is FF or 1. When a letter repeats, the first entry wins.
    const Row rows[] = {
        {"C=/home/ana;D=/mnt/data;A=/media/stick", "A=/media/stick C=/home/ana D=/mnt/data"},
        {"c=/x; e:=/e", "C=/x E=/e"},
        {"C;=x;D=;E=/e;FF=/f;1=/one", "E=/e"},
        {"C=/first;C=/second", "C=/first"},
        {"", ""},
        {"C=/dir with blanks/x$$$", "C=/dir with blanks/x$$$"},
    };
    for (const Row& row : rows) {
        // The variable is set anew for each row, so QueryDriveMap has to read it on every call and
        // not keep an earlier map.
        setenv("KSDRIVES", row.value, 1);
        std::string got;
        for (const pf::DriveInfo& drive : pf::QueryDriveMap())
            got += (got.empty() ? "" : " ") + std::string(1, drive.letter) + "=" + drive.directory;
        EXPECT_EQ(got, row.letters) << "row '" << row.value << "'";
    }
    setenv("KSDRIVES", "C=/c;A=/a", 1);
    std::vector<pf::DriveInfo> drives = pf::QueryDriveMap();
    // Stops the test before the two indexed checks if the count is wrong.
    ASSERT_EQ(drives.size(), 2u);
    // Sorting puts A first although KSDRIVES names C first. A is removable and C is not.
    EXPECT_TRUE(drives[0].removable);
    EXPECT_FALSE(drives[1].removable);
    // The colon is optional and case does not matter. An unknown letter, a trailing backslash, two
    // letters or a bare colon give an empty directory.
    const std::pair<const char*, const char*> names[] = {{"C:", "/c"}, {"c:", "/c"}, {"C", "/c"},
                                                         {"a:", "/a"}, {"D:", ""},   {"", ""},
                                                         {"C:\\", ""}, {"CD", ""},   {":", ""}};
    for (const auto& [name, directory] : names)
        EXPECT_EQ(pf::DriveDirectory(name), directory) << "drive '" << name << "'";
    unsetenv("KSDRIVES");
}

TEST(Drives, WithoutKsDrivesCIsTheHomeDirectory) {
    unsetenv("KSDRIVES");
    const char* saved = std::getenv("HOME");
    // The text is copied because the setenv below may make the pointer from getenv invalid.
    std::string home = saved ? saved : "";
    setenv("HOME", "/some/home/of/ana", 1);
    std::vector<pf::DriveInfo> drives = pf::QueryDriveMap();
    EXPECT_EQ(pf::DriveDirectory("C:"), "/some/home/of/ana");
    // Strictly rising letters prove both the order and that none repeats. Starting at 1 keeps the
    // index valid for an empty map.
    for (size_t i = 1; i < drives.size(); ++i)
        EXPECT_LT(drives[i - 1].letter, drives[i].letter);
    // Drives from D on depend on the machine, so no fixed list is expected: each one must be
    // fixed, not removable, and its directory writable.
    for (const pf::DriveInfo& drive : drives) {
        if (drive.letter >= 'D') {
            EXPECT_FALSE(drive.removable);
            EXPECT_EQ(access(drive.directory.c_str(), W_OK), 0) << drive.directory;
        }
    }
    if (saved)
        setenv("HOME", home.c_str(), 1);
}
