// The connection manager against the throwaway server (and sshd): the registry through opens,
// reopens, failures and closes, the connection logs, and the completion collector's schedule.
#include "services/Business/ConnectionManager.hpp"

#include "services/Business/ManagedConnection.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Log/ILogManager.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Foundation/Services.hpp"
#include "core/Helpers/PasswordHelper.hpp"
#include "core/Supports/Log/LogManager.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using Tavrin::Error;
using Tavrin::Business::ConnectionManager;
using Tavrin::Business::ICompletionCollector;
using Tavrin::Business::ICompletionHost;
using Tavrin::Business::ManagedConnection;
using Tavrin::Providers::Contract::ServerSetting;
using Tavrin::Providers::Contract::ServerSettingPtr;
using Tavrin::TestSupport::run_main_loop_until;
using Tavrin::TestSupport::ServerParams;
using Tavrin::Verdane::AsyncResultPtr;
using Tavrin::Verdane::Contracts::Database::DBStatus;
using Tavrin::Verdane::Contracts::Database::IConnection;
using Tavrin::Verdane::Foundation::LoggingService;
using Tavrin::Verdane::Helpers::PasswordHelper;
using Tavrin::Verdane::Supports::Database::SshTunnelSpec;
namespace fs = std::filesystem;

using IConnectionPtr = std::shared_ptr<IConnection>;

using Tavrin::TestSupport::env;

// A saved record of the test server as the saved-connections store holds it: password stored.
ServerSettingPtr saved_record(const ServerParams& s, const std::string& title = "test server") {
    auto r = ServerSetting::create_with_provider("MariaDB");
    r->set_title(title);
    r->set_host(s.host);
    r->set_port(static_cast<std::uint16_t>(s.port));
    r->set_username(s.user);
    r->set_password(PasswordHelper::protect(s.password));
    r->set_initial("information_schema");
    return r;
}

std::string scalar(IConnection& c, const std::string& sql) { return c.execute_as_scalar(sql)->to_string(); }

// Connection log files named after `key`, in the private log folders under the temporary folder.
int log_files_of(const std::string& key) {
    int n = 0;
    std::error_code ec;
    for (const auto& dir : fs::directory_iterator(g_get_tmp_dir(), ec)) {
        if (dir.path().filename().string().rfind("tavrin-logs-", 0) != 0) continue;
        std::error_code inner;
        for (const auto& f : fs::directory_iterator(dir.path(), inner)) {
            if (f.path().filename().string().rfind(key + "-", 0) == 0) ++n;
        }
    }
    return n;
}

// The throwaway sshd's host key is known from its own file, not the user's.
class TestSshConnection : public ManagedConnection {
public:
    using ManagedConnection::ManagedConnection;

protected:
    SshTunnelSpec tunnel_spec(const ServerSetting& server) const override {
        auto spec = ManagedConnection::tunnel_spec(server);
        spec.known_hosts_file = env("TAVRIN_TEST_SSH_KNOWN_HOSTS");
        return spec;
    }
};

class TestManager : public ConnectionManager {
protected:
    std::shared_ptr<ManagedConnection> create_mariadb_connection(const std::string& log_key) override {
        return std::make_shared<TestSshConnection>(log_key);
    }
};

// Timers armed by the manager, fired when the test says so.
struct ManualTimer {
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> armed;

    ConnectionManager::TimerSource source() {
        return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            armed.emplace_back(delay, std::move(fire));
        };
    }
    // Fires and forgets every armed timer, as a one-shot source does.
    void fire_all() {
        auto due = std::move(armed);
        armed.clear();
        for (auto& [delay, fire] : due) fire();
    }
};

// Stands in for the SQL editor's collector: notes what it was given and, like the real one,
// works until its connection is no longer open.
class RecordingCollector : public ICompletionCollector {
public:
    struct Host : ICompletionHost {};

    std::vector<std::pair<std::string, std::string>> registered; // key, database
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::atomic<int> started{0};
    std::atomic<int> finished{0};

