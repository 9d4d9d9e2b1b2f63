// The connection against the throwaway server: every execute form on every kind of text, the
// status through open, failure, a server that dies and reopen, transactions seen from a second
// session, the version probe, the background forms and the connection's log.
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/ICachable.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBAdapter.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TestServer.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <signal.h>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/wait.h>
#include <thread>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace MariaDBConnectionServerTest {

namespace {

using Tavrin::Error;
using Tavrin::Providers::Contract::ServerSetting;
using Tavrin::Providers::Contract::ServerSettingPtr;
using Tavrin::TestSupport::run_main_loop_until;
using Tavrin::TestSupport::ServerParams;
using Tavrin::Verdane::AsyncResultPtr;
using Tavrin::Verdane::Contracts::Database::DBStatus;
using Tavrin::Verdane::Contracts::Database::IConnection;
using Tavrin::Verdane::Supports::Database::ConnectionImpl;
using Tavrin::Verdane::Supports::Database::SshTunnelSpec;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

// Fills in only what a direct login needs. With an empty initial the session starts in no schema,
// as Session wants before it creates its own; the transaction test passes a schema name, so its
// second session can query t unqualified.
ServerSettingPtr record_for(const ServerParams& s, const std::string& initial = "") {
    auto r = ServerSetting::create_with_provider("MariaDB");
    r->set_host(s.host);
    r->set_port(static_cast<std::uint16_t>(s.port));
    r->set_username(s.user);
    r->set_password(s.password);
    r->set_initial(initial);
    return r;
}

using Tavrin::TestSupport::env;

// A MariaDB connection whose log lines the test can read.
class RecordingConnection : public MariaDBConnection {
public:
    // Hides the base factory, which would build a connection without the logging and tunnel
    // overrides below.
    static std::shared_ptr<RecordingConnection> create() { return std::make_shared<RecordingConnection>(); }

    // Returns a copy made under the lock, so a test can walk the lines while a background call is
    // still adding more.
    std::vector<std::string> lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }
    // Lets a test compare the whole log from a known point, for example without the set-up
    // statements of Session.
    void forget() {
        std::lock_guard guard(lock_);
        lines_.clear();
    }

protected:
    // Accepts each level, so what the tests read does not depend on a configured log level.
    bool log_wanted(LogLevel) const override { return true; }
    // Lines may arrive from another thread than the one reading them, hence the lock here and in
    // the two methods above.
    void write_log(LogLevel, const std::string& line) override {
        std::lock_guard guard(lock_);
        lines_.push_back(line);
    }
    // The throwaway sshd's host key is known from its own file, not the user's.
    SshTunnelSpec tunnel_spec(const ServerSetting& server) const override {
        // Starts from the real spec and changes just the known hosts file, so the tunnel tests
        // still exercise the other settings the connection derives from the record.
        auto spec = MariaDBConnection::tunnel_spec(server);
        spec.known_hosts_file = env("TAVRIN_TEST_SSH_KNOWN_HOSTS");
        return spec;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// A connection to the test server with its own schema holding t(a INT) = 1, 2, 3.
struct Session {
    std::shared_ptr<RecordingConnection> conn = RecordingConnection::create();
    // The name is generated for each session, so tests on the same server do not see or drop each
    // other's tables.
    std::string schema = Tavrin::TestSupport::unique_schema_name("conn");

    // The order matters: the schema must exist before USE, and USE must come before the
    // unqualified CREATE TABLE. The log is emptied last, so a test's expected lines start with its
    // own first statement.
    explicit Session(const ServerParams& server) {
        conn->open(record_for(server));
        conn->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(schema));
        conn->execute_no_query("USE " + Sql::quote_identifier(schema));
        // InnoDB is named because the rollback test needs a transactional engine. The primary key
        // makes a second insert of 1, 2, 3 fail unless the rows are deleted first.
        conn->execute_no_query("CREATE TABLE t (a INT PRIMARY KEY) ENGINE=InnoDB");
        conn->execute_no_query("INSERT INTO t VALUES (1), (2), (3)");
        conn->forget();
    }
    // Errors are caught because an exception leaving a destructor ends the program; ADD_FAILURE
    // still marks the test as failed.
    ~Session() {
        try {
            // A test may leave the connection closed or failed, and the DROP needs a live session.
            // A reopened session no longer has the USE in effect, which is fine because the DROP
            // names the schema itself.
            if (conn->get_status() != DBStatus::Opened) conn->reopen();
            conn->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(schema));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cleanup: " << e.what();
        }
        conn->close();
    }
};

// --- execute forms ---------------------------------------------------------------------------

// What one execute form gives for one text: a model (rows, first cell), a value's text, a count,
// or an error code.
struct Outcome {
    // The order must match the kinds array in describe(), which is indexed by this value. An
    // Outcome made with empty braces is Model with number 0.
    enum Kind { Model, Value, Count, Fails } kind;
    long long number = 0;  // rows of a model, the count, or the error code
    std::string text;      // the model's first cell or the value's text
};

