#pragma once

#include <chrono>

namespace Tavrin::TestSupport {

// Measures how long the default main context goes without running its sources: a high-priority
// timer ticks every few milliseconds while the probe lives, and the longest gap between two ticks
// (less the interval) is the longest stall. Window tests keep it under 100 ms.
//
// Time the main thread spent ready to run but waiting for a processor (the kernel's run-queue
// wait) is not counted: on a machine busy with other work that is the machine's delay, not the
// program's. Work done on the main loop and waits for a lock, the disk or the network still count.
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
    // The main thread's gap since the last tick, less its run-queue wait meanwhile.
    std::chrono::steady_clock::duration gap(std::chrono::steady_clock::time_point now,
                                            std::chrono::nanoseconds queued) const;
    std::chrono::nanoseconds queued() const;

    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point last_;
    std::chrono::nanoseconds queued_last_{};
    std::chrono::nanoseconds cpu_last_{};
    int thread_ = 0;
    std::chrono::steady_clock::duration longest_{};
    unsigned source_ = 0;
};

} // namespace Tavrin::TestSupport
