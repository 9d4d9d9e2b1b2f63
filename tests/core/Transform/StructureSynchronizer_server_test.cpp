// The structure synchronizer on the server: two schemas of different (hostile) names that differ
// in every way the comparison sees. Applying every difference leaves each object's SHOW CREATE on
// the target equal to the source's and a new comparison without differences, also through a
// target session under NO_BACKSLASH_ESCAPES; a ticked subset leaves the rest as it was; the run
// sends exactly the reviewed script and stops at a target changed since the review.
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Foundation/SecretMask.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/StructureSynchronizer.hpp"
#include "tests/core/Supports/Database/MariaDB/GrammarFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Tavrin::Providers::Contract::DBObject;
using Tavrin::Providers::Contract::DataVersion;
using Tavrin::Verdane::Contracts::ThreadProgress;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
using Tavrin::Verdane::Transform::OptionMap;
using Tavrin::Verdane::Transform::StructureSynchronizer;
namespace Keys = Tavrin::Verdane::Transform::OptionKeys;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using Escapes = Sql::Escapes;

// Holds a backtick, a space, a double quote and a semicolon, so it breaks any statement that
// leaves it unquoted or is cut at each semicolon.
const char* const hostile = "we`ird \"t;able";

// What both sides are made of (each run in its own schema, with backslash escapes).
std::vector<std::string> source_script() {
    // Read together with target_script, the names fall into groups. z_parent, same and v_base are
    // alike on both sides; changed, f_changed and v_changed exist on both but differ; a_child, the
    // hostile table, f_new, v_new and e_new are only here. The trigger is part of the table
    // changed and gets no mark of its own.
    return {
        // A new child before its new parent: created in the other order.
        "CREATE TABLE a_child (id INT PRIMARY KEY, p INT, CONSTRAINT fk_p FOREIGN KEY (p) REFERENCES z_parent (id))",
        "CREATE TABLE z_parent (id INT PRIMARY KEY, label VARCHAR(20) DEFAULT 'it''s \\\\ here') ENGINE=InnoDB",
        "CREATE TABLE " + Sql::quote_identifier(hostile) + " (`sel;ect` INT NOT NULL, `q'uote` TEXT) COMMENT 'semi;colon'",
        "CREATE TABLE changed (id INT NOT NULL PRIMARY KEY, `n;ame` VARCHAR(20) DEFAULT 'a\\\\b''c',"
        " added INT COMMENT 'new one', KEY idx_added (added), CONSTRAINT chk_added CHECK (added > 0),"
        " CONSTRAINT fk_parent FOREIGN KEY (added) REFERENCES z_parent (id)) COMMENT 'new comment' ROW_FORMAT=DYNAMIC",
        "CREATE TRIGGER trg BEFORE INSERT ON changed FOR EACH ROW BEGIN SET NEW.added = 1; SET @seen = 'c;d'; END",
        "CREATE TABLE same (id INT PRIMARY KEY)",
        "CREATE FUNCTION f_new(x INT) RETURNS INT DETERMINISTIC BEGIN DECLARE y INT; SET y = x + 1; RETURN y; END",
        "CREATE FUNCTION f_changed() RETURNS VARCHAR(10) DETERMINISTIC RETURN 'new;'",
        "CREATE VIEW v_base AS SELECT id FROM same",
        // Reads a view and a function that are made in the same run.
        "CREATE VIEW v_new AS SELECT f_new(id) AS n FROM v_base",
        "CREATE VIEW v_changed AS SELECT id, label FROM z_parent",
        "CREATE EVENT e_new ON SCHEDULE EVERY 1 DAY STARTS '2030-01-01 00:00:00' DISABLE COMMENT 'x;y'"
        " DO BEGIN INSERT INTO same VALUES (1); DELETE FROM same; END",
    };
}

