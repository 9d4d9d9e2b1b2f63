/*
 * Checks how work moves from the main thread to a worker and back: Async::run executes a callable
 * on a worker and hands its value or exception to a completion on the main thread, post_to_main
 * queues a plain callback there, and SerialQueue runs its calls one after another. Completions
 * arrive only while the main loop turns, so the tests start the work, then pump the loop until a
 * flag or counter set by a completion reaches its goal. That is also why the state written only by
 * completions needs no lock.
 */
#include "core/Foundation/Async.hpp"
#include "Providers/Contract/Error.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using namespace Tavrin;
using namespace Tavrin::Verdane;

namespace {

// Counts its living instances in a counter owned by the test, which can therefore still be read
// after the last instance is gone. The counter is atomic because the last reference may be dropped
// on another thread.
struct Source {
    explicit Source(std::atomic<int>& alive) : alive(alive) { ++alive; }
    ~Source() { --alive; }
    std::atomic<int>& alive;
};

} // namespace

TEST(Async, DeliversValueOnTheMainThread) {
    const auto main_thread = std::this_thread::get_id();
    std::thread::id worker_thread, completion_thread;
    int value = 0;
    bool done = false;
    Async::run<int>(nullptr, [&] { worker_thread = std::this_thread::get_id(); return 42; },
                    [&](const AsyncResultPtr& r) {
                        completion_thread = std::this_thread::get_id();
                        value = r->value<int>();
                        done = true;
                    });
    // The flag is set last in the completion, so once it is seen the value and both thread ids are
    // already written.
    ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return done; }));
    EXPECT_EQ(value, 42);
    EXPECT_NE(worker_thread, main_thread);
    EXPECT_EQ(completion_thread, main_thread);
}

TEST(Async, FinishRethrowsTheWorkersError) {
    bool done = false;
    std::string domain;
    int code = 0;
    std::string message;
    // The return type has to be spelled out: a lambda that only throws would be deduced as
    // returning void.
    Async::run<int>(nullptr, []() -> int { throw Error("MariaDB", 1045, "Access denied"); },
                    [&](const AsyncResultPtr& r) {
                        EXPECT_TRUE(r->failed());
                        try {
                            // Asking for the value is what rethrows the stored exception, here on
                            // the main thread. Domain, code and message must survive the trip
                            // between the threads.
                            r->value<int>();
                        } catch (const Error& e) {
                            domain = e.domain();
                            code = e.code();
                            message = e.message();
                        }
                        done = true;
                    });
    ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return done; }));
    EXPECT_EQ(domain, "MariaDB");
    EXPECT_EQ(code, 1045);
    EXPECT_EQ(message, "Access denied");
}

TEST(Async, VoidWorkCompletes) {
    bool ran = false, done = false;
    Async::run<void>(nullptr, [&] { ran = true; }, [&](const AsyncResultPtr& r) {
        // There is no value to fetch, but the call still matters: it is the point where an error
        // from the work would surface.
        r->value<void>();
        done = true;
    });
    ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return done; }));
    EXPECT_TRUE(ran);
}

TEST(Async, KeepsTheSourceAliveUntilTheCompletionRan) {
    std::atomic<int> alive{0};
    bool source_alive_in_completion = false, done = false;
    {
        auto src = std::make_shared<Source>(alive);
        Async::run<int>(src, [] {
            // The delay gives the enclosing block time to end while the work still runs, so that
            // the pending call holds the only reference to the source.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return 1;
        }, [&](const AsyncResultPtr& r) {
            // Exactly one living instance shows that the source was neither released early nor
            // built a second time.
            source_alive_in_completion = r->source() != nullptr && alive.load() == 1;
            done = true;
        });
    } // the caller's reference is gone here
    ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return done; }));
    EXPECT_TRUE(source_alive_in_completion);
    // The result (and with it the source) is released once the completion has run.
    TestSupport::run_main_loop_until([&] { return alive.load() == 0; }, std::chrono::seconds(2));
    EXPECT_EQ(alive.load(), 0);
}

