/*
 * Sends the SQL text built by MariaDBStatement to a real server and checks what it does there. For
 * each test the fixture creates two databases holding objects of the same hostile names, so a
 * statement that escapes badly or reaches into the wrong database becomes visible. A test asks s_
 * for a statement, run() executes it on c_, and the rows or the server's catalogue are then
 * compared. s_ has no connection, so tests that change the session's sql_mode must also tell s_
 * which escapes to use.
 */
#include "core/Supports/Database/MariaDB/MariaDBStatement.hpp"

#include "Providers/Contract/ValueObject.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerQuery.hpp"

#include <gtest/gtest.h>

namespace {

using Tavrin::Providers::Contract::DataType;
using Tavrin::Providers::Contract::DBObject;
using Tavrin::TestSupport::QueryResult;
using Tavrin::TestSupport::RawConnection;
using Tavrin::TestSupport::run_query;
using Tavrin::TestSupport::ServerParams;
using Tavrin::Verdane::Helpers::Sql::Escapes;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBStatement;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

// Names with every character that could break out of a quoted name or literal. The second database
// differs from the first only where the first has "_" and "%", so a LIKE filter on the first would
// also list the second.
const std::string table_p = "p'\\`_é";
// The doubled backslash is C++ escaping; the real name is t, a quote, one backslash, a backtick, a
// percent sign and é.
const std::string table_t = "t'\\`%é";
const std::string view_v = "v'\\`_é";
const std::string trigger_g = "g'\\`é";
const std::string function_f = "f'\\`é";
const std::string procedure_r = "r'\\`é";
const std::string event_e = "e'\\`é";
const std::string sequence_s = "s'\\`é";
const std::string index_ix = "ix'\\`é";
const std::string check_ck = "ck'\\`é";
const std::string unique_uq = "uq'\\`é";
const std::string foreign_fk = "fk'\\`é";

// GoogleTest builds a new fixture for each test, so each one starts with its own connection,
// databases, account and role, and may drop or rename them freely.
class MariaDBStatementOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        auto params = Tavrin::TestSupport::test_server();
        if (!params) {
            // In CI missing settings are a failure, so the tests cannot pass there by being
            // skipped. Both macros leave SetUp at once, with c_ still null.
            if (Tavrin::TestSupport::running_in_ci()) FAIL() << "TAVRIN_TEST_MARIADB_* is not set";
            GTEST_SKIP() << "no test server (run scripts/test)";
        }
        c_ = std::make_unique<RawConnection>(*params);
        ASSERT_TRUE(*c_);
        const std::string base = Tavrin::TestSupport::unique_schema_name("st");
        // Read as a LIKE pattern, this name also matches the second one: "_" stands for its "x"
        // and "%" for its final "b". A listing that filters with an unescaped LIKE would therefore
        // return the objects of both databases.
        db1_ = base + "_a'`é%";
        db2_ = base + "xa'`é%b";
        // The part after "@" is the host, so both halves of the account carry a quote. The role
        // below has no host part.
        user_ = Tavrin::TestSupport::unique_schema_name("su") + "'`\\é@lo'c%al";
        role_ = Tavrin::TestSupport::unique_schema_name("sr") + "'`\\é";
        for (const auto& db : {db1_, db2_}) {
            ASSERT_TRUE(exec("CREATE DATABASE " + Sql::quote_identifier(db) + " DEFAULT CHARACTER SET utf8mb4"));
            create_objects(db);
        }
        // Objects only the second database has: a filter that also matched it would list them.
        const auto only = [this](const std::string& name) { return Sql::quote_name(db2_, name); };
        // The foreign key refers to the parent table of the second database, so create_objects
        // must have run for it first. Each object created from here on has a name that the first
        // database lacks.
        exec("CREATE TABLE " + only("only2") + " (id INT PRIMARY KEY, pid INT, CONSTRAINT `only2ck` CHECK (id > 0), "
             "CONSTRAINT `only2uq` UNIQUE (pid), CONSTRAINT `only2fk` FOREIGN KEY (pid) REFERENCES " +
             only(table_p) + " (id))");
        exec("CREATE VIEW " + only("only2v") + " AS SELECT 1 AS one");
        exec("CREATE FUNCTION " + only("only2f") + "() RETURNS INT DETERMINISTIC RETURN 1");
        exec("CREATE PROCEDURE " + only("only2p") + "() SELECT 1");
        exec("CREATE TRIGGER " + only("only2g") + " BEFORE UPDATE ON " + only("only2") + " FOR EACH ROW SET @x = 1");
        exec("CREATE USER " + account_literal(user_) + " IDENTIFIED BY 'pw'");
        exec("CREATE ROLE " + Sql::quote_string(role_));
    }

    // GoogleTest also calls this after a skipped or failed SetUp, hence the test for a missing or
    // failed connection.
    void TearDown() override {
        if (!c_ || !*c_) return;
        // SetUp built the account and role literals before any change of mode. The mode is put
        // back so that the server reads the same text as the same names again.
        exec("SET SESSION sql_mode = DEFAULT");
        for (const auto& db : {db1_, db2_}) run_query(*c_, "DROP DATABASE IF EXISTS " + Sql::quote_identifier(db));
        run_query(*c_, "DROP USER IF EXISTS " + account_literal(user_));
        // The accounts test renames the user to this name. Dropping both names cleans up wherever
        // that test stopped.
        run_query(*c_, "DROP USER IF EXISTS " + account_literal(user_ + "2"));
        run_query(*c_, "DROP ROLE IF EXISTS " + Sql::quote_string(role_));
    }

    // Quotes user and host apart, as MariaDB expects: "bob@local" becomes 'bob'@'local', and "bob"
    // without a host becomes 'bob'@'%'.
    static std::string account_literal(const std::string& account) {
        auto name = Sql::split_account(account);
        return Sql::quote_string(name.user) + "@" + Sql::quote_string(name.has_host ? name.host : "%");
    }

    bool exec(const std::string& sql) { return c_->exec(sql); }

    // Builds the same set of objects in the given database. The parent table and its rows come
    // before the child table and its rows because of the foreign key, and the child table comes
    // before the view and the trigger that use it.
    void create_objects(const std::string& db) {
        const auto q = [&db](const std::string& name) { return Sql::quote_name(db, name); };
        exec("CREATE TABLE " + q(table_p) + " (id INT PRIMARY KEY)");
        // One table carries a constraint of each listed kind. The plain index is on w and not on
        // pid, so a later test can drop it without touching the index that the foreign key needs.
        exec("CREATE TABLE " + q(table_t) + " (id INT PRIMARY KEY, v VARCHAR(100), pid INT, w INT, CONSTRAINT " +
             Sql::quote_identifier(check_ck) + " CHECK (id >= 0), CONSTRAINT " + Sql::quote_identifier(unique_uq) +
             " UNIQUE (v), KEY " + Sql::quote_identifier(index_ix) + " (w), CONSTRAINT " +
             Sql::quote_identifier(foreign_fk) + " FOREIGN KEY (pid) REFERENCES " + q(table_p) + " (id))");
        exec("INSERT INTO " + q(table_p) + " VALUES (1), (2)");
        // Later tests rely on these rows: there are three, and only row 3 has a NULL pid.
        exec("INSERT INTO " + q(table_t) + " VALUES (1, 'one', 1, 1), (2, 'two', 2, 2), (3, 'three', NULL, 3)");
        exec("CREATE VIEW " + q(view_v) + " AS SELECT id FROM " + q(table_t));
        // The trigger assigns the column to itself, so it leaves inserted data as it is.
        exec("CREATE TRIGGER " + q(trigger_g) + " BEFORE INSERT ON " + q(table_t) + " FOR EACH ROW SET NEW.v = NEW.v");
        exec("CREATE FUNCTION " + q(function_f) + "(x INT) RETURNS INT DETERMINISTIC RETURN x + 1");
        exec("CREATE PROCEDURE " + q(procedure_r) + "(IN x INT) SELECT x * 2 AS doubled");
        // A start one day ahead keeps the event from running, and so from being removed, during
        // the test.
        exec("CREATE EVENT " + q(event_e) + " ON SCHEDULE AT CURRENT_TIMESTAMP + INTERVAL 1 DAY DO SELECT 1");
        exec("CREATE SEQUENCE " + q(sequence_s));
    }

    // Executes one built statement and reports an error with its SQL. The checks do not stop the
    // test and the result is returned even after a failure, so callers check sizes or use at()
    // before they read rows.
    QueryResult run(const std::string& sql) {
        EXPECT_FALSE(sql.empty());
        auto result = run_query(*c_, sql);
        EXPECT_TRUE(result.ok) << result.error << "\n  in: " << sql;
        return result;
    }

    // Counts with SQL written here and not with s_, so that the check does not depend on the code
    // under test.
    long long count(const std::string& db, const std::string& table) {
        return std::stoll(c_->scalar("SELECT COUNT(*) FROM " + Sql::quote_name(db, table)));
    }

    bool exists(const std::string& sql) { return !run(sql).rows.empty(); }

    std::unique_ptr<RawConnection> c_;
    // Built without a connection, so it cannot ask the server for its escape mode; set_escapes has
    // to tell it.
    MariaDBStatement s_{nullptr};
    std::string db1_, db2_, user_, role_;
};

