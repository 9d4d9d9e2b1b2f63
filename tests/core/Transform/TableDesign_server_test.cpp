// A designer's edit, turned into statements by comparing the table the server has with the edited
// one, must leave the table exactly as the same change written by hand: same SHOW CREATE TABLE,
// rows kept. Names that need quoting and both escaping modes included.
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/TableDesign.hpp"
#include "tests/core/Supports/Database/MariaDB/GrammarFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/core/Transform/TwinDatabases.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace TableDesignServerTest {

namespace {

using Tavrin::Verdane::MetaModel::MetaColumn;
using Tavrin::Verdane::MetaModel::MetaTable;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Design = Tavrin::Verdane::Transform::TableDesign;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using Escapes = Sql::Escapes;

// Every column name needs quoting for another reason.
const char* const base_table =
    " (id INT NOT NULL PRIMARY KEY,"
    " `a``b` VARCHAR(20) NOT NULL DEFAULT 'x',"
    " `c'd` INT NULL DEFAULT 5,"
    " `e f` DECIMAL(10,2) NULL,"
    " `g;h` TEXT,"
    " `k\"` DATETIME NULL)"
    " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci";
// No value of `c'd` is NULL here, so the NOT NULL edit can be applied, while the NULLs in the
// later columns of row 2 put missing values into the compared checksums too.
const char* const base_rows =
    " VALUES (1, 'one', 10, 1.5, 'it''s', '2024-01-02 03:04:05'), (2, 'two', 20, NULL, NULL, NULL)";

// The reference is to the object the table's list shares, so setters called on it change the table
// itself, and it stays valid when the column is renamed. The match is exact, by the current name.
MetaColumn& column(MetaTable& table, const std::string& name) {
    for (const auto& c : *table.get_columns())
        if (c->get_name() == name) return *c;
    // Throwing keeps a misspelled name in an edit from passing as an edit that does nothing.
    throw std::runtime_error("no column " + name);
}

// `place` counts positions after the column has been taken out. Moving `id` from 0 to 3 leaves
// `a``b`, `c'd`, `e f`, `g;h`, `k"`, and inserting at 3 puts it right behind `e f`, which is what
// the hand-written AFTER says. The name must be one of the table's columns and `place` at most the
// count that remains.
void move_to(MetaTable& table, const std::string& name, std::size_t place) {
    auto& columns = *table.get_columns();
    const auto found = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c->get_name() == name; });
    // Holds the column while it is out of the list. The erase also ends the use of `found`, so the
    // insert position is computed anew from `begin()`.
    auto moved = *found;
    columns.erase(found);
    columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(place), moved);
}

void set_option(MetaTable& table, const std::string& key, const std::string& value) { (*table.get_options())[key] = value; }

// One row of the comparison: the same change once as a model edit and once as SQL. `edit` gets a
// freshly read table in which each column's original is already its current name.
struct Edit {
    const char* what;
    std::function<void(MetaTable&)> edit;
    // The same change by hand, after "ALTER TABLE <name> ", for the session's escaping.
    std::function<std::string(Escapes)> by_hand;
    // When false, the rows are still compared with those of the hand-made twin, just not with the
    // checksum from before the edit.
    bool same_checksum = false; // CHECKSUM TABLE unchanged (a rename keeps the rows as they were)
};

// For clauses that read alike in both escaping modes. A clause whose literal holds a backslash is
// built with `quote_string` from the mode it is given.
std::string fixed(const char* text) { return text; }

