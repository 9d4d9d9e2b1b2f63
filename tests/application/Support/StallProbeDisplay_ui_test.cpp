// A wait for the X server's answer is the display's delay (on a busy machine the server waits for a
// processor too); a wait of the same length on anything else is the program's.
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

using namespace std::chrono_literals;
using Tavrin::TestSupport::StallProbe;

TEST(StallProbeDisplay, AWaitForTheXServerIsNotCountedAndOneOnAnythingElseIs) {
    Tavrin::TestSupport::init_gtk();
    const int display = StallProbe::display_connection();
    ASSERT_GE(display, 0) << "the window tests run on an X server";
    int quiet[2];
    ASSERT_EQ(pipe(quiet), 0);
    struct Case {
        const char* name;
        int fd;
        bool counted;
    };
    // Nothing comes on either in 250 ms: urgent data never comes on the display's connection.
    const Case cases[] = {{"display", display, false}, {"pipe", quiet[0], true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StallProbe probe;
        Tavrin::TestSupport::let_timers_run(10ms, 3);
        pollfd watched{c.fd, POLLPRI, 0};
        ASSERT_EQ(poll(&watched, 1, 250), 0);
        Tavrin::TestSupport::let_timers_run(10ms, 3);
        if (c.counted)
            EXPECT_GE(probe.longest().count(), 150 / StallProbe::slowness());
        else
            EXPECT_LT(probe.longest().count(), 100);
    }
    close(quiet[0]);
    close(quiet[1]);
}