// Objects that only the target has are to be dropped. Three of them form a chain of foreign keys,
// only_target_child to only_target to only_target_parent, so with the checks on they can only go
// from the child upwards.
std::vector<std::string> target_script() {
    return {
        "CREATE TABLE z_parent (id INT PRIMARY KEY, label VARCHAR(20) DEFAULT 'it''s \\\\ here') ENGINE=InnoDB",
        "CREATE TABLE changed (id INT NOT NULL PRIMARY KEY, `n;ame` VARCHAR(10), dropped INT,"
        " KEY old_idx (dropped)) COMMENT 'old comment'",
        "CREATE TABLE same (id INT PRIMARY KEY)",
        "CREATE TABLE only_target (id INT PRIMARY KEY, r INT, FOREIGN KEY (r) REFERENCES only_target_parent (id))",
        "CREATE TABLE only_target_parent (id INT PRIMARY KEY)",
        "CREATE TABLE only_target_child (id INT PRIMARY KEY, r INT, FOREIGN KEY (r) REFERENCES only_target (id))",
        "CREATE FUNCTION f_changed() RETURNS VARCHAR(10) DETERMINISTIC RETURN 'old'",
        "CREATE FUNCTION f_old() RETURNS INT RETURN 1",
        "CREATE VIEW v_base AS SELECT id FROM same",
        "CREATE VIEW v_changed AS SELECT id FROM z_parent",
        "CREATE VIEW v_old AS SELECT 1 AS one",
        "CREATE EVENT e_old ON SCHEDULE EVERY 1 DAY STARTS '2030-01-01 00:00:00' DISABLE DO DELETE FROM same",
    };
}

