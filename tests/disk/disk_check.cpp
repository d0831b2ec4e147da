// The disk and diskette tests: volumes, the read and random patterns, messages, every failure
// path, the test file's removal, symbolic links, and the cache bypass.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/disk/disk_fixture.h"
#include "workloads/prepared/prepared_program.h"

using namespace diskcheck;

namespace {
// Patterns for regex_match, which has to cover the whole text. The line feed belongs to kRate, so
// anything printed after the rate makes a match fail.
const char* const kRate = "[0-9]+\\.[0-9]{3} Megabytes/second\n";
const char* const kTime = "[0-9]{2}:[0-9]{2}:[0-9]{2}";
// Plain texts, not patterns. The read and random tests give the first when their file cannot be
// built; the write tests give the second, even where it is the opening that fails.
const char* const kCreateFailed = "\nUnable to create file. May not be enough disk space";
const char* const kWriteFailed = "\nError writing to file, may not be enough disk space";

// What the hook saw of the test file just before it was deleted.
struct Seen {
    // residentPages keeps its -1 when the file could not be opened, mapped or asked about, or is
    // empty. A 0 therefore means that the page cache was really examined and held nothing of the
    // file.
    int calls = 0;
    std::string path;
    std::vector<uint8_t> bytes;
    long residentPages = -1;
    long pages = 0;
};
// A global, because the hook is a plain function without a context argument. It has to be set back
// to Seen{} before a run whose calls or pages are to be judged alone.
Seen seen;

// The hook that photographs the test file. The order matters: the pages in the cache are counted
// first and the contents read last, because reading the file brings its pages into the cache and
// would spoil the count.
void RecordTestFile(const char* path, int) {
    ++seen.calls;
    seen.path = path;
    // Which of the file's pages the page cache holds, without bringing any in.
    int fd = open(path, O_RDONLY);
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) == 0 && info.st_size > 0) {
        // Mapping alone reads nothing in; mincore then only reports which of the mapped pages are
        // in memory.
        void* map = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            long page = sysconf(_SC_PAGESIZE);
            // Rounds up, so a partly filled last page counts: with pages of 4,096 bytes, 4,097
            // bytes make 2 pages.
            seen.pages = (info.st_size + page - 1) / page;
            std::vector<unsigned char> resident(static_cast<size_t>(seen.pages));
            if (mincore(map, static_cast<size_t>(info.st_size), resident.data()) == 0) {
                seen.residentPages = 0;
                // Only the lowest bit of mincore's byte says that the page is resident; the other
                // bits have no meaning to rely on.
                for (unsigned char r : resident)
                    seen.residentPages += r & 1;
            }
            munmap(map, static_cast<size_t>(info.st_size));
        }
    }
    if (fd >= 0)
        close(fd);
    seen.bytes = ReadBytes(path);
}