// Built on the first call and used again for the second escaping mode, which works because the
// lambdas capture nothing and get their table as an argument. An entry's position also decides
// which table name it runs on, so inserting one shifts the names of those after it.
const std::vector<Edit>& edits() {
    static const std::vector<Edit> list = {
        {"rename a column",
         [](MetaTable& t) {
             auto& c = column(t, "c'd");
             c.set_original("c'd");
             // The new name holds backticks, which are doubled inside quotes: c'd `2` becomes `c'd
             // ``2```.
             c.set_name("c'd `2`");
         },
         [](Escapes) { return fixed("CHANGE COLUMN `c'd` `c'd ``2``` INT NULL DEFAULT 5"); }, true},
        {"rename two columns into each other's names",
         [](MetaTable& t) {
             // Both references are taken before either name changes. Once `id` is called `c'd`, a
             // lookup of `c'd` would stop at that column, since it comes first in the list. The
             // originals then tell which server column each one is.
             auto& a = column(t, "c'd");
             auto& b = column(t, "id");
             a.set_original("c'd");
             b.set_original("id");
             b.set_name("c'd");
             a.set_name("id");
         },
         [](Escapes) { return fixed("CHANGE COLUMN `c'd` id INT NULL DEFAULT 5, CHANGE COLUMN id `c'd` INT NOT NULL"); },
         true},
        {"move a column first", [](MetaTable& t) { move_to(t, "g;h", 0); },
         [](Escapes) { return fixed("MODIFY `g;h` TEXT FIRST"); }},
        {"move a column down", [](MetaTable& t) { move_to(t, "id", 3); },
         [](Escapes) { return fixed("MODIFY id INT NOT NULL AFTER `e f`"); }},
        {"retype a column",
         [](MetaTable& t) {
             auto& c = column(t, "c'd");
             c.set_raw_type("BIGINT");
             // Clears the width that was loaded with INT, so that the type goes out as the plain
             // BIGINT of the hand-written clause.
             c.set_length(0);
         },
         [](Escapes) { return fixed("MODIFY `c'd` BIGINT NULL DEFAULT 5"); }},
        {"NOT NULL", [](MetaTable& t) { column(t, "c'd").set_not_null(true); },
         [](Escapes) { return fixed("MODIFY `c'd` INT NOT NULL DEFAULT 5"); }},
        {"default empty string", [](MetaTable& t) { column(t, "a`b").set_default_value("''"); },
         [](Escapes) { return fixed("MODIFY `a``b` VARCHAR(20) NOT NULL DEFAULT ''"); }},
        {"default NULL", [](MetaTable& t) { column(t, "c'd").set_default_value("NULL"); },
         [](Escapes) { return fixed("MODIFY `c'd` INT NULL DEFAULT NULL"); }},
        {"default a quote and a backslash", [](MetaTable& t) { column(t, "a`b").set_default_value("'a''b\\\\c'"); },
         [](Escapes e) { return "MODIFY `a``b` VARCHAR(20) NOT NULL DEFAULT " + Sql::quote_string("a'b\\c", e); }},
        {"default expression", [](MetaTable& t) { column(t, "k\"").set_default_value("current_timestamp()"); },
         [](Escapes) { return fixed("MODIFY `k\"` DATETIME NULL DEFAULT CURRENT_TIMESTAMP"); }},
        {"add a virtual column",
         [](MetaTable& t) {
             auto c = std::make_shared<MetaColumn>();
             c->set_name("v;");
             c->set_raw_type("INT");
             c->set_is_virtual(true);
             // The expression is SQL text, so the column name in it is already quoted.
             c->set_expression("`c'd` * 2");
             c->set_virtual_type("VIRTUAL");
             // No column of the server's table stands behind this one, so the expected clause is
             // ADD COLUMN and not CHANGE or MODIFY.
             c->set_original("");
             // Index 3 lies behind `id`, `a``b` and `c'd`, hence AFTER `c'd` in the hand-written
             // clause.
             t.get_columns()->insert(t.get_columns()->begin() + 3, c);
         },
         [](Escapes) { return fixed("ADD COLUMN `v;` INT AS (`c'd` * 2) VIRTUAL AFTER `c'd`"); }},
        {"add a column at the end",
         [](MetaTable& t) {
             auto c = std::make_shared<MetaColumn>();
             c->set_name("n 'x'");
             c->set_raw_type("VARCHAR");
             c->set_length(12);
             c->set_not_null(true);
             // A default is SQL text with its quotes, which sets a string apart from a bare NULL
             // or `current_timestamp()`. In the entry with a quote and a backslash the text is
             // 'a''b\\c' in both escaping modes and stands for the value a'b\c.
             c->set_default_value("''");
             t.get_columns()->push_back(c);
         },
         [](Escapes) { return fixed("ADD COLUMN `n 'x'` VARCHAR(12) NOT NULL DEFAULT ''"); }},
        {"drop a column", [](MetaTable& t) { t.get_columns()->erase(t.get_columns()->begin() + 4); },
         [](Escapes) { return fixed("DROP COLUMN `g;h`"); }},
        {"character set",
         [](MetaTable& t) {
             auto& c = column(t, "a`b");
             c.set_charset("latin1");
             // This is latin1's default collation, so the hand-written clause reaches the same
             // column by naming the character set alone.
             c.set_collation("latin1_swedish_ci");
         },
         [](Escapes) { return fixed("MODIFY `a``b` VARCHAR(20) CHARACTER SET latin1 NOT NULL DEFAULT 'x'"); }},
        {"character set with its own collation",
         [](MetaTable& t) {
             auto& c = column(t, "a`b");
             c.set_charset("latin1");
             c.set_collation("");
         },
         [](Escapes) { return fixed("MODIFY `a``b` VARCHAR(20) CHARACTER SET latin1 NOT NULL DEFAULT 'x'"); }},
        {"binary new column: the table's set's _bin collation",
         [](MetaTable& t) {
             auto c = std::make_shared<MetaColumn>();
             c->set_name("b'in");
             c->set_raw_type("VARCHAR");
             c->set_length(8);
             // BINARY picks the _bin collation of the column's character set. This column names no
             // set and takes the table's utf8mb4, so it ends as utf8mb4_bin.
             c->set_is_binary(true);
             t.get_columns()->push_back(c);
         },
         [](Escapes) { return fixed("ADD COLUMN `b'in` VARCHAR(8) BINARY NULL"); }},
        {"binary with a character set",
         [](MetaTable& t) {
             auto& c = column(t, "a`b");
             c.set_charset("latin1");
             c.set_collation("");
             // Here the set is the column's own, so the result is latin1_bin and not the
             // utf8mb4_bin that the table's default would give.
             c.set_is_binary(true);
         },
         [](Escapes) { return fixed("MODIFY `a``b` VARCHAR(20) CHARACTER SET latin1 BINARY NOT NULL DEFAULT 'x'"); }},
        {"collation", [](MetaTable& t) { column(t, "a`b").set_collation("utf8mb4_bin"); },
         [](Escapes) { return fixed("MODIFY `a``b` VARCHAR(20) COLLATE utf8mb4_bin NOT NULL DEFAULT 'x'"); }},
        {"auto increment", [](MetaTable& t) { column(t, "id").set_auto_increment(true); },
         [](Escapes) { return fixed("MODIFY id INT NOT NULL AUTO_INCREMENT"); }},
        // The display width stays as loaded.
        {"unsigned", [](MetaTable& t) { column(t, "c'd").set_is_unsigned(true); },
         [](Escapes) { return fixed("MODIFY `c'd` INT(11) UNSIGNED NULL DEFAULT 5"); }},
        {"zerofill",
         [](MetaTable& t) {
             column(t, "c'd").set_is_fill_zero(true);
             // The server makes a ZEROFILL column unsigned in any case and shows both words, so
             // the model carries both.
             column(t, "c'd").set_is_unsigned(true);
         },
         [](Escapes) { return fixed("MODIFY `c'd` INT(11) UNSIGNED ZEROFILL NULL DEFAULT 5"); }},
        {"column comment with quote and backslash", [](MetaTable& t) { column(t, "e f").set_comment("it's \\ \"q\""); },
         [](Escapes e) { return "MODIFY `e f` DECIMAL(10,2) NULL COMMENT " + Sql::quote_string("it's \\ \"q\"", e); }, true},
        {"table comment with quote and backslash", [](MetaTable& t) { t.set_comment("a 'b' \\ c;"); },
         [](Escapes e) { return "COMMENT = " + Sql::quote_string("a 'b' \\ c;", e); }, true},
        {"engine", [](MetaTable& t) { set_option(t, "ENGINE", "Aria"); }, [](Escapes) { return fixed("ENGINE = Aria"); }},
        {"row format", [](MetaTable& t) { set_option(t, "ROW_FORMAT", "COMPACT"); },
         [](Escapes) { return fixed("ROW_FORMAT = COMPACT"); }},
        {"auto increment counter", [](MetaTable& t) { set_option(t, "AUTO_INCREMENT", "1000"); },
         [](Escapes) { return fixed("AUTO_INCREMENT = 1000"); }},
        {"average row length", [](MetaTable& t) { set_option(t, "AVG_ROW_LENGTH", "120"); },
         [](Escapes) { return fixed("AVG_ROW_LENGTH = 120"); }},
        {"row counts",
         [](MetaTable& t) {
             set_option(t, "MIN_ROWS", "10");
             set_option(t, "MAX_ROWS", "5000");
         },
         [](Escapes) { return fixed("MIN_ROWS = 10, MAX_ROWS = 5000"); }},
        {"pack keys", [](MetaTable& t) { set_option(t, "PACK_KEYS", "1"); }, [](Escapes) { return fixed("PACK_KEYS = 1"); }},
        {"checksum", [](MetaTable& t) { set_option(t, "CHECKSUM", "1"); }, [](Escapes) { return fixed("CHECKSUM = 1"); }},
        {"delay key write", [](MetaTable& t) { set_option(t, "DELAY_KEY_WRITE", "1"); },
         [](Escapes) { return fixed("DELAY_KEY_WRITE = 1"); }},
        {"statistics",
         [](MetaTable& t) {
             set_option(t, "STATS_PERSISTENT", "1");
             set_option(t, "STATS_AUTO_RECALC", "0");
             set_option(t, "STATS_SAMPLE_PAGES", "30");
         },
         [](Escapes) { return fixed("STATS_PERSISTENT = 1, STATS_AUTO_RECALC = 0, STATS_SAMPLE_PAGES = 30"); }},
        {"table character set",
         [](MetaTable& t) {
             // Changes only the default for columns added later. The existing text columns keep
             // utf8mb4 and their rows are not converted, as DEFAULT CHARACTER SET does by hand,
             // unlike CONVERT TO.
             set_option(t, "CHARACTER SET", "latin1");
             set_option(t, "COLLATE", "latin1_general_ci");
         },
         [](Escapes) { return fixed("DEFAULT CHARACTER SET = latin1 COLLATE = latin1_general_ci"); }},
        {"table collation", [](MetaTable& t) { set_option(t, "COLLATE", "utf8mb4_unicode_ci"); },
         [](Escapes) { return fixed("COLLATE = utf8mb4_unicode_ci"); }},
        {"Aria options",
         [](MetaTable& t) {
             // TRANSACTIONAL and PAGE_CHECKSUM are options of the Aria engine, so the engine
             // changes in the same edit.
             set_option(t, "ENGINE", "Aria");
             set_option(t, "TRANSACTIONAL", "1");
             set_option(t, "PAGE_CHECKSUM", "1");
         },
         [](Escapes) { return fixed("ENGINE = Aria TRANSACTIONAL = 1 PAGE_CHECKSUM = 1"); }},
        {"key block size", [](MetaTable& t) { set_option(t, "KEY_BLOCK_SIZE", "8"); },
         [](Escapes) { return fixed("KEY_BLOCK_SIZE = 8"); }},
        // Neither takes "=" (the server refuses it) and MariaDB keeps neither; the table space is
        // a name, never loose SQL.
        {"storage", [](MetaTable& t) { set_option(t, "STORAGE", "disk"); }, [](Escapes) { return fixed("STORAGE DISK"); }},
        {"storage left to the server", [](MetaTable& t) { set_option(t, "STORAGE", "DEFAULT"); },
         [](Escapes) { return fixed(""); }},
        {"table space", [](MetaTable& t) { set_option(t, "TABLESPACE", "t s;1`"); },
         [](Escapes) { return fixed("TABLESPACE `t s;1```"); }},
    };
    return list;
}