using Names = std::set<std::string>;

TEST_F(MariaDBStatementOnServer, ListingsNameExactlyTheObjectsOfTheirDatabase) {
    struct Listing {
        const char* what;
        // Returns the SQL and stores in its argument the index of the result column that holds the
        // object names.
        std::function<std::string(int&)> make;
        std::vector<std::string> columns; // names of the leading result columns the readers use
        Names names;
    };
    // The name sets are compared for equality, so one object too many from the second database
    // fails as surely as a missing one. Indexes are named "table.index", and the foreign key
    // appears among them because the server keeps an index under its name.
    const std::vector<Listing> listings{
        {"tables", [&](int& c) { return s_.show_tables(db1_, db1_, c); }, {"table_name", "table_schema", "engine"},
         {table_p, table_t}},
        {"views", [&](int& c) { return s_.show_views(db1_, db1_, c); }, {"table_name"}, {view_v}},
        {"table spaces", [&](int& c) { return s_.show_table_spaces(db1_, c); }, {"name"}, {db1_}},
        {"schemas", [&](int& c) { return s_.show_table_schemas(db1_, c); }, {"name"}, {db1_}},
        {"checks", [&](int& c) { return s_.show_checks(db1_, db1_, c); }, {"CONSTRAINT_NAME"}, {check_ck}},
        {"foreigns", [&](int& c) { return s_.show_foreigns(db1_, db1_, c); }, {"CONSTRAINT_NAME"}, {foreign_fk}},
        {"uniques", [&](int& c) { return s_.show_uniques(db1_, db1_, c); }, {"CONSTRAINT_NAME"}, {unique_uq}},
        {"indexes", [&](int& c) { return s_.show_indexes(db1_, db1_, c); }, {},
         {table_p + ".PRIMARY", table_t + ".PRIMARY", table_t + "." + index_ix, table_t + "." + unique_uq,
          table_t + "." + foreign_fk}},
        {"triggers", [&](int& c) { return s_.show_triggers(db1_, db1_, c); }, {"TRIGGER_NAME"}, {trigger_g}},
        {"functions", [&](int& c) { return s_.show_functions(db1_, db1_, c); }, {"Db", "Name"}, {function_f}},
        {"procedures", [&](int& c) { return s_.show_procedures(db1_, db1_, c); }, {"Db", "Name"}, {procedure_r}},
    };
    // Backslash mode has to come first, because the other pass adds its mode to the session and
    // nothing in the loop removes it.
    for (auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        if (escapes == Escapes::no_backslash)
            exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
        // Builder and session must agree. With NO_BACKSLASH_ESCAPES a doubled backslash in a
        // literal stays two characters, so a name escaped the other way would no longer match.
        s_.set_escapes(escapes);
        for (const auto& l : listings) {
            SCOPED_TRACE(l.what);
            // Starting at -1 makes a builder that never sets the index fail the check below.
            int column = -1;
            const auto result = run(l.make(column));
            ASSERT_GE(column, 0);
            ASSERT_LT(static_cast<std::size_t>(column), result.columns.size());
            for (std::size_t i = 0; i < l.columns.size(); ++i) EXPECT_EQ(result.columns.at(i), l.columns[i]);
            EXPECT_EQ(result.column_set(column), l.names);
        }
    }
}

