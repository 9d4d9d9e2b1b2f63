// A routine designer's save must end as the same routine written by hand, keep the old routine
// when its replacement fails, keep what others were granted on it, and never take a name that is
// in use. Names that need quoting and both escaping modes included. The test run's call text
// runs the routine with the values as written.
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaFunction.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/RoutineDesign.hpp"
#include "tests/core/Supports/Database/MariaDB/GrammarFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/core/Transform/TwinDatabases.hpp"

#include <gtest/gtest.h>

#include <functional>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace RoutineDesignServerTest {

namespace {

using Tavrin::Verdane::MetaModel::MetaFunction;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace RoutineDesign = Tavrin::Verdane::Transform::RoutineDesign;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using Escapes = Sql::Escapes;

// Used for database, routine, user and host names alike, since the tests give each of them
// characters that need quoting.
std::string q(const std::string& n) { return Sql::quote_identifier(n); }

// The designer works in designed_ while the same change, written as plain SQL, is run in by_hand_,
// and show_create of the two is compared. Both databases, conn_, server_ and value() come from the
// base class. What is added here is running a text under a chosen sql_mode and keeping track of
// the accounts a test makes.
class RoutineDesignServer : public Tavrin::TestSupport::TwinDatabases {
protected:
    RoutineDesignServer() : TwinDatabases("rdes", "rhand") {}

    // Accounts belong to the server and not to a database, so dropping the two databases would
    // leave them behind. They go first, while conn_ is there to drop them, and the mode is reset
    // because a test can end in another one. Without a connection nothing was made.
    void TearDown() override {
        if (!conn_) return;
        conn_->execute_no_query("SET SESSION sql_mode = DEFAULT");
        for (const auto& user : users_) conn_->execute_no_query("DROP USER IF EXISTS " + user);
        TwinDatabases::TearDown();
    }

    // The sql_mode and the text the server keeps of a routine.
    std::string show_create(const std::string& db, const std::string& routine, bool function) {
        // The result's columns are the name, the sql_mode, the CREATE text and then character set
        // details, so columns 1 and 2 are the ones joined below. The text does not name the
        // database, which lets a routine in designed_ be compared with its twin in by_hand_.
        auto model = conn_->execute_as_model(std::string("SHOW CREATE ") + (function ? "FUNCTION " : "PROCEDURE ") +
                                             Sql::quote_name(db, routine));
        // A found routine gives text with " | " in it, so "(none)" can never be mistaken for one.
        if (model->get_n_items() != 1) return "(none)";
        return model->get_value_at(1, 0)->to_string() + " | " + model->get_value_at(2, 0)->to_string();
    }
    // Runs `text` ("{}" the quoted name) in `db` under `mode` ("": the session's), then the
    // session's own mode again.
    void run_in_mode(const std::string& db, const char* mode, const std::string& head, std::string text,
                     const std::string& routine) {
        // Only the first "{}" is replaced, and a text without one throws std::out_of_range, so
        // each form needs the mark where the name goes.
        text.replace(text.find("{}"), 2, q(routine));
        conn_->execute_no_query("USE " + q(db));
        // The mode is kept in a user variable on the server, which lives as long as the session
        // and is untouched by the change of sql_mode.
        conn_->execute_no_query("SET @keep = @@sql_mode");
        // The mode replaces the whole sql_mode and is not added to it, so a routine made under
        // "ANSI_QUOTES" is stored with just that, whatever the session had. The server keeps this
        // mode with the routine, and show_create reports it.
        if (*mode) conn_->execute_no_query(std::string("SET sql_mode = '") + mode + "'");
        conn_->execute_no_query(head + text);
        conn_->execute_no_query("SET sql_mode = @keep");
    }
    // Returns the account already quoted as user@host, ready to be put into GRANT, SHOW GRANTS and
    // DROP USER. OR REPLACE lets a run begin even if an earlier one left the account behind.
    std::string create_user(const std::string& name, const std::string& host) {
        const std::string user = q(name) + "@" + q(host);
        conn_->execute_no_query("CREATE OR REPLACE USER " + user + " IDENTIFIED BY 'Routine-pw1'");
        users_.push_back(user);
        return user;
    }


