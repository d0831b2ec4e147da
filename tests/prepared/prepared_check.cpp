// The prepared program: made whole on first use from the small program, of the fixed size, its
// padding incompressible; an intact one is used as it is, a damaged, short or foreign one is made
// again; a cache that cannot be written is said so and leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "workloads/prepared/prepared_program.h"

namespace fs = std::filesystem;

namespace {
std::vector<char> ReadBytes(const std::string& path, size_t offset = 0, size_t count = SIZE_MAX) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<char> bytes;
    char c;
    while (bytes.size() < count && in.get(c))
        bytes.push_back(c);
    return bytes;
}

class Prepared : public testing::Test {
  protected:
    std::string root, cache, target;
    void SetUp() override {
        std::string pattern = std::string(KS_SCRATCH_DIR) + "/prepared-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        cache = root + "/cache/kestrelon";
        target = cache + "/x$$$ks00.exe";
        SetLoadProgramSource(KS_LOAD_PROGRAM);
        SetPreparedProgramCache(cache);
    }
    void TearDown() override {
        SetLoadProgramSource("");
        SetPreparedProgramCache("");
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string Prepare() {
        std::string path, problem;
        EXPECT_TRUE(PreparedProgram(&path, &problem)) << problem;
        return path;
    }
    ino_t Inode() {
        struct stat info;
        return stat(target.c_str(), &info) == 0 ? info.st_ino : 0;
    }
};

TEST_F(Prepared, IsMadeWholeFromTheSmallProgramWithIncompressiblePadding) {
    EXPECT_EQ(Prepare(), target);
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), kPreparedProgramBytes);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ASSERT_EQ(stat(cache.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u); // the cache directory is the user's alone
    std::vector<char> program = ReadBytes(KS_LOAD_PROGRAM);
    EXPECT_EQ(ReadBytes(target, 0, program.size()), program);
    // A megabyte of the padding does not shrink (a compressible padding would make the disk read
    // tests measure a file system's compression).
    std::vector<char> padding = ReadBytes(target, program.size(), 1 << 20);
    QByteArray packed = qCompress(reinterpret_cast<const uchar*>(padding.data()), static_cast<int>(padding.size()), 9);
    EXPECT_GT(packed.size(), static_cast<int>(padding.size()));
    // The same content every time: a second cache gets the same digest.
    uint64_t first = 0, second = 0;
    ASSERT_TRUE(PreparedProgramDigest(target, &first));
    SetPreparedProgramCache(root + "/other");
    std::string again, problem;
    ASSERT_TRUE(PreparedProgram(&again, &problem)) << problem;
    ASSERT_TRUE(PreparedProgramDigest(again, &second));
    EXPECT_EQ(first, second);
    // Nothing but the prepared program is left in the cache.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(cache)) {
        EXPECT_EQ(entry.path().filename(), "x$$$ks00.exe");
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(Prepared, AnIntactOneIsUsedAndAnyOtherIsMadeAgain) {
    Prepare();
    ino_t made = Inode();
    Prepare();
    EXPECT_EQ(Inode(), made) << "an intact prepared program was made again";
    struct Row {
        const char* name;
        void (*spoil)(const std::string& path);
    } rows[] = {
        {"one byte of the padding changed",
         [](const std::string& path) {
             std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(static_cast<std::streamoff>(kPreparedProgramBytes / 2));
             f.put('\0');
             f.seekp(static_cast<std::streamoff>(kPreparedProgramBytes / 2 + 1));
             f.put('\xff');
         }},
        {"cut short", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 4096), 0); }},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app | std::ios::binary) << 'x'; }},
        {"not executable", [](const std::string& path) { chmod(path.c_str(), 0644); }},
        {"replaced by a directory",
         [](const std::string& path) {
             fs::remove(path);
             fs::create_directory(path);
         }},
    };
    uint64_t good = 0;
    ASSERT_TRUE(PreparedProgramDigest(target, &good));
    for (const Row& row : rows) {
        row.spoil(target);
        if (fs::is_directory(target)) {
            // A directory in its place cannot be replaced: said so, the directory left as it is.
            std::string path, problem;
            EXPECT_FALSE(PreparedProgram(&path, &problem)) << row.name;
            EXPECT_NE(problem.find(target), std::string::npos) << problem;
            fs::remove(target);
            Prepare();
            continue;
        }
        EXPECT_EQ(Prepare(), target) << row.name;
        uint64_t digest = 0;
        ASSERT_TRUE(PreparedProgramDigest(target, &digest)) << row.name;
        EXPECT_EQ(digest, good) << row.name;
        EXPECT_EQ(fs::file_size(target), kPreparedProgramBytes) << row.name;
    }
}

TEST_F(Prepared, ACacheThatCannotBeWrittenIsSaidSo) {
    // The cache directory would lie below a plain file: no user, root neither, can make it.
    std::ofstream(root + "/plain") << "x";
    SetPreparedProgramCache(root + "/plain/kestrelon");
    std::string path, problem;
    EXPECT_FALSE(PreparedProgram(&path, &problem));
    EXPECT_EQ(problem.rfind("cannot make the cache directory " + root + "/plain/kestrelon: ", 0), 0u) << problem;
    // A small program that is missing is named.
    SetPreparedProgramCache(cache);
    SetLoadProgramSource(root + "/no-such-program");
    EXPECT_FALSE(PreparedProgram(&path, &problem));
    EXPECT_NE(problem.find(root + "/no-such-program"), std::string::npos) << problem;
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(Prepared, AnotherSmallProgramMakesItAgain) {
    Prepare();
    uint64_t before = 0, after = 0;
    ASSERT_TRUE(PreparedProgramDigest(target, &before));
    // An upgrade ships another small program: the next use makes the prepared program from it.
    std::string other = root + "/newer-program";
    fs::copy_file(KS_LOAD_PROGRAM, other);
    std::ofstream(other, std::ios::app | std::ios::binary) << "another build";
    SetLoadProgramSource(other);
    Prepare();
    ASSERT_TRUE(PreparedProgramDigest(target, &after));
    EXPECT_NE(before, after);
    std::vector<char> program = ReadBytes(other);
    EXPECT_EQ(ReadBytes(target, 0, program.size()), program);
}
} // namespace
