#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace Tavrin::Verdane::Contracts {

// What a long job on a worker thread reports to the window that started it. Both sides hold a
// shared_ptr; the worker writes, a timer of the window reads. Every field is read and written only
// while holding `mutex`: the worker updates what belongs together in one go (e.g. total and
// processed, plus a message line), the reader takes the counters and at most one message per tick.
struct ThreadProgress {
    static std::shared_ptr<ThreadProgress> create() { return std::make_shared<ThreadProgress>(); }

    std::uint64_t total = 0;
    std::uint64_t processed = 0;
    std::uint64_t error = 0;
    std::int64_t elapsed = 0; // microseconds since the job started
    std::deque<std::string> messages; // first in, first out
    bool finished = false;
    std::recursive_mutex mutex;
};

using ThreadProgressPtr = std::shared_ptr<ThreadProgress>;

} // namespace Tavrin::Verdane::Contracts
