// Shared pieces of the disk and diskette workloads: the three workers, the test file, the
// messages, and the seams the checks use.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"

// ---- the tests ------------------------------------------------------------------------------------
// Each runs on the runner's thread and reports its own outcome; 0 on success, 1 after an error or
// a halt.
int DiskWriteTest(int32_t blocks);
int DiskReadTest();
int DiskRandomTest();
int DisketteWriteTest();
int DisketteReadTest();
int DisketteRandomTest();
// SettleDiskDrive: write back what waits to be written on the disk drive, before a timed interval
// that holds a disk test.
void SettleDiskDrive();

// ---- shared pieces --------------------------------------------------------------------------------

constexpr uint32_t kDiskBlockBytes = 65536;
constexpr uint32_t kRandomBlockBytes = 4096;
constexpr int32_t kDisketteWriteBlocks = 8;
constexpr int kDiskPieces = 10;
constexpr int kDiskettePieces = 2;

extern const char* const kTestFileName;      // "x$$$ks99.dat"
extern const char* const kProgramPieceName;  // "x$$$ks00.exe"
extern const char* const kMetafilePieceName; // "x$$$ks03.met"

// The outcome of a worker: failed (already reported) or the bytes it moved. keeper, when set, is
// a handle on the deleted test file that the calling test closes once it has stopped the timer.
struct DiskTransfer {
    bool ok;
    uint64_t bytes;
    pf::File* keeper = nullptr;
};

DiskTransfer DiskWriteWorker(int32_t blocks, uint32_t blockBytes, bool deleteAfterwards, int testId);
DiskTransfer DiskReadWorker(uint32_t blockBytes, int testId, int pieces);
DiskTransfer DiskRandomWorker(uint32_t blockBytes, int testId, int pieces);

// TestFilePath: the test file in the root directory of the test's drive; empty when the drive
// does not exist.
std::string TestFilePath(int testId);
// DiskProgramDirectory: where the metafile piece lies (the program's shared data directory); the
// program piece is the prepared program in the cache.
std::string DiskProgramDirectory();
// DiskPiecePath: a source piece in DiskProgramDirectory.
std::string DiskPiecePath(const char* name);
// BypassingCache: whether the read and random workers bypass the system cache.
bool BypassingCache();
// WriteTestingDrive: the Information lines naming the drive and the cache choice.
void WriteTestingDrive(int testId, bool bypass);
// FailDiskTest: the error text, Status Error, the test's error report; returns a failed transfer.
DiskTransfer FailDiskTest(int testId, const char* message);
// FinishDiskTest: the rate of a worker's transfer over timer slot 1, or the halt; 0 or 1.
int FinishDiskTest(int testId, const DiskTransfer& transfer);
// KeepTestFile: a handle that holds the test file's data until the timer has stopped, so that the
// release of its cached pages after the delete is not counted as reading time (nullptr if none).
pf::File* KeepTestFile(const std::string& path);
void ReleaseTestFile(pf::File* keeper);
// SettleDrive: write back what is waiting to be written on the test's drive, so that the write-back
// of earlier work (an earlier test's, or another program's) does not land in this test's timing.
// Called before the timed interval; a drive that does not exist is left to the test to report.
void SettleDrive(int testId);
// BeforeTestFileDeleted: the checks' look at the test file just before a worker deletes it.
void BeforeTestFileDeleted(const std::string& path, int testId);

// Seams for the checks: one directory that holds both source pieces, in place of the shared data
// and the cache (empty restores the real ones), and a function called with the test file just before a successful worker deletes it.
void SetDiskProgramDirectory(const std::string& directory);
void SetDiskTestFileHook(void (*hook)(const char* path, int testId));

inline bool DiskHaltPending() {
    return RunState.HaltRequested.load(std::memory_order_relaxed) != 0;
}

// PrepareReadFile: the test file of the read tests, the program piece followed by pieces copies
// of the metafile piece, written out and out of the cache when bypass is set. On failure it is
// deleted, the failure reported, and false returned.
bool PrepareReadFile(int testId, int pieces, bool bypass, std::string* path);
// What the read and random workers hold from their preparation to their end.
struct ReadTestFile {
    bool bypass = false;
    std::string path;
    void* buffer = nullptr;
    pf::File* keeper = nullptr;
};
// PrepareReadTest: the untimed steps both read workers share: the test file from its pieces, the
// block buffer, the Information lines, the keeper and the settled drive. False after a reported
// failure.
bool PrepareReadTest(int testId, int pieces, uint32_t blockBytes, ReadTestFile* setup);
// EndReadTest: delete the test file and free the buffer; a failure (failed, or a delete that
// fails) is reported with failedText, otherwise the transfer of total bytes is returned.
DiskTransfer EndReadTest(int testId, const ReadTestFile& setup, bool failed, uint64_t total,
                         const char* failedText);
