// The designer's indexes, foreign keys, checks and triggers: each edit, made on the objects as the
// pages make it, must leave the table and its triggers exactly as the same change written by hand
// (SHOW CREATE TABLE, SHOW CREATE TRIGGER and the firing order), with names that need quoting and
// in both escaping modes. A save that fails half-way gives back the keys and triggers it dropped.
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Sql/ColumnList.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaTrigger.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/TableDesign.hpp"
#include "tests/core/Supports/Database/MariaDB/GrammarFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/core/Transform/TwinDatabases.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace TableDesignKeysServerTest {

namespace {

using namespace Tavrin::Verdane::MetaModel;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Design = Tavrin::Verdane::Transform::TableDesign;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
namespace List = Tavrin::Verdane::Foundation::Sql;
using Escapes = Sql::Escapes;

// The referenced table, in a database of its own.
const char* const parent_table = " (`i d` INT NOT NULL, `c,2` INT NOT NULL, PRIMARY KEY (`i d`, `c,2`))";
// `refer` is the referenced database, quoted.
std::string base_table(const std::string& refer) {
    // Each column name carries a character that breaks careless quoting: a backquote, a quote, a
    // space, a semicolon, a double quote. Types serve the edits: a spatial index needs the POINT
    // to be NOT NULL, both key columns are nullable so that SET NULL is possible, and latin1 takes
    // one byte a character, so a prefix of 3072 is 3072 bytes, where utf8mb4 could need 12288. The
    // key spans two columns, so the one-column index ix'1 does not serve it and can be dropped.
    return " (id INT NOT NULL PRIMARY KEY,"
           " `a``b` VARCHAR(200) NULL,"
           " `c'd` INT NULL,"
           " `e f` TEXT CHARACTER SET latin1 NULL,"
           " `g;h` POINT NOT NULL,"
           " `k\"` INT NULL,"
           " INDEX `ix'1` (`c'd`),"
           " CONSTRAINT `ck;1` CHECK (id > 0),"
           " CONSTRAINT `fk 1` FOREIGN KEY (`c'd`, `k\"`) REFERENCES " +
           refer +
           ".`p,1` (`i d`, `c,2`) ON DELETE CASCADE)"
           " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
}

// Both triggers fire before an insert, in this order.
const std::vector<std::pair<std::string, std::string>> base_triggers = {
    {"tr'1", "SET NEW.`c'd` = 1"},
    {"tr 2", "SET NEW.`k\"` = 2"},
};

// What the pages write into a list field.
std::string columns(std::initializer_list<List::ListColumn> list) { return List::write_column_list(list); }

// What both halves of an edit are given. The referenced database comes in two forms: the plain
// name goes into the objects, the quoted one into SQL written by hand.
struct Context {
    std::string refer;  // the referenced database
    std::string quoted; // its name quoted
    Escapes escapes;
};

// One case of the main test. Both halves start from the same base table and get the same context,
// and must end in the same table.
struct Edit {
    // Names the case in the failure trace.
    const char* what;
    // Changes the objects in memory and sends nothing to the server; saving is the test's step.
    std::function<void(MetaTable&, const Context&)> edit;
    // The same change by hand: statements, with "%t" for the table's quoted name and "%d" for
    // its database's.
    std::function<std::vector<std::string>(const Context&)> by_hand;
};

// The pointer returned is shared with the table's list, so a change made through it is a change to
// the table. Names are compared unquoted. An unknown name throws, which fails the test instead of
// handing back null.
std::shared_ptr<MetaIndex> index_of(MetaTable& t, const std::string& name) {
    for (const auto& i : *t.get_indexes())
        if (i->get_name() == name) return i;
    throw std::runtime_error("no index " + name);
}

// Checks and foreign keys share one list, so the cast picks the wanted kind; a constraint of
// another kind with the same name is passed over.
template <class K>
std::shared_ptr<K> constraint_of(MetaTable& t, const std::string& name) {
    for (const auto& c : *t.get_constraints())
        if (auto k = std::dynamic_pointer_cast<K>(c); k && k->get_name() == name) return k;
    throw std::runtime_error("no constraint " + name);
}

// Like index_of, but over the triggers: the result is shared with the table, and an unknown name
// throws.
std::shared_ptr<MetaTrigger> trigger_of(MetaTable& t, const std::string& name) {
    for (const auto& g : *t.get_triggers())
        if (g->get_name() == name) return g;
    throw std::runtime_error("no trigger " + name);
}

// Appends an index to the table and returns it, so that a case can go on to set its method,
// comment, algorithm or lock. An empty kind stands for a plain index.
std::shared_ptr<MetaIndex> new_index(MetaTable& t, const std::string& name, const std::string& kind,
                                     const std::string& list) {
    auto index = std::make_shared<MetaIndex>();
    index->set_name(name);
    index->set_kind(kind);
    // The text is parsed and each column written back as one entry, so a name may come quoted or
    // bare: the spatial case passes g;h without backquotes.
    for (const auto& c : List::parse_column_list(list)) index->append(List::write_list_column(c));
    t.get_indexes()->push_back(index);
    return index;
}

// Adds a key from the table's two nullable columns to the parent's primary key, paired by
// position: c'd to i d, and k" to c,2. Actions are left to the caller.
std::shared_ptr<MetaForeignKey> new_key(MetaTable& t, const std::string& name, const Context& c) {
    auto key = std::make_shared<MetaForeignKey>();
    key->set_name(name);
    // The lists go through the writer, not plain joining: the parent's column c,2 has a comma in
    // its name and would otherwise read as two columns.
    key->set_local_columns(columns({{"c'd", 0, "", false}, {"k\"", 0, "", false}}));
    // The plain name, not the quoted one: the object holds names and not SQL.
    key->set_refer_schema(c.refer);
    key->set_refer_table("p,1");
    key->set_refer_columns(columns({{"i d", 0, "", false}, {"c,2", 0, "", false}}));
    t.get_constraints()->push_back(key);
    return key;
}

// A new trigger as the page makes it: no table, no database.
std::shared_ptr<MetaTrigger> new_trigger(MetaTable& t, const std::string& name, const std::string& timing,
                                         const std::string& body) {
    // The event is fixed to INSERT, as in create_trigger, so cases vary in timing, body and place
    // in the list. The trigger goes last; a case that wants another place moves it.
    auto trigger = std::make_shared<MetaTrigger>();
    trigger->set_name(name);
    trigger->set_timing(timing);
    trigger->set_event("INSERT");
    trigger->set_body(body);
    t.get_triggers()->push_back(trigger);
    return trigger;
}

// Wraps one ALTER TABLE into the list an edit returns. The %t stays in the text until the test
// puts in the table's name.
std::vector<std::string> one(std::string text) { return {"ALTER TABLE %t " + std::move(text)}; }

// The body has semicolons inside the block and inside a literal, so cutting a script at each
// semicolon would break it. After the C++ escapes the server gets two backslashes before the w:
// one character when backslashes escape, two when they do not.
const std::string quoted_body = "BEGIN\n  SET @v = 'x;y''z\\\\w \"q\"';\n  SET @w = NEW.`k\"`;\nEND";

// The line break after FOR EACH ROW does not count in the comparison, since shown() turns it into
// a space.
std::string create_trigger(const std::string& name, const std::string& timing, const std::string& body) {
    return "CREATE TRIGGER %d." + Sql::quote_identifier(name) + " " + timing + " INSERT ON %t FOR EACH ROW\n" + body;
}

// Built once and used again for both escaping modes, so the cases keep no state of their own;
// whatever depends on the mode comes in through the context.
const std::vector<Edit>& edits() {
    static const std::vector<Edit> list = {
        {"unique index with a 191 prefix, descending",
         [](MetaTable& t, const Context&) { new_index(t, "u`1;", "UNIQUE", "`a``b`(191) DESC"); },
         [](const Context&) { return one("ADD UNIQUE INDEX `u``1;` (`a``b`(191) DESC)"); }},
        {"fulltext index", [](MetaTable& t, const Context&) { new_index(t, "f 1", "FULLTEXT", "`e f`"); },
         [](const Context&) { return one("ADD FULLTEXT INDEX `f 1` (`e f`)"); }},
        {"spatial index", [](MetaTable& t, const Context&) { new_index(t, "s'1", "SPATIAL", "g;h"); },
         [](const Context&) { return one("ADD SPATIAL INDEX `s'1` (`g;h`)"); }},
        {"prefix 3072", [](MetaTable& t, const Context&) { new_index(t, "p,3072", "", "`e f`(3072)"); },
         [](const Context&) { return one("ADD INDEX `p,3072` (`e f`(3072))"); }},
        {"method", [](MetaTable& t, const Context&) { new_index(t, "m", "", "`k\"`")->set_method("HASH"); },
         [](const Context&) { return one("ADD INDEX `m` USING HASH (`k\"`)"); }},
        {"index comment with a quote and a backslash",
         [](MetaTable& t, const Context&) { new_index(t, "c", "", "`k\"`")->set_comment("it's \\ \"q\""); },
         [](const Context& c) {
             // The literal has to be written for the session's mode: where backslashes escape, a
             // single one before the space would be swallowed and the comment would lose it.
             return one("ADD INDEX `c` (`k\"`) COMMENT " + Sql::quote_string("it's \\ \"q\"", c.escapes));
         }},
        {"algorithm and lock",
         [](MetaTable& t, const Context&) {
             // Algorithm and lock belong to the ALTER statement and not to the stored index, so
             // SHOW CREATE TABLE cannot tell them apart; this case shows that the save with them
             // is accepted and leaves the right index.
             auto i = new_index(t, "al", "", "`k\"`");
             i->set_algorithm("INPLACE");
             i->set_lock("NONE");
         },
         [](const Context&) { return one("ADD INDEX `al` (`k\"`), ALGORITHM=INPLACE, LOCK=NONE"); }},
        {"change an index's columns",
         [](MetaTable& t, const Context&) {
             auto i = index_of(t, "ix'1");
             // A fresh list first, because append adds to what is there: without it the old c'd
             // entry would stay in front of the two new ones.
             i->set_columns(std::make_shared<StringList>());
             for (const auto& c : List::parse_column_list("`c'd`, `k\"` DESC")) i->append(List::write_list_column(c));
         },
         [](const Context&) { return one("DROP INDEX `ix'1`, ADD INDEX `ix'1` (`c'd`, `k\"` DESC)"); }},
        {"drop an index",
         [](MetaTable& t, const Context&) {
             // Taking the object out of the list is the whole edit: the designer has to find the
             // drop by comparing with the table on the server.
             std::erase_if(*t.get_indexes(), [](const auto& i) { return i->get_name() == "ix'1"; });
         },
         [](const Context&) { return one("DROP INDEX `ix'1`"); }},
        {"two-column key to another database, each action",
         [](MetaTable& t, const Context& c) {
             const char* actions[] = {"CASCADE", "SET NULL", "NO ACTION", "RESTRICT"};
             int n = 0;
             for (const char* action : actions) {
                 // The counter goes up while the name is made, so below this line it is already
                 // one ahead: key k;0 is set up with n at 1.
                 auto key = new_key(t, "k;" + std::to_string(n++), c);
                 key->set_delete_action(action);
                 // The update action lies two places after the delete action, wrapping round. For
                 // k;0 n is 1, giving index 2, NO ACTION, beside CASCADE; for k;3 n is 4, giving 5
                 // % 4 = 1, SET NULL, beside RESTRICT. Each action is thus used once on either
                 // side.
                 key->set_update_action(actions[(n + 1) % 4]);
                 // True for k;0 alone, the one key written with MATCH FULL by hand.
                 key->set_match_method(n == 1 ? "FULL" : "");
             }
         },
         [](const Context& c) {
             const std::string refer = c.quoted + ".`p,1` (`i d`, `c,2`)";
             return one("ADD CONSTRAINT `k;0` FOREIGN KEY (`c'd`, `k\"`) REFERENCES " + refer +
                        " MATCH FULL ON DELETE CASCADE ON UPDATE NO ACTION,"
                        " ADD CONSTRAINT `k;1` FOREIGN KEY (`c'd`, `k\"`) REFERENCES " +
                        refer +
                        " ON DELETE SET NULL ON UPDATE RESTRICT,"
                        " ADD CONSTRAINT `k;2` FOREIGN KEY (`c'd`, `k\"`) REFERENCES " +
                        refer +
                        " ON DELETE NO ACTION ON UPDATE CASCADE,"
                        " ADD CONSTRAINT `k;3` FOREIGN KEY (`c'd`, `k\"`) REFERENCES " +
                        refer + " ON DELETE RESTRICT ON UPDATE SET NULL");
         }},
        {"change a key's action",
         [](MetaTable& t, const Context&) { constraint_of<MetaForeignKey>(t, "fk 1")->set_delete_action("SET NULL"); },
         [](const Context& c) {
             // The key is dropped and added again under the same name in two statements, while the
             // changed check further down is swapped within one ALTER. Between the two the table
             // has no key, which is why a failed save has something to give back.
             return std::vector<std::string>{
                 "ALTER TABLE %t DROP FOREIGN KEY `fk 1`",
                 "ALTER TABLE %t ADD CONSTRAINT `fk 1` FOREIGN KEY (`c'd`, `k\"`) REFERENCES " + c.quoted +
                     ".`p,1` (`i d`, `c,2`) ON DELETE SET NULL"};
         }},
        {"drop a key",
         [](MetaTable& t, const Context&) {
             // Dropping a foreign key does not drop the index that supports it, so that index
             // stays in both twins.
             std::erase_if(*t.get_constraints(), [](const auto& c) { return c->get_name() == "fk 1"; });
         },
         [](const Context&) { return one("DROP FOREIGN KEY `fk 1`"); }},
        {"add a check with quotes",
         [](MetaTable& t, const Context&) {
             // The expression is SQL text with its own quoting. Its quote is doubled, not escaped
             // by a backslash, so it reads the same in both modes, and the semicolon lies inside
             // the literal.
             auto check = std::make_shared<MetaCheck>("ck 2", "`a``b` <> 'it''s;'");
             t.get_constraints()->push_back(check);
         },
         [](const Context&) { return one("ADD CONSTRAINT `ck 2` CHECK (`a``b` <> 'it''s;')"); }},
        {"change a check",
         [](MetaTable& t, const Context&) { constraint_of<MetaCheck>(t, "ck;1")->set_check("`id` > 5"); },
         [](const Context&) { return one("DROP CONSTRAINT `ck;1`, ADD CONSTRAINT `ck;1` CHECK (`id` > 5)"); }},
        {"drop a check",
         [](MetaTable& t, const Context&) {
             std::erase_if(*t.get_constraints(), [](const auto& c) { return c->get_name() == "ck;1"; });
         },
         [](const Context&) { return one("DROP CONSTRAINT `ck;1`"); }},
        {"a trigger with ; and quotes in its body",
         [](MetaTable& t, const Context&) { new_trigger(t, "t`3", "AFTER", quoted_body); },
         [](const Context&) { return std::vector<std::string>{create_trigger("t`3", "AFTER", quoted_body)}; }},
        {"a new trigger first of its group",
         [](MetaTable& t, const Context&) {
             new_trigger(t, "t;0", "BEFORE", "SET NEW.`c'd` = 7");
             // The list's order is the firing order. The new trigger was appended, so the list is
             // tr'1, tr 2, t;0; the rotation brings the last to the front: t;0, tr'1, tr 2.
             std::rotate(t.get_triggers()->begin(), t.get_triggers()->end() - 1, t.get_triggers()->end());
         },
         [](const Context&) {
             // A trigger created without FOLLOWS or PRECEDES fires after those already there for
             // the same event and timing. To get a new one in front by plain statements, the two
             // old ones are dropped and made again behind it.
             return std::vector<std::string>{"DROP TRIGGER %d.`tr'1`", "DROP TRIGGER %d.`tr 2`",
                                             create_trigger("t;0", "BEFORE", "SET NEW.`c'd` = 7"),
                                             create_trigger("tr'1", "BEFORE", base_triggers[0].second),
                                             create_trigger("tr 2", "BEFORE", base_triggers[1].second)};
         }},
        {"triggers reordered",
         [](MetaTable& t, const Context&) { std::reverse(t.get_triggers()->begin(), t.get_triggers()->end()); },
         [](const Context&) {
             // Order of creation decides the order of firing, so both are dropped before either is
             // made again.
             return std::vector<std::string>{"DROP TRIGGER %d.`tr'1`", "DROP TRIGGER %d.`tr 2`",
                                             create_trigger("tr 2", "BEFORE", base_triggers[1].second),
                                             create_trigger("tr'1", "BEFORE", base_triggers[0].second)};
         }},
        {"BEFORE to AFTER",
         [](MetaTable& t, const Context&) {
             // Timing and body change together: the old body assigns to NEW, which the server
             // refuses in an AFTER trigger.
             trigger_of(t, "tr'1")->set_timing("AFTER");
             trigger_of(t, "tr'1")->set_body("SET @n = NEW.`c'd`");
         },
         [](const Context&) {
             return std::vector<std::string>{"DROP TRIGGER %d.`tr'1`",
                                             create_trigger("tr'1", "AFTER", "SET @n = NEW.`c'd`")};
         }},
        {"drop a trigger",
         [](MetaTable& t, const Context&) {
             std::erase_if(*t.get_triggers(), [](const auto& g) { return g->get_name() == "tr 2"; });
         },
         [](const Context&) { return std::vector<std::string>{"DROP TRIGGER %d.`tr 2`"}; }},
    };
    return list;
}

// The search goes on behind the text just put in, so a replacement that contains the searched text
// is not replaced again. The searched text must not be empty: it would be found at each position
// and the loop would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The designer works in one database and the hand-written statements in the other, over one
// connection. Both twins refer to the same parent table in a third database, so the printed
// reference is equal on both sides.
class TableDesignKeysServer : public Tavrin::TestSupport::TwinDatabases {
protected:
    TableDesignKeysServer() : TwinDatabases("kdes", "khand") {}

