/*
 * Routes each request of a polymorphic memory resource either to the large-block allocator or to
 * the aligned heap, by size and alignment alone.
 */
#include "core/Helpers/LargePages.hpp"

#include "Providers/Contract/detail/LargeBlock.hpp"

#include <new>

namespace Tavrin::Verdane::Helpers {

namespace {

namespace detail = Providers::Contract::detail;

class LargePageResource final : public std::pmr::memory_resource {
    // Allocation and release both ask this, so a block returns to where it came from as long as
    // the caller releases it with the size and alignment it requested, as memory_resource demands.
    static bool large(std::size_t bytes, std::size_t alignment) {
        return bytes >= detail::large_block_threshold && alignment <= detail::large_page;
    }
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        return large(bytes, alignment) ? detail::allocate_large(bytes) : ::operator new(bytes, std::align_val_t(alignment));
    }
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
        if (large(bytes, alignment))
            detail::release_large(block, bytes);
        else
            ::operator delete(block, bytes, std::align_val_t(alignment));
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

} // namespace

std::pmr::memory_resource* large_page_resource() {
    // Built on the first call, and thread-safely, as a local static.
    static LargePageResource resource;
    return &resource;
}

} // namespace Tavrin::Verdane::Helpers
