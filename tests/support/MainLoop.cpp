#include "tests/support/MainLoop.hpp"

#include "Providers/Contract/Threads.hpp"

#include <glib.h>

namespace Tavrin::TestSupport {

bool run_main_loop_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            // A wait that runs out costs the whole timeout: said in the test's output, so a wait on
            // something that never comes (rather than on the event itself) shows up in the log.
            g_printerr("run_main_loop_until: gave up after %lld ms\n", static_cast<long long>(timeout.count()));
            return false;
        }
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return true;
}

bool drain_main_loop() {
    return run_main_loop_until([] { return !g_main_context_pending(nullptr); });
}

bool wait_for_background_work() {
    return run_main_loop_until([] { return Threads::count() == 0 && !g_main_context_pending(nullptr); });
}

bool let_timers_run(std::chrono::milliseconds interval, int times) {
    int fired = 0;
    const guint source = g_timeout_add(
        static_cast<guint>(interval.count()),
        [](gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            return G_SOURCE_CONTINUE;
        },
        &fired);
    const bool done = run_main_loop_until([&] { return fired >= times; });
    g_source_remove(source);
    return done;
}

} // namespace Tavrin::TestSupport