// The default first cell is the empty text that of_model() gives for a result without rows, so
// model(0) is the expectation for an empty SELECT.
Outcome model(long long rows, std::string first = "") { return {Outcome::Model, rows, std::move(first)}; }
Outcome value(std::string text) { return {Outcome::Value, 0, std::move(text)}; }
Outcome count(long long n) { return {Outcome::Count, n, ""}; }
Outcome fails(int code) { return {Outcome::Fails, code, ""}; }

// Outcomes are compared as text so that a failed check prints both sides readably: model(3, "1")
// becomes "model 3 '1'" and value("3") becomes "value 0 '3'".
std::string describe(const Outcome& o) {
    static const char* kinds[] = {"model", "value", "count", "fails"};
    return std::string(kinds[o.kind]) + " " + std::to_string(o.number) + " '" + o.text + "'";
}

// A null model becomes -1 rows, which matches no expected outcome, so it shows up as a failed
// comparison instead of a crash. A missing first cell becomes empty text.
Outcome of_model(const ConnectionImpl::TableModelPtr& m) {
    if (!m) return {Outcome::Model, -1, "(null)"};
    auto first = m->get_value_at(0, 0);
    return model(static_cast<long long>(m->get_n_items()), first ? first->to_string() : "");
}

// One entry for each execute method under test. run_sync() and run_async() switch on it, so a new
// entry needs a branch in both and a column in the table test.
enum class Form { NoQuery, Model, Scalar, Execute };

// Turns a thrown Error into a fails() outcome, so failures can stand in the same table as results.
// Other exception types are not caught and fail the test.
Outcome run_sync(ConnectionImpl& c, Form form, const std::string& sql) {
    try {
        switch (form) {
        case Form::NoQuery: return count(c.execute_no_query(sql));
        case Form::Model: return of_model(c.execute_as_model(sql));
        case Form::Scalar: return value(c.execute_as_scalar(sql)->to_string());
        case Form::Execute: {
            auto r = c.execute(sql);
            // execute() returns a variant: a model when the text produced a result set, otherwise
            // a value object. get_if gives null for the second case, and the next line takes the
            // value.
            if (auto m = std::get_if<ConnectionImpl::TableModelPtr>(&r)) return of_model(*m);
            return value(std::get<ConnectionImpl::ValueObjectPtr>(r)->to_string());
        }
        }
    } catch (const Error& e) {
        // Outcome keeps only the code, so the domain has to be checked here, before it is lost.
        EXPECT_EQ(e.domain(), "MariaDB") << sql;
        return fails(e.code());
    }
    // Each Form returns or throws above; this covers only a value outside the enum.
    return {};
}

// The same through the background form: failures come in the domain "default" with the same code.
Outcome run_async(const std::shared_ptr<ConnectionImpl>& c, Form form, const std::string& sql) {
    // Empty until the completion has run; the wait below uses that as its signal.
    std::optional<Outcome> out;
    // The try block sits inside the callback because a background failure is thrown by the finish
    // call, not by the call that starts the work. One callback serves the four forms by switching
    // on the same form as the start below.
    auto finish = [&, c](const AsyncResultPtr& r) {
        try {
            switch (form) {
            case Form::NoQuery: out = count(c->execute_no_query_finish(r)); break;
            case Form::Model: out = of_model(c->execute_as_model_finish(r)); break;
            case Form::Scalar: out = value(c->execute_as_scalar_finish(r)->to_string()); break;
            case Form::Execute: {
                auto x = c->execute_finish(r);
                if (auto m = std::get_if<ConnectionImpl::TableModelPtr>(&x)) out = of_model(*m);
                else out = value(std::get<ConnectionImpl::ValueObjectPtr>(x)->to_string());
                break;
            }
            }
        } catch (const Error& e) {
            EXPECT_EQ(e.domain(), "default") << sql;
            out = fails(e.code());
        }
    };
    // Each start must be paired with its own finish method, so this switch and the one in the
    // callback have to stay in step.
    switch (form) {
    case Form::NoQuery: c->execute_no_query_async(sql, finish); break;
    case Form::Model: c->execute_as_model_async(sql, finish); break;
    case Form::Scalar: c->execute_as_scalar_async(sql, finish); break;
    case Form::Execute: c->execute_async(sql, finish); break;
    }
    // The completion is delivered by the main loop, so the loop has to be run here for the
    // callback to happen at all.
    EXPECT_TRUE(run_main_loop_until([&] { return out.has_value(); }));
    // If the wait gave up, the failure is already recorded; the default avoids reading an empty
    // optional and lets the remaining cases run.
    return out.value_or(Outcome{});
}

