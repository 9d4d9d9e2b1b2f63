#pragma once

#include <chrono>
#include <functional>

namespace Tavrin::TestSupport {

// Iterates the default main context until `done` holds or the timeout passes; returns `done()`.
bool run_main_loop_until(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace Tavrin::Test