    std::shared_ptr<ICompletionHost> register_host(const std::string& key, const std::string& database) override {
        registered.emplace_back(key, database);
        return host;
    }
    void collect(const std::shared_ptr<ICompletionHost>& h, const IConnectionPtr& connection,
                 const std::string& database) override {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
            std::lock_guard guard(lock_);
            thread_name_ = name;
            database_ = database;
            same_host_ = h == host;
            connection_ = connection;
        }
        ++started;
        while (connection->get_status() == DBStatus::Opened) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++finished;
    }
    std::string thread_name() {
        std::lock_guard guard(lock_);
        return thread_name_;
    }
    std::string database() {
        std::lock_guard guard(lock_);
        return database_;
    }
    bool same_host() {
        std::lock_guard guard(lock_);
        return same_host_;
    }
    IConnectionPtr connection() {
        std::lock_guard guard(lock_);
        return connection_.lock();
    }

private:
    std::mutex lock_;
    std::string thread_name_;
    std::string database_;
    bool same_host_ = false;
    std::weak_ptr<IConnection> connection_;
};

enum class Form { Sync, Async };

IConnectionPtr open_with(ConnectionManager& manager, const ServerSettingPtr& record, Form form,
                         bool collect = false) {
    if (form == Form::Sync) return manager.open(record, collect);
    AsyncResultPtr result;
    manager.open_async(record, collect, [&](const AsyncResultPtr& r) { result = r; });
    if (!run_main_loop_until([&] { return result != nullptr; }, std::chrono::seconds(30)))
        throw std::runtime_error("open_async did not complete");
    return manager.open_finish(result);
}

// Logging as the application runs it, in a folder of the test's own.
class ManagerServer : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override {
        auto& services = Tavrin::Verdane::Foundation::Services::get_singleton();
        if (!services.has<Tavrin::Verdane::Contracts::Log::ILogManager>())
            services.register_type<Tavrin::Verdane::Contracts::Log::ILogManager,
                                   Tavrin::Verdane::Supports::Log::LogManager>();
        ASSERT_FALSE(dir_.path.empty());
        LoggingService::initialize("org.gnome.Tavrin", Tavrin::Verdane::Contracts::Log::LogLevel::RISKY,
                                   (dir_.path / "logs").string(), 1048576);
    }
    void TearDown() override {
        manager->close();
        LoggingService::shutdown();
    }

    std::shared_ptr<ConnectionManager> manager = std::make_shared<TestManager>();
    Form form() const { return GetParam(); }
    fs::path log_folder() const { return dir_.path; }

private:
    Tavrin::TestSupport::TempDir dir_{"tavrin-cm-test"};
};

INSTANTIATE_TEST_SUITE_P(Forms, ManagerServer, ::testing::Values(Form::Sync, Form::Async),
                         [](const auto& info) { return info.param == Form::Sync ? "Sync" : "Async"; });

} // namespace

// Every open of a saved record is a connection of its own; all of them write the record's one log.
TEST_P(ManagerServer, TwoOpensOfOneSavedRecordGiveTwoConnectionsAndOneLog) {
    TAVRIN_REQUIRE_SERVER(server);
    auto record = saved_record(server);
    const std::string stored = record->get_password();
    auto a = open_with(*manager, record, form());
    auto b = open_with(*manager, record, form());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->get_status(), DBStatus::Opened);
    EXPECT_EQ(b->get_status(), DBStatus::Opened);
    const std::string ua = a->get_server()->get_uuid(), ub = b->get_server()->get_uuid();
    EXPECT_NE(ua, ub);
    EXPECT_NE(ua, record->get_uuid());
    EXPECT_EQ(manager->count(), 2u);
    EXPECT_EQ(manager->find(ua), a);
    EXPECT_EQ(manager->find(ub), b);
    EXPECT_EQ(manager->find(record->get_uuid()), nullptr);
    EXPECT_EQ(a->get_server()->get_saved_record(), record);
    EXPECT_EQ(record->get_password(), stored);
    EXPECT_EQ(scalar(*a, "SELECT DATABASE()"), "information_schema");

    auto logger = LoggingService::get_manager()->open(record->get_uuid());
    EXPECT_EQ(logger->get_server(), "MariaDB");
    EXPECT_EQ(logger->get_name(), "test server");
    const std::string text = logger->recent(-1);
    const auto first = text.find("update_version: ");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("update_version: ", first + 1), std::string::npos) << text;
    EXPECT_EQ(text.find(server.password), std::string::npos);
    EXPECT_EQ(log_files_of(record->get_uuid()), 1);
    EXPECT_EQ(log_files_of(ua), 0);
    EXPECT_EQ(log_files_of(ub), 0);
}

