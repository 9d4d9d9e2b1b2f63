/*
 * Runs the DDL, patches and caller scripts of the builder on a live MariaDB server and checks
 * their effect. Metadata made by small helpers goes into the builder for side B, while
 * hand-written SQL makes the same change on side A. The fixture runs both scripts over one
 * connection, reads both sides back through the same probe queries and compares the texts after
 * swapping each side's names for fixed words. Objects stay in place until TearDown, so later rows
 * of a table may build on earlier ones and the order of the rows matters.
 */
#include "core/Supports/Database/MariaDB/MariaDBBuilder.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Support/MariaDB/MariaDBProvider.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaAccount.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>

#include <functional>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace MariaDBBuilderServerTest {

// Every fixture object exists twice: once created by hand-written SQL in database A, once created
// by the builder's DDL in database B. The server's own view of both (SHOW CREATE, the catalogue)
// must be the same once the database and account names are made alike.
//
// `fill` gives the metadata that reading the object back from the server yields. Once the
// metadata adapter exists it replaces `fill`: fill from A, build, run in B, fill from B, and the
// two metadata objects must serialise to the same JSON text.

namespace {

using namespace Tavrin::Verdane::MetaModel;
using Tavrin::Providers::Contract::DataType;
using Tavrin::Providers::Contract::DataVersion;
using Tavrin::Providers::Support::MariaDBProvider;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBBuilder;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

// One side of the comparison.
struct Side {
    // SetUp draws a fresh name for each side. The metadata objects take it both as database and as
    // schema, and view_of turns it into "DB" before texts are compared.
    std::string db;      // database of the side's objects
    // Users, roles and the extra database live outside the side's database, so they need a prefix
    // of their own to keep A and B apart on one server.
    std::string account; // prefix of the side's user and role names
    // It is the same on both sides, so view_of does not have to replace it. Hand-written
    // statements give no DEFINER clause, and the server then fills in this account.
    std::string definer; // the current account, user@host
    // The hand-written CREATE USER gives the password in clear while the metadata carries this
    // hash. Both must end up as the same stored credential.
    std::string hash;    // the stored hash of the password 'se''cret'
};

// Replaces every occurrence, left to right. `from` must not be empty, since an empty text is found
// at every position and the loop would never end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again: "a" to "aa" in "ba" gives "baa" and stops.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// {db} the quoted database, {dbs} it as a literal, {acc} the account prefix.
std::string expand(const std::string& text, const Side& side) {
    // "{db}" does not match inside "{dbs}", because the closing brace belongs to the pattern, so
    // the order of these replacements is free. The account prefix goes in unquoted, as the
    // templates put their own quotes around it: `{acc}_1` for a name, '{acc}_r' for a literal.
    std::string out = replace_all(text, "{db}", Sql::quote_identifier(side.db));
    out = replace_all(out, "{dbs}", Sql::quote_string(side.db));
    return replace_all(out, "{acc}", side.account);
}

// Sets the change mark that tells build_patch what to do with the object, and hands back the same
// pointer. A column or index that its helper has already put into the table is therefore marked
// there too.
template <class T>
std::shared_ptr<T> marked(std::shared_ptr<T> object, DataVersion mark) {
    object->set_version(mark);
    return object;
}

// Adds a column at the end of the table, so calls must follow the wanted column order. `raw` is
// either a full type such as "int(11)" or a bare word such as "INT" whose length, scale and flags
// the caller sets afterwards. `default_value` is SQL text, so a string default brings its own
// quotes.
std::shared_ptr<MetaColumn> col(MetaTable& t, const std::string& name, const std::string& raw, bool not_null = false,
                                const std::string& default_value = "NULL") {
    auto c = t.new_column(name, DataType::Unknown);
    c->set_raw_type(raw);
    c->set_not_null(not_null);
    // A NOT NULL column left at the "NULL" default gets no default at all, since DEFAULT NULL
    // would contradict it. With true and "0" the default is 0; with false and no argument it is
    // "NULL".
    if (!(not_null && default_value == "NULL")) c->set_default_value(default_value);
    // The new column is already last in the list, so its predecessor is at size - 2. The first
    // column gets an empty text, which stands for FIRST in the patch test below.
    c->set_after(t.get_columns()->size() > 1 ? t.get_columns()->at(t.get_columns()->size() - 2)->get_name() : "");
    return c;
}

// Column texts are ready SQL, quoted and with any prefix length, as in "`b`(10)", and their order
// is the key's order. An empty method leaves the choice to the server.
std::shared_ptr<MetaIndex> index(MetaTable& t, const std::string& name, const std::string& kind,
                                 const std::string& method, const std::vector<std::string>& columns) {
    auto i = std::make_shared<MetaIndex>(t.get_database(), t.get_schema(), t.get_name(), name);
    i->set_kind(kind);
    i->set_method(method);
    for (const auto& c : columns) i->append(c);
    t.get_indexes()->push_back(i);
    return i;
}

// Both column lists are one ready-quoted text each, such as "`k1`, `k2`", and the referenced table
// is taken from the schema of `t`. RESTRICT stands for a key written without actions, so such a
// key must read back like the hand-written one that names none.
std::shared_ptr<MetaForeignKey> foreign(MetaTable& t, const std::string& name, const std::string& local,
                                        const std::string& refer, const std::string& columns,
                                        const std::string& on_delete = "RESTRICT",
                                        const std::string& on_update = "RESTRICT") {
    auto k = std::make_shared<MetaForeignKey>(name, t.get_schema(), refer);
    k->set_local_columns(local);
    k->set_refer_columns(columns);
    k->set_match_method("NONE");
    k->set_delete_action(on_delete);
    k->set_update_action(on_update);
    t.get_constraints()->push_back(k);
    return k;
}

// The default options repeat the character set and collation SetUp gives both databases, so a
// table made by hand without options comes out alike.
std::shared_ptr<MetaTable> table(const Side& s, const std::string& name, StringMap options = {}) {
    auto t = std::make_shared<MetaTable>(s.db, s.db, name);
    // Options given by the caller replace the whole default set and are not merged with it. A
    // caller that passes one option must pass the engine and character set as well if it wants
    // them.
    if (options.empty()) options = {{"ENGINE", "InnoDB"}, {"CHARACTER SET", "utf8mb4"}, {"COLLATE", "utf8mb4_general_ci"}};
    t->get_options()->insert(options.begin(), options.end());
    return t;
}

// Unlike the column, index and key helpers, this one attaches the trigger to nothing. The caller
// puts it into a table's trigger list or returns it as an object on its own.
std::shared_ptr<MetaTrigger> trigger(const Side& s, const std::string& table, const std::string& name,
                                     const std::string& timing, const std::string& event, const std::string& body) {
    auto g = std::make_shared<MetaTrigger>(s.db, s.db, name);
    g->set_target(table);
    g->set_timing(timing);
    g->set_event(event);
    g->set_body(body);
    g->set_definer(s.definer);
    return g;
}

// One object in both forms. `source` and `probes` may hold the placeholders that expand knows,
// while `fill` gets the side itself and so writes real names.
struct Row {
    std::string what;
    std::string source;                                 // hand-written SQL, run in A after USE
    std::function<MetaObjectPtr(const Side&)> fill;    // the object as metadata
    std::vector<std::string> probes;                    // the server's view of the object
};

// Lists the triggers of the whole database, so those left by earlier rows are compared again.
// ACTION_ORDER makes a wrong PRECEDES visible. The creation time is left out, as it would differ
// between the sides.
const std::string show_triggers = "SELECT TRIGGER_NAME, EVENT_MANIPULATION, EVENT_OBJECT_TABLE, ACTION_ORDER, "
                                  "ACTION_STATEMENT, ACTION_TIMING, DEFINER FROM information_schema.TRIGGERS "
                                  "WHERE TRIGGER_SCHEMA = {dbs} ORDER BY 1";
// Covers functions and procedures alike. The creation and change times are not selected, because A
// and B are created one after the other.
const std::string show_routines = "SELECT ROUTINE_NAME, ROUTINE_TYPE, DTD_IDENTIFIER, ROUTINE_DEFINITION, "
                                  "IS_DETERMINISTIC, SQL_DATA_ACCESS, SECURITY_TYPE, ROUTINE_COMMENT, DEFINER "
                                  "FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = {dbs} ORDER BY 1";
// For a function the server also lists the return value here, at position 0, so its type is
// compared along with the parameters.
const std::string show_parameters = "SELECT SPECIFIC_NAME, ORDINAL_POSITION, PARAMETER_MODE, PARAMETER_NAME, "
                                    "DTD_IDENTIFIER FROM information_schema.PARAMETERS WHERE SPECIFIC_SCHEMA = {dbs} "
                                    "ORDER BY 1, 2";
// One-time and recurring events fill different columns, EXECUTE_AT or the interval with STARTS and
// ENDS, so a schedule built as the wrong kind shows up as a difference.
const std::string show_events = "SELECT EVENT_NAME, DEFINER, EVENT_DEFINITION, EVENT_TYPE, EXECUTE_AT, INTERVAL_VALUE, "
                                "INTERVAL_FIELD, STARTS, ENDS, STATUS, ON_COMPLETION, EVENT_COMMENT "
                                "FROM information_schema.EVENTS WHERE EVENT_SCHEMA = {dbs} ORDER BY 1";

// The rows share the two databases and run in this order. tr_ix2 needs tr_ix to exist, the role
// needs the user ending in _1, and several rows use the tables p and ix_t from SetUp. Moving or
// removing a row can break those behind it.
std::vector<Row> object_rows() {
    return {
        {"every column kind",
         "CREATE TABLE kinds (id INT(11) NOT NULL AUTO_INCREMENT, t TINYINT(4) DEFAULT -1, "
         "u INT(10) UNSIGNED ZEROFILL, big BIGINT(20) UNSIGNED NOT NULL DEFAULT 0, dc DECIMAL(12,3) DEFAULT 1.500, "
         "dbl DOUBLE, flt FLOAT(7,3), b BIT(5) DEFAULT b'101', c CHAR(3) COLLATE utf8mb4_bin NOT NULL DEFAULT 'a''b', "
         "v VARCHAR(255) COMMENT 'who''s \\\\ there', tx TEXT, mt MEDIUMTEXT, lb LONGBLOB, bin BINARY(16), "
         "vb VARBINARY(8), d DATE DEFAULT '2020-01-02', tm TIME(3), "
         "dt DATETIME(6) NOT NULL DEFAULT current_timestamp(6) ON UPDATE current_timestamp(6), "
         "ts TIMESTAMP NULL DEFAULT NULL, y YEAR(4), e ENUM('a','b''c') DEFAULT 'a', s SET('x','y'), g POINT, "
         "PRIMARY KEY (id)) ENGINE=InnoDB",
         [](const Side& s) {
             // The columns mix two ways of giving a type: the full server text, as in "int(11)",
             // and a bare word with length, scale and flags set apart. Both must lead to the same
             // column definition.
             auto t = table(s, "kinds");
             auto id = col(*t, "id", "int(11)", true);
             id->set_auto_increment(true);
             id->set_is_primary_key(true);
             col(*t, "t", "tinyint(4)", false, "-1");
             // The parts have to be put together in the server's order: INT, length 10, unsigned
             // and zero fill give INT(10) UNSIGNED ZEROFILL.
             auto u = col(*t, "u", "INT");
             u->set_length(10);
             u->set_is_unsigned(true);
             u->set_is_fill_zero(true);
             col(*t, "big", "bigint(20) unsigned", true, "0");
             // Length and scale combine to DECIMAL(12,3).
             auto dc = col(*t, "dc", "DECIMAL", false, "1.500");
             dc->set_length(12);
             dc->set_scale(3);
             col(*t, "dbl", "DOUBLE");
             col(*t, "flt", "float(7,3)");
             auto b = col(*t, "b", "BIT", false, "b'101'");
             b->set_length(5);
             col(*t, "c", "char(3)", true, "'a''b'")->set_collation("utf8mb4_bin");
             auto v = col(*t, "v", "VARCHAR");
             v->set_length(255);
             // A comment is plain text, not SQL, so the builder must quote it. The value holds one
             // quote and one backslash; the hand-written statement writes them as '' and as two
             // backslashes.
             v->set_comment("who's \\ there");
             v->set_collation("utf8mb4_general_ci");
             auto tx = col(*t, "tx", "TEXT");
             // The length is the type's own maximum of 65535 bytes, while the hand-written column
             // is a plain TEXT. Setting it must not change the type that reads back; the same
             // holds for mediumtext and LONGBLOB below.
             tx->set_length(65535);
             tx->set_collation("utf8mb4_general_ci");
             col(*t, "mt", "mediumtext")->set_length(16777215);
             col(*t, "lb", "LONGBLOB")->set_length(4294967295u);
             col(*t, "bin", "binary(16)");
             auto vb = col(*t, "vb", "VARBINARY");
             vb->set_length(8);
             col(*t, "d", "date", false, "'2020-01-02'");
             // Only a scale is set, and it is the precision of the fractional seconds: TIME(3),
             // not a length.
             col(*t, "tm", "TIME")->set_scale(3);
             auto dt = col(*t, "dt", "DATETIME", true, "current_timestamp(6)");
             // The precision must appear in three places that agree: the type DATETIME(6), the
             // default, and the ON UPDATE clause that the next flag asks for.
             dt->set_scale(6);
             dt->set_update_timestamp(true);
             // The column is nullable, which the hand-written SQL spells out as TIMESTAMP NULL.
             // Without an explicit NULL the server may make a TIMESTAMP column NOT NULL, depending
             // on its settings.
             col(*t, "ts", "timestamp");
             col(*t, "y", "year(4)");
             auto e = col(*t, "e", "ENUM", false, "'a'");
             e->set_enum_values("'a','b''c'");
             col(*t, "s", "set('x','y')");
             col(*t, "g", "point");
             // The key is described twice here, by the flag on `id` and by this index, yet the
             // table must get a single primary key. Other rows give only the flag.
             index(*t, "PRIMARY", "PRIMARY", "", {"`id`"});
             return t;
         },
         {"SHOW CREATE TABLE {db}.kinds"}},
        {"composite key, prefix, fulltext and spatial indexes",
         "CREATE TABLE keyed (a INT NOT NULL, b VARCHAR(100) NOT NULL, body TEXT, g POINT NOT NULL, "
         "PRIMARY KEY (a, b(20)), UNIQUE KEY u (b(10), a), FULLTEXT KEY ft (body), SPATIAL KEY sp (g), "
         "KEY h (a) COMMENT 'plain''s') ENGINE=InnoDB",
         [](const Side& s) {
             auto t = table(s, "keyed");
             auto a = col(*t, "a", "int(11)", true);
             // No PRIMARY index is listed, so the key must come from the columns: ordinal 1 for
             // `a`, ordinal 2 and prefix length 20 for `b` give PRIMARY KEY (a, b(20)).
             a->set_is_primary_key(true);
             a->set_primary_ordinal(1);
             auto b = col(*t, "b", "varchar(100)", true);
             b->set_is_primary_key(true);
             b->set_primary_ordinal(2);
             b->set_primary_length(20);
             col(*t, "body", "text");
             col(*t, "g", "point", true);
             // The metadata names BTREE although the hand-written keys name no method. The built
             // table must still read back without any difference.
             index(*t, "u", "UNIQUE", "BTREE", {"`b`(10)", "`a`"});
             // Kind and method are both FULLTEXT here, and both SPATIAL on the next line. They
             // describe the kind of index and are not methods that a USING clause accepts.
             index(*t, "ft", "FULLTEXT", "FULLTEXT", {"`body`"});
             index(*t, "sp", "SPATIAL", "SPATIAL", {"`g`"});
             index(*t, "h", "", "BTREE", {"`a`"})->set_comment("plain's");
             return t;
         },
         {"SHOW CREATE TABLE {db}.keyed"}},
        {"foreign keys with actions and a composite reference",
         "CREATE TABLE child (id INT NOT NULL, pid INT, k1 INT, k2 INT, PRIMARY KEY (id), KEY fk_p (pid), "
         "KEY fk_k (k1, k2), CONSTRAINT fk_p FOREIGN KEY (pid) REFERENCES p (id) ON DELETE CASCADE ON UPDATE SET NULL, "
         "CONSTRAINT fk_k FOREIGN KEY (k1, k2) REFERENCES p (k1, k2))",
         [](const Side& s) {
             auto t = table(s, "child");
             col(*t, "id", "int(11)", true)->set_is_primary_key(true);
             col(*t, "pid", "int(11)");
             col(*t, "k1", "int(11)");
             col(*t, "k2", "int(11)");
             // The indexes carry the names of the foreign keys they serve, as in the hand-written
             // table.
             index(*t, "fk_p", "", "", {"`pid`"});
             index(*t, "fk_k", "", "", {"`k1`", "`k2`"});
             foreign(*t, "fk_p", "`pid`", "p", "`id`", "CASCADE", "SET NULL");
             // This key points at two columns of p, which works because SetUp gives p the unique
             // key uk on (k1, k2).
             foreign(*t, "fk_k", "`k1`, `k2`", "p", "`k1`, `k2`");
             return t;
         },
         {"SHOW CREATE TABLE {db}.child"}},
        {"checks and generated columns",
         "CREATE TABLE gen (a INT, b INT GENERATED ALWAYS AS (a * 2) VIRTUAL, "
         "c VARCHAR(20) COLLATE utf8mb4_bin AS (concat('x', a)) PERSISTENT COMMENT 'gen''d', "
         "CONSTRAINT pos CHECK (a > 0), CONSTRAINT two CHECK (a < 100 OR b IS NULL))",
         [](const Side& s) {
             auto t = table(s, "gen");
             col(*t, "a", "int(11)");
             auto b = col(*t, "b", "int(11)");
             b->set_is_virtual(true);
             b->set_is_generated_always(true);
             // Expressions are given as the server prints them, with quoted names and without the
             // outer parentheses, which the DDL has to add.
             b->set_expression("`a` * 2");
             b->set_virtual_type("VIRTUAL");
             auto c = col(*t, "c", "varchar(20)");
             c->set_is_virtual(true);
             c->set_is_generated_always(true);
             c->set_expression("concat('x',`a`)");
             // MariaDB takes PERSISTENT, used in the hand-written table, and STORED as the same
             // thing, so the two must read back alike.
             c->set_virtual_type("STORED");
             c->set_collation("utf8mb4_bin");
             c->set_comment("gen'd");
             t->get_constraints()->push_back(std::make_shared<MetaCheck>("pos", "`a` > 0"));
             t->get_constraints()->push_back(std::make_shared<MetaCheck>("two", "`a` < 100 or `b` is null"));
             return t;
         },
         {"SHOW CREATE TABLE {db}.gen"}},
        {"table options and a hash index",
         "CREATE TABLE opts (id INT NOT NULL AUTO_INCREMENT, PRIMARY KEY (id), KEY hx (id)) "
         "ENGINE=MEMORY DEFAULT CHARSET=latin1 COLLATE=latin1_bin AUTO_INCREMENT=100 COMMENT='opt''s \\\\ table'",
         [](const Side& s) {
             // AUTO_INCREMENT is the table's counter start and comes as an option, apart from the
             // flag on the column. The map replaces the InnoDB and utf8mb4 defaults of the helper.
             auto t = table(s, "opts", {{"ENGINE", "MEMORY"}, {"CHARACTER SET", "latin1"}, {"COLLATE", "latin1_bin"},
                                        {"AUTO_INCREMENT", "100"}});
             t->set_comment("opt's \\ table");
             auto id = col(*t, "id", "int(11)", true);
             id->set_is_primary_key(true);
             id->set_auto_increment(true);
             index(*t, "hx", "", "HASH", {"`id`"});
             return t;
         },
         {"SHOW CREATE TABLE {db}.opts"}},
        {"table with triggers",
         "CREATE TABLE trg (a INT, n INT); "
         "CREATE TRIGGER trg_a BEFORE INSERT ON trg FOR EACH ROW SET NEW.a = NEW.a + 1; "
         "CREATE TRIGGER trg_b BEFORE INSERT ON trg FOR EACH ROW BEGIN\n  SET NEW.n = 1;\n  SET NEW.a = NEW.a * 2;\nEND",
         [](const Side& s) {
             auto t = table(s, "trg");
             col(*t, "a", "int(11)");
             col(*t, "n", "int(11)");
             // Both triggers fire at the same time and event, so the order in this list decides
             // their ACTION_ORDER: trg_a first, trg_b second.
             t->get_triggers()->push_back(trigger(s, "trg", "trg_a", "BEFORE", "INSERT", "SET NEW.a = NEW.a + 1"));
             t->get_triggers()->push_back(trigger(s, "trg", "trg_b", "BEFORE", "INSERT",
                                                  "BEGIN\n  SET NEW.n = 1;\n  SET NEW.a = NEW.a * 2;\nEND"));
             return t;
         },
         {"SHOW CREATE TABLE {db}.trg", show_triggers}},
        {"view with algorithm, security and check option",
         "CREATE ALGORITHM=MERGE SQL SECURITY INVOKER VIEW v AS SELECT id, k1 FROM p WHERE id > 0 "
         "WITH CASCADED CHECK OPTION",
         [](const Side& s) {
             auto v = std::make_shared<MetaView>(s.db, s.db, "v");
             const std::string p = Sql::quote_name(s.db, "p");
             // The text follows the server's stored form, with each column qualified by database
             // and table. It therefore holds B's database name, which view_of turns into "DB" just
             // as it does with A's.
             v->set_definition("select " + p + ".`id` AS `id`," + p + ".`k1` AS `k1` from " + p + " where " + p +
                               ".`id` > 0");
             // The check option is an attribute of its own and is not part of the definition, so
             // the builder has to append it behind the select.
             v->get_attributes()->insert(
                 {{"ALGORITHM", "MERGE"}, {"DEFINER", s.definer}, {"SECURITY", "INVOKER"}, {"CHECK", "CASCADED"}});
             return v;
         },
         {"SHOW CREATE VIEW {db}.v"}},
        {"function with characteristics",
         "CREATE FUNCTION f(x INT) RETURNS INT DETERMINISTIC NO SQL SQL SECURITY INVOKER COMMENT 'doubles x''s' "
         "RETURN x * 2",
         [](const Side& s) {
             auto f = std::make_shared<MetaFunction>(s.db, s.db, "f");
             f->set_is_function(true);
             // Parameters are ready texts of name and type. A function's parameter has no mode,
             // unlike the IN, OUT and INOUT ones of the procedure below.
             f->get_parameters()->push_back("x int(11)");
             f->set_return_type("int(11)");
             f->set_body("RETURN x * 2");
             f->get_attributes()->insert({{"DEFINER", s.definer}, {"DETERMINISTIC", "YES"}, {"DATA_ACCESS", "NO SQL"},
                                          {"SQL SECURITY", "INVOKER"}, {"COMMENT", "doubles x's"}});
             return f;
         },
         {show_routines, show_parameters}},
        {"procedure with parameter modes and a compound body",
         "CREATE PROCEDURE pr(IN x INT, OUT y INT, INOUT z INT) MODIFIES SQL DATA "
         "BEGIN\n  SET y = x + 1;\n  SET z = z * 2;\nEND",
         [](const Side& s) {
             auto f = std::make_shared<MetaFunction>(s.db, s.db, "pr");
             f->get_parameters()->assign({"IN x int(11)", "OUT y int(11)", "INOUT z int(11)"});
             f->set_body("BEGIN\n  SET y = x + 1;\n  SET z = z * 2;\nEND");
             // DETERMINISTIC "NO" and security DEFINER are what the hand-written procedure gets by
             // default. Saying so explicitly must give the same catalogue row.
             f->get_attributes()->insert({{"DEFINER", s.definer}, {"DETERMINISTIC", "NO"},
                                          {"DATA_ACCESS", "MODIFIES SQL DATA"}, {"SQL SECURITY", "DEFINER"}});
             return f;
         },
         {show_routines, show_parameters}},
        {"one-time event",
         "CREATE EVENT ev ON SCHEDULE AT '2035-01-01 00:00:00' ON COMPLETION PRESERVE DISABLE COMMENT 'ev''s' "
         "DO DELETE FROM p WHERE id < 0",
         [](const Side& s) {
             auto e = std::make_shared<MetaEvent>(s.db, s.db, "ev");
             e->set_definer(s.definer);
             // The schedule is the whole clause after ON SCHEDULE, already quoted. The date lies
             // well ahead and the event is disabled, so it does not run and drop out while the
             // test looks at it.
             e->set_schedule("AT '2035-01-01 00:00:00'");
             e->set_completion("PRESERVE");
             e->set_state("DISABLE");
             e->set_comment("ev's");
             e->set_body("DELETE FROM p WHERE id < 0");
             return e;
         },
         {show_events}},
        {"recurring event with a compound body",
         "CREATE EVENT ev2 ON SCHEDULE EVERY 2 HOUR STARTS '2035-01-01 00:00:00' ENDS '2036-01-01 00:00:00' "
         "ON COMPLETION NOT PRESERVE ENABLE DO BEGIN\n  DELETE FROM p WHERE id < 0;\n  DELETE FROM p WHERE id > 9;\nEND",
         [](const Side& s) {
             auto e = std::make_shared<MetaEvent>(s.db, s.db, "ev2");
             e->set_definer(s.definer);
             // This event is enabled, so the start date in 2035 is what keeps its body from
             // running during the test.
             e->set_schedule("EVERY 2 HOUR STARTS '2035-01-01 00:00:00' ENDS '2036-01-01 00:00:00'");
             e->set_completion("NOT PRESERVE");
             e->set_state("ENABLE");
             e->set_body("BEGIN\n  DELETE FROM p WHERE id < 0;\n  DELETE FROM p WHERE id > 9;\nEND");
             return e;
         },
         {show_events}},
        {"trigger on its own",
         "CREATE TRIGGER tr_ix BEFORE UPDATE ON ix_t FOR EACH ROW SET NEW.b = upper(NEW.b)",
         [](const Side& s) { return trigger(s, "ix_t", "tr_ix", "BEFORE", "UPDATE", "SET NEW.b = upper(NEW.b)"); },
         {show_triggers}},
        {"trigger ordered before another",
         "CREATE TRIGGER tr_ix2 BEFORE UPDATE ON ix_t FOR EACH ROW PRECEDES tr_ix SET NEW.a = 1",
         [](const Side& s) {
             // tr_ix already exists for the same time and event. Placed before it, tr_ix2 must get
             // ACTION_ORDER 1 and move tr_ix to 2, which the probe shows for both.
             auto g = trigger(s, "ix_t", "tr_ix2", "BEFORE", "UPDATE", "SET NEW.a = 1");
             g->set_order("PRECEDES");
             g->set_trigger("tr_ix");
             return g;
         },
         {show_triggers}},
        {"index on its own",
         "CREATE UNIQUE INDEX ui ON ix_t (b(10), a) ALGORITHM = INPLACE",
         [](const Side& s) {
             auto i = std::make_shared<MetaIndex>(s.db, s.db, "ix_t", "ui");
             i->set_kind("UNIQUE");
             i->append("`b`(10)");
             i->append("`a`");
             // SHOW CREATE TABLE does not show the algorithm of an index build. This therefore
             // checks only that the server accepts the statement with the clause in it.
             i->set_algorithm("INPLACE");
             return i;
         },
         {"SHOW CREATE TABLE {db}.ix_t"}},
        {"database with character set, collation and comment",
         "CREATE DATABASE `{acc}_x` CHARACTER SET latin1 COLLATE latin1_swedish_ci COMMENT 'd''b'",
         [](const Side& s) {
             // The name comes from the account prefix, not from the side's database, so the row
             // creates a second database that TearDown has to drop separately.
             auto d = std::make_shared<MetaDatabase>(s.account + "_x");
             d->get_attributes()->insert({{"CHARACTER SET", "latin1"}, {"COLLATE", "latin1_swedish_ci"}});
             d->set_comment("d'b");
             return d;
         },
         {"SHOW CREATE DATABASE `{acc}_x`"}},
        {"user with a stored hash, TLS, limits and expiry",
         "CREATE USER `{acc}_1`@`localhost` IDENTIFIED BY 'se''cret' REQUIRE SSL "
         "WITH MAX_QUERIES_PER_HOUR 5 MAX_USER_CONNECTIONS 2 PASSWORD EXPIRE NEVER",
         [](const Side& s) {
             // Accounts are named user@host in one unquoted text, and the builder must split and
             // quote the two parts.
             auto u = std::make_shared<MetaUser>("", "", s.account + "_1@localhost");
             u->set_password(s.hash);
             // Limits the hand-written statement leaves out appear here as zero, meaning no limit.
             // They must not make the two accounts read differently.
             u->get_attributes()->insert({{"PLUGIN", "mysql_native_password"}, {"SSL_TYPE", "ANY"},
                                          {"MAX_QUERIES", "5"}, {"MAX_UPDATES", "0"}, {"MAX_CONNECTIONS", "0"},
                                          {"USER_CONNECTIONS", "2"}, {"MAX_STATEMENT_TIME", "0.000000"},
                                          {"PASSWORD_POLICY", "NEVER"}});
             return u;
         },
         {"SHOW CREATE USER `{acc}_1`@`localhost`"}},
        {"user of a plugin with issuer and subject",
         "CREATE USER `{acc}_2`@`%` IDENTIFIED VIA unix_socket REQUIRE ISSUER '/CN=ca''s' AND SUBJECT '/CN=me' "
         "PASSWORD EXPIRE INTERVAL 30 DAY",
         [](const Side& s) {
             auto u = std::make_shared<MetaUser>("", "", s.account + "_2@%");
             u->get_attributes()->insert({{"PLUGIN", "unix_socket"}, {"SSL_TYPE", "SPECIFIED"},
                                          {"X509_ISSUER", "/CN=ca's"}, {"X509_SUBJECT", "/CN=me"},
                                          {"PASSWORD_POLICY", "INTERVAL"}, {"PASSWORD_LIFETIME", "30"}});
             return u;
         },
         {"SHOW CREATE USER `{acc}_2`@`%`"}},
        {"role administered by a user",
         "CREATE ROLE `{acc}_r` WITH ADMIN `{acc}_1`@`localhost`",
         [](const Side& s) {
             auto r = std::make_shared<MetaRole>("", "", s.account + "_r");
             // The administrator is the account made two rows earlier. The probe reads the
             // server's role mapping, since that is where the grant to the administrator is
             // recorded.
             r->get_attributes()->insert({"WITH ADMIN", s.account + "_1@localhost"});
             return r;
         },
         {"SELECT User, Host, Role, Admin_option FROM mysql.roles_mapping WHERE Role = '{acc}_r' ORDER BY 1, 2"}},
    };
}

// Keeps one connection for the whole test, so the database chosen with USE and session variables
// such as @y last from one call to the next.
class MariaDBBuilderOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        auto params = Tavrin::TestSupport::test_server();
        if (!params) {
            // FAIL leaves SetUp at once, so in CI a missing server counts as a failure and the
            // skip below is not reached. Elsewhere the test is skipped.
            if (Tavrin::TestSupport::running_in_ci()) FAIL() << "TAVRIN_TEST_MARIADB_* is not set";
            GTEST_SKIP() << "no test server (run scripts/test)";
        }
        auto setting = Tavrin::Providers::Contract::ServerSetting::create_with_provider("MariaDB");
        setting->set_host(params->host);
        setting->set_port(static_cast<std::uint16_t>(params->port));
        setting->set_username(params->user);
        setting->set_password(params->password);
        provider_ = MariaDBProvider::create();
        provider_->open(setting, "");
        // Read from the server and not from the settings, because the account it matched may have
        // another host part than the one used to connect.
        const std::string definer = provider_->execute_scalar("SELECT CURRENT_USER()")->to_string();
        const std::string hash = provider_->execute_scalar("SELECT PASSWORD('se''cret')")->to_string();
        for (auto* side : {&a_, &b_}) {
            side->db = Tavrin::TestSupport::unique_schema_name("bd");
            side->account = Tavrin::TestSupport::unique_schema_name("ba");
            side->definer = definer;
            side->hash = hash;
            // Character set and collation are named so that the result does not depend on the
            // server's defaults. They match the options the table helper assumes.
            run("CREATE DATABASE " + Sql::quote_identifier(side->db) +
                " CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
            // Tables that many rows rely on: p is the target of foreign keys, views and events,
            // and its unique key uk lets a two-column key refer to it. ix_t takes the separate
            // triggers and the index.
            run(expand("USE {db}; CREATE TABLE p (id INT NOT NULL, k1 INT, k2 INT, PRIMARY KEY (id), "
                       "UNIQUE KEY uk (k1, k2)); CREATE TABLE ix_t (a INT, b VARCHAR(50))",
                       *side));
        }
    }
    void TearDown() override {
        // provider_ is still null when SetUp stopped for want of a server, and then there is
        // nothing to drop.
        if (!provider_) return;
        for (const auto* side : {&a_, &b_}) {
            // A test creates only some of these, hence IF EXISTS. Tables, routines, events and
            // triggers go with their database, but the extra database, the users and the role have
            // to be dropped by name.
            for (const char* drop : {"DROP DATABASE IF EXISTS {db}", "DROP DATABASE IF EXISTS `{acc}_x`",
                                     "DROP USER IF EXISTS `{acc}_1`@`localhost`", "DROP USER IF EXISTS `{acc}_2`@`%`",
                                     "DROP ROLE IF EXISTS `{acc}_r`"})
                run(expand(drop, *side));
        }
    }