// the write pattern: 1, 2, ..., 254, 1, 2, ...
std::vector<uint8_t> WritePattern(size_t bytes) {
    std::vector<uint8_t> out(bytes);
    // The pattern starts again with every block of 65,536 bytes, not only after 254. As 65,536 =
    // 258 x 254 + 4, a block ends with 1, 2, 3, 4 and the next one begins with 1 again. The values
    // 0 and 255 do not occur.
    for (size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(i % 65536 % 254 + 1);
    return out;
}

// the test file after the random pattern, computed on a copy in memory, with each position
// rounded down to a multiple of step
std::vector<uint8_t> RandomModel(std::vector<uint8_t> file, uint64_t step = 1) {
    // The size is taken once, before the loop: the file may grow by up to 4,096 bytes, but neither
    // the number of rounds nor the positions follow that growth.
    uint64_t size = file.size();
    for (uint64_t i = 0; i < size / 4096; ++i) {
        // For round 1 of a file of 122,880 bytes, 122,880 % 4,097 = 4,067; with step 512 this
        // becomes 3,584, with step 4,096 it becomes 0. The position is at most 4,096 x i, so the
        // block read always lies inside the original size.
        uint64_t p = size % (4096 * i + 1) / step * step;
        std::vector<uint8_t> block(file.begin() + static_cast<long>(p),
                                   file.begin() + static_cast<long>(p + 4096));
        // The round's number marks the block in the copy only, and the copy goes right behind the
        // place it was read from. Later rounds may read what earlier ones wrote, so the rounds
        // have to be replayed in order.
        block[0] = static_cast<uint8_t>(i % 256);
        if (file.size() < p + 8192)
            file.resize(p + 8192);
        std::copy(block.begin(), block.end(), file.begin() + static_cast<long>(p + 4096));
    }
    return file;
}

// The file the read and random tests start from: the program piece once, then the metafile piece
// the given number of times.
std::vector<uint8_t> ReadFileModel(const DiskWorld& world, int pieces) {
    std::vector<uint8_t> file = world.programPiece;
    for (int i = 0; i < pieces; ++i)
        file.insert(file.end(), world.metafilePiece.begin(), world.metafilePiece.end());
    return file;
}

// Gives each test an engine in its initial state, an empty record of the hook and a directory
// world of its own. SetUp does not build the world, because the sizes of the pieces differ between
// tests and some tests build one per row.
class DiskTests : public testing::Test {
  protected:
    DiskWorld world;
    void SetUp() override {
        ResetEngine();
        seen = Seen{};
    }
    void Build(long programBytes, long metafileBytes) {
        world.Build(programBytes, metafileBytes);
        ASSERT_FALSE(world.root.empty());
    }
    void TearDown() override {
        // The hook and KSDRIVES are process-wide, so they would otherwise reach into the next
        // test. The hook goes first so that nothing is recorded while the world is taken down.
        SetDiskTestFileHook(nullptr);
        world.Remove();
        unsetenv("KSDRIVES");
        ResetEngine();
    }
};

// One write test with the file it should leave. The run pointer takes no argument, which is why
// DiskWriteTest, needing its number of blocks, is wrapped in the two functions below.
struct WriteRow {
    const char* name;
    int (*run)();
    int testId;
    bool diskette;
    size_t bytes;
};
// 50 blocks of 65,536 bytes make the 3,276,800 bytes expected in the table; the 25 of
// DiskWriteComposite make 1,638,400.
int DiskWriteRunner() {
    return DiskWriteTest(50);
}
int DiskWriteComposite() {
    return DiskWriteTest(25);
}
} // namespace

TEST_F(DiskTests, WriteTestsWriteEveryBlockOfThePattern) {
    const WriteRow rows[] = {
        {"Disk Write 50", DiskWriteRunner, TestDiskWrite, false, 3276800},
        {"Disk Write 25", DiskWriteComposite, TestDiskWrite, false, 1638400},
        {"Diskette Write", DisketteWriteTest, TestDisketteWrite, true, 524288},
    };
    Build(4096, 4096);
    for (const WriteRow& row : rows) {
        ResetEngine();
        seen = Seen{};
        // The test removes its file before it returns, so the contents can be seen only through
        // the hook; afterwards the file must be gone.
        SetDiskTestFileHook(RecordTestFile);
        EXPECT_EQ(row.run(), 0) << row.name;
        EXPECT_EQ(seen.calls, 1) << row.name;
        EXPECT_EQ(seen.path, world.TestFile(row.diskette)) << row.name;
        EXPECT_EQ(seen.bytes.size(), row.bytes) << row.name;
        EXPECT_TRUE(seen.bytes == WritePattern(row.bytes)) << row.name;
        EXPECT_FALSE(Exists(world.TestFile(row.diskette))) << row.name;
        const char* drive = row.diskette ? "A:" : "C:";
        std::regex expected(std::string("\n  Testing drive - ") + drive + ", bypassing system cache \n" +
                            kTime + " " + TestTable[row.testId].Name + ": " + kRate);
        EXPECT_TRUE(std::regex_match(PaneText(), expected)) << row.name << ": " << PaneText();
        EXPECT_TRUE(std::regex_match(TestTable[row.testId].Message, std::regex(kRate))) << row.name;
        // Only the disk test adds its whole duration to the result.
        EXPECT_EQ(TestTable[row.testId].Result > 0.0, !row.diskette) << row.name;
    }
}

TEST_F(DiskTests, WriteOverwritesALeftoverFileFromItsStart) {
    Build(4096, 4096);
    std::vector<uint8_t> leftover(4 << 20, 0xEE);
    WriteBytes(world.TestFile(), leftover);
    SetDiskTestFileHook(RecordTestFile);
    EXPECT_EQ(DiskWriteTest(50), 0);
    ASSERT_EQ(seen.bytes.size(), leftover.size()); // opened, not cut
    std::vector<uint8_t> expected = WritePattern(3276800);
    // resize fills only the added bytes: the first 3,276,800 hold the pattern and the remaining
    // 917,504 of the 4 MiB must still be the old 0xEE.
    expected.resize(leftover.size(), 0xEE);
    EXPECT_TRUE(seen.bytes == expected);
    EXPECT_FALSE(Exists(world.TestFile()));
}

