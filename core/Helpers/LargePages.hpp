#pragma once

#include <memory_resource>

namespace Tavrin::Verdane::Helpers {

// A memory resource for pools that grow to megabytes: blocks of a megabyte or more come from
// Providers::Contract::detail::allocate_large (aligned, advised for large pages: one fault for 2 MB
// instead of one per 4 kB page), smaller ones from the heap. Worth it for memory written soon
// after it is made (tens of thousands of records read at once). Shared and thread-safe.
std::pmr::memory_resource* large_page_resource();

} // namespace Tavrin::Verdane::Helpers