TEST_F(MariaDBStatementOnServer, SourcesStructureAndRelations) {
    const std::vector<std::pair<DBObject, std::string>> kinds{
        {DBObject::Event, event_e},     {DBObject::Function, function_f}, {DBObject::Procedure, procedure_r},
        {DBObject::Sequence, sequence_s}, {DBObject::Table, table_t},     {DBObject::Trigger, trigger_g},
        {DBObject::View, view_v},       {DBObject::User, user_},
    };
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(Tavrin::Providers::Contract::to_string(kind));
        // The index differs by kind: SHOW CREATE TABLE has its text in the second column, SHOW
        // CREATE FUNCTION in the third, after sql_mode.
        int column = -1;
        const auto result = run(s_.show_source(kind, db1_, db1_, name, column));
        ASSERT_EQ(result.rows.size(), 1u);
        // An index still at -1 turns into a huge unsigned number in the cast, so this one
        // comparison rejects both an unset and a too large column before the row is read.
        ASSERT_LT(static_cast<std::size_t>(column), result.rows[0].size());
        ASSERT_TRUE(result.rows[0][column]);
        // rfind with position 0 asks whether the text starts with CREATE.
        EXPECT_EQ(result.rows[0][column]->rfind("CREATE", 0), 0u) << *result.rows[0][column];
    }

    int column = -1;
    auto structure = run(s_.show_structure(db1_, db1_, table_t, column));
    EXPECT_EQ(structure.columns.at(0), "Field");
    // Columns come in the order in which the table declares them.
    EXPECT_EQ(structure.column(column), (std::vector<std::string>{"id", "v", "pid", "w"}));

    for (auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        if (escapes == Escapes::no_backslash)
            exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
        s_.set_escapes(escapes);
        auto relations = run(s_.show_relations(db1_, db1_, table_t));
        EXPECT_EQ(relations.columns, (std::vector<std::string>{"COLUMN_NAME", "CONSTRAINT_NAME",
                                                               "REFERENCED_COLUMN_NAME", "REFERENCED_TABLE_NAME"}));
        // The keys of this table only (primary, unique, foreign), not those of the same-named table.
        ASSERT_EQ(relations.rows.size(), 3u);
        // Stays empty if no row carries the foreign key's name, and the comparison after the loop
        // then fails. Indexes 1 and 3 are CONSTRAINT_NAME and REFERENCED_TABLE_NAME in the column
        // list checked above.
        std::optional<std::string> fk_row_table;
        for (const auto& row : relations.rows)
            if (row[1] == foreign_fk) fk_row_table = row[3];
        EXPECT_EQ(fk_row_table, table_p);
    }
}