TEST_F(DiskTests, ReadTestsReadTheWholeFileBuiltFromThePieces) {
    struct Row {
        const char* name;
        long programBytes, metafileBytes;
        bool diskette;
        bool useCache;
    };
    // 221,184 + 10 x 4,096 = 4 x 65,536: the last read returns nothing and is no error.
    const Row rows[] = {
        {"whole blocks", 221184, 4096, false, false}, {"remainder", 100001, 777, false, false},
        {"cached", 100001, 777, false, true},         {"diskette", 70000, 3000, true, false},
        {"empty pieces", 0, 0, false, false},
    };
    // Every row gets a world of its own size. The "remainder" row makes 100,001 + 10 x 777 =
    // 107,771 bytes, one whole block of 65,536 and a short one of 42,235, so a short last read has
    // to be counted exactly.
    for (const Row& row : rows) {
        Build(row.programBytes, row.metafileBytes);
        ResetEngine();
        RunOptions.UseCache = row.useCache;
        seen = Seen{};
        SetDiskTestFileHook(RecordTestFile);
        int testId = row.diskette ? TestDisketteRead : TestDiskRead;
        int pieces = row.diskette ? 2 : 10;
        // The worker is called without the test around it, so that its byte count can be compared.
        // It hands back the keeper of the test file, and the caller has to release it before
        // looking at what the hook saw or whether the file is gone.
        DiskTransfer transfer = DiskReadWorker(65536, testId, pieces);
        ReleaseTestFile(transfer.keeper);
        std::vector<uint8_t> model = ReadFileModel(world, pieces);
        EXPECT_TRUE(transfer.ok) << row.name;
        EXPECT_EQ(transfer.bytes, model.size()) << row.name;
        EXPECT_TRUE(seen.bytes == model) << row.name;
        EXPECT_FALSE(Exists(world.TestFile(row.diskette))) << row.name;
        std::string cache = row.useCache ? ", using system cache " : ", bypassing system cache ";
        // The pane holds the drive's line alone, because no result is reported when the worker is
        // called directly.
        EXPECT_EQ(PaneText(), std::string("\n  Testing drive - ") + (row.diskette ? "A:" : "C:") + cache)
            << row.name;
        world.Remove();
    }
}

TEST_F(DiskTests, ReadAndRandomTestsReportARate) {
    struct Row {
        const char* name;
        int (*run)();
        int testId;
    };
    const Row rows[] = {
        {"Disk Read", DiskReadTest, TestDiskRead},
        {"Diskette Read", DisketteReadTest, TestDisketteRead},
        {"Disk Random", DiskRandomTest, TestDiskRandom},
        {"Diskette Random", DisketteRandomTest, TestDisketteRandom},
    };
    Build(300000, 5000);
    for (bool useCache : {false, true}) {
        for (const Row& row : rows) {
            ResetEngine();
            RunOptions.UseCache = useCache;
            EXPECT_EQ(row.run(), 0) << row.name;
            // Telling diskette from disk this way relies on the diskette tests' numbers lying
            // above those of the disk tests.
            std::string drive = row.testId >= TestDisketteWrite ? "A:" : "C:";
            std::string cache = useCache ? ", using system cache " : ", bypassing system cache ";
            std::regex expected("\n  Testing drive - " + drive + cache + "\n" + kTime + " " +
                                TestTable[row.testId].Name + ": " + kRate);
            EXPECT_TRUE(std::regex_match(PaneText(), expected)) << row.name << ": " << PaneText();
            EXPECT_FALSE(Exists(world.TestFile(row.testId >= TestDisketteWrite))) << row.name;
        }
    }
}

// The step at which the layer lets a no-cache file of the directory go straight to the drive.
uint32_t NoCacheStep(const std::string& directory) {
    std::string path = directory + "/step.dat";
    WriteBytes(path, std::vector<uint8_t>(4096, 1));
    pf::File* file = nullptr;
    uint32_t step = 0;
    if (pf::OpenFile(path, &file, nullptr, 0, 0, pf::OPEN_ACTION_OPEN_IF_EXISTS,
                     pf::OPEN_ACCESS_READWRITE | pf::OPEN_SHARE_DENYNONE | pf::OPEN_FLAGS_NO_CACHE |
                         pf::OPEN_FLAGS_WRITE_THROUGH) == pf::NO_ERROR) {
        pf::QueryTransferAlignment(file, &step);
        pf::CloseFile(file);
    }
    unlink(path.c_str());
    return step;
}

