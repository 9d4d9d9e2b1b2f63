#pragma once

#include <chrono>

namespace Tavrin::TestSupport {

// Measures how long the default main context goes without running its sources: a high-priority
// timer ticks every few milliseconds while the probe lives, and the longest gap between two ticks
// (less the interval) is the longest stall. Window tests keep it under 100 ms.
//
//   StallProbe probe;
//   run_main_loop_until([&] { return done; });
//   EXPECT_LT(probe.longest().count(), 100);
class StallProbe {
public:
    explicit StallProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(5));
    ~StallProbe();
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    // The longest gap seen so far beyond the interval (a tick that is still due counts too).
    std::chrono::milliseconds longest() const;
    // Forgets what was seen (e.g. after a set-up that may stall).
    void reset();

private:
    static int tick(void* self);

    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point last_;
    std::chrono::steady_clock::duration longest_{};
    unsigned source_ = 0;
};

} // namespace Tavrin::TestSupport