TEST_F(MariaDBStatementOnServer, PagingAndCounting) {
    // "id > 1" leaves rows 2 and 3, the descending order puts 3 first, and skipping one row with a
    // page size of one leaves id 2.
    auto page = run(s_.show_content(db1_, db1_, table_t, "id, v", "id > 1", "id DESC", 1, 1));
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0][0], "2");
    // A page size of 0 means no limit, and blank condition and order texts are left out of the
    // statement: all three rows return.
    auto all = run(s_.show_content(db1_, db1_, table_t, "*", "", "", 0, 0));
    EXPECT_EQ(all.rows.size(), 3u);
    EXPECT_EQ(run(s_.show_effected(db1_, db1_, table_t, "")).column(0), std::vector<std::string>{"3"});
    EXPECT_EQ(run(s_.show_effected(db1_, db1_, table_t, "pid IS NULL")).column(0), std::vector<std::string>{"1"});

    // The arguments are passed as text with their parentheses. The function adds one, 41 giving
    // 42; the procedure below doubles, 21 giving 42.
    EXPECT_EQ(run(s_.call_function(db1_, db1_, function_f, "(41)")).column(0), std::vector<std::string>{"42"});
    auto called = run(s_.call_procedure(db1_, db1_, procedure_r, "(21)"));
    EXPECT_EQ(called.columns, std::vector<std::string>{"doubled"});
    EXPECT_EQ(called.column(0), std::vector<std::string>{"42"});

    const std::string select = "SELECT * FROM " + Sql::quote_name(db1_, table_t);
    auto explain = run(s_.build_explain(select, "JSON"));
    EXPECT_NE(explain.column(0).at(0).find("query_block"), std::string::npos);
    EXPECT_FALSE(run(s_.build_analyze(select, "")).rows.empty());
    run(s_.change_database(db1_));
    // Asks the session itself, which shows that the switch took effect and that the name survived
    // the quoting.
    EXPECT_EQ(c_->scalar("SELECT DATABASE()"), db1_);
}