    // `sql` may hold several statements. An error is recorded as a failure together with the
    // script, but the test goes on, so TearDown's remaining drops are still tried.
    void run(const std::string& sql) {
        try {
            provider_->execute_affect(sql);
        } catch (const Tavrin::Error& e) {
            ADD_FAILURE() << e.what() << "\nin:\n" << sql;
        }
    }

    // The probe's rows as text, with the side's names replaced by fixed words.
    std::string view_of(const std::string& probe, const Side& side) {
        std::string text;
        try {
            auto model = provider_->execute_model(expand("USE {db}; " + probe, side));
            for (std::size_t row = 0; row < model->get_n_items(); ++row) {
                for (std::size_t c = 0; c < model->get_columns().size(); ++c) {
                    auto value = model->get_value_at(static_cast<int>(c), static_cast<int>(row));
                    text += (value ? value->to_string() : std::string("<none>")) + " | ";
                }
                text += "\n";
            }
        } catch (const Tavrin::Error& e) {
            // The rows read so far are still returned, so a failing probe fails the test here and
            // usually again in the comparison.
            ADD_FAILURE() << e.what() << "\nin: " << probe;
        }
        return replace_all(replace_all(text, side.db, "DB"), side.account, "ACC");
    }

    // Runs `source` in A and `built` in B, then compares every probe.
    void compare(const std::string& what, const std::string& source, const std::string& built,
                 const std::vector<std::string>& probes) {
        SCOPED_TRACE(what + "\n" + built);
        // The hand-written SQL still has placeholders and is expanded. `built` is run as it is,
        // because the metadata already gave it B's real names.
        run(expand("USE {db}; ", a_) + expand(source, a_));
        run(expand("USE {db}; ", b_) + built);
        for (const auto& probe : probes) {
            const std::string expected = view_of(probe, a_);
            // Guards against a probe that finds nothing on both sides, since two empty texts would
            // count as equal.
            EXPECT_FALSE(expected.empty()) << probe;
            EXPECT_EQ(view_of(probe, b_), expected) << probe;
        }
    }