// Three sessions on one server: admin_ builds the schemas and checks the outcome, source_ and
// target_ are handed to the synchronizer. A run goes from job() through preview, ticks in map_,
// generate and set_script to handle. The tests then compare SHOW CREATE texts and
// information_schema of both schemas.
class StructureSyncOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Declares `server` for the lines below. If the test ends here for want of one, admin_ is
        // still null, which TearDown looks at.
        TAVRIN_REQUIRE_SERVER(server);
        record_ = Tavrin::TestSupport::server_record(server);
        admin_ = MariaDBConnection::create();
        admin_->open(record_);
        source_ = MariaDBConnection::create();
        source_->open(record_);
        target_ = MariaDBConnection::create();
        target_->open(record_);
        // The two names differ, so a script that carried the source's name over to the target
        // would show up, and each holds characters that need quoting.
        src_ = Tavrin::TestSupport::unique_schema_name("ssrc ;`'");
        dst_ = Tavrin::TestSupport::unique_schema_name("sdst \"");
        // The fixture makes children before their parents.
        admin_->execute_no_query("SET FOREIGN_KEY_CHECKS = 0");
        // The scripts name their objects without a schema, so USE has to come before them.
        for (const auto& [db, script] : {std::pair{src_, source_script()}, std::pair{dst_, target_script()}}) {
            admin_->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db));
            admin_->execute_no_query("USE " + Sql::quote_identifier(db));
            for (const auto& sql : script) admin_->execute_no_query(sql);
        }
        // The setting belongs to admin_'s session alone; source_ and target_ run with their own
        // checks on, so the synchronizer has to find a working order itself.
        admin_->execute_no_query("SET FOREIGN_KEY_CHECKS = 1");
    }
    // Some tests also call this themselves, followed by SetUp, to begin again with fresh schemas.
    // The schemas are dropped before admin_ closes, as it is the session that drops them.
    void TearDown() override {
        if (!admin_) return;
        for (const auto& db : {src_, dst_}) admin_->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(db));
        admin_->close();
        source_->close();
        target_->close();
    }

    // Makes a new map_ each time, so ticks of an earlier job do not carry over. The job and the
    // test share the map, which is how ticks set after the preview reach generate.
    std::shared_ptr<StructureSynchronizer> job() {
        // Database and schema get the same name, because on MariaDB the two are one thing.
        map_ = OptionMap::create({{"OPTION|SOURCE|DATABASE", src_}, {"OPTION|SOURCE|SCHEMA", src_},
                                  {"OPTION|TARGET|DATABASE", dst_}, {"OPTION|TARGET|SCHEMA", dst_}});
        auto made = StructureSynchronizer::create(map_);
        made->set_server_source(source_);
        made->set_server_target(target_);
        made->initialize();
        return made;
    }
    // Every compared object by kind and name, with its mark.
    static std::map<std::pair<DBObject, std::string>, DataVersion> marks(const StructureSynchronizer& job) {
        // Kind and name together make the key, since a view and a function may have the same name.
        // Without a patch, that is before a preview, the map is empty.
        std::map<std::pair<DBObject, std::string>, DataVersion> out;
        auto patch = job.get_patch();
        if (!patch) return out;
        const auto add = [&](const auto& list, DBObject kind) {
            for (const auto& o : list) out[{kind, o->get_name()}] = o->get_version();
        };
        add(*patch->get_tables(), DBObject::Table);
        add(*patch->get_views(), DBObject::View);
        add(*patch->get_functions(), DBObject::Function);
        add(*patch->get_events(), DBObject::Event);
        return out;
    }
    // Ticks the objects `chosen` keeps, reviews the script and runs it.
    std::shared_ptr<ThreadProgress> apply(const std::function<bool(DBObject, const std::string&)>& chosen,
                                          std::vector<std::string>* script = nullptr) {
        // The order matters: the preview makes the patch that marks reads, the ticks must be in
        // map_ before generate, and handle runs only what set_script was given.
        auto sync = job();
        sync->preview();
        for (const auto& [object, mark] : marks(*sync))
            if (chosen(object.first, object.second)) map_->set(Keys::selection(object.first, object.second), "x");
        auto reviewed = sync->generate();
        sync->set_script(reviewed);
        // Handed out before the run, so a test can show the script even when statements in it
        // fail.
        if (script) *script = reviewed;
        auto progress = ThreadProgress::create();
        sync->set_progress(progress);
        sync->handle();
        // Checked for every run, whether or not statements failed; errors are left to the caller.
        EXPECT_TRUE(progress->finished);
        return progress;
    }
    // Gives one cell of the first row as text. "(none)" stands for no row and "NULL" for a null
    // value, so the two can be told apart in a comparison.
    std::string cell(const std::string& sql, int column) {
        auto model = admin_->execute_as_model(sql);
        if (!model || model->get_n_items() == 0) return "(none)";
        auto v = model->get_value_at(column, 0);
        return v && !v->get_is_null() ? v->to_string() : "NULL";
    }
    // SHOW CREATE of an object, its schema's name written as "<db>".
    std::string create(const char* kind, const std::string& db, const std::string& name) {
        // Where the CREATE text stands depends on the kind. Tables and views have it right after
        // the name; functions and triggers have the sql_mode in between; events have the sql_mode
        // and the time zone.
        const int column = std::string(kind) == "EVENT" ? 3 : std::string(kind) == "FUNCTION" ? 2
                           : std::string(kind) == "TRIGGER"                                 ? 2
                                                                                            : 1;
        // The server leaves out the names of the session's own database.
        admin_->execute_no_query("USE " + Sql::quote_identifier(db));
        std::string text = cell(std::string("SHOW CREATE ") + kind + " " + Sql::quote_name(db, name), column);
        const std::string quoted = Sql::quote_identifier(db);
        // The search goes on from the place just replaced. That ends, because "<db>" holds no
        // backtick and so can never contain the quoted name.
        for (auto at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at))
            text.replace(at, quoted.size(), "<db>");
        return text;
    }
    // Returns a set, so the order of the rows does not matter and a test can state the exact
    // contents. `where` is an optional extra condition, and the column that holds the schema's
    // name depends on which information_schema table is asked.
    std::set<std::string> names(const std::string& db, const char* table, const char* column, const char* where = "") {
        std::set<std::string> out;
        auto model = admin_->execute_as_model(std::string("SELECT ") + column + " FROM information_schema." + table +
                                              " WHERE " + where + (*where ? " AND " : "") +
                                              (std::string(table) == "ROUTINES" ? "ROUTINE_SCHEMA"
                                               : std::string(table) == "EVENTS" ? "EVENT_SCHEMA"
                                                                                 : "TABLE_SCHEMA") +
                                              " = " + Sql::quote_string(db));
        for (guint i = 0; model && i < model->get_n_items(); ++i) out.insert(model->get_value_at(0, i)->to_string());
        return out;
    }
    // Joins the run's messages for the output of a failed check.
    static std::string messages(const ThreadProgress& progress) {
        std::string out;
        for (const auto& m : progress.messages) out += m + "\n";
        return out;
    }

    Tavrin::Providers::Contract::ServerSettingPtr record_;
    // The escaping mode is changed on target_ only, so admin_ can go on quoting with the default
    // mode.
    std::shared_ptr<MariaDBConnection> admin_, source_, target_;
    // The options of the latest job(); a tick is an entry under the object's selection key.
    std::shared_ptr<OptionMap> map_;
    // Unquoted names; each use quotes them as an identifier or as a string.
    std::string src_, dst_;
};

