/*
 * Runs MariaDBProvider against a real server: value conversion, scripts of several statements,
 * readers, errors, transactions, reconnects, character sets, TLS and time bounds. Most tests use a
 * fixture that opens a provider, creates a schema of its own and drops it afterwards. Tests that
 * kill, close or misconfigure a connection open further providers from the fixture's setting, so
 * that the fixture's own connection can still clean up. Many end with a simple SELECT, which shows
 * that no earlier result is left pending on the connection.
 */
#include "Providers/Support/MariaDB/MariaDBProvider.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Contract/ValueGeometry.hpp"
#include "Providers/Contract/ValueUInt64.hpp"
#include "Providers/Contract/Threads.hpp"
#include "Providers/Contract/ThreadsLimit.hpp"
#include "tests/support/SilentListener.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace MariaDBProviderServerTest {

using namespace Tavrin::Providers::Contract;
using Tavrin::Providers::Support::MariaDBProvider;

namespace {

ServerSettingPtr setting_for(const Tavrin::TestSupport::ServerParams& p) {
    auto s = ServerSetting::create_with_provider("MariaDB");
    s->set_host(p.host);
    s->set_port(static_cast<std::uint16_t>(p.port));
    s->set_username(p.user);
    s->set_password(p.password);
    return s;
}

// A failed open throws, so a provider that is returned is connected.
std::shared_ptr<MariaDBProvider> open(const ServerSettingPtr& s) {
    auto p = MariaDBProvider::create();
    p->open(s, "");
    return p;
}

// A query without rows reads as "0", not as an empty string, because execute_scalar then gives a
// zero count.
std::string scalar(MariaDBProvider& p, const std::string& sql) { return p.execute_scalar(sql)->to_string(); }

// Runs `f` and returns the error it throws; fails the test when it throws none.
template <class F>
Tavrin::Error error_of(F&& f) {
    // Only Tavrin::Error is caught; another exception type passes through and fails the test by
    // itself. The error is returned as a copy because the caught object ends with the handler.
    try {
        f();
    } catch (const Tavrin::Error& e) {
        return e;
    }
    // Not fatal, since a fatal assertion cannot be used in a function that returns a value. The
    // caller goes on with a blank error whose code is 0.
    ADD_FAILURE() << "no error";
    return Tavrin::Error("", 0, "");
}

// A provider on the test server with its own schema, dropped at the end.
class MariaDBProviderTest : public ::testing::Test {
protected:
    // Without a server the tests are skipped on a developer's machine but fail in CI, so that a
    // broken CI setup cannot pass unnoticed. Both macros return from SetUp, and the test body then
    // does not run.
    void SetUp() override {
        auto params = Tavrin::TestSupport::test_server();
        if (!params) {
            if (Tavrin::TestSupport::running_in_ci()) FAIL() << "TAVRIN_TEST_MARIADB_* is not set";
            GTEST_SKIP() << "no test server (run scripts/test)";
        }
        server = *params;
        setting = setting_for(server);
        provider = open(setting);
        schema = Tavrin::TestSupport::unique_schema_name();
        provider->execute_affect("CREATE SCHEMA `" + schema + "` DEFAULT CHARACTER SET utf8mb4");
        // Lets the tests name tables without a schema. This holds for this session only: a second
        // connection opened from the setting has to write the schema out.
        provider->execute_affect("USE `" + schema + "`");
    }
    void TearDown() override {
        // Also runs after a skip or a failure in SetUp, when provider may still be null or the
        // schema may not exist yet.
        if (provider) provider->execute_affect("DROP SCHEMA IF EXISTS `" + schema + "`");
    }

    Tavrin::TestSupport::ServerParams server;
    // Shared by the providers a test opens; tests that need other values change a clone of it.
    ServerSettingPtr setting;
    std::shared_ptr<MariaDBProvider> provider;
    std::string schema;
};

} // namespace

