/*
 * Compares the SQL text that MariaDBStatement builds with golden texts, character by character, so
 * no server takes part. Most tests pass a table of Golden rows to check(), which builds one
 * statement, runs each row's lambda on it and compares both the returned text and the column index
 * written through the reference. Where rows differ only in object kind and names, a small factory
 * lambda makes the callables. The user detail and the connection string are checked on a statement
 * of their own, because they do not fit that table.
 */
#include "core/Supports/Database/MariaDB/MariaDBStatement.hpp"

#include "Providers/Contract/ServerSetting.hpp"

#include <gtest/gtest.h>

#include <functional>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace MariaDBStatementTest {

namespace {

using Tavrin::Providers::Contract::DBObject;
using Tavrin::Providers::Contract::ServerSetting;
using Tavrin::Verdane::Helpers::Sql::Escapes;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBStatement;

// One golden text: what the operation gives and the result column it reports (-1: none).
struct Golden {
    const char* what;
    // The statement arrives as const, so a row can call only const methods. The int is the
    // out-parameter for the result column; a lambda that ignores it leaves it as check() set it.
    std::function<std::string(const MariaDBStatement&, int&)> make;
    // Compared as a whole, so doubled blanks, a trailing blank and a missing semicolon all count.
    std::string text;
    // Zero-based. The default equals the value check() starts from, so a row that omits it expects
    // the column to stay untouched.
    int column = -1;
};

// Runs all rows on one statement under one escape mode; rows that need another mode go in a
// separate call. EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the
// label tells which row failed.
void check(const std::vector<Golden>& cases, Escapes escapes = Escapes::backslash) {
    MariaDBStatement s(nullptr);
    // Must come before the rows run, as the mode decides how literals are written: a'b\c becomes
    // a\'b\\c with backslash escapes and a''b\c without.
    s.set_escapes(escapes);
    for (const auto& c : cases) {
        // Declared inside the loop so that an index written by one row cannot satisfy the next.
        int column = -1;
        // This call also fills column, so it has to precede the comparison below, which would
        // otherwise see only -1.
        EXPECT_EQ(c.make(s, column), c.text) << c.what;
        EXPECT_EQ(column, c.column) << c.what;
    }
}

// Most rows pass the same word as database and schema, so they do not show which one filters. The
// trigger row passes two different ones: the first lands in the condition and "x" does not appear.
// The index is 1 for functions and procedures, whose status listing puts the database before the
// name. Excludes give an empty text yet still set the column to 0.
TEST(MariaDBStatement, CatalogueListings) {
    check({
        {"databases", [](auto& s, int& c) { return s.show_databases(c); }, "SHOW DATABASES;", 0},
        {"tables", [](auto& s, int& c) { return s.show_tables("shop", "shop", c); },
         "SELECT table_name, table_schema, engine FROM information_schema.tables WHERE table_schema = 'shop' AND "
         "table_type LIKE '%TABLE%' ORDER BY table_name;",
         0},
        {"views", [](auto& s, int& c) { return s.show_views("shop", "shop", c); },
         "SELECT table_name, table_schema, engine FROM information_schema.tables WHERE table_schema = 'shop' AND "
         "table_type LIKE '%VIEW%' ORDER BY table_name;",
         0},
        {"table spaces", [](auto& s, int& c) { return s.show_table_spaces("shop", c); }, "SELECT 'shop' as name;", 0},
        {"schemas", [](auto& s, int& c) { return s.show_table_schemas("shop", c); }, "SELECT 'shop' as name;", 0},
        {"checks", [](auto& s, int& c) { return s.show_checks("shop", "shop", c); },
         "select CONSTRAINT_NAME from INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = 'shop' AND "
         "CONSTRAINT_TYPE = 'CHECK';",
         0},
        {"foreigns", [](auto& s, int& c) { return s.show_foreigns("shop", "shop", c); },
         "select CONSTRAINT_NAME from INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = 'shop' AND "
         "CONSTRAINT_TYPE = 'FOREIGN KEY';",
         0},
        {"indexes", [](auto& s, int& c) { return s.show_indexes("shop", "shop", c); },
         "SELECT DISTINCT CONCAT(TABLE_NAME, '.', INDEX_NAME) FROM INFORMATION_SCHEMA.STATISTICS  WHERE "
         "table_schema = 'shop';",
         0},
        {"functions end without a semicolon", [](auto& s, int& c) { return s.show_functions("shop", "shop", c); },
         "SHOW FUNCTION STATUS WHERE Db = 'shop'", 1},
        {"procedures", [](auto& s, int& c) { return s.show_procedures("shop", "shop", c); },
         "SHOW PROCEDURE STATUS WHERE Db = 'shop'", 1},
        {"excludes are not MariaDB", [](auto& s, int& c) { return s.show_excludes("shop", "shop", c); }, "", 0},
        {"privileges", [](auto& s, int& c) {
             // show_privileges reports two columns but Golden holds one. The second is checked
             // here, and a wrong value swaps the text for one that cannot match, so the row fails
             // through the normal comparison.
             int context = -1;
             auto text = s.show_privileges(c, context);
             return context == 1 ? text : "wrong context column";
         },
         "SHOW PRIVILEGES;", 0},
        // Quotes and backslashes in a name cannot leave the literal; "_" and "%" are compared exactly.
        {"escaped filter", [](auto& s, int& c) { return s.show_triggers("a'b\\c_%", "x", c); },
         "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = 'a\\'b\\\\c_%';", 0},
    });
    // Without backslash escapes a backslash is an ordinary character in a literal, so it stays
    // single and only the quote is doubled. Doubling the backslash here would name a different
    // schema.
    check({{"escaped filter without backslash escapes",
            [](auto& s, int& c) { return s.show_table_schemas("a'b\\c", c); }, "SELECT 'a''b\\c' as name;", 0}},
          Escapes::no_backslash);
}

// The expected index points at the column holding the CREATE text, which differs by kind: SHOW
// CREATE EVENT puts the SQL mode and time zone before it, hence 3, while a table has only its name
// before it, hence 1. An unsupported kind gives an empty text but still reports 1, so the text,
// not the column, tells that nothing can be run.
TEST(MariaDBStatement, ObjectSourceAndStructure) {
    // Captures by value because the returned lambda is run later, inside check(). The distinct "d"
    // and "s" let the expected text show that the schema qualifies the name.
    const auto source = [](DBObject kind, const char* name) {
        return [kind, name](const MariaDBStatement& s, int& c) { return s.show_source(kind, "d", "s", name, c); };
    };
    // Names in backticks get an inner backtick doubled, so t`x becomes `t``x`. A user is instead
    // split into name and host, each a quoted literal.
    check({
        {"event", source(DBObject::Event, "e"), "SHOW CREATE EVENT `s`.`e`;", 3},
        {"function", source(DBObject::Function, "f"), "SHOW CREATE FUNCTION `s`.`f`;", 2},
        {"procedure", source(DBObject::Procedure, "p"), "SHOW CREATE PROCEDURE   `s`.`p`;", 2},
        {"sequence", source(DBObject::Sequence, "q"), "SHOW CREATE SEQUENCE `s`.`q`;", 1},
        {"table", source(DBObject::Table, "t`x"), "SHOW CREATE TABLE `s`.`t``x`;", 1},
        {"trigger", source(DBObject::Trigger, "g"), "SHOW CREATE TRIGGER `s`.`g`;", 2},
        {"view", source(DBObject::View, "v"), "SHOW CREATE VIEW `s`.`v`;", 1},
        {"user", source(DBObject::User, "bob@localhost"), "SHOW CREATE USER 'bob'@'localhost';", 0},
        {"unsupported kind", source(DBObject::Check, "c"), "", 1},
        {"structure", [](auto& s, int& c) { return s.show_structure("d", "s", "t", c); },
         "SHOW FULL COLUMNS FROM `s`.`t`;", 0},
        {"structure without schema uses the database",
         [](auto& s, int& c) { return s.show_structure("d", "", "t", c); }, "SHOW FULL COLUMNS FROM `d`.`t`;", 0},
        {"relations", [](auto& s, int&) { return s.show_relations("d", "s", "o'k"); },
         "SELECT COLUMN_NAME, CONSTRAINT_NAME, REFERENCED_COLUMN_NAME, REFERENCED_TABLE_NAME FROM "
         "information_schema.KEY_COLUMN_USAGE WHERE TABLE_NAME = 'o\\'k' AND TABLE_SCHEMA = 's';"},
    });
}

// The last two arguments of show_content are offset, then limit: 2000 and 1000 ask for the third
// page of 1000 rows. A limit of 0 or -1 drops the whole LIMIT part, offset included, and the text
// then ends in a blank with no semicolon. Column list, condition and order are pasted in as given,
// unlike the quoted names.
TEST(MariaDBStatement, PagingCountingAndEmptying) {
    check({
        {"page without clauses ends with a blank",
         [](auto& s, int&) { return s.show_content("d", "s", "t", "*", "", "", 0, 0); }, "SELECT * FROM `s`.`t` "},
        {"page with every clause",
         [](auto& s, int&) { return s.show_content("d", "s", "t", "*", "a=1", "b DESC", 2000, 1000); },
         "SELECT * FROM `s`.`t` WHERE a=1 ORDER BY b DESC LIMIT 1000 OFFSET 2000;"},
        {"page with order only", [](auto& s, int&) { return s.show_content("d", "s", "t", "a, b", "", "a", 0, 50); },
         "SELECT a, b FROM `s`.`t` ORDER BY a LIMIT 50 OFFSET 0;"},
        {"negative limit", [](auto& s, int&) { return s.show_content("d", "s", "t", "*", "a=1", "", 10, -1); },
         "SELECT * FROM `s`.`t` WHERE a=1 "},
        {"count", [](auto& s, int&) { return s.show_effected("d", "s", "t", ""); }, "SELECT count(*) FROM `s`.`t`;"},
        {"count where", [](auto& s, int&) { return s.show_effected("d", "s", "t", "a=1"); },
         "SELECT count(*) FROM `s`.`t` WHERE a=1;"},
        {"truncate", [](auto& s, int&) { return s.empty_table("d", "s", "t"); }, "TRUNCATE TABLE `s`.`t`;"},
    });
}

TEST(MariaDBStatement, AccountsAndRights) {
    // In a grant, GRANT OPTION moves to the end as WITH GRANT OPTION and USAGE takes its place,
    // which keeps the comma-separated list well formed. A revoke leaves the list as given.
    check({
        {"users", [](auto& s, int& c) { return s.show_users("", "", c); },
         "SELECT CONCAT(`user`, '@', `host`) username FROM `mysql`.`user` WHERE BINARY is_role IN ('N', 'n') ORDER "
         "BY username ASC;",
         0},
        {"roles", [](auto& s, int& c) { return s.show_roles("", "", c); },
         "SELECT User FROM `mysql`.`user` WHERE BINARY is_role IN ('Y', 'y') ORDER BY User ASC;", 0},
        {"rights of a bare user", [](auto& s, int&) { return s.show_user_rights("", "", "bob"); },
         "SHOW GRANTS FOR 'bob'@'%';"},
        {"rights of user@host", [](auto& s, int&) { return s.show_user_rights("", "", "bob@localhost"); },
         "SHOW GRANTS FOR 'bob'@'localhost';"},
        // User names may hold "@"; host names never do.
        {"user name with @", [](auto& s, int&) { return s.show_user_rights("", "", "a@b@10.0.0.1"); },
         "SHOW GRANTS FOR 'a@b'@'10.0.0.1';"},
        {"empty host", [](auto& s, int&) { return s.show_user_rights("", "", "bob@"); }, "SHOW GRANTS FOR 'bob'@'';"},
        {"role rights drop the host", [](auto& s, int&) { return s.show_role_rights("", "", "editor@%"); },
         "SHOW GRANTS FOR 'editor';"},
        {"role detail", [](auto& s, int&) { return s.show_role_detail("", "", "ed'itor"); },
         "SELECT `Host`, `User` FROM mysql.global_priv WHERE JSON_VALUE(Priv, '$.is_role') = true AND "
         "USER='ed\\'itor';"},
        {"grant", [](auto& s, int&) { return s.grant_user_rights("", "", "bob", "`shop`.*", "SELECT, INSERT"); },
         "GRANT SELECT, INSERT ON `shop`.* TO 'bob'@'%';"},
        {"grant option", [](auto& s, int&) { return s.grant_user_rights("", "", "bob", "`shop`.*", "SELECT, GRANT OPTION"); },
         "GRANT SELECT, USAGE ON `shop`.* TO 'bob'@'%' WITH GRANT OPTION;"},
        {"grant option is matched in exact case",
         [](auto& s, int&) { return s.grant_user_rights("", "", "bob", "*.*", "grant option"); },
         "GRANT grant option ON *.* TO 'bob'@'%';"},
        {"revoke keeps grant option",
         [](auto& s, int&) { return s.revoke_user_rights("", "", "bob@h", "*.*", "SELECT, GRANT OPTION"); },
         "REVOKE SELECT, GRANT OPTION ON *.* FROM 'bob'@'h';"},
        {"grant to role", [](auto& s, int&) { return s.grant_role_rights("", "", "editor", "`shop`.*", "SELECT"); },
         "GRANT SELECT ON `shop`.* TO 'editor';"},
        {"revoke from role", [](auto& s, int&) { return s.revoke_role_rights("", "", "editor", "`shop`.*", "SELECT"); },
         "REVOKE SELECT ON `shop`.* FROM 'editor';"},
        {"flush", [](auto& s, int&) { return s.flush_privileges(); }, "FLUSH PRIVILEGES;"},
    });
    // Only two fragments of this longer text are pinned, which the full comparison in check()
    // cannot express.
    MariaDBStatement s(nullptr);
    const std::string detail = s.show_user_detail("", "", "bob@localhost");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the result is 0 or npos.
    EXPECT_EQ(detail.rfind("SELECT mu.Host, mu.User, authentication_string, plugin,", 0), 0u) << detail;
    EXPECT_NE(detail.find("AND mu.HOST = 'localhost' AND mu.USER ='bob';"), std::string::npos) << detail;
}

// Views are renamed with RENAME TABLE too, and Database and Schema drop alike. Kinds with no
// statement give an empty text. Accounts are split and escaped like elsewhere: v@'x becomes
// 'v'@'\'x'.
TEST(MariaDBStatement, RenameAndDrop) {
    // The argument order matters for an index: name is the table and target the index. Role and
    // user rows leave target empty, so their text comes from name alone.
    const auto drop = [](DBObject kind, const char* name, const char* target) {
        return [=](const MariaDBStatement& s, int&) { return s.drop_object(kind, "d", "s", name, target); };
    };
    check({
        {"rename table", [](auto& s, int&) { return s.rename_object(DBObject::Table, "d", "s", "a", "b"); },
         "RENAME TABLE `s`.`a` TO `s`.`b`;"},
        {"rename view", [](auto& s, int&) { return s.rename_object(DBObject::View, "d", "s", "a`", "b"); },
         "RENAME TABLE `s`.`a``` TO `s`.`b`;"},
        {"rename user", [](auto& s, int&) { return s.rename_object(DBObject::User, "d", "s", "u@h", "v@'x"); },
         "RENAME USER 'u'@'h' TO 'v'@'\\'x';"},
        {"rename function is not offered",
         [](auto& s, int&) { return s.rename_object(DBObject::Function, "d", "s", "a", "b"); }, ""},
        {"drop database", drop(DBObject::Database, "shop`", "shop`"), "DROP DATABASE IF EXISTS `shop```;"},
        {"drop schema", drop(DBObject::Schema, "shop", "shop"), "DROP DATABASE IF EXISTS `shop`;"},
        {"drop event", drop(DBObject::Event, "e", "e"), "DROP EVENT IF EXISTS `s`.`e`;"},
        {"drop function", drop(DBObject::Function, "f", "f"), "DROP FUNCTION IF EXISTS `s`.`f`;"},
        {"drop index names its table", drop(DBObject::Index, "t", "ix"), "DROP INDEX `ix` ON `s`.`t`;"},
        {"drop procedure", drop(DBObject::Procedure, "p", "p"), "DROP PROCEDURE IF EXISTS `s`.`p`;"},
        {"drop role", drop(DBObject::Role, "editor", ""), "DROP ROLE IF EXISTS 'editor';"},
        {"drop table", drop(DBObject::Table, "t", "t"), "DROP TABLE IF EXISTS `s`.`t`;"},
        {"drop trigger", drop(DBObject::Trigger, "g", "g"), "DROP TRIGGER IF EXISTS `s`.`g`;"},
        {"drop user", drop(DBObject::User, "bob@localhost", ""), "DROP USER IF EXISTS 'bob'@'localhost';"},
        {"drop bare user", drop(DBObject::User, "bob", ""), "DROP USER IF EXISTS 'bob'@'%';"},
        {"drop view", drop(DBObject::View, "v", "v"), "DROP VIEW IF EXISTS `s`.`v`;"},
        {"drop check is not offered", drop(DBObject::Check, "c", "c"), ""},
    });
}

// Call arguments bring their own parentheses, so a call without arguments passes "()". A format of
// more than one word yields no statement at all instead of being pasted into the text.
// quote_identifier takes the name first and the schema second, and the name given to transaction
// does not appear in its result.
TEST(MariaDBStatement, OtherStatements) {
    check({
        {"use", [](auto& s, int&) { return s.change_database("sh`op"); }, "use `sh``op`;"},
        {"call function", [](auto& s, int&) { return s.call_function("d", "s", "f", "(1, 'a')"); },
         "SELECT `s`.`f`(1, 'a');"},
        {"call procedure", [](auto& s, int&) { return s.call_procedure("d", "s", "p", "()"); }, "CALL `s`.`p`();"},
        {"explain", [](auto& s, int&) { return s.build_explain("SELECT 1", ""); }, "EXPLAIN SELECT 1;"},
        {"explain json", [](auto& s, int&) { return s.build_explain("SELECT 1", "JSON"); },
         "EXPLAIN FORMAT=JSON SELECT 1;"},
        {"analyze json", [](auto& s, int&) { return s.build_analyze("SELECT 1", "JSON"); },
         "ANALYZE FORMAT=JSON SELECT 1;"},
        {"a format that is not a word", [](auto& s, int&) { return s.build_explain("SELECT 1", "JSON SELECT 2;"); },
         ""},
        {"quote identifier", [](auto& s, int&) { return s.quote_identifier("t", "s"); }, "`s`.`t`"},
        {"row statements use backticks",
         [](auto& s, int&) { return s.build_sql_insert("s", "t", {"a"}, {s.pack_value(Tavrin::Providers::Contract::DataType::String, "x")}); },
         "INSERT INTO `s`.`t`(`a`) VALUES('x');"},
        {"transaction", [](auto& s, int&) { return s.transaction("x"); }, "START TRANSACTION;"},
    });
}

TEST(MariaDBStatement, ConnectionString) {
    auto server = ServerSetting::create();
    server->set_driver("MariaDB");
    server->set_host("127.0.0.1");
    server->set_initial("shop");
    server->set_port(3307);
    server->set_username("bob");
    server->set_password("secret");
    // The settings come in as an argument of build_connection_string, so the null given to the
    // constructor does not matter here.
    MariaDBStatement s(nullptr);
    // Until SSL is switched on, the text carries no SSL part. The password shows only as
    // asterisks, so this text cannot serve to log in as it stands.
    EXPECT_EQ(s.build_connection_string(server), "DRIVER={MariaDB};SERVER=127.0.0.1;DATABASE=shop;PORT=3307;USER=bob;"
                                                 "PASSWORD=******;CHARSET=utf8mb4;INTERACTIVE=1;");
    // The same settings object is changed in place and the statement is kept, so the next call has
    // to read the settings afresh. The SSL parts go between CHARSET and INTERACTIVE.
    server->set_ssl_using(true);
    server->set_ssl_ca_file("/ca.pem");
    server->set_ssl_cert_file("/cert.pem");
    server->set_ssl_key_file("/key.pem");
    // Despite its name, this setting comes out as SSLCIPHER, so it holds a cipher name here.
    server->set_ssl_password("TLS_AES_256_GCM_SHA384");
    EXPECT_EQ(s.build_connection_string(server),
              "DRIVER={MariaDB};SERVER=127.0.0.1;DATABASE=shop;PORT=3307;USER=bob;PASSWORD=******;CHARSET=utf8mb4;"
              "SSLCA=/ca.pem;SSLCERT=/cert.pem;SSLKEY=/key.pem;SSLCIPHER=TLS_AES_256_GCM_SHA384;SSLVERIFY=1;"
              "INTERACTIVE=1;");
    // Null settings give an empty string rather than a partial one.
    EXPECT_EQ(s.build_connection_string(nullptr), "");
    // The factory answers null with null, whereas the constructor accepts it; that is why these
    // tests construct their statements directly.
    EXPECT_EQ(MariaDBStatement::create(nullptr), nullptr);
}

} // namespace

} // namespace MariaDBStatementTest
