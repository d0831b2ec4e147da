// The disk checks' fixture: a real results pane on the offscreen platform, temporary drives and
// program directories, and small helpers for files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/common/engine_state.h"
#include "workloads/disk/disk.h"

namespace diskcheck {

using checks::PaneText;
// A quiet engine (see checks::ResetEngineState) with no hook on the test file.
void ResetEngine();

// A new empty directory under the checks' scratch directory (on the build tree's file system,
// which keeps a page cache, unlike tmpfs).
std::string MakeScratchDirectory();
void RemoveTree(const std::string& path);

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);
bool Exists(const std::string& path); // the name exists (a dangling link counts)
std::vector<uint8_t> Pattern(size_t bytes, uint8_t seed);

// Drives C: and A: and a program directory with the two source pieces of the given sizes
// (a size of -1 leaves that piece out).
struct DiskWorld {
    std::string root, driveC, driveA, program;
    std::vector<uint8_t> programPiece, metafilePiece;
    void Build(long programBytes, long metafileBytes);
    void Remove();
    std::string TestFile(bool diskette = false) const;
};

} // namespace diskcheck
