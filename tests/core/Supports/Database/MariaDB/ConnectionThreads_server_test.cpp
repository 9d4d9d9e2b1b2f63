// What a connection promises about threads: its notifications and signals reach their handlers on
// the main thread whoever opened or closed it, a close never waits for a running statement (it is
// stopped on the server), and a worker whose token is cancelled has its statement stopped too.
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/Threads.hpp"
#include "core/Foundation/Async.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Tavrin::Error;
using Tavrin::TestSupport::run_main_loop_until;
using Tavrin::TestSupport::server_record;
using Tavrin::Verdane::AsyncResultPtr;
using Tavrin::Verdane::Contracts::Database::DBStatus;
using Tavrin::Verdane::Contracts::Database::IConnection;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Threads = Tavrin::Threads;

// How many statements with this text the server is running now (seen from a session of its own).
int running_on_server(const std::shared_ptr<MariaDBConnection>& observer, const std::string& text) {
    auto value = observer->execute_as_scalar(
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE COMMAND = 'Query' AND INFO = '" + text + "'");
    return value ? std::stoi(value->to_string()) : -1;
}

class ConnectionThreads : public ::testing::Test {
protected:
    void TearDown() override { Threads::shutdown(); }
};

} // namespace

TEST_F(ConnectionThreads, NotificationsAndSignalsArriveOnTheMainThread) {
    TAVRIN_REQUIRE_SERVER(server);
    const auto main_thread = std::this_thread::get_id();
    auto conn = MariaDBConnection::create();
    std::vector<std::string> events;
    std::vector<std::string> off_main;
    const auto record = [&](const std::string& what) {
        events.push_back(what);
        if (std::this_thread::get_id() != main_thread) off_main.push_back(what);
    };
    conn->signal_notify().connect([&](const std::string& name) { record("notify:" + name); });
    conn->signal_opened().connect([&](IConnection&) { record("opened"); });
    conn->signal_closed().connect([&](IConnection&) { record("closed"); });

    // In the background, as the windows do.
    bool done = false;
    conn->open_async(server_record(server), nullptr, [&](const AsyncResultPtr& r) {
        conn->open_finish(r);
        done = true;
    });
    ASSERT_TRUE(run_main_loop_until([&] { return done; }));
    done = false;
    conn->execute_as_model_async("SELECT 1", [&](const AsyncResultPtr&) { done = true; });
    ASSERT_TRUE(run_main_loop_until([&] { return done; }));
    conn->close();

    // And from a worker that opens and closes synchronously, as the tools do.
    std::atomic<bool> worked{false};
    Threads::spawn("opener", [conn, &worked] {
        conn->reopen();
        conn->execute_as_scalar("SELECT 2");
        conn->close();
        worked = true;
    });
    ASSERT_TRUE(run_main_loop_until([&] { return worked && events.size() >= 9; }));
    EXPECT_EQ(events, (std::vector<std::string>{"notify:status", "notify:version", "opened", "notify:status",
                                                "closed", "notify:status", "opened", "notify:status", "closed"}))
        << "order of what arrived";
    EXPECT_TRUE(off_main.empty()) << off_main.front();
}

// The window that closes a connection during a long statement is not held up, and the server
// ends the statement instead of running it to its end.
TEST_F(ConnectionThreads, CloseStopsARunningStatementWithoutWaitingForIt) {
    TAVRIN_REQUIRE_SERVER(server);
    auto observer = MariaDBConnection::create();
    observer->open(server_record(server));
    const std::string sleeper = "SELECT SLEEP(30) /* close test */";

    struct Case {
        const char* name;
        bool background; // through the connection's own queue, or a tool's worker
    };
    for (const Case& c : {Case{"background call", true}, Case{"worker", false}}) {
        SCOPED_TRACE(c.name);
        auto conn = MariaDBConnection::create();
        conn->open(server_record(server));
        std::atomic<bool> ended{false};
        bool completed = false, queued_failed = false;
        if (c.background) {
            conn->execute_as_scalar_async(sleeper, [&](const AsyncResultPtr&) { completed = true; });
            // Waiting behind it: it must not run on a closed connection.
            conn->execute_as_scalar_async("SELECT 3", [&](const AsyncResultPtr& r) {
                queued_failed = r->failed();
                ended = true;
            });
        } else {
            Threads::spawn("tool", [conn, sleeper, &ended] {
                try {
                    conn->execute_as_scalar(sleeper);
                } catch (const Error&) {
                }
                ended = true;
            });
        }
        ASSERT_TRUE(run_main_loop_until([&] { return running_on_server(observer, sleeper) == 1; }));

        Tavrin::TestSupport::StallProbe probe;
        const auto before = std::chrono::steady_clock::now();
        conn->close();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
        EXPECT_EQ(conn->get_status(), DBStatus::Closed);
        ASSERT_TRUE(run_main_loop_until([&] { return ended.load(); }, 15s));
        EXPECT_LT(probe.longest().count(), 100);
        if (c.background) {
            EXPECT_TRUE(completed);
            EXPECT_TRUE(queued_failed);
        }
        EXPECT_TRUE(run_main_loop_until([&] { return running_on_server(observer, sleeper) == 0; }, 5s));

        // Opened again, it works as before.
        conn->reopen();
        EXPECT_EQ(conn->execute_as_scalar("SELECT 4")->to_string(), "4");
        conn->close();
    }
}

TEST_F(ConnectionThreads, ACancelledWorkerHasItsStatementStoppedAndStartsNoOther) {
    TAVRIN_REQUIRE_SERVER(server);
    auto observer = MariaDBConnection::create();
    observer->open(server_record(server));
    auto conn = MariaDBConnection::create();
    conn->open(server_record(server));
    const std::string sleeper = "SELECT SLEEP(30) /* token test */";

    Threads::Cancellable token;
    std::atomic<bool> ended{false};
    std::atomic<int> refused{0};
    Threads::spawn("tool", [conn, sleeper, &ended, &refused] {
        try {
            conn->execute_as_scalar(sleeper);
        } catch (const Error&) {
        }
        try {
            conn->execute_as_scalar("SELECT 5");
        } catch (const Error& e) {
            if (e.code() == 1317) ++refused;
        }
        ended = true;
    }, token);
    ASSERT_TRUE(run_main_loop_until([&] { return running_on_server(observer, sleeper) == 1; }));
    token.cancel();
    ASSERT_TRUE(run_main_loop_until([&] { return ended.load(); }, 15s));
    EXPECT_EQ(refused.load(), 1);
    // The server may list the killed statement for a moment after its answer went out.
    EXPECT_TRUE(run_main_loop_until([&] { return running_on_server(observer, sleeper) == 0; }, 5s));
    // The connection itself is still usable by others.
    EXPECT_EQ(conn->execute_as_scalar("SELECT 6")->to_string(), "6");
}
