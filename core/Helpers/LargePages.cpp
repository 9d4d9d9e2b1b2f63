#include "core/Helpers/LargePages.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace Tavrin::Verdane::Helpers {

namespace {

std::size_t rounded(std::size_t bytes) { return (bytes + large_page - 1) / large_page * large_page; }

} // namespace

void* large_block(std::size_t bytes) {
    const std::size_t size = rounded(bytes ? bytes : 1);
    // Mapped with a large page to spare, then cut to a large page's alignment: a large page can
    // only back an aligned range.
    void* mapped = mmap(nullptr, size + large_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + large_page - 1) / large_page * large_page;
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t end = start + size + large_page;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    // Only advice: where large pages are off, the block is plain memory.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void free_large_block(void* block, std::size_t bytes) noexcept {
    if (block) munmap(block, rounded(bytes ? bytes : 1));
}

namespace {

class LargePageResource final : public std::pmr::memory_resource {
    static bool large(std::size_t bytes, std::size_t alignment) {
        return bytes >= large_page / 2 && alignment <= large_page;
    }
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        return large(bytes, alignment) ? large_block(bytes) : ::operator new(bytes, std::align_val_t(alignment));
    }
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
        if (large(bytes, alignment))
            free_large_block(block, bytes);
        else
            ::operator delete(block, bytes, std::align_val_t(alignment));
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

} // namespace

std::pmr::memory_resource* large_page_resource() {
    static LargePageResource resource;
    return &resource;
}

} // namespace Tavrin::Verdane::Helpers
