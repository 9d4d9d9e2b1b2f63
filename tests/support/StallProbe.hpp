#pragma once

#include <algorithm>
#include <chrono>
#include <memory>

namespace Tavrin::TestSupport {

// Measures the longest time the default main context goes without running its sources, counted
// as what the program itself did on the main thread: a high-priority timer ticks every few
// milliseconds while the probe lives, and a stall is the main thread's own processor time between
// two ticks plus the longest wait it made in one piece meanwhile (a sleep, a lock, the disk, the
// server), less the interval. Window tests keep it under 100 ms.
//
// Time the main thread spent ready to run but waiting for a processor is not counted, and neither
// are the many short waits of a drawing on a slow display: on a machine busy with other work those
// are the machine's delay, not the program's; its own processor time barely grows with the load.
// On a machine slower than those the limits were set on (a fixed piece of work, timed once per
// process, takes longer), the figure is scaled back by that factor: the program's work is what is
// measured, not the processor it happens to run on. A faster machine's figures are left as read.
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

    // The longest stall seen so far (the one still going on counts too). On the main thread.
    std::chrono::milliseconds longest() const;
    // How much slower than the machines the limits were set on this one is (at least 1); the
    // figures are divided by it.
    static double slowness();
    // The default display's connection to its X server (-1 without one): a wait for its answer
    // alone is the display's delay and not counted.
    static int display_connection();
    // Forgets what was seen (e.g. after a set-up that may stall).
    void reset();
    // Runs work the figure must leave out (a screenshot), keeping what was seen before it.
    template <class Work> void set_aside(Work&& work) {
        hold();
        work();
        restart();
    }
    // The same for every probe alive on this thread: the test's own work (a screenshot, a query of
    // its own) is not the program's, and the loop does not run meanwhile. Returns what work does.
    template <class Work> static auto leave_out(Work&& work) {
        hold_all();
        struct Resume {
            ~Resume() { restart_all(); }
        } resume;
        return work();
    }

private:
    struct Watcher;

    // Starts measuring from now, keeping the longest stall seen.
    void restart();
    // Keeps the stall going on now in the figure.
    void hold();
    static void hold_all();
    static void restart_all();

    static int tick(void* self);
    // The stall since the last tick, given the main thread's processor time now.
    std::chrono::nanoseconds stall(std::chrono::nanoseconds cpu) const;
    std::chrono::nanoseconds cpu() const;

    std::chrono::milliseconds interval_;
    std::chrono::nanoseconds cpu_last_{};
    std::chrono::nanoseconds longest_{};
    // A second thread that samples the main thread's state for its sleeps in one piece.
    std::unique_ptr<Watcher> watcher_;
    unsigned source_ = 0;
};

} // namespace Tavrin::TestSupport
