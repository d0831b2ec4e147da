// The disk checks' main program: the offscreen application and a real results pane.
#include "tests/disk/disk_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace diskcheck {
// Runs the disk checks and supplies their scaffolding. main starts the platform, makes the results
// pane, puts the engine in its start state and then runs the tests, so a test can rely on all
// three. A DiskWorld lays out its directories under one scratch root and points the engine at them
// through the KSDRIVES variable and the program directory setting. Those two settings, the file
// hook and the pane are shared by the whole process, so worlds cannot be used side by side.
void ResetEngine() {
    checks::ResetEngineState();
    SetDiskTestFileHook(nullptr);
}

std::string MakeScratchDirectory() {
    std::string pattern = std::string(KS_SCRATCH_DIR) + "/scratch-XXXXXX";
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable copy that
    // ends in a zero byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return "";
    return buffer.data();
}

void RemoveTree(const std::string& path) {
    // With an error code passed in, remove_all reports failure there instead of throwing.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed) {
    std::vector<uint8_t> out(bytes);
    // The seed changes just the low eight bits, so the state is never zero, a value the shifts
    // below could not leave. Equal seeds give equal bytes.
    uint32_t state = 2463534242u ^ seed;
    for (size_t i = 0; i < bytes; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out[i] = static_cast<uint8_t>(state);
    }
    return out;
}

void DiskWorld::Build(long programBytes, long metafileBytes) {
    root = MakeScratchDirectory();
    driveC = root + "/c";
    driveA = root + "/a";
    program = root + "/program";
    for (const std::string& dir : {driveC, driveA, program})
        mkdir(dir.c_str(), 0755);
    setenv("KSDRIVES", ("C=" + driveC + ";A=" + driveA).c_str(), 1);
    SetDiskProgramDirectory(program);
    // A size of 0 still writes an empty piece; a negative size writes none. Seeds 1 and 2 make the
    // two pieces differ.
    programPiece = programBytes >= 0 ? Pattern(static_cast<size_t>(programBytes), 1) : std::vector<uint8_t>();
    metafilePiece =
        metafileBytes >= 0 ? Pattern(static_cast<size_t>(metafileBytes), 2) : std::vector<uint8_t>();
    if (programBytes >= 0)
        WriteBytes(program + "/x$$$ks00.exe", programPiece);
    if (metafileBytes >= 0)
        WriteBytes(program + "/x$$$ks03.met", metafilePiece);
}

void DiskWorld::Remove() {
    SetDiskProgramDirectory("");
    RemoveTree(root);
}

std::string DiskWorld::TestFile(bool diskette) const {
    return (diskette ? driveA : driveC) + "/x$$$ks99.dat";
}

} // namespace diskcheck

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no platform, so it comes before the set-up that can fail.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!pf::InitializeApplication(argc, argv) || !pf::CreateMsgQueue())
        return 2;
    ResultsPane = pf::CreateWindow(pf::DesktopWindow(), pf::WC_MLE, "", pf::MLS_READONLY, 0, 0, 600, 300,
                                   nullptr, 9999);
    if (!ResultsPane)
        return 2;
    diskcheck::ResetEngine();
    int rc = RUN_ALL_TESTS();
    pf::DestroyWindow(ResultsPane);
    ResultsPane = nullptr;
    pf::DestroyMsgQueue();
    return rc;
}