TEST_F(MariaDBStatementOnServer, AccountsAndRights) {
    int column = -1;
    auto users = run(s_.show_users("", "", column));
    EXPECT_EQ(users.columns.at(0), "username");
    EXPECT_TRUE(users.column_set(column).count(user_)) << user_;
    // A role has no host, so if the user list included it, it would appear with a bare "@" at its
    // end.
    EXPECT_FALSE(users.column_set(column).count(role_ + "@"));
    auto roles = run(s_.show_roles("", "", column));
    EXPECT_TRUE(roles.column_set(column).count(role_));

    auto detail = run(s_.show_user_detail("", "", user_));
    // The whole column list is compared, so both a change of order and an added column fail here.
    EXPECT_EQ(detail.columns,
              (std::vector<std::string>{"Host", "User", "authentication_string", "plugin", "password_expired",
                                        "ssl_type", "ssl_cipher", "x509_issuer", "x509_subject", "max_questions",
                                        "max_updates", "max_connections", "max_user_connections",
                                        "max_statement_time", "password_last_changed", "password_lifetime",
                                        "account_locked"}));
    ASSERT_EQ(detail.rows.size(), 1u);
    // Splits the account again to check that each half was matched against its own column, quotes
    // and wildcard characters included.
    auto name = Sql::split_account(user_);
    EXPECT_EQ(detail.rows[0][0], name.host);
    EXPECT_EQ(detail.rows[0][1], name.user);
    auto role_detail = run(s_.show_role_detail("", "", role_));
    EXPECT_EQ(role_detail.columns, (std::vector<std::string>{"Host", "User"}));
    ASSERT_EQ(role_detail.rows.size(), 1u);
    EXPECT_EQ(role_detail.rows[0][1], role_);

    int context = -1;
    // Fills two indexes, one for the privilege names and one for their contexts.
    auto privileges = run(s_.show_privileges(column, context));
    EXPECT_EQ(privileges.columns.at(column), "Privilege");
    EXPECT_EQ(privileges.columns.at(context), "Context");
    EXPECT_TRUE(privileges.column_set(column).count("Select"));

    const std::string level = Sql::quote_identifier(db1_) + ".*";
    // The server returns one row for each grant, so the rows are joined and searched as one text.
    const auto grants_of = [&](const std::string& sql) {
        std::string all;
        for (const auto& g : run(sql).column(0)) all += g + "\n";
        return all;
    };
    // GRANT OPTION is passed like any other right but must end up in the WITH clause: the server
    // then shows GRANT SELECT, INSERT ON ... WITH GRANT OPTION.
    run(s_.grant_user_rights("", "", user_, level, "SELECT, INSERT, GRANT OPTION"));
    std::string grants = grants_of(s_.show_user_rights("", "", user_));
    EXPECT_NE(grants.find("GRANT SELECT, INSERT ON"), std::string::npos) << grants;
    EXPECT_NE(grants.find("WITH GRANT OPTION"), std::string::npos) << grants;
    run(s_.revoke_user_rights("", "", user_, level, "INSERT, GRANT OPTION"));
    grants = grants_of(s_.show_user_rights("", "", user_));
    // "SELECT ON" without a comma between shows that INSERT is gone while SELECT stayed.
    EXPECT_NE(grants.find("GRANT SELECT ON"), std::string::npos) << grants;
    EXPECT_EQ(grants.find("GRANT OPTION"), std::string::npos) << grants;

    run(s_.grant_role_rights("", "", role_, level, "SELECT, GRANT OPTION"));
    grants = grants_of(s_.show_role_rights("", "", role_));
    EXPECT_NE(grants.find("GRANT SELECT ON"), std::string::npos) << grants;
    EXPECT_NE(grants.find("WITH GRANT OPTION"), std::string::npos) << grants;
    run(s_.revoke_role_rights("", "", role_, level, "SELECT, GRANT OPTION"));
    grants = grants_of(s_.show_role_rights("", "", role_));
    // Both rights given on the database were revoked, so its name must not appear in the role's
    // grants at all.
    EXPECT_EQ(grants.find(Sql::quote_identifier(db1_)), std::string::npos) << grants;
    run(s_.flush_privileges());

    // The added "2" lands at the end of the host part, so this rename changes the host and keeps
    // the user name.
    run(s_.rename_object(DBObject::User, "", "", user_, user_ + "2"));
    EXPECT_FALSE(exists("SELECT 1 FROM mysql.user WHERE CONCAT(user, '@', host) = " + Sql::quote_string(user_)));
    run(s_.drop_object(DBObject::User, "", "", user_ + "2", ""));
    EXPECT_FALSE(exists("SELECT 1 FROM mysql.user WHERE CONCAT(user, '@', host) = " + Sql::quote_string(user_ + "2")));
    run(s_.drop_object(DBObject::Role, "", "", role_, ""));
    EXPECT_FALSE(exists("SELECT 1 FROM mysql.user WHERE user = " + Sql::quote_string(role_)));
}