TEST_F(DiskTests, RandomPatternReadsAndWritesAtTheComputedPositions) {
    // With the cache in use the positions are the computed ones; bypassing it, each is rounded
    // down to the drive's step, so every counted transfer goes to the drive as one transfer of
    // 4,096 bytes (none through the bounce buffer), also where the file system refuses O_DIRECT.
    struct Row {
        const char* name;
        long programBytes, metafileBytes;
        bool useCache;
        bool refuseDirect;
    };
    const Row rows[] = {
        {"bypass", 150001, 1234, false, false},
        {"cache", 150001, 1234, true, false},
        {"whole blocks", 4096 * 30, 0, false, false},
        {"bypass without O_DIRECT", 150001, 1234, false, true},
    };
    for (const Row& row : rows) {
        Build(row.programBytes, row.metafileBytes);
        ResetEngine();
        RunOptions.UseCache = row.useCache;
        // The refusal has to be in force before NoCacheStep, so that the probe is opened under the
        // same conditions as the test file. It is lifted right after the worker, before any check
        // and before the next row.
        pf::RefuseDirectIoForTesting(row.refuseDirect);
        uint32_t step = row.useCache ? 1 : NoCacheStep(world.driveC);
        if (!row.useCache) {
            EXPECT_GE(step, 512u) << row.name;
            // A power of two has a single bit set, so it shares no bit with the number below it:
            // 512 & 511 is 0, while 768 & 767 is 512.
            EXPECT_EQ(step & (step - 1), 0u) << row.name;
        }
        if (row.refuseDirect) {
            EXPECT_EQ(step, static_cast<uint32_t>(sysconf(_SC_PAGESIZE))) << row.name;
        }
        seen = Seen{};
        SetDiskTestFileHook(RecordTestFile);
        std::vector<uint8_t> start = ReadFileModel(world, 10);
        // The count is a running total, so it is noted after the probe and compared after the
        // worker; an unchanged value means that no transfer took the detour.
        uint64_t indirect = pf::IndirectTransferCount();
        DiskTransfer transfer = DiskRandomWorker(4096, TestDiskRandom, 10);
        ReleaseTestFile(transfer.keeper);
        pf::RefuseDirectIoForTesting(false);
        EXPECT_TRUE(transfer.ok) << row.name;
        // Each round reads and writes 4,096 bytes. For 150,001 + 10 x 1,234 = 162,341 bytes there
        // are 39 whole blocks, hence 39 rounds and 319,488 bytes.
        EXPECT_EQ(transfer.bytes, 2 * 4096 * (start.size() / 4096)) << row.name;
        EXPECT_EQ(pf::IndirectTransferCount(), indirect) << row.name;
        EXPECT_TRUE(seen.bytes == RandomModel(start, step)) << row.name << ", step " << step;
        if (!row.useCache) {
            EXPECT_EQ(seen.residentPages, 0) << row.name;
        }
        EXPECT_FALSE(Exists(world.TestFile())) << row.name;
        world.Remove();
    }
}

TEST_F(DiskTests, RandomTestOnAShortFileMovesNothing) {
    Build(1000, 100); // 2,000 bytes
    // 2,000 / 4,096 is 0 rounds. This counts as success with a rate of zero, not as an error.
    EXPECT_EQ(DiskRandomTest(), 0);
    EXPECT_STREQ(TestTable[TestDiskRandom].Message, "0.000 Megabytes/second\n");
    EXPECT_FALSE(Exists(world.TestFile()));
}

TEST_F(DiskTests, ReadTestsReplaceALeftoverFile) {
    Build(5000, 300);
    WriteBytes(world.TestFile(), std::vector<uint8_t>(1 << 20, 0xAB));
    SetDiskTestFileHook(RecordTestFile);
    EXPECT_EQ(DiskReadTest(), 0);
    // The leftover of 1 MiB is much longer than the new 8,000 bytes, so equality also shows that
    // nothing of its tail remains, unlike in the write test, which keeps it.
    EXPECT_TRUE(seen.bytes == ReadFileModel(world, 10));
    EXPECT_FALSE(Exists(world.TestFile()));
}

