#pragma once

#include <chrono>
#include <functional>

namespace Tavrin::TestSupport {

// The one way tests wait: iterates the default main context until `done` holds or the timeout
// passes; returns `done()`. Tests never sleep for a fixed time; the helpers below are conditions
// built on this one.
bool run_main_loop_until(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Until nothing is pending on the main loop (what was queued has run).
bool drain_main_loop();

// Until every background thread has ended and its completion has run.
bool wait_for_background_work();

// For a check that something does not happen: until a timer of `interval` has fired `times` times,
// as a timer of the code under test (a tool window's refresh, say) would have meanwhile.
bool let_timers_run(std::chrono::milliseconds interval, int times);

} // namespace Tavrin::TestSupport
