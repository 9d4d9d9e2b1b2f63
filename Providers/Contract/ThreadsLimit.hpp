#pragma once

// Shut-down that does not wait for ever. A thread stuck where its token cannot reach (a call into
// a library that waits on a silent server) cannot be joined: Threads::shutdown() waits for the
// threads at most shutdown_limit, leaves those still running and logs them by name; the process
// then ends through leave_process, which runs no destructor of a static object such a thread may
// still use.

#include <chrono>
#include <string>
#include <vector>

namespace Tavrin::Threads {

inline constexpr std::chrono::milliseconds shutdown_limit{5000};

// Threads::shutdown() with its own limit: the names of the threads left.
std::vector<std::string> shutdown_within(std::chrono::milliseconds limit);

// Ends the process with `code`: when threads are still running, after flushing the standard
// streams and without running destructors of static objects.
[[noreturn]] void leave_process(int code);

} // namespace Tavrin::Threads