    std::shared_ptr<MariaDBProvider> provider_;
    MariaDBBuilder builder_{nullptr};
    Side a_;
    Side b_;
};

// Every kind of object: the builder's DDL gives what the hand-written statement gives.
TEST_F(MariaDBBuilderOnServer, ObjectsMatchTheirHandWrittenForm) {
    for (const auto& row : object_rows()) {
        // The metadata is filled for B only; A is made from the hand-written text alone. An empty
        // result ends the test, as later rows could depend on the missing object.
        const std::string built = builder_.build_create(row.fill(b_), true);
        ASSERT_FALSE(built.empty()) << row.what;
        compare(row.what, row.source, built, row.probes);
    }
}

// The schema script orders a key chain and a key cycle so that it runs with key checks on, and
// reads the same as tables created by hand.
TEST_F(MariaDBBuilderOnServer, SchemaScriptOrdersForeignKeys) {
    // Tables are created here in an order the keys allow. c1 and c2 refer to each other, so c1
    // starts without its key and gets it by ALTER once c2 exists.
    const std::string source =
        "CREATE TABLE z (id INT NOT NULL, PRIMARY KEY (id)); "
        "CREATE TABLE y (id INT NOT NULL, zid INT, PRIMARY KEY (id), KEY yz (zid), "
        "CONSTRAINT yz FOREIGN KEY (zid) REFERENCES z (id)); "
        "CREATE TABLE x (id INT NOT NULL, yid INT, PRIMARY KEY (id), KEY xy (yid), "
        "CONSTRAINT xy FOREIGN KEY (yid) REFERENCES y (id)); "
        "CREATE TABLE c1 (id INT NOT NULL, c2id INT, PRIMARY KEY (id), KEY c12 (c2id)); "
        "CREATE TABLE c2 (id INT NOT NULL, c1id INT, PRIMARY KEY (id), KEY c21 (c1id), "
        "CONSTRAINT c21 FOREIGN KEY (c1id) REFERENCES c1 (id)); "
        "ALTER TABLE c1 ADD CONSTRAINT c12 FOREIGN KEY (c2id) REFERENCES c2 (id); "
        "CREATE VIEW xv AS SELECT id FROM x";
    auto schema = std::make_shared<MetaSchema>(b_.db, b_.db);
    // Adds a table with an `id` key and, if `refer` is given, a column, an index and a foreign key
    // to it. For ("x", "y", "xy") that is column yid, index xy and key xy to y (id). An empty
    // `refer` gives a table without a foreign key.
    const auto keyed = [&](const std::string& name, const std::string& refer, const std::string& key) {
        auto t = table(b_, name);
        col(*t, "id", "int(11)", true)->set_is_primary_key(true);
        if (!refer.empty()) {
            col(*t, refer + "id", "int(11)");
            index(*t, key, "", "", {"`" + refer + "id`"});
            foreign(*t, key, "`" + refer + "id`", refer, "`id`");
        }
        schema->get_tables()->push_back(t);
    };
    // Listed so that every table needs one behind it.
    keyed("x", "y", "xy");
    // No order of the tables can satisfy this pair, because c1 needs c2 and c2 needs c1. The
    // script must add at least one of the two keys after both tables exist.
    keyed("c1", "c2", "c12");
    keyed("y", "z", "yz");
    keyed("c2", "c1", "c21");
    keyed("z", "", "");
    auto view = std::make_shared<MetaView>(b_.db, b_.db, "xv");
    // The table is named without a database, so the view depends on the USE that compare puts in
    // front, and on x being created before it.
    view->set_definition("select `x`.`id` AS `id` from `x`");
    schema->get_views()->push_back(view);

    std::vector<std::string> probes;
    for (const char* name : {"x", "y", "z", "c1", "c2"}) probes.push_back(std::string("SHOW CREATE TABLE {db}.") + name);
    probes.push_back("SHOW CREATE VIEW {db}.xv");
    compare("schema script", source, builder_.build_create(schema, true), probes);
}