// The whole map is compared, so an object too many fails as well as a missing one or a wrong mark.
// z_parent must stay Identical although a new child table refers to it, and v_base although new
// objects read it.
TEST_F(StructureSyncOnServer, ComparesEveryKindWithItsMark) {
    auto sync = job();
    const auto preview = sync->preview();
    ASSERT_TRUE(preview.schema);
    const std::map<std::pair<DBObject, std::string>, DataVersion> expected{
        {{DBObject::Table, "a_child"}, DataVersion::Insert},
        {{DBObject::Table, "z_parent"}, DataVersion::Identical},
        {{DBObject::Table, hostile}, DataVersion::Insert},
        {{DBObject::Table, "changed"}, DataVersion::Update},
        {{DBObject::Table, "same"}, DataVersion::Identical},
        {{DBObject::Table, "only_target"}, DataVersion::Delete},
        {{DBObject::Table, "only_target_parent"}, DataVersion::Delete},
        {{DBObject::Table, "only_target_child"}, DataVersion::Delete},
        {{DBObject::Function, "f_new"}, DataVersion::Insert},
        {{DBObject::Function, "f_changed"}, DataVersion::Update},
        {{DBObject::Function, "f_old"}, DataVersion::Delete},
        {{DBObject::View, "v_base"}, DataVersion::Identical},
        {{DBObject::View, "v_new"}, DataVersion::Insert},
        {{DBObject::View, "v_changed"}, DataVersion::Update},
        {{DBObject::View, "v_old"}, DataVersion::Delete},
        {{DBObject::Event, "e_new"}, DataVersion::Insert},
        {{DBObject::Event, "e_old"}, DataVersion::Delete},
    };
    EXPECT_EQ(marks(*sync), expected);
    // Nothing ticked: nothing to run; the schemas read stay as they were.
    EXPECT_TRUE(sync->generate().empty());
    // The source has five tables of its own. The comparison must not have added the target's extra
    // ones to the schema it read.
    EXPECT_EQ(sync->get_schema_source()->get_tables()->size(), 5u);
}