TEST_F(MariaDBStatementOnServer, ObjectStatementsLeaveTheSameNamesInTheOtherDatabaseAlone) {
    // Counts catalogue rows for one name in one database and returns the number as text, which is
    // why it is compared with "0" and "1".
    const auto count_in = [&](const std::string& catalogue, const std::string& schema_column,
                              const std::string& name_column, const std::string& db, const std::string& name) {
        return run("SELECT COUNT(*) FROM information_schema." + catalogue + " WHERE " + schema_column + " = " +
                   Sql::quote_string(db) + " AND " + name_column + " = " + Sql::quote_string(name))
            .column(0)
            .at(0);
    };

    run(s_.empty_table(db1_, db1_, table_t));
    EXPECT_EQ(count(db1_, table_t), 0);
    EXPECT_EQ(count(db2_, table_t), 3);

    // For an index the fourth argument is the table and the last one the index.
    run(s_.drop_object(DBObject::Index, db1_, db1_, table_t, index_ix));
    EXPECT_EQ(count_in("STATISTICS", "TABLE_SCHEMA", "INDEX_NAME", db1_, index_ix), "0");
    // STATISTICS has one row for each indexed column; this index covers only w, so one row means
    // that the index is still there.
    EXPECT_EQ(count_in("STATISTICS", "TABLE_SCHEMA", "INDEX_NAME", db2_, index_ix), "1");

    // Says where the catalogue records each kind, so that one loop can check them all.
    struct Drop {
        DBObject kind;
        std::string name;
        std::string catalogue, schema_column, name_column;
    };
    const std::vector<Drop> drops{
        {DBObject::Trigger, trigger_g, "TRIGGERS", "TRIGGER_SCHEMA", "TRIGGER_NAME"},
        {DBObject::View, view_v, "VIEWS", "TABLE_SCHEMA", "TABLE_NAME"},
        {DBObject::Function, function_f, "ROUTINES", "ROUTINE_SCHEMA", "ROUTINE_NAME"},
        {DBObject::Procedure, procedure_r, "ROUTINES", "ROUTINE_SCHEMA", "ROUTINE_NAME"},
        {DBObject::Event, event_e, "EVENTS", "EVENT_SCHEMA", "EVENT_NAME"},
    };
    for (const auto& d : drops) {
        SCOPED_TRACE(d.name);
        run(s_.drop_object(d.kind, db1_, db1_, d.name, d.name));
        EXPECT_EQ(count_in(d.catalogue, d.schema_column, d.name_column, db1_, d.name), "0");
        // The twin in the second database must survive; a statement without the right schema could
        // have removed it.
        EXPECT_EQ(count_in(d.catalogue, d.schema_column, d.name_column, db2_, d.name), "1");
    }

    run(s_.rename_object(DBObject::Table, db1_, db1_, table_t, "renamed'\\`"));
    EXPECT_EQ(count_in("TABLES", "TABLE_SCHEMA", "TABLE_NAME", db1_, "renamed'\\`"), "1");
    EXPECT_EQ(count_in("TABLES", "TABLE_SCHEMA", "TABLE_NAME", db2_, table_t), "1");
    run(s_.drop_object(DBObject::Table, db1_, db1_, "renamed'\\`", ""));
    EXPECT_EQ(count_in("TABLES", "TABLE_SCHEMA", "TABLE_NAME", db1_, "renamed'\\`"), "0");
    EXPECT_EQ(count(db2_, table_t), 3);

    run(s_.drop_object(DBObject::Database, db1_, db1_, db1_, db1_));
    // Both names are asked for at once, so a count of 1 means that the first database is gone and
    // the second is left.
    EXPECT_EQ(run("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME IN (" +
                  Sql::quote_string(db1_) + ", " + Sql::quote_string(db2_) + ")")
                  .column(0)
                  .at(0),
              "1");
}