// The record of a registered connection finds that connection: as it is while the server holds
// its session, reopened when the server dropped it or an earlier reopen failed.
TEST_P(ManagerServer, TheRecordOfARegisteredConnectionGivesThatConnection) {
    TAVRIN_REQUIRE_SERVER(server);
    auto record = saved_record(server);
    auto conn = open_with(*manager, record, form());
    auto copy = conn->get_server();
    const std::string id = scalar(*conn, "SELECT CONNECTION_ID()");

    EXPECT_EQ(open_with(*manager, copy, form()), conn);
    EXPECT_EQ(scalar(*conn, "SELECT CONNECTION_ID()"), id);
    EXPECT_EQ(manager->count(), 1u);

    // Killed by the server: the same connection comes back with a working session.
    auto killer = manager->open(saved_record(server, "killer"), false);
    killer->execute_no_query("KILL " + id);
    EXPECT_EQ(open_with(*manager, copy, form()), conn);
    EXPECT_EQ(conn->get_status(), DBStatus::Opened);
    EXPECT_NE(scalar(*conn, "SELECT CONNECTION_ID()"), id);

    // Its driver without a session while the status still says Opened: reopened.
    conn->get_provider()->close();
    EXPECT_EQ(open_with(*manager, copy, form()), conn);
    EXPECT_EQ(scalar(*conn, "SELECT 1"), "1");

    // Not open (here: a reopen failed): every open reopens it, and a failure leaves it
    // registered as Failed.
    const auto port = copy->get_port();
    copy->set_port(1);
    EXPECT_THROW(conn->reopen(), Error);
    ASSERT_EQ(conn->get_status(), DBStatus::Failed);
    EXPECT_THROW(open_with(*manager, copy, Form::Sync), Error);
    EXPECT_THROW(open_with(*manager, copy, Form::Async), Error);
    EXPECT_EQ(conn->get_status(), DBStatus::Failed);
    EXPECT_EQ(manager->find(copy->get_uuid()), conn);
    copy->set_port(port);
    EXPECT_EQ(open_with(*manager, copy, form()), conn);
    EXPECT_EQ(conn->get_status(), DBStatus::Opened);
    EXPECT_EQ(scalar(*conn, "SELECT 1"), "1");
    EXPECT_EQ(manager->count(), 2u);
    EXPECT_EQ(log_files_of(record->get_uuid()), 1);
}

// The driver's error as the form reports it; nothing is registered and no log file stays.
TEST_P(ManagerServer, AWrongPasswordFailsWithTheDriversError) {
    TAVRIN_REQUIRE_SERVER(server);
    auto record = saved_record(server);
    record->set_password(PasswordHelper::protect(server.password + "-wrong"));
    try {
        open_with(*manager, record, form());
        FAIL() << "opened with a wrong password";
    } catch (const Error& e) {
        EXPECT_EQ(e.domain(), form() == Form::Sync ? "MariaDB" : "default");
        EXPECT_EQ(e.code(), 1045) << e.message();
    }
    EXPECT_EQ(manager->count(), 0u);
    EXPECT_EQ(log_files_of(record->get_uuid()), 0);
}

// Closing a connection takes it out of the registry; its saved record's log goes with the last
// connection that writes it.
TEST_P(ManagerServer, ClosingAConnectionRemovesIt) {
    TAVRIN_REQUIRE_SERVER(server);
    auto record = saved_record(server);
    auto a = open_with(*manager, record, form());
    auto b = open_with(*manager, record, form());
    const std::string ua = a->get_server()->get_uuid();
    std::weak_ptr<IConnection> weak_a = a;

    a->close();
    EXPECT_EQ(manager->count(), 1u);
    EXPECT_EQ(manager->find(ua), nullptr);
    EXPECT_EQ(manager->find(b->get_server()->get_uuid()), b);
    EXPECT_EQ(log_files_of(record->get_uuid()), 1);
    a.reset();
    EXPECT_TRUE(run_main_loop_until([&] { return weak_a.expired(); }));

    b->close();
    EXPECT_EQ(manager->count(), 0u);
    EXPECT_EQ(log_files_of(record->get_uuid()), 0);

    // A closed connection's record no longer finds it: a new connection is made, for the same
    // saved record and its log.
    auto c = open_with(*manager, b->get_server(), form());
    EXPECT_NE(c, b);
    EXPECT_EQ(c->get_status(), DBStatus::Opened);
    EXPECT_NE(c->get_server()->get_uuid(), b->get_server()->get_uuid());
    EXPECT_EQ(c->get_server()->get_saved_record(), record);
    EXPECT_EQ(log_files_of(record->get_uuid()), 1);
}