// Every column type comes back with its data type and its exact value.
TEST_F(MariaDBProviderTest, TypeTable) {
    struct Case {
        std::string column;   // column definition
        std::string literal;  // SQL literal inserted
        DataType column_type; // the column's data type in the model
        std::string text;     // the value's text form
        std::string bytes;    // for byte values: the exact bytes (text unchecked)
    };
    // The 12 bits arrive as two bytes, high byte first: 101000000001 is 0xA01, so 0A 01.
    const std::string bit_bytes("\x0A\x01", 2);
    // The length has to be given because the literal starts with a zero byte; without it the
    // string would be empty.
    const std::string point("\0\0\0\0\x01\x01\0\0\0\0\0\0\0\0\0\xF0\x3F\0\0\0\0\0\0\0\x40", 25);
    const std::vector<Case> cases = {
        {"TINYINT", "-128", DataType::Int8, "-128", ""},
        {"TINYINT UNSIGNED", "255", DataType::UInt8, "255", ""},
        {"SMALLINT", "-32768", DataType::Int16, "-32768", ""},
        {"SMALLINT UNSIGNED", "65535", DataType::UInt16, "65535", ""},
        {"MEDIUMINT", "-8388608", DataType::Int32, "-8388608", ""},
        {"MEDIUMINT UNSIGNED", "16777215", DataType::UInt32, "16777215", ""},
        {"INT", "2147483647", DataType::Int32, "2147483647", ""},
        {"INT UNSIGNED", "4294967295", DataType::UInt32, "4294967295", ""},
        {"BIGINT", "-9223372036854775808", DataType::Int64, "-9223372036854775808", ""},
        {"BIGINT UNSIGNED", "18446744073709551615", DataType::UInt64, "18446744073709551615", ""},
        {"DECIMAL(30,10)", "12345678901234567890.0123456789", DataType::Money, "12345678901234567890.0123456789", ""},
        {"DECIMAL(12,2)", "-0.05", DataType::Money, "-0.05", ""},
        {"FLOAT", "1.5", DataType::Float, "1.5", ""},
        {"DOUBLE", "0.1", DataType::Double, "0.1", ""},
        {"DOUBLE", "1e-300", DataType::Double, "1e-300", ""},
        {"DATE", "'2024-02-29'", DataType::Date, "2024-02-29", ""},
        {"DATE", "'0000-00-00'", DataType::Date, "0000-00-00", ""},
        {"TIME", "'-838:59:59'", DataType::Time, "-838:59:59", ""},
        {"TIME", "'838:59:59'", DataType::Time, "838:59:59", ""},
        {"TIME(3)", "'25:00:00.125'", DataType::Time, "25:00:00.125", ""},
        {"DATETIME(6)", "'2024-01-31 10:30:00.123456'", DataType::DateTime, "2024-01-31 10:30:00.123456", ""},
        {"DATETIME", "'0000-00-00 00:00:00'", DataType::DateTime, "0000-00-00 00:00:00", ""},
        {"TIMESTAMP", "'2024-03-31 02:30:00'", DataType::Timestamp, "2024-03-31 02:30:00", ""},
        {"YEAR", "2024", DataType::Int16, "2024", ""},
        {"BIT(12)", "b'101000000001'", DataType::Binary, "", bit_bytes},
        {"CHAR(10)", "'naïve 🐬'", DataType::String, "naïve 🐬", ""},
        {"VARCHAR(20) COLLATE utf8mb4_bin", "'Ab 漢字'", DataType::String, "Ab 漢字", ""},
        {"TEXT", "'line\\nwith ''quote'''", DataType::String, "line\nwith 'quote'", ""},
        {"BINARY(4)", "X'00610062'", DataType::Binary, "", std::string("\0a\0b", 4)},
        {"VARBINARY(10)", "X'0001FF'", DataType::Binary, "", std::string("\0\x01\xFF", 3)},
        {"BLOB", "X'00FF00'", DataType::Blob, "", std::string("\0\xFF\0", 3)},
        {"ENUM('a','b')", "'b'", DataType::Enum, "b", ""},
        {"SET('x','y')", "'x,y'", DataType::Set, "x,y", ""},
        {"JSON", "'{\"a\": [1, \"ü\"]}'", DataType::Json, "{\"a\": [1, \"ü\"]}", ""},
        {"GEOMETRY", "ST_GeomFromText('POINT(1 2)')", DataType::Geometry, "", point},
        {"INT", "NULL", DataType::Int32, "", ""},
    };
    // Clears the modes under which the server may refuse the zero dates in the table.
    provider->execute_affect("SET SESSION sql_mode = ''");
    std::string create = "CREATE TABLE t (", insert = "INSERT INTO t VALUES (";
    // Builds one column per case, named by its index: "c0 TINYINT, c1 TINYINT UNSIGNED" and so on.
    // The checks below use the same index for the case and its column, so both statements have to
    // keep the order of the table.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        create += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].column;
        insert += (i ? ", " : "") + cases[i].literal;
    }
    provider->execute_affect(create + ")");
    EXPECT_EQ(provider->execute_affect(insert + ")"), 1);

    auto model = provider->execute_model("SELECT * FROM t");
    // Fatal, because the loop below indexes the model by the number of cases.
    ASSERT_EQ(model->get_columns().size(), cases.size());
    ASSERT_EQ(model->get_n_items(), 1u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.column + " " + c.literal);
        EXPECT_EQ(model->get_columns()[i]->get_name(), "c" + std::to_string(i));
        EXPECT_EQ(model->get_columns()[i]->get_data_type(), c.column_type);
        // The column comes first, then the row; the table has a single row, number 0.
        auto v = model->get_value_at(static_cast<int>(i), 0);
        ASSERT_NE(v, nullptr);
        // Tested first because the NULL case has neither text nor bytes to compare, and its column
        // still has to report Int32.
        if (c.literal == "NULL") {
            EXPECT_TRUE(v->get_is_null());
        } else if (!c.bytes.empty()) {
            // Byte values come in two classes: BIT, BINARY and BLOB columns as ValueBinary,
            // GEOMETRY as ValueGeometry. A value of neither class is a failure, not something to
            // skip.
            if (auto b = std::dynamic_pointer_cast<ValueBinary>(v)) {
                EXPECT_EQ(b->to_bytes(), Bytes(c.bytes.begin(), c.bytes.end()));
            } else if (auto g = std::dynamic_pointer_cast<ValueGeometry>(v)) {
                EXPECT_EQ(g->get_itsvalue(), c.bytes);
            } else {
                ADD_FAILURE() << "not a byte value: " << v->dump();
            }
        } else {
            EXPECT_EQ(v->to_string(), c.text);
        }
    }
}