// `designed_` takes the statements that `Design` generates and `by_hand_` the written ones. Both
// use the same table name, because SHOW CREATE TABLE prints it and the two outputs are compared as
// text.
class TableDesignServer : public Tavrin::TestSupport::TwinDatabases {
protected:
    TableDesignServer() : TwinDatabases("tdes", "thand") {}

    // CHECKSUM TABLE answers with the table's name and then the checksum, so the value wanted is
    // in column 1, counted from zero.
    std::string checksum(const std::string& db, const std::string& table) {
        return value("CHECKSUM TABLE " + name(db, table), 1);
    }
    // The plain CREATE TABLE fails on a name still in use, so a caller that reuses a name has to
    // drop both tables first.
    void make_twins(const std::string& table) {
        for (const auto& db : {designed_, by_hand_}) {
            conn_->execute_no_query("CREATE TABLE " + name(db, table) + base_table);
            conn_->execute_no_query("INSERT INTO " + name(db, table) + base_rows);
        }
    }
};

// Each edit starts from new twins: the table is read, edited in memory and compared with a second
// read, and the resulting script runs on one twin while the hand-written ALTER runs on the other.
// Definitions and row checksums must then agree.
TEST_F(TableDesignServer, EachEditEndsAsTheSameChangeWrittenByHand) {
    // Table names with a backtick, a quote, a space and a semicolon.
    const std::vector<std::string> names = {"t`1", "t'2", "t 3", "t;4"};
    for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        // Has to come before any text is generated, since a literal means different things in the
        // two modes: 'b\\c' holds one backslash with backslash escapes and two under
        // NO_BACKSLASH_ESCAPES.
        Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
        std::size_t n = 0;
        for (const auto& edit : edits()) {
            // The four names take turns, so the fifth edit is back on the first name. The count
            // restarts with each mode, which gives an edit the same name in both.
            const std::string table = names[n++ % names.size()];
            SCOPED_TRACE(std::string(edit.what) + " on " + table +
                         (escapes == Escapes::backslash ? " (backslash escapes)" : " (NO_BACKSLASH_ESCAPES)"));
            make_twins(table);
            // Taken before anything runs, as the reference for edits marked `same_checksum`.
            const std::string sum = checksum(designed_, table);

            auto edited = Design::read_table(*conn_, designed_, designed_, table);
            for (const auto& c : *edited->get_columns()) c->set_original(c->get_name()); // as the designer keeps them
            edit.edit(*edited);
            // Nothing has been run yet, so this second read still gives the table as it was before
            // the edit.
            const std::string text = Design::alter_text(*conn_, Design::read_table(*conn_, designed_, designed_, table),
                                                        *edited);
            // Some options leave no trace in SHOW CREATE TABLE, so for them the twins would match
            // even if the edit had produced nothing.
            ASSERT_FALSE(text.empty());
            // A failing script is recorded together with its text and the loop goes on, so the
            // twins are still compared and dropped before the next edit.
            try {
                Design::run_script(*conn_, text);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what() << "\n" << text;
            }
            // Outside the try block on purpose of the comparison: without the hand-made side there
            // is nothing to compare with, so an exception here ends the test.
            conn_->execute_no_query("ALTER TABLE " + name(by_hand_, table) + " " + edit.by_hand(escapes));

            EXPECT_EQ(show_create(designed_, table), show_create(by_hand_, table)) << text;
            if (edit.same_checksum) {
                EXPECT_EQ(checksum(designed_, table), sum) << text;
            }
            // SHOW CREATE TABLE says nothing about rows, so lost or altered values show up only
            // here.
            EXPECT_EQ(checksum(designed_, table), checksum(by_hand_, table)) << text;
            // Read back, the same edit again has nothing left to do.
            auto again = Design::read_table(*conn_, designed_, designed_, table);
            EXPECT_EQ(Design::alter_text(*conn_, Design::read_table(*conn_, designed_, designed_, table), *again), "");
            // The same names come round again after four edits, and `make_twins` needs them free.
            for (const auto& db : {designed_, by_hand_}) conn_->execute_no_query("DROP TABLE " + name(db, table));
        }
    }
}

