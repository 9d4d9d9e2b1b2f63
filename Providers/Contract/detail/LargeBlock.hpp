#pragma once

#include <cstddef>
#include <memory>

namespace Tavrin::Providers::Contract::detail {

// Memory for big results, mapped straight from the kernel in whole 2 MiB pages where it offers
// them: a million-row table then costs a few hundred page faults instead of tens of thousands,
// which on a busy or virtualised machine is most of the fetch time.
inline constexpr std::size_t large_block_threshold = std::size_t(1) << 20;
// A large page: the unit blocks of allocate_large come in and are aligned to.
inline constexpr std::size_t large_page = std::size_t(2) << 20;

void* allocate_large(std::size_t bytes);
void release_large(void* block, std::size_t bytes) noexcept;

// Small requests go to the usual allocator, large ones to allocate_large.
template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n * sizeof(T) < large_block_threshold) return std::allocator<T>().allocate(n);
        return static_cast<T*>(allocate_large(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < large_block_threshold) std::allocator<T>().deallocate(p, n);
        else release_large(p, n * sizeof(T));
    }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace Tavrin::Providers::Contract::detail
