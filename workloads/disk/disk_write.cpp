// Disk Write and Diskette Write: how fast blocks of 65,536 bytes are written to a new test file.
#include <cstdint>
#include <string>

#include "workloads/disk/disk.h"

namespace {
const char* const kAllocFailed = "\nUnable to allocate memory for test";
const char* const kWriteFailed = "\nError writing to file, may not be enough disk space";
constexpr uint32_t kWriteOpenFlag = pf::OPEN_ACTION_CREATE_IF_NEW | pf::OPEN_ACTION_OPEN_IF_EXISTS;
constexpr uint32_t kWriteOpenMode = pf::OPEN_FLAGS_NOINHERIT | pf::OPEN_SHARE_DENYREADWRITE |
                                    pf::OPEN_ACCESS_READWRITE | pf::OPEN_FLAGS_NO_LINKS;
constexpr uint32_t kBypassMode = pf::OPEN_FLAGS_WRITE_THROUGH | pf::OPEN_FLAGS_NO_CACHE;

// The write tests: the worker's total must be every block, or the test ends in error.
int WriteTest(int testId, int32_t blocks, bool outerTiming) {
    // Inside a composite score the drive was settled before the score's own timing began.
    if (RunState.CompositeActive.load() != 1)
        SettleDrive(testId);
    if (outerTiming)
        TimerStart(3);
    DiskTransfer transfer = DiskWriteWorker(blocks, kDiskBlockBytes, true, testId);
    if (!transfer.ok)
        return 1;
    if (DiskHaltPending()) {
        TestTable[testId].Status = Halted;
        ReportTest(testId, Errors);
        return 1;
    }
    // A short total after a worker that saw no failure is still a failed test, never a silent one.
    if (transfer.bytes != static_cast<uint64_t>(blocks) * kDiskBlockBytes) {
        FailDiskTest(testId, kWriteFailed);
        return 1;
    }
    if (outerTiming) {
        TimerStop(3);
        TestTable[testId].Result += TimerElapsed(3);
    }
    return FinishDiskTest(testId, transfer);
}
} // namespace

// DiskWriteWorker: write blocks x blockBytes of the 1..254 pattern to the test file, timed from
// the open to the delete.
DiskTransfer DiskWriteWorker(int32_t blocks, uint32_t blockBytes, bool deleteAfterwards, int testId) {
    void* buffer = nullptr;
    if (pf::AllocMem(&buffer, blockBytes) != pf::NO_ERROR)
        return FailDiskTest(testId, kAllocFailed);
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < blockBytes; ++i)
        bytes[i] = static_cast<uint8_t>(i % 254 + 1);
    // A composite score always measures the drive, whatever the option says.
    bool bypass = BypassingCache() || RunState.CompositeActive.load() == 1;
    WriteTestingDrive(testId, bypass);

    std::string path = TestFilePath(testId);
    TimerStart(1);
    bool failed = false;
    uint64_t total = 0;
    pf::File* file = nullptr;
    uint32_t action = 0;
    uint64_t initialSize = static_cast<uint64_t>(blocks > 0 ? blocks : 0) * blockBytes;
    if (path.empty() || pf::OpenFile(path, &file, &action, initialSize, pf::FILE_ARCHIVED, kWriteOpenFlag,
                                     kWriteOpenMode | (bypass ? kBypassMode : 0)) != pf::NO_ERROR) {
        failed = true;
        file = nullptr;
    }
    if (file) {
        for (int32_t block = 0; block < blocks && !DiskHaltPending(); ++block) {
            uint32_t written = 0;
            if (pf::WriteFile(file, buffer, blockBytes, &written) != pf::NO_ERROR || written < blockBytes)
                failed = true;
            total += written;
        }
        if (pf::CloseFile(file) != pf::NO_ERROR)
            failed = true;
        if (!failed)
            BeforeTestFileDeleted(path, testId);
    }
    // The test file is removed on every path; a symbolic link in its place is left alone.
    if (deleteAfterwards && !path.empty() && pf::DeleteRegularFile(path) != pf::NO_ERROR && file)
        failed = true;
    TimerStop(1);
    if (pf::FreeMem(buffer) != pf::NO_ERROR)
        failed = true;
    if (failed)
        return FailDiskTest(testId, kWriteFailed);
    return {true, total};
}

int DiskWriteTest(int32_t blocks) {
    return WriteTest(TestDiskWrite, blocks, true);
}

int DisketteWriteTest() {
    return WriteTest(TestDisketteWrite, kDisketteWriteBlocks, false);
}