// Opened and saved untouched, no table of the grammar fixture gets a statement.
TEST_F(TableDesignServer, AnUntouchedTableGivesNoStatement) {
    // Makes `designed_` the current database, so that fixture statements naming no database create
    // their objects where the reads below look for them.
    conn_->execute_no_query("USE " + Sql::quote_identifier(designed_));
    for (const auto& statement : Tavrin::TestSupport::grammar_fixture()) conn_->execute_no_query(statement);
    for (const auto& object : Tavrin::TestSupport::grammar_objects()) {
        if (std::string(object.kind) != "TABLE") continue;
        auto edited = Design::read_table(*conn_, designed_, designed_, object.name);
        for (const auto& c : *edited->get_columns()) c->set_original(c->get_name());
        EXPECT_EQ(Design::alter_text(*conn_, Design::read_table(*conn_, designed_, designed_, object.name), *edited), "")
            << object.name;
    }
}

// Saved untouched, in either escaping mode, no table of the grammar fixture runs a statement: the
// session's own counters of what changes a table or its triggers stay as they were.
TEST_F(TableDesignServer, AnUntouchedTableSavedRunsNoStatement) {
    conn_->execute_no_query("USE " + Sql::quote_identifier(designed_));
    for (const auto& statement : Tavrin::TestSupport::grammar_fixture()) conn_->execute_no_query(statement);
    // Joining the counters in name order gives one string that can be compared whole. Reading them
    // is a SELECT, which moves none of the counters listed. They belong to the session, so they
    // cover only what runs on `conn_`.
    const auto counters = [&] {
        return value("SELECT GROUP_CONCAT(CONCAT(VARIABLE_NAME, '=', VARIABLE_VALUE) ORDER BY VARIABLE_NAME) FROM "
                     "information_schema.SESSION_STATUS WHERE VARIABLE_NAME IN ('Com_alter_table', "
                     "'Com_create_table', 'Com_create_trigger', 'Com_drop_trigger', 'Com_drop_table', "
                     "'Com_rename_table')");
    };
    for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
        for (const auto& object : Tavrin::TestSupport::grammar_objects()) {
            if (std::string(object.kind) != "TABLE") continue;
            SCOPED_TRACE(std::string(object.name) + (escapes == Escapes::backslash ? " (backslash escapes)"
                                                                                    : " (NO_BACKSLASH_ESCAPES)"));
            // Both baselines are taken anew for each table, so a difference points at the table
            // being saved.
            const std::string before = show_create(designed_, object.name), ran = counters();
            auto edited = Design::read_table(*conn_, designed_, designed_, object.name);
            for (const auto& c : *edited->get_columns()) c->set_original(c->get_name());
            // Compares and runs in one call. The returned text alone could not prove that nothing
            // was executed, so the counters and the definition are checked after it.
            EXPECT_EQ(Design::alter_and_run(*conn_, designed_, designed_, object.name, *edited), "");
            EXPECT_EQ(counters(), ran);
            EXPECT_EQ(show_create(designed_, object.name), before);
        }
    }
}