TEST_F(MariaDBProviderTest, MultiStatementResults) {
    // One call runs the whole script, so the table already holds its three rows when the next call
    // starts.
    provider->execute_affect("CREATE TABLE t (id INT PRIMARY KEY, n INT); INSERT INTO t VALUES (1,0),(2,0),(3,0)");

    // The model of the last result set; none at all is an error.
    auto m = provider->execute_model("UPDATE t SET n = 1 WHERE id = 1; SELECT 1 AS one");
    ASSERT_EQ(m->get_n_items(), 1u);
    EXPECT_EQ(m->get_columns()[0]->get_name(), "one");
    m = provider->execute_model("SELECT 1; SELECT id FROM t ORDER BY id");
    EXPECT_EQ(m->get_n_items(), 3u);
    auto e = error_of([&] { provider->execute_model("UPDATE t SET n = 2"); });
    // -1 is the provider's own code for a script without a result set; codes sent by the server
    // are positive, such as 1064 below.
    EXPECT_TRUE(e.matches("MariaDB", -1));
    EXPECT_EQ(e.message(), "No data return by non-select statement");

    // execute_statement: the last model, or the affected-row count.
    auto r = provider->execute_statement("SELECT 1; UPDATE t SET n = 3");
    ASSERT_TRUE(std::holds_alternative<TableModelPtr>(r));
    // Rows 1 and 2 go from 3 to 4, so two rows are counted. The result is now the other
    // alternative of the variant, a value instead of a model.
    r = provider->execute_statement("UPDATE t SET n = 4 WHERE id <= 2");
    ASSERT_TRUE(std::holds_alternative<ValueObjectPtr>(r));
    auto count = std::dynamic_pointer_cast<ValueUInt64>(std::get<ValueObjectPtr>(r));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->get_itsvalue(), 2u);

    // The count of the first statement.
    EXPECT_EQ(provider->execute_affect("UPDATE t SET n = 5 WHERE id <= 2; UPDATE t SET n = 5"), 2);

    EXPECT_EQ(scalar(*provider, "SELECT 7, 8"), "7");
    // The later set has no row, so the 7 found before it stays. When both sets have a row the last
    // one wins, as "SELECT 42; SELECT 43" giving 43 shows in the next test.
    EXPECT_EQ(scalar(*provider, "SELECT 7; SELECT 9 FROM t WHERE id = 0"), "7");
    // No row at all gives an unsigned 0 instead of a null pointer, so callers may use the result
    // directly. The type tells it from SQL NULL.
    auto none = provider->execute_scalar("SELECT id FROM t WHERE id = 0");
    EXPECT_EQ(none->get_data_type(), DataType::UInt64);
    EXPECT_EQ(none->to_string(), "0");
}

TEST_F(MariaDBProviderTest, ErrorInALaterStatementLeavesTheConnectionUsable) {
    provider->execute_affect("CREATE TABLE t (id INT)");
    // The bad statement stands in the middle, so the row count below shows both that the first
    // INSERT took effect and that the last one was never run.
    auto e = error_of([&] { provider->execute_model("INSERT INTO t VALUES (1); SELEC 2; INSERT INTO t VALUES (3)"); });
    EXPECT_EQ(e.domain(), "MariaDB");
    EXPECT_EQ(e.code(), 1064);
    EXPECT_NE(e.message().find("SELEC 2"), std::string::npos) << e.message();
    // The first statement ran, the one after the error did not, and the connection still works.
    EXPECT_EQ(scalar(*provider, "SELECT COUNT(*) FROM t"), "1");

    // A failure while converting a result in the middle of a script also leaves nothing pending.
    EXPECT_THROW(provider->execute_reader("INSERT INTO t VALUES (4)"), Tavrin::Error);
    // Two result sets are read here, so a leftover from the failed call would show up as a wrong
    // answer or an error.
    EXPECT_EQ(scalar(*provider, "SELECT 42; SELECT 43"), "43");
}