    void SetUp() override {
        TwinDatabases::SetUp();
        // Leaving the base SetUp early does not leave this one, and the steps below use the
        // connection.
        if (!conn_) return;
        refer_ = add_database("kref ;'`");
        // The parent has to exist before the first twins are made, as their foreign key points at
        // it.
        conn_->execute_no_query("CREATE TABLE " + Sql::quote_name(refer_, "p,1") + parent_table);
    }
    // The table and its triggers as the server prints them, the database's name put as `db`.
    std::string shown(const std::string& db, const std::string& table) {
        std::string text = value("SHOW CREATE TABLE " + Sql::quote_name(db, table), 1) + "\n";
        // Sorting by event, timing and action order puts the firing order into the text, so two
        // tables with equal triggers in a different order compare as different. The query takes
        // the triggers of the whole database, so no other table with triggers may be there at the
        // time. The database's name is written for the session's current mode, which the tests
        // switch.
        auto triggers = conn_->execute_as_model(
            "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = " +
            Sql::quote_string(db, conn_->statement()->get_escapes()) +
            " ORDER BY EVENT_MANIPULATION, ACTION_TIMING, ACTION_ORDER");
        for (unsigned row = 0; row < triggers->get_n_items(); ++row) {
            // The column comes first and the row second.
            const std::string name = triggers->get_value_at(0, row)->to_string();
            auto create = conn_->execute_as_model("SHOW CREATE TRIGGER " + Sql::quote_name(db, name));
            // sql_mode and the statement.
            text += create->get_value_at(1, 0)->to_string() + "\n" + create->get_value_at(2, 0)->to_string() + "\n";
        }
        // Without this the twins would differ in the names of their own databases. The quoted form
        // is searched, so a longer name that merely contains this one is left alone.
        text = replaced(text, Sql::quote_identifier(db), "`db`");
        // Where the body starts is layout only.
        text = replaced(text, "FOR EACH ROW\n", "FOR EACH ROW ");
        return text;
    }
    // The server stores the session's sql_mode with each trigger, so the escaping mode must be set
    // before this is called.
    void make_twins(const std::string& table) {
        for (const auto& db : {designed_, by_hand_}) {
            conn_->execute_no_query("CREATE TABLE " + Sql::quote_name(db, table) +
                                    base_table(Sql::quote_identifier(refer_)));
            // Made in the order of the list, which fixes their firing order.
            for (const auto& [name, body] : base_triggers)
                conn_->execute_no_query("CREATE TRIGGER " + Sql::quote_name(db, name) + " BEFORE INSERT ON " +
                                        Sql::quote_name(db, table) + " FOR EACH ROW " + body);
        }
    }
    // Dropping a table takes its triggers, indexes and keys with it, so the next case can use the
    // same names again. The parent table stays.
    void drop_twins(const std::string& table) {
        for (const auto& db : {designed_, by_hand_})
            conn_->execute_no_query("DROP TABLE " + Sql::quote_name(db, table));
    }
    // The table as the designer holds it after a load.
    std::shared_ptr<MetaTable> loaded(const std::string& table) {
        auto edited = Design::read_table(*conn_, designed_, designed_, table);
        // Tells the designer which column each one was at load. The result serves as the edited
        // side of a comparison, while a plain read_table gives the side it is compared with.
        for (const auto& c : *edited->get_columns()) c->set_original(c->get_name());
        return edited;
    }