// Each text runs through four forms, each in the foreground and in the background, with the same
// expectation. The plain UPDATE shows the rules: three rows change, so the count is 3; there is no
// result set, so the model form fails with -1; the scalar and general forms fall back to the count
// as text, "3". A SELECT without rows still has columns, so execute() gives an empty model while
// the scalar form gives "0".
TEST(MariaDBConnectionServer, EveryExecuteFormOnEveryKindOfText) {
    TAVRIN_REQUIRE_SERVER(server);
    Session s(server);
    struct Case {
        const char* sql;
        // The server's own error codes pass through unchanged: 1146 for a table that does not
        // exist, 1064 for a syntax error. The -1 is the connection's code for a text that yields
        // no result set.
        Outcome no_query, as_model, as_scalar, execute;
    };
    // A statement that returns rows affects none.
    const Case cases[] = {
        {"SELECT a FROM t ORDER BY a", count(0), model(3, "1"), value("1"), model(3, "1")},
        {"SELECT a FROM t WHERE a < 0", count(0), model(0), value("0"), model(0)},
        {"UPDATE t SET a = a + 10", count(3), fails(-1), value("3"), value("3")},
        {"UPDATE t SET a = a WHERE a < 0", count(0), fails(-1), value("0"), value("0")},
        // Several statements: the last result set with columns; the count of the first statement.
        {"UPDATE t SET a = a + 10; SELECT COUNT(*) FROM t", count(3), model(1, "3"), value("3"), model(1, "3")},
        {"SELECT 7; SELECT 8", count(0), model(1, "8"), value("8"), model(1, "8")},
        {"SELECT * FROM no_such_table", fails(1146), fails(1146), fails(1146), fails(1146)},
        {"SELEC 1", fails(1064), fails(1064), fails(1064), fails(1064)},
    };
    const Form forms[] = {Form::NoQuery, Form::Model, Form::Scalar, Form::Execute};
    const char* names[] = {"execute_no_query", "execute_as_model", "execute_as_scalar", "execute"};
    // Puts the rows 1, 2, 3 back before each run, since some texts change them and the expected
    // values assume this start. The DELETE must come first, or the insert would collide with the
    // primary key.
    const auto refill = [&] { s.conn->execute_no_query("DELETE FROM t; INSERT INTO t VALUES (1), (2), (3)"); };
    for (const auto& c : cases) {
        // Same order as forms and names, because one index f selects from all three arrays. A new
        // form must be added at the same place in each, and the loop bound raised.
        const Outcome* expected[] = {&c.no_query, &c.as_model, &c.as_scalar, &c.execute};
        for (int f = 0; f < 4; ++f) {
            refill();
            EXPECT_EQ(describe(run_sync(*s.conn, forms[f], c.sql)), describe(*expected[f])) << names[f] << ": " << c.sql;
            refill();
            EXPECT_EQ(describe(run_async(s.conn, forms[f], c.sql)), describe(*expected[f]))
                << names[f] << "_async: " << c.sql;
        }
    }
}

TEST(MariaDBConnectionServer, ReaderGoesOverTheLastResultSet) {
    TAVRIN_REQUIRE_SERVER(server);
    Session s(server);
    auto reader = s.conn->execute_reader("SELECT a FROM t ORDER BY a");
    ASSERT_NE(reader, nullptr);
    // Session emptied the log, so these are the only two lines. The reader logs 0 affected rows
    // for a SELECT, whereas execute() logs the number of rows returned, as the log test below
    // expects.
    EXPECT_EQ(s.conn->lines(), (std::vector<std::string>{"SQL: SELECT a FROM t ORDER BY a", "affected rows: 0"}));
    try {
        // An UPDATE has no result set to read, so the reader form throws the same -1 as the model
        // form.
        s.conn->execute_reader("UPDATE t SET a = a");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.matches("MariaDB", -1)) << e.domain() << " " << e.code();
    }
}

// --- the connection's log --------------------------------------------------------------------

TEST(MariaDBConnectionServer, LogHasEveryStatementWithPasswordsMasked) {
    TAVRIN_REQUIRE_SERVER(server);
    Session s(server);
    // An account belongs to the whole server and is not removed with the schema, so its name
    // borrows the unique schema name and the test drops it itself.
    const std::string user = "u_" + s.schema;
    s.conn->execute_no_query("CREATE USER '" + user + "'@'localhost' IDENTIFIED BY 'Very$ecret1'");
    s.conn->execute_no_query("DROP USER '" + user + "'@'localhost'");
    s.conn->execute("UPDATE t SET a = a + 10");
    s.conn->execute("SELECT a FROM t");
    // Throws after the text was logged but before any count, so this statement leaves one line
    // where the earlier ones leave two.
    EXPECT_THROW(s.conn->execute_no_query("SELECT * FROM no_such_table"), Error);
    const std::vector<std::string> expected{
        "SQL: CREATE USER '" + user + "'@'localhost' IDENTIFIED BY '******'",
        "affected rows: 0",
        "SQL: DROP USER '" + user + "'@'localhost'",
        "affected rows: 0",
        "SQL: UPDATE t SET a = a + 10",
        "affected rows: 3",
        "SQL: SELECT a FROM t",
        "affected rows: 3",
        // A failed statement logs only its text.
        "SQL: SELECT * FROM no_such_table",
    };
    EXPECT_EQ(s.conn->lines(), expected);

    s.conn->forget();
    bool done = false;
    // The callback deliberately does not call the finish method: the failure line must reach the
    // log even if the caller never collects the result.
    s.conn->execute_no_query_async("SELECT * FROM no_such_table", [&](const AsyncResultPtr&) { done = true; });
    ASSERT_TRUE(run_main_loop_until([&] { return done; }));
    const auto lines = s.conn->lines();
    // Unlike the foreground form, a background failure logs a second line with the error.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "SQL: SELECT * FROM no_such_table");
    // rfind with position 0 tests for a prefix. Only the code is fixed; the rest of the line is
    // the server's message.
    EXPECT_EQ(lines[1].rfind("failed: 1146 -> ", 0), 0u) << lines[1];
}