TEST_F(DiskTests, MissingPiecesFailTheReadAndRandomTests) {
    struct Row {
        const char* name;
        long programBytes, metafileBytes;
        int (*run)();
        int testId;
    };
    // A size of -1 leaves the piece out altogether, in contrast to size 0, an empty piece that the
    // tests read without error.
    const Row rows[] = {
        {"read without x$$$ks00.exe", -1, 100, DiskReadTest, TestDiskRead},
        {"read without x$$$ks03.met", 100, -1, DiskReadTest, TestDiskRead},
        {"random without x$$$ks00.exe", -1, 100, DiskRandomTest, TestDiskRandom},
        {"random without x$$$ks03.met", 100, -1, DiskRandomTest, TestDiskRandom},
        {"diskette read without x$$$ks03.met", 100, -1, DisketteReadTest, TestDisketteRead},
    };
    for (const Row& row : rows) {
        Build(row.programBytes, row.metafileBytes);
        ResetEngine();
        EXPECT_EQ(row.run(), 1) << row.name;
        // The line naming the drive is missing here: the file could not be built, so the test
        // ended before announcing the drive.
        EXPECT_EQ(PaneText(),
                  std::string(kCreateFailed) + "\n" + TestTable[row.testId].Name + ": ended in Error\n")
            << row.name;
        EXPECT_STREQ(TestTable[row.testId].Message, "ended in Error\n") << row.name;
        EXPECT_FALSE(Exists(world.TestFile(row.testId == TestDisketteRead))) << row.name;
        world.Remove();
    }
}

TEST_F(DiskTests, MissingDrivesFailCleanly) {
    Build(100, 100);
    struct Row {
        const char* name;
        std::string drives;
        const char* path;
    };
    const Row rows[] = {
        {"directory missing", "C=" + world.root + "/none;A=" + world.driveA, "C:"},
        {"drive not in the map", "C=" + world.driveC, "Q:"},
        {"no drives at all", "", "C:"},
    };
    for (const Row& row : rows) {
        setenv("KSDRIVES", row.drives.c_str(), 1);
        ResetEngine();
        // The path is set in the table after the reset, since the reset may put back the default;
        // the three tests read their drive from there.
        for (int id : {TestDiskWrite, TestDiskRead, TestDiskRandom})
            CopyField(TestTable[id].Path, row.path);
        EXPECT_EQ(DiskWriteTest(50), 1) << row.name;
        EXPECT_EQ(DiskReadTest(), 1) << row.name;
        EXPECT_EQ(DiskRandomTest(), 1) << row.name;
        // The engine is not reset between the three tests, so the pane holds their reports one
        // after the other. Only the write test names its drive before failing.
        std::string pane = PaneText();
        std::string drive = std::string("\n  Testing drive - ") + row.path + ", bypassing system cache ";
        EXPECT_EQ(pane, drive + kWriteFailed + "\nDisk Write: ended in Error\n" + kCreateFailed +
                            "\nDisk Read: ended in Error\n" + kCreateFailed +
                            "\nDisk Random Access: ended in Error\n")
            << row.name;
    }
    EXPECT_FALSE(Exists(world.root + "/none"));
}

TEST_F(DiskTests, ATestFileThatIsALinkIsNeitherFollowedNorRemoved) {
    Build(5000, 300);
    std::string victim = world.root + "/victim";
    std::vector<uint8_t> original = Pattern(70000, 9);
    struct Row {
        const char* name;
        int (*run)();
        const char* message;
        bool hardLink;
    };
    const Row rows[] = {
        {"write, symbolic", DiskWriteRunner, kWriteFailed, false},
        {"read, symbolic", DiskReadTest, kCreateFailed, false},
        {"random, symbolic", DiskRandomTest, kCreateFailed, false},
        {"write, hard", DiskWriteRunner, kWriteFailed, true},
        {"read, hard", DiskReadTest, kCreateFailed, true},
    };
    for (const Row& row : rows) {
        ResetEngine();
        WriteBytes(victim, original);
        // The link of the row before is still there, because the tests must leave it alone, and a
        // new one cannot be made over it.
        unlink(world.TestFile().c_str());
        if (row.hardLink)
            ASSERT_EQ(link(victim.c_str(), world.TestFile().c_str()), 0);
        else
            ASSERT_EQ(symlink(victim.c_str(), world.TestFile().c_str()), 0);
        EXPECT_EQ(row.run(), 1) << row.name;
        EXPECT_NE(PaneText().find(row.message), std::string::npos) << row.name << ": " << PaneText();
        // A hard link is the same file as the victim under a second name, so any write through
        // either kind of link would show in these bytes.
        EXPECT_TRUE(ReadBytes(victim) == original) << row.name;
        struct stat info;
        // lstat looks at the link itself where stat would follow it. A surviving hard link is an
        // ordinary file, hence the reversed expectation in the next check.
        ASSERT_EQ(lstat(world.TestFile().c_str(), &info), 0) << row.name;
        EXPECT_EQ(S_ISLNK(info.st_mode), !row.hardLink) << row.name;
    }
}

