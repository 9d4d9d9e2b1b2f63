#include "tests/support/MainLoop.hpp"

#include <glib.h>

namespace Tavrin::TestSupport {

bool run_main_loop_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return true;
}

} // namespace Tavrin::Test