    // Kept unquoted and set in SetUp; each use in SQL quotes it.
    std::string refer_;
};

TEST_F(TableDesignKeysServer, EachEditEndsAsTheSameChangeWrittenByHand) {
    // One awkward character for each table name, used in turn over the edits.
    const std::vector<std::string> names = {"t`1", "t'2", "t 3", "t;4", "t,5"};
    for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        // Comes before the twins are made, so that their triggers are stored under this mode, and
        // matches the mode the context hands to the edits.
        Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
        const Context context{refer_, Sql::quote_identifier(refer_), escapes};
        std::size_t n = 0;
        for (const auto& edit : edits()) {
            // The count starts again for each mode, so an edit gets the same name in both: the
            // first and the sixth edit get the first name.
            const std::string table = names[n++ % names.size()];
            SCOPED_TRACE(std::string(edit.what) + " on " + table +
                         (escapes == Escapes::backslash ? " (backslash escapes)" : " (NO_BACKSLASH_ESCAPES)"));
            make_twins(table);
            auto edited = loaded(table);
            edit.edit(*edited, context);
            std::string text;
            try {
                // The text is kept for the message of the comparison below.
                text = Design::alter_and_run(*conn_, designed_, designed_, table, *edited);
            } catch (const std::exception& e) {
                // A failure that does not end the test: the twins are still compared and dropped,
                // and the next edit runs. The table is read again, so the printed text is what was
                // still to be done after the failed save.
                ADD_FAILURE() << e.what() << "\n"
                              << Design::alter_text(*conn_, Design::read_table(*conn_, designed_, designed_, table),
                                                    *edited);
            }
            // The table's name is put in first and the database's second, so neither name may
            // contain %d, nor may a statement use %t or %d for anything else.
            for (const auto& statement : edit.by_hand(context))
                conn_->execute_no_query(replaced(replaced(statement, "%t", Sql::quote_name(by_hand_, table)), "%d",
                                                 Sql::quote_identifier(by_hand_)));
            EXPECT_EQ(shown(designed_, table), shown(by_hand_, table)) << text;
            // Read back, the table has nothing left to do.
            auto again = loaded(table);
            // Two separate reads are compared, so a property that the designer reads in one form
            // and would write in another shows up here as a leftover change.
            EXPECT_EQ(Design::alter_text(*conn_, Design::read_table(*conn_, designed_, designed_, table), *again), "");
            drop_twins(table);
        }
    }
}