// The first round uses the schemas from SetUp with the target session under NO_BACKSLASH_ESCAPES,
// the second uses fresh ones with backslash escapes. Defaults and comments hold quotes and
// backslashes, so a literal written for the wrong mode leaves a different value.
TEST_F(StructureSyncOnServer, ApplyingEverythingMakesTheTargetLikeTheSourceInBothEscapingModes) {
    for (const auto escapes : {Escapes::no_backslash, Escapes::backslash}) {
        SCOPED_TRACE(escapes == Escapes::backslash ? "backslash escapes" : "NO_BACKSLASH_ESCAPES");
        if (escapes == Escapes::backslash) {
            // Back to the first state for the second round.
            TearDown();
            SetUp();
        }
        // Comes after the rebuild, because SetUp opens a new target_ with the server's default
        // mode.
        Tavrin::TestSupport::set_session_escapes(*target_, escapes);
        std::vector<std::string> script;
        // Ticks every object, the identical ones included, which must not lead to errors or
        // changes.
        const auto progress = apply([](DBObject, const std::string&) { return true; }, &script);
        EXPECT_EQ(progress->error, 0u) << messages(*progress);
        std::string all;
        for (const auto& s : script) all += s + "\n";
        SCOPED_TRACE(all);
        for (const char* table : {"a_child", "z_parent", hostile, "changed", "same"})
            EXPECT_EQ(create("TABLE", dst_, table), create("TABLE", src_, table)) << table;
        // A trigger's SHOW CREATE is the statement as it was typed; what it is and does must agree.
        const auto trigger = [&](const std::string& db) {
            // SQL_MODE is part of the comparison: the trigger must keep the mode it has in the
            // source and not take on that of the target's session.
            return cell("SELECT CONCAT_WS('|', TRIGGER_NAME, EVENT_MANIPULATION, EVENT_OBJECT_TABLE, ACTION_TIMING,"
                        " ACTION_ORDER, ACTION_STATEMENT, SQL_MODE, DEFINER) FROM information_schema.TRIGGERS"
                        " WHERE TRIGGER_SCHEMA = " + Sql::quote_string(db), 0);
        };
        EXPECT_EQ(trigger(dst_), trigger(src_));
        for (const char* view : {"v_base", "v_new", "v_changed"})
            EXPECT_EQ(create("VIEW", dst_, view), create("VIEW", src_, view)) << view;
        for (const char* function : {"f_new", "f_changed"})
            EXPECT_EQ(create("FUNCTION", dst_, function), create("FUNCTION", src_, function)) << function;
        EXPECT_EQ(create("EVENT", dst_, "e_new"), create("EVENT", src_, "e_new"));
        // The exact set shows that the three tables of the foreign key chain are gone, besides the
        // new ones being there.
        EXPECT_EQ(names(dst_, "TABLES", "TABLE_NAME", "TABLE_TYPE = 'BASE TABLE'"),
                  (std::set<std::string>{"a_child", "z_parent", hostile, "changed", "same"}));
        EXPECT_EQ(names(dst_, "ROUTINES", "ROUTINE_NAME"), (std::set<std::string>{"f_new", "f_changed"}));
        EXPECT_EQ(names(dst_, "EVENTS", "EVENT_NAME"), (std::set<std::string>{"e_new"}));
        // A new comparison finds nothing to do.
        auto again = job();
        again->preview();
        for (const auto& [object, mark] : marks(*again))
            EXPECT_EQ(mark, DataVersion::Identical) << object.second;
    }
}

// Every `from` in `text` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Goes on behind the inserted text, so `to` may contain `from`: doubling a quote would
    // otherwise find its own result again and never end. `from` must not be empty, as an empty
    // text is found at every position.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A trigger's text may name its own schema. Copied as it is, it would act on the source's tables,
