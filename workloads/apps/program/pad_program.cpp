// Build tool: copy a program file and pad it with incompressible bytes to a given size.
// Usage: pad_program INPUT OUTPUT BYTES
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pad_program INPUT OUTPUT BYTES\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unsigned long long target = std::strtoull(argv[3], nullptr, 10);
    if (!in.eof() && !in.good()) {
        std::fprintf(stderr, "pad_program: cannot read %s\n", argv[1]);
        return 1;
    }
    if (bytes.empty() || bytes.size() > target) {
        std::fprintf(stderr, "pad_program: %s is empty or larger than %llu bytes\n", argv[1], target);
        return 1;
    }
    // xorshift bytes: no file system can compress or share them.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    bytes.reserve(target);
    while (bytes.size() < target) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes.push_back(static_cast<char>(state >> 56));
    }
    std::string temporary = std::string(argv[2]) + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "pad_program: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    // The padded file is still the program Application Load starts.
    std::error_code error;
    std::filesystem::permissions(temporary,
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec,
                                 error);
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        std::perror("pad_program: rename");
        return 1;
    }
    return 0;
}