// A trigger written under NO_BACKSLASH_ESCAPES and changed from a session that reads backslashes
// keeps its mode and its body's literal.
TEST_F(TableDesignKeysServer, AChangedTriggerKeepsTheModeItWasWrittenIn) {
    // The mode must be set before the trigger is created, since the server stores the creating
    // session's mode with it.
    Tavrin::TestSupport::set_session_escapes(*conn_, Escapes::no_backslash);
    conn_->execute_no_query("CREATE TABLE " + Sql::quote_name(designed_, "m") + " (a VARCHAR(10))");
    // The server gets 'x\y', three characters in this mode. Read with backslash escapes the same
    // literal would be just xy.
    conn_->execute_no_query("CREATE TRIGGER " + Sql::quote_name(designed_, "g") + " BEFORE INSERT ON " +
                            Sql::quote_name(designed_, "m") + " FOR EACH ROW SET NEW.a = 'x\\y'");
    Tavrin::TestSupport::set_session_escapes(*conn_, Escapes::backslash);
    // Column 0 is the mode, 1 the body and 2 the event; the checks below pick them by number.
    const std::string query = "SELECT SQL_MODE, ACTION_STATEMENT, EVENT_MANIPULATION FROM information_schema.TRIGGERS "
                              "WHERE TRIGGER_SCHEMA = " +
                              Sql::quote_string(designed_) + " AND TRIGGER_NAME = 'g'";
    const std::string mode = value(query, 0);
    // Without this mode on the trigger the rest would prove nothing, so the test stops here.
    ASSERT_NE(mode.find("NO_BACKSLASH_ESCAPES"), std::string::npos);

    auto edited = loaded("m");
    // A trigger's event cannot be altered in place, so the save has to make the trigger anew, and
    // by default it would take on the session's present mode.
    trigger_of(*edited, "g")->set_event("UPDATE");
    Design::alter_and_run(*conn_, designed_, designed_, "m", *edited);
    EXPECT_EQ(value(query, 2), "UPDATE");
    // The whole mode string is compared, so losing or adding any other mode fails too.
    EXPECT_EQ(value(query, 0), mode);
    EXPECT_EQ(value(query, 1), "SET NEW.a = 'x\\y'");
    // The session reads backslashes again afterwards.
    EXPECT_EQ(value("SELECT 'a\\\\b'", 0), "a\\b");
}