// and replacing the name wherever it occurs would damage comments and strings, so each trigger
// here has the name in all three roles.
TEST_F(StructureSyncOnServer, TriggersNamingTheirSchemaNameTheTargetAndKeepTheirLiteralsAndComments) {
    // "{Q}" is the source schema as the trigger's text qualifies names with it; its name stands
    // in a comment ("{N}") and a literal ("{L}") too, which must stay as they are.
    struct Case {
        const char* name;
        const char* mode; // added to the session's while the trigger is made
        std::string qualifier;
        const char* text;
    };
    // Writes the source's name as an identifier under ANSI_QUOTES: a double quote inside is
    // doubled, while a backtick stays as it is.
    std::string ansi = "\"";
    for (char c : src_) ansi += c == '"' ? std::string("\"\"") : std::string(1, c);
    ansi += "\"";
    // The offsets 1000 and 2000 tell which trigger wrote a row. LEFT keeps four characters of the
    // schema's name, so it fits label's 20 however long it is. The second case has the name
    // followed by .same in a comment, which looks like a qualifier but is none.
    const std::vector<Case> cases{
        {"t_named", "", Sql::quote_identifier(src_),
         "CREATE TRIGGER {Q}.t_named AFTER UPDATE ON {Q}.same FOR EACH ROW"
         " /* {N} */ INSERT INTO {Q}.z_parent (id, label) VALUES (NEW.id + 1000, LEFT({L}, 4))"},
        {"t_ansi", ",ANSI_QUOTES", ansi,
         "CREATE TRIGGER {Q}.t_ansi AFTER DELETE ON {Q}.\"same\" FOR EACH ROW"
         " BEGIN INSERT INTO {Q}.z_parent (id) VALUES (OLD.id + 2000); SET @note = {L}; /* {N}.same */ END"},
    };
    admin_->execute_no_query("USE " + Sql::quote_identifier(src_));
    for (const auto& c : cases) {
        std::string text = replaced(replaced(c.text, "{Q}", c.qualifier), "{N}", src_);
        text = replaced(text, "{L}", Sql::quote_string(src_, Escapes::no_backslash));
        admin_->execute_no_query("SET @kept_mode = @@SESSION.sql_mode");
        // The extra mode brings its own comma, so ",ANSI_QUOTES" is added to the list and an empty
        // one leaves the mode as it was.
        admin_->execute_no_query(std::string("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, '") + c.mode + "')");
        admin_->execute_no_query(text);
        // The mode must not stay for the next trigger, nor for the checks, which send string
        // literals of their own.
        admin_->execute_no_query("SET SESSION sql_mode = @kept_mode");
    }
    // Gives the table's schema, the table, the body and the sql_mode in one line. The schema comes
    // first and is followed by "|", which the expected text below relies on.
    const auto statement = [&](const std::string& db, const char* trigger) {
        return cell("SELECT CONCAT_WS('|', EVENT_OBJECT_SCHEMA, EVENT_OBJECT_TABLE, ACTION_STATEMENT, SQL_MODE)"
                    " FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " + Sql::quote_string(db) +
                    " AND TRIGGER_NAME = " + Sql::quote_string(trigger), 0);
    };
    std::map<std::string, std::string> before;
    // Taken before the run, both to show that the source is left alone and to derive the target's
    // text from it.
    for (const auto& c : cases) before[c.name] = statement(src_, c.name);

    std::vector<std::string> script;
    const auto progress = apply([](DBObject, const std::string&) { return true; }, &script);
    std::string all;
    for (const auto& s : script) all += s + "\n";
    // Ends the test if the run had errors, as the triggers may then not be there to look at.
    ASSERT_EQ(progress->error, 0u) << messages(*progress) << all;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statement(src_, c.name), before[c.name]) << "the source keeps its trigger";
        // Only the qualifiers changed: the comment and the literal still hold the source's name.
        const std::string expected = replaced(replaced(before[c.name], src_ + "|", dst_ + "|"), c.qualifier,
                                              Sql::quote_identifier(dst_));
        EXPECT_EQ(statement(dst_, c.name), expected) << all;
        // A check on the expectation itself: the replacing above must not have touched the
        // literal, or the comparison would accept a damaged one.
        EXPECT_NE(expected.find(Sql::quote_string(src_, Escapes::no_backslash)), std::string::npos);
    }
    // The triggers act on the target's tables.
    admin_->execute_no_query("INSERT INTO " + Sql::quote_name(dst_, "same") + " VALUES (7)");
    // Fires the update trigger with the new id, 8 + 1000 = 1008. The delete after it fires the
    // other one, 8 + 2000 = 2008.
    admin_->execute_no_query("UPDATE " + Sql::quote_name(dst_, "same") + " SET id = 8");
    admin_->execute_no_query("DELETE FROM " + Sql::quote_name(dst_, "same") + " WHERE id = 8");
    for (const char* id : {"1008", "2008"}) {
        EXPECT_EQ(cell("SELECT COUNT(*) FROM " + Sql::quote_name(dst_, "z_parent") + " WHERE id = " + id, 0), "1") << id;
        // A qualifier that still named the source would have put the row in this table instead.
        EXPECT_EQ(cell("SELECT COUNT(*) FROM " + Sql::quote_name(src_, "z_parent") + " WHERE id = " + id, 0), "0") << id;
    }
    // Compared again, a trigger naming its own schema is the same on both sides.
    auto again = job();
    // A fresh job reads both schemas again. The two bodies now name different schemas, and the
    // comparison has to see past that.
    again->preview();
    for (const auto& [object, mark] : marks(*again)) EXPECT_EQ(mark, DataVersion::Identical) << object.second;
}

