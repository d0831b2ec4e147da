// Disk Random Access and Diskette Random Access: how fast blocks of 4,096 bytes are read and
// written at scattered positions of a test file.
#include <cstdint>
#include <string>

#include "workloads/disk/disk.h"

namespace {
const char* const kQueryFailed = "\nUnable to query file size";
const char* const kReadFailed = "\nError reading data";
constexpr uint32_t kRandomOpenFlag = pf::OPEN_ACTION_FAIL_IF_NEW | pf::OPEN_ACTION_OPEN_IF_EXISTS;
constexpr uint32_t kRandomOpenMode =
    pf::OPEN_FLAGS_RANDOM | pf::OPEN_SHARE_DENYWRITE | pf::OPEN_ACCESS_READWRITE | pf::OPEN_FLAGS_NO_LINKS;
constexpr uint32_t kBypassMode = pf::OPEN_FLAGS_WRITE_THROUGH | pf::OPEN_FLAGS_NO_CACHE;
} // namespace

// DiskRandomWorker: for each whole block of the test file one read at a computed position and
// one write right behind it. Timer slot 1 starts here; the calling test stops it.
//
// With the cache bypassed each position is rounded down to the step at which the drive takes a
// transfer as it is (its logical block size): a position off that step would turn every 4,096
// bytes counted into larger transfers through a bounce buffer and a read before each write, and
// the figure would no longer be the drive's. With the cache in use the positions are as computed.
DiskTransfer DiskRandomWorker(uint32_t blockBytes, int testId, int pieces) {
    ReadTestFile setup;
    if (!PrepareReadTest(testId, pieces, blockBytes, &setup))
        return {false, 0};

    TimerStart(1);
    pf::File* file = nullptr;
    uint32_t action = 0;
    uint64_t size = 0;
    uint32_t rc = pf::OpenFile(setup.path, &file, &action, 0, pf::FILE_NORMAL, kRandomOpenFlag,
                               kRandomOpenMode | (setup.bypass ? kBypassMode : 0));
    if (rc == pf::NO_ERROR)
        rc = pf::QueryFileSize(file, &size);
    uint32_t step = 1;
    if (rc == pf::NO_ERROR && setup.bypass)
        rc = pf::QueryTransferAlignment(file, &step);
    if (rc != pf::NO_ERROR) {
        if (file)
            pf::CloseFile(file);
        return EndReadTest(testId, setup, true, 0, kQueryFailed);
    }

    bool failed = false;
    uint64_t total = 0;
    auto* bytes = static_cast<uint8_t*>(setup.buffer);
    uint64_t blocks = size / blockBytes;
    for (uint64_t i = 0; i < blocks && !DiskHaltPending(); ++i) {
        uint64_t position = size % (static_cast<uint64_t>(blockBytes) * i + 1);
        position -= position % step;
        uint32_t got = 0, put = 0;
        if (pf::SetFilePtr(file, static_cast<int64_t>(position), pf::FILE_BEGIN, nullptr) != pf::NO_ERROR)
            failed = true;
        if (pf::ReadFile(file, setup.buffer, blockBytes, &got) != pf::NO_ERROR || got < blockBytes)
            failed = true;
        bytes[0] = static_cast<uint8_t>(i % 256);
        if (pf::WriteFile(file, setup.buffer, blockBytes, &put) != pf::NO_ERROR || put < blockBytes)
            failed = true;
        total += got + put;
    }
    if (pf::CloseFile(file) != pf::NO_ERROR)
        failed = true;
    return EndReadTest(testId, setup, failed, total, kReadFailed);
}

int DiskRandomTest() {
    return FinishDiskTest(TestDiskRandom, DiskRandomWorker(kRandomBlockBytes, TestDiskRandom, kDiskPieces));
}

int DisketteRandomTest() {
    return FinishDiskTest(TestDisketteRandom,
                          DiskRandomWorker(kRandomBlockBytes, TestDisketteRandom, kDiskettePieces));
}