    // Quoted accounts in the form create_user returns, dropped one by one in TearDown.
    std::vector<std::string> users_;
};

// One case of the save test: `create` is run in both databases, `edit` changes the loaded model on
// the designed side, and `by_hand` spells out the full routine that this edit must lead to.
struct RoutineForm {
    const char* what;
    // Chooses FUNCTION or PROCEDURE when the routine is read, shown and dropped, so it has to
    // agree with the keyword in `create`.
    bool function;
    const char* create; // after "CREATE ", "{}" for the name
    const char* mode;   // the sql_mode it is written under ("" the session's)
    // Changes the clone in place; the model that was read stays as the old state handed to the
    // save.
    std::function<void(MetaFunction&, Escapes)> edit;
    // The edited routine after "CREATE OR REPLACE ", "{}" for the name.
    std::function<std::string(Escapes)> by_hand;
};

std::string text(const char* t) { return t; }

// The list is built on the first call and shared afterwards. Forms with an empty mode are made
// under the session's mode, so their text means different things in the two rounds: the comment's
// two backslashes are one character under backslash escapes and two under NO_BACKSLASH_ESCAPES.
const std::vector<RoutineForm>& routine_forms() {
    static const std::vector<RoutineForm> list = {
        {"function: unsigned, decimal, charset return, deterministic, comment with quote and backslash", true,
         "FUNCTION {}(a INT UNSIGNED, b DECIMAL(10, 2)) RETURNS VARCHAR(20) CHARSET utf8mb4 DETERMINISTIC "
         "COMMENT 'it''s a \\\\ path' RETURN CONCAT(a, ';', b)",
         "", [](MetaFunction& f, Escapes) { f.set_body("RETURN CONCAT(b, ';', a)"); },
         [](Escapes) {
             // Only the body differs from the text above; return charset, determinism and comment
             // are repeated because the save must carry them over.
             return text("FUNCTION {}(a INT UNSIGNED, b DECIMAL(10, 2)) RETURNS VARCHAR(20) CHARSET utf8mb4 DETERMINISTIC "
                         "COMMENT 'it''s a \\\\ path' RETURN CONCAT(b, ';', a)");
         }},
        {"procedure: in, out, inout, enum, reads sql data, invoker, body with label, quotes, comments and ;", false,
         "PROCEDURE {}(IN a ENUM('a','b'), OUT b INT, INOUT c VARCHAR(20) CHARSET utf8mb4) READS SQL DATA "
         "SQL SECURITY INVOKER lbl: BEGIN\n  -- a comment; with ;\n  SET b = 1; /* block ; */\n"
         "  SET c = CONCAT(c, 'x;''y\"'); LEAVE lbl;\nEND",
         "", [](MetaFunction& f, Escapes) { f.get_parameters()->push_back("IN d DECIMAL(10, 2)"); },
         [](Escapes) {
             // The new parameter goes last. The body keeps its semicolons inside a line comment, a
             // block comment, a string and the block itself, so a save that cut the text at any of
             // them would not end with this routine.
             return text("PROCEDURE {}(IN a ENUM('a','b'), OUT b INT, INOUT c VARCHAR(20) CHARSET utf8mb4, "
                         "IN d DECIMAL(10, 2)) READS SQL DATA SQL SECURITY INVOKER lbl: BEGIN\n  -- a comment; with ;\n"
                         "  SET b = 1; /* block ; */\n  SET c = CONCAT(c, 'x;''y\"'); LEAVE lbl;\nEND");
         }},
        {"procedure with a definer", false,
         "DEFINER = `some one`@`localhost` PROCEDURE {}() MODIFIES SQL DATA SELECT 1", "",
         [](MetaFunction& f, Escapes) { (*f.get_attributes())["SQL SECURITY"] = "INVOKER"; },
         [](Escapes) {
             // No account of this name is made here. The server takes an unknown definer from an
             // account with enough rights, so the edit must bring the definer through unchanged.
             return text("DEFINER = `some one`@`localhost` PROCEDURE {}() MODIFIES SQL DATA SQL SECURITY INVOKER SELECT 1");
         }},
        {"function under ANSI_QUOTES", true, "FUNCTION {}(\"x y\" INT) RETURNS INT NO SQL RETURN \"x y\" + 1",
         "ANSI_QUOTES", [](MetaFunction& f, Escapes) { f.set_body("RETURN \"x y\" * 2"); },
         [](Escapes) { return text("FUNCTION {}(\"x y\" INT) RETURNS INT NO SQL RETURN \"x y\" * 2"); }},
        {"function under NO_BACKSLASH_ESCAPES", true, "FUNCTION {}() RETURNS TEXT RETURN 'c:\\dir''s'",
         "NO_BACKSLASH_ESCAPES", [](MetaFunction& f, Escapes) { f.set_body("RETURN 'c:\\other'"); },
         [](Escapes) { return text("FUNCTION {}() RETURNS TEXT RETURN 'c:\\other'"); }},
        {"procedure: deterministic and a comment set", false, "PROCEDURE {}(p INT) NOT DETERMINISTIC CONTAINS SQL SET @p = p",
         "",
         [](MetaFunction& f, Escapes) {
             (*f.get_attributes())["DETERMINISTIC"] = "YES";
             (*f.get_attributes())["COMMENT"] = "o'k \\ \"x\"";
         },
         [](Escapes e) {
             // The comment holds a single quote, a backslash and double quotes, so its literal is
             // written for the round's mode. CONTAINS SQL is left out because it is the server's
             // default and makes the same routine.
             return "PROCEDURE {}(p INT) DETERMINISTIC COMMENT " + Sql::quote_string("o'k \\ \"x\"", e) + " SET @p = p";
         }},
    };
    return list;
}

const char* mode_name(Escapes escapes) {
    return escapes == Escapes::backslash ? " (backslash escapes)" : " (NO_BACKSLASH_ESCAPES)";
}

// Four names go round the six forms, so the fifth form is called r`1 again and the sixth r'2. That
// works only because both routines are dropped at the end of each pass.
TEST_F(RoutineDesignServer, EachRoutineFormSavedUntouchedOrEditedEndsAsWrittenByHand) {
    const std::vector<std::string> names = {"r`1", "r'2", "r 3", "r;4"};
    for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        std::size_t n = 0;
        for (const auto& form : routine_forms()) {
            const std::string routine = names[n++ % names.size()];
            SCOPED_TRACE(std::string(form.what) + " named " + routine + mode_name(escapes));
            conn_->execute_no_query("SET SESSION sql_mode = DEFAULT"); // a save leaves the routine's
            // Set after the reset to DEFAULT, which would otherwise wipe the round's escaping mode
            // again.
            Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
            for (const auto& db : {designed_, by_hand_}) run_in_mode(db, form.mode, "CREATE ", form.create, routine);
            const std::string before = show_create(designed_, routine, form.function);
            // Stops here if the routine was not made, since two missing routines would compare as
            // equal further down.
            ASSERT_NE(before, "(none)");

            // Opened and saved untouched: the same routine.
            auto loaded = RoutineDesign::read_routine(*conn_, designed_, designed_, routine, form.function);
            // The save takes the old state and the new one as separate objects, so the edit is
            // made on a clone and `loaded` stays as it was read.
            auto same = std::static_pointer_cast<MetaFunction>(loaded->clone());
            std::string saved;
            // An exception is recorded as a failure and the loop goes on, so one broken form does
            // not hide the results of the others.
            try {
                saved = RoutineDesign::save(*conn_, loaded.get(), *same);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            // Finding the text at position 0 is a test for a prefix. A replacement in one
            // statement leaves the old routine in place if the server refuses the new one.
            EXPECT_EQ(saved.rfind("CREATE OR REPLACE ", 0), 0u) << saved;
            EXPECT_EQ(show_create(designed_, routine, form.function), before) << saved;

            // One edit, against the same edit by hand.
            Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
            // Read again after the first save, so the edit starts from what the server holds now.
            loaded = RoutineDesign::read_routine(*conn_, designed_, designed_, routine, form.function);
            auto edited = std::static_pointer_cast<MetaFunction>(loaded->clone());
            form.edit(*edited, escapes);
            try {
                saved = RoutineDesign::save(*conn_, loaded.get(), *edited);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            // The by-hand text of a form without its own mode runs under the session's, so the
            // session must be back to the mode in which the routine was first made; otherwise the
            // stored sql_mode would differ.
            conn_->execute_no_query("SET SESSION sql_mode = DEFAULT");
            Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
            run_in_mode(by_hand_, form.mode, "CREATE OR REPLACE ", form.by_hand(escapes), routine);
            EXPECT_EQ(show_create(designed_, routine, form.function), show_create(by_hand_, routine, form.function))
                << saved;
            for (const auto& db : {designed_, by_hand_})
                conn_->execute_no_query(std::string("DROP ") + (form.function ? "FUNCTION " : "PROCEDURE ") +
                                        Sql::quote_name(db, routine));
        }
    }
}

// Two saves that must fail and one that must work follow each other on the same procedure. Each
// reads it anew, so no edit of a failed attempt gets into the next one.
TEST_F(RoutineDesignServer, AFailingReplacementLeavesTheOldRoutineAndGrantsSurvive) {
    conn_->execute_no_query("USE " + q(designed_));
    conn_->execute_no_query("CREATE PROCEDURE `p;k`(IN a INT) COMMENT 'keep' SELECT a");
    const std::string grantee = create_user("r`grantee", "localhost");
    // The account holds this one routine grant and no other, so a routine grant found at the end
    // can only be this one.
    conn_->execute_no_query("GRANT EXECUTE ON PROCEDURE " + Sql::quote_name(designed_, "p;k") + " TO " + grantee);
    const std::string before = show_create(designed_, "p;k", false);

    // A body the server refuses.
    auto loaded = RoutineDesign::read_routine(*conn_, designed_, designed_, "p;k", false);
    auto edited = std::static_pointer_cast<MetaFunction>(loaded->clone());
    edited->set_body("SELEC a");
    EXPECT_THROW(RoutineDesign::save(*conn_, loaded.get(), *edited), Tavrin::Error);
    EXPECT_EQ(show_create(designed_, "p;k", false), before);

    // A definer that an account without the right may not set.
    const std::string limited = create_user("r limited", "%");
    // ALL on the database lets the account work with its routines but brings no global right, and
    // naming another account as definer needs one.
    conn_->execute_no_query("GRANT ALL ON " + q(designed_) + ".* TO " + limited);
    // The same server as conn_, with the login of the limited account; the password has to be the
    // one create_user sets.
    auto record = Tavrin::TestSupport::server_record(server_);
    record->set_username("r limited");
    record->set_password("Routine-pw1");
    auto other = MariaDBConnection::create();
    other->open(record);
    loaded = RoutineDesign::read_routine(*other, designed_, designed_, "p;k", false);
    edited = std::static_pointer_cast<MetaFunction>(loaded->clone());
    (*edited->get_attributes())["DEFINER"] = "nobody@localhost";
    // The save runs over the limited connection, while the check below uses conn_, whose rights
    // are not in question.
    EXPECT_THROW(RoutineDesign::save(*other, loaded.get(), *edited), Tavrin::Error);
    other->close();
    EXPECT_EQ(show_create(designed_, "p;k", false), before);

    // A replacement that works keeps the EXECUTE given to another account.
    loaded = RoutineDesign::read_routine(*conn_, designed_, designed_, "p;k", false);
    edited = std::static_pointer_cast<MetaFunction>(loaded->clone());
    edited->set_body("SELECT a + 1");
    RoutineDesign::save(*conn_, loaded.get(), *edited);
    // Shows that the replacement took place; without it the surviving grant would prove nothing.
    EXPECT_NE(show_create(designed_, "p;k", false), before);
    auto grants = conn_->execute_as_model("SHOW GRANTS FOR " + grantee);
    std::string all;
    // SHOW GRANTS gives one column with a row for each grant. Dropping a routine takes its grants
    // along by default, so a save made of DROP and CREATE would lose the line looked for here.
    for (unsigned r = 0; r < grants->get_n_items(); ++r) all += grants->get_value_at(0, r)->to_string() + "\n";
    EXPECT_NE(all.find("GRANT EXECUTE ON PROCEDURE"), std::string::npos) << all;
}

// A null old routine tells the designer that the routine is new. It must then use a CREATE that
// the server refuses when the name is taken, as OR REPLACE would silently overwrite the existing
// function.
TEST_F(RoutineDesignServer, ANewRoutineIsPlainCreateAndATakenNameIsRefused) {
    conn_->execute_no_query("USE " + q(designed_));
    conn_->execute_no_query("CREATE FUNCTION `f'x`() RETURNS INT RETURN 1");
    const std::string before = show_create(designed_, "f'x", true);

    auto fresh = std::make_shared<MetaFunction>(designed_, designed_, "f'x");
    fresh->set_is_function(true);
    fresh->set_return_type("INT");
    fresh->set_body("RETURN 2");
    const auto statements = RoutineDesign::statements(*conn_->builder(), nullptr, *fresh);
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements.front().rfind("CREATE FUNCTION ", 0), 0u) << statements.front();
    // The function in the database returns 1 and the refused one 2, so an overwrite would show in
    // the comparison that follows.
    EXPECT_THROW(RoutineDesign::save(*conn_, nullptr, *fresh), Tavrin::Error);
    EXPECT_EQ(show_create(designed_, "f'x", true), before);

    // A procedure of that name is another routine.
    auto procedure = std::make_shared<MetaFunction>(designed_, designed_, "f'x");
    procedure->get_parameters()->push_back("IN `a b` INT");
    procedure->set_body("SELECT `a b`");
    // Functions and procedures have separate names on the server, so this save must succeed beside
    // the function f'x and leave it alone.
    RoutineDesign::save(*conn_, nullptr, *procedure);
    EXPECT_NE(show_create(designed_, "f'x", false), "(none)");
    EXPECT_EQ(show_create(designed_, "f'x", true), before);
    EXPECT_THROW(RoutineDesign::read_routine(*conn_, designed_, designed_, "missing", true), Tavrin::Error);
}

// The test run's call: values as written (a sign, a point, a quote, NULL), an INOUT parameter
// set before the CALL, an OUT one read from its variable afterwards.
TEST_F(RoutineDesignServer, TheCallerRunsTheRoutineWithItsTestValues) {
    conn_->execute_no_query("USE " + q(designed_));
    // CONCAT_WS skips NULL arguments, so a parameter passed as NULL vanishes from the result,
    // except d, which IFNULL turns into the word null. DECIMAL(10, 2) shows -1.5 as -1.50.
    conn_->execute_no_query("CREATE FUNCTION `f 1`(a INT, b DECIMAL(10, 2), c VARCHAR(20), d INT) RETURNS VARCHAR(100) "
                            "RETURN CONCAT_WS('|', a, b, c, IFNULL(d, 'null'))");
    conn_->execute_no_query("CREATE PROCEDURE `p;1`(INOUT `x y` DECIMAL(10, 2), IN n INT UNSIGNED, OUT o VARCHAR(20)) "
                            "BEGIN SET `x y` = `x y` * n; SET o = CONCAT('n=', n); END");
    // A test value stands behind "=>" in the parameter's own text. No arrow, or nothing behind it,
    // means no value, which the function cases expect to arrive as NULL.
    struct Case {
        const char* what;
        bool function;
        const char* name;
        std::vector<std::string> parameters;
        const char* check; // after the call, on the same session
        const char* expected;
    };
    // Leaving out b, c and d gives "5|null": b and c are skipped and d becomes the word. In the
    // procedure -1.5 * 3 gives -4.50, and o is made from n.
    const std::vector<Case> cases = {
        {"function", true, "f 1",
         {"a INT => 5", "b DECIMAL(10, 2) => -1.5", "c VARCHAR(20) => 'it''s'", "d INT => NULL"}, nullptr,
         "5|-1.50|it's|null"},
        {"function, values left out", true, "f 1", {"a INT => 5", "b DECIMAL(10, 2)", "c VARCHAR(20) =>", "d INT"},
         nullptr, "5|null"},
        {"procedure with INOUT and OUT", false, "p;1",
         {"INOUT `x y` DECIMAL(10, 2) => -1.5", "IN n INT UNSIGNED => 3", "OUT o VARCHAR(20)"},
         "SELECT CONCAT(@`x y`, ' ', @o)", "-4.50 n=3"},
    };
    for (const auto escapes : {Escapes::backslash, Escapes::no_backslash}) {
        Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + mode_name(escapes));
            auto routine = std::make_shared<MetaFunction>(designed_, designed_, c.name);
            routine->set_is_function(c.function);
            routine->get_parameters()->assign(c.parameters.begin(), c.parameters.end());
            // The call text can hold several statements, which are sent one at a time. The
            // splitter has to respect quoting, because the name `p;1` has a semicolon of its own.
            const auto pieces =
                Tavrin::Verdane::Foundation::Sql::StatementSplitter::split(conn_->builder()->build_caller(routine));
            ASSERT_FALSE(pieces.empty());
            std::string last;
            for (const auto& piece : pieces) {
                // A function's result is the value of its last piece. A procedure returns nothing
                // here, so its outcome is read from user variables below.
                if (c.function) last = value(piece);
                else conn_->execute_no_query(piece);
            }
            // User variables belong to the session, so the same connection must read them. They
            // outlast the first round too: if the second did not set @`x y` again, -4.50 * 3 would
            // give -13.50.
            if (c.check) last = value(c.check);
            EXPECT_EQ(last, c.expected);
        }
    }
}

} // namespace

} // namespace RoutineDesignServerTest