TEST_F(MariaDBStatementOnServer, RowStatementsWriteValuesThatReadBackUnchanged) {
    // Values that a wrong literal would cut short, alter or turn into SQL. The one with a NUL byte
    // needs its length of 8 spelled out, since a plain C string would end at the NUL.
    const std::vector<std::string> hostile{
        "O'Hara", "back\\slash", "ends\\", "quote\"d", "semi; DROP TABLE x; --", "line\nbreak\r\n", "tab\tz",
        std::string("nul\0byte", 8), "ctrl\x1Az", "% and _", "Ünïcödé ✓ 𝄞", "`tick`",
    };
    const std::string table = "rows'\\`";
    // DECIMAL(30,10) has room for 20 digits before the point and 10 after it, exactly what the
    // value inserted below needs. A detour through a double would lose digits.
    exec("CREATE TABLE " + Sql::quote_name(db1_, table) +
         " (id INT PRIMARY KEY, `t'x` TEXT, d DECIMAL(30,10), b VARBINARY(16), k INT NULL)");
    for (auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        SCOPED_TRACE(escapes == Escapes::backslash ? "backslash escapes" : "NO_BACKSLASH_ESCAPES");
        if (escapes == Escapes::no_backslash)
            exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
        s_.set_escapes(escapes);
        // Clears the rows of the first pass, so ids start at 1 again.
        exec("DELETE FROM " + Sql::quote_name(db1_, table));
        const std::vector<std::string> columns{"id", "t'x", "d", "b", "k"};
        int id = 0;
        for (const auto& text : hostile) {
            ++id;
            auto inserted = run(s_.build_sql_insert(db1_, table, columns,
                                    {s_.pack_value(DataType::Int32, std::to_string(id)),
                                     s_.pack_value(DataType::String, text),
                                     s_.pack_value(DataType::Money, "12345678901234567890.0123456789"),
                                     s_.pack_value(DataType::Binary, "0x00FF27"),
                                     s_.pack_value(DataType::Int32, std::nullopt)}));
            // Among the bytes 00 FF 27 are a NUL and a quote character, so the binary value tests
            // its own escaping.
            EXPECT_EQ(inserted.affected, 1u);
        }
        const std::string select = "SELECT `t'x`, d, HEX(b), k FROM " + Sql::quote_name(db1_, table) + " WHERE id = ";
        for (std::size_t i = 0; i < hostile.size(); ++i) {
            // Ids start at 1 and the vector at 0, so hostile[i] was stored with id i + 1.
            auto row = c_->row(select + std::to_string(i + 1));
            ASSERT_EQ(row.size(), 4u);
            EXPECT_EQ(row[0], hostile[i]);
            EXPECT_EQ(row[1], "12345678901234567890.0123456789");
            EXPECT_EQ(row[2], "00FF27");
            EXPECT_FALSE(row[3]);
        }

        // Rows identified by a text key and by a NULL key: exactly one row changes each time.
        auto updated = run(s_.build_sql_update(db1_, table, {"t'x"}, {s_.pack_value(DataType::String, "changed'\\")}, {"t'x", "k"},
                                {s_.pack_value(DataType::String, hostile[0]), s_.pack_value(DataType::Int32, {})}));
        // All rows have a NULL k, and only the text picks out the first. The condition has to test
        // for NULL specially, because "k = NULL" is never true and would change no row.
        EXPECT_EQ(updated.affected, 1u);
        EXPECT_EQ(c_->row(select + "1").at(0), "changed'\\");
        // Value 7 is the one with the NUL byte; it has to match in a condition as well as it did
        // in the insert.
        auto deleted = run(s_.build_sql_delete(db1_, table, {"t'x"}, {s_.pack_value(DataType::String, hostile[7])}));
        EXPECT_EQ(deleted.affected, 1u);
        // 12 values were inserted and one was deleted, which leaves 11.
        EXPECT_EQ(count(db1_, table), static_cast<long long>(hostile.size()) - 1);
        // A numeric cell whose text is not a number stays a value.
        run_query(*c_, s_.build_sql_delete(db1_, table, {"id"}, {s_.pack_value(DataType::Int32, "99 OR 1=1")}));
        // Put in unquoted, "99 OR 1=1" would be true for every row and empty the table. Whether
        // the server accepts the statement does not matter here, only that all 11 rows remain.
        EXPECT_EQ(count(db1_, table), static_cast<long long>(hostile.size()) - 1);
    }
}