TEST_P(ManagerServer, CloseAllClosesEveryConnectionAndEmptiesTheRegistry) {
    TAVRIN_REQUIRE_SERVER(server);
    auto first = saved_record(server, "first");
    auto second = saved_record(server, "second");
    std::vector<IConnectionPtr> open = {open_with(*manager, first, form()), open_with(*manager, first, form()),
                                        open_with(*manager, second, form())};
    int closed_signals = 0;
    for (auto& c : open) c->signal_closed().connect([&](IConnection&) { ++closed_signals; });
    ASSERT_EQ(manager->count(), 3u);

    manager->close();
    EXPECT_EQ(manager->count(), 0u);
    EXPECT_EQ(closed_signals, 3);
    for (auto& c : open) EXPECT_EQ(c->get_status(), DBStatus::Closed);
    EXPECT_EQ(log_files_of(first->get_uuid()), 0);
    EXPECT_EQ(log_files_of(second->get_uuid()), 0);
    manager->close(); // nothing left: nothing happens
    EXPECT_EQ(closed_signals, 3);
}

// Five seconds after an open for editing (one timer), the collector runs on its own thread and
// ends when its connection closes, letting go of it; an open without collect schedules nothing.
TEST_P(ManagerServer, TheCollectorIsScheduledAfterAnOpenForEditingAndStopsAtClose) {
    TAVRIN_REQUIRE_SERVER(server);
    ManualTimer timer;
    auto collector = std::make_shared<RecordingCollector>();
    manager->set_timer_source(timer.source());
    manager->set_collector(collector);

    auto quiet = open_with(*manager, saved_record(server), form(), false);
    EXPECT_TRUE(timer.armed.empty());
    EXPECT_TRUE(collector->registered.empty());

    auto conn = open_with(*manager, saved_record(server), form(), true);
    ASSERT_EQ(timer.armed.size(), 1u);
    EXPECT_EQ(timer.armed.front().first, std::chrono::milliseconds(5000));
    ASSERT_EQ(collector->registered.size(), 1u);
    EXPECT_EQ(collector->registered.front().first, conn->get_server()->get_uuid());
    EXPECT_EQ(collector->registered.front().second, "information_schema");
    EXPECT_EQ(collector->started, 0);

    // Finding a registered connection schedules nothing more.
    open_with(*manager, conn->get_server(), form(), true);
    EXPECT_EQ(timer.armed.size(), 1u);

    timer.fire_all();
    ASSERT_TRUE(run_main_loop_until([&] { return collector->started == 1; }));
    EXPECT_EQ(collector->thread_name(), "Intellisense");
    EXPECT_EQ(collector->connection(), conn);
    EXPECT_EQ(collector->database(), "information_schema");
    EXPECT_TRUE(collector->same_host());
    EXPECT_EQ(collector->finished, 0);

    std::weak_ptr<IConnection> weak = conn;
    conn->close();
    EXPECT_TRUE(run_main_loop_until([&] { return collector->finished == 1; }));
    conn.reset();
    EXPECT_TRUE(run_main_loop_until([&] { return weak.expired(); }));
    EXPECT_EQ(collector->started, 1);
}

// The collector in use until the SQL editor's arrives goes the same way and keeps nothing.
TEST_P(ManagerServer, TheDefaultCollectorIsScheduledTheSameWay) {
    TAVRIN_REQUIRE_SERVER(server);
    ManualTimer timer;
    manager->set_timer_source(timer.source());
    auto conn = open_with(*manager, saved_record(server), form(), true);
    ASSERT_EQ(timer.armed.size(), 1u);
    EXPECT_EQ(timer.armed.front().first, std::chrono::milliseconds(5000));
    timer.fire_all();
    std::weak_ptr<IConnection> weak = conn;
    conn->close();
    conn.reset();
    EXPECT_TRUE(run_main_loop_until([&] { return weak.expired(); }));
}