TEST_F(MariaDBProviderTest, SeveralQueriesInOneTextGiveAModelEach) {
    // The semicolon inside 'a;b' is data; the queries below must not be affected by it.
    provider->execute_affect("CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(10)); INSERT INTO t VALUES (1,'a;b'),(2,NULL)");
    // With or without a closing semicolon, an empty result and a SHOW among them: one model per
    // query, in order.
    const auto models = provider->execute_models(
        {"SELECT id FROM t ORDER BY id", "SELECT s FROM t WHERE id = 0;", "SHOW CREATE TABLE t", "SELECT s FROM t WHERE id = 1 ;  "});
    // Fatal, because the checks below index all four models.
    ASSERT_EQ(models.size(), 4u);
    EXPECT_EQ(models[0]->get_n_items(), 2u);
    EXPECT_EQ(models[0]->get_columns()[0]->get_name(), "id");
    // A query without rows still gives its model, with the columns described.
    EXPECT_EQ(models[1]->get_n_items(), 0u);
    EXPECT_EQ(models[1]->get_columns()[0]->get_name(), "s");
    EXPECT_EQ(models[2]->get_value_at(0, 0)->to_string(), "t");
    EXPECT_EQ(models[3]->get_value_at(0, 0)->to_string(), "a;b");
    // No queries give no models; this is not treated as an error.
    EXPECT_TRUE(provider->execute_models({}).empty());

    // A failing query fails the whole call, and the connection is ready for the next statement.
    auto e = error_of([&] { provider->execute_models({"SELECT 1", "SELECT * FROM missing", "SELECT 3"}); });
    EXPECT_EQ(e.code(), 1146);
    EXPECT_EQ(scalar(*provider, "SELECT 42"), "42");
    // A statement that returns no rows is not a query.
    e = error_of([&] { provider->execute_models({"SELECT 1", "UPDATE t SET s = 'c' WHERE id = 2"}); });
    EXPECT_TRUE(e.matches("MariaDB", -1));
    EXPECT_EQ(scalar(*provider, "SELECT 43"), "43");
}

TEST_F(MariaDBProviderTest, ReaderOverTheLastResultSet) {
    provider->execute_affect("CREATE TABLE t (id INT, s VARCHAR(10)); INSERT INTO t VALUES (1,'a'),(2,NULL)");
    // Only the last result set can be read; the first SELECT and the UPDATE are passed over.
    auto reader = provider->execute_reader("SELECT 0; UPDATE t SET id = id; SELECT id, s FROM t ORDER BY id");
    // The reader works on its own copy of the result while the provider runs other statements.
    EXPECT_EQ(scalar(*provider, "SELECT 5"), "5");
    ASSERT_EQ(reader->get_field_count(), 2);
    EXPECT_EQ(reader->get_name(1), "s");
    // The protocol's name for the type, not the INT written in the CREATE TABLE.
    EXPECT_EQ(reader->get_dbms_type(0), "LONG");
    EXPECT_EQ(reader->get_data_type(1), DataType::String);
    // The reader starts before the first row, so read has to succeed before a getter is used.
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->get_int32(0), 1);
    EXPECT_EQ(reader->get_string(1), "a");
    ASSERT_TRUE(reader->read());
    EXPECT_TRUE(reader->is_null(1));
    EXPECT_TRUE(reader->get_value(1)->get_is_null());
    // Reading the last row does not close the reader. The read that finds no further row does, and
    // reads after that keep returning false.
    EXPECT_FALSE(reader->get_is_closed());
    EXPECT_FALSE(reader->read());
    EXPECT_TRUE(reader->get_is_closed());
    EXPECT_FALSE(reader->read());
    // Closing a reader that has already closed itself is allowed.
    reader->close();
    EXPECT_TRUE(error_of([&] { provider->execute_reader("UPDATE t SET id = id"); }).matches("MariaDB", -1));
}

