// What the disk and diskette workloads share: the test file, the messages, the rate and the halt.
//
// Invariants: the seams are set by checks before a test runs, never during one.
#include <cstdio>
#include <string>

#include "workloads/disk/disk.h"
#include "workloads/prepared/prepared_program.h"

const char* const kTestFileName = "x$$$ks99.dat";
const char* const kProgramPieceName = kPreparedProgramName;
const char* const kMetafilePieceName = "x$$$ks03.met";

namespace {
const char* const kTestingDrive = "\n  Testing drive - ";
const char* const kBypassing = ", bypassing system cache ";
const char* const kUsing = ", using system cache ";
const char* const kCreateFailed = "\nUnable to create file. May not be enough disk space";
const char* const kAllocFailed = "\nUnable to allocate memory for test";
const char* const kRateFormat = "%.3f Megabytes/second\n";
constexpr double kMegabyte = 1048576.0;

std::string programDirectoryOverride;
void (*testFileHook)(const char*, int) = nullptr;

// join a directory and a file name with one '/'
std::string JoinPath(const std::string& directory, const char* name) {
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}
} // namespace

// The test file is about to be made: a program that ends in the middle of the test deletes it.
std::string TestFilePath(int testId) {
    std::string root = pf::DriveDirectory(TestTable[testId].Path);
    if (root.empty())
        return std::string();
    std::string path = JoinPath(root, kTestFileName);
    pf::RemoveIfProcessEndsEarly(path);
    return path;
}

std::string DiskProgramDirectory() {
    return programDirectoryOverride.empty() ? pf::ProgramDataDirectory() : programDirectoryOverride;
}

std::string DiskPiecePath(const char* name) {
    return JoinPath(DiskProgramDirectory(), name);
}

// The program piece is the prepared program in the cache, made there on first use; a cache that
// cannot be written is said in the test's error report.
bool ProgramPiecePath(std::string* path) {
    if (!programDirectoryOverride.empty()) {
        *path = DiskPiecePath(kProgramPieceName);
        return true;
    }
    std::string problem;
    if (PreparedProgram(path, &problem))
        return true;
    WriteMessage(("\nUnable to prepare " + std::string(kPreparedProgramName) + ": " + problem).c_str(), Errors);
    return false;
}

bool BypassingCache() {
    return RunOptions.UseCache == 0;
}

void WriteTestingDrive(int testId, bool bypass) {
    WriteMessage(kTestingDrive, Information);
    WriteMessage(TestTable[testId].Path, Information);
    WriteMessage(bypass ? kBypassing : kUsing, Information);
}

DiskTransfer FailDiskTest(int testId, const char* message) {
    WriteMessage(message, Errors);
    TestTable[testId].Status = Error;
    ReportTest(testId, Errors);
    return {false, 0};
}

// The rate is computed from the single-precision elapsed time, as every result is. Slot 1 reads
// the clock at full resolution, so an elapsed time of zero cannot occur for a transfer of any
// size; it is shown as no rate (0.000) rather than as a division by zero.
int FinishDiskTest(int testId, const DiskTransfer& transfer) {
    if (!transfer.ok) {
        ReleaseTestFile(transfer.keeper);
        return 1;
    }
    if (DiskHaltPending()) {
        ReleaseTestFile(transfer.keeper);
        TestTable[testId].Status = Halted;
        ReportTest(testId, Errors);
        return 1;
    }
    TimerStop(1);
    ReleaseTestFile(transfer.keeper);
    float elapsed = TimerElapsed(1);
    float rate = elapsed > 0.0f ? static_cast<float>(transfer.bytes / (elapsed * kMegabyte)) : 0.0f;
    SetMessage(testId, kRateFormat, rate);
    ReportTest(testId, Results);
    TestEnds[testId].Bytes = static_cast<double>(transfer.bytes);
    return 0;
}

pf::File* KeepTestFile(const std::string& path) {
    pf::File* keeper = nullptr;
    if (pf::OpenFile(path, &keeper, nullptr, 0, pf::FILE_NORMAL, pf::OPEN_ACTION_OPEN_IF_EXISTS,
                     pf::OPEN_ACCESS_READONLY | pf::OPEN_SHARE_DENYNONE | pf::OPEN_FLAGS_NO_LINKS) !=
        pf::NO_ERROR)
        return nullptr;
    return keeper;
}

void ReleaseTestFile(pf::File* keeper) {
    if (keeper)
        pf::CloseFile(keeper);
}

void SettleDrive(int testId) {
    std::string root = pf::DriveDirectory(TestTable[testId].Path);
    // A failed write-back is the drive's own business: the test that follows reports what it meets.
    if (!root.empty())
        (void)pf::SyncFileSystem(root);
}

void SettleDiskDrive() {
    SettleDrive(TestDiskWrite);
}

void BeforeTestFileDeleted(const std::string& path, int testId) {
    if (testFileHook)
        testFileHook(path.c_str(), testId);
}

void SetDiskProgramDirectory(const std::string& directory) {
    programDirectoryOverride = directory;
}

void SetDiskTestFileHook(void (*hook)(const char* path, int testId)) {
    testFileHook = hook;
}

bool PrepareReadFile(int testId, int pieces, bool bypass, std::string* path) {
    std::string programPiece;
    if (!ProgramPiecePath(&programPiece)) {
        path->clear();
        FailDiskTest(testId, kCreateFailed);
        return false;
    }
    *path = TestFilePath(testId);
    bool copied = !path->empty() &&
                  pf::CopyFile(programPiece, *path, pf::DCPY_EXISTING) == pf::NO_ERROR;
    for (int piece = 0; piece < pieces && copied && !DiskHaltPending(); ++piece)
        copied = pf::CopyFile(DiskPiecePath(kMetafilePieceName), *path,
                              pf::DCPY_EXISTING | pf::DCPY_APPEND) == pf::NO_ERROR;
    // The copies went through the cache; the measured reads must find none of it there.
    if (copied && bypass && !DiskHaltPending())
        copied = pf::EvictFileCache(*path) == pf::NO_ERROR;
    // A halt during the preparation ends the test before its slow parts.
    if (copied && DiskHaltPending()) {
        pf::DeleteRegularFile(*path);
        TestTable[testId].Status = Halted;
        ReportTest(testId, Errors);
        return false;
    }
    if (copied)
        return true;
    // A symbolic link in the test file's place is left alone.
    if (!path->empty())
        pf::DeleteRegularFile(*path);
    FailDiskTest(testId, kCreateFailed);
    return false;
}

bool PrepareReadTest(int testId, int pieces, uint32_t blockBytes, ReadTestFile* setup) {
    setup->bypass = BypassingCache();
    if (!PrepareReadFile(testId, pieces, setup->bypass, &setup->path))
        return false;
    if (pf::AllocMem(&setup->buffer, blockBytes) != pf::NO_ERROR) {
        pf::DeleteRegularFile(setup->path);
        FailDiskTest(testId, kAllocFailed);
        return false;
    }
    WriteTestingDrive(testId, setup->bypass);
    setup->keeper = KeepTestFile(setup->path);
    SettleDrive(testId);
    return true;
}

DiskTransfer EndReadTest(int testId, const ReadTestFile& setup, bool failed, uint64_t total,
                         const char* failedText) {
    if (!failed)
        BeforeTestFileDeleted(setup.path, testId);
    if (pf::DeleteRegularFile(setup.path) != pf::NO_ERROR)
        failed = true;
    pf::FreeMem(setup.buffer);
    if (failed) {
        ReleaseTestFile(setup.keeper);
        return FailDiskTest(testId, failedText);
    }
    return {true, total, setup.keeper};
}