TEST_F(MariaDBStatementOnServer, ResultRowsCopyThroughCellStatementsByteForByte) {
    using Tavrin::Providers::Contract::ValueObject;
    // Must list the columns in the order of the table below, because the cells of SELECT * are
    // paired with these types by position.
    const std::vector<std::pair<std::string, DataType>> columns{
        {"id", DataType::Int32},       {"t", DataType::String},    {"d", DataType::Money},
        {"dt", DataType::DateTime},    {"b", DataType::Binary},    {"g", DataType::Geometry},
        {"f", DataType::Double},       {"n", DataType::Int32},
    };
    const std::string shape =
        " (id INT, t TEXT, d DECIMAL(30,10), dt DATETIME(6), b VARBINARY(16), g GEOMETRY, f DOUBLE, n INT NULL)";
    const std::string src = Sql::quote_name(db1_, "src'`");
    const std::string dst_name = "dst'\\`";
    const std::string dst = Sql::quote_name(db1_, dst_name);
    exec("CREATE TABLE " + src + shape);
    exec("CREATE TABLE " + dst + shape);
    // Runs while backslash escapes are still active, as the first text needs. In the second row
    // the text '0x41' must not be read as hex, and the bytes 43 41 46 45 spell CAFE, which must
    // stay four bytes and not become two.
    exec("INSERT INTO " + src + " VALUES (1, 'O\\'Hara \\\\ \\0 ✓', 12345678901234567890.0123456789, "
         "'2026-12-13 08:30:05.123456', X'00FF27', POINT(1, 2), 0.1, NULL), (2, '0x41', -0.0000000001, "
         "'0000-00-00 00:00:00', X'43414645', NULL, 1e300, 5)");
    std::vector<std::string> names;
    for (const auto& column : columns) names.push_back(column.first);

    for (auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        SCOPED_TRACE(escapes == Escapes::backslash ? "backslash escapes" : "NO_BACKSLASH_ESCAPES");
        if (escapes == Escapes::no_backslash)
            exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
        s_.set_escapes(escapes);
        // Empties the copy so that the second pass does not add to the rows of the first.
        exec("DELETE FROM " + dst);
        // The tables have no key, so only ORDER BY makes the two results comparable row by row.
        const auto rows = run("SELECT * FROM " + src + " ORDER BY id").rows;
        ASSERT_EQ(rows.size(), 2u);
        for (const auto& row : rows) {
            MariaDBStatement::Cells cells;
            // A NULL cell is handed over as an absent value, so it stays distinct from a blank
            // text.
            for (std::size_t i = 0; i < columns.size(); ++i)
                cells.push_back(ValueObject::from_field(columns[i].second,
                                                        row[i] ? std::optional<std::string_view>(*row[i])
                                                               : std::nullopt));
            run(s_.build_sql_insert_cells(db1_, dst_name, names, cells));
        }
        // Whole rows are compared as the server prints them, which covers all eight types at once,
        // NULLs included.
        EXPECT_EQ(run("SELECT * FROM " + dst + " ORDER BY id").rows, rows);

        // The second row found by every one of its cells, NULL geometry included.
        const auto second = run("SELECT * FROM " + dst + " WHERE id = 2").rows.at(0);
        MariaDBStatement::Cells keys;
        // The DOUBLE column is left out because comparing a floating-point column with its printed
        // text for equality is not dependable. The loop for the names below skips the same column,
        // so that names and keys stay paired, seven of each.
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].second != DataType::Double)
                keys.push_back(ValueObject::from_field(columns[i].second, second[i] ? std::optional<std::string_view>(*second[i]) : std::nullopt));
        std::vector<std::string> key_names;
        for (const auto& column : columns)
            if (column.second != DataType::Double) key_names.push_back(column.first);
        // Exactly one row may go. NULL cells have to be matched by a NULL test, and the row with
        // id 1 must be the one that remains.
        EXPECT_EQ(run(s_.build_sql_delete_cells(db1_, dst_name, key_names, keys)).affected, 1u);
        EXPECT_EQ(count(db1_, dst_name), 1);
    }
}

} // namespace
