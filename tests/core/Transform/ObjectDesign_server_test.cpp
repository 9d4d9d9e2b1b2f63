// An index, trigger or view designer's save must end as the same object written by hand, and a failing
// replacement must leave the old object exactly as it was. Names that need quoting and both
// escaping modes included.
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaTrigger.hpp"
#include "core/Model/MetaView.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/ObjectDesign.hpp"
#include "tests/core/Supports/Database/MariaDB/GrammarFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/core/Transform/TwinDatabases.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Tavrin::Verdane::MetaModel::MetaIndex;
using Tavrin::Verdane::MetaModel::MetaTrigger;
using Tavrin::Verdane::MetaModel::MetaView;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace IndexDesign = Tavrin::Verdane::Transform::IndexDesign;
namespace TriggerDesign = Tavrin::Verdane::Transform::TriggerDesign;
namespace ViewDesign = Tavrin::Verdane::Transform::ViewDesign;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using Escapes = Sql::Escapes;

// Goes into the trace of a failure, as the same form runs once in each mode.
const char* mode_name(Escapes escapes) {
    return escapes == Escapes::backslash ? " (backslash escapes)" : " (NO_BACKSLASH_ESCAPES)";
}

// Every test works on two databases that start out alike. designed_ receives what the design code
// saves, by_hand_ the statement spelled out in the test, and then the server's own account of both
// is compared. The connection, both database names, name() and show_create() come from the base
// class.
class ObjectDesignServer : public Tavrin::TestSupport::TwinDatabases {
protected:
    ObjectDesignServer() : TwinDatabases("odes", "ohand") {}

    // What the server keeps of a trigger, its firing place included (SHOW CREATE TRIGGER repeats
    // the statement as typed, which a replacement never is).
    std::string trigger_row(const std::string& db, const std::string& trigger) {
        auto model = conn_->execute_as_model(
            "SELECT EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION, ACTION_ORDER, ACTION_STATEMENT, DEFINER, "
            "SQL_MODE FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " +
            // Quotes doubled: the session's mode may be either.
            Sql::quote_string(db, Escapes::no_backslash) + " AND TRIGGER_NAME = " +
            Sql::quote_string(trigger, Escapes::no_backslash));
        // A trigger that has gone gives a text no real row can equal, so the comparison with an
        // earlier row fails with a readable message instead of reading a row that is not there.
        if (model->get_n_items() != 1) return "(none)";
        std::string row;
        // The 7 must match the number of columns selected above. The schema is not among them, so
        // rows from the two databases can be compared directly.
        for (unsigned c = 0; c < 7; ++c) row += model->get_value_at(c, 0)->to_string() + " | ";
        return row;
    }
    // The statement must leave its names unqualified, since USE decides where it lands. Afterwards
    // by_hand_ is the current database, so the saves on designed_ that follow run while another
    // database is selected.
    void twins(const std::string& statement_after_db) {
        for (const auto& db : {designed_, by_hand_}) {
            conn_->execute_no_query("USE " + Sql::quote_identifier(db));
            conn_->execute_no_query(statement_after_db);
        }
    }

};

// One kind of index with a single edit to it. `table` and `index` build the starting point in both
// databases, `edit` changes the model that is saved, and `by_hand` gives the ALTER that must lead
// to the same table.
struct IndexForm {
    const char* what;
    const char* table;  // CREATE TABLE t ...
    // Holds "{}" where with_name() puts the quoted index name.
    const char* index;  // the index's definition after ALTER TABLE t ADD
    // One edit of the read index and the same change by hand (after ALTER TABLE t).
    std::function<void(MetaIndex&, Escapes)> edit;
    // Null when the server must refuse the edit. The test then expects an error and an unchanged
    // table.
    std::function<std::string(const std::string& index, Escapes)> by_hand;
};

std::string q(const std::string& n) { return Sql::quote_identifier(n); }