// --- status ----------------------------------------------------------------------------------

TEST(MariaDBConnectionServer, OpenCloseReopenMoveTheStatusAndSignal) {
    TAVRIN_REQUIRE_SERVER(server);
    auto conn = RecordingConnection::create();
    std::vector<std::string> events;
    // The handler records the status at the moment of the signal, so the final list also proves
    // that the status had changed before the signal went out.
    conn->signal_opened().connect([&](IConnection& c) {
        EXPECT_EQ(&c, conn.get());
        events.push_back("opened:" + Tavrin::Verdane::Contracts::Database::to_string(c.get_status()));
    });
    conn->signal_closed().connect([&](IConnection& c) {
        EXPECT_EQ(&c, conn.get());
        events.push_back("closed:" + Tavrin::Verdane::Contracts::Database::to_string(c.get_status()));
    });
    auto record = record_for(server);
    conn->open(record);
    EXPECT_EQ(conn->get_server(), record);
    EXPECT_EQ(conn->get_status(), DBStatus::Opened);
    EXPECT_FALSE(conn->get_version().empty());
    // Asks the server itself, so the version taken from the greeting is checked against an
    // independent answer.
    EXPECT_EQ(conn->execute_as_scalar("SELECT version()")->to_string(), conn->get_version());
    // The version comes with the server's greeting: the open sends no statement for it.
    EXPECT_EQ(conn->lines().front(), "update_version: " + conn->get_version());
    // An entry to show that close() empties the cache; otherwise data from one session could be
    // served in the next.
    conn->cache()->append("k", "v");

    conn->close();
    EXPECT_EQ(conn->get_status(), DBStatus::Closed);
    EXPECT_FALSE(conn->cache()->lookup("k").has_value());
    conn->close(); // a second close does nothing
    // A closed connection does not reconnect by itself when a statement is run; the caller has to
    // reopen it.
    EXPECT_THROW(conn->execute_no_query("SELECT 1"), Error);

    // Takes no record, because the connection keeps the one given to open().
    conn->reopen();
    EXPECT_EQ(conn->get_status(), DBStatus::Opened);
    EXPECT_EQ(conn->execute_as_scalar("SELECT 1")->to_string(), "1");
    conn->close();
    // Three calls to close() give two closed events: the repeated close on an already closed
    // connection emits nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"opened:opened", "closed:closed", "opened:opened", "closed:closed"}));
}

TEST(MariaDBConnectionServer, WrongPasswordFailsWithTheServersError) {
    TAVRIN_REQUIRE_SERVER(server);
    auto conn = RecordingConnection::create();
    int opened = 0;
    conn->signal_opened().connect([&](IConnection&) { ++opened; });
    auto record = record_for(server);
    record->set_password(server.password + "-wrong");
    try {
        conn->open(record);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.matches("MariaDB", 1045)) << e.domain() << " " << e.code() << " " << e.what();
    }
    EXPECT_EQ(conn->get_status(), DBStatus::Failed);
    EXPECT_EQ(conn->lines().back().rfind("SQL: Failed to open connection: ", 0), 0u);
    // The log may describe the failed login but must not contain the password that was tried.
    for (const auto& line : conn->lines()) EXPECT_EQ(line.find(record->get_password()), std::string::npos);

    // The same in the background: domain "default", the server's code, no signal.
    std::optional<Error> error;
    conn->open_async(record, nullptr, [&](const AsyncResultPtr& r) {
        try {
            conn->open_finish(r);
        } catch (const Error& e) {
            error = e;
        }
    });
    // The callback sets the error only when open_finish() throws, so a login that wrongly
    // succeeded would end here as a failed wait.
    ASSERT_TRUE(run_main_loop_until([&] { return error.has_value(); }));
    EXPECT_TRUE(error->matches("default", 1045)) << error->domain() << " " << error->code();
    EXPECT_EQ(conn->get_status(), DBStatus::Failed);
    EXPECT_EQ(conn->lines().back().rfind("Failed to open connection: 1045 -> ", 0), 0u) << conn->lines().back();
    EXPECT_EQ(opened, 0);
    conn->close(); // never opened: nothing to do
    // close() does not turn Failed into Closed, so the reason for the missing session stays
    // visible.
    EXPECT_EQ(conn->get_status(), DBStatus::Failed);

    // A later good reopen recovers.
    conn->get_server()->set_password(server.password);
    // The connection kept the record although both opens failed, so correcting the password in
    // place is enough for reopen().
    conn->reopen();
    EXPECT_EQ(conn->get_status(), DBStatus::Opened);
    // Only the successful reopen is counted; neither failed open emitted the signal.
    EXPECT_EQ(opened, 1);
}