// The first half posts from eight threads directly, the second half goes through Async::run with a
// mix of values and errors.
TEST(Async, CompletionsFromManyThreadsAllArriveAndPostsKeepTheirOrder) {
    constexpr int threads = 8, per_thread = 50;
    std::map<int, std::vector<int>> seen;
    int completed = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        // The thread number is copied, as the loop variable changes while the threads run. The map
        // and the counter are shared by reference but touched only in the posted callbacks, on the
        // main thread.
        posters.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i)
                Async::post_to_main([&, t, i] { seen[t].push_back(i); ++completed; });
        });
    }
    // All 400 callbacks (8 * 50) are posted before the loop is pumped, so none can be lost to a
    // poster that is still running.
    for (auto& p : posters) p.join();
    ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return completed == threads * per_thread; }));
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(per_thread));
        // Order is promised per posting thread only; callbacks of different threads may interleave
        // freely.
        for (int i = 0; i < per_thread; ++i) EXPECT_EQ(seen[t][i], i) << "thread " << t;
    }

    // And through the worker helper: every value and every error comes back exactly once.
    std::vector<int> values;
    int errors = 0;
    for (int i = 0; i < 40; ++i) {
        Async::run<int>(nullptr, [i]() -> int {
            // Multiples of 5 below 40 fail: 0, 5, 10 and so on up to 35, which makes 8 errors and
            // leaves 32 values.
            if (i % 5 == 0) throw Error("default", i, "failed");
            return i;
        }, [&](const AsyncResultPtr& r) {
            try { values.push_back(r->value<int>()); } catch (const Error&) { ++errors; }
        });
    }
    ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return values.size() + errors == 40; }));
    EXPECT_EQ(errors, 8);
    EXPECT_EQ(values.size(), 32u);
}

TEST(Async, AThrowingCompletionDoesNotTakeDownTheLoop) {
    bool second = false;
    // The throwing callback is posted first, so the second one can run only if the exception did
    // not escape from the loop.
    Async::post_to_main([] { throw std::runtime_error("boom"); });
    Async::post_to_main([&] { second = true; });
    EXPECT_TRUE(TestSupport::run_main_loop_until([&] { return second; }));
}

TEST(Async, WorkSeesItsCancellationToken) {
    Threads::Cancellable token;
    bool same = false, done = false;
    // Both conditions are evaluated inside the work, since the current token belongs to the thread
    // that runs it.
    Async::run<void>(nullptr, [&] { same = Threads::current() == token && Threads::on_worker(); },
                     [&](const AsyncResultPtr&) { done = true; }, token);
    ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return done; }));
    EXPECT_TRUE(same);
}

TEST(AsyncSerialQueue, CancelledCallsCompleteWithTheErrorInTheirTurn) {
    auto queue = Async::SerialQueue::create("Test queue");
    std::atomic<bool> release{false}, started{false};
    std::atomic<int> ran{0};
    std::vector<std::string> outcomes;
    // Turns each outcome into text, a number or an error message, so one list shows the results
    // and the order in which they arrived.
    const auto record = [&outcomes](const AsyncResultPtr& r) {
        try {
            outcomes.push_back(std::to_string(r->value<int>()));
        } catch (const Error& e) {
            outcomes.push_back(e.message());
        }
    };
    // This call occupies the queue until it is released, which keeps the next two waiting for as
    // long as the test needs.
    queue->run<int>(nullptr, [&] {
        started = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ran;
        return 1;
    }, record);
    queue->run<int>(nullptr, [&] { ++ran; return 2; }, record);
    queue->run<int>(nullptr, [&] { ++ran; return 3; }, record);
    // A call that has not started yet counts as waiting; this one is running.
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Cancelling only after the first call has reported its start makes the split certain: call 1
    // is running and stays, calls 2 and 3 are waiting and get the error.
    queue->cancel_pending(std::make_exception_ptr(Error("default", -1, "closed")));
    queue->run<int>(nullptr, [&] { ++ran; return 4; }, record); // started afterwards: runs
    // Released only now, as otherwise calls 2 and 3 could have started before the cancellation.
    release = true;
    ASSERT_TRUE(TestSupport::run_main_loop_until([&] { return outcomes.size() == 4; }));
    // The cancelled calls keep their places between 1 and 4 instead of completing at once, ahead
    // of the running call.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"1", "closed", "closed", "4"}));
    // Only the work of calls 1 and 4 ran; a cancelled call reports its error without executing its
    // callable.
    EXPECT_EQ(ran.load(), 2);
}
