// The connection without a server: vocabulary, empty texts, close and transactions before any
// open, the formatter and the cache.
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/ICachable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Contracts/Database/SQLError.hpp"
#include "core/Supports/Database/Formatter.hpp"
#include "core/Supports/Database/MariaDB/MariaDBAdapter.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>

namespace {

using Tavrin::Verdane::AsyncResultPtr;
using Tavrin::Verdane::Contracts::Database::DBStatus;
using Tavrin::Verdane::Supports::Database::ConnectionImpl;
using Tavrin::Verdane::Supports::Database::Formatter;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Db = Tavrin::Verdane::Contracts::Database;
namespace Ex = Tavrin::Verdane::Exceptions;

TEST(ConnectionVocabulary, NicksAndRegisteredNames) {
    EXPECT_EQ(Db::to_string(DBStatus::Unknown), "unknown");
    EXPECT_EQ(Db::to_string(DBStatus::Failed), "failed");
    EXPECT_EQ(Db::db_status_from_string("opened"), DBStatus::Opened);
    EXPECT_STREQ(g_type_name(Db::db_status_get_type()), "TavrinVerdaneContractsDatabaseDBStatus");

    // Each pair is checked in both directions, so a nick that names the wrong code fails either
    // way.
    const std::pair<Ex::SQLError, const char*> codes[] = {
        {Ex::SQLError::APP_ERROR_START, "app-error-start"}, {Ex::SQLError::MYSQL_ERROR_START, "mysql-error-start"},
        {Ex::SQLError::UNKNOWN, "unknown"},                 {Ex::SQLError::NO_SQL, "no-sql"},
        {Ex::SQLError::MISSING_PARAMETER, "missing-parameter"},
    };
    for (const auto& [code, nick] : codes) {
        EXPECT_EQ(Ex::to_string(code), nick);
        EXPECT_EQ(Ex::sql_error_from_string(nick), code);
    }
    // The numbers themselves are fixed here: 30033 for this code and 30032 for NO_SQL, which is
    // looked up by number below.
    EXPECT_EQ(static_cast<int>(Ex::SQLError::MISSING_PARAMETER), 30033);
    // The reference keeps the class loaded while its values are read, and it has to be given back
    // after the last use of klass.
    GEnumClass* klass = static_cast<GEnumClass*>(g_type_class_ref(Ex::sql_error_get_type()));
    EXPECT_EQ(klass->n_values, 38u);
    EXPECT_STREQ(g_enum_get_value(klass, 30032)->value_name, "TAVRIN_VERDANE_EXCEPTIONS_SQL_ERROR_NO_SQL");
    g_type_class_unref(klass);
    EXPECT_STREQ(g_quark_to_string(Ex::sql_error_quark()), "tavrin-verdane-exceptions-sql-error-quark");
}

TEST(ConnectionBeforeOpen, StartsUnknownAndIgnoresCloseAndEmptyTexts) {
    auto conn = MariaDBConnection::create();
    EXPECT_EQ(conn->get_status(), DBStatus::Unknown);
    EXPECT_EQ(conn->get_version(), "");
    // The server is null until a connection is opened, while the provider is there from the start.
    EXPECT_EQ(conn->get_server(), nullptr);
    EXPECT_NE(conn->get_provider(), nullptr);

    int closed = 0;
    conn->signal_closed().connect([&](Db::IConnection&) { ++closed; });
    // Closing what was never opened sends no signal and leaves the status at Unknown instead of
    // moving it to Closed.
    conn->close();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(conn->get_status(), DBStatus::Unknown);

    // Empty texts are never sent: neutral results, no error.
    EXPECT_EQ(conn->execute_no_query(""), 0);
    EXPECT_EQ(conn->execute_as_model(""), nullptr);
    EXPECT_EQ(conn->execute_as_scalar(""), nullptr);
    EXPECT_EQ(conn->execute_reader(""), nullptr);
    // This call returns a variant, as a statement may give a model or something else. For an empty
    // text it holds the model alternative with a null pointer, so callers must test the pointer as
    // well as the alternative.
    auto r = conn->execute("");
    ASSERT_TRUE(std::holds_alternative<ConnectionImpl::TableModelPtr>(r));
    EXPECT_EQ(std::get<ConnectionImpl::TableModelPtr>(r), nullptr);
}

TEST(ConnectionBeforeOpen, ExecutingReportsTheMissingConnection) {
    auto conn = MariaDBConnection::create();
    try {
        // This text is not empty, so the call gets past the neutral results above and fails for
        // want of a connection.
        conn->execute_no_query("SELECT 1");
        // FAIL records the failure and returns from the test; it does not throw, so the handler
        // below cannot swallow it.
        FAIL() << "no error";
    } catch (const Tavrin::Error& e) {
        EXPECT_EQ(e.domain(), "MariaDB");
    }
}

TEST(ConnectionBeforeOpen, TransactionStepsRaiseInsteadOfPretending) {
    auto conn = MariaDBConnection::create();
    // Each step has to throw, because a caller that saw a quiet return would believe its changes
    // were grouped or saved.
    EXPECT_THROW(conn->transaction(), Tavrin::Error);
    EXPECT_THROW(conn->commit(), Tavrin::Error);
    EXPECT_THROW(conn->rollback(), Tavrin::Error);
}

TEST(ConnectionBeforeOpen, BackgroundCallWithoutTextCompletesWithAnError) {
    auto conn = MariaDBConnection::create();
    int completions = 0;
    // The call is counted before its finish function runs, so a finish that throws still counts.
    // The finish step is a parameter because the four finish functions differ.
    const auto expect_error = [&](const AsyncResultPtr& r, auto finish) {
        ++completions;
        try {
            finish(r);
            ADD_FAILURE() << "no error";
        } catch (const Tavrin::Error& e) {
            // The domain is "default" here, not "MariaDB" as for the blocking call without a
            // connection. An empty text is also an error in the background, where the blocking
            // calls return a neutral result.
            EXPECT_EQ(e.domain(), "default");
        }
    };
    // The callbacks hold conn, the counter and expect_error by reference, so they must have run
    // before this test's frame ends. The error comes out of the finish call, not out of the call
    // that starts the work.
    conn->execute_no_query_async("", [&](const AsyncResultPtr& r) {
        expect_error(r, [&](auto& x) { conn->execute_no_query_finish(x); });
    });
    conn->execute_as_model_async("", [&](const AsyncResultPtr& r) {
        expect_error(r, [&](auto& x) { conn->execute_as_model_finish(x); });
    });
    conn->execute_as_scalar_async("", [&](const AsyncResultPtr& r) {
        expect_error(r, [&](auto& x) { conn->execute_as_scalar_finish(x); });
    });
    conn->execute_async("", [&](const AsyncResultPtr& r) {
        expect_error(r, [&](auto& x) { conn->execute_finish(x); });
    });
    // Waits for the four callbacks together, whatever order they come in, and fails if one is
    // missing.
    EXPECT_TRUE(Tavrin::TestSupport::run_main_loop_until([&] { return completions == 4; }));
}

TEST(ConnectionDialect, ObjectsAreMadeOnceAndKept) {
    auto conn = MariaDBConnection::create();
    auto statement = conn->statement();
    ASSERT_NE(statement, nullptr);
    // Equal pointers show that the second call made no new object; the same is checked for the
    // other helpers below.
    EXPECT_EQ(conn->statement(), statement);
    ASSERT_NE(conn->inspector(), nullptr);
    EXPECT_EQ(conn->inspector(), conn->inspector());
    ASSERT_NE(conn->builder(), nullptr);
    EXPECT_EQ(conn->builder(), conn->builder());
    ASSERT_NE(conn->explorer(), nullptr);
    EXPECT_EQ(conn->explorer(), conn->explorer());
    // Before any version probe the reader is the current one.
    auto adapter = conn->adapter();
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(conn->adapter(), adapter);
    // A dynamic_cast gives null when the object is not of that type, so this rules out the reader
    // for older servers and the next check confirms the current one.
    EXPECT_EQ(dynamic_cast<Tavrin::Verdane::Supports::Database::MariaDB::MariaDBAdapterBelowV105*>(adapter.get()),
              nullptr);
    EXPECT_NE(dynamic_cast<Tavrin::Verdane::Supports::Database::MariaDB::MariaDBAdapter*>(adapter.get()), nullptr);
    auto cache = conn->cache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(conn->cache(), cache);

    // The connection hands out an interface, and the options can be read only through the concrete
    // class, hence the cast and the null check.
    auto formatter = std::dynamic_pointer_cast<Formatter>(conn->formatter());
    ASSERT_NE(formatter, nullptr);
    EXPECT_EQ(formatter->options().at("LINE_START"),
              "SELECT,FROM,WHERE,SET,ORDER BY,GROUP BY,LIMIT,DROP,VALUES,UPDATE,HAVING,ADD,AFTER,ALTER TABLE,"
              "DELETE FROM,UNION ALL,UNION,EXCEPT,INTERSECT");
    EXPECT_EQ(formatter->options().at("LINE_BREAK"),
              "LEFT OUTER JOIN,RIGHT OUTER JOIN,LEFT JOIN,RIGHT JOIN,OUTER JOIN,INNER JOIN,JOIN,XOR,OR,AND");
    // Later calls hand out the same formatter and leave its options alone.
    formatter->option("LINE_START", "SELECT");
    // If a later call filled in the default options again, LINE_START would be back to its long
    // list instead of "SELECT".
    EXPECT_EQ(conn->formatter(), formatter);
    EXPECT_EQ(formatter->options().at("LINE_START"), "SELECT");
}

TEST(ConnectionDialect, StatusChangesAreNotifiedOnce) {
    auto conn = MariaDBConnection::create();
    std::vector<std::string> notified;
    conn->signal_notify().connect([&](const std::string& name) { notified.push_back(name); });
    conn->set_status(DBStatus::Failed);
    conn->set_status(DBStatus::Failed);
    // The property takes the status as its number, and 2 is Opened. Of the three changes the
    // second repeats Failed and is silent, so two notifications remain: Unknown to Failed, then
    // Failed to Opened.
    conn->set_property("status", std::int64_t(2));
    EXPECT_EQ(conn->get_status(), DBStatus::Opened);
    EXPECT_EQ(notified, (std::vector<std::string>{"status", "status"}));
}

TEST(ConnectionVersion, ChoosesTheReaderByVersionNumber) {
    using Kind = MariaDBConnection::AdapterKind;
    // Parts compare as numbers: "10.10.2" is current because 10 is above 5, though as text "10.10"
    // sorts before "10.5". Major and minor are enough, and a suffix does not matter. A bare "10",
    // an empty text or one without numbers falls back to the older reader.
    const std::pair<const char*, Kind> cases[] = {
        {"10.5.0", Kind::Current},          {"10.5", Kind::Current},
        {"10.5.23-MariaDB", Kind::Current}, {"10.6.12-MariaDB", Kind::Current},
        {"10.10.2-MariaDB", Kind::Current}, {"10.11.6-MariaDB-0+deb12u1", Kind::Current},
        {"11.2.2-MariaDB", Kind::Current},  {"10.4.31-MariaDB", Kind::BelowV105},
        {"10.3.39-MariaDB", Kind::BelowV105}, {"8.0.35", Kind::BelowV105},
        {"5.7.44-log", Kind::BelowV105},    {"10", Kind::BelowV105},
        {"", Kind::BelowV105},              {"MariaDB", Kind::BelowV105},
    };
    for (const auto& [version, kind] : cases) EXPECT_EQ(MariaDBConnection::adapter_kind_for(version), kind) << version;
}

} // namespace