// The list is built on the first call and kept, so the returned reference stays valid for the
// whole run.
const std::vector<IndexForm>& index_forms() {
    static const std::vector<IndexForm> list = {
        {"unique", "(a INT, b VARCHAR(10))", "UNIQUE INDEX {} (a, b)",
         [](MetaIndex& i, Escapes) { i.set_kind(""); },
         [](const std::string& i, Escapes) { return "DROP INDEX " + q(i) + ", ADD INDEX " + q(i) + " (a, b)"; }},
        {"fulltext", "(a INT, body TEXT) ENGINE=InnoDB", "FULLTEXT INDEX {} (body)",
         [](MetaIndex& i, Escapes) { i.set_comment("ft"); },
         [](const std::string& i, Escapes) {
             // A new comment takes a new index here. DROP and ADD share one ALTER TABLE, so a
             // failure of the second part leaves the old index in place.
             return "DROP INDEX " + q(i) + ", ADD FULLTEXT INDEX " + q(i) + " (body) COMMENT 'ft'";
         }},
        {"spatial", "(a INT, p POINT NOT NULL) ENGINE=InnoDB", "SPATIAL INDEX {} (p)",
         [](MetaIndex& i, Escapes) { (*i.get_attributes())["IGNORED"] = "YES"; },
         [](const std::string& i, Escapes) { return "ALTER INDEX " + q(i) + " IGNORED"; }},
        {"prefix 3072", "(a INT, v VARCHAR(4000) CHARACTER SET latin1) ENGINE=InnoDB", "INDEX {} (v(3072))",
         [](MetaIndex& i, Escapes) { (*i.get_columns())[0] = "`v`(100) DESC"; },
         [](const std::string& i, Escapes) { return "DROP INDEX " + q(i) + ", ADD INDEX " + q(i) + " (v(100) DESC)"; }},
        {"descending", "(a INT, b INT)", "INDEX {} (a DESC, b)",
         [](MetaIndex& i, Escapes) { i.get_columns()->push_back("`a` + `b`"); },
         nullptr}, // an expression is no key part: the server refuses, the old index stays
        {"hash on memory", "(a INT, b INT) ENGINE=MEMORY", "INDEX {} USING HASH (a)",
         [](MetaIndex& i, Escapes) { i.get_columns()->push_back("`b`"); },
         [](const std::string& i, Escapes) { return "DROP INDEX " + q(i) + ", ADD INDEX " + q(i) + " USING HASH (a, b)"; }},
        {"comment with quote and backslash", "(a INT)", "INDEX {} (a) COMMENT 'it''s a \\\\ path'",
         [](MetaIndex& i, Escapes) { i.set_comment("o'k \\ \"x\""); },
         [](const std::string& i, Escapes e) {
             // The same comment text has to be written differently in each mode, hence the Escapes
             // argument that most forms ignore.
             return "DROP INDEX " + q(i) + ", ADD INDEX " + q(i) + " (a) COMMENT " + Sql::quote_string("o'k \\ \"x\"", e);
         }},
        {"ignored", "(a INT, b INT)", "INDEX {} (a) IGNORED",
         [](MetaIndex& i, Escapes) { i.get_attributes()->erase("IGNORED"); },
         [](const std::string& i, Escapes) { return "ALTER INDEX " + q(i) + " NOT IGNORED"; }},
        {"key block size", "(a INT, b INT) ENGINE=InnoDB", "INDEX {} (a) KEY_BLOCK_SIZE=8",
         [](MetaIndex& i, Escapes) { i.set_kind("UNIQUE"); },
         [](const std::string& i, Escapes) {
             // KEY_BLOCK_SIZE is repeated because the edit changes only the kind; losing the
             // option during the save would show as a difference.
             return "DROP INDEX " + q(i) + ", ADD UNIQUE INDEX " + q(i) + " (a) KEY_BLOCK_SIZE=8";
         }},
        {"algorithm and lock", "(a INT, b INT)", "INDEX {} (a)",
         [](MetaIndex& i, Escapes) {
             // The algorithm says how the ALTER is carried out and is not stored with the index,
             // so a column is added too, to give the tables something to compare.
             i.set_algorithm("COPY");
             i.get_columns()->push_back("`b`");
         },
         [](const std::string& i, Escapes) { return "DROP INDEX " + q(i) + ", ADD INDEX " + q(i) + " (a, b), ALGORITHM=COPY"; }},
        {"lock", "(a INT, b INT)", "INDEX {} (a)",
         [](MetaIndex& i, Escapes) {
             // LOCK is not stored either. The statement by hand leaves it out and must still end
             // in the same table.
             i.set_lock("SHARED");
             i.set_kind("UNIQUE");
         },
         [](const std::string& i, Escapes) { return "DROP INDEX " + q(i) + ", ADD UNIQUE INDEX " + q(i) + " (a)"; }},
    };
    return list;
}

// Replaces the first "{}" only. The text must contain one, as replace() throws when find() returns
// npos.
std::string with_name(std::string text, const std::string& index) {
    text.replace(text.find("{}"), 2, q(index));
    return text;
}

// Runs each form through two saves, one without a change and one with its edit, in both escaping
// modes. Tables are created and dropped per form, so no form sees the remains of another.
TEST_F(ObjectDesignServer, EachIndexFormSavedUntouchedOrEditedEndsAsWrittenByHand) {
    const std::vector<std::string> tables = {"t`1", "t'2", "t 3", "t;4"};
    const std::vector<std::string> indexes = {"i;1", "i`2", "i'3", "i 4"};
    for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
        std::size_t n = 0;
        for (const auto& form : index_forms()) {
            // `table` is initialised before `index` advances n, so both use the same number. There
            // are more forms than names, so the names repeat: form 5, the hash index, gets "t'2"
            // and "i`2".
            const std::string table = tables[n % tables.size()], index = indexes[n++ % indexes.size()];
            SCOPED_TRACE(std::string(form.what) + " on " + table + mode_name(escapes));
            twins("CREATE TABLE " + q(table) + " " + form.table);
            // Both databases get the same literal in the same mode, so they start equal in either.
            // The form with a backslash in its comment simply stores one backslash under backslash
            // escapes and two without them.
            twins("ALTER TABLE " + q(table) + " ADD " + with_name(form.index, index));
            // Taken once per form, before the first save. It serves the untouched save as well as
            // the refused edit.
            const std::string before = show_create(designed_, table);

            // Opened and saved untouched: the same index.
            auto loaded = IndexDesign::read_index(*conn_, designed_, designed_, table, index);
            // A separate copy, because save() compares or combines two models: the index as read
            // and the index as wanted.
            auto same = std::static_pointer_cast<MetaIndex>(loaded->clone());
            std::string text;
            // The assignment is inside the macro so the statement is at hand for the messages
            // below.
            EXPECT_NO_THROW(text = IndexDesign::save(*conn_, loaded.get(), *same));
            // An ALTER is sent even when nothing was edited, so the next comparison really tests
            // that the index is rebuilt with all its properties.
            EXPECT_EQ(text.rfind("ALTER TABLE ", 0), 0u) << text;
            EXPECT_EQ(show_create(designed_, table), before) << text;

            // One edit, against the same edit by hand.
            loaded = IndexDesign::read_index(*conn_, designed_, designed_, table, index);
            // The edit goes to a copy and `loaded` keeps describing the index on the server, which
            // save() needs to know what it replaces.
            auto edited = std::static_pointer_cast<MetaIndex>(loaded->clone());
            form.edit(*edited, escapes);
            if (!form.by_hand) {
                EXPECT_THROW(IndexDesign::save(*conn_, loaded.get(), *edited), Tavrin::Error);
                // The refused statement must have dropped nothing: the index is still there as
                // created.
                EXPECT_EQ(show_create(designed_, table), before);
            } else {
                try {
                    text = IndexDesign::save(*conn_, loaded.get(), *edited);
                } catch (const std::exception& e) {
                    // The error is recorded and the loop goes on. Leaving here would skip the DROP
                    // TABLE below.
                    ADD_FAILURE() << e.what();
                }
                // Runs in the same mode as the save, since form.by_hand() quoted its literals for
                // `escapes`.
                conn_->execute_no_query("ALTER TABLE " + name(by_hand_, table) + " " + form.by_hand(index, escapes));
                EXPECT_EQ(show_create(designed_, table), show_create(by_hand_, table)) << text;
            }
            // The table names come round again after four forms and in the second mode, so CREATE
            // TABLE would fail if these stayed.
            for (const auto& db : {designed_, by_hand_}) conn_->execute_no_query("DROP TABLE " + name(db, table));
        }
    }
}