// A new table's triggers are made on it under its new name.
TEST_F(TableDesignKeysServer, ANewTableGetsItsTriggers) {
    // Built purely in memory; the server knows nothing of this table until the script runs.
    auto table = std::make_shared<MetaTable>(designed_, designed_, "new `t`;");
    auto c = std::make_shared<MetaColumn>();
    c->set_name("a");
    c->set_raw_type("INT");
    table->get_columns()->push_back(c);
    // The trigger names no table, so the script has to take the name from the table that holds it.
    new_trigger(*table, "g'1", "BEFORE", "SET NEW.a = 1");
    Design::run_script(*conn_, Design::create_text(*conn_, *table));
    EXPECT_EQ(value("SELECT EVENT_OBJECT_TABLE FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " +
                        Sql::quote_string(designed_),
                    0),
              "new `t`;");
}

// A changed key that points at a missing table, and a trigger whose new body fails: the save
// fails and what it dropped is back as it was.
TEST_F(TableDesignKeysServer, AFailedSaveGivesBackWhatItDropped) {
    // Run in both modes because what is given back includes the triggers' bodies and their stored
    // mode.
    for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
        make_twins("f'1");
        // Holds the table, the triggers with their modes, and their firing order, so a trigger put
        // back in the wrong place would show.
        const std::string before = shown(designed_, "f'1");
        // A key that fails, a trigger that fails, and both in one save. NEW.nope names a column
        // the table does not have, so the server refuses the trigger when it is created.
        const std::vector<std::function<void(MetaTable&)>> failing = {
            [](MetaTable& t) { constraint_of<MetaForeignKey>(t, "fk 1")->set_refer_table("missing"); },
            [](MetaTable& t) { trigger_of(t, "tr'1")->set_body("SET NEW.nope = 1"); },
            [](MetaTable& t) {
                trigger_of(t, "tr 2")->set_body("SET NEW.nope = 1");
                constraint_of<MetaForeignKey>(t, "fk 1")->set_refer_table("missing");
            },
        };
        for (const auto& edit : failing) {
            // Loaded anew each time, since the last objects still hold the change that failed. The
            // table itself is not made again, so each case starts from what the one before gave
            // back.
            auto edited = loaded("f'1");
            edit(*edited);
            EXPECT_THROW(Design::alter_and_run(*conn_, designed_, designed_, "f'1", *edited), std::exception);
            EXPECT_EQ(shown(designed_, "f'1"), before);
        }
        drop_twins("f'1");
    }
}

} // namespace

} // namespace TableDesignKeysServerTest