TEST_F(MariaDBProviderTest, LoginAndAddressErrors) {
    auto syntax = error_of([&] { provider->execute_affect("SELEC 1"); });
    EXPECT_TRUE(syntax.matches("MariaDB", 1064)) << syntax.code() << " " << syntax.message();

    // A port on this machine that nothing listens on: taken from the system, then let go.
    int closed_port = 0;
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        // The port is left at zero, which asks the system to choose a free one.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Reads back the port that bind was given. The socket never listens, so once it is closed
        // a connection to that port is refused.
        ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        closed_port = ntohs(address.sin_port);
        close(fd);
    }

    // A case passes when the error has one of the codes and its message holds names; an empty
    // names matches every message.
    struct Case {
        std::string what;
        std::function<void(ServerSetting&)> change;
        std::vector<int> codes;
        std::string names; // what the message must hold
    };
    // The .invalid domain is reserved and does not resolve. A refused connection may carry either
    // of two client codes, so both are accepted, and its message has to name the host and port
    // that were tried.
    const std::vector<Case> cases = {
        {"bad password", [](ServerSetting& s) { s.set_password("wrong"); }, {1045}, ""},
        {"unknown host", [](ServerSetting& s) { s.set_host("no-such-host.invalid"); }, {2005}, ""},
        {"unknown database", [](ServerSetting& s) { s.set_initial("no_such_db_tavrin"); }, {1049}, ""},
        {"closed port",
         [closed_port](ServerSetting& s) {
             s.set_host("127.0.0.1");
             s.set_port(static_cast<std::uint16_t>(closed_port));
         },
         {2002, 2003},
         "127.0.0.1 port " + std::to_string(closed_port)},
    };
    for (const auto& c : cases) {
        // Each case changes its own copy, so a wrong password does not carry over to the next
        // case.
        auto s = setting->clone(false);
        c.change(*s);
        auto p = MariaDBProvider::create();
        auto e = error_of([&] { p->open(s, ""); });
        EXPECT_TRUE(std::any_of(c.codes.begin(), c.codes.end(), [&](int code) { return e.matches("MariaDB", code); }))
            << c.what << ": " << e.code() << " " << e.message();
        EXPECT_NE(e.message().find(c.names), std::string::npos) << c.what << ": " << e.message();
        // A provider whose open failed must not look connected.
        EXPECT_FALSE(p->get_is_opened()) << c.what;
    }
}

TEST_F(MariaDBProviderTest, AccountWithoutRightsOnMysqlOpensWithNoDatabase) {
    // Takes at most the last 20 characters of the schema name, so the user name has at most 23
    // with its prefix. A shorter schema name is used whole.
    const std::string user = "tt_" + schema.substr(schema.size() > 20 ? schema.size() - 20 : 0);
    const std::string password = "pw-" + schema;
    provider->execute_affect("CREATE USER '" + user + "'@'%' IDENTIFIED BY '" + password + "'");
    // The account may read this one schema and has no rights on mysql, so an open that silently
    // selected mysql would fail.
    provider->execute_affect("GRANT SELECT ON `" + schema + "`.* TO '" + user + "'@'%'");
    auto s = setting->clone(true);
    s->set_username(user);
    s->set_password(password);
    s->set_initial("");
    std::shared_ptr<MariaDBProvider> limited;
    // A failure here is noted without leaving the test, so that the account is still dropped
    // below.
    EXPECT_NO_THROW(limited = open(s));
    if (limited) {
        // NULL means that no database was selected, neither mysql nor the one schema the account
        // may read.
        EXPECT_TRUE(limited->execute_scalar("SELECT DATABASE()")->get_is_null());
        EXPECT_THROW(limited->execute_affect("USE mysql"), Tavrin::Error);
        limited->close();
    }
    // Accounts live outside the schema, so dropping the schema in TearDown would leave this one
    // behind.
    provider->execute_affect("DROP USER '" + user + "'@'%'");
}

TEST_F(MariaDBProviderTest, CloseAndOpenedState) {
    EXPECT_TRUE(provider->get_is_opened());
    // Uses a provider of its own because TearDown still needs the fixture's connection.
    auto p = open(setting);
    p->close();
    EXPECT_FALSE(p->get_is_opened());
    // A second close has to be harmless.
    p->close();
    EXPECT_FALSE(p->get_is_opened());
    // A deliberate close is final: the statement fails instead of reconnecting, unlike after a
    // connection lost outside a transaction.
    EXPECT_THROW(p->execute_affect("SELECT 1"), Tavrin::Error);
}

// Calls from two threads are served one at a time: each gets the answers to its own statements.
TEST_F(MariaDBProviderTest, TwoThreadsAreSerialised) {
    // Atomic because both threads count into them.
    std::atomic<int> wrong{0}, errors{0};
    // The two threads use the number ranges 1000 to 1199 and 5000 to 5199, which do not overlap,
    // so an answer that reached the wrong thread is seen as a wrong number.
    auto worker = [&](int base) {
        for (int i = 0; i < 200; ++i) {
            try {
                const std::string n = std::to_string(base + i);
                // The last model is the one returned, so n = 1000 has to give 1001. The long
                // second column makes the reply bigger, which gives mixed-up reads more room to
                // show.
                auto m = provider->execute_model("SELECT " + n + " AS a; SELECT " + n + " + 1 AS b, REPEAT('x', 2000)");
                if (m->get_value_at(0, 0)->to_string() != std::to_string(base + i + 1)) ++wrong;
                if (scalar(*provider, "SELECT " + n) != n) ++wrong;
            } catch (const Tavrin::Error&) {
                ++errors;
            }
        }
    };
    std::thread a(worker, 1000), b(worker, 5000);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(errors.load(), 0);
}