// Each case fails for a different reason, but all of them start from the same index, so none may
// leave a trace for the next.
TEST_F(ObjectDesignServer, AFailingIndexReplacementLeavesTheOldIndex) {
    twins("CREATE TABLE `d;1` (a INT, b INT, KEY `k'1` (a) COMMENT 'keep')");
    // Column a holds 1 twice, which is what makes the UNIQUE case fail. Only designed_ needs the
    // rows, as by_hand_ plays no part in this test.
    conn_->execute_no_query("INSERT INTO " + name(designed_, "d;1") + " VALUES (1, 1), (1, 2)");
    struct Case {
        const char* what;
        std::function<void(MetaIndex&)> edit;
    };
    const std::vector<Case> cases = {
        {"unique over duplicates", [](MetaIndex& i) { i.set_kind("UNIQUE"); }},
        {"unknown column", [](MetaIndex& i) { i.get_columns()->push_back("`nope`"); }},
        {"fulltext over a number", [](MetaIndex& i) { i.set_kind("FULLTEXT"); }},
        {"moved to an unknown table", [](MetaIndex& i) { i.set_entity("missing"); }},
    };
    // Read once for all cases: since each save must fail without effect, one snapshot fits them
    // all.
    const std::string before = show_create(designed_, "d;1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The names hold a semicolon and a quote, and are passed unquoted; quoting them is left to
        // the code under test.
        auto loaded = IndexDesign::read_index(*conn_, designed_, designed_, "d;1", "k'1");
        auto edited = std::static_pointer_cast<MetaIndex>(loaded->clone());
        c.edit(*edited);
        EXPECT_THROW(IndexDesign::save(*conn_, loaded.get(), *edited), Tavrin::Error);
        // For the move this is the table the index came from: dropping it there before the new
        // table had been found would show here.
        EXPECT_EQ(show_create(designed_, "d;1"), before);
    }
}

// A null first model means there is nothing to replace, so save() must create and may not touch an
// index that has the same name.
TEST_F(ObjectDesignServer, ANewIndexIsCreatedAndATakenNameIsRefused) {
    twins("CREATE TABLE `n t` (a INT, b TEXT, KEY `x` (a))");
    auto index = std::make_shared<MetaIndex>(designed_, designed_, "n t", "new `i`;");
    index->set_kind("UNIQUE");
    // Key parts are SQL text with the column already quoted, unlike the index name, which is given
    // plain.
    index->append("`a`");
    // A TEXT column can be indexed only by a prefix, hence the length.
    index->append("`b`(20) DESC");
    index->set_comment("a'b\\c");
    const std::string text = IndexDesign::save(*conn_, nullptr, *index);
    // A new index is written as CREATE INDEX, where the edits of existing ones begin with ALTER
    // TABLE.
    EXPECT_EQ(text.rfind("CREATE UNIQUE INDEX ", 0), 0u) << text;
    // The backquotes within the name are doubled by hand, so this does not rely on the quoting
    // that is being tested.
    conn_->execute_no_query("ALTER TABLE " + name(by_hand_, "n t") + " ADD UNIQUE INDEX `new ``i``;` (a, b(20) DESC) COMMENT " +
                            Sql::quote_string("a'b\\c", conn_->statement()->get_escapes()));
    EXPECT_EQ(show_create(designed_, "n t"), show_create(by_hand_, "n t"));

    const std::string before = show_create(designed_, "n t");
    auto taken = std::make_shared<MetaIndex>(designed_, designed_, "n t", "x");
    // The existing `x` is on column a. Using b makes a silent replacement visible in the
    // comparison below.
    taken->append("`b`(5)");
    EXPECT_THROW(IndexDesign::save(*conn_, nullptr, *taken), Tavrin::Error);
    EXPECT_EQ(show_create(designed_, "n t"), before);
}