// The table went from under the edit (dropped, or renamed by another session): the run fails on
// reading it and makes nothing, neither the table again nor its triggers or keys elsewhere.
TEST_F(TableDesignServer, AnEditOfATableGoneFailsAndMakesNothing) {
    // The referenced table is created once and outlives both cases, so the foreign key of each
    // edited table has a parent outside the table that disappears.
    conn_->execute_no_query("CREATE TABLE " + name(designed_, "p;") + " (id INT NOT NULL PRIMARY KEY)");
    struct Case {
        const char* what;
        std::string behind; // after "<table> ", on another session
    };
    // The order matters where foreign key names are unique within a database: the second case can
    // use `f k` again because the first has dropped its table, while a renamed table would still
    // hold the name.
    for (const auto& c : {Case{"dropped", "DROP TABLE "}, Case{"renamed", "RENAME TABLE "}}) {
        SCOPED_TRACE(c.what);
        const std::string table = std::string("g'one ") + c.what;
        conn_->execute_no_query("CREATE TABLE " + name(designed_, table) + " (id INT NOT NULL PRIMARY KEY, p INT, "
                                "CONSTRAINT `f k` FOREIGN KEY (p) REFERENCES " + name(designed_, "p;") + " (id))");
        conn_->execute_no_query("CREATE TRIGGER " + name(designed_, table + " tr") + " BEFORE INSERT ON " +
                                name(designed_, table) + " FOR EACH ROW SET NEW.p = NULL");
        auto edited = Design::read_table(*conn_, designed_, designed_, table);
        for (const auto& col : *edited->get_columns()) col->set_original(col->get_name());
        // Gives the save a real difference to write, made while the table was still there to be
        // read.
        column(*edited, "p").set_comment("changed");
        const std::string renamed = "mo`ved " + std::string(c.what);
        {
            auto other = MariaDBConnection::create();
            other->open(Tavrin::TestSupport::server_record(server_));
            // For the second case this gives RENAME TABLE, the old name, TO and the new name, with
            // `mo``ved renamed` as its quoted table part. For the first it ends after the old
            // name.
            other->execute_no_query(c.behind + name(designed_, table) +
                                    (std::string(c.what) == "renamed" ? " TO " + name(designed_, renamed) : ""));
            other->close();
        }
        // A snapshot of the table names, the triggers and, after a rename, the moved table's
        // definition. CREATED is included so that a trigger dropped and made again with the same
        // body can be told from one left alone. The trigger list needs no order, as there is at
        // most one trigger at a time.
        const auto schema_now = [&] {
            return value("SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME) FROM information_schema.TABLES WHERE "
                         "TABLE_SCHEMA = " + Sql::quote_string(designed_)) +
                   "\n" +
                   value("SELECT GROUP_CONCAT(CONCAT_WS(' | ', TRIGGER_NAME, EVENT_OBJECT_TABLE, ACTION_STATEMENT, "
                         "CREATED)) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " +
                         Sql::quote_string(designed_)) +
                   "\n" +
                   (std::string(c.what) == "renamed" ? show_create(designed_, renamed) : std::string());
        };
        // Taken after the other session's change, so that only what the failed save does can make
        // a difference.
        const std::string before = schema_now();
        try {
            Design::alter_and_run(*conn_, designed_, designed_, table, *edited);
            ADD_FAILURE() << "ran";
        } catch (const Tavrin::Error& e) {
            // The wording is the server's for a missing table, which tells this failure from one
            // with another cause.
            EXPECT_NE(e.message().find("doesn't exist"), std::string::npos) << e.message();
        }
        EXPECT_EQ(schema_now(), before);
    }
}