TEST_F(MariaDBProviderTest, TransactionsAreIsolatedAndRestoreAutocommit) {
    // InnoDB is named because the test depends on rollback, which an engine without transactions
    // would ignore.
    provider->execute_affect("CREATE TABLE t (id INT) ENGINE=InnoDB");
    // A second session sees only committed rows. It has no default schema, so the count query
    // names the schema in full.
    auto other = open(setting);
    const std::string count = "SELECT COUNT(*) FROM `" + schema + "`.t";

    EXPECT_TRUE(provider->transaction());
    EXPECT_EQ(scalar(*provider, "SELECT @@autocommit"), "0");
    provider->execute_affect("INSERT INTO t VALUES (1)");
    // The insert is not committed yet, so the other session must still count 0.
    EXPECT_EQ(scalar(*other, count), "0");
    provider->commit();
    EXPECT_EQ(scalar(*other, count), "1");
    EXPECT_EQ(scalar(*provider, "SELECT @@autocommit"), "1");

    EXPECT_TRUE(provider->transaction());
    provider->execute_affect("INSERT INTO t VALUES (2)");
    // The session sees its own uncommitted row, 1 + 1 = 2; after the rollback both sessions count
    // 1 again.
    EXPECT_EQ(scalar(*provider, count), "2");
    provider->rollback();
    EXPECT_EQ(scalar(*provider, count), "1");
    EXPECT_EQ(scalar(*other, count), "1");
    EXPECT_EQ(scalar(*provider, "SELECT @@autocommit"), "1");

    // Autocommit is put back as it was, also when it was off.
    provider->execute_affect("SET autocommit = 0");
    provider->transaction();
    provider->commit();
    EXPECT_EQ(scalar(*provider, "SELECT @@autocommit"), "0");
}

// A connection lost inside a transaction is reported; outside one the library reconnects.
TEST_F(MariaDBProviderTest, NoSilentReconnectInsideATransaction) {
    auto killer = open(setting);
    auto victim = open(setting);
    // Has to come before the kill: the open transaction is what forbids a silent reconnect, which
    // would lose its earlier work without notice.
    victim->transaction();
    // The victim's id is read over its own connection first, then the other connection ends it.
    killer->execute_affect("KILL " + scalar(*victim, "SELECT CONNECTION_ID()"));
    auto e = error_of([&] { victim->execute_affect("SELECT 1"); });
    EXPECT_EQ(e.domain(), "MariaDB");
    // The loss can surface as a server that has gone away, a connection lost during the query or a
    // killed connection, depending on when the client notices it.
    EXPECT_TRUE(e.code() == 2006 || e.code() == 2013 || e.code() == 1927) << e.code() << " " << e.message();
    // Asking for the state must not reconnect either while the transaction is unfinished.
    EXPECT_FALSE(victim->get_is_opened());
    // Ending the lost transaction reports the failure; afterwards the provider reconnects again.
    EXPECT_THROW(victim->rollback(), Tavrin::Error);
    EXPECT_TRUE(victim->get_is_opened());
    // The new session is back at autocommit on, so the lost transaction leaves no trace in its
    // settings.
    EXPECT_EQ(scalar(*victim, "SELECT @@autocommit"), "1");

    auto plain = open(setting);
    killer->execute_affect("KILL " + scalar(*plain, "SELECT CONNECTION_ID()"));
    // Outside a transaction the caller does not notice the kill: both this check and the next
    // statement succeed.
    EXPECT_TRUE(plain->get_is_opened());
    EXPECT_EQ(scalar(*plain, "SELECT 1"), "1");
}

// The session speaks utf8mb4 from the handshake on, and again after the driver reconnects: four-byte
// characters come back whole.
TEST_F(MariaDBProviderTest, SessionCharacterSetIsUtf8mb4AlsoAfterAReconnect) {
    auto killer = open(setting);
    auto p = open(setting);
    // Run before and after the reconnect, so both sessions have to pass the same checks.
    const auto check = [&] {
        for (const char* variable : {"character_set_client", "character_set_connection", "character_set_results"}) {
            SCOPED_TRACE(variable);
            EXPECT_EQ(scalar(*p, std::string("SELECT @@") + variable), "utf8mb4");
        }
        // HEX shows the bytes as the server received them, so this tests the way in; the next
        // check tests the way back.
        EXPECT_EQ(scalar(*p, "SELECT HEX('\xF0\x9F\x90\xAC')"), "F09F90AC");
        EXPECT_EQ(scalar(*p, "SELECT '\xF0\x9F\x90\xAC'"), "\xF0\x9F\x90\xAC");
    };
    check();
    killer->execute_affect("KILL " + scalar(*p, "SELECT CONNECTION_ID()"));
    // The state check comes between the kill and the second round, so the variables below are
    // those of the new session.
    EXPECT_TRUE(p->get_is_opened());
    check();
}

