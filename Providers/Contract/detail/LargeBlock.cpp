#include "Providers/Contract/detail/LargeBlock.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace Tavrin::Providers::Contract::detail {

namespace {

std::size_t round_up(std::size_t bytes) { return (bytes + large_page - 1) & ~(large_page - 1); }

} // namespace

void* allocate_large(std::size_t bytes) {
    const std::size_t size = round_up(bytes);
    // Map one huge page more than needed and trim, so the block starts on a huge-page boundary.
    void* raw = mmap(nullptr, size + large_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    auto start = reinterpret_cast<std::uintptr_t>(raw);
    auto aligned = (start + large_page - 1) & ~(std::uintptr_t(large_page) - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::size_t tail = (start + size + large_page) - (aligned + size);
    if (tail) munmap(reinterpret_cast<void*>(aligned + size), tail);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void release_large(void* block, std::size_t bytes) noexcept {
    if (block) munmap(block, round_up(bytes));
}

} // namespace Tavrin::Providers::Contract::detail