// Like IndexForm, but with whole statements, because a trigger is replaced as a whole. `edit`
// changes one property, and `by_hand` repeats the full trigger with that property changed.
struct TriggerForm {
    const char* what;
    const char* create; // after "CREATE ", "{}" for the name
    // A trigger keeps the sql_mode it was created under and its body is read by it: "OLD"."a"
    // names a column under ANSI_QUOTES and is a pair of strings otherwise.
    const char* mode;   // the sql_mode it is written under ("" the session's)
    std::function<void(MetaTrigger&)> edit;
    const char* by_hand; // the edited trigger after "CREATE OR REPLACE ", "{}" for the name
};

// The later forms are written for a particular sql_mode, in which the same body would mean
// something else or fail under the session's own.
const std::vector<TriggerForm>& trigger_forms() {
    static const std::vector<TriggerForm> list = {
        {"before insert", "TRIGGER {} BEFORE INSERT ON `t;1` FOR EACH ROW SET NEW.a = 1", "",
         [](MetaTrigger& g) { g.set_body("SET NEW.a = 2"); }, "TRIGGER {} BEFORE INSERT ON `t;1` FOR EACH ROW SET NEW.a = 2"},
        {"after update with definer", "DEFINER = `some one`@`localhost` TRIGGER {} AFTER UPDATE ON `t;1` FOR EACH ROW SET @x = OLD.a", "",
         [](MetaTrigger& g) { g.set_timing("BEFORE"); },
         "DEFINER = `some one`@`localhost` TRIGGER {} BEFORE UPDATE ON `t;1` FOR EACH ROW SET @x = OLD.a"},
        {"before delete, body with ; and quotes",
         "TRIGGER {} BEFORE DELETE ON `t;1` FOR EACH ROW BEGIN SET @s = 'a;b''c'; SET @t = \"d;e\"; END", "",
         [](MetaTrigger& g) { g.set_event("INSERT"); },
         "TRIGGER {} BEFORE INSERT ON `t;1` FOR EACH ROW BEGIN SET @s = 'a;b''c'; SET @t = \"d;e\"; END"},
        {"after delete under ANSI_QUOTES", "TRIGGER {} AFTER DELETE ON \"t;1\" FOR EACH ROW SET @q = \"OLD\".\"a\"",
         "ANSI_QUOTES", [](MetaTrigger& g) { g.set_body("SET @q = \"OLD\".\"a\" + 1"); },
         "TRIGGER {} AFTER DELETE ON \"t;1\" FOR EACH ROW SET @q = \"OLD\".\"a\" + 1"},
        {"after insert under NO_BACKSLASH_ESCAPES", "TRIGGER {} AFTER INSERT ON `t;1` FOR EACH ROW SET @p = 'c:\\dir''s'",
         "NO_BACKSLASH_ESCAPES", [](MetaTrigger& g) { g.set_body("SET @p = 'c:\\other'"); },
         "TRIGGER {} AFTER INSERT ON `t;1` FOR EACH ROW SET @p = 'c:\\other'"},
        {"before update with backslash escapes", "TRIGGER {} BEFORE UPDATE ON `t;1` FOR EACH ROW SET @p = 'a\\'b'",
         "STRICT_TRANS_TABLES", [](MetaTrigger& g) { g.set_body("SET @p = 'a\\\\b'"); },
         "TRIGGER {} BEFORE UPDATE ON `t;1` FOR EACH ROW SET @p = 'a\\\\b'"},
    };
    return list;
}

// Runs `text` (the name put in for "{}") in `db` under `mode`, the session's own afterwards.
void run_in_mode(MariaDBConnection& conn, const std::string& db, const char* mode, const std::string& head,
                 std::string text, const std::string& trigger) {
    // `text` is taken by value, so the form's constant stays unchanged for the other database.
    text.replace(text.find("{}"), 2, q(trigger));
    conn.execute_no_query("USE " + q(db));
    // The old mode is kept in a user variable on the server, which lives as long as the
    // connection.
    conn.execute_no_query("SET @keep = @@sql_mode");
    // This replaces the whole mode and does not add to it, so the escaping follows from `mode`
    // too: under "STRICT_TRANS_TABLES" a backslash escapes whatever the session had set.
    if (*mode) conn.execute_no_query(std::string("SET sql_mode = '") + mode + "'");
    // The server stores the mode in force at this moment with the trigger, so it must not be
    // restored any earlier.
    conn.execute_no_query(head + text);
    conn.execute_no_query("SET sql_mode = @keep");
}

