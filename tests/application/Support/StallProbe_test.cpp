// The probe must see every way the main loop can stop answering: work done on it and a wait on it
// (for a lock, the disk, the server). Only a processor that is busy elsewhere is not counted.
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

using namespace std::chrono_literals;

TEST(StallProbe, SeesWorkAndWaitsOnTheMainLoop) {
    struct Case {
        const char* name;
        std::function<void()> stall;
    };
    const Case cases[] = {
        {"busy", [] {
             // 250 ms of this thread's own processor time, however busy the machine is.
             const auto used = [] {
                 timespec t{};
                 clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
                 return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
             };
             const auto until = used() + 250ms;
             volatile unsigned long spin = 0;
             while (used() < until) spin = spin + 1;
         }},
        {"waiting", [] { std::this_thread::sleep_for(250ms); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tavrin::TestSupport::StallProbe probe;
        Tavrin::TestSupport::let_timers_run(10ms, 3);
        bool stalled = false;
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* pair = static_cast<std::pair<const Case*, bool*>*>(data);
                pair->first->stall();
                *pair->second = true;
                return G_SOURCE_REMOVE;
            },
            new std::pair<const Case*, bool*>(&c, &stalled),
            [](gpointer data) { delete static_cast<std::pair<const Case*, bool*>*>(data); });
        ASSERT_TRUE(Tavrin::TestSupport::run_main_loop_until([&] { return stalled; }));
        Tavrin::TestSupport::let_timers_run(10ms, 3);
        // 250 ms, on the scale of the machines the limits were set on.
        EXPECT_GE(probe.longest().count(), 150 / Tavrin::TestSupport::StallProbe::slowness());
    }
}

// The test's own work (a screenshot, a query of its own) is left out of every live probe, and what
// was seen before it is kept at its own scale.
TEST(StallProbe, LeavesTheTestsOwnWorkOutAndKeepsWhatCameBefore) {
    using Tavrin::TestSupport::StallProbe;
    StallProbe outer;
    StallProbe inner;
    Tavrin::TestSupport::let_timers_run(10ms, 3);
    const int answer = StallProbe::leave_out([] {
        std::this_thread::sleep_for(250ms);
        return 7;
    });
    EXPECT_EQ(answer, 7);
    Tavrin::TestSupport::let_timers_run(10ms, 3);
    EXPECT_LT(outer.longest().count(), 100);
    EXPECT_LT(inner.longest().count(), 100);

    // A stall before the work stays in the figure, divided once by the machine's slowness.
    std::this_thread::sleep_for(250ms);
    const auto before = inner.longest();
    inner.set_aside([] { std::this_thread::sleep_for(250ms); });
    Tavrin::TestSupport::let_timers_run(10ms, 3);
    EXPECT_GE(inner.longest().count(), before.count() - 1);
    EXPECT_LT(inner.longest().count(), before.count() + 100);
}
