// Disk Read and Diskette Read: how fast a test file is read sequentially in blocks of 65,536 bytes.
#include <cstdint>
#include <string>

#include "workloads/disk/disk.h"

namespace {
const char* const kReadFailed = "\nError reading data";
constexpr uint32_t kReadOpenFlag = pf::OPEN_ACTION_FAIL_IF_NEW | pf::OPEN_ACTION_OPEN_IF_EXISTS;
constexpr uint32_t kReadOpenMode =
    pf::OPEN_FLAGS_SEQUENTIAL | pf::OPEN_SHARE_DENYWRITE | pf::OPEN_ACCESS_READONLY | pf::OPEN_FLAGS_NO_LINKS;
constexpr uint32_t kBypassMode = pf::OPEN_FLAGS_WRITE_THROUGH | pf::OPEN_FLAGS_NO_CACHE;
} // namespace

// DiskReadWorker: read the whole test file, one read more than its whole blocks (the last one
// returns the remainder, possibly nothing). Timer slot 1 starts here; the calling test stops it.
DiskTransfer DiskReadWorker(uint32_t blockBytes, int testId, int pieces) {
    ReadTestFile setup;
    if (!PrepareReadTest(testId, pieces, blockBytes, &setup))
        return {false, 0};

    TimerStart(1);
    bool failed = false;
    uint64_t total = 0;
    uint64_t size = 0;
    pf::File* file = nullptr;
    uint32_t action = 0;
    if (pf::OpenFile(setup.path, &file, &action, 0, pf::FILE_NORMAL, kReadOpenFlag,
                     kReadOpenMode | (setup.bypass ? kBypassMode : 0)) != pf::NO_ERROR) {
        failed = true;
        file = nullptr;
    }
    if (file) {
        if (pf::QueryFileSize(file, &size) != pf::NO_ERROR)
            failed = true;
        uint64_t reads = size / blockBytes + 1;
        for (uint64_t i = 0; i < reads && !DiskHaltPending(); ++i) {
            uint32_t got = 0;
            if (pf::ReadFile(file, setup.buffer, blockBytes, &got) != pf::NO_ERROR)
                failed = true;
            total += got;
        }
        if (pf::CloseFile(file) != pf::NO_ERROR)
            failed = true;
    }
    if (!DiskHaltPending() && total != size)
        failed = true;
    return EndReadTest(testId, setup, failed, total, kReadFailed);
}

int DiskReadTest() {
    return FinishDiskTest(TestDiskRead, DiskReadWorker(kDiskBlockBytes, TestDiskRead, kDiskPieces));
}

int DisketteReadTest() {
    return FinishDiskTest(TestDisketteRead,
                          DiskReadWorker(kDiskBlockBytes, TestDisketteRead, kDiskettePieces));
}