// The stored row includes SQL_MODE and DEFINER, so a save that wrote the right body under the
// wrong mode or user would still fail here.
TEST_F(ObjectDesignServer, EachTriggerFormSavedUntouchedOrEditedEndsAsWrittenByHand) {
    const std::vector<std::string> names = {"g`1", "g'2", "g 3", "g;4"};
    for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        std::size_t n = 0;
        for (const auto& form : trigger_forms()) {
            // Six forms share four names. The fifth gets "g`1" again, which is free because its
            // table was dropped with the trigger on it.
            const std::string trigger = names[n++ % names.size()];
            SCOPED_TRACE(std::string(form.what) + mode_name(escapes));
            // This has to come before the escapes are set: DEFAULT replaces the whole mode and
            // would undo them.
            conn_->execute_no_query("SET SESSION sql_mode = DEFAULT"); // a save leaves the trigger's
            Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
            twins("CREATE TABLE `t;1` (a INT)");
            for (const auto& db : {designed_, by_hand_}) run_in_mode(*conn_, db, form.mode, "CREATE ", form.create, trigger);
            // Read after the mode was restored, so the row shows the trigger's own stored mode,
            // not the session's.
            const std::string before = trigger_row(designed_, trigger);

            // Opened and saved untouched: the same trigger.
            auto loaded = TriggerDesign::read_trigger(*conn_, designed_, designed_, trigger);
            auto same = std::static_pointer_cast<MetaTrigger>(loaded->clone());
            // Without attributes the copy tells save() nothing about them, so what has to survive
            // must come from `loaded` or the server.
            same->get_attributes()->clear();
            std::string text;
            try {
                text = TriggerDesign::save(*conn_, loaded.get(), *same);
            } catch (const std::exception& e) {
                // Recorded, not thrown on, so that the table is dropped and the other forms still
                // run.
                ADD_FAILURE() << e.what();
            }
            // The trigger stays on its table, so one replacing statement is enough and no separate
            // DROP is expected.
            EXPECT_EQ(text.rfind("CREATE OR REPLACE ", 0), 0u) << text;
            EXPECT_EQ(trigger_row(designed_, trigger), before) << text;

            // One edit, against the same edit by hand.
            Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
            // Read anew, as the trigger on the server is now the one the first save created.
            loaded = TriggerDesign::read_trigger(*conn_, designed_, designed_, trigger);
            auto edited = std::static_pointer_cast<MetaTrigger>(loaded->clone());
            edited->get_attributes()->clear();
            form.edit(*edited);
            try {
                text = TriggerDesign::save(*conn_, loaded.get(), *edited);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            // The save may have left another mode behind. For a form with an empty mode the
            // trigger by hand takes the session's mode, so it has to be the same one the designed
            // trigger was created under.
            Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
            run_in_mode(*conn_, by_hand_, form.mode, "CREATE OR REPLACE ", form.by_hand, trigger);
            // The order of firing, the mode and the definer are compared along with the body, and
            // `text` shows what was sent when they differ.
            EXPECT_EQ(trigger_row(designed_, trigger), trigger_row(by_hand_, trigger)) << text;
            // Dropping the table drops its triggers, which frees the name in both databases.
            for (const auto& db : {designed_, by_hand_}) conn_->execute_no_query("DROP TABLE " + name(db, "t;1"));
        }
    }
}

// A trigger created without an order clause goes behind the others of the same time and event. A
// replacement that forgot the clause would move g0 from place 1 to place 4.
TEST_F(ObjectDesignServer, AReplacedTriggerKeepsItsFiringPlaceAndItsOrderClause) {
    twins("CREATE TABLE t (a INT)");
    for (const char* g : {"g1", "g2", "g3"})
        twins(std::string("CREATE TRIGGER ") + g + " BEFORE INSERT ON t FOR EACH ROW SET NEW.a = NEW.a + 1");
    // PRECEDES puts g0 first although it was created last, so the firing order is g0, g1, g2, g3
    // and differs from the order of creation.
    twins("CREATE TRIGGER g0 BEFORE INSERT ON t FOR EACH ROW PRECEDES g1 SET NEW.a = 0");
    // The first, a middle and the last one: the first has nothing to follow and the last has
    // nothing to precede, so no single kind of clause fits all.
    for (const char* g : {"g0", "g2", "g3"}) {
        SCOPED_TRACE(g);
        const std::string before = trigger_row(designed_, g);
        auto loaded = TriggerDesign::read_trigger(*conn_, designed_, designed_, g);
        auto edited = std::static_pointer_cast<MetaTrigger>(loaded->clone());
        edited->get_attributes()->clear();
        TriggerDesign::save(*conn_, loaded.get(), *edited);
        // ACTION_ORDER is part of the row, so a changed place counts as a difference.
        EXPECT_EQ(trigger_row(designed_, g), before);
    }
    // An order chosen in the designer is written as chosen.
    auto loaded = TriggerDesign::read_trigger(*conn_, designed_, designed_, "g3");
    auto edited = std::static_pointer_cast<MetaTrigger>(loaded->clone());
    // The order becomes g0, g3, g1, g2: g3 moves from place 4 to 2.
    edited->set_order("FOLLOWS");
    edited->set_trigger("g0");
    TriggerDesign::save(*conn_, loaded.get(), *edited);
    // The statement below has unqualified names, so the database must be selected first.
    conn_->execute_no_query("USE " + q(by_hand_));
    conn_->execute_no_query("CREATE OR REPLACE TRIGGER g3 BEFORE INSERT ON t FOR EACH ROW FOLLOWS g0 SET NEW.a = NEW.a + 1");
    // All four are compared because moving g3 also shifts g1 from 2 to 3 and g2 from 3 to 4.
    for (const char* g : {"g0", "g1", "g2", "g3"}) EXPECT_EQ(trigger_row(designed_, g), trigger_row(by_hand_, g)) << g;
}