TEST(MariaDBConnectionServer, BackgroundOpenEmitsOpenedOnTheMainLoop) {
    TAVRIN_REQUIRE_SERVER(server);
    auto conn = RecordingConnection::create();
    std::vector<std::string> order;
    const auto main_thread = std::this_thread::get_id();
    // Handlers may touch objects that belong to the main thread, so the signal has to arrive there
    // even though the open ran in the background.
    conn->signal_opened().connect([&](IConnection&) {
        EXPECT_EQ(std::this_thread::get_id(), main_thread);
        order.push_back("opened");
    });
    // The entry is added after open_finish() returns, so the order checked below means that the
    // signal has been emitted by then at the latest.
    conn->open_async(record_for(server), nullptr, [&](const AsyncResultPtr& r) {
        conn->open_finish(r);
        order.push_back("callback");
    });
    ASSERT_TRUE(run_main_loop_until([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"opened", "callback"}));
    EXPECT_EQ(conn->get_status(), DBStatus::Opened);
    EXPECT_FALSE(conn->get_version().empty());
    EXPECT_EQ(conn->get_adapter_kind(), MariaDBConnection::adapter_kind_for(conn->get_version()));

    bool reopened = false;
    conn->reopen_async([&](const AsyncResultPtr& r) {
        conn->reopen_finish(r);
        reopened = true;
    });
    ASSERT_TRUE(run_main_loop_until([&] { return reopened; }));
    // The third entry is the opened signal of the reopen; its callback sets a flag and adds
    // nothing to the list.
    EXPECT_EQ(order.size(), 3u);
    conn->close();
}

// --- a server that dies mid-session ----------------------------------------------------------

// A second throwaway server of our own, so it can be killed. It runs without grant tables: any
// login is accepted, which is all a server about to be killed needs.
class DoomedServer {
public:
    // Creates a data directory, then starts the server on up to five random ports until one
    // accepts a login. It does not throw: on failure pid_ stays or returns to -1, so a test must
    // check running() before using the server.
    DoomedServer() {
        GError* err = nullptr;
        // GLib replaces the XXXXXX with a unique suffix and returns a newly allocated string,
        // which is copied and then freed. Null means failure, with err set.
        char* dir = g_dir_make_tmp("tavrin-doomed-XXXXXX", &err);
        if (!dir) {
            g_error_free(err);
            return;
        }
        dir_ = dir;
        g_free(dir);
        const std::string user = g_get_user_name();
        // The system tables must exist before the server can start, so this call waits for the
        // install to finish.
        if (!run({"mariadb-install-db", "--no-defaults", "--datadir=" + dir_ + "/data", "--user=" + user,
                  "--skip-test-db", "--auth-root-authentication-method=normal"}))
            return;
        // A successful login returns from inside the loop. An attempt that failed leaves pid_ at
        // -1, which lets the next one try another port.
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            // The upper bound is exclusive, so ports run from 20000 to 49999. One that is already
            // taken makes the server exit, which the wait below notices.
            port_ = 20000 + static_cast<unsigned>(g_random_int_range(0, 30000));
            // Data, socket, pid file and error log all live under dir_, so removing that directory
            // cleans up everything. With --no-defaults the machine's own configuration cannot
            // interfere.
            std::vector<std::string> args{server_program(), "--no-defaults", "--datadir=" + dir_ + "/data",
                                          "--user=" + user, "--bind-address=127.0.0.1",
                                          "--port=" + std::to_string(port_), "--socket=" + dir_ + "/sock",
                                          "--pid-file=" + dir_ + "/pid", "--log-error=" + dir_ + "/error.log",
                                          "--skip-grant-tables", "--skip-log-bin", "--innodb-buffer-pool-size=16M"};
            GPid pid = 0;
            if (!spawn(args, &pid)) return;
            pid_ = pid;
            // Bounded: give the server 30 s to accept a login.
            auto record = record_for();
            auto probe = MariaDBConnection::create();
            for (int i = 0; i < 150; ++i) {
                // With WNOHANG the call returns 0 while the server runs and its pid once it has
                // exited. That also reaps the child, so pid_ must be cleared at once: the number
                // may be given to another process.
                if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                // A successful login is the only sign of readiness used; a live process alone may
                // not be listening yet. 150 tries with pauses of 200 ms make up the 30 s.
                try {
                    probe->open(record);
                    probe->close();
                    return;
                } catch (const Error&) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                }
            }
            // Ends a server that ran but never accepted a login. If it had already exited, pid_ is
            // -1 and this does nothing.
            kill();
        }
    }
    // The server is stopped before its directory is removed, because it would still be writing
    // there. dir_ is empty when the temporary directory could not be made, and then there is
    // nothing to delete.
    ~DoomedServer() {
        kill();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    bool running() const { return pid_ > 0; }
    // Inside the class this hides the free function of the same name. It reads port_, so it is
    // valid only once a port has been chosen. No password is set because the server checks none.
    ServerSettingPtr record_for() const {
        auto r = ServerSetting::create_with_provider("MariaDB");
        r->set_host("127.0.0.1");
        r->set_port(static_cast<std::uint16_t>(port_));
        r->set_username("root");
        return r;
    }
    // Can be called repeatedly: the constructor, the test and the destructor all use it. It
    // returns only after the process has been reaped, so the server is certainly gone for the next
    // statement.
    void kill() {
        // More than a shortcut: passing -1 to the system call would signal every process this user
        // is allowed to signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    // The server often lives in an sbin directory outside a user's PATH, hence the fallback.
    // g_free accepts the null returned when nothing was found.
    static std::string server_program() {
        gchar* found = g_find_program_in_path("mariadbd");
        std::string path = found ? found : "/usr/sbin/mariadbd";
        g_free(found);
        return path;
    }
    // The pointers refer to the strings in args, so args must outlive the result and stay
    // unchanged. GLib expects the closing null pointer.
    static std::vector<char*> argv_of(std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return argv;
    }
    static bool run(std::vector<std::string> args) {
        auto argv = argv_of(args);
        gint status = 0;
        GError* err = nullptr;
        gboolean ok = g_spawn_sync(nullptr, argv.data(), nullptr,
                                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                            G_SPAWN_STDERR_TO_DEV_NULL),
                                   nullptr, nullptr, nullptr, nullptr, &status, &err);
        if (!ok) g_error_free(err);
        // status is meaningful only if the program was started, so ok is tested first. The result
        // is true only for an exit code of 0.
        return ok && g_spawn_check_wait_status(status, nullptr);
    }
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would detach the child, and the waitpid calls in the
    // constructor and kill() could not see it end. PATH is not searched here, so the first
    // argument must be a path, as server_program() returns.
    static bool spawn(std::vector<std::string> args, GPid* pid) {
        auto argv = argv_of(args);
        GError* err = nullptr;
        gboolean ok = g_spawn_async(nullptr, argv.data(), nullptr,
                                    static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                             G_SPAWN_STDERR_TO_DEV_NULL),
                                    nullptr, nullptr, pid, &err);
        if (!ok) g_error_free(err);
        return ok;
    }

    std::string dir_;
    unsigned port_ = 0;
    // The value -1 means there is no child to signal or reap; running() and kill() both rely on
    // it.
    int pid_ = -1;
};

