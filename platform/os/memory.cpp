// Memory blocks: committed, readable and writable, page-aligned blocks from the kernel.
//
// Invariants: each block is preceded by one header page of its own mapping that records the
// mapping's length; nothing else is kept, so blocks may be allocated and freed on any thread.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/os.h"

namespace pf {
namespace {
constexpr uint64_t kBlockMagic = 0x4B53424C4F434B31ull; // "KSBLOCK1"

struct BlockHeader {
    uint64_t magic;
    size_t mappedBytes;
};

// return the page size of the machine
size_t PageBytes() {
    static const size_t bytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}
} // namespace

// AllocMem: a committed, readable and writable, page-aligned block of at least bytes bytes.
// NOTE: every page is touched in at once (MAP_POPULATE), so the first use of the block costs no
// page faults; a block of 0 bytes is refused.
uint32_t AllocMem(void** block, size_t bytes) {
    if (!block)
        return ERROR_INVALID_PARAMETER;
    *block = nullptr;
    if (bytes == 0)
        return ERROR_INVALID_PARAMETER;
    size_t page = PageBytes();
    if (bytes > SIZE_MAX - 2 * page)
        return ERROR_NOT_ENOUGH_MEMORY;
    size_t mapped = page + (bytes + page - 1) / page * page;
    void* base =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (base == MAP_FAILED)
        return ERROR_NOT_ENOUGH_MEMORY;
    auto* header = static_cast<BlockHeader*>(base);
    header->magic = kBlockMagic;
    header->mappedBytes = mapped;
    *block = static_cast<char*>(base) + page;
    return NO_ERROR;
}

// FreeMem: release a block from AllocMem; anything else is refused.
uint32_t FreeMem(void* block) {
    size_t page = PageBytes();
    if (!block || reinterpret_cast<uintptr_t>(block) % page != 0)
        return ERROR_INVALID_PARAMETER;
    auto* header = reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - page);
    if (header->magic != kBlockMagic)
        return ERROR_INVALID_PARAMETER;
    size_t mapped = header->mappedBytes;
    header->magic = 0;
    return munmap(header, mapped) == 0 ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

} // namespace pf