// Covers two ways to fail. On the same table the server refuses the replacement; on a move the old
// trigger is dropped first and must be restored when the new one cannot be created.
TEST_F(ObjectDesignServer, AFailingTriggerReplacementLeavesTheOldTrigger) {
    twins("CREATE TABLE `a t` (a INT)");
    // This table has no column a, so the body SET NEW.a = 7 cannot be created on it. The last case
    // relies on that.
    twins("CREATE TABLE `b;t` (b INT)");
    twins("CREATE TRIGGER `g'x` BEFORE INSERT ON `a t` FOR EACH ROW SET NEW.a = 7");
    struct Case {
        const char* what;
        std::function<void(MetaTrigger&)> edit;
        // For the two moves it is the note that the old trigger was restored, and on which table.
        const char* message; // part of the error's message
    };
    const std::vector<Case> cases = {
        {"unknown NEW column", [](MetaTrigger& g) { g.set_body("SET NEW.nope = 1"); }, "nope"},
        {"unknown FOLLOWS trigger",
         [](MetaTrigger& g) {
             g.set_order("FOLLOWS");
             g.set_trigger("missing");
         },
         "missing"},
        {"unknown table", [](MetaTrigger& g) { g.set_target("no table"); }, "put back on a t"},
        {"moved, body wrong for the new table", [](MetaTrigger& g) { g.set_target("b;t"); }, "put back on a t"},
    };
    const std::string before = trigger_row(designed_, "g'x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto loaded = TriggerDesign::read_trigger(*conn_, designed_, designed_, "g'x");
        auto edited = std::static_pointer_cast<MetaTrigger>(loaded->clone());
        // The restored trigger must keep its definer and mode even though the edited copy carries
        // no attributes.
        edited->get_attributes()->clear();
        c.edit(*edited);
        try {
            TriggerDesign::save(*conn_, loaded.get(), *edited);
            // Reached only if save() did not throw.
            ADD_FAILURE() << "saved";
        } catch (const Tavrin::Error& e) {
            // A failure for another reason would leave the trigger unchanged as well, so the
            // message is checked too.
            EXPECT_NE(e.message().find(c.message), std::string::npos) << e.message();
        }
        const std::string after = trigger_row(designed_, "g'x");
        // A trigger put back is created anew: it keeps all but its creation time.
        EXPECT_EQ(after, before);
    }
}

// The two halves share one trigger name. The first moves the trigger to `b;t`, the second tries to
// create another one under that name on the table it has just left.
TEST_F(ObjectDesignServer, TriggersMoveBetweenTablesAndNewOnesNeverReplace) {
    twins("CREATE TABLE `a t` (a INT)");
    twins("CREATE TABLE `b;t` (a INT)");
    // The doubled backquote stands for one, so the trigger is called "g` m" in the calls below.
    twins("CREATE TRIGGER `g`` m` AFTER INSERT ON `a t` FOR EACH ROW SET @m = NEW.a");
    auto loaded = TriggerDesign::read_trigger(*conn_, designed_, designed_, "g` m");
    auto edited = std::static_pointer_cast<MetaTrigger>(loaded->clone());
    edited->get_attributes()->clear();
    edited->set_target("b;t");
    const std::string text = TriggerDesign::save(*conn_, loaded.get(), *edited);
    // Trigger names are unique in a database, not per table, so the old trigger must go before the
    // new one can be created.
    EXPECT_EQ(text.rfind("DROP TRIGGER ", 0), 0u) << text;
    conn_->execute_no_query("USE " + q(by_hand_));
    conn_->execute_no_query("DROP TRIGGER `g`` m`");
    conn_->execute_no_query("CREATE TRIGGER `g`` m` AFTER INSERT ON `b;t` FOR EACH ROW SET @m = NEW.a");
    // The table is the first column of the row, so this also proves the move itself.
    EXPECT_EQ(trigger_row(designed_, "g` m"), trigger_row(by_hand_, "g` m"));

    // A new trigger under a taken name, on another table: refused, the existing one untouched.
    const std::string before = trigger_row(designed_, "g` m");
    // Differs from the existing trigger in table, timing, event and body, so any replacement would
    // change the row.
    auto fresh = std::make_shared<MetaTrigger>(designed_, designed_, "g` m");
    fresh->set_target("a t");
    fresh->set_timing("BEFORE");
    fresh->set_event("DELETE");
    fresh->set_body("SET @z = 1");
    // With a null first model the save must fail on the taken name and not turn into a
    // replacement.
    EXPECT_THROW(TriggerDesign::save(*conn_, nullptr, *fresh), Tavrin::Error);
    EXPECT_EQ(trigger_row(designed_, "g` m"), before);
}

// ---------------------------------------------------------------------------------------------
// Views

struct ViewForm {
    const char* what;
    const char* create; // after "CREATE ", "{}" for the name
    // The escaping here does not follow the session. The SQL text 'c:\\dir' means c:\dir in both
    // passes, so under NO_BACKSLASH_ESCAPES the save has to write the literal with one backslash.
    const char* edited; // a new definition as the designer's editor holds it (backslash escapes)
    // The edited view after "CREATE OR REPLACE ", for the session's escaping.
    std::function<std::string(Escapes)> by_hand;
};