TEST(MariaDBConnectionServer, ServerKilledMidSessionThenCloseAndReopen) {
    // Needs the tools the test server is made with; the server itself is not used.
    TAVRIN_REQUIRE_SERVER(server);
    (void)server;
    // Declared before the connection, so it is destroyed after it.
    DoomedServer doomed;
    ASSERT_TRUE(doomed.running()) << "the second throwaway server did not start";
    auto conn = RecordingConnection::create();
    int closed = 0;
    conn->signal_closed().connect([&](IConnection&) { ++closed; });
    conn->open(doomed.record_for());
    EXPECT_EQ(conn->execute_as_scalar("SELECT 1")->to_string(), "1");
    conn->cache()->append("k", "v");

    // Returns once the process is gone, so the calls below meet a dead server and not one that is
    // still shutting down.
    doomed.kill();
    EXPECT_THROW(conn->execute_as_scalar("SELECT 1"), Error);
    std::optional<Error> async_error;
    conn->execute_as_scalar_async("SELECT 1", [&](const AsyncResultPtr& r) {
        try {
            conn->execute_as_scalar_finish(r);
        } catch (const Error& e) {
            async_error = e;
        }
    });
    ASSERT_TRUE(run_main_loop_until([&] { return async_error.has_value(); }));
    EXPECT_EQ(async_error->domain(), "default");
    // A commit on a lost session must throw; a quiet return would tell the caller that the data
    // was saved.
    EXPECT_THROW(conn->commit(), Error);

    // The server is gone, and close still ends the session.
    conn->close();
    EXPECT_EQ(conn->get_status(), DBStatus::Closed);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(conn->cache()->lookup("k").has_value());

    EXPECT_THROW(conn->reopen(), Error);
    EXPECT_EQ(conn->get_status(), DBStatus::Failed);
    conn->close();
    // Neither the failed reopen nor the close after it had a session to end, so the count stays at
    // 1.
    EXPECT_EQ(closed, 1);
}

// --- transactions ----------------------------------------------------------------------------

