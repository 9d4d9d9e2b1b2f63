#pragma once

#include <cstddef>
#include <memory_resource>

namespace Tavrin::Verdane::Helpers {

// The size of a large page, and the unit large blocks come in.
constexpr std::size_t large_page = std::size_t{2} << 20;

// A block of at least `bytes` (rounded up to whole large pages), aligned to a large page and
// zero-filled, which the kernel may back with large pages: one fault for 2 MB instead of one per
// 4 kB page. Worth it for blocks of megabytes written soon after they are made (tens of thousands
// of records read at once); a small block wastes most of a large page. Throws std::bad_alloc.
void* large_block(std::size_t bytes);
// Gives back a block of large_block(bytes), the same `bytes`.
void free_large_block(void* block, std::size_t bytes) noexcept;

// A memory resource for pools that grow to megabytes: blocks of half a large page or more are
// large blocks, smaller ones come from the heap. Shared and thread-safe.
std::pmr::memory_resource* large_page_resource();

} // namespace Tavrin::Verdane::Helpers