// Patches as the patcher marks them: the ALTER statements give what hand-written ones give, and
// rows survive a renamed column.
TEST_F(MariaDBBuilderOnServer, PatchesMatchTheirHandWrittenForm) {
    // `before` brings both databases to the same state, then A gets the hand-written change and B
    // the one built from the marked metadata.
    struct Patch {
        std::string what;
        std::string before;  // run in both databases
        std::string by_hand; // the change, run in A
        std::function<std::shared_ptr<MetaTable>(const Side&)> patch;
        std::vector<std::string> probes;
    };
    const std::vector<Patch> patches{
        {"columns: add, drop, rename, change",
         "CREATE TABLE pt (id INT NOT NULL, a INT, b VARCHAR(10), c INT, PRIMARY KEY (id)); "
         "INSERT INTO pt VALUES (1, 10, 'keep', 3)",
         "ALTER TABLE pt DROP COLUMN c, CHANGE COLUMN a a BIGINT NULL FIRST, "
         "ADD COLUMN n INT NOT NULL DEFAULT 5 AFTER id, CHANGE COLUMN b b2 VARCHAR(20) NOT NULL DEFAULT 'x' AFTER n",
         [](const Side& s) {
             // The list gives the new order a, id, n, b2, so a has no predecessor and must go
             // FIRST. The old row (1, 10, 'keep', 3) must then read 10, 1, 5, 'keep'.
             auto t = marked(std::make_shared<MetaTable>(s.db, s.db, "pt"), DataVersion::Update);
             marked(col(*t, "a", "bigint(20)"), DataVersion::Update);
             // Unchanged itself, but it has to be listed: n takes its AFTER position from the
             // column before it.
             auto id = marked(col(*t, "id", "int(11)", true), DataVersion::Identical);
             id->set_is_primary_key(true);
             marked(col(*t, "n", "int(11)", true, "5"), DataVersion::Insert);
             // The original name tells a rename from a new column. Dropping b and adding b2 would
             // give the same table but lose 'keep', which the SELECT probe would show.
             marked(col(*t, "b2", "varchar(20)", true, "'x'"), DataVersion::Update)->set_original("b");
             marked(col(*t, "c", "int(11)"), DataVersion::Delete);
             return t;
         },
         {"SHOW CREATE TABLE {db}.pt", "SELECT * FROM {db}.pt"}},
        {"indexes, checks and options",
         "CREATE TABLE pi (id INT NOT NULL, a INT, b VARCHAR(50), PRIMARY KEY (id), KEY ia (a), KEY ib (b), "
         "CONSTRAINT ck1 CHECK (a > 0), CONSTRAINT ck2 CHECK (a < 1000)) ENGINE=InnoDB COMMENT='old'",
         "ALTER TABLE pi DROP INDEX ia, DROP INDEX ib, ADD INDEX ib (b(10), a), ADD UNIQUE INDEX ic (a), "
         "DROP CONSTRAINT ck1, DROP CONSTRAINT ck2, ADD CONSTRAINT ck2 CHECK (a < 500), "
         "ADD CONSTRAINT ck3 CHECK (b <> ''), ROW_FORMAT = COMPACT, COMMENT = 'new''s'",
         [](const Side& s) {
             auto t = marked(std::make_shared<MetaTable>(s.db, s.db, "pi"), DataVersion::Update);
             // Identical columns must not be written into the ALTER. All three are given as
             // int(11) although b is VARCHAR(50), so writing b would change its type and show in
             // the probe.
             for (const char* name : {"id", "a", "b"}) marked(col(*t, name, "int(11)"), DataVersion::Identical);
             marked(index(*t, "PRIMARY", "PRIMARY", "BTREE", {"`id`"}), DataVersion::Identical);
             marked(index(*t, "ia", "", "BTREE", {"`a`"}), DataVersion::Delete);
             // A changed index keeps its name, so the old one has to be dropped before the new one
             // is added. The same applies to the check ck2 below.
             marked(index(*t, "ib", "", "", {"`b`(10)", "`a`"}), DataVersion::Update);
             marked(index(*t, "ic", "UNIQUE", "", {"`a`"}), DataVersion::Insert);
             t->get_constraints()->assign({
                 marked(std::make_shared<MetaCheck>("ck1", "`a` > 0"), DataVersion::Delete),
                 marked(std::make_shared<MetaCheck>("ck2", "`a` < 500"), DataVersion::Update),
                 marked(std::make_shared<MetaCheck>("ck3", "`b` <> ''"), DataVersion::Insert),
             });
             // Only the options that change are listed, so the engine and character set stay as
             // they are. The comment comes as an option here, not through set_comment.
             t->get_options()->insert({{"ROW_FORMAT", "COMPACT"}, {"COMMENT", "new's"}});
             return t;
         },
         {"SHOW CREATE TABLE {db}.pi"}},
        {"foreign keys and triggers",
         "CREATE TABLE pf (id INT NOT NULL, pid INT, k1 INT, k2 INT, PRIMARY KEY (id), KEY fa (pid), KEY fb (k1, k2), "
         "CONSTRAINT fa FOREIGN KEY (pid) REFERENCES p (id), CONSTRAINT fb FOREIGN KEY (k1, k2) REFERENCES p (k1, k2)); "
         "CREATE TRIGGER pf_t BEFORE INSERT ON pf FOR EACH ROW SET NEW.k1 = 1",
         "ALTER TABLE pf DROP FOREIGN KEY fa, DROP FOREIGN KEY fb, "
         "ADD CONSTRAINT fc FOREIGN KEY (k1, k2) REFERENCES p (k1, k2) ON DELETE SET NULL; "
         "ALTER TABLE pf ADD CONSTRAINT fa FOREIGN KEY (pid) REFERENCES p (id) ON DELETE CASCADE; "
         "DROP TRIGGER pf_t; CREATE TRIGGER pf_t BEFORE INSERT ON pf FOR EACH ROW SET NEW.k1 = 2; "
         "CREATE TRIGGER pf_t2 AFTER DELETE ON pf FOR EACH ROW SET @d = OLD.id",
         [](const Side& s) {
             auto t = marked(std::make_shared<MetaTable>(s.db, s.db, "pf"), DataVersion::Update);
             // The changed key keeps its name. The hand-written form drops it in one ALTER and
             // adds it again in the next.
             marked(foreign(*t, "fa", "`pid`", "p", "`id`", "CASCADE"), DataVersion::Update);
             // Dropping a foreign key leaves its index in place, so the index fb on (k1, k2)
             // remains and can serve the new key fc.
             marked(foreign(*t, "fb", "`k1`, `k2`", "p", "`k1`, `k2`"), DataVersion::Delete);
             marked(foreign(*t, "fc", "`k1`, `k2`", "p", "`k1`, `k2`", "SET NULL"), DataVersion::Insert);
             t->get_triggers()->assign({
                 // MariaDB has no statement that alters a trigger's body, so an update means
                 // dropping the trigger and creating it again.
                 marked(trigger(s, "pf", "pf_t", "BEFORE", "INSERT", "SET NEW.k1 = 2"), DataVersion::Update),
                 marked(trigger(s, "pf", "pf_t2", "AFTER", "DELETE", "SET @d = OLD.id"), DataVersion::Insert),
             });
             return t;
         },
         {"SHOW CREATE TABLE {db}.pf", show_triggers}},
    };
    for (const auto& p : patches) {
        // `before` is run without expand, so it must not hold placeholders. It names its tables
        // plainly and relies on the USE.
        run(expand("USE {db}; ", a_) + p.before);
        run(expand("USE {db}; ", b_) + p.before);
        auto patch = p.patch(b_);
        compare(p.what, p.by_hand, builder_.build_patch(patch, true), p.probes);
    }
}