TEST(MariaDBConnectionServer, TransactionsAreSeenFromASecondConnectionOnlyAfterCommit) {
    TAVRIN_REQUIRE_SERVER(server);
    Session s(server);
    auto other = MariaDBConnection::create();
    other->open(record_for(server, s.schema));
    // Asks through the second session, which starts no transaction of its own. Inside one,
    // InnoDB's default isolation could keep showing the old count after the commit.
    const auto rows_seen = [&] { return other->execute_as_scalar("SELECT COUNT(*) FROM t")->to_string(); };

    EXPECT_TRUE(s.conn->transaction());
    s.conn->execute_no_query("INSERT INTO t VALUES (4)");
    // The new row is not committed yet, so the other session still counts the three from Session;
    // after the commit it counts four.
    EXPECT_EQ(rows_seen(), "3");
    s.conn->commit();
    EXPECT_EQ(rows_seen(), "4");

    EXPECT_TRUE(s.conn->transaction());
    s.conn->execute_no_query("DELETE FROM t");
    // The session that deleted the rows sees its own change at once, which proves that the
    // rollback below has something to undo.
    EXPECT_EQ(s.conn->execute_as_scalar("SELECT COUNT(*) FROM t")->to_string(), "0");
    s.conn->rollback();
    EXPECT_EQ(rows_seen(), "4");
    EXPECT_EQ(s.conn->execute_as_scalar("SELECT COUNT(*) FROM t")->to_string(), "4");
    other->close();

    // On a closed connection no step reports success.
    auto closed = MariaDBConnection::create();
    closed->open(record_for(server, s.schema));
    closed->close();
    EXPECT_THROW(closed->transaction(), Error);
    EXPECT_THROW(closed->commit(), Error);
    EXPECT_THROW(closed->rollback(), Error);
}

// --- the version probe -----------------------------------------------------------------------

TEST(MariaDBConnectionServer, VersionProbeChoosesTheReader) {
    TAVRIN_REQUIRE_SERVER(server);
    auto conn = RecordingConnection::create();
    EXPECT_EQ(conn->get_adapter_kind(), MariaDBConnection::AdapterKind::Current);
    // Holding this reference keeps the old reader alive, so its address cannot be reused and the
    // pointer comparison below is reliable.
    const auto before = conn->adapter();
    conn->open(record_for(server));
    // Every successful open replaces the reader; an earlier reference still holds the old one.
    const auto after = conn->adapter();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    const bool below = dynamic_cast<Tavrin::Verdane::Supports::Database::MariaDB::MariaDBAdapterBelowV105*>(
                           after.get()) != nullptr;
    // Compares the reader's type with the reported kind instead of expecting one of them, so the
    // test holds for servers on either side of the version limit.
    EXPECT_EQ(below, conn->get_adapter_kind() == MariaDBConnection::AdapterKind::BelowV105);
    const std::string version = conn->get_version();
    EXPECT_EQ(conn->lines()[0], "update_version: " + version);
    EXPECT_EQ(conn->get_adapter_kind(), MariaDBConnection::adapter_kind_for(version));
    EXPECT_NE(version.find("MariaDB"), std::string::npos);
    conn->close();
}

// A connection whose probe fails: the open fails with the probe's error and leaves nothing open.
class FailingProbe : public RecordingConnection {
public:
    // Runs a real statement that the server rejects, so the failure comes after the login has
    // succeeded and the driver is already open.
    void update_version() override { execute_no_query("SELECT * FROM no_such_db.no_such_table"); }
};

TEST(MariaDBConnectionServer, FailedProbeFailsTheOpenAndClosesTheDriver) {
    TAVRIN_REQUIRE_SERVER(server);
    // Built directly, because the inherited create() would return a RecordingConnection with the
    // normal probe.
    auto conn = std::make_shared<FailingProbe>();
    int opened = 0;
    conn->signal_opened().connect([&](IConnection&) { ++opened; });
    try {
        conn->open(record_for(server));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.matches("MariaDB", 1146)) << e.code();
    }
    EXPECT_EQ(conn->get_status(), DBStatus::Failed);
    EXPECT_EQ(conn->get_version(), "");
    EXPECT_EQ(opened, 0);
    // The login had succeeded, so the open has to close the driver again itself; otherwise a
    // failed connection would keep a live session on the server.
    EXPECT_FALSE(conn->get_provider()->get_is_opened());
}

// --- background calls ------------------------------------------------------------------------

