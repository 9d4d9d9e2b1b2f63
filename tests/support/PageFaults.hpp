#pragma once

// Pages the calling thread has faulted in so far: memory it touched for the first time, which a
// test of memory reuse counts across the work it checks.

#include <sys/resource.h>

namespace Tavrin::TestSupport {

inline long faulted_pages() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

} // namespace Tavrin::TestSupport
