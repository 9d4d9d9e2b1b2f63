#include "Providers/Contract/Threads.hpp"
#include "Providers/Contract/ThreadsLimit.hpp"

#include <gtest/gtest.h>

#include "tests/support/SilentListener.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tavrin;
using namespace std::chrono_literals;

namespace {

// Waits (without a main loop) until `done` holds; false after two seconds.
template <class Pred>
bool eventually(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

TEST(Threads, WorkRunsOnANamedWorkerThatSeesItsToken) {
    Threads::Cancellable token;
    std::atomic<bool> done{false};
    std::string name;
    bool worker = false, same_token = false, cancelled = true;
    Threads::spawn("A long thread name", [&] {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        worker = Threads::on_worker();
        same_token = Threads::current() == token;
        cancelled = Threads::current().is_cancelled();
        done = true;
    }, token);
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    EXPECT_EQ(name, "A long thread n"); // the system keeps 15 bytes
    EXPECT_TRUE(worker);
    EXPECT_TRUE(same_token);
    EXPECT_FALSE(cancelled);
    EXPECT_FALSE(Threads::on_worker());
    EXPECT_FALSE(Threads::current().is_cancelled());
    Threads::shutdown();
}

TEST(Threads, ShutdownCancelsAndJoinsEveryThreadAndWhatTheyStart) {
    auto held = std::make_shared<int>(1);
    std::atomic<int> finished{0};
    std::atomic<bool> child_started{false};
    for (int i = 0; i < 3; ++i) {
        Threads::spawn("waiter", [held, &finished] {
            // Without the cancellation this would wait a minute.
            EXPECT_TRUE(Threads::current().wait_for(60s));
            ++finished;
        });
    }
    Threads::spawn("parent", [&finished, &child_started] {
        Threads::current().wait_for(60s);
        // Started while shut-down runs: it begins cancelled and is joined too.
        Threads::spawn("child", [&finished, &child_started] {
            child_started = true;
            std::this_thread::sleep_for(50ms);
            EXPECT_TRUE(Threads::current().is_cancelled());
            ++finished;
        });
        ++finished;
    });
    ASSERT_TRUE(eventually([] { return Threads::count() == 4; }));

    const auto started = std::chrono::steady_clock::now();
    Threads::shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_TRUE(child_started);
    EXPECT_EQ(finished.load(), 5);
    EXPECT_EQ(Threads::count(), 0u);
    // The work's captures went with the threads.
    EXPECT_EQ(held.use_count(), 1);

    // Threads start normally again afterwards.
    std::atomic<int> again{0};
    Threads::spawn("again", [&again] { again = Threads::current().is_cancelled() ? 1 : 2; });
    ASSERT_TRUE(eventually([&] { return again != 0; }));
    EXPECT_EQ(again, 2);
    Threads::shutdown();
}

// A thread whose work has ended may still be on its way out (its thread-locals, then the system's
// own end of it), for as long as a busy machine keeps it from a processor: starting the next thread
// must not wait for it. Here it is held on its way out until the next spawn has returned.
TEST(Threads, SpawnDoesNotWaitForAThreadStillEnding) {
    struct HeldAtExit {
        std::shared_future<void> release;
        std::atomic<bool>* seen = nullptr;
        ~HeldAtExit() {
            // Only a spawn that waited for this thread lets the time run out.
            if (seen) *seen = release.wait_for(20s) == std::future_status::ready;
        }
    };
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> released_in_time{false};
    Threads::spawn("ending", [released, &released_in_time] {
        thread_local HeldAtExit held;
        held.release = released;
        held.seen = &released_in_time;
    });
    ASSERT_TRUE(eventually([] { return Threads::count() == 0; })); // its work has ended
    Threads::spawn("next", [] {});
    release.set_value();
    Threads::shutdown();
    EXPECT_TRUE(released_in_time);
}

TEST(Threads, AThrowingWorkEndsItsThreadOnly) {
    std::atomic<bool> after{false};
    Threads::spawn("thrower", [] { throw std::runtime_error("boom"); });
    Threads::spawn("after", [&after] { after = true; });
    Threads::shutdown();
    EXPECT_TRUE(after);
    EXPECT_EQ(Threads::count(), 0u);
}

TEST(ThreadsCancellable, HandlersRunOnceAndNotAfterDisconnect) {
    Threads::Cancellable token;
    int first = 0, second = 0, late = 0;
    token.connect([&] { ++first; });
    const auto id = token.connect([&] { ++second; });
    token.disconnect(id);
    EXPECT_FALSE(token.is_cancelled());

    Threads::Cancellable copy = token; // copies share the state
    copy.cancel();
    token.cancel();
    EXPECT_TRUE(token.is_cancelled());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    // Connected after the fact: runs at once.
    EXPECT_EQ(token.connect([&] { ++late; }), 0u);
    EXPECT_EQ(late, 1);
    EXPECT_TRUE(token.wait_for(0ms));
    EXPECT_FALSE(Threads::Cancellable().wait_for(1ms));
}

TEST(ThreadsCancellable, DisconnectWaitsForAHandlerThatIsRunning) {
    Threads::Cancellable token;
    std::atomic<bool> in_handler{false}, handler_done{false};
    const auto id = token.connect([&] {
        in_handler = true;
        std::this_thread::sleep_for(100ms);
        handler_done = true;
    });
    Threads::spawn("canceller", [token] { token.cancel(); });
    ASSERT_TRUE(eventually([&] { return in_handler.load(); }));
    token.disconnect(id);
    // Whatever the handler uses may go now.
    EXPECT_TRUE(handler_done);
    Threads::shutdown();
}

using Tavrin::TestSupport::SilentListener;

TEST(Threads, ShutdownLeavesAThreadStuckWhereItsTokenCannotReachAfterTheLimit) {
    SilentListener silent;
    const int stuck_socket = silent.connect();
    ASSERT_GE(stuck_socket, 0);
    std::atomic<bool> finished{false};
    Threads::spawn("Silent read", [stuck_socket, &finished] {
        char byte = 0;
        (void)::recv(stuck_socket, &byte, 1, 0); // blind to the token, as a library's poll is
        finished = true;
    });
    std::atomic<bool> polite{false};
    Threads::spawn("Polite", [&polite] { polite = Threads::current().wait_for(60s); });
    ASSERT_TRUE(eventually([] { return Threads::count() == 2; }));

    const auto started = std::chrono::steady_clock::now();
    const auto left = Threads::shutdown_within(300ms);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s);
    EXPECT_EQ(left, std::vector<std::string>{"Silent read"});
    EXPECT_TRUE(polite); // the others were joined
    EXPECT_EQ(Threads::count(), 1u);

    // Once its call returns, the thread left behind is joined by the next shut-down.
    ::shutdown(stuck_socket, SHUT_RDWR);
    EXPECT_TRUE(Threads::shutdown_within(Threads::shutdown_limit).empty());
    EXPECT_TRUE(finished);
    EXPECT_EQ(Threads::count(), 0u);
    ::close(stuck_socket);
}

TEST(Threads, AProcessWithAThreadLeftAtShutdownStillExitsWithItsCode) {
    SilentListener silent;
    ASSERT_TRUE(silent.listening());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int stuck_socket = silent.connect();
        Threads::spawn("Silent read", [stuck_socket] {
            char byte = 0;
            (void)::recv(stuck_socket, &byte, 1, 0);
        });
        const bool left = Threads::shutdown_within(100ms).size() == 1;
        Threads::leave_process(left ? 0 : 3);
    }
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    if (done == 0) ::kill(child, SIGKILL);
    ASSERT_EQ(done, child) << "the process did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