// The forms put semicolons and quotes into literals, aliases and comments, where a plain search
// for the end of the statement would stop too early.
const std::vector<ViewForm>& view_forms() {
    static const std::vector<ViewForm> list = {
        {"merge with local check option, reserved column names",
         "ALGORITHM=MERGE VIEW {} AS SELECT id, `select` FROM t WHERE id > 0 WITH LOCAL CHECK OPTION",
         "SELECT id, `select`, `from` FROM t WHERE id > 1",
         [](Escapes) { return "ALGORITHM=MERGE VIEW {} AS SELECT id, `select`, `from` FROM t WHERE id > 1 WITH LOCAL CHECK OPTION"; }},
        {"temptable, another definer, invoker, ; and quotes in literals",
         "ALGORITHM=TEMPTABLE DEFINER=`some one`@`localhost` SQL SECURITY INVOKER VIEW {} AS "
         "SELECT 'it''s;here' AS s, `from` AS \"d;q\" FROM t",
         "SELECT 'x;y' AS s, `from` FROM t",
         [](Escapes) {
             // Algorithm, definer and security are spelled out again, because CREATE OR REPLACE
             // gives defaults to what is left out.
             return "ALGORITHM=TEMPTABLE DEFINER=`some one`@`localhost` SQL SECURITY INVOKER VIEW {} AS "
                    "SELECT 'x;y' AS s, `from` FROM t";
         }},
        {"backslash literal and a comment",
         "VIEW {} AS SELECT id FROM t WHERE `from` = 'a\\\\b' -- comment; here\n UNION SELECT 2",
         "select 'c:\\\\dir' AS `p` /* not ; kept */",
         [](Escapes e) { return "VIEW {} AS select " + Sql::quote_string("c:\\dir", e) + " AS `p`"; }},
        {"cascaded check option",
         "VIEW {} AS SELECT id, `from` FROM t WHERE id < 100 WITH CASCADED CHECK OPTION",
         "SELECT id, `from` FROM t WHERE id < 50",
         [](Escapes) { return "VIEW {} AS SELECT id, `from` FROM t WHERE id < 50 WITH CASCADED CHECK OPTION"; }},
        {"subqueries, invoker",
         "SQL SECURITY INVOKER VIEW {} AS SELECT * FROM (SELECT id AS `order` FROM t) AS s WHERE `order` IN (SELECT id FROM t)",
         "SELECT `order` FROM (SELECT id AS `order` FROM t WHERE id IN (SELECT `select` FROM t)) AS s",
         [](Escapes) {
             // The inner column names stay qualified by nothing, so both databases resolve them
             // against their own t.
             return "SQL SECURITY INVOKER VIEW {} AS SELECT `order` FROM (SELECT id AS `order` FROM t WHERE id IN "
                    "(SELECT `select` FROM t)) AS s";
         }},
        {"union with a comment inside",
         "VIEW {} AS /* c;'x */ SELECT id FROM t UNION ALL SELECT `select` FROM t",
         "SELECT id FROM t UNION SELECT `select` FROM t;",
         [](Escapes) { return "VIEW {} AS SELECT id FROM t UNION SELECT `select` FROM t"; }},
    };
    return list;
}

// Adds to the trigger and index fixture what views need: a comparable text and the edit as the
// designer makes it.
class ViewDesignServer : public ObjectDesignServer {
protected:
    // SHOW CREATE VIEW with the database's name made neutral, so views of both databases compare.
    std::string view_text(const std::string& db, const std::string& view) {
        conn_->execute_no_query("USE " + q(db)); // names of the view's own database print bare
        auto model = conn_->execute_as_model("SHOW CREATE VIEW " + name(db, view));
        // Column 0 is the view's name, column 1 the CREATE statement.
        std::string text = model->get_value_at(1, 0)->to_string();
        const std::string quoted = q(db);
        // The search goes on from the place just replaced. The neutral text does not contain the
        // database's name, so it finds the next occurrence and the loop ends.
        for (std::size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at))
            text.replace(at, quoted.size(), "`{db}`");
        return text;
    }
    // `head` stays outside the search for "{}", and the statement leaves the view unqualified so
    // that twins() can run it in each database.
    void create_in_both(const char* head, std::string text, const std::string& view) {
        text.replace(text.find("{}"), 2, q(view));
        twins(head + text);
    }
    // The designer's edit: the loaded view with a new definition, its attributes kept.
    static std::shared_ptr<MetaView> with_definition(const MetaView& loaded, const std::string& editor_text) {
        // Cloning keeps everything but the SELECT, and `loaded` stays as read for save() to
        // compare against.
        auto edited = std::static_pointer_cast<MetaView>(loaded.clone());
        // Passes through the same step as text typed in the editor, which drops a closing
        // semicolon and refuses anything but one statement.
        edited->set_definition(ViewDesign::definition_of(editor_text));
        return edited;
    }
};