TEST_F(DiskTests, HaltedTestsRemoveTheirFileAndReportTheHalt) {
    struct Row {
        const char* name;
        int (*run)();
        int testId;
    };
    const Row rows[] = {
        {"Disk Write", DiskWriteRunner, TestDiskWrite},
        {"Disk Read", DiskReadTest, TestDiskRead},
        {"Disk Random", DiskRandomTest, TestDiskRandom},
        {"Diskette Write", DisketteWriteTest, TestDisketteWrite},
        {"Diskette Read", DisketteReadTest, TestDisketteRead},
        {"Diskette Random", DisketteRandomTest, TestDisketteRandom},
    };
    Build(200000, 1000);
    for (const Row& row : rows) {
        ResetEngine();
        // The halt is already requested when the test starts. The return value is 1 as for an
        // error, so only the message shows that a halt was recognised.
        RunState.HaltRequested.store(1);
        EXPECT_EQ(row.run(), 1) << row.name;
        EXPECT_STREQ(TestTable[row.testId].Message, "was Halted\n") << row.name;
        EXPECT_NE(PaneText().find(std::string("\n") + TestTable[row.testId].Name + ": was Halted\n"),
                  std::string::npos)
            << row.name;
        EXPECT_FALSE(Exists(world.TestFile(row.testId >= TestDisketteWrite))) << row.name;
    }
}

TEST_F(DiskTests, AWriteTotalShortOfTheBlocksAskedForEndsInError) {
    // A count that cannot be written (negative) gives a total that differs from count x 65,536:
    // the test reports an error rather than returning without a word.
    Build(100, 100);
    EXPECT_EQ(DiskWriteTest(-1), 1);
    EXPECT_EQ(PaneText(), std::string("\n  Testing drive - C:, bypassing system cache ") + kWriteFailed +
                              "\nDisk Write: ended in Error\n");
    EXPECT_FALSE(Exists(world.TestFile()));
}

TEST_F(DiskTests, BypassKeepsTheTestFileOutOfThePageCache) {
    Build(4 << 20, 20000);
    SetDiskTestFileHook(RecordTestFile);
    EXPECT_EQ(DiskReadTest(), 0);
    // 4,194,304 + 10 x 20,000 bytes fill 1,073 pages of 4,096, enough for a cached file to show.
    // Asking for at least 0 first separates a failed count, -1, from a file that is really out of
    // the cache.
    ASSERT_GT(seen.pages, 1000);
    ASSERT_GE(seen.residentPages, 0);
    EXPECT_EQ(seen.residentPages, 0) << "of " << seen.pages << " pages";

    // With the cache in use the pages may stay; the test still reads the whole file.
    ResetEngine();
    RunOptions.UseCache = 1;
    seen = Seen{};
    SetDiskTestFileHook(RecordTestFile);
    EXPECT_EQ(DiskReadTest(), 0);
    EXPECT_EQ(seen.bytes.size(), world.programPiece.size() + 10 * world.metafilePiece.size());
}

namespace {
// How many of the file's pages in the page cache wait to be written back; -1 where the kernel
// cannot say (cachestat came with Linux 6.5).
long DirtyPages(const std::string& path) {
#ifdef __NR_cachestat
    constexpr long kCachestat = __NR_cachestat;
#else
    // Where the system headers do not know the call, its number is given here so that the check
    // still builds. A kernel without the call answers with an error, which becomes -1.
    constexpr long kCachestat = 451;
#endif
    // Offset 0 with length 0 means the whole file up to its end.
    struct {
        uint64_t offset, length;
    } range{0, 0};
    // The kernel fills this block by position, so the five fields must keep their order and width
    // although only dirty is used.
    struct {
        uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
    } pages{};
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    long rc = syscall(kCachestat, fd, &range, &pages, 0);
    close(fd);
    return rc == 0 ? static_cast<long>(pages.dirty) : -1;
}

// The clock behind the timer slots, which notes on its first reading (the start of the test's
// timing) how much of another file on the drive still waits to be written back.
std::string dirtyFile;
// -2 means that no reading was taken yet; it has to differ from -1, which DirtyPages returns when
// it cannot tell.
long dirtyAtTimerStart = -2;
// Only the first call looks at the file; later ones just pass on the real time, so the tests still
// get usable durations.
double NotingClock() {
    if (dirtyAtTimerStart == -2)
        dirtyAtTimerStart = DirtyPages(dirtyFile);
    return pf::MonotonicSeconds();
}
} // namespace