TEST_F(TableDesignServer, ANewTableIsCreatedAndATakenNameFails) {
    auto table = std::make_shared<MetaTable>(designed_, designed_, "new `t`;");
    // Inside the loop `name` is the column's name and hides the fixture's `name()`. Length 0
    // leaves INT without a width, as in the hand-written table.
    for (const auto& [name, type, length] : {std::tuple{"id", "INT", 0}, {"n'm", "VARCHAR", 30}}) {
        auto c = std::make_shared<MetaColumn>();
        c->set_name(name);
        c->set_raw_type(type);
        c->set_length(static_cast<std::uint64_t>(length));
        table->get_columns()->push_back(c);
    }
    column(*table, "id").set_not_null(true);
    column(*table, "id").set_is_primary_key(true);
    // The comment ends in a backslash, which with backslash escapes would swallow the closing
    // quote if it were written undoubled.
    table->set_comment("o'k \\");
    const std::string text = Design::create_text(*conn_, *table);
    // Checks that the text starts this way, with the quoted name right after CREATE TABLE. An IF
    // NOT EXISTS in between would let the second run below pass with a mere warning.
    EXPECT_EQ(text.rfind("CREATE TABLE `", 0), 0u) << text;
    Design::run_script(*conn_, text);
    // This test sets no escaping mode itself, so the literal is quoted for the mode the connection
    // reports.
    conn_->execute_no_query("CREATE TABLE " + name(by_hand_, "new `t`;") +
                            " (id INT NOT NULL PRIMARY KEY, `n'm` VARCHAR(30)) COMMENT " +
                            Sql::quote_string("o'k \\", conn_->statement()->get_escapes()));
    EXPECT_EQ(show_create(designed_, "new `t`;"), show_create(by_hand_, "new `t`;"));
    // Its name is taken now: the same statement fails instead of passing as done.
    EXPECT_THROW(Design::run_script(*conn_, text), std::exception);
}

// The semicolons inside the table name and the first comment must not split a statement. The
// second statement fails because `id` exists, and the third would overwrite the comment if it were
// still run.
TEST_F(TableDesignServer, AScriptStopsAtItsFirstFailure) {
    make_twins("s;1");
    const std::string text = "ALTER TABLE " + name(designed_, "s;1") + " COMMENT = 'a;b';\n" +
                             "ALTER TABLE " + name(designed_, "s;1") + " ADD COLUMN id INT;\n" + // taken
                             "ALTER TABLE " + name(designed_, "s;1") + " COMMENT = 'never';\n";
    EXPECT_THROW(Design::run_script(*conn_, text), std::exception);
    // Finding 'a;b' proves two things: the first statement took effect and stayed after the
    // failure, and the third did not replace it.
    EXPECT_NE(show_create(designed_, "s;1").find("COMMENT='a;b'"), std::string::npos);
}

} // namespace

} // namespace TableDesignServerTest