// The escaping the session's sql_mode sets, as the server reports it with each reply.
TEST_F(MariaDBProviderTest, ReportsHowTheSessionReadsABackslash) {
    struct Case {
        const char* mode;
        bool no_backslash;
        // How the server itself reads two backslashes: one character when a backslash escapes, two
        // when it is an ordinary character.
        const char* literal_length; // LENGTH('\\')
    };
    // The expected flag alternates, so a provider that kept the answer of the previous mode would
    // fail in the next case.
    const Case cases[] = {{"NO_BACKSLASH_ESCAPES", true, "2"}, {"", false, "1"},
                          {"ANSI_QUOTES,NO_BACKSLASH_ESCAPES", true, "2"}, {"STRICT_ALL_TABLES", false, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        provider->execute_affect(std::string("SET SESSION sql_mode = '") + c.mode + "'");
        EXPECT_EQ(provider->get_no_backslash_escapes(), c.no_backslash);
        // The C++ literal puts two backslashes into the SQL text, which the expected length of 1
        // or 2 depends on.
        EXPECT_EQ(scalar(*provider, "SELECT LENGTH('\\\\')"), c.literal_length);
    }
}

TEST_F(MariaDBProviderTest, TlsModes) {
    const char* ca = std::getenv("TAVRIN_TEST_MARIADB_CA");
    const char* wrong_ca = std::getenv("TAVRIN_TEST_MARIADB_WRONG_CA");
    // The skip needs both files, since half of the table would mean little without the wrong CA.
    if (!ca || !wrong_ca) GTEST_SKIP() << "the test server has no TLS certificates";
    struct Case {
        std::string mode;
        std::string ca;
        std::string host;
        bool connects;
    };
    // The verify modes need a CA: with none given they have to fail rather than connect unchecked.
    // The mode "require" accepts a missing CA but not a wrong one.
    const std::vector<Case> cases = {
        {"require", "", "127.0.0.1", true},
        {"require", ca, "127.0.0.1", true},
        // A CA that is given is always checked.
        {"require", wrong_ca, "127.0.0.1", false},
        {"verify_ca", ca, "127.0.0.1", true},
        {"verify_ca", wrong_ca, "127.0.0.1", false},
        {"verify_ca", "", "127.0.0.1", false},
        {"verify_full", ca, "127.0.0.1", true},
        {"verify_full", wrong_ca, "127.0.0.1", false},
        {"verify_full", "", "127.0.0.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode + " with " + (c.ca.empty() ? "no CA" : c.ca));
        auto s = setting->clone(false);
        // TLS is switched on separately from the mode, so both are set for every case.
        s->set_ssl_using(true);
        s->set_ssl_mode(c.mode);
        s->set_ssl_ca_file(c.ca);
        s->set_host(c.host);
        auto p = MariaDBProvider::create();
        if (!c.connects) {
            auto e = error_of([&] { p->open(s, ""); });
            // Only the domain is compared, as the cases fail for different reasons.
            EXPECT_EQ(e.domain(), "MariaDB");
            continue;
        }
        ASSERT_NO_THROW(p->open(s, ""));
        auto m = p->execute_model("SHOW STATUS LIKE 'Ssl_version'");
        ASSERT_EQ(m->get_n_items(), 1u);
        // Column 0 holds the variable's name and column 1 its value, which is empty on a
        // connection without TLS.
        EXPECT_NE(m->get_value_at(1, 0)->to_string(), "");
    }
}

// The reader's typed getters read the server's text in base 10 and independently of the locale.
TEST_F(MariaDBProviderTest, ReaderTypedGetters) {
    // Lets the zero date in the query below reach the reader.
    provider->execute_affect("SET SESSION sql_mode = ''");
    // The getters below address these columns by position, 0 to 13, so a column added in the
    // middle would shift all later checks.
    auto r = provider->execute_reader(
        "SELECT CAST(10 AS UNSIGNED) + 0, '010', 300, -5, 12345.6789, 1.5e-7, "
        "CAST('2023-10-05 11:14:16.5' AS DATETIME(1)), CAST('0000-00-00' AS DATE), DATE '2024-02-29', "
        "TIME '12:34:56', TIME '-01:00:00', 'true', X'6100FF', NULL");
    ASSERT_TRUE(r->read());
    EXPECT_EQ(r->get_uint64(0), 10u);
    EXPECT_EQ(r->get_int8(1), 10) << "base 10, not octal";
    EXPECT_EQ(r->get_int8(2), 127) << "clamped to the type";
    // A negative number read as unsigned gives the lower bound 0 and does not wrap to 4294967291.
    EXPECT_EQ(r->get_uint32(3), 0u);
    // This getter returns a float, so the expected value is a float too; the exact decimal is
    // available as text, as the next line shows.
    EXPECT_EQ(r->get_decimal(4), 12345.6789f);
    EXPECT_EQ(r->get_string(4), "12345.6789");
    EXPECT_DOUBLE_EQ(r->get_double(5), 1.5e-7);
    auto dt = r->get_datetime(6);
    ASSERT_TRUE(dt);
    EXPECT_EQ(dt.format("%Y-%m-%d %H:%M:%S"), "2023-10-05 11:14:16");
    // The fraction .5 is half a second, or 500000 microseconds.
    EXPECT_EQ(dt.get_microsecond(), 500000);
    // The server's text carries no zone, so it is read as UTC and not shifted by the local time
    // zone.
    EXPECT_EQ(dt.get_utc_offset(), 0);
    EXPECT_FALSE(r->get_datetime(7)) << "the zero date has no date-time";
    EXPECT_FALSE(r->get_date(7).valid());
    EXPECT_EQ(r->get_date(8).get_day(), 29);
    EXPECT_EQ(r->get_time(9).get_second(), 56);
    // A negative duration is not a time of day, so no time comes back.
    EXPECT_FALSE(r->get_time(10));
    EXPECT_TRUE(r->get_boolean(11));
    // The text '010' is not read as true although its number is not zero.
    EXPECT_FALSE(r->get_boolean(1));
    EXPECT_EQ(r->get_binary(12), (std::vector<std::uint8_t>{0x61, 0x00, 0xFF}));
    EXPECT_EQ(r->get_string(12).size(), 3u) << "never cut at a zero byte";
    // The view is built with its length because the bytes contain a zero.
    EXPECT_EQ(r->get_bytes(12), std::optional<std::string_view>(std::string_view("a\0\xFF", 3)));
    EXPECT_EQ(r->get_bytes(4), std::optional<std::string_view>("12345.6789"));
    EXPECT_EQ(r->get_bytes(13), std::nullopt) << "NULL has no bytes";
}

// --- a server that does not answer ------------------------------------------------------------

TEST(MariaDBProviderSilentServer, ConnectingFailsWithinTheBoundAndShutdownDoesNotWaitForIt) {
    using namespace std::chrono_literals;
    // Accepts the connection attempt but sends no greeting, so only the connect bound can end the
    // wait.
    Tavrin::TestSupport::SilentListener silent;
    ASSERT_TRUE(silent.listening());
    auto record = ServerSetting::create_with_provider("MariaDB");
    record->set_host("127.0.0.1");
    record->set_port(static_cast<std::uint16_t>(silent.port));
    record->set_username("nobody");

    const auto started = std::chrono::steady_clock::now();
    // Captured by reference, so both have to outlive the thread; the second shutdown_within below
    // is what waits for it.
    std::atomic<bool> failed{false};
    std::atomic<std::chrono::steady_clock::duration> took{};
    Tavrin::Threads::spawn("Silent connect", [record, started, &failed, &took] {
        auto provider = MariaDBProvider::create();
        try {
            provider->open(record, "");
        } catch (const Tavrin::Error&) {
            failed = true;
        }
        // Taken on success and on failure alike, so the bound below is checked against a real
        // duration.
        took = std::chrono::steady_clock::now() - started;
    });
    // The library waits for the greeting without looking at the token: shut-down leaves it.
    const auto left = Tavrin::Threads::shutdown_within(300ms);
    // A thread that is still running when the wait ends is returned by name, not stopped.
    EXPECT_EQ(left, std::vector<std::string>{"Silent connect"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);

    // Now waits long enough for the connect bound to end the thread. An empty list means that it
    // has finished and that failed and took can be read.
    EXPECT_TRUE(Tavrin::Threads::shutdown_within(30s).empty());
    EXPECT_TRUE(failed);
    const MariaDBProvider::Timeouts defaults;
    // The five seconds on top allow for a slow machine; the bound itself is the provider's
    // default.
    EXPECT_LT(took.load(), std::chrono::seconds(defaults.connect) + 5s);
}

TEST_F(MariaDBProviderTest, AStatementIsNotCutByTheBoundOfTheDriversOwnRoundTrips) {
    auto quick = MariaDBProvider::create();
    // Set before open, so that the connection is made with these bounds. The query below takes 3
    // seconds against a reply bound of 1.
    quick->set_timeouts({.connect = 10, .reply = 1, .write = 10});
    quick->open(setting, "");
    // A user's long query runs to its end; KILL QUERY is what stops one.
    EXPECT_EQ(scalar(*quick, "SELECT SLEEP(3)"), "0");
    // The connection was neither cut nor marked as lost by the long wait.
    EXPECT_TRUE(quick->get_is_opened());
    EXPECT_EQ(scalar(*quick, "SELECT 1"), "1");
}

} // namespace MariaDBProviderServerTest