TEST_F(DiskTests, TimingStartsWithTheDrivesWriteBackDone) {
    // Another program's (or an earlier test's) unwritten data on the drive is written back before
    // the test's timing starts, not inside it.
    struct Row {
        const char* name;
        int (*run)();
        bool diskette;
        int32_t useCache;
    };
    const Row rows[] = {
        {"Disk Write", DiskWriteRunner, false, 0},
        {"Diskette Write", DisketteWriteTest, true, 1},
        {"Disk Read", DiskReadTest, false, 0},
        {"Disk Random Access", DiskRandomTest, false, 1},
        {"Diskette Random Access", DisketteRandomTest, true, 0},
    };
    Build(100000, 1000);
    for (const Row& row : rows) {
        ResetEngine();
        RunOptions.UseCache = row.useCache;
        dirtyFile = (row.diskette ? world.driveA : world.driveC) + "/other.dat";
        WriteBytes(dirtyFile, Pattern(1 << 20, 6));
        // Counted before the run to prove that there is something to write back; without it a 0 at
        // the start of the timing would show nothing.
        long dirty = DirtyPages(dirtyFile);
        if (dirty < 0)
            GTEST_SKIP() << "this kernel cannot tell which cached pages are dirty (no cachestat)";
        if (dirty == 0)
            continue; // written back already by the system: nothing to show for this row
        // Marked as not taken just before the clock goes in, so that the first reading comes from
        // this row's test and not from the one before.
        dirtyAtTimerStart = -2;
        SetTimerClock(NotingClock);
        EXPECT_EQ(row.run(), 0) << row.name;
        SetTimerClock(nullptr);
        EXPECT_EQ(dirtyAtTimerStart, 0) << row.name << ": " << dirty << " dirty pages before the test";
        unlink(dirtyFile.c_str());
    }
}

TEST_F(DiskTests, AFullDriveFailsTheTestsAndLeavesNoFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs as a full drive needs root";
    Build(2 << 20, 100);
    std::string full = world.root + "/full";
    mkdir(full.c_str(), 0755);
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "this machine does not let the checks mount a tmpfs";
    // Both letters point at the full drive, while the pieces stay in the world outside it, so only
    // the test file can run out of space.
    setenv("KSDRIVES", ("C=" + full + ";A=" + full).c_str(), 1);
    // The order of the calls shows the limit of 1 MiB: 50 blocks, 3,276,800 bytes, do not fit, 8
    // blocks do once the failed file is gone, and the read test's program piece alone is 2 MiB.
    EXPECT_EQ(DiskWriteTest(50), 1);
    EXPECT_EQ(DisketteWriteTest(), 0); // 524,288 bytes fit
    EXPECT_EQ(DiskReadTest(), 1);
    std::string pane = PaneText();
    EXPECT_NE(pane.find(std::string(kWriteFailed) + "\nDisk Write: ended in Error\n"), std::string::npos)
        << pane;
    EXPECT_NE(pane.find(std::string(kCreateFailed) + "\nDisk Read: ended in Error\n"), std::string::npos)
        << pane;
    EXPECT_FALSE(Exists(full + "/x$$$ks99.dat"));
    // A drive filled up by something else: the writes themselves run out of space.
    WriteBytes(full + "/filler", Pattern(700 << 10, 3));
    // The filler of 716,800 bytes leaves at most 331,776 of the 1,048,576, less than the 524,288
    // that fitted a moment ago.
    ResetEngine();
    EXPECT_EQ(DisketteWriteTest(), 1);
    EXPECT_EQ(PaneText(), std::string("\n  Testing drive - A:, bypassing system cache ") + kWriteFailed +
                              "\nDiskette Write: ended in Error\n");
    EXPECT_FALSE(Exists(full + "/x$$$ks99.dat"));
    // The mount has to go before TearDown removes the world, since a directory with something
    // mounted on it cannot be removed.
    umount(full.c_str());
}