// The caller script of a procedure runs it with the values its parameters carry.
TEST_F(MariaDBBuilderOnServer, CallerRunsTheRoutine) {
    run(expand("USE {db}; CREATE PROCEDURE pr(IN x INT, OUT y INT, INOUT z INT) "
               "BEGIN\n  SET y = x + 1;\n  SET z = z * 2;\nEND",
               b_));
    auto procedure = std::make_shared<MetaFunction>(b_.db, b_.db, "pr");
    // A value to call with follows "=>" in the parameter text. y has none because it is only an
    // output.
    procedure->get_parameters()->assign({"IN x INT => 5", "OUT y INT", "INOUT z INT => 7"});
    run(builder_.build_caller(procedure));
    // The caller script leaves the results in session variables, so they must be read on the same
    // connection. From x = 5 comes y = 6, and z = 7 is doubled to 14.
    EXPECT_EQ(provider_->execute_scalar("SELECT CONCAT(@y, ',', @z)")->to_string(), "6,14");

    auto function = std::make_shared<MetaFunction>(b_.db, b_.db, "f");
    function->set_is_function(true);
    run(expand("CREATE FUNCTION {db}.f() RETURNS INT RETURN 42", b_));
    // For a function the caller script itself yields the value, so it is run as a query and not
    // through run.
    EXPECT_EQ(provider_->execute_scalar(builder_.build_caller(function))->to_string(), "42");
}

} // namespace

} // namespace MariaDBBuilderServerTest
