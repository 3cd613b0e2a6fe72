#include "psdmemory.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace {

// Blocks from this size on are mapped on huge-page boundaries and asked to be
// backed by huge pages; smaller ones come from the heap.
constexpr size_t kMappedBlockBytes = size_t(1) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

size_t mappedSize(size_t bytes)
{
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

} // namespace

void *AllocatePSDBlock(size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    if (bytes < kMappedBlockBytes)
        return std::calloc(1, bytes);
    if (bytes > SIZE_MAX - 2 * kHugePage)
        return nullptr;
    const size_t size = mappedSize(bytes);
    void *raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    // Keep the aligned part only.
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (aligned + size < start + size + kHugePage)
        munmap(reinterpret_cast<void *>(aligned + size), start + size + kHugePage - (aligned + size));
    void *block = reinterpret_cast<void *>(aligned);
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void FreePSDBlock(void *block, size_t bytes)
{
    if (!block)
        return;
    if (bytes == 0)
        bytes = 1;
    if (bytes < kMappedBlockBytes)
        std::free(block);
    else
        munmap(block, mappedSize(bytes));
}