TEST_F(DiskTests, WritesBypassTheCacheAsChosenAndAlwaysForACompositeScore) {
    struct Row {
        const char* name;
        int32_t useCache;
        int32_t composite;
        bool cached;
    };
    const Row rows[] = {
        {"Bypass", 0, 0, false},
        {"Use", 1, 0, true},
        {"Use during a composite score", 1, 1, false},
    };
    Build(100, 100);
    for (const Row& row : rows) {
        ResetEngine();
        RunOptions.UseCache = row.useCache;
        // A running composite score overrides the cache choice, as the third row expects. The flag
        // is cleared right after the test, before the checks.
        RunState.CompositeActive.store(row.composite);
        seen = Seen{};
        SetDiskTestFileHook(RecordTestFile);
        EXPECT_EQ(DiskWriteTest(25), 0) << row.name;
        RunState.CompositeActive.store(0);
        // 1,638,400 bytes make 400 pages of 4,096, so the check expects that page size; it also
        // makes sure the hook really measured a file.
        ASSERT_EQ(seen.pages, 400) << row.name;
        if (row.cached)
            EXPECT_GT(seen.residentPages, 0) << row.name;
        else
            EXPECT_EQ(seen.residentPages, 0) << row.name;
        // A composite score shows nothing of its own; otherwise the cache choice is named.
        EXPECT_EQ(PaneText().find(", using system cache ") != std::string::npos, row.cached) << row.name;
    }
}

TEST_F(DiskTests, ReadTestOnThePreparedFilesOfTheBuild) {
    // The prepared program made from the build's small program and the build's metafile piece:
    // at least 64 MiB to read.
    if (!Exists(std::string(KS_DATA_DIR) + "/x$$$ks03.met"))
        GTEST_SKIP() << "the graphics files of the build (x$$$ks03.met) are not built";
    Build(0, 0);
    SetLoadProgramSource(KS_LOAD_PROGRAM);
    SetPreparedProgramCache(world.root + "/cache");
    std::string prepared, problem;
    ASSERT_TRUE(PreparedProgram(&prepared, &problem)) << problem;
    // The source and the cache are process-wide and TearDown does not set them back, so this is
    // done as soon as the program is prepared. The read test then takes both pieces from the
    // directory given below.
    SetLoadProgramSource("");
    SetPreparedProgramCache("");
    std::string pieces = world.root + "/pieces";
    std::filesystem::create_directory(pieces);
    // The large program is linked rather than copied, which works because the cache and the pieces
    // lie in the same world directory.
    std::filesystem::create_hard_link(prepared, pieces + "/x$$$ks00.exe");
    std::filesystem::copy_file(std::string(KS_DATA_DIR) + "/x$$$ks03.met", pieces + "/x$$$ks03.met");
    SetDiskProgramDirectory(pieces);
    SetDiskTestFileHook(RecordTestFile);
    EXPECT_EQ(DiskReadTest(), 0) << PaneText();
    EXPECT_GE(seen.bytes.size(), kPreparedProgramBytes);
    EXPECT_EQ(seen.residentPages, 0);
    EXPECT_FALSE(Exists(world.TestFile()));
}

TEST_F(DiskTests, ReadTestsEndInErrorWhenTheCacheCannotBeWritten) {
    // The cache directory would lie below a plain file; no test file is made.
    Build(100, 100);
    SetDiskProgramDirectory("");
    std::ofstream(world.root + "/plain") << "x";
    SetLoadProgramSource(KS_LOAD_PROGRAM);
    // A directory below a plain file cannot be made even by root, so this fails dependably where
    // missing permissions would not.
    SetPreparedProgramCache(world.root + "/plain/kestrelon");
    EXPECT_EQ(DiskReadTest(), 1);
    SetLoadProgramSource("");
    SetPreparedProgramCache("");
    // The system's own reason follows the last colon and may vary, so the text is searched for up
    // to there and not compared whole.
    EXPECT_NE(PaneText().find("\nUnable to prepare x$$$ks00.exe: cannot make the cache directory " + world.root +
                              "/plain/kestrelon: "),
              std::string::npos)
        << PaneText();
    EXPECT_NE(PaneText().find(kCreateFailed), std::string::npos) << PaneText();
    EXPECT_FALSE(Exists(world.TestFile()));
}
