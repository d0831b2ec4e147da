// The prepared program "x$$$ks00.exe": the small program Kestrelon ships (beside its executable),
// padded with incompressible bytes to a fixed size. Application Load starts it and the disk read
// tests copy it as their large data piece, so its size sets their volume. It is made in the
// user's cache directory on first use (or by `kestrelon --prepare`), never shipped, and checked
// by size and digest before each use.
#pragma once

#include <cstdint>
#include <string>

extern const char* const kPreparedProgramName; // "x$$$ks00.exe"
extern const char* const kLoadProgramName;     // the small program shipped beside the executable
extern const uint64_t kPreparedProgramBytes;   // 64 MiB

// PreparedProgram: the path of a prepared program that is as it should be, made (again) in the
// cache first when it is missing, of another size or digest, or made from another small program.
// False with a reason a user can act on ("cannot write /home/u/.cache/kestrelon: ...") when it
// cannot be made; no partial file is ever left under its name.
bool PreparedProgram(std::string* path, std::string* problem);

// PreparedProgramDigest: the 64-bit digest of the bytes of the file at path; false when it cannot
// be read.
bool PreparedProgramDigest(const std::string& path, uint64_t* digest);

// Seams for the checks: the small program and the cache directory (empty restores the real ones).
void SetLoadProgramSource(const std::string& path);
void SetPreparedProgramCache(const std::string& directory);