// Through the SSH tunnel with both passwords stored: the copy carries them in clear, the saved
// record keeps them stored.
TEST_P(ManagerServer, OpensThroughTheSshTunnel) {
    TAVRIN_REQUIRE_SERVER(server);
    if (env("TAVRIN_TEST_SSH_PORT").empty()) {
        if (Tavrin::TestSupport::running_in_ci()) FAIL() << "TAVRIN_TEST_SSH_* not set";
        GTEST_SKIP() << "no test sshd";
    }
    for (const char* auth : {"key_file", "password"}) {
        SCOPED_TRACE(auth);
        auto record = saved_record(server, "tunnelled");
        record->set_host("127.0.0.1");
        Tavrin::TestSupport::route_through_test_sshd(*record, auth);
        if (std::string(auth) == "password")
            record->set_ssh_password(PasswordHelper::protect(env("TAVRIN_TEST_SSH_PASSWORD")));
        const std::string stored_ssh = record->get_ssh_password();

        auto conn = open_with(*manager, record, form());
        ASSERT_EQ(conn->get_status(), DBStatus::Opened);
        EXPECT_EQ(scalar(*conn, "SELECT 1"), "1");
        auto managed = std::dynamic_pointer_cast<ManagedConnection>(conn);
        ASSERT_TRUE(managed);
        EXPECT_NE(managed->get_tunnel_port(), 0u);
        EXPECT_EQ(manager->find(conn->get_server()->get_uuid()), conn);
        EXPECT_EQ(record->get_ssh_password(), stored_ssh);
        if (!stored_ssh.empty()) {
            EXPECT_EQ(conn->get_server()->get_ssh_password(), env("TAVRIN_TEST_SSH_PASSWORD"));
            const std::string log = LoggingService::get_manager()->open(record->get_uuid())->recent(-1);
            EXPECT_EQ(log.find(env("TAVRIN_TEST_SSH_PASSWORD")), std::string::npos) << log;
        }

        manager->close();
        EXPECT_EQ(managed->get_tunnel_port(), 0u);
    }
}

namespace {

// Every file under `folder` (and in the private connection-log folders) whose text holds `needle`.
std::vector<std::string> files_holding(const fs::path& folder, const std::string& needle) {
    std::vector<fs::path> roots{folder};
    std::error_code ec;
    for (const auto& dir : fs::directory_iterator(g_get_tmp_dir(), ec))
        if (dir.path().filename().string().rfind("tavrin-logs-", 0) == 0) roots.push_back(dir.path());
    std::vector<std::string> found;
    for (const auto& root : roots) {
        for (const auto& f : fs::recursive_directory_iterator(root, ec))
            if (f.is_regular_file() && Tavrin::TestSupport::read_file(f.path()).find(needle) != std::string::npos)
                found.push_back(f.path());
    }
    return found;
}

} // namespace

// The server quotes a failing statement in its error, password and all: the error the program
// gets, and so every log it reaches, holds the password masked.
TEST_P(ManagerServer, APasswordTheServerQuotesBackReachesNoLog) {
    TAVRIN_REQUIRE_SERVER(server);
    auto record = saved_record(server);
    auto conn = open_with(*manager, record, form());
    const std::string secret = "S3cr3t" + Tavrin::TestSupport::unique_schema_name();
    const std::string statement = "CREATE USERR x IDENTIFIED BY '" + secret + "'";
    auto failure = [](const std::function<void()>& run) -> std::string {
        try {
            run();
        } catch (const Error& e) {
            return e.message();
        }
        return "the statement ran";
    };
    std::string message;
    if (form() == Form::Sync) {
        message = failure([&] { conn->execute_no_query(statement); });
    } else {
        AsyncResultPtr result;
        conn->execute_no_query_async(statement, [&](const AsyncResultPtr& r) { result = r; });
        ASSERT_TRUE(run_main_loop_until([&] { return result != nullptr; }));
        message = failure([&] { conn->execute_no_query_finish(result); });
    }
    EXPECT_NE(message.find("IDENTIFIED BY '******''"), std::string::npos) << message;
    EXPECT_EQ(message.find(secret), std::string::npos) << message;
    // As the program's windows log a failure: the main log and the connection's.
    LoggingService::error("", "Execute SQL failed: %s", message);
    LoggingService::error(record->get_uuid(), "Execute SQL failed: %s", message);

    const std::string log = LoggingService::get_manager()->open(record->get_uuid())->recent(-1);
    EXPECT_NE(log.find("IDENTIFIED BY '******'"), std::string::npos) << log;
    EXPECT_NE(files_holding(log_folder(), "Execute SQL failed").size(), 0u);
    EXPECT_EQ(files_holding(log_folder(), secret), std::vector<std::string>{});
}