TEST(MariaDBConnectionServer, OverlappingBackgroundCallsCompleteInOrderOnTheMainLoop) {
    TAVRIN_REQUIRE_SERVER(server);
    Session s(server);
    const auto main_thread = std::this_thread::get_id();
    std::vector<std::string> done;
    // Used by all three callbacks: it checks the thread and notes the order of completion along
    // with each result.
    auto record = [&](const char* name, std::string text) {
        EXPECT_EQ(std::this_thread::get_id(), main_thread);
        done.push_back(std::string(name) + "=" + text);
    };
    // The first is slow; the second must still complete after it.
    s.conn->execute_as_scalar_async("SELECT SLEEP(0.4) + 1", [&](const AsyncResultPtr& r) {
        record("first", s.conn->execute_as_scalar_finish(r)->to_string());
    });
    s.conn->execute_no_query_async("UPDATE t SET a = a + 10", [&](const AsyncResultPtr& r) {
        record("second", std::to_string(s.conn->execute_no_query_finish(r)));
    });
    // Reads the table after the UPDATE has been queued; its first cell proves that the statements
    // also ran in order, not just their callbacks.
    s.conn->execute_as_model_async("SELECT a FROM t ORDER BY a", [&](const AsyncResultPtr& r) {
        record("third", s.conn->execute_as_model_finish(r)->get_value_at(0, 0)->to_string());
    });
    ASSERT_TRUE(run_main_loop_until([&] { return done.size() == 3; }));
    // SLEEP returns 0, so the first is 0 + 1 = 1. The UPDATE changes three rows, and the smallest
    // value is then 1 + 10 = 11.
    EXPECT_EQ(done, (std::vector<std::string>{"first=1", "second=3", "third=11"}));
}

TEST(MariaDBConnectionServer, CallerDroppingTheConnectionStillGetsItsCompletion) {
    TAVRIN_REQUIRE_SERVER(server);
    auto conn = MariaDBConnection::create();
    conn->open(record_for(server));
    std::weak_ptr<MariaDBConnection> weak = conn;
    std::optional<std::string> value;
    // Captures only the value, not the connection: a captured shared pointer would itself keep the
    // connection alive and the test would prove nothing. The callback gets the connection from the
    // result's source instead.
    conn->execute_as_scalar_async("SELECT SLEEP(0.2) + 41", [&value](const AsyncResultPtr& r) {
        auto source = std::static_pointer_cast<MariaDBConnection>(r->source());
        ASSERT_NE(source, nullptr);
        value = source->execute_as_scalar_finish(r)->to_string();
        source->close();
    });
    conn.reset();
    EXPECT_FALSE(weak.expired()); // the call keeps it alive
    ASSERT_TRUE(run_main_loop_until([&] { return value.has_value(); }));
    EXPECT_EQ(value, "41");
    // The call's own references may be released only after the callback returns, so the loop runs
    // on until the last one is gone. This shows that a finished call does not leak the connection.
    EXPECT_TRUE(run_main_loop_until([&] { return weak.expired(); }));
}

// --- SSH tunnel ------------------------------------------------------------------------------

// Password and key logins; the record itself is never rewritten by the tunnel route.
TEST(MariaDBConnectionServer, OpensThroughAnSshTunnel) {
    TAVRIN_REQUIRE_SERVER(server);
    if (env("TAVRIN_TEST_SSH_PORT").empty()) {
        // On a developer's machine a missing sshd only skips the test; in CI it fails, so the
        // tunnel cannot go untested there unnoticed.
        if (Tavrin::TestSupport::running_in_ci()) FAIL() << "TAVRIN_TEST_SSH_* not set";
        GTEST_SKIP() << "no test sshd";
    }
    for (const char* auth : {"key_file", "password"}) {
        SCOPED_TRACE(auth);
        auto conn = RecordingConnection::create();
        auto record = record_for(server);
        Tavrin::TestSupport::route_through_test_sshd(*record, auth);
        // Only the password login sets this; with a key it is not set here, which is why the log
        // check below first asks whether there is a password to look for.
        if (std::string(auth) == "password") record->set_ssh_password(env("TAVRIN_TEST_SSH_PASSWORD"));

        conn->open(record);
        EXPECT_EQ(conn->get_status(), DBStatus::Opened);
        EXPECT_EQ(conn->get_server(), record);
        EXPECT_EQ(record->get_host(), server.host);
        const unsigned tunnel_port = conn->get_tunnel_port();
        EXPECT_NE(tunnel_port, 0u);
        // The driver must connect to the tunnel's local end; if this were the server's own port,
        // the statement below might bypass the tunnel.
        EXPECT_NE(tunnel_port, server.port);
        EXPECT_EQ(conn->execute_as_scalar("SELECT 1")->to_string(), "1");
        // The tunnel has to stand before the driver can connect through it, so its line precedes
        // the version line that comes first in a direct open.
        EXPECT_EQ(conn->lines().front(), "Lauch ssh tunnel successfully.");
        if (!record->get_ssh_password().empty()) {
            for (const auto& line : conn->lines()) {
                EXPECT_EQ(line.find(record->get_ssh_password()), std::string::npos);
            }
        }

        conn->close();
        // Zero means that no tunnel is up, so close() has to end the tunnel together with the
        // session.
        EXPECT_EQ(conn->get_tunnel_port(), 0u);

        // A tunnel that cannot start fails the open and leaves the status alone.
        record->set_ssh_process("no-such-ssh-client");
        // The connection shares this record, so the changed ssh program takes effect on reopen. A
        // refused login ends in Failed, but here the status stays Closed from the close above.
        EXPECT_THROW(conn->reopen(), Error);
        EXPECT_EQ(conn->get_status(), DBStatus::Closed);
    }
}

} // namespace

} // namespace MariaDBConnectionServerTest