// Ticks one object of each sort: a_child is made, f_changed is replaced and only_target_child is
// dropped. None of them needs an object that is not ticked to change first: z_parent is there
// already, and no table refers to only_target_child.
TEST_F(StructureSyncOnServer, ATickedSubsetLeavesTheRestAsItWas) {
    // The old texts of two objects that differ from the source but are not ticked; they must read
    // the same after the run.
    const std::string changed_before = create("TABLE", dst_, "changed");
    const std::string view_before = create("VIEW", dst_, "v_changed");
    const auto progress = apply([](DBObject kind, const std::string& name) {
        return (kind == DBObject::Table && (name == "a_child" || name == "only_target_child")) ||
               (kind == DBObject::Function && name == "f_changed");
    });
    EXPECT_EQ(progress->error, 0u) << messages(*progress);
    EXPECT_EQ(create("TABLE", dst_, "a_child"), create("TABLE", src_, "a_child"));
    EXPECT_EQ(create("FUNCTION", dst_, "f_changed"), create("FUNCTION", src_, "f_changed"));
    EXPECT_EQ(create("TABLE", dst_, "changed"), changed_before);
    EXPECT_EQ(create("VIEW", dst_, "v_changed"), view_before);
    // The hostile table is not ticked and so is missing, while only_target and its parent stay.
    EXPECT_EQ(names(dst_, "TABLES", "TABLE_NAME", "TABLE_TYPE = 'BASE TABLE'"),
              (std::set<std::string>{"a_child", "z_parent", "changed", "same", "only_target", "only_target_parent"}));
    // f_new was not made and f_old not dropped, as neither was ticked.
    EXPECT_EQ(names(dst_, "ROUTINES", "ROUTINE_NAME"), (std::set<std::string>{"f_changed", "f_old"}));
    EXPECT_EQ(names(dst_, "EVENTS", "EVENT_NAME"), (std::set<std::string>{"e_old"}));
}

// The target session's log lines while the run goes.
class SqlLog {
public:
    // The null domain takes messages logged without a domain of their own, so those of libraries
    // that set one do not arrive here. The callback is plain C and has no captures, so it gets the
    // object through its last argument.
    SqlLog() {
        g_log_set_debug_enabled(TRUE);
        handler_ = g_log_set_handler(
            nullptr, G_LOG_LEVEL_DEBUG,
            [](const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
                // Keeps only lines that start with "SQL: " and cuts off these five characters. It
                // does not ask which connection sent them, so the object should live just for the
                // call that is watched.
                const std::string line = message;
                if (line.rfind("SQL: ", 0) == 0) static_cast<SqlLog*>(self)->lines.push_back(line.substr(5));
            },
            this);
    }
    // The handler holds a pointer to this object and has to be removed before the object is gone.
    ~SqlLog() {
        g_log_remove_handler(nullptr, handler_);
        g_log_set_debug_enabled(FALSE);
    }
    // The statements in the order they were logged, without the prefix.
    std::vector<std::string> lines;

private:
    // The id GLib gave the handler, needed to remove it.
    guint handler_;
};

