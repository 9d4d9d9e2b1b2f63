// Every thread of the program allocates from the one malloc arena, set when the library loads,
// before any thread starts. A worker (each Async::run has a thread of its own) otherwise took an
// arena of its own, which the C library grows a page at a time with an mprotect call each: the five
// thousand tables of one schema read for the object tree took some 700 such calls, most of the
// worker's time after the server had answered, and each arena kept pages of its own from start-up.
// Small blocks still come from each thread's own cache without a lock.
//
// Blocks up to 16 MB come from the heap, and up to 32 MB of free heap stays: a frame drawn in
// software paints into images of the window's size (a few megabytes each), which the C library
// otherwise mapped afresh every frame (its own threshold only rises above a size once a block of
// that size is freed, and a block of the same size is mapped again) and faulted in page by page.
// Larger blocks (a big result's arrays) are still mapped and given back whole.

#include <malloc.h>

namespace {

[[maybe_unused]] const bool single_malloc_arena = mallopt(M_ARENA_MAX, 1) == 1;
[[maybe_unused]] const bool frames_from_the_heap =
    mallopt(M_MMAP_THRESHOLD, 16 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 32 << 20) == 1;

} // namespace
