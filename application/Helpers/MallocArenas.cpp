// Every thread of the program allocates from the one malloc arena, set when the library loads,
// before any thread starts. A worker (each Async::run has a thread of its own) otherwise took an
// arena of its own, which the C library grows a page at a time with an mprotect call each: the five
// thousand tables of one schema read for the object tree took some 700 such calls, most of the
// worker's time after the server had answered, and each arena kept pages of its own from start-up.
// Small blocks still come from each thread's own cache without a lock.

#include <malloc.h>

namespace {

[[maybe_unused]] const bool single_malloc_arena = mallopt(M_ARENA_MAX, 1) == 1;

} // namespace