TEST_F(StructureSyncOnServer, TheRunSendsTheReviewedScriptAndNothingElse) {
    auto sync = job();
    sync->preview();
    for (const auto& [object, mark] : marks(*sync)) map_->set(Keys::selection(object.first, object.second), "x");
    auto reviewed = sync->generate();
    // With an empty script the comparison of sent and expected statements would hold without
    // showing a thing.
    ASSERT_FALSE(reviewed.empty());
    // Ticks changed after the review do not reach the run: it runs what was shown.
    map_->erase(Keys::selection(DBObject::Table, "a_child"));
    sync->set_script(reviewed);
    // One entry of the script can hold several statements. It is split and masked here so that it
    // can be compared line by line with the log.
    std::vector<std::string> expected;
    for (const auto& text : reviewed)
        for (auto& statement : Tavrin::Verdane::Foundation::Sql::StatementSplitter::split(text))
            expected.push_back(Tavrin::Verdane::Foundation::mask_secrets(statement)); // as the log writes them
    auto progress = ThreadProgress::create();
    sync->set_progress(progress);
    std::vector<std::string> sent;
    {
        SqlLog log;
        sync->handle();
        // Copied out before the log goes away with its scope; the queries of the checks below are
        // then no longer recorded.
        sent = log.lines;
    }
    EXPECT_EQ(progress->error, 0u) << messages(*progress);
    // Number, text and order must all agree, so even a setting sent outside the reviewed script
    // would fail here.
    EXPECT_EQ(sent, expected);
    // Progress counts single statements and not entries of the script.
    EXPECT_EQ(progress->processed, expected.size());
    // a_child lost its tick after the review but was in the script, so it must exist.
    EXPECT_NE(create("TABLE", dst_, "a_child"), "(none)");

    // Without a reviewed script the run sends nothing.
    auto fresh = job();
    fresh->preview();
    auto none = ThreadProgress::create();
    fresh->set_progress(none);
    {
        SqlLog log;
        fresh->handle();
        EXPECT_TRUE(log.lines.empty());
    }
    // A run without work still has to report its end, with a total of 0.
    EXPECT_TRUE(none->finished);
    EXPECT_EQ(none->total, 0u);
}

// Each case reviews a script, changes the target through admin_ and only then runs it. A statement
// that no longer fits must be counted as an error and reported in a message.
TEST_F(StructureSyncOnServer, ATargetChangedSinceTheReviewGivesFailuresNeverASuccess) {
    struct Case {
        const char* what;
        const char* change; // made on the target between review and run
        bool go_on;
        // A lower bound, because a run that goes on may meet more errors that follow from the
        // first.
        std::uint64_t least_errors;
    };
    // The first and third cases take a name the script wants to create. The second removes the
    // column that the script's change to the table is meant to drop.
    const std::vector<Case> cases{
        {"a new table made meanwhile", "CREATE TABLE a_child (id INT)", false, 1},
        {"a changed table altered meanwhile", "ALTER TABLE changed DROP COLUMN dropped", false, 1},
        {"an event made meanwhile, run going on", "CREATE EVENT e_new ON SCHEDULE EVERY 1 DAY DISABLE DO SELECT 1", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The run before it has changed the target, so every case gets new schemas. TearDown comes
        // first, while src_ and dst_ still hold the names to drop.
        TearDown();
        SetUp();
        auto sync = job();
        sync->preview();
        for (const auto& [object, mark] : marks(*sync)) map_->set(Keys::selection(object.first, object.second), "x");
        if (c.go_on) map_->set("OPTION|RESULT|CONTINUE", "true");
        // The script is fixed here, before the change below, so it describes a target that no
        // longer exists when the run begins.
        sync->set_script(sync->generate());
        admin_->execute_no_query("USE " + Sql::quote_identifier(dst_));
        admin_->execute_no_query(c.change);
        auto progress = ThreadProgress::create();
        sync->set_progress(progress);
        sync->handle();
        EXPECT_TRUE(progress->finished);
        EXPECT_GE(progress->error, c.least_errors) << messages(*progress);
        EXPECT_FALSE(progress->messages.empty());
        // Stopped at the first failure unless told to go on.
        if (!c.go_on) {
            // Exactly one error shows that nothing more was tried after the failed statement.
            EXPECT_EQ(progress->error, 1u);
        }
    }
}

} // namespace