// The table lives for one whole mode and the views for one form, since the forms differ only in
// the view.
TEST_F(ViewDesignServer, EachViewFormSavedUntouchedOrEditedEndsAsWrittenByHand) {
    const std::vector<std::string> names = {"v`1", "v'2", "v 3", "v;4"};
    for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
        // `select` and `from` are reserved words, so a definition that loses its quoting on the
        // way no longer parses.
        twins("CREATE TABLE t (id INT, `select` INT, `from` VARCHAR(20))");
        std::size_t n = 0;
        for (const auto& form : view_forms()) {
            // Six forms use four names, so the fifth is "v`1" again. The view must be dropped at
            // the end of its turn.
            const std::string view = names[n++ % names.size()];
            SCOPED_TRACE(std::string(form.what) + " as " + view + mode_name(escapes));
            create_in_both("CREATE ", form.create, view);
            const std::string before = view_text(designed_, view);

            // Opened and saved untouched: the same view, whoever saves it.
            auto loaded = ViewDesign::read_view(*conn_, designed_, designed_, view);
            // Even the untouched save goes through definition_of(), as text taken from the editor
            // would.
            auto same = with_definition(*loaded, loaded->get_definition());
            std::string text;
            try {
                text = ViewDesign::save(*conn_, loaded.get(), *same);
            } catch (const std::exception& e) {
                // Recorded only, so the view is still dropped and CREATE works for the next form
                // that uses its name.
                ADD_FAILURE() << e.what();
            }
            // The view is written again although nothing changed, so the comparison below covers
            // all its options.
            EXPECT_EQ(text.rfind("CREATE OR REPLACE ", 0), 0u) << text;
            EXPECT_EQ(view_text(designed_, view), before) << text;

            // One edit of the definition, against the same change by hand.
            loaded = ViewDesign::read_view(*conn_, designed_, designed_, view);
            try {
                text = ViewDesign::save(*conn_, loaded.get(), *with_definition(*loaded, form.edited));
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            // Needed because view_text() has just selected designed_, and the statement by hand
            // names the view without a database.
            conn_->execute_no_query("USE " + q(by_hand_));
            std::string by_hand = form.by_hand(escapes);
            by_hand.replace(by_hand.find("{}"), 2, q(view));
            conn_->execute_no_query("CREATE OR REPLACE " + by_hand);
            // Both sides show what the server stored, so spacing and comments in the typed
            // definitions do not matter, only what they mean.
            EXPECT_EQ(view_text(designed_, view), view_text(by_hand_, view)) << text;
            for (const auto& db : {designed_, by_hand_}) conn_->execute_no_query("DROP VIEW " + name(db, view));
        }
        // The next pass creates t again.
        for (const auto& db : {designed_, by_hand_}) conn_->execute_no_query("DROP TABLE " + name(db, "t"));
    }
}

// The view starts with every option set to something other than its default, so a replacement that
// went through, or one restored only in part, would show.
TEST_F(ViewDesignServer, AFailingReplacementLeavesTheViewAndTakenNamesAreRefused) {
    twins("CREATE TABLE `t;x` (a INT, b VARCHAR(5))");
    twins("CREATE ALGORITHM=MERGE DEFINER=`some one`@`localhost` SQL SECURITY INVOKER VIEW `v'1` AS "
          "SELECT a, b FROM `t;x` WHERE a > 0 WITH CASCADED CHECK OPTION");
    const std::string before = view_text(designed_, "v'1");
    struct Case {
        const char* what;
        const char* definition;
    };
    // The third case fails because of a kept option. A view with GROUP BY cannot be updated, and
    // the server refuses WITH CASCADED CHECK OPTION on it.
    const std::vector<Case> failing = {
        {"unknown column", "SELECT nope FROM `t;x`"},
        {"unknown table", "SELECT a FROM `no such`"},
        {"check option on a view that cannot be updated", "SELECT a, COUNT(*) AS n FROM `t;x` GROUP BY a"},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.what);
        auto loaded = ViewDesign::read_view(*conn_, designed_, designed_, "v'1");
        EXPECT_THROW(ViewDesign::save(*conn_, loaded.get(), *with_definition(*loaded, c.definition)), Tavrin::Error);
        // One snapshot serves all the cases, as none of them may change the view.
        EXPECT_EQ(view_text(designed_, "v'1"), before);
    }

    // A new view under a taken name, a view's or a table's: refused with 1050, nothing dropped.
    const std::string table_before = show_create(designed_, "t;x");
    // Views and tables share their names within a database, so a view cannot take a table's name
    // either.
    for (const char* taken : {"v'1", "t;x"}) {
        SCOPED_TRACE(taken);
        auto fresh = std::make_shared<MetaView>(designed_, designed_, taken);
        fresh->set_definition("SELECT 1 AS one");
        // Checks the text on its own first: a new view must be written without OR REPLACE, which
        // would overwrite the existing view.
        const std::string text = ViewDesign::statement(*conn_->builder(), nullptr, *fresh);
        EXPECT_EQ(text.rfind("CREATE VIEW ", 0), 0u) << text;
        try {
            ViewDesign::save(*conn_, nullptr, *fresh);
            ADD_FAILURE() << "saved";
        } catch (const Tavrin::Error& e) {
            // The code is checked, not just that it failed, so an error in the definition cannot
            // pass for a refused name.
            EXPECT_EQ(e.code(), 1050) << e.message();
        }
    }
    // Checked after both attempts: the view and the table must both have survived.
    EXPECT_EQ(view_text(designed_, "v'1"), before);
    EXPECT_EQ(show_create(designed_, "t;x"), table_before);

    // A definition holding two statements, or none, is no view.
    EXPECT_THROW(ViewDesign::definition_of("SELECT 1; SELECT 2"), Tavrin::Error);
    // A comment and a lone semicolon leave no statement behind.
    EXPECT_THROW(ViewDesign::definition_of(" -- nothing\n ;"), Tavrin::Error);
    // The semicolon inside the literal separates nothing. The outer line breaks and the closing
    // semicolon are removed.
    EXPECT_EQ(ViewDesign::definition_of("\n SELECT ';' AS s;\n"), "SELECT ';' AS s");
}

} // namespace
